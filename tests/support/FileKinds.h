#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

// The paths a reader that takes a file whole (or copies it) meets in place of
// a file, for its refusal table: each but the regular file must be refused,
// naming it, before a byte is read. A named pipe with no writer hangs an
// open() that waits for one; a link to /dev/zero reads without end, and
// shows size 0 to a size check that does not look at what it reads.
namespace testenv {

enum class TFileKind { NamedPipe, DeviceLink, Folder, RegularFile };

struct TFileKindCase {
  const char* Name;
  TFileKind Kind;
  const char* Refusal;  // what the reason says; null for the regular file
};

inline constexpr TFileKindCase kFileKinds[] = {
    {"named pipe", TFileKind::NamedPipe, "it is a named pipe, not a regular file"},
    {"link to /dev/zero", TFileKind::DeviceLink, "it is a device, not a regular file"},
    {"folder", TFileKind::Folder, "it is a folder, not a regular file"},
    {"regular file", TFileKind::RegularFile, nullptr},
};

// Makes aPath a thing of aKind (nothing may be there yet); a regular file
// holds aContent. False when the system refused.
inline bool MakeFileOfKind(const QString& aPath, TFileKind aKind, const QByteArray& aContent) {
  switch (aKind) {
    case TFileKind::NamedPipe:
      return ::mkfifo(QFile::encodeName(aPath).constData(), 0600) == 0;
    case TFileKind::DeviceLink:
      return QFile::link(QStringLiteral("/dev/zero"), aPath);
    case TFileKind::Folder:
      return QDir().mkdir(aPath);
    case TFileKind::RegularFile: {
      QFile file(aPath);
      return file.open(QIODevice::WriteOnly) && file.write(aContent) == aContent.size() && file.flush();
    }
  }
  return false;
}

}  // namespace testenv
