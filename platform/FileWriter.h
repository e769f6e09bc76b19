#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The one way the program replaces a file.
//
// A symbolic link is followed to the file it ends at (RegularFile.h), which is the file written; the
// links stay links, and a link to a file not there yet makes that file. Only a regular file is written:
// anything else (a FIFO, a device, a folder) is refused and left as it is, as is a file its user may not
// write. Every failure raises EFCreateError naming the file and the reason, and leaves the old file as
// it was. A content longer than the process may make a file (its file-size limit, "ulimit -f") is refused
// so before any file is touched, rather than cut off at the limit.
//
// The new content goes into a temporary file beside the old one, which takes the old one's owner, group,
// mode and extended attributes; every write, the sync to disk and the close are checked, and only then
// does it take the old one's place, so an interrupted save leaves the old file or the new one, never a
// part. A new file gets the permissions an ordinary new file would.
//
// Where the old file cannot be replaced so (the folder takes no new file, the new one cannot be given the
// old one's owner or attributes, or the file has a second name that a replacement would split off), the
// content is written into the file in place, as careful editors do: room for the whole new content is
// reserved first, without changing the file's size, so a full disk fails the save before any of the old
// content is overwritten, and until the first write the file is exactly its old content; then the new
// content is written from its start, every write and the sync are checked, and only then is the file cut
// to its new length. An interruption in the middle of that (a crash, a kill) can leave a mix of old and
// new content; a killed save leaves no other bytes (no zeros past the old end).
void WriteWholeFile(const QString &path, const QByteArray &content);

// Removes what saves of `path` that were cut short left behind: the writer's own temporary files beside
// the file the path leads to, last changed before `before`. Those are regular files named exactly as the
// writer names them, a form no person would type: the file's name, ".~vorelix-", eight letters or
// digits, ".tmp" ("Events.txt.~vorelix-k3Jq9Zx2.tmp"). A temporary file of a save still under way
// (changed since) and a user's files, "Events.txt.backup.tmp" as any other, stay.
void RemoveLeftoverTemporaryFiles(const QString &path, const QDateTime &before);
