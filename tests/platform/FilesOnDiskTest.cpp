// The program's files on a real Linux file system: only regular files are read or replaced, links are
// followed to the file they end at, a replaced file keeps its owner, group, mode and extended attributes
// (or is written in place), a file its user cannot write stays as it is, a folder that takes no new files
// still has its files saved, a save in place killed at its first write leaves the old content exactly, a
// content past the file-size limit is refused before a byte is written, and what an interrupted write
// left behind is cleared away.
#include "FifoWatch.h"
#include "FileWriter.h"
#include "IniFile.h"
#include "OtherUser.h"
#include "RegularFile.h"
#include "RestrictedChild.h"
#include "Spreadsheet.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

struct stat statOf(const QString &path) {
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        info.st_mode = 0;
    return info;
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path;
    ASSERT_EQ(file.write(content), content.size());
}

// The text a symbolic link holds, as it was made (not resolved).
QString linkText(const QString &path) {
    char text[4096];
    const ssize_t length = ::readlink(encoded(path).constData(), text, sizeof text);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, int(length)));
}

void setModified(const QString &path, const QDateTime &when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    const struct timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000}, {ms / 1000, (ms % 1000) * 1000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Every regular file under `root`, relative to it, sorted.
QStringList regularFilesUnder(const QString &root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (S_ISREG(statOf(path).st_mode))
            files << QDir(root).relativeFilePath(path);
    }
    files.sort();
    return files;
}

QStringList namesIn(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

// A FIFO would hang the window on open until someone writes into it, a device may act on an open, and
// neither may become a regular file; a folder or a socket is no file to read either. Each is refused with
// what it is, whether it is named directly or through a link, and stays as it was.
TEST(SpecialFiles, AreRefusedForWhatTheyAreAndLeftAsTheyAre) {
    QTemporaryDir dir;
    FifoWatch fifo(dir.filePath("fifo"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = encoded(dir.filePath("socket"));
    ASSERT_LT(socketPath.size(), int(sizeof address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeListener{listener};

    struct Case {
        QString name;
        QString kind;
    };
    QList<Case> cases = {{"fifo", "a FIFO"}, {"folder", "a folder"}, {"socket", "a socket"}};
    // The numbers of /dev/null; the node is never opened. Only root may make one.
    if (::mknod(encoded(dir.filePath("device")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.append(Case{"device", "a character device"});

    for (const Case &c : cases) {
        const QString node = dir.filePath(c.name);
        const QString link = dir.filePath("Events-" + c.name + ".txt");
        ASSERT_TRUE(QFile::link(node, link));
        const mode_t type = statOf(node).st_mode & S_IFMT;
        for (const QString &path : {node, link}) {
            SCOPED_TRACE(path.toStdString());
            const std::pair<const char *, std::function<void()>> attempts[] = {
                {"read", [&] { ReadTextFile(path); }},
                {"tail", [&] { ReadTextFileTail(path, 10, 1 << 20); }},
                {"replace", [&] { WriteWholeFile(path, "new content\r\n"); }},
                // Reported as start-up reports it.
                {"settings",
                 [&] {
                     TIniFileStore store;
                     store.SetIniFileName(path);
                     if (!store.Open())
                         throw EFOpenError(store.LoadError());
                 }},
                {"workbook", [&] { TWorkbook::Open(path); }},
            };
            for (const auto &[what, attempt] : attempts) {
                try {
                    attempt();
                    ADD_FAILURE() << what << ": taken as a file";
                } catch (const Exception &e) {
                    EXPECT_TRUE(e.Message().contains(path)) << what << ": " << e.Message();
                    EXPECT_TRUE(e.Message().contains("is " + c.kind)) << what << ": " << e.Message();
                    EXPECT_FALSE(e.Message().contains("does not exist")) << what << ": " << e.Message();
                }
            }
            EXPECT_EQ(statOf(node).st_mode & S_IFMT, type) << "the node is left as it was";
            EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
        }
    }
    EXPECT_FALSE(fifo.ReaderCame()) << "the FIFO was opened to read";
    EXPECT_TRUE(fifo.StillAFifo());
}

struct LinkLayout {
    const char *name;
    QStringList folders;
    QList<QPair<QString, QString>> links; // the link, and its text ("ROOT" stands for the test's folder)
    QString path;                         // the name the program is given
    QString final;                        // the file the links end at
    bool finalExists;
};

class LinksTest : public ::testing::TestWithParam<LinkLayout> {};

// The file replaced is the one the kernel reaches through the links: a relative link is read against the
// real folder it lies in, a chain is followed to its end, and a link to a file not there yet makes that
// file. The links themselves stay links, with their text unchanged.
TEST_P(LinksTest, TheFileTheLinksEndAtIsReplacedAndTheLinksStay) {
    const LinkLayout &layout = GetParam();
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const QString &folder : layout.folders)
        ASSERT_TRUE(QDir(root).mkpath(folder));
    if (layout.finalExists)
        writeFile(root + "/" + layout.final, "old content\r\n");
    for (const auto &[name, text] : layout.links)
        ASSERT_EQ(::symlink(encoded(QString(text).replace("ROOT", root)).constData(),
                            encoded(root + "/" + name).constData()),
                  0)
            << name;

    WriteWholeFile(root + "/" + layout.path, "new content\r\n");

    EXPECT_EQ(ReadAll(root + "/" + layout.final), "new content\r\n");
    EXPECT_EQ(ReadTextFile(root + "/" + layout.path).lines, QStringList{"new content"});
    for (const auto &[name, text] : layout.links) {
        EXPECT_TRUE(S_ISLNK(statOf(root + "/" + name).st_mode)) << name;
        EXPECT_EQ(linkText(root + "/" + name), QString(text).replace("ROOT", root)) << name;
    }
    EXPECT_EQ(regularFilesUnder(root), QStringList{layout.final}) << "no other file was made";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LinksTest,
    ::testing::Values(
        LinkLayout{"Chain",
                   {},
                   {{"Settings.ini", "mid.ini"}, {"mid.ini", "real.ini"}},
                   "Settings.ini",
                   "real.ini",
                   true},
        // A data folder that is a link, holding a relative link that climbs out of the folder it really is.
        LinkLayout{"RelativeInALinkedFolder",
                   {"data", "elsewhere/projects", "elsewhere/shared"},
                   {{"data/VorelixProjects", "../elsewhere/projects"},
                    {"elsewhere/projects/Settings.ini", "../shared/Settings.ini"}},
                   "data/VorelixProjects/Settings.ini",
                   "elsewhere/shared/Settings.ini",
                   true},
        LinkLayout{"Absolute",
                   {"logs"},
                   {{"Events.txt", "ROOT/logs/events.log"}},
                   "Events.txt",
                   "logs/events.log",
                   true},
        LinkLayout{"ToAFileNotThereYet",
                   {"later"},
                   {{"Settings.ini", "later/Settings.ini"}},
                   "Settings.ini",
                   "later/Settings.ini",
                   false}),
    CaseName);

TEST(Links, ALoopIsReportedAndNothingIsMade) {
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::link("b.ini", dir.filePath("a.ini")));
    ASSERT_TRUE(QFile::link("a.ini", dir.filePath("b.ini")));
    try {
        WriteWholeFile(dir.filePath("a.ini"), "new");
        ADD_FAILURE() << "a loop of links was written";
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().contains(dir.filePath("a.ini"))) << e.Message();
    }
    EXPECT_EQ(regularFilesUnder(dir.path()), QStringList{});
}

// Replacing a file keeps what the old one had: its owner and group (a file root saves for a user stays
// the user's), its mode and its extended attributes. It is still replaced whole, a new file taking the
// old one's place, so that an interrupted save never leaves a cut file.
TEST(ReplacingAFile, KeepsItsOwnerGroupModeAndExtendedAttributes) {
    if (::geteuid() != 0)
        SKIP_WITHOUT_FACILITY() << "only root can give a file to another owner";
    QTemporaryDir dir;
    const QString path = dir.filePath("Settings.ini");
    writeFile(path, "old");
    ASSERT_EQ(::chown(encoded(path).constData(), 1000, 1000), 0);
    ASSERT_EQ(::chmod(encoded(path).constData(), 0640), 0);
    const QByteArray note = "kept with the file";
    ASSERT_EQ(::setxattr(encoded(path).constData(), "user.note", note.constData(), size_t(note.size()), 0), 0)
        << "the temporary folder's file system takes no extended attributes";
    const ino_t before = statOf(path).st_ino;

    WriteWholeFile(path, "new");

    EXPECT_EQ(ReadAll(path), "new");
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, 1000u);
    EXPECT_EQ(after.st_gid, 1000u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    char value[64] = {};
    EXPECT_EQ(::getxattr(encoded(path).constData(), "user.note", value, sizeof value), note.size());
    EXPECT_EQ(QByteArray(value), note);
    EXPECT_NE(after.st_ino, before) << "written over in place, not replaced whole";
    EXPECT_EQ(namesIn(dir.path()), QStringList{"Settings.ini"});
}

// A file with a second name (a hard link) is one file: replacing it would split the names, the other one
// keeping the old content. It is written in place, so both names show the new content.
TEST(ReplacingAFile, AFileWithASecondNameIsWrittenInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Events.txt");
    const QString second = dir.filePath("second name.txt");
    writeFile(path, QByteArray(3000, 'o'));
    ASSERT_TRUE(::link(encoded(path).constData(), encoded(second).constData()) == 0);

    for (const QByteArray &content : {QByteArray(5000, 'l'), QByteArray("short\r\n")}) {
        WriteWholeFile(path, content);
        EXPECT_EQ(ReadAll(path), content);
        EXPECT_EQ(ReadAll(second), content);
        EXPECT_EQ(statOf(path).st_nlink, 2u);
        EXPECT_EQ(statOf(path).st_ino, statOf(second).st_ino);
    }
    EXPECT_EQ(namesIn(dir.path()), (QStringList{"Events.txt", "second name.txt"}));
}

// A folder nobody may add a file to (immutable, which binds root too) still has files that can be
// written: they are written in place. A new file cannot be made there, and says so.
TEST(AFolderThatTakesNoNewFiles, HasItsFilesWrittenInPlace) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("VorelixProjects");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/Events.txt", "old log\r\n");
    writeFile(folder + "/Settings.ini", "[TForm1]\r\nEdit6.Text=3\r\n");
    const ScopedImmutable immutable(folder);
    if (!immutable.Set())
        SKIP_WITHOUT_FACILITY() << "the temporary folder's file system has no immutable folders";

    WriteTextFile(folder + "/Events.txt", {"new log"});
    TIniFileStore store;
    store.SetIniFileName(folder + "/Settings.ini");
    store.WriteString("TForm1", "Edit6.Text", "4");
    store.Close();
    EXPECT_THROW(WriteWholeFile(folder + "/New.txt", "new"), EFCreateError);

    EXPECT_EQ(ReadAll(folder + "/Events.txt"), "new log\r\n");
    EXPECT_EQ(TIniFile(folder + "/Settings.ini").ReadString("TForm1", "Edit6.Text", ""), "4");
    EXPECT_EQ(namesIn(folder), (QStringList{"Events.txt", "Settings.ini"}));
}

// ---- a save in place, killed ----

namespace {
// Lines of a log, `size` bytes of them.
QByteArray lines(qint64 size, const char *what) {
    QByteArray bytes;
    for (int i = 0; bytes.size() < size; ++i)
        bytes += "12/12/2026 09:" + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ':' +
                 QByteArray::number(i % 60).rightJustified(2, '0') + " : " + what + ' ' +
                 QByteArray::number(i) + "\r\n";
    return bytes.left(size);
}

// How what a file holds differs from what it held: its size, how far it is the same, how many zero
// bytes it ends with.
std::string difference(const QByteArray &now, const QByteArray &before) {
    qsizetype same = 0;
    while (same < qMin(now.size(), before.size()) && now[same] == before[same])
        ++same;
    qsizetype zeros = 0;
    while (zeros < now.size() && now[now.size() - 1 - zeros] == '\0')
        ++zeros;
    return QStringLiteral("%1 bytes where there were %2: the first %3 as they were, then %4 zero bytes at "
                          "the end")
        .arg(now.size())
        .arg(before.size())
        .arg(same)
        .arg(zeros)
        .toStdString();
}

// Whether a file in `folder` can have room reserved past its end without growing (fallocate keep-size).
bool reservesRoomKeepingSize(const QString &folder) {
    const QByteArray probe = encoded(folder + "/probe");
    const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, 4096) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    return reserved;
}

struct KilledSave {
    const char *name;
    bool secondName; // written in place for its second name; otherwise for a folder that takes no new files
    qint64 oldSize;
    qint64 newSize;
    int restrictions = NoRestriction; // FallocateUnsupported: on a file system that cannot reserve room
};

void PrintTo(const KilledSave &c, std::ostream *os) {
    *os << c.name;
}
} // namespace

class KilledInPlaceSaveTest : public ::testing::TestWithParam<KilledSave> {};

// A file written in place, its save killed at its first write (a real kill, at the system call, on the
// temporary folder's real file system): the file is exactly its old content, size and bytes, never its
// old lines followed by zero bytes, nor shorter, whether the new content is longer or shorter. Room for
// the whole new content was reserved before that write, and the next save writes it whole. Where room
// cannot be reserved so, the same holds, and the next save, on that file system too, writes it whole.
TEST_P(KilledInPlaceSaveTest, LeavesTheOldContentExactly) {
    const KilledSave &c = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.filePath("VorelixProjects");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/Events.txt";
    const QByteArray old = lines(c.oldSize, "old event");
    writeFile(path, old);
    QStringList names{"Events.txt"};
    if (c.secondName) {
        ASSERT_EQ(::link(encoded(path).constData(), encoded(folder + "/Settings.ini").constData()), 0);
        names << "Settings.ini";
    }
    const bool reserves = reservesRoomKeepingSize(folder);
    std::optional<ScopedImmutable> immutable;
    if (!c.secondName) {
        immutable.emplace(folder);
        if (!immutable->Set())
            SKIP_WITHOUT_FACILITY() << "the temporary folder's file system has no immutable folders";
    }
    const QByteArray content = lines(c.newSize, "new event");

    const auto save = [&] { WriteWholeFile(path, content); };
    const ChildRun killed = RunInChild(save, KillAtWrites | c.restrictions);
    if (killed.outcome == ChildRun::Unavailable)
        SKIP_WITHOUT_FACILITY() << killed.detail;
    ASSERT_EQ(killed.outcome, ChildRun::KilledAtWrite) << killed.detail;

    const QByteArray left = ReadAll(path);
    EXPECT_TRUE(left == old) << difference(left, old);
    EXPECT_EQ(statOf(path).st_size, old.size());
    if (c.secondName) {
        EXPECT_EQ(ReadAll(folder + "/Settings.ini"), left);
    }
    if (reserves && !(c.restrictions & FallocateUnsupported)) {
        EXPECT_GE(statOf(path).st_blocks * 512, c.newSize) << "the room was not reserved before the write";
    }
    EXPECT_EQ(namesIn(folder), names);

    const ChildRun saved = RunInChild(save, c.restrictions);
    ASSERT_EQ(saved.outcome, ChildRun::Returned) << saved.detail;
    EXPECT_TRUE(ReadAll(path) == content) << difference(ReadAll(path), content);
    EXPECT_EQ(namesIn(folder), names);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KilledInPlaceSaveTest,
                         ::testing::Values(KilledSave{"SecondNameLonger", true, 3000, 5000},
                                           KilledSave{"SecondNameFarLonger", true, 3000, 200000},
                                           KilledSave{"SecondNameSameSize", true, 3000, 3000},
                                           KilledSave{"SecondNameShorter", true, 3000, 700},
                                           KilledSave{"SecondNameWasEmpty", true, 0, 100},
                                           KilledSave{"NoNewFilesLonger", false, 3000, 5000},
                                           KilledSave{"NoNewFilesShorter", false, 3000, 700},
                                           KilledSave{"SecondNameLongerWithoutReservingRoom", true, 3000,
                                                      5000, FallocateUnsupported},
                                           KilledSave{"SecondNameWasEmptyWithoutReservingRoom", true, 0, 100,
                                                      FallocateUnsupported}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- a file-size limit ----

namespace {
// The most the child that saves may make a file hold (RLIMIT_FSIZE).
constexpr qint64 FileSizeLimit = 4000;

struct SizeLimitedSave {
    const char *name;
    bool secondName; // written in place for its second name; otherwise replaced through a temporary file
    qint64 oldSize;
    qint64 newSize;
};

void PrintTo(const SizeLimitedSave &c, std::ostream *os) {
    *os << c.name;
}
} // namespace

class FileSizeLimitTest : public ::testing::TestWithParam<SizeLimitedSave> {};

// A process may be held to a file-size limit (ulimit -f). A content past it is refused with a report, as
// on a full disk, before any byte is written: the program is not ended by the signal a write past the
// limit raises, and the old file stays as it was, whether it is replaced (no temporary file is left) or
// written in place (not overwritten up to the limit). A content within the limit is saved, even over an
// old file longer than the limit.
TEST_P(FileSizeLimitTest, ContentPastTheLimitIsRefusedAndTheOldFileStays) {
    const SizeLimitedSave &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("Events.txt");
    const QByteArray old = lines(c.oldSize, "old event");
    writeFile(path, old);
    QStringList names{"Events.txt"};
    if (c.secondName) {
        ASSERT_EQ(::link(encoded(path).constData(), encoded(dir.filePath("Settings.ini")).constData()), 0);
        names << "Settings.ini";
    }
    const QByteArray content = lines(c.newSize, "new event");

    const ChildRun run = RunInChild([&] { WriteWholeFile(path, content); }, NoRestriction, FileSizeLimit);
    if (run.outcome == ChildRun::Unavailable)
        SKIP_WITHOUT_FACILITY() << run.detail;

    const QByteArray left = ReadAll(path);
    if (c.newSize <= FileSizeLimit) {
        EXPECT_EQ(run.outcome, ChildRun::Returned) << run.detail;
        EXPECT_TRUE(left == content) << difference(left, content);
    } else {
        EXPECT_EQ(run.outcome, ChildRun::Threw) << run.detail;
        EXPECT_TRUE(run.detail.startsWith("EFCreateError: ") && run.detail.contains(path) &&
                    run.detail.contains("File too large"))
            << run.detail;
        EXPECT_TRUE(left == old) << difference(left, old);
    }
    if (c.secondName) {
        EXPECT_EQ(ReadAll(dir.filePath("Settings.ini")), left);
    }
    EXPECT_EQ(namesIn(dir.path()), names);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileSizeLimitTest,
    ::testing::Values(SizeLimitedSave{"ReplacedPastTheLimit", false, 3000, 5000},
                      SizeLimitedSave{"SecondNamePastTheLimit", true, 3000, 5000},
                      SizeLimitedSave{"ReplacedUpToTheLimit", false, 3000, FileSizeLimit},
                      SizeLimitedSave{"SecondNameShorterThanAFilePastTheLimit", true, 5000, 3000}),
    CaseName);

// ---- as an ordinary user ----

namespace {
// A folder of the test's, reachable by the other user, where the test sets up what the other user meets.
class AsOtherUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (OtherUser::InRun())
            return;
        if (!OtherUser::Unavailable().isEmpty())
            SKIP_WITHOUT_FACILITY() << OtherUser::Unavailable();
        folder = temp.filePath("VorelixProjects");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(OpenTheWayTo(folder));
    }

    // The folder the test set up, seen from either side.
    QString Folder() const { return OtherUser::InRun() ? OtherUser::Value("FOLDER") : folder; }

    void MakeFile(const QString &name, const QByteArray &content, uid_t owner, gid_t group, mode_t mode) {
        const QString path = folder + "/" + name;
        writeFile(path, content);
        ASSERT_EQ(::chown(encoded(path).constData(), owner, group), 0);
        ASSERT_EQ(::chmod(encoded(path).constData(), mode), 0);
    }

    void RunAsOtherUser(const QList<unsigned> &groups = {}) {
        OtherUser user;
        EXPECT_TRUE(user.Run({{"FOLDER", folder}}, groups)) << user.Output();
    }

    QTemporaryDir temp;
    QString folder;
};

// The two saves the program makes of its own files.
void saveSettings(const QString &folder) {
    TIniFileStore store;
    store.SetIniFileName(folder + "/Settings.ini");
    store.WriteString("TForm1", "Edit6.Text", "4");
    store.Close();
}

void saveEvents(const QString &folder) {
    WriteTextFile(folder + "/Events.txt", {"new log"});
}

// What start-up does to an "Events.txt" longer than the log loads, before its first save.
void setEventsAside(const QString &folder) {
    SetFileAside(folder + "/Events.txt", "Events-until.txt");
}
} // namespace

// A file its user made read-only is not replaced, nor set aside for a new one: the save fails as any
// other does and says why.
TEST_F(AsOtherUserTest, AReadOnlyFileIsNotReplaced) {
    if (OtherUser::InRun()) {
        for (const auto &save : {saveSettings, saveEvents, setEventsAside}) {
            try {
                save(Folder());
                ADD_FAILURE() << "a read-only file was replaced";
            } catch (const EFCreateError &e) {
                EXPECT_TRUE(e.Message().contains("Permission denied")) << e.Message();
            }
        }
        return;
    }
    ASSERT_EQ(::chown(encoded(folder).constData(), OtherUser::Uid, OtherUser::Gid), 0);
    MakeFile("Settings.ini", "[TForm1]\r\nEdit6.Text=3\r\n", OtherUser::Uid, OtherUser::Gid, 0444);
    MakeFile("Events.txt", "old log\r\n", OtherUser::Uid, OtherUser::Gid, 0444);

    RunAsOtherUser();

    EXPECT_EQ(ReadAll(folder + "/Settings.ini"), "[TForm1]\r\nEdit6.Text=3\r\n");
    EXPECT_EQ(ReadAll(folder + "/Events.txt"), "old log\r\n");
    EXPECT_EQ(statOf(folder + "/Settings.ini").st_mode & 07777, 0444u);
    EXPECT_EQ(namesIn(folder), (QStringList{"Events.txt", "Settings.ini"}));
}

// A data folder at mode 555 takes no new file, so no replacement either; its files, which the user may
// write, are written in place.
TEST_F(AsOtherUserTest, AFolderThatTakesNoNewFilesHasItsFilesWrittenInPlace) {
    if (OtherUser::InRun()) {
        saveSettings(Folder());
        saveEvents(Folder());
        return;
    }
    MakeFile("Settings.ini", "[TForm1]\r\nEdit6.Text=3\r\n", OtherUser::Uid, OtherUser::Gid, 0644);
    MakeFile("Events.txt", "old log\r\n", OtherUser::Uid, OtherUser::Gid, 0644);
    ASSERT_EQ(::chown(encoded(folder).constData(), OtherUser::Uid, OtherUser::Gid), 0);
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0555), 0);

    RunAsOtherUser();

    EXPECT_EQ(TIniFile(folder + "/Settings.ini").ReadString("TForm1", "Edit6.Text", ""), "4");
    EXPECT_EQ(ReadAll(folder + "/Events.txt"), "new log\r\n");
    EXPECT_EQ(namesIn(folder), (QStringList{"Events.txt", "Settings.ini"}));
}

// A file shared through its group (owned by another user, group-writable) stays that user's and that
// group's, so the others of the group can still write it: a user cannot give a new file away, so it is
// written in place.
TEST_F(AsOtherUserTest, AFileOfAnotherOwnerKeepsItsOwnerAndGroup) {
    constexpr gid_t SharedGroup = 50;
    if (OtherUser::InRun()) {
        saveEvents(Folder());
        return;
    }
    // The group's shared folder.
    ASSERT_EQ(::chown(encoded(folder).constData(), 0, SharedGroup), 0);
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0775), 0);
    MakeFile("Events.txt", "old log\r\n", 1000, SharedGroup, 0664);

    RunAsOtherUser({SharedGroup});

    EXPECT_EQ(ReadAll(folder + "/Events.txt"), "new log\r\n");
    const struct stat after = statOf(folder + "/Events.txt");
    EXPECT_EQ(after.st_uid, 1000u);
    EXPECT_EQ(after.st_gid, SharedGroup);
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(namesIn(folder), QStringList{"Events.txt"});
}

// ---- leftovers ----

// A save cut short (the program killed while it shut down) leaves its temporary file beside the file it
// was to replace. The writer names its temporary files in a form no person would type: the file's name,
// ".~vorelix-", eight letters or digits, ".tmp". Only regular files of exactly that form, beside the file
// the path leads to and older than the moment given, are removed; a user's files (a "real.ini.backup.tmp"
// too), names that only look like the form, another file's temporary files, folders and links of the
// form, and a temporary file made since, all stay.
TEST(LeftoverTemporaryFiles, OnlyTheWritersOwnOlderOnesAreRemoved) {
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString path = dir.filePath("Settings.ini");
    ASSERT_TRUE(QFile::link("shared/real.ini", path));

    // The names the writer gives its temporary files, seen as it makes them.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, encoded(shared).constData(), IN_CREATE), 0);
    WriteWholeFile(path, "first");
    WriteWholeFile(path, "second");
    QStringList made;
    alignas(struct inotify_event) char events[8192];
    for (ssize_t length; (length = ::read(watch, events, sizeof events)) > 0;)
        for (char *at = events; at < events + length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(at);
            if (event->len > 0 && QByteArray(event->name) != "real.ini")
                made << QFile::decodeName(event->name);
            at += sizeof(struct inotify_event) + event->len;
        }
    ::close(watch);
    ASSERT_EQ(made.size(), 2) << made.join(", ").toStdString();
    ASSERT_NE(made[0], made[1]);
    const QRegularExpression form(QStringLiteral("^real\\.ini\\.~vorelix-[A-Za-z0-9]{8}\\.tmp$"));
    for (const QString &name : made)
        ASSERT_TRUE(form.match(name).hasMatch()) << name;
    // A name of the form, with `random` as its random part.
    const auto ofTheForm = [](const QString &random) { return "real.ini.~vorelix-" + random + ".tmp"; };

    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QDateTime earlier = start.addSecs(-3600);
    // Two leftovers of the names the writer made, one of them cut short, and one of another random
    // part: they go.
    writeFile(shared + "/" + made[0], "half");
    writeFile(shared + "/" + made[1], QByteArray(65536, 'p'));
    writeFile(shared + "/" + ofTheForm("k3Jq9Zx2"), "cut");
    const QStringList kept = {
        // A user's own files.
        "real.ini.backup", "real.ini.previous", "real.ini.backup.tmp", "real.ini.before-update.tmp",
        "real.ini.k3Jq9Z.tmp", "real.ini.k3Jq9Zx2.tmp",
        // Another file's temporary file.
        "Events.txt." + made[0].section('.', 2), "xreal.ini.~vorelix-k3Jq9Zx2.tmp",
        // Like the form, but not of it: the random part too short, too long or of other characters, the
        // mark or the ending changed.
        ofTheForm("k3Jq9Zx"), ofTheForm("k3Jq9Zx2a"), ofTheForm(""), ofTheForm("k3Jq-Zx2"),
        ofTheForm("k3Jq.Zx2"), ofTheForm("k3Jq Zx2"), ofTheForm("k3Jq9Z\u00e9"),
        "real.ini.~Vorelix-k3Jq9Zx2.tmp", "real.ini.vorelix-k3Jq9Zx2.tmp", "real.ini~vorelix-k3Jq9Zx2.tmp",
        "real.ini.~vorelix-k3Jq9Zx2.TMP", "real.ini.~vorelix-k3Jq9Zx2.tmp.bak", "real.ini.~vorelix-k3Jq9Zx2",
        ".real.ini.~vorelix-k3Jq9Zx2.tmp"};
    for (const QString &name : kept)
        writeFile(shared + "/" + name, "the user's");
    const QString folder = ofTheForm("Folder01");
    const QString link = ofTheForm("SymLink1");
    ASSERT_TRUE(QDir(shared).mkdir(folder));
    ASSERT_TRUE(QFile::link("real.ini", shared + "/" + link));
    for (const QString &name : namesIn(shared))
        setModified(shared + "/" + name, earlier);
    // One made since the moment given: another save may be under way.
    const QString since = ofTheForm("UnderWay");
    writeFile(shared + "/" + since, "under way");
    setModified(shared + "/" + since, start.addSecs(60));

    RemoveLeftoverTemporaryFiles(path, start);

    QStringList expected = kept + QStringList{"real.ini", since, folder, link};
    expected.sort();
    EXPECT_EQ(namesIn(shared), expected);
    EXPECT_EQ(ReadAll(path), "second");
}
