#pragma once

#include <foundation/qvEventLog.h>

#include <QString>

#include <exception>

// The product's event log: its source is named after the instance
// ("hvo" + instance word, see hvFilesAndURLs).
class ThvEventLog : public TqvEventLog {
public:
  // TqvEventLog::LogString, except that message type 258 is logged with the
  // error event type. Never raises.
  static void hvLogString(const QString& aMessage, const QString& aExceptionId, int aLogLevel,
                          int aCategoryType, int aMessageType);
  // TqvEventLog::LogException. Never raises.
  static void hvLogException(const QString& aMessage, const std::exception& aException,
                             int aCategoryType, const QString& aExceptionId);

  QString ClassName() const override { return QStringLiteral("ThvEventLog"); }
};

// Makes sure the layout object exists, names the application's event source
// after the instance (gApplicationEventLogName) and registers it. Never
// raises: a failure (a refused registration included) goes to the event log.
void DoCreateEventLog();

// Unit initialisation: DoCreateEventLog. The finalisation does nothing.
void hvEventLogInitialization();
void hvEventLogFinalization();
