#include "qvLogBase.h"

#include <atomic>

QString TslLevelName(TslLevel aLevel) {
  switch (aLevel) {
    case slDetail: return QStringLiteral("Detail");
    case slDebug: return QStringLiteral("Debug");
    case slInfo: return QStringLiteral("Info");
    case slImportant: return QStringLiteral("Important");
    case slWarning: return QStringLiteral("Warning");
    case slError: return QStringLiteral("Error");
    case slException: return QStringLiteral("Exception");
    case slNone: return QStringLiteral("None");
  }
  Q_ASSERT(false);
  return QString();
}

namespace {
std::atomic<TslLevel> gLogLevel{slImportant};
}  // namespace

TslLevel GlobalLogLevel() { return gLogLevel.load(std::memory_order_relaxed); }
void SetGlobalLogLevel(TslLevel aLevel) { gLogLevel.store(aLevel, std::memory_order_relaxed); }
