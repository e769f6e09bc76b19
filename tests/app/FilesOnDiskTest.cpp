// The window's files on a real Linux file system: a FIFO where a file should be neither hangs nor stops
// the program and is left as it is, start-up clears away what saves cut short left behind, a data folder
// that takes no new files still keeps the session's log and settings, and a settings save that fails at
// shutdown is in the saved log.
#include "FormFixture.h"

#include "FifoWatch.h"
#include "IniFile.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
QStringList namesIn(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

void setModified(const QString &path, const QDateTime &when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path;
}

QStringList savedLogTexts(const QString &path) {
    QStringList texts;
    for (const QString &line : QString::fromUtf8(ReadAll(path)).split("\r\n", Qt::SkipEmptyParts))
        texts << LogText(line);
    return texts;
}
} // namespace

using FilesOnDiskFormTest = FormFixture;

// A FIFO chosen in a file dialog (left there by another tool) is neither opened nor replaced: the
// operation is refused with what the file is, as any failed read or save is reported.
TEST_F(FilesOnDiskFormTest, AChosenFifoIsRefusedAndLeftAsItIs) {
    TForm1 &form = StartForm();
    const QString chosen = temp.path() + "/chosen.txt";
    FifoWatch fifo(chosen);
    ASSERT_TRUE(fifo.Made());

    const struct {
        const char *what;
        std::function<void()> act;
    } actions[] = {
        {"Load",
         [&] {
             dialogs.openFileAnswers = {chosen};
             form.Button39->click();
         }},
        {"the log's Save",
         [&] {
             dialogs.saveFileAnswers = {chosen};
             form.Save1->trigger();
         }},
        {"Store Data",
         [&] {
             dialogs.saveFileAnswers = {chosen};
             form.StoreData1->trigger();
         }},
    };
    for (const auto &action : actions) {
        SCOPED_TRACE(action.what);
        action.act();
        const QString report = LastLogText();
        EXPECT_TRUE(report.startsWith(" - Exception: ")) << report;
        EXPECT_TRUE(report.contains(chosen)) << report;
        EXPECT_TRUE(report.contains("is a FIFO")) << report;
        EXPECT_TRUE(fifo.StillAFifo());
    }
    EXPECT_EQ(dialogs.Count("message"), 0) << "Load read the FIFO as a file";
    EXPECT_FALSE(fifo.ReaderCame()) << "the FIFO was opened to read";
}

// A save cut short leaves its temporary file beside the file it was to replace ("Events.txt.~vorelix-"
// and eight letters or digits, ".tmp"). Start-up removes those of the program's own files that are older
// than the start; a user's files of a like name ("Events.txt.backup.tmp" among them), and a temporary
// file made since the start (another save may be under way), stay.
TEST_F(FilesOnDiskFormTest, StartUpRemovesWhatCutSavesLeftBehind) {
    WriteDataFile("Settings.ini", "[Vorelix]\r\nApplication=AutoCreated\r\n");
    WriteDataFile("Events.txt", "12/12/2026 09:00:00 : earlier\r\n");
    const QStringList leftovers = {"Settings.ini.~vorelix-k3Jq9Zx2.tmp", "Events.txt.~vorelix-Ab12Cd34.tmp",
                                   "Vorelix.xlsx.~vorelix-x9Y8z7W6.tmp"};
    const QStringList usersOwn = {
        "Settings.ini.backup",   "Settings.ini.~vorelix-k3Jq9Zx2", "Notes.txt.~vorelix-Ab12Cd34.tmp",
        "Events.txt.backup.tmp", "Settings.ini.k3Jq9Z.tmp",        "Events.txt.~vorelix-Ab12Cd3.tmp"};
    const QString sinceStart = "Events.txt.~vorelix-Qr56St78.tmp";
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &name : leftovers + usersOwn) {
        WriteDataFile(name, QByteArray(65536, 'p'));
        setModified(DataDir() + "/" + name, now.addSecs(-3600));
    }
    WriteDataFile(sinceStart, "under way");
    setModified(DataDir() + "/" + sinceStart, now.addSecs(3600));

    StartForm();

    QStringList expected = usersOwn + QStringList{sinceStart, "Events.txt", "Settings.ini"};
    expected.sort();
    EXPECT_EQ(namesIn(DataDir()), expected);
}

// A data folder nobody may add a file to (immutable: the suite runs as root, whom a folder at mode 555
// does not stop) holds files that can still be written: the whole session's log and settings are kept.
TEST_F(FilesOnDiskFormTest, ADataFolderThatTakesNoNewFilesStillKeepsTheSession) {
    WriteDataFile("Settings.ini", "[Vorelix]\r\nApplication=AutoCreated\r\n");
    WriteDataFile("Events.txt", "12/12/2026 09:00:00 : earlier\r\n");
    const ScopedImmutable immutable(DataDir());
    if (!immutable.Set())
        SKIP_WITHOUT_FACILITY() << "the temporary folder's file system has no immutable folders";
    TForm1 &form = StartForm();
    form.Edit6->setText("7");
    StopForm();

    EXPECT_EQ(TIniFile(DataDir() + "/Settings.ini").ReadString("TForm1", "Edit6.Text", ""), "7");
    const QStringList saved = savedLogTexts(DataDir() + "/Events.txt");
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.first(), "earlier");
    EXPECT_EQ(saved.last(), "Program Shutdown");
    EXPECT_FALSE(saved.join("\n").contains(" - Exception: ")) << saved.join("\n");
    EXPECT_EQ(namesIn(DataDir()), (QStringList{"Events.txt", "Settings.ini"}));
}

// Shutdown saves the log with its last line, then the settings. When the settings cannot be saved the
// report of it goes into the saved log too, where the user looks, and not only to standard error.
TEST_F(FilesOnDiskFormTest, ASettingsSaveThatFailsAtShutdownIsInTheSavedLog) {
    TForm1 &form = StartForm();
    form.Edit6->setText("7");
    const ScopedImmutable frozen(DataDir() + "/Settings.ini");
    if (!frozen.Set())
        SKIP_WITHOUT_FACILITY() << "the temporary folder's file system has no immutable files";
    // So that the report's line is none that the log saves by its count.
    while (form.FaultLog.size() % 10 != 0)
        form.LogEvent("before shutdown");
    StopForm();

    const QStringList saved = savedLogTexts(DataDir() + "/Events.txt");
    ASSERT_GE(saved.size(), 2);
    EXPECT_EQ(saved[saved.size() - 2], "Program Shutdown");
    EXPECT_TRUE(saved.last().startsWith(" - Exception: EFCreateError : ")) << saved.last();
    EXPECT_TRUE(saved.last().contains(DataDir() + "/Settings.ini")) << saved.last();
}

// The program itself, with a FIFO left where "Events.txt" or "Settings.ini" should be: the window comes,
// SIGTERM ends it as it ends a closed window, and the FIFO is still a FIFO.
class ProgramWithAFifoTest : public ::testing::TestWithParam<const char *> {};

TEST_P(ProgramWithAFifoTest, StartsAndStopsWhenTerminated) {
    const QString fifoName = QString::fromLatin1(GetParam());
    const bool eventsIsFifo = fifoName == "Events.txt";
    QTemporaryDir temp;
    const QString program = CopyOfTheProgram(temp.path());
    if (program.isEmpty())
        SKIP_WITHOUT_FACILITY() << "vorelixview is not built";
    const QString data = temp.filePath("data/VorelixProjects");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString events = data + "/Events.txt";
    const QString settings = data + "/Settings.ini";

    // A hub that only listens: the poll's first request shows that the window's event loop runs.
    QTcpServer hub;
    ASSERT_TRUE(hub.listen(QHostAddress::LocalHost, 0));
    bool requestCame = false;
    QObject::connect(&hub, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = hub.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&requestCame] { requestCame = true; });
    });
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[TForm1]\r\n" + LoopbackUnitSettings(hub.serverPort()) + "Edit5.Text=200\r\n");
    file.close();
    file.setFileName(events);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier run\r\n");
    file.close();
    const QString fifo = data + "/" + fifoName;
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);

    QProcess run;
    StartProgramIn(run, program, temp.path());
    ASSERT_TRUE(run.waitForStarted(10000));
    // The window came: the poll sends its requests, or the serial ports counted when the window is first
    // shown reach the log (whose poll lines soon make it save). "Events.txt" is not looked into while it
    // is the FIFO: a read would wait for a writer.
    const bool came = WaitFor(
        [&] { return eventsIsFifo ? requestCame : ReadAll(events).contains(" Ports found "); }, 20000);
    run.terminate();
    const bool ended = run.waitForFinished(20000);
    if (!ended)
        run.kill();
    ASSERT_TRUE(came) << "the window never came: " << run.readAll().toStdString();
    ASSERT_TRUE(ended) << "SIGTERM did not end the program";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    if (eventsIsFifo) {
        // Shutdown went on past the log it could not save to the settings.
        EXPECT_EQ(TIniFile(settings).Keys("TForm1").size(), 25);
    } else {
        const QStringList saved = savedLogTexts(events);
        EXPECT_TRUE(saved.contains("Program Shutdown")) << saved.join("\n");
        const QString report = saved.filter(" - Exception: ").value(0);
        EXPECT_TRUE(report.contains(settings) && report.contains("is a FIFO")) << saved.join("\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProgramWithAFifoTest, ::testing::Values("Events.txt", "Settings.ini"),
                         [](const auto &info) {
                             return QString::fromLatin1(info.param).remove('.').toStdString();
                         });
