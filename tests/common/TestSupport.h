#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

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

// A free TCP port on 127.0.0.1 (asked of the system, then released).
quint16 FreeLoopbackPort();

// The hub simulator as a child process. Start() waits until it reports that it is ready; the process is
// killed when the object goes.
class HubSimProcess {
public:
    explicit HubSimProcess(QStringList arguments);
    ~HubSimProcess();
    HubSimProcess(const HubSimProcess &) = delete;
    HubSimProcess &operator=(const HubSimProcess &) = delete;

    bool Start(int timeoutMs = 10000);
    void Kill();
    QString Output() const { return output; }

private:
    QStringList arguments;
    QProcess *process = nullptr;
    QString output;
};
