#include "FrontPanel.h"

#include "ILLed.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int LampSize = 24;

// The enclosure and the LED window, in panel coordinates.
const QRect Enclosure(70, 60, 860, 500);
const QRect LedWindow(560, 95, 330, 156);
const QRect DinRail(0, 292, FrontPanel::PanelWidth, 38);

// Centres of the connectors along the lower edge of the enclosure.
constexpr int SerialCentres[] = {178, 336, 494, 652};
constexpr int EthernetCentre = 822;
constexpr int ConnectorTop = 388;
constexpr int ConnectorCaptionTop = 470;

const QColor CaptionGrey(200, 205, 211);

struct LampPlace {
    FrontPanel::Lamp lamp;
    QPoint centre;
    const char *caption;
};

// Power and network on the upper row, the four links below them in the order of the connectors.
const LampPlace LampPlaces[] = {
    {FrontPanel::Lamp::Power, {645, 130}, "Power"}, {FrontPanel::Lamp::Network, {805, 130}, "Network"},
    {FrontPanel::Lamp::Port1, {605, 200}, nullptr}, {FrontPanel::Lamp::Port2, {685, 200}, nullptr},
    {FrontPanel::Lamp::Port3, {765, 200}, nullptr}, {FrontPanel::Lamp::Port4, {845, 200}, nullptr},
};

QRect captionRect(const LampPlace &place) {
    return QRect(place.centre.x() - 40, place.centre.y() + LampSize / 2 + 2, 80, 18);
}

QFont panelFont(const QFont &base, int pixelSize, bool bold = false) {
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLinearGradient verticalGradient(const QRectF &rect, const QColor &top, const QColor &bottom) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, top);
    gradient.setColorAt(1.0, bottom);
    return gradient;
}

void paintScrew(QPainter &painter, const QPointF &centre, qreal radius) {
    painter.setPen(QPen(QColor(40, 42, 46), 1.0));
    painter.setBrush(
        verticalGradient(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                         QColor(200, 204, 210), QColor(110, 114, 120)));
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(QColor(60, 62, 66), 2.0));
    painter.drawLine(centre + QPointF(-radius * 0.55, -radius * 0.55),
                     centre + QPointF(radius * 0.55, radius * 0.55));
}

void paintDinRail(QPainter &painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(DinRail, QColor(214, 218, 222), QColor(150, 155, 160)));
    painter.drawRect(DinRail);
    painter.setBrush(QColor(120, 124, 130));
    for (int x = 18; x < FrontPanel::PanelWidth; x += 56)
        painter.drawRoundedRect(QRectF(x, DinRail.center().y() - 5, 30, 10), 5, 5);
}

void paintEnclosure(QPainter &painter) {
    // A soft shadow first, so the box stands off the rail.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRoundedRect(Enclosure.translated(6, 8), 22, 22);

    painter.setPen(QPen(QColor(17, 18, 20), 2.0));
    painter.setBrush(verticalGradient(Enclosure, QColor(62, 67, 75), QColor(30, 33, 38)));
    painter.drawRoundedRect(Enclosure, 22, 22);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(Enclosure.adjusted(6, 6, -6, -6), 17, 17);

    for (const QPointF &corner : {QPointF(Enclosure.left() + 26, Enclosure.top() + 26),
                                  QPointF(Enclosure.right() - 26, Enclosure.top() + 26),
                                  QPointF(Enclosure.left() + 26, Enclosure.bottom() - 26),
                                  QPointF(Enclosure.right() - 26, Enclosure.bottom() - 26)})
        paintScrew(painter, corner, 8);
}

void paintBrand(QPainter &painter, const QFont &base) {
    painter.setPen(QColor(242, 242, 242));
    QFont brand = panelFont(base, 58, true);
    brand.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    painter.setFont(brand);
    painter.drawText(QRect(112, 100, 420, 74), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VORELIX"));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(224, 122, 31));
    painter.drawRect(QRect(116, 178, 300, 4));

    painter.setPen(QColor(160, 168, 178));
    painter.setFont(panelFont(base, 18));
    painter.drawText(QRect(116, 188, 420, 28), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Communications Hub"));
    painter.setFont(panelFont(base, 12));
    painter.drawText(QRect(116, 218, 430, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Modbus TCP/IP  \u00b7  Modbus RTU  \u00b7  HDLC  \u00b7  ESP"));
}

void paintVents(QPainter &painter) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(14, 15, 17));
    for (int x = 116; x < 520; x += 22)
        painter.drawRoundedRect(QRectF(x, 270, 10, 72), 5, 5);
}

void paintLedWindow(QPainter &painter, const QFont &base) {
    painter.setPen(QPen(QColor(78, 84, 94), 2.0));
    painter.setBrush(QColor(20, 22, 25));
    painter.drawRoundedRect(LedWindow, 10, 10);

    painter.setPen(CaptionGrey);
    painter.setFont(panelFont(base, 12));
    for (const LampPlace &place : LampPlaces)
        if (place.caption)
            painter.drawText(captionRect(place), Qt::AlignHCenter | Qt::AlignTop,
                             QString::fromLatin1(place.caption));
}

// A nine-way D connector on its mounting plate, with the two jack screws.
void paintSerialConnector(QPainter &painter, int centreX) {
    const QRectF plate(centreX - 74, ConnectorTop, 148, 70);
    painter.setPen(QPen(QColor(70, 74, 80), 1.0));
    painter.setBrush(verticalGradient(plate, QColor(196, 200, 206), QColor(128, 133, 140)));
    painter.drawRoundedRect(plate, 6, 6);
    for (int side : {-1, 1})
        paintScrew(painter, QPointF(centreX + side * 60, plate.center().y()), 9);

    const qreal top = plate.top() + 13, bottom = plate.bottom() - 13;
    QPainterPath shell;
    shell.moveTo(centreX - 46, top);
    shell.lineTo(centreX + 46, top);
    shell.lineTo(centreX + 38, bottom);
    shell.lineTo(centreX - 38, bottom);
    shell.closeSubpath();
    painter.setPen(QPen(QColor(225, 228, 232), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(28, 30, 34));
    painter.drawPath(shell);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(201, 162, 58));
    for (int pin = 0; pin < 5; ++pin)
        painter.drawEllipse(QPointF(centreX - 30 + pin * 15, top + 12), 3.2, 3.2);
    for (int pin = 0; pin < 4; ++pin)
        painter.drawEllipse(QPointF(centreX - 22.5 + pin * 15, bottom - 11), 3.2, 3.2);
}

// An eight-way modular jack with its latch notch.
void paintEthernetJack(QPainter &painter, int centreX) {
    const QRectF shell(centreX - 44, ConnectorTop - 2, 88, 74);
    painter.setPen(QPen(QColor(70, 74, 80), 1.0));
    painter.setBrush(verticalGradient(shell, QColor(206, 210, 216), QColor(138, 143, 150)));
    painter.drawRoundedRect(shell, 4, 4);

    QPainterPath opening;
    opening.addRect(QRectF(centreX - 32, shell.top() + 12, 64, 40));
    opening.addRect(QRectF(centreX - 12, shell.top() + 52, 24, 11));
    opening.setFillRule(Qt::WindingFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(18, 19, 22));
    painter.drawPath(opening.simplified());

    painter.setPen(QPen(QColor(201, 162, 58), 2.0));
    for (int contact = 0; contact < 8; ++contact) {
        const qreal x = centreX - 24.5 + contact * 7;
        painter.drawLine(QPointF(x, shell.top() + 15), QPointF(x, shell.top() + 27));
    }
}

void paintConnectorCaption(QPainter &painter, int centreX, const QString &text) {
    painter.drawText(QRect(centreX - 70, ConnectorCaptionTop, 140, 24), Qt::AlignCenter, text);
}
} // namespace

FrontPanel::FrontPanel(QWidget *parent) : QWidget(parent) {
    setFixedSize(PanelWidth, PanelHeight);
    setToolTip(
        QStringLiteral("The hub's front panel as it reports it; grey lamps while communication is lost"));
}

QRect FrontPanel::lampRect(Lamp which) {
    for (const LampPlace &place : LampPlaces)
        if (place.lamp == which)
            return QRect(place.centre.x() - LampSize / 2, place.centre.y() - LampSize / 2, LampSize,
                         LampSize);
    return {};
}

void FrontPanel::attachCaption(QLabel *caption, Lamp which) {
    for (const LampPlace &place : LampPlaces)
        if (place.lamp == which)
            caption->setGeometry(captionRect(place));
    caption->setParent(this);
    caption->setFont(panelFont(font(), 12));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, CaptionGrey);
    caption->setPalette(palette);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->show();
}

void FrontPanel::attach(TILLed *lamp, Lamp which) {
    lamp->setParent(this);
    lamp->setGeometry(lampRect(which));
    // The lamp covers its whole rectangle itself (see eventFilter), so Qt repaints it alone.
    lamp->setAttribute(Qt::WA_OpaquePaintEvent);
    lamp->installEventFilter(this);
    lamp->show();
}

const QPixmap &FrontPanel::drawing() {
    const qreal ratio = devicePixelRatioF();
    if (cache.isNull() || !qFuzzyCompare(cache.devicePixelRatio(), ratio)) {
        cache = QPixmap(QSize(PanelWidth, PanelHeight) * ratio);
        cache.setDevicePixelRatio(ratio);
        cache.fill(Qt::transparent);
        QPainter cachePainter(&cache);
        paintPanel(cachePainter);
    }
    return cache;
}

namespace {
// Copies the part of the drawing under `area` (panel coordinates) to `at` on the painter's device.
void copyDrawing(QPainter &painter, const QPoint &at, const QPixmap &drawing, const QRect &area) {
    const qreal ratio = drawing.devicePixelRatio();
    painter.drawPixmap(QRect(at, area.size()), drawing,
                       QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect());
}
} // namespace

void FrontPanel::paintEvent(QPaintEvent *event) {
    const QRect exposed = event->rect();
    QPainter painter(this);
    copyDrawing(painter, exposed.topLeft(), drawing(), exposed);
}

bool FrontPanel::eventFilter(QObject *watched, QEvent *event) {
    // Before a lamp paints itself: the drawing behind it, which shows at its corners.
    if (event->type() == QEvent::Paint && watched->parent() == this) {
        auto *lamp = static_cast<QWidget *>(watched);
        const QRect exposed = static_cast<QPaintEvent *>(event)->rect();
        QPainter painter(lamp);
        copyDrawing(painter, exposed.topLeft(), drawing(), exposed.translated(lamp->pos()));
    }
    return false;
}

void FrontPanel::paintPanel(QPainter &painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    paintDinRail(painter);
    paintEnclosure(painter);
    paintBrand(painter, font());
    paintVents(painter);
    paintLedWindow(painter, font());

    for (int centre : SerialCentres)
        paintSerialConnector(painter, centre);
    paintEthernetJack(painter, EthernetCentre);

    painter.setPen(QColor(235, 238, 242));
    painter.setFont(panelFont(font(), 14, true));
    for (int portIndex = 0; portIndex < 4; ++portIndex)
        paintConnectorCaption(painter, SerialCentres[portIndex],
                              QStringLiteral("Port %1").arg(portIndex + 1));
    paintConnectorCaption(painter, EthernetCentre, QStringLiteral("Ethernet"));
}
