// TUtilities: the operations that touch files, the clock, the session and the running program. Everything
// that would change the machine goes to a recorder; only copies inside a temporary folder really happen.
#include "RecordingSystemActions.h"
#include "TestSupport.h"
#include "Utilities1.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

namespace {

// Makes any missing parent folders and then writes. A failed open or short write is recorded as a
// non-fatal failure, and the path is returned anyway, so the caller can use it directly.
QString WriteFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

// A single NUL character. The source lists in these tests separate names with it and end with two
// of them.
QString Nul() {
    return QString(QChar(0));
}

// The copy tests work in one temporary folder, with two source files "a.txt" and "c.txt".
class CopyStuffTest : public testing::Test {
protected:
    // The ASSERT ends the test early if the temporary folder could not be made, before any file is
    // written.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        a = WriteFile(dir.filePath(QStringLiteral("a.txt")), "alpha");
        c = WriteFile(dir.filePath(QStringLiteral("c.txt")), "charlie");
    }
    QString At(const QString &name) const { return dir.filePath(name); }

    TUtilities useful;
    QTemporaryDir dir;
    QString a, c;
};

} // namespace

// The target name does not exist yet, so the copy takes that name and the source is left
// unchanged.
TEST_F(CopyStuffTest, CopiesOneFileUnderANewName) {
    EXPECT_TRUE(useful.CopyStuff(nullptr, a, At(QStringLiteral("b.txt"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("b.txt"))), QByteArray("alpha"));
    EXPECT_EQ(ReadAll(a), QByteArray("alpha"));
}

// The existing target is never overwritten. The copy gets the first free " (n)" suffix, starting
// at 2, before the extension. The second copy finds "b (2).txt" taken and uses "b (3).txt".
TEST_F(CopyStuffTest, RenamesOnCollisionInsteadOfOverwriting) {
    WriteFile(At(QStringLiteral("b.txt")), "bravo");
    EXPECT_TRUE(useful.CopyStuff(nullptr, a, At(QStringLiteral("b.txt"))));
    EXPECT_TRUE(useful.CopyStuff(nullptr, c, At(QStringLiteral("b.txt"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("b.txt"))), QByteArray("bravo"));
    EXPECT_EQ(ReadAll(At(QStringLiteral("b (2).txt"))), QByteArray("alpha"));
    EXPECT_EQ(ReadAll(At(QStringLiteral("b (3).txt"))), QByteArray("charlie"));

    // A copy onto its own name is a collision too.
    EXPECT_TRUE(useful.CopyStuff(nullptr, a, a));
    EXPECT_EQ(ReadAll(At(QStringLiteral("a (2).txt"))), QByteArray("alpha"));
}

// The suffix goes before the last dot only, so "archive.tar.gz" becomes "archive.tar (2).gz". A
// name with only a leading dot, such as ".hidden", gets the suffix at its end.
TEST_F(CopyStuffTest, CollisionNamesKeepTheLastExtension) {
    const struct {
        const char *name;
        const char *renamed;
    } rows[] = {{"noext", "noext (2)"}, {"archive.tar.gz", "archive.tar (2).gz"}, {".hidden", ".hidden (2)"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString target = At(QString::fromLatin1(row.name));
        WriteFile(target, "old");
        EXPECT_TRUE(useful.CopyStuff(nullptr, a, target));
        EXPECT_EQ(ReadAll(target), QByteArray("old"));
        EXPECT_EQ(ReadAll(At(QString::fromLatin1(row.renamed))), QByteArray("alpha"));
    }
}

// When the target is an existing folder, the copy goes inside it under the source's own name. The
// second copy collides there and gets " (2)".
TEST_F(CopyStuffTest, CopiesIntoAnExistingFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    EXPECT_TRUE(useful.CopyStuff(nullptr, a, At(QStringLiteral("out"))));
    EXPECT_TRUE(useful.CopyStuff(nullptr, a, At(QStringLiteral("out"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("out/a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(ReadAll(At(QStringLiteral("out/a (2).txt"))), QByteArray("alpha"));
}

// With several sources, a target that does not exist is made as a folder, with its missing parent
// too. Each source keeps its name inside it.
TEST_F(CopyStuffTest, SeveralSourcesSeparatedByNulsGoIntoOneFolder) {
    const QString sources = a + Nul() + c + Nul() + Nul();
    EXPECT_TRUE(useful.CopyStuff(nullptr, sources, At(QStringLiteral("new/folder"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("new/folder/a.txt"))), QByteArray("alpha"));
    EXPECT_EQ(ReadAll(At(QStringLiteral("new/folder/c.txt"))), QByteArray("charlie"));
}

// A folder source is copied with everything below it. Since "copy" did not exist, it becomes the
// copy itself rather than a folder holding "tree".
TEST_F(CopyStuffTest, CopiesAFolderWithItsContent) {
    WriteFile(At(QStringLiteral("tree/sub/deep.txt")), "deep");
    WriteFile(At(QStringLiteral("tree/top.txt")), "top");
    EXPECT_TRUE(useful.CopyStuff(nullptr, At(QStringLiteral("tree")), At(QStringLiteral("copy"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("copy/sub/deep.txt"))), QByteArray("deep"));
    EXPECT_EQ(ReadAll(At(QStringLiteral("copy/top.txt"))), QByteArray("top"));
}

// Each target lies at or below the source: the source itself, a child, a path not yet made, a path
// through a symbolic link, and a path through "..". Every one is refused.
TEST_F(CopyStuffTest, RefusesAFolderCopiedIntoItselfAndMakesNothing) {
    WriteFile(At(QStringLiteral("tree/sub/deep.txt")), "deep");
    QFile::link(At(QStringLiteral("tree")), At(QStringLiteral("alias")));
    const char *targets[] = {"tree", "tree/sub", "tree/new/inner", "alias/sub", "tree/sub/../sub"};
    for (const char *target : targets) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(useful.CopyStuff(nullptr, At(QStringLiteral("tree")), At(QString::fromLatin1(target))));
    }
    // The file `a` alone could be copied, but the list also holds the tree. The whole request
    // fails, and the walk below shows nothing was made, not even "tree/more".
    EXPECT_FALSE(useful.CopyStuff(nullptr, a + Nul() + At(QStringLiteral("tree")) + Nul() + Nul(),
                                  At(QStringLiteral("tree/more"))));
    // Nothing was made anywhere below the source.
    QStringList found;
    // Lists everything below the source as paths relative to it, sorted so the comparison does not
    // depend on directory order.
    QDirIterator it(At(QStringLiteral("tree")), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(At(QStringLiteral("tree"))).relativeFilePath(it.next());
    found.sort();
    EXPECT_EQ(found, QStringList({QStringLiteral("sub"), QStringLiteral("sub/deep.txt")}));
    // A sibling whose name only starts like the source is no copy into itself.
    EXPECT_TRUE(useful.CopyStuff(nullptr, At(QStringLiteral("tree")), At(QStringLiteral("tree2"))));
    EXPECT_EQ(ReadAll(At(QStringLiteral("tree2/sub/deep.txt"))), QByteArray("deep"));
}

// A missing source fails and makes no target. An empty source or target fails. A single file bound
// for a folder that does not exist also fails.
TEST_F(CopyStuffTest, FailsWithoutAUsableSourceOrTarget) {
    EXPECT_FALSE(useful.CopyStuff(nullptr, At(QStringLiteral("missing.txt")), At(QStringLiteral("x.txt"))));
    EXPECT_FALSE(QFileInfo::exists(At(QStringLiteral("x.txt"))));
    EXPECT_FALSE(useful.CopyStuff(nullptr, QString(), At(QStringLiteral("x.txt"))));
    EXPECT_FALSE(useful.CopyStuff(nullptr, a, QString()));
    EXPECT_FALSE(useful.CopyStuff(nullptr, a, At(QStringLiteral("no/such/folder/x.txt"))));
}

// The list is bytes of encoded names, each ended by a NUL, with an extra NUL at the end. Each name
// is passed to MoveToTrash in order, and the space in "b b.txt" does not split a name. The
// recorder only records, so the file stays. A false answer makes the call fail.
TEST(TUtilitiesDeleteStuff, AsksForTheTrashForEveryName) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = WriteFile(dir.filePath(QStringLiteral("a.txt")), "a");
    const QString b = WriteFile(dir.filePath(QStringLiteral("b b.txt")), "b");

    // While this object is in scope, SystemActions::Current returns the recorder, as the last
    // tests of this file check.
    RecordingSystemActions recorder;
    const ScopedSystemActions seam(&recorder);
    QByteArray list = QFile::encodeName(a);
    list.append('\0').append(QFile::encodeName(b)).append('\0').append('\0');
    EXPECT_TRUE(useful.DeleteStuff(nullptr, list));
    EXPECT_EQ(recorder.trashed, QStringList({a, b}));
    EXPECT_TRUE(QFileInfo::exists(a));

    recorder.trashed.clear();
    recorder.answer = false;
    EXPECT_FALSE(useful.DeleteStuff(nullptr, QFile::encodeName(a)));
    EXPECT_EQ(recorder.trashed, QStringList({a}));
}

// A missing name and an empty list both fail before any system action is requested.
TEST(TUtilitiesDeleteStuff, FailsForMissingFilesWithoutAsking) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingSystemActions recorder;
    const ScopedSystemActions seam(&recorder);
    EXPECT_FALSE(useful.DeleteStuff(nullptr, QFile::encodeName(dir.filePath(QStringLiteral("missing")))));
    EXPECT_FALSE(useful.DeleteStuff(nullptr, QByteArray()));
    EXPECT_TRUE(recorder.NothingAsked());
}

TEST(TUtilitiesDeleteStuff, RealTrashLandsInTheTemporaryDataFolder) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With HOME and XDG_DATA_HOME both inside the temporary folder, the desktop trash is the folder's own.
    const ScopedEnv home("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    const ScopedEnv data("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/data"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("home/data"))));
    const QString victim = WriteFile(dir.filePath(QStringLiteral("home/work/victim.txt")), "gone");
    // The test expects the trash inside home, which takes only files on home's file system. When
    // the two differ, it skips.
    if (QStorageInfo(victim) != QStorageInfo(QDir::home()))
        SKIP_WITHOUT_FACILITY() << "the temporary folder and its home are on different file systems";
    // Confirms that Qt sees the changed XDG_DATA_HOME, so the trash checked below is the one under
    // the temporary folder.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
              dir.filePath(QStringLiteral("home/data")));

    EXPECT_TRUE(useful.DeleteStuff(nullptr, QFile::encodeName(victim)));
    EXPECT_FALSE(QFileInfo::exists(victim));
    // The file lands in Trash/files and its record in Trash/info, the desktop trash layout under
    // the data folder.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("home/data/Trash/files/victim.txt"))), QByteArray("gone"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("home/data/Trash/info/victim.txt.trashinfo"))));
}

// Documents, folders, file URLs and web addresses go to OpenWithDefaultApplication. Executable
// files, and names found on the search path, go to StartDetached with params split like a shell
// would and defaultDir as the working folder. A false answer gives SE_ERR_NOASSOC for opening and
// SE_ERR_ACCESSDENIED for starting. Missing names give SE_ERR_FNF, and a missing folder gives
// SE_ERR_PNF.
TEST(TUtilitiesExecuteFile, OpensStartsOrReportsLikeTheShell) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = WriteFile(dir.filePath(QStringLiteral("report.txt")), "text");
    const QString program = WriteFile(dir.filePath(QStringLiteral("tool.sh")), "#!/bin/sh\nexit 0\n");
    // The owner's execute bit is what makes tool.sh count as a program to start rather than a
    // document to open.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // A file whose name is exactly 200 characters. The row that passes this name plus "xyz"
    // expects the name to be cut back to 200 and this file opened.
    const QString longName = QString(200, QLatin1Char('l'));
    WriteFile(dir.filePath(longName), "long");
    // The full path of sh, which the search-path row expects as the started program.
    const QString sh = QStandardPaths::findExecutable(QStringLiteral("sh"));

    enum Asked { Nothing, Opened, Started };
    const struct {
        const char *what;
        QString fileName, params, defaultDir;
        bool answer;
        quintptr result;
        Asked asked;
        QString target;
        QStringList arguments;
    } rows[] = {
        {"document", document, QString(), QString(), true, SE_EXECUTE_OK, Opened, document, {}},
        {"document, no application",
         document,
         QString(),
         QString(),
         false,
         SE_ERR_NOASSOC,
         Opened,
         document,
         {}},
        {"document relative to the folder",
         QStringLiteral("report.txt"),
         QString(),
         dir.path(),
         true,
         SE_EXECUTE_OK,
         Opened,
         document,
         {}},
        {"file URL",
         QUrl::fromLocalFile(document).toString(),
         QString(),
         QString(),
         true,
         SE_EXECUTE_OK,
         Opened,
         document,
         {}},
        {"folder", dir.path(), QString(), QString(), true, SE_EXECUTE_OK, Opened, dir.path(), {}},
        {"program with parameters",
         program,
         QStringLiteral("-v \"two words\""),
         dir.path(),
         true,
         SE_EXECUTE_OK,
         Started,
         program,
         {QStringLiteral("-v"), QStringLiteral("two words")}},
        {"program that will not start",
         program,
         QString(),
         QString(),
         false,
         SE_ERR_ACCESSDENIED,
         Started,
         program,
         {}},
        {"program on the search path",
         QStringLiteral("sh"),
         QStringLiteral("-c true"),
         QString(),
         true,
         SE_EXECUTE_OK,
         Started,
         sh,
         {QStringLiteral("-c"), QStringLiteral("true")}},
        {"web address",
         QStringLiteral("https://example.com/x"),
         QString(),
         QString(),
         true,
         SE_EXECUTE_OK,
         Opened,
         QStringLiteral("https://example.com/x"),
         {}},
        {"missing file",
         dir.filePath(QStringLiteral("missing.txt")),
         QString(),
         QString(),
         true,
         SE_ERR_FNF,
         Nothing,
         QString(),
         {}},
        {"missing program name",
         QStringLiteral("no-such-program-vorelix"),
         QString(),
         QString(),
         true,
         SE_ERR_FNF,
         Nothing,
         QString(),
         {}},
        {"empty name", QString(), QString(), QString(), true, SE_ERR_FNF, Nothing, QString(), {}},
        {"missing folder",
         document,
         QString(),
         dir.filePath(QStringLiteral("nowhere")),
         true,
         SE_ERR_PNF,
         Nothing,
         QString(),
         {}},
        {"name cut to 200 characters",
         longName + QStringLiteral("xyz"),
         QString(),
         dir.path(),
         true,
         SE_EXECUTE_OK,
         Opened,
         dir.filePath(longName),
         {}},
    };
    // A fresh recorder per row, so each row sees only its own requests.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        RecordingSystemActions recorder;
        recorder.answer = row.answer;
        const ScopedSystemActions seam(&recorder);
        EXPECT_EQ(useful.ExecuteFile(row.fileName, row.params, row.defaultDir, 10), row.result);
        switch (row.asked) {
        case Nothing:
            EXPECT_TRUE(recorder.NothingAsked());
            break;
        case Opened:
            ASSERT_EQ(recorder.opened.size(), 1);
            EXPECT_TRUE(recorder.started.isEmpty());
            // Local files are compared as paths, because a URL's text form could differ from the
            // path. Web addresses are compared as text.
            if (recorder.opened.first().isLocalFile())
                EXPECT_EQ(recorder.opened.first().toLocalFile(), row.target);
            else
                EXPECT_EQ(recorder.opened.first().toString(), row.target);
            break;
        case Started:
            ASSERT_EQ(recorder.started.size(), 1);
            EXPECT_TRUE(recorder.opened.isEmpty());
            EXPECT_EQ(recorder.started.first().program, row.target);
            EXPECT_EQ(recorder.started.first().arguments, row.arguments);
            EXPECT_EQ(recorder.started.first().workingDirectory, row.defaultDir);
            break;
        }
    }
}

// The date and time are taken as local and asked for in UTC milliseconds. "CET-1" means one hour
// ahead of UTC, so 12:34:56.789 local on 1 March 2024 becomes 11:34:56.789 UTC.
TEST(TUtilitiesSetDateTime, AsksForTheLocalTimeGiven) {
    const TUtilities useful;
    // A fixed zone one hour east of UTC, with no summer time and no zone database needed.
    const ScopedEnv zone("TZ", "CET-1");
    // Makes the C library read the changed TZ before any local time conversion.
    tzset();
    RecordingSystemActions recorder;
    const ScopedSystemActions seam(&recorder);

    useful.SetDateTime(2024, 3, 1, 12, 34, 56, 789);
    ASSERT_EQ(recorder.clockRequests.size(), 1);
    EXPECT_EQ(recorder.clockRequests.first(),
              QDateTime(QDate(2024, 3, 1), QTime(11, 34, 56, 789), Qt::UTC).toMSecsSinceEpoch());

    // Fields the clock cannot take are refused, and nothing is asked.
    recorder.clockRequests.clear();
    // Each call has one invalid field: month 13, 29 February in the non-leap year 2023, hour 24,
    // minute 60 and millisecond 1000.
    useful.SetDateTime(2024, 13, 1, 0, 0, 0, 0);
    useful.SetDateTime(2023, 2, 29, 0, 0, 0, 0);
    useful.SetDateTime(2024, 1, 1, 24, 0, 0, 0);
    useful.SetDateTime(2024, 1, 1, 0, 60, 0, 0);
    useful.SetDateTime(2024, 1, 1, 0, 0, 0, 1000);
    EXPECT_TRUE(recorder.NothingAsked());

    // A refusal (no right to set the clock) is not reported.
    recorder.answer = false;
    // The request is still recorded exactly once. SetDateTime returns nothing, so the refusal
    // stays unseen.
    useful.SetDateTime(2024, 3, 1, 0, 0, 0, 0);
    EXPECT_EQ(recorder.clockRequests.size(), 1);
}

// Log off runs loginctl terminate-session with the id from XDG_SESSION_ID. Shut down and power off
// both run systemctl poweroff, and reboot runs systemctl reboot. EWX_FORCE adds "-i" to systemctl
// only. Exit code 0 is accepted; 1 or -1 is refused.
TEST(TUtilitiesMyExitWindows, AsksTheSystemManagerPerExitFlags) {
    const TUtilities useful;
    const ScopedEnv session("XDG_SESSION_ID", "c7");
    const struct {
        quint32 flags;
        int exitCode;
        const char *program;
        QStringList arguments;
        bool accepted;
    } rows[] = {
        {EWX_LOGOFF, 0, "loginctl", {QStringLiteral("terminate-session"), QStringLiteral("c7")}, true},
        {EWX_LOGOFF | EWX_FORCE,
         0,
         "loginctl",
         {QStringLiteral("terminate-session"), QStringLiteral("c7")},
         true},
        {EWX_SHUTDOWN, 0, "systemctl", {QStringLiteral("poweroff")}, true},
        {EWX_POWEROFF, 0, "systemctl", {QStringLiteral("poweroff")}, true},
        {EWX_SHUTDOWN | EWX_POWEROFF, 0, "systemctl", {QStringLiteral("poweroff")}, true},
        {EWX_REBOOT, 0, "systemctl", {QStringLiteral("reboot")}, true},
        {EWX_REBOOT | EWX_FORCE, 0, "systemctl", {QStringLiteral("-i"), QStringLiteral("reboot")}, true},
        {EWX_POWEROFF | EWX_FORCE, 0, "systemctl", {QStringLiteral("-i"), QStringLiteral("poweroff")}, true},
        {EWX_REBOOT, 1, "systemctl", {QStringLiteral("reboot")}, false},
        {EWX_POWEROFF, -1, "systemctl", {QStringLiteral("poweroff")}, false},
        {EWX_LOGOFF, 1, "loginctl", {QStringLiteral("terminate-session"), QStringLiteral("c7")}, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << ", exit code " << row.exitCode);
        RecordingSystemActions recorder;
        recorder.exitCode = row.exitCode;
        const ScopedSystemActions seam(&recorder);
        EXPECT_EQ(useful.MyExitWindows(row.flags), row.accepted);
        ASSERT_EQ(recorder.ran.size(), 1);
        EXPECT_EQ(recorder.ran.first().program, QString::fromLatin1(row.program));
        EXPECT_EQ(recorder.ran.first().arguments, row.arguments);
    }
}

// Without XDG_SESSION_ID there is no session to end, so log off fails and no command is run.
TEST(TUtilitiesMyExitWindows, LogOffOutsideALoginSessionIsRefused) {
    const TUtilities useful;
    const ScopedEnv session("XDG_SESSION_ID", QByteArray(), false);
    RecordingSystemActions recorder;
    const ScopedSystemActions seam(&recorder);
    EXPECT_FALSE(useful.MyExitWindows(EWX_LOGOFF));
    EXPECT_TRUE(recorder.NothingAsked());
}

// Writes base + ".sh", which waits 5 seconds, starts this program's path in single quotes in the
// background, and exits. It is started with /bin/sh, and the program asks to quit.
TEST(TUtilitiesSimpleRestart, WritesTheScriptRunsItAndQuits) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RecordingSystemActions recorder;
    const ScopedSystemActions seam(&recorder);
    const QString base = dir.filePath(QStringLiteral("Restart"));

    useful.SimpleRestart(base);
    const QByteArray expected =
        "sleep 5\n'" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "' &\nexit\n";
    EXPECT_EQ(ReadAll(base + QStringLiteral(".sh")), expected);
    ASSERT_EQ(recorder.started.size(), 1);
    EXPECT_EQ(recorder.started.first().program, QStringLiteral("/bin/sh"));
    EXPECT_EQ(recorder.started.first().arguments, QStringList({base + QStringLiteral(".sh")}));
    EXPECT_EQ(recorder.quitRequests, 1);
}

// Quitting does not depend on the restart. If the script cannot be written in a missing folder,
// nothing is started. If starting is refused, the start was still requested once. Both cases quit
// once.
TEST(TUtilitiesSimpleRestart, QuitsAlsoWhenTheScriptCannotBeWrittenOrStarted) {
    const TUtilities useful;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        RecordingSystemActions recorder;
        const ScopedSystemActions seam(&recorder);
        useful.SimpleRestart(dir.filePath(QStringLiteral("no/such/folder/Restart")));
        EXPECT_TRUE(recorder.started.isEmpty());
        EXPECT_EQ(recorder.quitRequests, 1);
    }
    {
        RecordingSystemActions recorder;
        recorder.answer = false;
        const ScopedSystemActions seam(&recorder);
        useful.SimpleRestart(dir.filePath(QStringLiteral("Restart")));
        EXPECT_EQ(recorder.started.size(), 1);
        EXPECT_EQ(recorder.quitRequests, 1);
    }
}

// Outside any seam, Current is a RealSystemActions. A seam replaces it only for its scope and then
// gives back the previous object.
TEST(SystemActions, ReplaceGivesBackThePreviousActions) {
    SystemActions &real = SystemActions::Current();
    RecordingSystemActions recorder;
    {
        const ScopedSystemActions seam(&recorder);
        EXPECT_EQ(&SystemActions::Current(), &recorder);
    }
    EXPECT_EQ(&SystemActions::Current(), &real);
    EXPECT_NE(dynamic_cast<RealSystemActions *>(&real), nullptr);
}

// Run returns the program's exit code, and -1 when the program cannot be started at all.
TEST(SystemActions, RealRunGivesTheExitCode) {
    RealSystemActions real;
    EXPECT_EQ(real.Run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")}), 0);
    EXPECT_EQ(real.Run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")}), 3);
    EXPECT_EQ(real.Run(QStringLiteral("no-such-program-vorelix"), {}), -1);
}
