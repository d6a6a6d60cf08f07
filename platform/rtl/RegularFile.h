#pragma once

#include <QString>

class QFile;

// Opens aFileName for reading when it is a regular file, a symbolic link
// being followed to one: what a reader that takes a file whole (or copies
// it) may open. A named pipe, a device (a link to /dev/zero), a folder or a
// socket is refused before a byte is read, and a named pipe is never waited
// on: the open does not block for a writer. True with aFile open for
// reading; false with aFile as it was and aReason saying why ("it is a named
// pipe, not a regular file", or the system's reason).
bool OpenRegularFile(QFile& aFile, const QString& aFileName, QString& aReason);
