#include "FramePainting.h"

#include <QEvent>
#include <QFont>
#include <QGlyphRun>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRawFont>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

// Everything the own painting of a group box or a tab widget depends on: what any widget's painting
// depends on, and for a group box its caption and check box, for a tab widget where its tab bar and the
// current tab are, which the frame of its pages meets.
struct Look {
    QSize size;
    qreal ratio = 0;
    qint64 palette = 0;
    const QStyle *style = nullptr;
    QFont font;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    bool enabled = false, active = false, focus = false, hover = false;
    QString text;
    QList<int> numbers;
    QList<QRect> rects;

    explicit Look(const QWidget &widget)
        : size(widget.size()), ratio(widget.devicePixelRatioF()), palette(widget.palette().cacheKey()),
          style(widget.style()), font(widget.font()), direction(widget.layoutDirection()),
          enabled(widget.isEnabled()), active(widget.isActiveWindow()), focus(widget.hasFocus()),
          hover(widget.underMouse()) {
        if (const auto *box = qobject_cast<const QGroupBox *>(&widget)) {
            text = box->title();
            numbers = {static_cast<int>(box->alignment()), box->isCheckable(), box->isChecked(),
                       box->isFlat()};
        } else if (const auto *tabs = qobject_cast<const QTabWidget *>(&widget)) {
            const QTabBar *bar = tabs->tabBar();
            numbers = {tabs->currentIndex(), tabs->count(), tabs->tabPosition(), tabs->tabShape(),
                       tabs->documentMode()};
            rects = {bar->geometry(), bar->tabRect(bar->currentIndex())};
        }
    }

    bool operator==(const Look &other) const {
        return size == other.size && ratio == other.ratio && palette == other.palette &&
               style == other.style && font == other.font && direction == other.direction &&
               enabled == other.enabled && active == other.active && focus == other.focus &&
               hover == other.hover && text == other.text && numbers == other.numbers && rects == other.rects;
    }
    bool operator!=(const Look &other) const { return !(*this == other); }
};

// A widget's own painting is kept in square tiles, and only the tiles that it paints more than once
// while shown: those under a child that changes. The rest of a frame is painted once when it is shown
// and needs no picture.
constexpr int TileSize = 64;

class FramePaintings : public QObject {
public:
    using QObject::QObject;

    void watch(QWidget *widget) {
        widget->installEventFilter(this);
        connect(widget, &QObject::destroyed, this, [this](QObject *gone) { pictures.remove(gone); });
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Hide) {
            pictures.remove(watched);
            return false;
        }
        if (event->type() != QEvent::Paint || rendering)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        Look look(*widget);
        // Tiles of a fractional device pixel ratio would not meet exactly.
        if (look.ratio != std::floor(look.ratio))
            return false;
        Picture &picture = pictures[widget];
        if (!picture.look || *picture.look != look) {
            picture = Picture();
            picture.look = std::move(look);
        }

        const QRegion &region = static_cast<QPaintEvent *>(event)->region();
        bool complete = true;
        for (const QRect &rect : region)
            forEachTile(rect, [&](const QPoint &tile) {
                if (picture.tiles.contains(tile))
                    return;
                complete = false;
                // A tile painted for the second time is one under a changing child: keep it.
                if (++picture.seen[tile] >= 2)
                    picture.wanted.insert(tile);
            });
        if (complete) {
            QPainter painter(widget);
            for (const QRect &rect : region)
                forEachTile(rect, [&](const QPoint &tile) {
                    const QRect area = tileRect(tile) & rect;
                    const QPixmap &pixmap = picture.tiles[tile];
                    const qreal ratio = pixmap.devicePixelRatio();
                    painter.drawPixmap(
                        area, pixmap,
                        QRect((area.topLeft() - tileRect(tile).topLeft()) * ratio, area.size() * ratio));
                });
            return true;
        }
        // A widget cannot be rendered from within its own paint event: the tiles are taken after it.
        if (!picture.wanted.isEmpty() && !picture.pending) {
            picture.pending = true;
            QTimer::singleShot(0, this, [this, widget = QPointer<QWidget>(widget)] {
                if (widget && pictures.contains(widget))
                    take(*widget);
            });
        }
        return false;
    }

private:
    struct Picture {
        std::optional<Look> look;
        QHash<QPoint, QPixmap> tiles;
        QHash<QPoint, int> seen;
        QSet<QPoint> wanted;
        bool pending = false;
    };

    static QRect tileRect(const QPoint &tile) { return QRect(tile * TileSize, QSize(TileSize, TileSize)); }

    template <typename Visit> static void forEachTile(const QRect &rect, Visit visit) {
        for (int y = rect.top() / TileSize; y <= rect.bottom() / TileSize; ++y)
            for (int x = rect.left() / TileSize; x <= rect.right() / TileSize; ++x)
                visit(QPoint(x, y));
    }

    void take(QWidget &widget) {
        Picture &picture = pictures[&widget];
        picture.pending = false;
        if (!widget.isVisible() || !picture.look || *picture.look != Look(widget))
            return;
        const qreal ratio = picture.look->ratio;
        rendering = true;
        for (const QPoint &tile : std::as_const(picture.wanted)) {
            QPixmap pixmap(QSize(TileSize, TileSize) * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            // The widget alone, without its children and without the background behind it.
            widget.render(&pixmap, QPoint(), QRegion(tileRect(tile)), QWidget::RenderFlags());
            picture.tiles.insert(tile, std::move(pixmap));
        }
        rendering = false;
        picture.wanted.clear();
    }

    QHash<QObject *, Picture> pictures;
    bool rendering = false;
};

// The glyphs of the ten digits in one font, as a label's own text layout shapes them, so that a number
// is drawn without shaping its text again. They serve only a font that sets digits side by side: each
// pair of digits shaped together gives the two digits' own glyphs, the second one advance further on.
class DigitGlyphs {
public:
    // Draws `label`'s text as the label itself would, over what `painter` has painted already; false
    // (and nothing drawn) where the label's text or settings are not the plain case that this covers.
    bool draw(QPainter &painter, const QLabel &label) {
        const QString text = label.text();
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return isDigit(c); }))
            return false;
        if (!plainLabel(label) || !prepare(label))
            return false;

        // Where the label's style puts one line: at the left, and at the top, middle or bottom.
        const QRect room = label.contentsRect();
        QList<quint32> indexes;
        QList<QPointF> positions;
        qreal x = 0;
        for (QChar c : text) {
            const Digit &digit = digits[c.unicode() - '0'];
            indexes << digit.index;
            positions << QPointF(x, ascent);
            x += digit.advance;
        }
        if (x > room.width() || height > room.height())
            return false; // the label would clip its text
        qreal top = room.top();
        if (label.alignment() & Qt::AlignBottom)
            top += room.height() - height;
        else if (label.alignment() & Qt::AlignVCenter)
            top += (room.height() - height) / 2;

        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        // The painter's pen is the label's text colour already, as the style would set it.
        painter.drawGlyphRun(QPointF(room.left(), top), run);
        return true;
    }

private:
    struct Digit {
        quint32 index = 0;
        qreal advance = 0;
    };

    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // Enabled (a style may draw disabled text otherwise), plain, unframed and unindented text in one
    // line from the left, as one of Qt's own styles draws it.
    static bool plainLabel(const QLabel &label) {
        const QString style = label.style()->name();
        const QFont &font = label.font();
        return label.isEnabled() && label.textFormat() != Qt::RichText &&
               label.textFormat() != Qt::MarkdownText &&
               !(label.textInteractionFlags() &
                 (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)) &&
               !label.wordWrap() && label.frameWidth() == 0 && label.margin() == 0 && label.indent() <= 0 &&
               label.layoutDirection() == Qt::LeftToRight &&
               (label.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) == Qt::AlignLeft &&
               !font.underline() && !font.overline() && !font.strikeOut() &&
               (style == QLatin1String("fusion") || style == QLatin1String("windows"));
    }

    // Shapes the digits and their pairs once for the label's font; true where the font sets them side
    // by side.
    bool prepare(const QLabel &label) {
        if (font && *font == label.font() && device == label.logicalDpiY())
            return usable;
        font = label.font();
        device = label.logicalDpiY();
        usable = false;
        for (int d = 0; d < 10; ++d) {
            const auto single = shape(label, QString(QChar(u'0' + d)));
            if (!single || single->indexes.size() != 1)
                return false;
            digits[d] = {single->indexes.first(), single->advance};
            if (d == 0) {
                raw = single->raw;
                ascent = single->ascent;
                height = single->height;
            } else if (single->raw != raw || single->ascent != ascent || single->height != height) {
                return false;
            }
        }
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b) {
                const auto pair = shape(label, QString(QChar(u'0' + a)) + QChar(u'0' + b));
                if (!pair || pair->raw != raw ||
                    pair->indexes != QList<quint32>{digits[a].index, digits[b].index} ||
                    pair->positions.at(1).x() - pair->positions.at(0).x() != digits[a].advance)
                    return false;
            }
        usable = true;
        return true;
    }

    struct Shaped {
        QRawFont raw;
        QList<quint32> indexes;
        QList<QPointF> positions;
        qreal advance = 0, ascent = 0, height = 0;
    };

    // The text laid out in one line as the label's style lays it out, if one font draws it all.
    static std::optional<Shaped> shape(const QLabel &label, const QString &text) {
        QTextLayout layout(text, label.font(), &label);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() != 1)
            return std::nullopt;
        Shaped shaped{runs.first().rawFont(),
                      runs.first().glyphIndexes(),
                      runs.first().positions(),
                      line.horizontalAdvance(),
                      line.ascent(),
                      line.ascent() + line.descent()};
        if (shaped.positions.isEmpty() || shaped.positions.first() != QPointF(0, shaped.ascent))
            return std::nullopt;
        return shaped;
    }

    std::optional<QFont> font;
    int device = 0;
    bool usable = false;
    Digit digits[10];
    QRawFont raw;
    qreal ascent = 0, height = 0;
};

// Keeps a picture of what lies behind a live widget: the window and each widget between them, painted
// alone. While the picture holds, the widget paints it first and counts as opaque, so Qt repaints it
// alone. Whatever can change what lies behind (a move or resize on the way up, a change of palette, style,
// font, state or activation, the widget being hidden) lets the picture go until it is taken again.
// A label of numbers may also have its digits drawn from glyphs shaped once, with the same painter.
class StillBackdrop : public QObject {
public:
    explicit StillBackdrop(QWidget *live, QLabel *number = nullptr)
        : QObject(live), live(live), number(number),
          digits(number ? std::make_unique<DigitGlyphs>() : nullptr) {
        for (QWidget *widget = live; widget; widget = widget->parentWidget())
            widget->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::Paint:
            if (watched == live) {
                if (!picture.isNull()) {
                    QPainter painter(live);
                    painter.drawPixmap(0, 0, picture);
                    // Drawn here, the label's own painting (which shapes its text every time) is left out.
                    if (digits && digits->draw(painter, *number))
                        return true;
                } else if (!pending) {
                    // Taken after this painting: nothing may be rendered from within a paint event.
                    pending = true;
                    QTimer::singleShot(0, this, [this] { take(); });
                }
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::EnabledChange:
        case QEvent::ActivationChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::ParentChange:
        case QEvent::Hide:
            picture = QPixmap();
            live->setAttribute(Qt::WA_OpaquePaintEvent, false);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void take() {
        pending = false;
        if (!live->isVisible() || !picture.isNull())
            return;
        const qreal ratio = live->devicePixelRatioF();
        QPixmap behind(live->size() * ratio);
        behind.setDevicePixelRatio(ratio);
        behind.fill(Qt::transparent);
        QList<QWidget *> chain;
        for (QWidget *widget = live->parentWidget(); widget; widget = widget->parentWidget())
            chain.prepend(widget);
        for (QWidget *widget : chain) {
            const QRect under(live->mapTo(widget, QPoint()), live->size());
            const bool background = widget->isWindow() || widget->autoFillBackground();
            widget->render(&behind, QPoint(), QRegion(under),
                           background ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        }
        picture = std::move(behind);
        live->setAttribute(Qt::WA_OpaquePaintEvent, true);
    }

    QWidget *live;
    QLabel *number;
    std::unique_ptr<DigitGlyphs> digits;
    QPixmap picture;
    bool pending = false;
};

} // namespace

void KeepFramePaintings(QWidget *root) {
    auto *paintings = new FramePaintings(root);
    for (QGroupBox *box : root->findChildren<QGroupBox *>())
        paintings->watch(box);
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>())
        paintings->watch(tabs);
}

void PaintAlone(QWidget *live) {
    new StillBackdrop(live);
}

void PaintNumberAlone(QLabel *live) {
    new StillBackdrop(live, live);
}
