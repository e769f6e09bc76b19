#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

// Let GoogleTest print Qt strings in its messages and failures.
inline std::ostream &operator<<(std::ostream &os, const QString &text) {
    return os << text.toStdString();
}
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os) {
    *os << '{';
    for (int i = 0; i < list.size(); ++i)
        *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

// Names each case of a value-parameterised suite by its `name`, the name CTest lists and `ctest -R` picks.
// A case left unnamed gets only its number from GoogleTest.
inline constexpr auto CaseName = [](const auto &info) { return std::string(info.param.name); };

// Whether this is CI's run (CI=true), where the suite must check all it guards.
bool UnderCi();

// Ends a test that lacks a facility of the machine (a tool, root, a file system that can do what the test
// needs), with the reason streamed after it: a skip, but under CI a failure, so that what the test guards
// is never left unchecked without anyone seeing it.
#define SKIP_WITHOUT_FACILITY()                                                                              \
    return GTEST_MESSAGE_(UnderCi() ? "A facility the test needs is missing, and under CI=true no test may " \
                                      "skip"                                                                 \
                                    : "Skipped",                                                             \
                          UnderCi() ? ::testing::TestPartResult::kFatalFailure                               \
                                    : ::testing::TestPartResult::kSkip)

// Runs the event loop until the condition holds or the time is up; true when it held.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs);

// Reads a whole file as bytes (empty when it cannot be read).
QByteArray ReadAll(const QString &path);

// Marks a file or folder immutable (as chattr +i) for the life of the object, so that a failing test
// cannot leave behind a folder its temporary directory cannot remove. Nobody, root included, may change
// an immutable file or add a file to an immutable folder. Set() is false when the file system or the user
// cannot mark it.
class ScopedImmutable {
public:
    explicit ScopedImmutable(const QString &path);
    ~ScopedImmutable();
    ScopedImmutable(const ScopedImmutable &) = delete;
    ScopedImmutable &operator=(const ScopedImmutable &) = delete;
    bool Set() const { return set; }

private:
    QString path;
    bool set;
};

class QProcess;

// Starts the program headless with everything it reaches under root: the data folder root/data (as
// XDG_DATA_HOME), its own runtime folder, and an empty serial-device tree (root/sys, root/dev), which
// are made here. Output and errors come together on the process's one channel.
void StartProgramIn(QProcess &run, const QString &program, const QString &root);

// The built program copied to root/bin, with "ModbusErrors.txt" beside it when `withErrorTexts`, so that
// it runs from a folder of the test's own; its path, or empty when the program is not built (a copy that
// fails is a failure of the test).
QString CopyOfTheProgram(const QString &root, bool withErrorTexts = true);

// A TCP port on 127.0.0.1 held for the object's life: bound, never listening, so a connection to it is
// refused at once, and no other socket gets the port, neither a listener asking for any port nor a
// connection going out. Tests run side by side, so a port picked and let go could be taken by another
// before it is used. A listener that shares addresses (a QTcpServer, the simulator) may still take this
// very port over by listening on it.
class ReservedLoopbackPort {
public:
    ReservedLoopbackPort();                      // a port the system picks
    explicit ReservedLoopbackPort(quint16 port); // this port, which should be free
    ~ReservedLoopbackPort();
    ReservedLoopbackPort(const ReservedLoopbackPort &) = delete;
    ReservedLoopbackPort &operator=(const ReservedLoopbackPort &) = delete;

    quint16 Port() const { return port; } // 0 when no port could be held

private:
    int socket = -1;
    quint16 port = 0;
};

// The hub simulator as a child process. Start() waits until it reports that it is ready; the process is
// killed when the object goes. Given "--tcp 0" the simulator listens on a port the system picks and says
// which: TcpPort(). A Start() after Kill() brings it back on that same port, which is held in between
// (see ReservedLoopbackPort), so that the peer finds it again where it was and nobody else takes it.
class HubSimProcess {
public:
    explicit HubSimProcess(QStringList arguments);
    ~HubSimProcess();
    HubSimProcess(const HubSimProcess &) = delete;
    HubSimProcess &operator=(const HubSimProcess &) = delete;

    bool Start(int timeoutMs = 10000);
    void Kill();
    QString Output() const { return output; }
    quint16 TcpPort() const { return tcpPort; } // 0 until the simulator has said where it listens

private:
    void stop();

    QStringList arguments;
    QProcess *process = nullptr;
    QString output;
    quint16 tcpPort = 0;
    std::unique_ptr<ReservedLoopbackPort> heldWhileDown;
};
