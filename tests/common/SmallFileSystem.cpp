#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {
// Set in the run under unshare, so that it never starts another.
constexpr char InOwnNamespace[] = "VORELIX_SMALL_FS_OWN_NAMESPACE";

// Whether this machine lets an ordinary user make a user and mount namespace; asked once.
const QString &namespaceRefusal() {
    static const QString refusal = [] {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            return QStringLiteral("unshare is not installed");
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(unshare, {QStringLiteral("-rm"), QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0)
            return QStringLiteral("unshare -rm is refused here: ") +
                   QString::fromLocal8Bit(probe.readAll()).trimmed();
        return QString();
    }();
    return refusal;
}
} // namespace

SmallFileSystem::SmallFileSystem(QString mountOn, qint64 size)
    : folder(mountOn.isEmpty() ? ownFolder.path() : mountOn), sizeBytes(size) {}

SmallFileSystem::~SmallFileSystem() {
    if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
}

SmallFileSystem::Outcome SmallFileSystem::Mount() {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0) {
        mounted = true;
        return Outcome::Mounted;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (qEnvironmentVariableIsSet(InOwnNamespace)) {
        output = QStringLiteral("No small file system: a tmpfs cannot be mounted even in a namespace of "
                                "the test's own (%1)")
                     .arg(reason);
        return Outcome::Unavailable;
    }
    if (!namespaceRefusal().isEmpty()) {
        output = QStringLiteral("No small file system: mounting a tmpfs needs root (%1), and %2")
                     .arg(reason, namespaceRefusal());
        return Outcome::Unavailable;
    }
    return runInOwnNamespace();
}

SmallFileSystem::Outcome SmallFileSystem::runInOwnNamespace() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(InOwnNamespace), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStandardPaths::findExecutable(QStringLiteral("unshare")),
              {QStringLiteral("-rm"), QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
               QStringLiteral("--gtest_filter=") + name});
    const bool ended = run.waitForFinished(280000);
    if (!ended)
        run.kill();
    output = QStringLiteral("Run under unshare -rm:\n") + QString::fromLocal8Bit(run.readAll());
    passed = ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
    skipped = passed && output.contains(QStringLiteral("[  SKIPPED ] ") + name);
    return Outcome::RanInOwnNamespace;
}

qint64 SmallFileSystem::FreeBytes() const {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize);
}

bool SmallFileSystem::FillLeaving(qint64 freeBytes) {
    const qint64 fill = FreeBytes() - freeBytes;
    if (fill < 0)
        return false;
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (filler.write(QByteArray(fill, 'f')) != fill)
        return false;
    filler.close();
    return FreeBytes() == freeBytes;
}
