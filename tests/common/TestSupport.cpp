#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

bool UnderCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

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

QString CopyOfTheProgram(const QString &root, bool withErrorTexts) {
    const QString built = QStringLiteral(VORELIX_BIN_DIR "/vorelixview");
    if (!QFileInfo(built).isExecutable())
        return QString();
    const QString bin = root + QStringLiteral("/bin");
    const QString program = bin + QStringLiteral("/vorelixview");
    EXPECT_TRUE(QDir().mkpath(bin));
    EXPECT_TRUE(QFile::copy(built, program));
    if (withErrorTexts) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(VORELIX_SOURCE_DIR "/app/ModbusErrors.txt"),
                                bin + QStringLiteral("/ModbusErrors.txt")));
    }
    return program;
}

#ifndef HUBSIM_PATH
#define HUBSIM_PATH "hubsim"
#endif

ReservedLoopbackPort::ReservedLoopbackPort() : ReservedLoopbackPort(0) {}

ReservedLoopbackPort::ReservedLoopbackPort(quint16 wanted) {
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return;
    // Shared with a listener that takes the port over; a socket that shares nothing, or that asks the
    // system for any port, is kept off it all the same.
    const int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(wanted);
    socklen_t length = sizeof address;
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(socket);
        socket = -1;
        return;
    }
    port = ntohs(address.sin_port);
}

ReservedLoopbackPort::~ReservedLoopbackPort() {
    if (socket >= 0)
        ::close(socket);
}

HubSimProcess::HubSimProcess(QStringList arguments) : arguments(std::move(arguments)) {}

HubSimProcess::~HubSimProcess() {
    stop();
}

bool HubSimProcess::Start(int timeoutMs) {
    stop();
    QStringList startWith = arguments;
    const qsizetype tcp = startWith.indexOf(QStringLiteral("--tcp"));
    if (tcpPort != 0 && tcp >= 0 && tcp + 1 < startWith.size())
        startWith[tcp + 1] = QString::number(tcpPort);
    process = new QProcess;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral(HUBSIM_PATH), startWith);
    if (!process->waitForStarted(timeoutMs))
        return false;
    // What an earlier run said is kept for the failure messages, but only this run's words count.
    const qsizetype thisRun = output.size();
    const bool ready = WaitFor(
                           [&] {
                               output += QString::fromUtf8(process->readAll());
                               const QStringView said = QStringView(output).mid(thisRun);
                               return said.contains(QStringLiteral("hubsim listening")) ||
                                      said.contains(QStringLiteral("hubsim rtu")) ||
                                      process->state() == QProcess::NotRunning;
                           },
                           timeoutMs) &&
                       process->state() == QProcess::Running;
    static const QRegularExpression listening(QStringLiteral("hubsim listening tcp 127\\.0\\.0\\.1:(\\d+)"));
    const QRegularExpressionMatch said = listening.match(output, thisRun);
    if (ready && said.hasMatch()) {
        tcpPort = said.captured(1).toUShort();
        heldWhileDown.reset();
    }
    return ready;
}

void HubSimProcess::Kill() {
    stop();
    if (tcpPort != 0 && !heldWhileDown)
        heldWhileDown = std::make_unique<ReservedLoopbackPort>(tcpPort);
}

void HubSimProcess::stop() {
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
