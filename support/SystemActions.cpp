#include "SystemActions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMetaObject>
#include <QProcess>

#include <ctime>

namespace {

RealSystemActions &RealActions() {
    static RealSystemActions real;
    return real;
}

SystemActions *current = nullptr;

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
