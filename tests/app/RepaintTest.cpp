// What the window repaints while the poll runs: only what changed, never a whole page or the window.
#include "FormFixture.h"

#include "FrontPanel.h"
#include "ILLed.h"
#include "Mbaxp.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QTabWidget>
#include <QTimer>

namespace {

// Counts the paint events of every widget, and keeps the regions painted of one.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QObject *regionOf = nullptr) : regionOf(regionOf) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    int paintsOf(const QObject *widget) const { return paints.value(widget); }
    QRegion painted;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            if (watched == regionOf)
                painted += static_cast<QPaintEvent *>(event)->region();
        }
        return false;
    }

private:
    QObject *regionOf;
    QHash<const QObject *, int> paints;
};

int Area(const QRegion &region) {
    int area = 0;
    for (const QRect &rect : region)
        area += rect.width() * rect.height();
    return area;
}

void Idle(int ms) {
    WaitFor([] { return false; }, ms);
}

} // namespace

class RepaintTest : public FormFixture {};

// The poll changes labels on every page once a second and the link time ten times a second; none of that
// may lay out and repaint a whole page, and a queue that fills and drains between two looks at it leaves
// the status strip alone.
TEST_F(RepaintTest, ThePollRepaintsNoWholePageAndNoStatusStrip) {
    const quint16 port = FreeLoopbackPort();
    HubSimProcess sim({"--tcp", QString::number(port)});
    ASSERT_TRUE(sim.Start()) << sim.Output();
    WriteDataFile("Settings.ini", QString("[TForm1]\r\nEdit1.Text=127\r\nEdit2.Text=0\r\nEdit3.Text=0\r\n"
                                          "Edit4.Text=1\r\nEdit16.Text=%1\r\nRadioButton1.Checked=True\r\n")
                                      .arg(port)
                                      .toUtf8());
    TForm1 &form = StartForm();
    form.Now = [] { return QDateTime::currentDateTime(); };
    form.show();
    form.Timer3->start();
    form.Timer2->start();
    int results = 0;
    QObject::connect(form.Mbaxp1, &TMbaxp::ResultOk, &form, [&](short) { ++results; });
    ASSERT_TRUE(WaitFor([&] { return results > 20; }, 15000));

    for (int page = 0; page < form.PageControl1->count(); ++page) {
        SCOPED_TRACE(form.PageControl1->tabText(page).toStdString());
        form.PageControl1->setCurrentIndex(page);
        Idle(1200);
        const int before = results;
        PaintWatch watch(form.PageControl1);
        Idle(2200);
        EXPECT_GE(results - before, 17) << "the poll went on";
        // What changed is a few labels and lamps: together a small part of the page.
        const QSize size = form.PageControl1->size();
        EXPECT_LT(Area(watch.painted), size.width() * size.height() / 8);
        EXPECT_EQ(watch.paintsOf(form.Mbaxp1), 0);
    }
}

// A lamp that changes colour repaints itself and uncovers only the drawing behind it.
TEST(FrontPanelRepaintTest, ALampChangeRepaintsOnlyTheLamp) {
    FrontPanel panel;
    auto *lamp = new TILLed;
    panel.attach(lamp, FrontPanel::Lamp::Port2);
    panel.show();
    Idle(100);

    PaintWatch watch(&panel);
    lamp->SetColor(Qt::red);
    Idle(100);
    EXPECT_EQ(watch.paintsOf(lamp), 1);
    EXPECT_TRUE(FrontPanel::lampRect(FrontPanel::Lamp::Port2).contains(watch.painted.boundingRect()))
        << watch.painted.boundingRect().x() << "," << watch.painted.boundingRect().y();

    lamp->SetColor(Qt::red);
    lamp->SetValue(lamp->Value());
    Idle(100);
    EXPECT_EQ(watch.paintsOf(lamp), 1) << "an unchanged lamp is not repainted";
}
