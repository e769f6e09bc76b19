// Page changes and the reads they bring, the rename of the port tabs, the clipboard and the web link.
#include "FormFixture.h"

#include "../support/RecordingSystemActions.h"
#include "IniFile.h"
#include "Mbaxp.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
struct Read {
    short handle, unit;
    int address;
    short quantity;
    int rate;
    bool operator==(const Read &o) const {
        return handle == o.handle && unit == o.unit && address == o.address && quantity == o.quantity &&
               rate == o.rate;
    }
};

void PrintTo(const Read &r, std::ostream *os) {
    *os << "{h " << r.handle << ", unit " << r.unit << ", @" << r.address << ", q " << r.quantity << ", "
        << r.rate << " ms}";
}

// The wire values written out, so that a slip in the register map shows.
const QList<Read> PortSettingsReads = {
    {17, 17, 999, 11, 2500}, {18, 18, 999, 11, 2500}, {19, 19, 999, 11, 2500}, {20, 20, 999, 11, 2500}};
const QList<Read> SecondaryRefReads = {
    {107, 17, 4199, 3, 2500}, {108, 18, 4199, 3, 2500}, {109, 19, 4199, 3, 2500}, {110, 20, 4199, 3, 2500}};
const Read UnitNameRead = {10, 16, 8999, 15, 600000};

void clickTab(QTabWidget *pages, int index, Qt::MouseButton button = Qt::LeftButton) {
    QTabBar *bar = pages->tabBar();
    QTest::mouseClick(bar, button, Qt::NoModifier, bar->tabRect(index).center());
}
} // namespace

class NavigationTest : public FormFixture {
protected:
    TForm1 &Start() {
        StartForm();
        QObject::connect(form->Mbaxp1, &TMbaxp::Fired, form->Mbaxp1, [this](const MbaxpRequest &request) {
            if (!request.isWrite())
                fired.append(
                    {request.handle, request.slaveId, request.address, request.quantity, request.updateRate});
        });
        return *form;
    }

    int IndexOf(QWidget *page) const { return form->PageControl1->indexOf(page); }
    QString StoredName(int port) const {
        return TIniFile(form->SettingsFilePath())
            .ReadString("Port Descriptions", QString("Port %1").arg(port), "?");
    }

    QList<Read> fired;
};

TEST_F(NavigationTest, AClickOnATabFiresTheReadsOfThePageInOrderAndEndsARangeEdit) {
    TForm1 &form = Start();
    const struct {
        QWidget *from, *to;
        QList<Read> reads;
        bool userControlRead;
    } cases[] = {
        {form.TabSheet4, form.TabSheet8, PortSettingsReads + QList<Read>{UnitNameRead}, false},
        {form.TabSheet8, form.TabSheet1, PortSettingsReads, false},
        // "Data" reads the secondary references and the user-control status whichever of its
        // sub-pages is current.
        {form.TabSheet8, form.TSAllocations, PortSettingsReads + SecondaryRefReads, true},
        {form.TSAllocations, form.Port3, PortSettingsReads, false},
        {form.Port3, form.TabSheet7, PortSettingsReads, false},
    };
    for (const auto &c : cases) {
        form.PageControl1->setCurrentWidget(c.from);
        form.PageControl2->setCurrentWidget(form.TabSheet2);
        form.SettingRange = true;
        form.UserControlDataTimer->stop();
        form.Label133->setText("before");
        fired.clear();
        clickTab(form.PageControl1, IndexOf(c.to));
        EXPECT_EQ(form.PageControl1->currentWidget(), c.to);
        EXPECT_EQ(fired, c.reads) << c.to->objectName();
        EXPECT_FALSE(form.SettingRange) << c.to->objectName();
        EXPECT_EQ(form.UserControlDataTimer->isActive(), c.userControlRead) << c.to->objectName();
        // The port captions are refreshed; before any port reply port 1 has no mode.
        EXPECT_EQ(form.Label133->text(), "Port1 mode not defined") << c.to->objectName();
    }
}

TEST_F(NavigationTest, PagesTheProgramSelectsFireNothing) {
    TForm1 &form = Start();
    form.SettingRange = true;
    for (QWidget *page : {form.TabSheet8, form.TSAllocations, form.TabSheet7, form.Port1}) {
        form.PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }
    form.PageControl2->setCurrentWidget(form.BroadCastControls);
    EXPECT_EQ(fired, QList<Read>());
    EXPECT_TRUE(form.SettingRange);
}

TEST_F(NavigationTest, DataSubPagesReadWhatTheyShow) {
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.TSAllocations);
    const struct {
        QWidget *subPage;
        QList<Read> reads;
        bool userControlRead;
    } cases[] = {
        {form.BroadCastControls, SecondaryRefReads, false},
        {form.TabSheet2, {}, false},
        {form.TableExchange, {}, false},
        {form.UserControl, {}, true},
    };
    for (const auto &c : cases) {
        QWidget *other = form.PageControl2->widget(0) == c.subPage ? form.TableExchange : form.TabSheet2;
        form.PageControl2->setCurrentWidget(other);
        form.UserControlDataTimer->stop();
        form.Label133->setText("before");
        fired.clear();
        clickTab(form.PageControl2, form.PageControl2->indexOf(c.subPage));
        EXPECT_EQ(form.PageControl2->currentWidget(), c.subPage);
        EXPECT_EQ(fired, c.reads) << c.subPage->objectName();
        EXPECT_EQ(form.UserControlDataTimer->isActive(), c.userControlRead) << c.subPage->objectName();
        EXPECT_EQ(form.Label133->text(), "Port1 mode not defined") << c.subPage->objectName();
    }
}

TEST_F(NavigationTest, ARightClickOnTheTabsRenamesThePortOnView) {
    TForm1 &form = Start();
    const QString name25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    const struct {
        QWidget *onView;
        int clickedTab;
        Qt::MouseButton button;
        QString answer; // a null text cancels the box
        int port;       // 0: no rename
        QString name;
    } cases[] = {
        {form.Port2, 1, Qt::RightButton, "North line", 2, "North line"},
        {form.Port2, IndexOf(form.Port2), Qt::RightButton, name25, 2, name25.left(20)},
        {form.Port4, 0, Qt::RightButton, QString(), 4, "Port 4"},
        {form.Port3, IndexOf(form.Port3), Qt::RightButton, "", 3, ""},
        {form.TabSheet8, IndexOf(form.Port1), Qt::RightButton, "never asked", 0, ""},
        {form.TabSheet7, 0, Qt::RightButton, "never asked", 0, ""},
    };
    for (const auto &c : cases) {
        QCoreApplication::processEvents(); // each click is an event of its own
        form.PageControl1->setCurrentWidget(c.onView);
        dialogs.calls.clear();
        dialogs.inputAnswers = {c.answer};
        clickTab(form.PageControl1, c.clickedTab, c.button);
        EXPECT_EQ(form.PageControl1->currentWidget(), c.onView) << "a right click changes no page";
        if (c.port == 0) {
            EXPECT_EQ(dialogs.Count("input"), 0);
            continue;
        }
        ASSERT_EQ(dialogs.Count("input"), 1) << c.clickedTab << " " << c.onView->objectName();
        EXPECT_EQ(dialogs.calls[0].title, "EnterDescription");
        EXPECT_EQ(dialogs.calls[0].text, "What do you want the port to be called?");
        EXPECT_EQ(form.PageControl1->tabText(IndexOf(c.onView)), c.name);
        EXPECT_EQ(form.PortTabDesc[c.port], c.name);
        // All four names are written at once, the renamed one and the others as they stand.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(StoredName(n), form.PortTabDesc[n]) << n;
        EXPECT_EQ(StoredName(c.port), c.name);
    }
}

TEST_F(NavigationTest, ANameLastsAcrossRunsAndALeftClickIsAPageChangeOnly) {
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.Port1);
    dialogs.inputAnswers = {"Plant room"};
    clickTab(form.PageControl1, IndexOf(form.Port1), Qt::RightButton);
    clickTab(form.PageControl1, IndexOf(form.Port2));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.Port2);
    EXPECT_EQ(dialogs.Count("input"), 1);

    StopForm();
    TForm1 &again = Start();
    EXPECT_EQ(again.PageControl1->tabText(again.PageControl1->indexOf(again.Port1)), "Plant room");
    EXPECT_EQ(again.PortTabDesc[1], "Plant room");
}

TEST_F(NavigationTest, VersionAndMacAddressGoToTheClipboardAsShown) {
    TForm1 &form = Start();
    QTest::mouseClick(form.Label8, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "Version:");
    form.Label48->setText("00:1A:2B:3C:4D:5E");
    QTest::mouseClick(form.Label48, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), "00:1A:2B:3C:4D:5E");
}

TEST_F(NavigationTest, TheWebLinkAndThePictureOpenTheAddressInTheBrowser) {
    RecordingSystemActions system;
    ScopedSystemActions scoped(&system);
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.TabSheet6);
    EXPECT_EQ(form.Label52->text(), "https://example.org/");
    EXPECT_FALSE(form.Label52->toolTip().isEmpty());
    EXPECT_EQ(form.Image1->toolTip(), form.Label52->toolTip());
    QTest::mouseClick(form.Label52, Qt::LeftButton);
    system.answer = false; // a shell that fails is not reported
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    EXPECT_EQ(system.opened, (QVector<QUrl>{QUrl("https://example.org/"), QUrl("https://example.org/")}));
    EXPECT_FALSE(LastLogText().contains("Exception"));
}

TEST_F(NavigationTest, ASettingsFileThatCannotBeWrittenIsReportedAfterTheTabHasItsName) {
    TForm1 &form = Start();
    // A folder where the settings file should be: nothing can write it.
    QFile::remove(form.SettingsFilePath());
    ASSERT_TRUE(QDir().mkpath(form.SettingsFilePath()));
    form.PageControl1->setCurrentWidget(form.Port4);
    dialogs.inputAnswers = {"Pump house"};
    clickTab(form.PageControl1, IndexOf(form.Port4), Qt::RightButton);
    EXPECT_EQ(form.PageControl1->tabText(IndexOf(form.Port4)), "Pump house");
    EXPECT_TRUE(LastLogText().startsWith(" - Exception: EFCreateError : ")) << LastLogText();
    QDir(form.SettingsFilePath()).removeRecursively();
}

TEST_F(NavigationTest, TheKeyboardChangesPagesAsAClickDoes) {
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    QTest::keyClick(form.PageControl1->tabBar(), Qt::Key_Left);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_EQ(fired, PortSettingsReads + QList<Read>{UnitNameRead});

    fired.clear();
    QTest::keyClick(form.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(fired, PortSettingsReads);
}
