// The window's frame: the page controls, the bottom strip with the Modbus control and the link lamp, the
// timers. Each page has a builder of its own in the Page*.cpp files.
#include "MainFormCode.h"

#include "FormWidgets.h"
#include "FramePainting.h"
#include "ILLed.h"
#include "Mbaxp.h"
#include "SteadyTabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QTimer *makeTimer(QObject *owner, const QString &name, int intervalMs, bool running) {
    auto *timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    if (running)
        timer->start();
    return timer;
}
} // namespace

void TForm1::buildForm() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vorelix Interface"));
    QFont windowFont(QStringLiteral("Tahoma"));
    windowFont.setPixelSize(11);
    setFont(windowFont);
    // The window may be 1500..1600 by 800..850 pixels with its frame; Qt limits the area inside the
    // frame, which is 16 pixels narrower and 38 lower.
    resize(1484, 762);
    setMinimumSize(1484, 762);
    setMaximumSize(1584, 812);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet8 = AddPage(PageControl1, QStringLiteral("TabSheet8"), QStringLiteral("Vorelix"));
    TabSheet1 = AddPage(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("General Settings"));
    TSAllocations = AddPage(PageControl1, QStringLiteral("TSAllocations"), QStringLiteral("Data"));
    Port1 = AddPage(PageControl1, QStringLiteral("Port1"), QStringLiteral("Port 1"));
    Port2 = AddPage(PageControl1, QStringLiteral("Port2"), QStringLiteral("Port 2"));
    Port3 = AddPage(PageControl1, QStringLiteral("Port3"), QStringLiteral("Port 3"));
    Port4 = AddPage(PageControl1, QStringLiteral("Port4"), QStringLiteral("Port 4"));
    TabSheet7 = AddPage(PageControl1, QStringLiteral("TabSheet7"), QStringLiteral("Modbus and related"));
    TabSheet6 = AddPage(PageControl1, QStringLiteral("TabSheet6"), QStringLiteral("About"));
    TabSheet4 = AddPage(PageControl1, QStringLiteral("TabSheet4"), QStringLiteral("Log"));
    column->addWidget(PageControl1, 1);

    // The bottom strip: the Modbus control shows the link, the lamp at its right the last result.
    auto *strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("StatusStrip"));
    strip->setFixedHeight(26);
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(4, 0, 8, 0);
    Mbaxp1 = new TMbaxp(strip);
    Mbaxp1->setObjectName(QStringLiteral("Mbaxp1"));
    ILLed1 = new TILLed(strip);
    ILLed1->setObjectName(QStringLiteral("ILLed1"));
    ILLed1->setAccessibleName(QStringLiteral("Link lamp"));
    ILLed1->setToolTip(QStringLiteral("Lit after a good reply, dark after an error"));
    stripRow->addWidget(Mbaxp1, 1);
    stripRow->addWidget(ILLed1);
    column->addWidget(strip);
    setCentralWidget(central);

    // "Read": the poll cycle's button, never shown.
    Button1 = MakeButton(central, QStringLiteral("Button1"), QStringLiteral("Read"));
    Button1->setVisible(false);

    Timer3 = makeTimer(this, QStringLiteral("Timer3"), 1000, true);
    Timer2 = makeTimer(this, QStringLiteral("Timer2"), 100, true);
    UserControlDataTimer = makeTimer(this, QStringLiteral("UserControlDataTimer"), 500, false);
    UserControlDataTimer->setSingleShot(true);
    // Started by "Apply to Port"; its tick only stops it again: nothing else hangs on it.
    Timer1 = makeTimer(this, QStringLiteral("Timer1"), 5000, false);
    // 100 ms, never started: it has no handler and no effect, and running it would only wake the program
    // ten times a second.
    Timer_LED = makeTimer(this, QStringLiteral("Timer_LED"), 100, false);

    buildStatusPage();
    buildGeneralSettingsPage();
    buildDataPage();
    buildPortPage(1, Port1);
    buildPortPage(2, Port2);
    buildPortPage(3, Port3);
    buildPortPage(4, Port4);
    buildModbusPage();
    buildAboutPage();
    buildLogPage();
    buildFilesAndNavigation();
    keepCounterSizes();
    keepClockSize();
    KeepTabsSteady(this);
    KeepFramePaintings(this);
    PaintNumberAlone(Label90);
}
