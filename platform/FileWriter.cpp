#include "FileWriter.h"

#include "RegularFile.h"
#include "SysUtils.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A temporary file is named after the file it stands in for, with the program's mark and eight random
// letters or digits: "Events.txt.~vorelix-k3Jq9Zx2.tmp". No person names a file so, so start-up may
// remove what a cut save left; only names of exactly that form are taken for the writer's own, never a
// user's "Events.txt.backup.tmp".
const char TemporaryLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int TemporaryRandomLength = 8;
const QByteArray TemporaryMark = QByteArrayLiteral(".~vorelix-");
const QByteArray TemporaryEnding = QByteArrayLiteral(".tmp");

QByteArray temporaryName(const QByteArray &target) {
    QByteArray name = target + TemporaryMark;
    for (int i = 0; i < TemporaryRandomLength; ++i)
        name += TemporaryLetters[QRandomGenerator::global()->bounded(int(sizeof TemporaryLetters - 1))];
    return name + TemporaryEnding;
}

bool isTemporaryNameOf(const QByteArray &candidate, const QByteArray &name) {
    const QByteArray start = name + TemporaryMark;
    if (candidate.size() != start.size() + TemporaryRandomLength + TemporaryEnding.size() ||
        !candidate.startsWith(start) || !candidate.endsWith(TemporaryEnding))
        return false;
    const QByteArray random = candidate.mid(start.size(), TemporaryRandomLength);
    for (const char c : random)
        if (c == '\0' || !std::strchr(TemporaryLetters, c))
            return false;
    return true;
}

[[noreturn]] void cannotCreate(const QString &path, int error) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, qt_error_string(error)));
}

[[noreturn]] void cannotWrite(const QString &path, int error) {
    throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, qt_error_string(error)));
}

// Says what the path leads to instead, and where, when links led there.
[[noreturn]] void notRegular(const QString &path, const QByteArray &target, mode_t mode) {
    const QString kind = NotRegularFileKind(mode);
    const QString targetName = QFile::decodeName(target);
    if (QFile::encodeName(path) == target)
        throw EFCreateError(
            QStringLiteral("Cannot write file \"%1\". It is %2, not a regular file").arg(path, kind));
    throw EFCreateError(QStringLiteral("Cannot write file \"%1\". It leads to \"%2\", which is %3, not a "
                                       "regular file")
                            .arg(path, targetName, kind));
}

// Whether the process may make a file `size` bytes long. Past its file-size limit a write raises SIGXFSZ,
// which ends the program, and a write in place would have cut the old content off at the limit: a
// content that cannot fit is refused before any file is touched, as a full disk refuses it.
bool fitsFileSizeLimit(qint64 size) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
           rlim_t(size) <= limit.rlim_cur;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd; }
    // Closes it now, and says whether the close reported a failure of the writes before it.
    bool close(int &error) {
        const int result = ::close(fd);
        fd = -1;
        if (result != 0 && errno != EINTR) {
            error = errno;
            return false;
        }
        return true;
    }

private:
    int fd;
};

// Retries what a signal interrupted; a write may also take only part of what it was given.
bool writeAllAt(int fd, const char *data, qint64 size, qint64 offset, int &error) {
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = EIO;
            return false;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return true;
}

// A file system may accept a write and fail only when the data reach the disk; the sync says so. A file
// that cannot be synced at all (EINVAL) has nothing more to tell.
bool sync(int fd, int &error) {
    if (::fsync(fd) == 0 || errno == EINVAL)
        return true;
    error = errno;
    return false;
}

// The rename itself is only lasting once the folder is on disk too. A folder that cannot be synced
// leaves either the old file or the whole new one, never a part, so a failure here is not reported.
void syncFolder(const QByteArray &folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray folderOf(const QByteArray &target) {
    return target.left(target.lastIndexOf('/') + 1);
}

// A new file beside the target that no other file has; -1 with `error` set when the folder takes none.
int createTemporary(const QByteArray &target, mode_t mode, QByteArray &temporary, int &error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryName(target);
        const int fd =
            ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}

// The names of a file's extended attributes; false when they cannot be listed.
bool attributeNames(int fd, QList<QByteArray> &names) {
    names.clear();
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP; // a file system without them
    QByteArray list(size, '\0');
    const ssize_t length = ::flistxattr(fd, list.data(), size_t(list.size()));
    if (length < 0)
        return false;
    for (const QByteArray &name : list.left(length).split('\0'))
        if (!name.isEmpty())
            names.append(name);
    return true;
}

bool attributeValue(int fd, const QByteArray &name, QByteArray &value) {
    const ssize_t size = ::fgetxattr(fd, name.constData(), nullptr, 0);
    if (size < 0)
        return false;
    value.resize(size);
    const ssize_t length = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
    if (length < 0)
        return false;
    value.truncate(length);
    return true;
}

// Gives the new file the old one's extended attributes, and only those. One the new file has already
// with the same value (a security label the folder gives every new file) is left alone.
bool copyAttributes(int from, int to) {
    QList<QByteArray> kept, present;
    if (!attributeNames(from, kept) || !attributeNames(to, present))
        return false;
    for (const QByteArray &name : present)
        if (!kept.contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    for (const QByteArray &name : kept) {
        QByteArray value, current;
        if (!attributeValue(from, name, value))
            return false;
        if (present.contains(name) && attributeValue(to, name, current) && current == value)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

// The new file takes what the old one had; false when it cannot (a user cannot give a file away).
bool takeOver(int to, int from, const struct stat &old) {
    struct stat made {};
    if (::fstat(to, &made) != 0)
        return false;
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(to, old.st_mode & 07777) != 0)
        return false;
    return copyAttributes(from, to);
}

// Writes the temporary file whole and puts it in the target's place; on any failure it is removed and
// the target stays as it was.
void commitTemporary(int fd, const QByteArray &temporary, const QByteArray &target, const QByteArray &content,
                     const QString &path) {
    Descriptor file(fd);
    int error = 0;
    bool ok = writeAllAt(fd, content.constData(), content.size(), 0, error) && sync(fd, error);
    int closeError = 0;
    if (!file.close(closeError) && ok) {
        error = closeError;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        cannotWrite(path, error);
    }
    syncFolder(folderOf(target));
}

// Writes over the file's own content. Room for all of the new content is reserved before any of the old
// is overwritten, and reserved without changing the file's size: until the first write the file is its
// old content exactly, never that content followed by zero bytes. The new content is then written from
// its start and the file cut to its new length only after the last write, so a kill in between leaves
// old and new bytes only.
void writeInPlace(int fd, const struct stat &old, const QByteArray &content, const QString &path) {
    const qint64 oldSize = old.st_size;
    const qint64 newSize = content.size();
    int error = 0;
    // Gives back the room reserved past the file's end: cuts the file to `length`, or to the length it
    // has when that is shorter. A cut frees what lies past the end and never adds a byte.
    auto giveBackRoom = [&](qint64 length) {
        struct stat now {};
        if (::fstat(fd, &now) == 0) {
            [[maybe_unused]] const int cut = ::ftruncate(fd, qMin<qint64>(now.st_size, length));
        }
    };
    // The old content is whole still: only what was taken past its end is given back.
    auto failed = [&](int why) {
        giveBackRoom(oldSize);
        cannotWrite(path, why);
    };
    if (newSize > 0) {
        int reserved;
        do
            reserved = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, newSize) == 0 ? 0 : errno;
        while (reserved == EINTR);
        if (reserved == EOPNOTSUPP) {
            // A file system that cannot reserve room: the part past the old end is written first, so the
            // room is taken before the old content is touched.
            if (newSize > oldSize &&
                !(writeAllAt(fd, content.constData() + oldSize, newSize - oldSize, oldSize, error) &&
                  sync(fd, error)))
                failed(error);
        } else if (reserved != 0) {
            failed(reserved);
        }
    }
    if (!writeAllAt(fd, content.constData(), newSize, 0, error)) {
        // The bytes stay as the writes left them.
        giveBackRoom(std::numeric_limits<qint64>::max());
        cannotWrite(path, error);
    }
    if (::ftruncate(fd, newSize) != 0)
        cannotWrite(path, errno);
    if (!sync(fd, error))
        cannotWrite(path, error);
}

} // namespace

void WriteWholeFile(const QString &path, const QByteArray &content) {
    if (!fitsFileSizeLimit(content.size()))
        cannotWrite(path, EFBIG);
    int error = 0;
    const QByteArray target = FinalTarget(QFile::encodeName(path), error);
    if (target.isEmpty())
        cannotCreate(path, error);

    struct stat old {};
    if (::lstat(target.constData(), &old) != 0) {
        if (errno != ENOENT)
            cannotCreate(path, errno);
        QByteArray temporary;
        const int fd = createTemporary(target, 0666, temporary, error);
        if (fd < 0)
            cannotCreate(path, error);
        commitTemporary(fd, temporary, target, content, path);
        return;
    }
    if (!S_ISREG(old.st_mode))
        notRegular(path, target, old.st_mode);

    // Opening the file to write asks the system whether its user may write it: a file made read-only is
    // not replaced either. What took its place since it was looked at is looked at again.
    Descriptor file(::open(target.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        cannotWrite(path, errno);
    if (::fstat(file.get(), &old) != 0)
        cannotWrite(path, errno);
    if (!S_ISREG(old.st_mode))
        notRegular(path, target, old.st_mode);
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    // Replaced whole where a new file can stand in for the old one: the folder takes it, it can be given
    // the old one's owner, group and attributes, and no second name of the file would be split off.
    if (old.st_nlink == 1) {
        QByteArray temporary;
        const int fd = createTemporary(target, 0600, temporary, error);
        if (fd >= 0 && takeOver(fd, file.get(), old)) {
            commitTemporary(fd, temporary, target, content, path);
            return;
        }
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temporary.constData());
        }
    }
    writeInPlace(file.get(), old, content, path);
}

void RemoveLeftoverTemporaryFiles(const QString &path, const QDateTime &before) {
    int error = 0;
    const QByteArray target = FinalTarget(QFile::encodeName(path), error);
    if (target.isEmpty())
        return;
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    DIR *folder = ::opendir(folderOf(target).constData());
    if (!folder)
        return;
    const qint64 limit = before.toMSecsSinceEpoch();
    while (const dirent *entry = ::readdir(folder)) {
        if (!isTemporaryNameOf(QByteArray(entry->d_name), name))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        const qint64 changed = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (changed < limit)
            ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}
