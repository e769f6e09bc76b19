/*
 * Paints a round lamp as a pixmap cached against everything the drawing depends on. The setters
 * repaint only when the value actually changes. paintEvent reuses a kept pixmap for an equal Face,
 * or else draws one and keeps at most six, dropping the oldest.
 */
#include "ILLed.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace {
// More faces than a lamp shows in turn: older ones are let go.
constexpr int KeptFaces = 6;
} // namespace

TILLed::TILLed(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TILLed::SetValue(bool lit) {
    if (value == lit)
        return;
    value = lit;
    update();
}

void TILLed::SetColor(const QColor &newColor) {
    if (color == newColor)
        return;
    color = newColor;
    update();
}

QSize TILLed::sizeHint() const {
    return QSize(20, 20);
}

void TILLed::paintEvent(QPaintEvent *) {
    // A resize, a move to a screen with another pixel ratio, or a palette change makes a new Face,
    // so no stale picture is reused.
    const Face face{size(), devicePixelRatioF(), value, color.rgba(), palette().color(QPalette::Dark).rgba()};
    auto known =
        std::find_if(faces.begin(), faces.end(), [&](const auto &kept) { return kept.first == face; });
    if (known == faces.end()) {
        // Oldest first: a seventh distinct face drops the first kept one.
        if (faces.size() >= KeptFaces)
            faces.removeFirst();
        faces.append({face, draw(face)});
        known = faces.end() - 1;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, known->second);
}

QPixmap TILLed::draw(const Face &face) const {
    // Sized in device pixels but painted in logical ones, so 20×20 at ratio 2 gives a sharp 40×40
    // pixmap.
    QPixmap picture(face.size * face.ratio);
    picture.setDevicePixelRatio(face.ratio);
    picture.fill(Qt::transparent);
    // Two pixels short of the smaller side leaves room for the 1-pixel pen, so 20 gives 18; a side
    // of 2 or less leaves the picture transparent.
    const qreal diameter = qMin(face.size.width(), face.size.height()) - 2.0;
    if (diameter <= 0)
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF lamp((face.size.width() - diameter) / 2.0, (face.size.height() - diameter) / 2.0, diameter,
                      diameter);

    // A dark lamp keeps a hint of its colour, so a red and a green lamp can be told apart when off.
    const QColor colour = QColor::fromRgba(face.colour);
    const QColor shade = face.lit ? colour : colour.darker(350);
    // For a diameter of 18, the highlight sits 3 up and left of centre with radius 11.25, which
    // reaches past the lamp's edge.
    QRadialGradient gradient(lamp.center() - QPointF(diameter / 6.0, diameter / 6.0), diameter / 1.6);
    gradient.setColorAt(0.0, face.lit ? shade.lighter(170) : shade.lighter(140));
    gradient.setColorAt(0.6, shade);
    gradient.setColorAt(1.0, shade.darker(150));

    painter.setPen(QPen(QColor::fromRgba(face.edge), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(lamp);
    return picture;
}
