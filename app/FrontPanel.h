#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;
class TILLed;

// A drawing of the hub's front panel: the enclosure, its four serial connectors and Ethernet jack, and
// the window of six LEDs. The LEDs themselves are lamp widgets laid onto the drawing, so the link-health
// code drives them like any other lamp while the drawing stays still. Each lamp paints the piece of the
// drawing behind it before it paints itself, so a lamp that changes colour repaints alone: neither the
// panel nor anything behind it is painted again.
class FrontPanel : public QWidget {
    Q_OBJECT
public:
    enum class Lamp { Power, Port1, Port2, Port3, Port4, Network };

    static constexpr int PanelWidth = 1000;
    static constexpr int PanelHeight = 633;

    explicit FrontPanel(QWidget *parent = nullptr);

    // Makes the lamp a child of the panel and puts it in its place on the LED window.
    void attach(TILLed *lamp, Lamp which);
    // Where a lamp sits, in panel coordinates.
    static QRect lampRect(Lamp which);
    // Puts a caption under a port lamp in the panel's caption style; the program words those captions.
    void attachCaption(QLabel *caption, Lamp which);

    QSize sizeHint() const override { return {PanelWidth, PanelHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintPanel(QPainter &painter) const;
    const QPixmap &drawing();
    // The drawing never changes, so it is painted once per device pixel ratio and then only copied.
    QPixmap cache;
};
