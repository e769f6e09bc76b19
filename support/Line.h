#pragma once

#include <QColor>
#include <QWidget>

enum TLineDirection { drLeftRight, drUpDown };

enum TVoltageLevel { vlLV, vlMV };

// One straight stroke, horizontal or vertical, across the control's box, for mimic diagrams. Its colour
// follows the line's state (active, live, voltage level) or, with TriggerOnActualVoltage, whether the
// measured voltage lies above the live threshold. The control has no window or background of its own:
// it paints only the stroke over whatever its parent painted.
class TLine : public QWidget {
    Q_OBJECT

public:
    explicit TLine(QWidget *AOwner = nullptr);

    TLineDirection Direction() const { return FLineDir; }
    void SetDirection(TLineDirection Value);
    QColor LineColourHV() const { return FLineColorHV; }
    void SetLineColourHV(const QColor &Value);
    QColor LineColourLV() const { return FLineColorLV; }
    void SetLineColourLV(const QColor &Value);
    QColor LineColourOff() const { return FLineColorOff; }
    void SetLineColourOff(const QColor &Value);
    // The colour the stroke is painted in now.
    QColor ActualLineColor() const;
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int Value);
    bool Live() const { return FLiveStatus; }
    void SetLive(bool Value);
    TVoltageLevel VoltageLevel() const { return FVoltageLevel; }
    void SetVoltageLevel(TVoltageLevel Value);
    bool TriggerOnActualVoltage() const { return FTriggerOnAnalog; }
    void SetTriggerOnActualVoltage(bool Value);
    short ActualVoltage() const { return FActualVoltage; }
    void SetActualVoltage(short Value);
    short LiveVoltageLevel() const { return FLiveVoltageLevel; }
    void SetLiveVoltageLevel(short Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);

protected:
    void paintEvent(QPaintEvent *event) override;
    // Asks for a repaint; every property change that needs one comes through here, and only those.
    virtual void Invalidate();

private:
    QColor ApplyStateColour() const;
    QColor ApplyVoltageColour() const;
    template <typename T> void Change(T &field, const T &value);

    TLineDirection FLineDir = drLeftRight;
    QColor FLineColorHV = QColor(255, 0, 0);
    QColor FLineColorLV = QColor(0, 0, 255);
    QColor FLineColorOff = QColor(0, 255, 0);
    mutable QColor FLineColor;
    bool FLiveStatus = false;
    bool FActive = true;
    TVoltageLevel FVoltageLevel = vlLV;
    bool FTriggerOnAnalog = false;
    short FActualVoltage = 0;
    short FLiveVoltageLevel = 200;
    int FLineWidth = 5;
};
