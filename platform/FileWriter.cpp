#include "FileWriter.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error) {
    return qt_error_string(error);
}

[[noreturn]] void cannotCreate(const QString &path, int error) {
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, systemReason(error)));
}

[[noreturn]] void cannotWrite(const QString &path, int error) {
    throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, systemReason(error)));
}

// A name beside the target that no other file has: "Events.txt.k3Jq9Z".
QString temporaryName(const QString &target) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString suffix;
    for (int i = 0; i < 6; ++i)
        suffix += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return target + QLatin1Char('.') + suffix;
}

// Retries what a signal interrupted; a write may also take only part of what it was given.
bool writeAll(int fd, const char *data, qint64 size, int &error) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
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
    }
    return true;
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

} // namespace

void WriteWholeFile(const QString &path, const QByteArray &content) {
    QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat existing {};
    const bool replacing = ::stat(targetName.constData(), &existing) == 0;
    if (replacing && S_ISDIR(existing.st_mode))
        cannotCreate(path, EISDIR);

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = QFile::encodeName(temporaryName(target));
        // A replaced file's own permissions are set once its content is in; until then only we may read it.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            cannotCreate(path, errno);
    }
    if (fd < 0)
        cannotCreate(path, EEXIST);

    int error = 0;
    bool ok = writeAll(fd, content.constData(), content.size(), error);
    if (ok && replacing)
        ::fchmod(fd, existing.st_mode & 07777);
    // A file system may accept a write and fail only when the data reach the disk; the sync says so.
    // A file that cannot be synced at all (EINVAL) has nothing more to tell.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok && errno != EINTR) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), targetName.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        cannotWrite(path, error);
    }
    syncFolder(QFile::encodeName(QFileInfo(target).absolutePath()));
}
