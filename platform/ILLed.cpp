#include "ILLed.h"

#include <QPainter>
#include <QRadialGradient>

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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal diameter = qMin(width(), height()) - 2.0;
    if (diameter <= 0)
        return;
    const QRectF lamp((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);

    // A dark lamp keeps a hint of its colour, so a red and a green lamp can be told apart when off.
    const QColor face = value ? color : color.darker(350);
    QRadialGradient gradient(lamp.center() - QPointF(diameter / 6.0, diameter / 6.0), diameter / 1.6);
    gradient.setColorAt(0.0, value ? face.lighter(170) : face.lighter(140));
    gradient.setColorAt(0.6, face);
    gradient.setColorAt(1.0, face.darker(150));

    painter.setPen(QPen(palette().color(QPalette::Dark), 1.0));
    painter.setBrush(gradient);
    painter.drawEllipse(lamp);
}
