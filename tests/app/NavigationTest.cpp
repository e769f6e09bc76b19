// Page changes and the reads they bring, the rename of the port tabs, the clipboard and the web link.
#include "FormFixture.h"

#include "../support/RecordingSystemActions.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "SysUtils.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QInputDialog>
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

// Brings a page to the front as a screen reader does: the tab's "press" action, with no input event.
void pressTabAsScreenReader(QTabWidget *pages, int index) {
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(pages->tabBar());
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface *tab = bar->child(index);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->text(QAccessible::Name), pages->tabText(index).replace("&&", "&"));
    ASSERT_NE(tab->actionInterface(), nullptr);
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

enum class Way { Mouse, ScreenReader };
const Way Ways[] = {Way::Mouse, Way::ScreenReader};

void bringToFront(QTabWidget *pages, QWidget *page, Way way) {
    if (way == Way::Mouse)
        clickTab(pages, pages->indexOf(page));
    else
        pressTabAsScreenReader(pages, pages->indexOf(page));
}

const char *wayName(Way way) {
    return way == Way::Mouse ? "mouse" : "screen reader";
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

TEST_F(NavigationTest, ByMouseOrScreenReaderAPageFiresItsReadsInOrderAndEndsARangeEdit) {
    TForm1 &form = Start();
    for (Way way : Ways) {
        SCOPED_TRACE(wayName(way));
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
            bringToFront(form.PageControl1, c.to, way);
            EXPECT_EQ(form.PageControl1->currentWidget(), c.to);
            EXPECT_EQ(fired, c.reads) << c.to->objectName();
            EXPECT_FALSE(form.SettingRange) << c.to->objectName();
            EXPECT_EQ(form.UserControlDataTimer->isActive(), c.userControlRead) << c.to->objectName();
            // The port captions are refreshed; before any port reply port 1 has no mode.
            EXPECT_EQ(form.Label133->text(), "Port1 mode not defined") << c.to->objectName();
        }
    }
}

TEST_F(NavigationTest, PagesTheProgramSelectsFireNothing) {
    TForm1 &form = Start();
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_NE(form.Label133->text(), "Port1 mode not defined") << "start-up refreshed the port captions";

    form.CheckBox4->setChecked(true); // "Jump to this page on Runtime error"
    const struct {
        const char *what;
        std::function<void()> jump;
    } cases[] = {
        {"run-time error report",
         [&form] {
             QVector<quint16> report(10, 0);
             report[0] = 3;
             form.Mbaxp1->InjectResultOk(Hub::Handle_RunTimeError, report);
         }},
        {"exception report", [&form] { form.Guarded([] { throw Exception("lost"); }); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        form.PageControl1->setCurrentWidget(form.TabSheet1);
        form.SettingRange = true;
        form.Label133->setText("before");
        fired.clear();
        c.jump();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet7);
        EXPECT_EQ(fired, QList<Read>());
        EXPECT_TRUE(form.SettingRange);
        EXPECT_EQ(form.Label133->text(), "before");
    }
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
    for (Way way : Ways)
        for (const auto &c : cases) {
            SCOPED_TRACE(wayName(way));
            QWidget *other = form.PageControl2->widget(0) == c.subPage ? form.TableExchange : form.TabSheet2;
            form.PageControl2->setCurrentWidget(other);
            form.UserControlDataTimer->stop();
            form.Label133->setText("before");
            fired.clear();
            bringToFront(form.PageControl2, c.subPage, way);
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

TEST_F(NavigationTest, OneRightClickOpensOneRealRenameBox) {
    TForm1 &form = Start();
    form.show();
    form.PageControl1->setCurrentWidget(form.Port2);
    // The real input box, answered from inside its own modal loop.
    SetDialogService(nullptr);
    int boxes = 0;
    QStringList titles;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++boxes;
        titles.append(box->windowTitle());
        box->setTextValue(QString("Boiler room %1").arg(boxes));
        box->accept();
    });
    answer.start();
    clickTab(form.PageControl1, IndexOf(form.Port2), Qt::RightButton);
    QTest::qWait(200); // time for a second box, were one to come
    answer.stop();
    SetDialogService(&dialogs);

    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(titles.value(0), "EnterDescription");
    EXPECT_EQ(form.PageControl1->tabText(IndexOf(form.Port2)), "Boiler room 1");
    EXPECT_EQ(StoredName(2), "Boiler room 1");
}

TEST_F(NavigationTest, ARenameLeavesTheFileAgreeingWithTheTabs) {
    WriteDataFile("Settings.ini", "[Port Descriptions]\r\nPort 1=North\r\nPort 2=South\r\nPort 3=East\r\n"
                                  "Port 4=West\r\n");
    TForm1 &form = Start();
    form.PageControl1->setCurrentWidget(form.Port2);
    // Someone edits the names in the file while the program runs.
    {
        TIniFile ini(form.SettingsFilePath());
        ini.WriteString("Port Descriptions", "Port 1", "Edited outside");
        ini.WriteString("Port Descriptions", "Port 3", "Also edited");
        ini.UpdateFile();
    }
    const struct {
        const char *what;
        QString answer; // a null text cancels the box
        QString port2;
    } cases[] = {{"renamed", "Compressor", "Compressor"}, {"cancelled", QString(), "Compressor"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QCoreApplication::processEvents();
        dialogs.inputAnswers = {c.answer};
        clickTab(form.PageControl1, IndexOf(form.Port2), Qt::RightButton);
        EXPECT_EQ(form.PageControl1->tabText(IndexOf(form.Port2)), c.port2);
        QWidget *const pages[] = {form.Port1, form.Port2, form.Port3, form.Port4};
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(StoredName(n), form.PageControl1->tabText(IndexOf(pages[n - 1]))) << n;
        EXPECT_EQ(StoredName(1), "North");
        EXPECT_EQ(StoredName(4), "West");
        // Edited again before the cancelled rename.
        TIniFile ini(form.SettingsFilePath());
        ini.WriteString("Port Descriptions", "Port 4", "Edited again");
        ini.UpdateFile();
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
    fired.clear();
    QTest::keyClick(form.PageControl1->tabBar(), Qt::Key_Left);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_EQ(fired, PortSettingsReads + QList<Read>{UnitNameRead});

    fired.clear();
    QTest::keyClick(form.PageControl1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_EQ(fired, PortSettingsReads);
}
