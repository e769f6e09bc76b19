#pragma once

#include <QByteArray>
#include <QString>

// The one way the program replaces a file. The new content goes into a temporary file beside the old
// one; every write, the sync to disk and the close are checked, and only then does the temporary file
// take the old one's place. On any failure (a full disk, say) the temporary file is removed, the old
// file stays as it was, and EFCreateError names the file and the system's reason. A new file gets the
// permissions an ordinary new file would; a replaced one keeps its own. A symbolic link is followed, so
// the file it points to is replaced and the link stays.
void WriteWholeFile(const QString &path, const QByteArray &content);
