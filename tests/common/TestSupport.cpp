#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool WaitFor(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

namespace {
bool setImmutable(const QString &path, bool immutable) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
} // namespace

ScopedImmutable::ScopedImmutable(const QString &path) : path(path), set(setImmutable(path, true)) {}

ScopedImmutable::~ScopedImmutable() {
    if (set)
        setImmutable(path, false);
}

#include <QDir>
#include <QProcess>
#include <QTcpServer>

void StartProgramIn(QProcess &run, const QString &program, const QString &root) {
    for (const char *folder : {"sys/class/tty", "dev", "runtime"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", root + "/data");
    environment.insert("XDG_RUNTIME_DIR", root + "/runtime");
    environment.insert("VORELIX_SYSFS_ROOT", root + "/sys");
    environment.insert("VORELIX_DEV_ROOT", root + "/dev");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, {});
}

#ifndef HUBSIM_PATH
#define HUBSIM_PATH "hubsim"
#endif

quint16 FreeLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

HubSimProcess::HubSimProcess(QStringList arguments) : arguments(std::move(arguments)) {}

HubSimProcess::~HubSimProcess() {
    Kill();
}

bool HubSimProcess::Start(int timeoutMs) {
    Kill();
    process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(HUBSIM_PATH), arguments);
    if (!process->waitForStarted(timeoutMs))
        return false;
    return WaitFor(
               [this] {
                   output += QString::fromUtf8(process->readAll());
                   return output.contains(QStringLiteral("hubsim listening")) ||
                          output.contains(QStringLiteral("hubsim rtu")) ||
                          process->state() == QProcess::NotRunning;
               },
               timeoutMs) &&
           process->state() == QProcess::Running;
}

void HubSimProcess::Kill() {
    if (!process)
        return;
    // A polite stop first: the simulator then releases its serial device and the device's lock file.
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(5000);
    }
    delete process;
    process = nullptr;
}
