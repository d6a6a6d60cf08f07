#include "UnreadableCopy.h"

#include <foundation/qvFiles.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/RegularFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Whether the two open files hold the same bytes, read a piece at a time.
bool SameBytes(QFile& aFirst, QFile& aSecond) {
  if (aFirst.size() != aSecond.size() || !aFirst.seek(0) || !aSecond.seek(0)) return false;
  char first[65536];
  char second[sizeof first];
  for (;;) {
    const qint64 count = aFirst.read(first, sizeof first);
    if (count < 0 || aSecond.read(second, count) != count) return false;
    if (count == 0) return true;
    if (std::memcmp(first, second, static_cast<size_t>(count)) != 0) return false;
  }
}

// The copy of aFile already set aside under aBase with the same bytes, or
// empty (also when aFile is not a regular file of at most aMaxBytes: the
// copy then refuses it, naming it).
QString EarlierCopy(const QString& aFile, const QString& aBase, const QString& aSuffix, qint64 aMaxBytes) {
  QFile file;
  QString reason;
  if (!OpenRegularFile(file, aFile, reason) || file.size() > aMaxBytes) return {};
  const QFileInfo info(aFile);
  for (const QFileInfo& copy : QDir(info.absolutePath())
                                   .entryInfoList({CleanFileName(aBase, true) + QStringLiteral("*.") + aSuffix},
                                                  QDir::Files, QDir::Name)) {
    if (copy.size() != file.size()) continue;
    QFile candidate;
    if (OpenRegularFile(candidate, copy.filePath(), reason) && SameBytes(file, candidate)) return copy.filePath();
  }
  return {};
}

}  // namespace

QString KeepUnreadableCopy(const QString& aFile, const QString& aBase, qint64 aMaxBytes) {
  const QFileInfo info(aFile);
  const QString earlier = EarlierCopy(aFile, aBase, info.suffix(), aMaxBytes);
  if (!earlier.isEmpty()) return earlier;
  const QString copy = CreateUniqueFileName(aBase, info.suffix(), false, info.absolutePath());
  CopyFileAtomically(aFile, copy, aMaxBytes, TFileAccess::Private);
  return copy;
}
