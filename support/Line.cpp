#include "Line.h"

#include <QPainter>
#include <QPen>

namespace {

// Below the threshold the voltage rule shows lime itself, whatever LineColourOff says.
const QColor VoltageOffColour(0, 255, 0);
const QColor InactiveColour(0, 0, 0);

} // namespace

TLine::TLine(QWidget *AOwner) : QWidget(AOwner) {
    // Painted on the parent's area: no background of its own, so the parent shows around the stroke.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    resize(200, 5);
}

template <typename T> void TLine::Change(T &field, const T &value) {
    if (field == value)
        return;
    field = value;
    Invalidate();
}

void TLine::SetDirection(TLineDirection Value) {
    Change(FLineDir, Value);
}
void TLine::SetLineColourHV(const QColor &Value) {
    Change(FLineColorHV, Value);
}
void TLine::SetLineColourLV(const QColor &Value) {
    Change(FLineColorLV, Value);
}
void TLine::SetLineColourOff(const QColor &Value) {
    Change(FLineColorOff, Value);
}
void TLine::SetLive(bool Value) {
    Change(FLiveStatus, Value);
}
void TLine::SetVoltageLevel(TVoltageLevel Value) {
    Change(FVoltageLevel, Value);
}
void TLine::SetTriggerOnActualVoltage(bool Value) {
    Change(FTriggerOnAnalog, Value);
}
void TLine::SetActualVoltage(short Value) {
    Change(FActualVoltage, Value);
}
void TLine::SetLiveVoltageLevel(short Value) {
    Change(FLiveVoltageLevel, Value);
}
void TLine::SetActive(bool Value) {
    Change(FActive, Value);
}

void TLine::SetLineWidth(int Value) {
    // A pen cannot be narrower than nothing; a negative width is ignored, as a canvas pen ignores it.
    if (Value < 0)
        return;
    Change(FLineWidth, Value);
}

QColor TLine::ApplyStateColour() const {
    if (!FActive)
        return InactiveColour;
    if (!FLiveStatus)
        return FLineColorOff;
    return FVoltageLevel == vlMV ? FLineColorHV : FLineColorLV;
}

QColor TLine::ApplyVoltageColour() const {
    if (FActualVoltage > FLiveVoltageLevel)
        return FVoltageLevel == vlMV ? FLineColorHV : FLineColorLV;
    return VoltageOffColour;
}

QColor TLine::ActualLineColor() const {
    FLineColor = FTriggerOnAnalog ? ApplyVoltageColour() : ApplyStateColour();
    return FLineColor;
}

void TLine::Invalidate() {
    update();
}

void TLine::paintEvent(QPaintEvent *event) {
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setPen(QPen(ActualLineColor(), FLineWidth, Qt::SolidLine, Qt::FlatCap));
    // The stroke's centre line sits at (extent - pen width) / 2, not at the middle, so with a box
    // as high as the pen is wide only the lower part of the stroke lies inside the box.
    if (FLineDir == drLeftRight) {
        const int y = (height() - FLineWidth) / 2;
        painter.drawLine(QPoint(0, y), QPoint(width(), y));
    } else {
        const int x = (width() - FLineWidth) / 2;
        painter.drawLine(QPoint(x, 0), QPoint(x, height()));
    }
}
