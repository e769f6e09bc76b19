#include "OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Set in the run as the other user; its values follow under this prefix.
const QString InRunVariable = QStringLiteral("VORELIX_OTHER_USER");
const QString ValuePrefix = QStringLiteral("VORELIX_OTHER_USER_");
} // namespace

bool OtherUser::InRun() {
    return qEnvironmentVariableIsSet(InRunVariable.toLatin1().constData());
}

QString OtherUser::Value(const QString &name) {
    return qEnvironmentVariable((ValuePrefix + name).toLatin1().constData());
}

QString OtherUser::Unavailable() {
    if (::geteuid() != 0)
        return QStringLiteral("only root can run a process as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    return QString();
}

bool OtherUser::Run(const QMap<QString, QString> &values, const QList<unsigned> &groups) {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(InRunVariable, QStringLiteral("1"));
    for (auto value = values.begin(); value != values.end(); ++value)
        environment.insert(ValuePrefix + value.key(), value.value());
    // Root's home and runtime folder are closed to the other user.
    environment.insert(QStringLiteral("HOME"), QDir::tempPath());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));

    QStringList arguments{QStringLiteral("--reuid=%1").arg(Uid), QStringLiteral("--regid=%1").arg(Gid)};
    if (groups.isEmpty()) {
        arguments << QStringLiteral("--clear-groups");
    } else {
        QStringList list;
        for (unsigned group : groups)
            list << QString::number(group);
        arguments << QStringLiteral("--groups=") + list.join(QLatin1Char(','));
    }
    arguments << QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))
              << QStringLiteral("--gtest_filter=") + name;

    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A folder the other user may enter, whatever folder the test runs in.
    run.setWorkingDirectory(QStringLiteral("/"));
    run.start(QStandardPaths::findExecutable(QStringLiteral("setpriv")), arguments);
    const bool ended = run.waitForFinished(120000);
    if (!ended)
        run.kill();
    output = QStringLiteral("Run as uid %1:\n").arg(Uid) + QString::fromLocal8Bit(run.readAll());
    // A run that ran nothing (a filter that matched no test) passes too, and proves nothing.
    return ended && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 &&
           output.contains(QStringLiteral("[       OK ] ") + name);
}

bool OpenTheWayTo(const QString &folder) {
    // Only the test's own folders are opened; one outside the temporary folder must be open already.
    const QString temporary = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
    for (QString at = QDir(folder).canonicalPath(); at != QLatin1String("/"); at = QFileInfo(at).path()) {
        struct stat info {};
        const QByteArray name = QFile::encodeName(at);
        if (::stat(name.constData(), &info) != 0)
            return false;
        if ((info.st_mode & S_IXOTH) != 0)
            continue;
        if (!at.startsWith(temporary) || ::chmod(name.constData(), (info.st_mode & 07777) | 0755) != 0)
            return false;
    }
    return true;
}
