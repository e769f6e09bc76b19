#include "RegularFile.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int MaxLinksFollowed = 40;

QString notRegular(const QString &kind) {
    return QStringLiteral("It is %1, not a regular file").arg(kind);
}
} // namespace

QString NotRegularFileKind(mode_t mode) {
    if (S_ISREG(mode))
        return QString();
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("something else");
}

FileToRead OpenRegularFileToRead(const QString &path) {
    FileToRead file;
    auto failed = [&file](int error) {
        file.missing = error == ENOENT;
        file.refusal = qt_error_string(error);
        return file;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode)) {
        file.refusal = notRegular(NotRegularFileKind(info.st_mode));
        return file;
    }
    // Should something else have taken the file's place since it was looked at, the open still returns
    // at once and what it opened is looked at again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = errno;
        ::close(fd);
        if (S_ISREG(info.st_mode))
            return failed(error);
        file.refusal = notRegular(NotRegularFileKind(info.st_mode));
        return file;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd = fd;
    return file;
}

QByteArray FinalTarget(const QByteArray &path, int &error) {
    QByteArray current = path;
    for (int links = 0;; ++links) {
        const qsizetype slash = current.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArray(".")
                                  : slash == 0 ? QByteArray("/")
                                               : current.left(slash);
        const QByteArray name = current.mid(slash + 1);
        if (name.isEmpty() || name == "." || name == "..") {
            error = EISDIR;
            return QByteArray();
        }
        char *real = ::realpath(folder.constData(), nullptr);
        if (!real) {
            error = errno;
            return QByteArray();
        }
        QByteArray realFolder(real);
        std::free(real);
        if (!realFolder.endsWith('/'))
            realFolder += '/';
        const QByteArray candidate = realFolder + name;

        // Not there yet, or no link: this is where the path ends. A file that cannot be looked at is
        // left to the open that follows, which says why.
        struct stat info {};
        if (::lstat(candidate.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return candidate;
        if (links == MaxLinksFollowed) {
            error = ELOOP;
            return QByteArray();
        }
        // A link's text is never longer than a path may be.
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(candidate.constData(), target.data(), size_t(target.size()));
        if (length < 0 || length == target.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return QByteArray();
        }
        target.truncate(length);
        current = target.startsWith('/') ? target : realFolder + target;
    }
}

QString SetFileAside(const QString &path, const QString &name) {
    const auto cannot = [&path](int error) {
        return EFCreateError(
            QStringLiteral("Cannot set file \"%1\" aside. %2").arg(path, qt_error_string(error)));
    };
    int error = 0;
    const QByteArray target = FinalTarget(QFile::encodeName(path), error);
    if (target.isEmpty())
        throw cannot(error);
    struct stat info {};
    if (::lstat(target.constData(), &info) != 0)
        throw cannot(errno);
    if (!S_ISREG(info.st_mode))
        throw EFCreateError(QStringLiteral("Cannot set file \"%1\" aside. %2")
                                .arg(path, notRegular(NotRegularFileKind(info.st_mode))));
    // A file its user cannot write is not replaced, and no more is it set aside for a new one.
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0)
        throw cannot(errno);

    const QString folder = QFileInfo(QFile::decodeName(target)).path() + QLatin1Char('/');
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ending = dot > 0 ? name.mid(dot) : QString();
    constexpr int MaxTries = 1000;
    for (int n = 1; n <= MaxTries; ++n) {
        const QString aside = folder + (n == 1 ? name : stem + QStringLiteral("-%1").arg(n) + ending);
        const QByteArray asideName = QFile::encodeName(aside);
        if (::renameat2(AT_FDCWD, target.constData(), AT_FDCWD, asideName.constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            throw cannot(errno);
        // A file system that cannot rename without replacing: the free name is looked for first.
        struct stat there {};
        if (::lstat(asideName.constData(), &there) == 0)
            continue;
        if (::rename(target.constData(), asideName.constData()) == 0)
            return aside;
        throw cannot(errno);
    }
    throw cannot(EEXIST);
}
