#include "qvEventLog.h"

#include <foundation/qvExceptionsUtil.h>
#include <platform/folders/Folders.h>
#include <platform/registry/Registry.h>

#include <QFileInfo>

#include <cstdlib>

namespace {

QString EventLogFileName() {
  const char* file = std::getenv("QVPRISM_EVENTLOG_FILE");
  if (file && *file) return QFileInfo(QString::fromLocal8Bit(file)).absoluteFilePath();
  return QStringLiteral("/dev/log");
}

}  // namespace

QString gApplicationEventLogName = QStringLiteral("QvPrism");

void qvEventLogInitialization() { gApplicationEventLogName = QStringLiteral("QvPrism"); }

void qvEventLogFinalization() { gApplicationEventLogName.clear(); }

TqvEventLogger::TqvEventLogger(const QString& Name) : FName(Name) {}

TqvEventLogger::~TqvEventLogger() = default;

void TqvEventLogger::LogMessage(const QString& aMessage, const QString& aExceptionId,
                                int aEventType, int aCategory, int aMessageType) {
  if (!FEventLog) {
    try {
      FEventLog = std::make_unique<TEventSource>(FName);
    } catch (const std::exception& e) {
      throw EqvEventLog(QStringLiteral("LogMessage RegisterEventSource"), &e);
    }
  }
  if (aExceptionId.isEmpty())
    FEventLog->Report(aEventType, aCategory, static_cast<std::uint32_t>(aMessageType), {aMessage});
  else
    FEventLog->Report(aEventType, aCategory, static_cast<std::uint32_t>(aMessageType + 2),
                      {aMessage, FName, aExceptionId});
}

TqvEventLog::TqvEventLog()
    : fEventLogBaseName(QStringLiteral("QvPrism")),
      FEventLogRegPath(QStringLiteral("System\\CurrentControlSet\\Services\\EventLog\\") +
                       fEventLogBaseName),
      // The program renders its own events, and its events go to the file
      // the event log writes (syslog's socket unless a file is configured):
      // the registration names both by their real paths.
      FMessageLookupDLL(folders::RunningProgramFile()),
      FEventLogFN(EventLogFileName()) {}

void TqvEventLog::LogString(const QString& aMessage, const QString& aExceptionId,
                            int aMessageType, int aCategoryType, int aLogLevel) {
  try {
    TqvEventLogger logger(gApplicationEventLogName);
    logger.LogMessage(aMessage, aExceptionId, aLogLevel, aCategoryType, aMessageType);
  } catch (...) {
    // Reporting never raises: the event log is where failures end up.
  }
}

void TqvEventLog::LogException(const QString& aMessage, const std::exception& aException,
                               const QString& aExceptionId, int aCategoryType) {
  try {
    LogString(aMessage + QStringLiteral(": ") + ExceptionSimpleFormat(&aException, false),
              aExceptionId, qvEventIdException, aCategoryType, EVENTLOG_ERROR_TYPE);
  } catch (...) {
  }
}

void TqvEventLog::CreateBaseEventLog() {
  try {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(FEventLogRegPath)) return;
    reg.SetAccess(KEY_WRITE);
    if (!reg.OpenKey(FEventLogRegPath, true)) return;
    DoRegSetSZ(reg, QStringLiteral("DisplayNameFile"), FMessageLookupDLL);
    DoRegSetDWORD(reg, QStringLiteral("DisplayNameID"), 100);
    DoRegSetSZ(reg, QStringLiteral("File"), FEventLogFN);
    DoRegSetDWORD(reg, QStringLiteral("MaxSize"), 2097152);
    DoRegSetSZ(reg, QStringLiteral("PrimaryModule"), fEventLogBaseName);
    DoRegSetDWORD(reg, QStringLiteral("Retention"), 0);
    reg.CloseKey();
  } catch (const std::exception& e) {
    throw EqvEventLog(QStringLiteral("CreateBaseEventLog"), &e);
  }
}

void TqvEventLog::CreateApplicationEventLog(const QString& aName) {
  try {
    CreateBaseEventLog();
    const QString path = FEventLogRegPath + u'\\' + aName;
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(path)) return;
    reg.SetAccess(KEY_WRITE);
    if (!reg.OpenKey(path, true))
      throw EqvEventLog(QStringLiteral("Cannot create the key ") + path);
    DoRegSetSZ(reg, QStringLiteral("CategoryMessageFile"), FMessageLookupDLL);
    DoRegSetSZ(reg, QStringLiteral("EventMessageFile"), FMessageLookupDLL);
    DoRegSetDWORD(reg, QStringLiteral("CategoryCount"), 16);
    DoRegSetDWORD(reg, QStringLiteral("TypesSupported"), 7);
    reg.CloseKey();
  } catch (const std::exception& e) {
    throw EqvEventLog(QStringLiteral("CreateApplicationEventLog"), &e);
  }
}

void TqvEventLog::CreateCustomEventLog() { CreateApplicationEventLog(gApplicationEventLogName); }

void TqvEventLog::DoRegSetSZ(TRegistry& aKey, const QString& aName, const QString& aValue) {
  aKey.WriteExpandString(aName, aValue);
}

void TqvEventLog::DoRegSetDWORD(TRegistry& aKey, const QString& aName, int aValue) {
  aKey.WriteInteger(aName, aValue);
}
