#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The suite runs as root, who may write any file; what an ordinary user meets (a read-only file, a
// folder that takes no new files, a file of someone else's group) is seen only by a process that is one.
// A test runs its own body once more, as the user "nobody" (uid and gid 65534) through setpriv, and
// reads that run's result; the run knows it is the other user's by InRun() and finds what the test set
// up for it through Value().
class OtherUser {
public:
    static constexpr unsigned Uid = 65534;
    static constexpr unsigned Gid = 65534;

    // Inside the run as the other user.
    static bool InRun();
    // A value the test handed to its run.
    static QString Value(const QString &name);

    // Why the test cannot run as another user here (not root, no setpriv); empty when it can.
    static QString Unavailable();

    // Runs the current test as the other user, with `values` for it and `groups` as its supplementary
    // groups, and waits for it; true when the run passed. Output() has what it printed.
    bool Run(const QMap<QString, QString> &values, const QList<unsigned> &groups = {});
    QString Output() const { return output; }

private:
    QString output;
};

// Lets the other user reach `folder`: each folder on the way that is closed to others and lies inside
// the temporary folder (a temporary folder is made for its owner alone) is opened to them; false when
// one outside it is closed.
bool OpenTheWayTo(const QString &folder);
