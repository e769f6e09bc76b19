#pragma once

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

// Two connected pseudo-terminals made by socat, reachable as <dir>/a and <dir>/b: a serial line
// without hardware. socat ends when the object goes, or by itself after a minute without traffic.
class PtyPair {
public:
    explicit PtyPair(const QString &dir) : a(dir + QStringLiteral("/a")), b(dir + QStringLiteral("/b")) {}
    ~PtyPair() { Stop(); }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    static bool Available() { return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty(); }

    bool Start(int timeoutMs = 5000) {
        process.start(QStringLiteral("socat"),
                      {QStringLiteral("-T"), QStringLiteral("60"), QStringLiteral("pty,raw,echo=0,link=") + a,
                       QStringLiteral("pty,raw,echo=0,link=") + b});
        if (!process.waitForStarted(timeoutMs))
            return false;
        return WaitFor([this] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, timeoutMs);
    }

    void Stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    const QString a;
    const QString b;

private:
    QProcess process;
};
