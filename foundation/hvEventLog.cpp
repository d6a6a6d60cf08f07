#include "hvEventLog.h"

#include "hvFilesAndURLs.h"

void ThvEventLog::hvLogString(const QString& aMessage, const QString& aExceptionId, int aLogLevel,
                              int aCategoryType, int aMessageType) {
  const int level = aMessageType == qvEventIdException ? static_cast<int>(EVENTLOG_ERROR_TYPE) : aLogLevel;
  LogString(aMessage, aExceptionId, aMessageType, aCategoryType, level);
}

void ThvEventLog::hvLogException(const QString& aMessage, const std::exception& aException,
                                 int aCategoryType, const QString& aExceptionId) {
  LogException(aMessage, aException, aExceptionId, aCategoryType);
}

void DoCreateEventLog() {
  try {
    ThvFiles::AssureInit();
    gApplicationEventLogName = ghvFiles->HVOInstanceName();
    ThvEventLog log;
    log.CreateCustomEventLog();
  } catch (const std::exception& e) {
    ThvEventLog::hvLogException(QStringLiteral("DoCreateEventLog"), e, 1, QStringLiteral("DoCreateEventLog"));
  }
}

void hvEventLogInitialization() {
  DoCreateEventLog();
}

void hvEventLogFinalization() {}
