#include "UnreadableCopy.h"

#include <foundation/qvFiles.h>
#include <platform/rtl/AtomicFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The copy of aFile already set aside under aBase with the same bytes, or
// empty.
QString EarlierCopy(const QString& aFile, const QString& aBase, const QString& aSuffix) {
  QFile file(aFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  const QFileInfo info(aFile);
  for (const QFileInfo& copy : QDir(info.absolutePath())
                                   .entryInfoList({CleanFileName(aBase, true) + QStringLiteral("*.") + aSuffix},
                                                  QDir::Files, QDir::Name)) {
    if (copy.size() != bytes.size()) continue;
    QFile candidate(copy.filePath());
    if (candidate.open(QIODevice::ReadOnly) && candidate.readAll() == bytes) return copy.filePath();
  }
  return {};
}

}  // namespace

QString KeepUnreadableCopy(const QString& aFile, const QString& aBase) {
  const QFileInfo info(aFile);
  const QString earlier = EarlierCopy(aFile, aBase, info.suffix());
  if (!earlier.isEmpty()) return earlier;
  const QString copy = CreateUniqueFileName(aBase, info.suffix(), false, info.absolutePath());
  CopyFileAtomically(aFile, copy, TFileAccess::Private);
  return copy;
}
