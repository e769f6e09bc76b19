#pragma once

#include "SystemActions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <functional>
#include <optional>
#include <utility>

// Stands in for the real system actions: records every request and answers as the test says, so that no
// test changes the clock, the session, the trash or the running test program.
class RecordingSystemActions : public SystemActions {
public:
    struct Command {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool SetSystemClock(qint64 msecsSinceEpoch) override {
        clockRequests << msecsSinceEpoch;
        return answer;
    }
    bool MoveToTrash(const QString &path) override {
        trashed << path;
        return answer;
    }
    bool OpenWithDefaultApplication(const QUrl &url) override {
        opened << url;
        return openAnswer.value_or(answer);
    }
    // Recorded with the other openings; the test answers for the opener later with OpenerFails().
    bool OpenDocument(const QString &path, std::function<void()> failed) override {
        opened << QUrl::fromLocalFile(path);
        const bool started = openAnswer.value_or(answer);
        if (started)
            openerFailures << std::move(failed);
        return started;
    }
    // The opener of the last document opened ends without having opened it.
    void OpenerFails() {
        if (!openerFailures.isEmpty() && openerFailures.last())
            std::exchange(openerFailures.last(), {})();
    }
    bool StartDetached(const QString &program, const QStringList &arguments,
                       const QString &workingDirectory) override {
        started.push_back({program, arguments, workingDirectory});
        return answer;
    }
    int Run(const QString &program, const QStringList &arguments) override {
        ran.push_back({program, arguments, QString()});
        return exitCode;
    }
    void QuitApplication() override { ++quitRequests; }

    bool NothingAsked() const {
        return clockRequests.isEmpty() && trashed.isEmpty() && opened.isEmpty() && started.isEmpty() &&
               ran.isEmpty() && quitRequests == 0;
    }

    // What the recorder answers: success of the boolean actions, and the exit code of Run.
    bool answer = true;
    // When set, what the desktop's opener answers in place of `answer`.
    std::optional<bool> openAnswer;
    int exitCode = 0;

    QVector<qint64> clockRequests;
    QStringList trashed;
    QVector<QUrl> opened;
    // What each started opener of a document would run on failing.
    QVector<std::function<void()>> openerFailures;
    QVector<Command> started;
    QVector<Command> ran;
    int quitRequests = 0;
};

// Sets or clears an environment variable for the life of a scope and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value, bool set = true)
        : name_(name), hadValue_(qEnvironmentVariableIsSet(name)), oldValue_(qgetenv(name)) {
        if (set)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        if (hadValue_)
            qputenv(name_, oldValue_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *name_;
    bool hadValue_;
    QByteArray oldValue_;
};
