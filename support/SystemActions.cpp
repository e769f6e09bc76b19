#include "SystemActions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>

#include <ctime>

namespace {

RealSystemActions &RealActions() {
    static RealSystemActions real;
    return real;
}

SystemActions *current = nullptr;

// The desktop's opener, watched so that its answer is heard. Should this program end first, only the
// opener is stopped (the application it started goes on) and its answer goes unheard.
class DesktopOpener : public QProcess {
public:
    using QProcess::QProcess;
    ~DesktopOpener() override {
        disconnect(this, nullptr, nullptr, nullptr);
        if (state() != NotRunning) {
            kill();
            waitForFinished();
        }
    }
};

// A power-off or reboot request returns as soon as the system manager has queued the job; a command that
// takes longer than this is stuck (waiting for a password prompt nobody sees, say) and counts as refused.
constexpr int RunTimeoutMs = 30000;

} // namespace

SystemActions &SystemActions::Current() {
    return current ? *current : RealActions();
}

SystemActions *SystemActions::Replace(SystemActions *actions) {
    SystemActions *previous = &Current();
    current = actions;
    return previous;
}

bool RealSystemActions::SetSystemClock(qint64 msecsSinceEpoch) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(msecsSinceEpoch / 1000);
    ts.tv_nsec = static_cast<long>((msecsSinceEpoch % 1000) * 1000000);
    if (ts.tv_nsec < 0) {
        ts.tv_sec -= 1;
        ts.tv_nsec += 1000000000L;
    }
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

bool RealSystemActions::MoveToTrash(const QString &path) {
    QFile file(path);
    return file.moveToTrash();
}

bool RealSystemActions::OpenWithDefaultApplication(const QUrl &url) {
    return QDesktopServices::openUrl(url);
}

bool RealSystemActions::OpenDocument(const QString &path, std::function<void()> failed) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    auto *process = new DesktopOpener(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({QFileInfo(path).absoluteFilePath()});
    // As for a program started detached, what the opener and the application say goes where this
    // program's own output goes; none of it is kept.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const auto fail = [process, failed] {
        process->deleteLater();
        if (failed)
            failed();
    };
    // xdg-open ends with 3 when the desktop has nothing for the document, 4 when that failed to open it.
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode == 0)
                             process->deleteLater();
                         else
                             fail();
                     });
    // Queued: start() itself may report the failure, and `failed` runs only once this has returned.
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [fail](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                fail();
        },
        Qt::QueuedConnection);
    process->start();
    return true;
}

bool RealSystemActions::StartDetached(const QString &program, const QStringList &arguments,
                                      const QString &workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

int RealSystemActions::Run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    if (!process.waitForFinished(RunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void RealSystemActions::QuitApplication() {
    // Queued, so that the caller's own handler runs to its end before the event loop stops.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}
