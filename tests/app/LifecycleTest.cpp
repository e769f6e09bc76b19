// Start-up and shutdown of the main window: the data folder, "Settings.ini", the stored control values,
// the settings-change bypass, the port names and the error-text list.
#include "FormFixture.h"

#include "IniFile.h"
#include "Mbaxp.h"
#include "TestSupport.h"
#include "VorelixApplication.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <csignal>

namespace {
const QStringList StoredKeys = {
    "Edit1.Text",  "Edit2.Text",           "Edit3.Text",           "Edit4.Text",  "Edit16.Text",
    "Edit7.Text",  "Edit8.Text",           "Edit9.Text",           "Edit10.Text", "Edit25.Text",
    "Edit5.Text",  "RadioButton1.Checked", "RadioButton3.Checked", "Edit27.Text", "Edit28.Text",
    "Edit29.Text", "Edit30.Text",          "Edit31.Text",          "Edit33.Text", "Edit35.Text",
    "Edit36.Text", "Edit32.Text",          "Edit34.Text",          "Edit6.Text",  "CheckBox6.Checked"};

QString tabCaption(TForm1 &form, QWidget *page) {
    return form.PageControl1->tabText(form.PageControl1->indexOf(page));
}
} // namespace

using LifecycleTest = FormFixture;

TEST_F(LifecycleTest, FirstStartCreatesTheDataFolderAndAMinimalSettingsFile) {
    TForm1 &form = StartForm();

    ASSERT_TRUE(QFileInfo(DataDir()).isDir());
    TIniFile created(DataDir() + "/Settings.ini");
    EXPECT_EQ(created.Sections(), QStringList{"Vorelix"});
    EXPECT_EQ(created.ReadString("Vorelix", "Application", ""), "AutoCreated");

    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_EQ(form.Edit6->text(), "3");
    EXPECT_FALSE(form.ConfigByPass);
    EXPECT_FALSE(form.AllowConfig->isHidden());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(form.PortTabDesc[n], QString("Port %1").arg(n));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);
    EXPECT_EQ(form.PageControl2->currentWidget(), form.TabSheet2);
    EXPECT_FALSE(form.PageControl2->isTabVisible(form.PageControl2->indexOf(form.TabSheet3)));
    EXPECT_EQ(form.UserRequestedStats.size(), 350);
    EXPECT_EQ(form.UserRequestedStats.last(), "349");
    EXPECT_EQ(form.Label60->text(), "Version: 1.0.4.28");
    EXPECT_EQ(form.Label85->text(), "Using Settings in: " + DataDir() + "/Settings.ini");

    // The log reads: "Program Started", where the program runs from, the settings in use, the
    // connection's outcome.
    const QStringList texts = LogTexts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts[0], "Program Started");
    EXPECT_EQ(texts[1], "Running From: " + BaseDir());
    EXPECT_EQ(texts[2], "Using Settings in: " + DataDir() + "/Settings.ini");
    EXPECT_TRUE(texts[3].startsWith("Port Opened ") || texts[3].startsWith("Port failed to open: "))
        << texts[3];

    StopForm();
    TIniFile saved(DataDir() + "/Settings.ini");
    EXPECT_EQ(saved.Keys("TForm1"), StoredKeys);
    EXPECT_EQ(saved.ReadString("TForm1", "RadioButton1.Checked", ""), "False");
    EXPECT_EQ(saved.ReadString("TForm1", "CheckBox6.Checked", ""), "True");
    EXPECT_EQ(saved.ReadString("TForm1", "Edit6.Text", ""), "3");
    EXPECT_EQ(saved.ReadString("Vorelix", "Application", ""), "AutoCreated");

    const QStringList events = QString::fromUtf8(ReadAll(DataDir() + "/Events.txt")).split("\r\n");
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(LogText(events[events.size() - 2]), "Program Shutdown");
    EXPECT_TRUE(events.last().isEmpty()) << "every line ends with CR LF";
}

TEST_F(LifecycleTest, TheWindowsFrame) {
    TForm1 &form = StartForm();
    EXPECT_EQ(form.windowTitle(), "Vorelix Interface");
    EXPECT_EQ(form.font().family(), "Tahoma");
    EXPECT_EQ(form.font().pixelSize(), 11);
    // 1500..1600 by 800..850 with the frame, which takes 16 pixels across and 38 down.
    EXPECT_EQ(form.minimumSize(), QSize(1484, 762));
    EXPECT_EQ(form.maximumSize(), QSize(1584, 812));

    const QList<QPair<QWidget *, QString>> pages = {
        {form.TabSheet8, "Vorelix"},  {form.TabSheet1, "General Settings"},
        {form.TSAllocations, "Data"}, {form.Port1, "Port 1"},
        {form.Port2, "Port 2"},       {form.Port3, "Port 3"},
        {form.Port4, "Port 4"},       {form.TabSheet7, "Modbus and related"},
        {form.TabSheet6, "About"},    {form.TabSheet4, "Log"}};
    ASSERT_EQ(form.PageControl1->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(form.PageControl1->widget(i), pages[i].first) << i;
        EXPECT_EQ(form.PageControl1->tabText(i), pages[i].second) << i;
    }
    const QList<QPair<QWidget *, QString>> subPages = {{form.TabSheet2, "Allocations"},
                                                       {form.TableExchange, "TableExchange"},
                                                       {form.BroadCastControls, "Contol && Status"},
                                                       {form.UserControl, "User Control"},
                                                       {form.TabSheet3, "Useful"}};
    ASSERT_EQ(form.PageControl2->count(), subPages.size());
    for (int i = 0; i < subPages.size(); ++i) {
        EXPECT_EQ(form.PageControl2->widget(i), subPages[i].first) << i;
        EXPECT_EQ(form.PageControl2->tabText(i), subPages[i].second) << i;
    }

    const struct {
        QTimer *timer;
        const char *name;
        int interval;
        bool running;
    } timers[] = {{form.Timer3, "Timer3", 1000, true},
                  {form.Timer2, "Timer2", 100, true},
                  {form.UserControlDataTimer, "UserControlDataTimer", 500, false},
                  // Stopped in the form, started by "Apply to Port" in start-up's connection step.
                  {form.Timer1, "Timer1", 5000, true}};
    for (const auto &t : timers) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.timer, nullptr);
        EXPECT_EQ(t.timer->objectName(), t.name);
        EXPECT_EQ(t.timer->interval(), t.interval);
        EXPECT_EQ(timersRunningAtStart.value(t.name), t.running);
    }
}

TEST_F(LifecycleTest, StoredValuesAreRestoredAndSavedBack) {
    WriteDataFile("Settings.ini", "[TForm1]\r\n"
                                  "Edit7.Text= 10 \r\nEdit8.Text=0\r\nEdit9.Text=0\r\nEdit10.Text=5\r\n"
                                  "Edit25.Text=1502\r\nEdit5.Text=750\r\n"
                                  "RadioButton1.Checked=False\r\nRadioButton3.Checked=true\r\n"
                                  "Edit27.Text=12\r\nEdit32.Text=3\r\nCheckBox6.Checked=FALSE\r\n"
                                  "Edit6.Text=7\r\n");
    TForm1 &form = StartForm();

    EXPECT_TRUE(form.RadioButton3->isChecked());
    EXPECT_FALSE(form.RadioButton2->isChecked());
    EXPECT_EQ(form.Edit7->text(), "10");
    EXPECT_EQ(form.Edit27->text(), "12");
    EXPECT_EQ(form.Edit32->text(), "3");
    EXPECT_FALSE(form.CheckBox6->isChecked());
    // Restoring the choice ran its handler: unit 2's fields are on view, the RTU port is not.
    EXPECT_FALSE(form.Edit7->isHidden());
    EXPECT_TRUE(form.Edit6->isHidden());
    // The connection was opened with the restored values.
    EXPECT_EQ(form.Mbaxp1->Connection(), 0);
    EXPECT_EQ(form.Mbaxp1->IPAddr1(), 10);
    EXPECT_EQ(form.Mbaxp1->IPAddr4(), 5);
    EXPECT_EQ(form.Mbaxp1->TCPIPPort(), 1502);
    EXPECT_EQ(form.Mbaxp1->Timeout(), 750);

    form.Edit1->setText("  172 ");
    form.Edit36->setText("42");
    StopForm();

    // Keys already in the file keep their place; the others are added, so all 25 are there.
    TIniFile saved(DataDir() + "/Settings.ini");
    QStringList keys = saved.Keys("TForm1");
    QStringList expected = StoredKeys;
    keys.sort();
    expected.sort();
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(saved.ReadString("TForm1", "Edit1.Text", ""), "172");
    EXPECT_EQ(saved.ReadString("TForm1", "Edit36.Text", ""), "42");
    EXPECT_EQ(saved.ReadString("TForm1", "RadioButton3.Checked", ""), "True");
    EXPECT_EQ(saved.ReadString("TForm1", "CheckBox6.Checked", ""), "False");
}

TEST_F(LifecycleTest, ABrokenSettingsFileStillStartsTheProgram) {
    WriteDataFile("Settings.ini",
                  "garbage line\r\n[TForm1\r\n=novalue\r\n[TForm1]\r\nEdit6.Text=9\r\n\xff\xfe\x01");
    TForm1 &form = StartForm();
    EXPECT_EQ(form.Edit6->text(), "9");
    EXPECT_EQ(LogTexts().first(), "Program Started");
}

struct BypassCase {
    const char *name;
    const char *value; // nullptr: no key
    bool bypass;
};

class BypassTest : public FormFixture, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(BypassTest, OnlyAValueBeginningWithOneOpensTheLock) {
    const BypassCase &c = GetParam();
    QByteArray ini = "[Vorelix]\r\nApplication=AutoCreated\r\n";
    if (c.value)
        ini += QByteArray("[Dravelle]\r\nconfig=") + c.value + "\r\n";
    WriteDataFile("Settings.ini", ini);
    TForm1 &form = StartForm();

    EXPECT_EQ(form.ConfigByPass, c.bypass);
    EXPECT_EQ(form.AllowConfig->isHidden(), c.bypass);
    EXPECT_EQ(LogTexts().contains("Security check AUTO, write functions enabled"), c.bypass);
}

INSTANTIATE_TEST_SUITE_P(Values, BypassTest,
                         ::testing::Values(BypassCase{"One", "1", true}, BypassCase{"Ten", "10", true},
                                           BypassCase{"Zero", "0", false},
                                           BypassCase{"WordTrue", "true", false},
                                           BypassCase{"NoKey", nullptr, false}),
                         CaseName);

TEST_F(LifecycleTest, PortNamesBecomeTheTabCaptions) {
    WriteDataFile("Settings.ini", "[Port Descriptions]\r\nPort 2=Pump House\r\nPort 3=\r\n");
    TForm1 &form = StartForm();
    EXPECT_EQ(tabCaption(form, form.Port1), "Port 1");
    EXPECT_EQ(tabCaption(form, form.Port2), "Pump House");
    EXPECT_EQ(tabCaption(form, form.Port3), "");
    EXPECT_EQ(tabCaption(form, form.Port4), "Port 4");
}

TEST_F(LifecycleTest, MissingErrorTextsAreReportedAndReplacedByPlaceholders) {
    RemoveModbusErrors();
    TForm1 &form = StartForm();

    ASSERT_EQ(dialogs.Count("message"), 1);
    const auto &call = *std::find_if(dialogs.calls.begin(), dialogs.calls.end(),
                                     [](const ScriptedDialogs::Call &c) { return c.kind == "message"; });
    EXPECT_EQ(call.text, "The list of Modbus errors file has not been located");
    EXPECT_EQ(call.icon, MsgIcon::Error);
    ASSERT_EQ(form.ModbusErrors.size(), 21);
    EXPECT_EQ(form.ModbusErrors[0], "Not Defined: 0");
    EXPECT_EQ(form.ModbusErrors[20], "Not Defined: 20");
}

TEST_F(LifecycleTest, ErrorTextsAreLoadedFromTheFileBesideTheProgram) {
    TForm1 &form = StartForm();
    ASSERT_EQ(form.ModbusErrors.size(), 21);
    EXPECT_EQ(form.ModbusErrors[mbeTimeout], "Timeout: no reply from the unit");
    EXPECT_EQ(dialogs.Count("message"), 0);
}

TEST_F(LifecycleTest, AnUnusableDataFolderBeepsAndTheWindowStillStarts) {
    // A file where the data folder should be: neither the folder nor the settings can be created.
    QDir().mkpath(temp.path() + "/data");
    QFile blocker(DataDir());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString startFolder = QDir::currentPath();
    const QString workFolder = temp.path() + "/work";
    ASSERT_TRUE(QDir().mkpath(workFolder));
    ASSERT_TRUE(QDir::setCurrent(workFolder));

    TForm1 &form = StartForm();
    EXPECT_EQ(dialogs.Count("beep"), 1);
    EXPECT_EQ(form.Label85->text(), "Using Settings in: ");
    EXPECT_FALSE(LogTexts().contains("Program Started"));
    // The failure is reported once, in the log and on the Modbus page.
    const QStringList texts = LogTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const QString &t) { return t.startsWith(" - Exception: EFCreateError : "); }),
              1);
    EXPECT_TRUE(form.Label149->text().contains("EFCreateError"));
    EXPECT_EQ(form.UserRequestedStats.size(), 350);
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet8);

    // Shutdown keeps the settings in memory: no settings file appears in the folder the program started
    // from, nor a second report.
    StopForm();
    QDir::setCurrent(startFolder);
    EXPECT_TRUE(QDir(workFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A "Settings.ini" that is there but cannot be read (a folder of that name: the tests run as root, who
// reads any file) is reported at start, in the log and on the Modbus page, not only when shutdown
// cannot save over it; the values it may hold are not guessed at and the file is never replaced.
TEST_F(LifecycleTest, ASettingsFileThatCannotBeReadIsReportedAtStart) {
    ASSERT_TRUE(QDir().mkpath(DataDir() + "/Settings.ini"));
    TForm1 &form = StartForm();

    EXPECT_EQ(dialogs.Count("beep"), 1);
    const QStringList texts = LogTexts();
    ASSERT_GE(texts.size(), 4);
    EXPECT_EQ(texts[0], "Program Started");
    EXPECT_EQ(texts[2], "Using Settings in: " + DataDir() + "/Settings.ini");
    const QString report = " - Exception: EFOpenError : Cannot open file \"" + DataDir() + "/Settings.ini\"";
    EXPECT_TRUE(texts[3].startsWith(report)) << texts[3];
    EXPECT_FALSE(form.Label149->isHidden());
    EXPECT_TRUE(form.Label149->text().startsWith("Exception: EFOpenError : ")) << form.Label149->text();
    EXPECT_EQ(form.Edit6->text(), "3");
    EXPECT_EQ(tabCaption(form, form.Port2), "Port 2");

    StopForm();
    EXPECT_TRUE(QFileInfo(DataDir() + "/Settings.ini").isDir());
}

// Start-up read no values from it, so shutdown has none of the user's to write: a "Settings.ini" that
// can be read by then (the folder in its place was replaced meanwhile) keeps what it holds.
TEST_F(LifecycleTest, ASettingsFileStartUpCouldNotReadIsNotReplacedAtShutdown) {
    ASSERT_TRUE(QDir().mkpath(DataDir() + "/Settings.ini"));
    StartForm();
    ASSERT_TRUE(QDir(DataDir() + "/Settings.ini").removeRecursively());
    const QByteArray stored =
        "[TForm1]\r\nEdit1.Text=10\r\nEdit16.Text=1502\r\nRadioButton1.Checked=True\r\n";
    WriteDataFile("Settings.ini", stored);

    StopForm();
    EXPECT_EQ(ReadAll(DataDir() + "/Settings.ini"), stored);
}

TEST_F(LifecycleTest, ANonNumericConnectionSettingIsReportedAndStartUpGoesOn) {
    WriteDataFile("Settings.ini", "[TForm1]\r\nEdit6.Text=COM\r\n");
    TForm1 &form = StartForm();

    EXPECT_TRUE(std::any_of(form.FaultLog.begin(), form.FaultLog.end(), [](const QString &line) {
        return line.contains(" :  - Exception: EConvertError : 'COM' is not a valid integer value");
    }));
    EXPECT_FALSE(form.Label149->isHidden());
    EXPECT_EQ(form.UserRequestedStats.size(), 350);
    EXPECT_EQ(form.Label60->text(), "Version: 1.0.4.28");
    EXPECT_FALSE(form.PageControl2->isTabVisible(form.PageControl2->indexOf(form.TabSheet3)));
}

struct NonNumericSetting {
    const char *stored; // the lines of section "TForm1"
    const char *key;
    const char *text;
};

class NonNumericSettingTest : public FormFixture, public ::testing::WithParamInterface<NonNumericSetting> {};

// The report of a connection setting that is no number names the key and the file it was read from, so
// the user knows what to mend where. A text the user typed since is the user's own: the report names no
// file then.
TEST_P(NonNumericSettingTest, TheReportNamesTheKeyAndTheFile) {
    const NonNumericSetting &c = GetParam();
    WriteDataFile("Settings.ini", QByteArray("[TForm1]\r\n") + c.stored);
    TForm1 &form = StartForm();

    const QString report =
        QString(" - Exception: EConvertError : '%1' is not a valid integer value").arg(c.text);
    const QStringList reports = LogTexts().filter(report);
    ASSERT_EQ(reports.size(), 1) << LogTexts().join("\n");
    EXPECT_TRUE(reports[0].contains(QString("\"%1\"").arg(c.key))) << reports[0];
    EXPECT_TRUE(reports[0].contains("\"" + DataDir() + "/Settings.ini\"")) << reports[0];

    auto *edit = form.findChild<QLineEdit *>(QString(c.key).section('.', 0, 0));
    ASSERT_NE(edit, nullptr);
    edit->setText("typed");
    form.Button2->click();
    EXPECT_EQ(LastLogText(), " - Exception: EConvertError : 'typed' is not a valid integer value");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, NonNumericSettingTest,
    ::testing::Values(
        NonNumericSetting{"Edit6.Text=abc\r\n", "Edit6.Text", "abc"},
        NonNumericSetting{"RadioButton1.Checked=True\r\nEdit1.Text=abc\r\n", "Edit1.Text", "abc"},
        NonNumericSetting{"RadioButton3.Checked=True\r\nEdit5.Text=1 000\r\n", "Edit5.Text", "1 000"},
        NonNumericSetting{"RadioButton3.Checked=True\r\nEdit25.Text=\r\n", "Edit25.Text", ""}),
    [](const auto &info) { return QString(info.param.key).section('.', 0, 0).toStdString(); });

// A path is quoted whole, however deep its folders: on "About", where it is wider than the page, in the
// log, and in a failure's report on the "Modbus and related" page.
TEST_F(LifecycleTest, PathsAreShownWholeHoweverDeepTheFolders) {
    QString deep = temp.path();
    while (deep.size() <= 400)
        deep += "/another-level-of-folders-here";
    PlaceFoldersUnder(deep);
    TForm1 &form = StartForm();
    const QString settings = DataDir() + "/Settings.ini";

    EXPECT_EQ(form.Label85->text(), "Using Settings in: " + settings);
    form.show();
    form.PageControl1->setCurrentWidget(form.TabSheet6);
    QCoreApplication::processEvents();
    const QRect room = form.Label85->contentsRect();
    ASSERT_GT(form.Label85->fontMetrics().horizontalAdvance(form.Label85->text()), room.width());
    const QRect needed =
        form.Label85->fontMetrics().boundingRect(room, Qt::TextWordWrap, form.Label85->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
    const QStringList started = LogTexts();
    EXPECT_TRUE(started.contains("Running From: " + BaseDir())) << started.join("\n").toStdString();
    EXPECT_TRUE(started.contains("Using Settings in: " + settings)) << started.join("\n").toStdString();

    const QString copy = DataDir() + "/a copy of the log.txt";
    dialogs.saveFileAnswers = {copy};
    form.Save1Click();
    EXPECT_EQ(LastLogText(), "Log saved: " + copy);
    const QString stats = DataDir() + "/statistics.txt";
    dialogs.saveFileAnswers = {stats};
    form.StoreData1Click();
    EXPECT_EQ(LastLogText(), "Stats and diagnostic data saved to: " + stats);

    // A copy that cannot replace the folder of its name.
    const QString taken = DataDir() + "/taken.txt";
    ASSERT_TRUE(QDir().mkpath(taken));
    dialogs.saveFileAnswers = {taken};
    form.Guarded([&] { form.Save1Click(); });
    EXPECT_TRUE(
        form.Label149->text().startsWith("Exception: EFCreateError : Cannot write file \"" + taken + "\"."))
        << form.Label149->text().toStdString();
    EXPECT_TRUE(
        LastLogText().startsWith(" - Exception: EFCreateError : Cannot write file \"" + taken + "\"."));
}

TEST_F(LifecycleTest, ClosingStopsThePollAndShutdownLogsLast) {
    TForm1 &form = StartForm();
    form.close();
    EXPECT_TRUE(form.ProgramShutDown);
    StopForm();
    const QStringList lines =
        QString::fromUtf8(ReadAll(DataDir() + "/Events.txt")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(LogText(lines.last()), "Program Shutdown");
}

// The program itself, asked to stop as a session's end or a service manager does (SIGTERM): it closes as
// if its window had been closed, so the log ends with the shutdown and the settings are saved. Without
// its error texts it is stopped while start-up's message box waits: the box counts as answered.
class ProgramRunTest : public ::testing::TestWithParam<bool> {};

TEST_P(ProgramRunTest, StopsLikeAClosedWindowWhenTerminated) {
    const bool withErrorTexts = GetParam();
    QTemporaryDir temp;
    const QString program = CopyOfTheProgram(temp.path(), withErrorTexts);
    if (program.isEmpty())
        SKIP_WITHOUT_FACILITY() << "vorelixview is not built";
    const QString data = temp.filePath("data/VorelixProjects");
    ASSERT_TRUE(QDir().mkpath(data));
    // TCP/IP to a loopback port where nobody listens: the poll runs and every request fails.
    const ReservedLoopbackPort refusing;
    QFile settings(data + "/Settings.ini");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[TForm1]\r\n" + LoopbackUnitSettings(refusing.Port()) + "Edit5.Text=200\r\n");
    settings.close();
    // With seven lines from an earlier run, start-up's third line is the tenth, which writes the log.
    const QString events = data + "/Events.txt";
    QFile earlier(events);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    for (int n = 1; n <= 7; ++n)
        earlier.write("earlier run " + QByteArray::number(n) + "\r\n");
    earlier.close();

    QProcess run;
    StartProgramIn(run, program, temp.path());
    ASSERT_TRUE(run.waitForStarted(10000));

    const bool running = WaitFor(
        [&] { return ReadAll(events).contains("Using Settings in: " + QFile::encodeName(data)); }, 20000);
    run.terminate();
    const bool ended = run.waitForFinished(20000);
    if (!ended)
        run.kill();
    ASSERT_TRUE(running) << run.readAll().toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 0);

    const QStringList lines = QString::fromUtf8(ReadAll(events)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 12);
    EXPECT_EQ(lines.first(), "earlier run 1");
    EXPECT_EQ(LogText(lines[7]), "Program Started");
    // Start-up went on to open the connection before the program stopped.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        const QString text = LogText(line);
        return text.startsWith("Port Opened ") || text.startsWith("Port failed to open: ");
    }));
    EXPECT_EQ(LogText(lines.last()), "Program Shutdown");
    const TIniFile saved(data + "/Settings.ini");
    EXPECT_EQ(saved.Keys("TForm1").size(), StoredKeys.size());
    EXPECT_EQ(saved.ReadString("TForm1", "Edit16.Text", ""), QString::number(refusing.Port()));
    EXPECT_EQ(saved.ReadString("TForm1", "RadioButton1.Checked", ""), "True");
}

INSTANTIATE_TEST_SUITE_P(ErrorTexts, ProgramRunTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Present") : std::string("Missing");
                         });

// The handler of a termination signal only wakes the event loop. Whatever the signal interrupted finds
// errno as it left it, also when the wake cannot be written: signals come faster than the loop reads them
// and the pipe is full.
TEST(TerminationSignalTest, TheHandlerLeavesErrnoAsItWas) {
    auto *application = dynamic_cast<VorelixApplication *>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    int stops = 0;
    application->StopOnTerminationSignals([&stops] { ++stops; });
    // More signals than any pipe holds bytes, with nobody reading in between.
    constexpr int Signals = 300000;
    int firstChanged = -1;
    for (int i = 0; i < Signals && firstChanged < 0; ++i) {
        errno = EDOM;
        ::raise(SIGTERM);
        if (errno != EDOM)
            firstChanged = i;
    }
    EXPECT_EQ(firstChanged, -1) << "errno changed by signal " << firstChanged;
    EXPECT_TRUE(WaitFor([&stops] { return stops > 0; }, 10000)) << "the signals still reached the loop";
    application->StopOnTerminationSignals(nullptr);
}
