#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QWidget>

// A round indicator lamp. Value lights it in Color; dark, it shows a dim shade of that colour.
class TILLed : public QWidget {
    Q_OBJECT
public:
    explicit TILLed(QWidget *parent = nullptr);

    bool Value() const { return value; }
    void SetValue(bool lit);
    QColor Color() const { return color; }
    void SetColor(const QColor &newColor);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // What one painting of the lamp depends on.
    struct Face {
        QSize size;
        qreal ratio = 0;
        bool lit = false;
        QRgb colour = 0, edge = 0;
        bool operator==(const Face &other) const {
            return size == other.size && ratio == other.ratio && lit == other.lit && colour == other.colour &&
                   edge == other.edge;
        }
    };
    QPixmap draw(const Face &face) const;

    bool value = false;
    QColor color = QColor(0, 255, 0);
    // A blinking lamp shows two or three faces in turn; each is drawn once and then copied.
    QList<QPair<Face, QPixmap>> faces;
};
