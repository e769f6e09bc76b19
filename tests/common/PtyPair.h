#pragma once

#include "TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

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

// A test with a pty pair in a temporary folder, skipped where socat is missing. A subclass's SetUp calls
// this one first and goes on only when it neither skipped nor failed.
class PtyPairFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PtyPair::Available())
            SKIP_WITHOUT_FACILITY() << "socat is not installed";
        ASSERT_TRUE(dir.isValid());
        pty = std::make_unique<PtyPair>(dir.path());
        ASSERT_TRUE(pty->Start());
    }

    QTemporaryDir dir;
    std::unique_ptr<PtyPair> pty;
};
