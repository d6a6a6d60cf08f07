#include "CacheStaleMark.h"

#include "Int2NodeMapper.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString CacheStaleMarkName(const QString& aCacheFile) {
  const QFileInfo info(aCacheFile);
  return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".stale");
}

void MarkCacheStale(const QString& aCacheFile, const QString& aWhat) {
  const QString name = CacheStaleMarkName(aCacheFile);
  // QSaveFile flushes the file to the disk before it takes the name: the
  // mark is there before the first write it stands for.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || file.write(aWhat.toUtf8() + '\n') < 0 || !file.commit()) {
    throw EInt2NodeMapper(QStringLiteral("Cannot write \"%1\", which marks the cache as behind the database while "
                                         "crashes are written: %2")
                              .arg(name, file.errorString()));
  }
}

bool CacheMarkedStale(const QString& aCacheFile, QString* aWhat) {
  QFile file(CacheStaleMarkName(aCacheFile));
  if (!file.exists()) return false;
  if (aWhat) {
    aWhat->clear();
    // A few bytes are enough for the name of an operation.
    if (file.open(QIODevice::ReadOnly)) *aWhat = QString::fromUtf8(file.read(200)).section(u'\n', 0, 0).trimmed();
  }
  return true;
}

bool ClearCacheStaleMark(const QString& aCacheFile) {
  const QString name = CacheStaleMarkName(aCacheFile);
  return QFile::remove(name) || !QFileInfo::exists(name);
}
