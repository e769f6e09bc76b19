#pragma once

#include <QColor>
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
    bool value = false;
    QColor color = QColor(0, 255, 0);
};
