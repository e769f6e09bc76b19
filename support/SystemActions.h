#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtGlobal>
#include <functional>

// Every step of TUtilities that changes the machine or ends the running program goes through the current
// SystemActions, so that tests can put a recorder in its place and check what would have been asked
// without touching the clock, the session or the user's files. The real actions are in place unless
// something else has been put there.
class SystemActions {
public:
    virtual ~SystemActions() = default;

    // Sets the system clock to the given instant; false when the system refused (no right to do so).
    virtual bool SetSystemClock(qint64 msecsSinceEpoch) = 0;

    // Moves a file or folder to the desktop trash; false when it could not be moved.
    virtual bool MoveToTrash(const QString &path) = 0;

    // Opens a document, folder or web address with the desktop's default application.
    virtual bool OpenWithDefaultApplication(const QUrl &url) = 0;

    // Opens a document with the application the desktop has for its kind and returns at once: the
    // desktop's opener may run that application until the user closes it, and nobody waits for it. False
    // when the opener could not be started; `failed` then never runs. When the opener starts but then
    // finds nothing to open the document with, or cannot be run after all, `failed` runs later, once, in
    // the event loop.
    virtual bool OpenDocument(const QString &path, std::function<void()> failed) = 0;

    // Starts a program that outlives this one; false when it could not be started.
    virtual bool StartDetached(const QString &program, const QStringList &arguments,
                               const QString &workingDirectory) = 0;

    // Runs a program to its end and gives its exit code, or -1 when it could not be run or did not end.
    virtual int Run(const QString &program, const QStringList &arguments) = 0;

    // Asks the application to quit once control is back in its event loop.
    virtual void QuitApplication() = 0;

    static SystemActions &Current();

    // Puts other actions in place (nullptr brings back the real ones) and gives the previous ones back.
    // The caller keeps ownership and must restore the previous actions before its own go away.
    static SystemActions *Replace(SystemActions *actions);
};

// The actions that really change the machine.
class RealSystemActions : public SystemActions {
public:
    bool SetSystemClock(qint64 msecsSinceEpoch) override;
    bool MoveToTrash(const QString &path) override;
    bool OpenWithDefaultApplication(const QUrl &url) override;
    bool OpenDocument(const QString &path, std::function<void()> failed) override;
    bool StartDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override;
    int Run(const QString &program, const QStringList &arguments) override;
    void QuitApplication() override;
};

// Puts actions in place for the life of a scope and restores the previous ones afterwards.
class ScopedSystemActions {
public:
    explicit ScopedSystemActions(SystemActions *actions) : previous_(SystemActions::Replace(actions)) {}
    ~ScopedSystemActions() { SystemActions::Replace(previous_); }
    ScopedSystemActions(const ScopedSystemActions &) = delete;
    ScopedSystemActions &operator=(const ScopedSystemActions &) = delete;

private:
    SystemActions *previous_;
};
