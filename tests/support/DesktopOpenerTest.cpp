// The real opening of a document: the desktop's opener (`xdg-open`) is watched, never waited for, and
// its failure is heard when it comes. An opener of the test's own stands in for the desktop's.
#include "RecordingSystemActions.h"
#include "SystemActions.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DesktopOpenerTest : public ::testing::Test {
protected:
    DesktopOpenerTest() : path("PATH", bin().toUtf8()) {}

    QString bin() const { return dir.path() + "/bin"; }
    QString document() const { return dir.path() + "/Vorelix 2026-12-12.xlsx"; }
    QString asked() const { return dir.path() + "/asked"; }

    void InstallOpener(const QByteArray &script) const {
        QDir().mkpath(bin());
        QFile opener(bin() + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(script);
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The shell line with which an opener notes the document it was given. The note appears whole (the
    // redirection alone would make the file before printf fills it, and a test could read it empty).
    QString NoteTheDocument() const {
        return QString("printf '%s' \"$1\" > '%1.part' && /bin/mv '%1.part' '%1'\n").arg(asked());
    }
    // An opener that notes the document it was given, waits `seconds`, and ends with `exitCode`.
    void InstallOpener(double seconds, int exitCode) const {
        InstallOpener(QString("#!/bin/sh\n%1/bin/sleep %2\nexit %3\n")
                          .arg(NoteTheDocument())
                          .arg(seconds)
                          .arg(exitCode)
                          .toUtf8());
    }

    QTemporaryDir dir;
    ScopedEnv path;
};

TEST_F(DesktopOpenerTest, TheOpenerIsWatchedAndItsLateFailureIsHeard) {
    const struct {
        const char *name;
        double seconds;
        int exitCode;
        bool failed;
    } cases[] = {
        {"opens it", 0, 0, false},
        {"has no application for it, after a while", 1.5, 3, true},
        {"runs the application until it is closed", 1.5, 0, false},
        {"cannot open it", 0, 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(asked());
        InstallOpener(c.seconds, c.exitCode);
        int failures = 0;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(RealSystemActions().OpenDocument(document(), [&failures] { ++failures; }));
        EXPECT_LT(clock.elapsed(), 1000) << "returns without waiting for the opener";
        EXPECT_EQ(failures, 0) << "a failure is heard only in the event loop";
        ASSERT_TRUE(WaitFor([this] { return QFile::exists(asked()); }, 5000));
        EXPECT_EQ(ReadAll(asked()), document().toUtf8());
        // Whatever the opener says comes once it has ended.
        WaitFor([&failures] { return failures > 0; }, int(c.seconds * 1000) + 1500);
        EXPECT_EQ(failures, c.failed ? 1 : 0);
        if (c.failed) {
            EXPECT_GE(clock.elapsed(), qint64(c.seconds * 1000));
        }
    }
}

TEST_F(DesktopOpenerTest, AnOpenerThatCannotBeStartedFailsAtOnceOrWhenItsStartFails) {
    int failures = 0;
    const auto count = [&failures] { ++failures; };

    // None on the search path: nothing was started, and the caller hears it at once.
    EXPECT_FALSE(RealSystemActions().OpenDocument(document(), count));

    // One that the system cannot run: its interpreter is missing.
    InstallOpener("#!/no/such/interpreter\n");
    EXPECT_TRUE(RealSystemActions().OpenDocument(document(), count));
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(WaitFor([&failures] { return failures > 0; }, 5000));
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(failures, 1);
}

// The program ends while the opener still runs the application: only the opener is stopped, at once,
// and nobody is told of its end.
TEST_F(DesktopOpenerTest, AnOpenerStillRunningWhenTheProgramEndsIsStoppedWithoutAWord) {
    InstallOpener(QString("#!/bin/sh\n%1exec /bin/sleep 30\n").arg(NoteTheDocument()).toUtf8());
    int failures = 0;
    ASSERT_TRUE(RealSystemActions().OpenDocument(document(), [&failures] { ++failures; }));
    ASSERT_TRUE(WaitFor([this] { return QFile::exists(asked()); }, 5000));
    QList<QProcess *> openers;
    for (QProcess *process : QCoreApplication::instance()->findChildren<QProcess *>())
        if (process->program() == bin() + "/xdg-open")
            openers << process;
    ASSERT_EQ(openers.size(), 1);
    const qint64 pid = openers[0]->processId();
    QElapsedTimer clock;
    clock.start();
    delete openers[0]; // as the application object deletes it when the program ends
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pid))) << "the opener is stopped and reaped";
    WaitFor([] { return false; }, 200);
    EXPECT_EQ(failures, 0);
}

} // namespace
