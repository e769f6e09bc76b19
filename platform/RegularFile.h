#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// How the program reaches its files on disk. It reads and replaces regular files only: a FIFO would
// block the window for as long as nobody writes into it, a device may answer an open by doing something,
// and neither must be replaced by a regular file. Symbolic links are followed as the kernel follows them.

// What a file of this mode is when it is not a regular file, as a message says it: "a FIFO", "a folder",
// "a character device", "a block device", "a socket"; empty for a regular file.
QString NotRegularFileKind(mode_t mode);

// An existing regular file, opened to read with ordinary blocking reads; or why it could not be.
struct FileToRead {
    int fd = -1;          // the caller owns it; -1 when the file was refused
    bool missing = false; // the refusal is that nothing is there
    QString refusal;      // why, as a message's second sentence: "It is a FIFO, not a regular file."
};

// Looks at the file before it opens it, and again once it is open, so that neither a FIFO nor a device
// is ever opened in a way that blocks or disturbs it.
FileToRead OpenRegularFileToRead(const QString &path);

// Where a path leads in the end: each symbolic link is followed, a relative one against the real folder
// it lies in, as the kernel does, also to a file that is not there yet; the result is that file's path,
// through real folders only. Empty with `error` set (ENOENT for a missing folder, ELOOP for a loop) when
// there is no such end.
QByteArray FinalTarget(const QByteArray &path, int &error);

// Gives the regular file the path leads to (links followed) the name `name` in its own folder, as a
// rename, so nothing of it is copied and nothing of it can be lost; a file already called so is never
// replaced: "-2", "-3", ... before the name's last dot give it a free name. Returns the file's new path.
// Raises EFCreateError naming the file when it cannot be renamed (the folder takes no new names) or its
// user cannot write it.
QString SetFileAside(const QString &path, const QString &name);
