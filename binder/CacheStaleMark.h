#pragma once

// The cache file's mark that the database may hold writes the cache does
// not. The window sets it before an assignment, auto-map or merge writes
// anything and takes it away once the cache has been saved after them: a
// program killed in between leaves it, and the next start reads the crash
// figures again instead of showing the cache's. The mark is a small file
// beside the cache ("IntCache.stale" for "IntCache.xml") holding what was
// writing, on one line.

#include <QString>

// Raises EInt2NodeMapper when the mark cannot be written (the caller then
// writes nothing); it is on the disk when this returns.
void MarkCacheStale(const QString& aCacheFile, const QString& aWhat);
// Whether the mark is there; aWhat gets what was writing when it was set
// ("" when the mark names nothing).
bool CacheMarkedStale(const QString& aCacheFile, QString* aWhat = nullptr);
// Takes the mark away; false when it is still there.
bool ClearCacheStaleMark(const QString& aCacheFile);
QString CacheStaleMarkName(const QString& aCacheFile);
