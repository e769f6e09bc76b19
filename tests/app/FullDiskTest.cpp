// A full disk never costs a file: with the data folder on a real small file system that has 4 KiB left,
// each file the window writes keeps its old content when the new one does not fit, the failure is
// reported as any other, and no temporary file is left behind. The program itself, started and stopped
// with SIGTERM there, leaves "Events.txt" and "Settings.ini" whole.
#include "FormFixture.h"

#include "../support/RecordingSystemActions.h"
#include "IniFile.h"
#include "Mbaxp.h"
#include "RadioGroup.h"
#include "SmallFileSystem.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

namespace {
constexpr qint64 FreeLeft = 4 * 1024;

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// A log of `count` lines as the program writes them, about 80 bytes each.
QByteArray eventsFile(int count) {
    QByteArray text;
    for (int i = 1; i <= count; ++i)
        text += "12/11/2026 09:" + QByteArray::number(10 + i % 50) +
                ":00 : Modbus Ex (H): 17 - 12 : Timeout: "
                "no reply from the unit, entry " +
                QByteArray::number(i) + "\r\n";
    return text;
}

// A "Settings.ini" of `size` bytes that lacks most of the stored values, so that shutdown writes it.
QByteArray settingsFile(const QByteArray &form, int size) {
    QByteArray text = "[Vorelix]\r\nApplication=AutoCreated\r\n[TForm1]\r\n" + form + "[Notes]\r\n";
    for (int i = 0; text.size() < size; ++i)
        text += "Note" + QByteArray::number(i) + "=kept from an earlier run\r\n";
    text.truncate(size - 2);
    return text + "\r\n";
}

QStringList filesIn(const QString &folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("filler"));
    names.sort();
    return names;
}
} // namespace

class FullDiskFormTest : public FormFixture {
protected:
    // "Save" of the settings file, and the hub answering the broadcast tables of these ports.
    void StartSettingsSave(const QString &path) {
        dialogs.saveFileAnswers = {path};
        form->Button40->click();
    }
    // Every word -32768, the longest a word can be written: the file no longer fits in what is left.
    void AnswerTables(std::initializer_list<int> ports) {
        for (int port : ports)
            form->Mbaxp1->InjectResultOk(static_cast<short>(126 + port), QVector<quint16>(123, 0x8000));
    }

    FullDiskFormTest() : fs(DataDir()), scoped(&system) {}
    // Shutdown writes the window's files: it runs while the small file system is still mounted.
    ~FullDiskFormTest() override { StopForm(); }

    QString Data(const QString &name) const { return DataDir() + "/" + name; }

    // The failure reached the exception report: its line is in the log (whether or not the log's own
    // save then failed too).
    bool Reported(const QString &path) const {
        for (const QString &text : LogTexts())
            if (text.startsWith(" - Exception: ") && text.contains(path))
                return true;
        return false;
    }

    SmallFileSystem fs;
    RecordingSystemActions system;
    ScopedSystemActions scoped;
};

TEST_F(FullDiskFormTest, EveryFileTheWindowWritesKeepsItsOldContent) {
    ON_SMALL_FILE_SYSTEM(fs);
    writeFile(Data("Settings.ini"), settingsFile("Edit6.Text=3\r\n", 10057));
    writeFile(Data("Events.txt"), eventsFile(108));
    TForm1 &form = StartForm();
    // Files the user saved before, while there was room: a settings file, statistics, a copy of the log,
    // and the template of "To Excel".
    StartSettingsSave(Data("settings.txt"));
    AnswerTables({1, 2, 3, 4});
    dialogs.saveFileAnswers = {Data("stats.txt")};
    form.StoreData1->trigger();
    dialogs.saveFileAnswers = {Data("copy.txt")};
    form.Save1Click();
    form.Button41->click();
    ASSERT_TRUE(QFile::exists(form.SpreadsheetTemplatePath()));
    for (const QString &name : filesIn(DataDir()))
        if (name.startsWith("Vorelix "))
            QFile::remove(Data(name));
    system.started.clear();
    system.opened.clear();

    QMap<QString, QByteArray> before;
    for (const QString &name : filesIn(DataDir()))
        before.insert(name, ReadAll(Data(name)));
    ASSERT_EQ(before.keys(), (QStringList{"Events.txt", "Settings.ini", "Vorelix.xlsx", "copy.txt",
                                          "settings.txt", "stats.txt"}));
    // A save over the settings file begun while there was room: two of its tables come before the disk
    // fills.
    StartSettingsSave(Data("settings.txt"));
    AnswerTables({1, 2});
    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();

    const struct {
        const char *what;
        QString file;
        std::function<void()> write;
    } writers[] = {
        {"settings file whose last tables come once the disk is full", Data("settings.txt"),
         [&] {
             AnswerTables({3, 4});
             EXPECT_EQ(form.Label163->text(), "Not saved: the file could not be written");
         }},
        {"settings file", Data("settings.txt"),
         [&] {
             StartSettingsSave(Data("settings.txt"));
             AnswerTables({1, 2, 3, 4});
             EXPECT_EQ(form.Label163->text(), "Not saved: the file could not be written");
         }},
        {"statistics file", Data("stats.txt"),
         [&] {
             dialogs.saveFileAnswers = {Data("stats.txt")};
             form.StoreData1->trigger();
         }},
        {"log's copy", Data("copy.txt"),
         [&] {
             dialogs.saveFileAnswers = {Data("copy.txt")};
             form.Save1->trigger();
         }},
        {"event log", Data("Events.txt"),
         [&] {
             form.Guarded([&] {
                 do
                     form.LogEvent("one more");
                 while (form.FaultLog.size() % 10 != 0);
             });
         }},
        {"filled workbook", DataDir() + "/Vorelix ",
         [&] {
             // Filled as far as the first port's name, which is text that does not compress.
             for (TRadioGroup *group :
                  {form.Link1Control, form.Link2Control, form.Link3Control, form.Link4Control})
                 group->SetItemIndex(0);
             QString noise;
             for (int i = 0; i < 3000; ++i)
                 noise += QChar(0x4E00 + (i * 7919) % 20000);
             form.PageControl1->setTabText(form.PageControl1->indexOf(form.Port1), noise);
             form.Button41->click();
         }},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.what);
        w.write();
        EXPECT_TRUE(Reported(w.file)) << LastLogText();
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QByteArray now = ReadAll(Data(it.key()));
            EXPECT_EQ(now.size(), it.value().size()) << it.key();
            EXPECT_EQ(now, it.value()) << it.key();
        }
        EXPECT_EQ(filesIn(DataDir()), before.keys());
        EXPECT_EQ(fs.FreeBytes(), FreeLeft);
    }
    EXPECT_TRUE(system.started.isEmpty() && system.opened.isEmpty()) << "no workbook was shown";

    // Shutdown: neither the log nor "Settings.ini" fits; both stay as they were.
    StopForm();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(ReadAll(Data(it.key())), it.value()) << it.key();
    EXPECT_EQ(filesIn(DataDir()), before.keys());
}

TEST_F(FullDiskFormTest, SettingsThatDoNotFitAtShutdownAreReportedAndTheOldFileStays) {
    ON_SMALL_FILE_SYSTEM(fs);
    writeFile(Data("Settings.ini"), settingsFile("Edit6.Text=3\r\n", 10057));
    const QByteArray settings = ReadAll(Data("Settings.ini"));
    TForm1 &form = StartForm();
    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();
    form.Edit6->setText("5");
    StopForm();

    EXPECT_EQ(ReadAll(Data("Settings.ini")), settings);
    const QStringList events = QString::fromUtf8(ReadAll(Data("Events.txt"))).split("\r\n");
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(LogText(events[events.size() - 2]), "Program Shutdown") << "the small log still fitted";
    EXPECT_EQ(filesIn(DataDir()), (QStringList{"Events.txt", "Settings.ini"}));
}

// A full disk fails every save of the log. Each is tried, the one who logged goes on, and the failure is
// reported once; a save that goes through in between makes the next failure worth a report again.
TEST_F(FullDiskFormTest, AFailedLogSaveIsReportedOnceAndTheNextSavesTryAgain) {
    ON_SMALL_FILE_SYSTEM(fs);
    writeFile(Data("Events.txt"), eventsFile(105));
    TForm1 &form = StartForm();
    const auto reports = [&] {
        return std::count_if(form.FaultLog.cbegin(), form.FaultLog.cend(), [&](const QString &line) {
            return LogText(line).startsWith(" - Exception: ") && line.contains(Data("Events.txt"));
        });
    };
    // Thirty entries, so three saves fall due; counts the entries whose caller went on.
    const auto logThirty = [&] {
        int wentOn = 0;
        for (int i = 0; i < 30; ++i)
            form.Guarded([&] {
                form.LogEvent("one more");
                ++wentOn;
            });
        return wentOn;
    };
    const QByteArray saved = ReadAll(Data("Events.txt"));
    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();

    EXPECT_EQ(logThirty(), 30);
    EXPECT_EQ(reports(), 1) << LastLogText().toStdString();
    EXPECT_TRUE(form.Label149->text().contains(Data("Events.txt"))) << form.Label149->text().toStdString();
    EXPECT_EQ(ReadAll(Data("Events.txt")), saved);

    // Room again: the next save writes the whole log kept meanwhile.
    ASSERT_TRUE(QFile::remove(Data("filler")));
    do
        form.LogEvent("one more");
    while (form.FaultLog.size() % 10 != 0);
    EXPECT_EQ(QString::fromUtf8(ReadAll(Data("Events.txt"))), form.FaultLog.join("\r\n") + "\r\n");

    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();
    EXPECT_EQ(logThirty(), 30);
    EXPECT_EQ(reports(), 2);
}

// Start-up's third line is the log's tenth and its save fails: start-up goes on and reads the settings,
// so shutdown (with room again) leaves them as they were.
TEST_F(FullDiskFormTest, AFailedLogSaveAtStartUpStillReadsTheSettings) {
    ON_SMALL_FILE_SYSTEM(fs);
    const QByteArray form1 = "Edit1.Text=10\r\nEdit2.Text=20\r\nEdit3.Text=30\r\nEdit4.Text=40\r\n"
                             "Edit16.Text=1502\r\nEdit6.Text=7\r\n";
    writeFile(Data("Settings.ini"), settingsFile(form1, 2048));
    QByteArray events;
    for (int i = 1; i <= 7; ++i)
        events += "12/11/2026 09:00:00 : an earlier entry " + QByteArray(900, 'z') + "\r\n";
    writeFile(Data("Events.txt"), events);
    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();

    TForm1 &form = StartForm();
    const QStringList texts = LogTexts();
    ASSERT_GE(texts.size(), 11);
    EXPECT_TRUE(texts[9].startsWith("Using Settings in: ")) << texts[9].toStdString();
    EXPECT_TRUE(texts[10].startsWith(" - Exception: ")) << texts[10].toStdString();
    EXPECT_TRUE(Reported(Data("Events.txt")));
    EXPECT_EQ(form.Edit1->text() + "." + form.Edit2->text() + "." + form.Edit3->text() + "." +
                  form.Edit4->text() + ":" + form.Edit16->text(),
              "10.20.30.40:1502");
    EXPECT_EQ(form.Edit6->text(), "7");
    EXPECT_EQ(ReadAll(Data("Events.txt")), events);

    ASSERT_TRUE(QFile::remove(Data("filler")));
    StopForm();
    const TIniFile after(Data("Settings.ini"));
    EXPECT_EQ(after.ReadString("TForm1", "Edit1.Text", ""), "10");
    EXPECT_EQ(after.ReadString("TForm1", "Edit16.Text", ""), "1502");
    EXPECT_EQ(after.ReadString("TForm1", "Edit6.Text", ""), "7");
    EXPECT_TRUE(ReadAll(Data("Events.txt")).endsWith(" : Program Shutdown\r\n"));
}

// The program itself on a full data folder, stopped with SIGTERM once it polls. In the first case
// neither the log nor the settings fit; in the second the log fits and the settings do not.
struct ProgramCase {
    const char *name;
    int eventLines;
    bool logStays;
};

class FullDiskProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FullDiskProgramTest, AStartAndSigtermLeaveTheFilesWhole) {
    QTemporaryDir temp;
    const QString program = CopyOfTheProgram(temp.path());
    if (program.isEmpty())
        SKIP_WITHOUT_FACILITY() << "vorelixview is not built";
    const QString data = temp.filePath("data/VorelixProjects");
    SmallFileSystem fs(data);
    ON_SMALL_FILE_SYSTEM(fs);

    // A "hub" that only accepts the connection: once it is made, start-up is over and the poll runs.
    QTcpServer hub;
    ASSERT_TRUE(hub.listen(QHostAddress::LocalHost));
    writeFile(data + "/Settings.ini", settingsFile(LoopbackUnitSettings(hub.serverPort()), 10057));
    writeFile(data + "/Events.txt", eventsFile(GetParam().eventLines));
    const QByteArray settings = ReadAll(data + "/Settings.ini");
    const QByteArray events = ReadAll(data + "/Events.txt");
    ASSERT_TRUE(fs.FillLeaving(FreeLeft)) << fs.FreeBytes();

    QProcess run;
    StartProgramIn(run, program, temp.path());
    ASSERT_TRUE(run.waitForStarted(10000));
    QTcpSocket *peer = nullptr;
    const bool polling = WaitFor(
        [&] {
            if (!peer && hub.hasPendingConnections())
                peer = hub.nextPendingConnection();
            return peer && peer->bytesAvailable() > 0;
        },
        30000);
    run.terminate();
    const bool ended = run.waitForFinished(30000);
    if (!ended)
        run.kill();
    ASSERT_TRUE(polling) << run.readAll().toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << run.readAll().toStdString();

    const QByteArray eventsAfter = ReadAll(data + "/Events.txt");
    if (eventsAfter != events) {
        // Replaced whole: the old lines, then this run's up to "Program Shutdown" (and the report of
        // the settings that did not fit, when it came at a tenth line).
        EXPECT_TRUE(eventsAfter.startsWith(events)) << eventsAfter.left(200).toStdString();
        EXPECT_TRUE(eventsAfter.contains(" : Program Shutdown\r\n")) << eventsAfter.toStdString();
        EXPECT_TRUE(eventsAfter.endsWith("\r\n"));
    }
    EXPECT_EQ(eventsAfter == events, GetParam().logStays);
    EXPECT_EQ(ReadAll(data + "/Settings.ini"), settings);
    EXPECT_EQ(filesIn(data), (QStringList{"Events.txt", "Settings.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Logs, FullDiskProgramTest,
                         ::testing::Values(ProgramCase{"LogDoesNotFit", 105, true},
                                           ProgramCase{"LogFits", 3, false}),
                         CaseName);
