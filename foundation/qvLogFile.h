#pragma once

#include <foundation/qvCriticalSection.h>
#include <foundation/qvExceptions.h>
#include <foundation/qvLogBase.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QFile;
class TStrings;

QV_DECLARE_EXCEPTION(EqvLogFile, EqvException)

// The statement with every password masked: the secret after IDENTIFIED BY
// or PASSWORD (quoted as '...', E'...', $$...$$ or $tag$...$tag$), and the
// value of PWD= or Password= in a connection string, become "***".
QString qvMaskSqlSecrets(const QString& aSQL);

// Two plain-text logs per day in one folder: the status log
// stat<yyyymmdd>.log of CSV lines filtered by the reporting level, and the
// SQL log sql<yyyymmdd>.log of statements (passwords masked). Lines end in
// CR LF. The logs report their own failures to the event log.
class TqvLogFile : public TObject {
public:
  using TStatusLineEvent = std::function<void(TslLevel aLevel, const QString& aLine)>;
  using TSqlLineEvent = std::function<void(const QString& aLine)>;

  TqvLogFile();
  ~TqvLogFile() override;
  TqvLogFile(const TqvLogFile&) = delete;
  TqvLogFile& operator=(const TqvLogFile&) = delete;

  // The time of the last status line (0 until the first).
  TDateTime EntryStartTime() const { return FEntryStartTime; }
  TslLevel StatusReportingLevel() const { return FStatusReportingLevel; }
  void SetStatusReportingLevel(TslLevel aLevel) { FStatusReportingLevel = aLevel; }
  // Whether AddToStatusLog records a line of aLevel now: lets a caller skip
  // building a line nobody reads.
  bool ReportsStatus(TslLevel aLevel) const {
    return FStatusReportingLevel != slNone && aLevel >= FStatusReportingLevel;
  }
  // The names of the current day's files (empty before SetLogFilePath).
  QString StatLogFN() const;
  QString SQLLogFN() const;

  // Called under the log's lock on the writing thread after a line is
  // written.
  void SetOnWriteStatusLogLine(TStatusLineEvent aEvent) { FOnWriteStatusLogLine = std::move(aEvent); }
  void SetOnWriteSqlLogLine(TSqlLineEvent aEvent) { FOnWriteSqlLogLine = std::move(aEvent); }

  // Creates the folder, opens today's logs and writes a header line to the
  // status log; then the reporting level becomes aStatusReportingLevel.
  // Raises EqvLogFile "SetLogFilePath("path")" (level unchanged) on failure.
  void SetLogFilePath(const QString& aLogFilePath, TslLevel aStatusReportingLevel);

  // One status line when aStatusLevel reaches the reporting level. Opening
  // the day's files is retried on every line while it fails, and its
  // failure is raised (EqvLogFile) once until an opening succeeds or the day
  // changes; any other failure is reported to the event log and swallowed.
  // Before SetLogFilePath nothing is written but the callback still runs.
  void AddToStatusLog(TslLevel aStatusLevel, const QString& aMessage, TObject* aObject = nullptr);
  // "[Object.Method "Identifier"] (Area) Message" (parts left out when empty).
  void AddToStatusLog(TslLevel aStatusLevel, const QString& aObjectName,
                      const QString& aMethodName, const QString& aIdentifier,
                      const QString& aArea, const QString& aMessage, TObject* aObject = nullptr);
  // The statement as one line (passwords masked), unless the level is
  // slNone; rolls over at midnight like the status log; never raises
  // (failures go to the event log).
  void AddToSQLLog(const QString& iSQL);
  // A status line at slException: aString, a blank and the plain flattened
  // chain without line breaks.
  void WriteExceptionToStatLog(const QString& aString, const std::exception& aException);
  void StartEntryTimer();

  QString ClassName() const override { return QStringLiteral("TqvLogFile"); }

protected:
  // The version item of each line; empty here.
  virtual QString GetLogVersion();
  // Each receives a list of 11 "*" items and overwrites those it knows.
  virtual void GetStatusLogHeaderFields(TStrings& aFields);
  // Also restarts the entry timer.
  virtual void GetStatusLogLineFields(TslLevel aStatusLevel, const QString& aMessage,
                                      TObject* aObject, TStrings& aFields);

private:
  QString FileName(const QString& aPrefix) const;
  void DayCheck();
  void InternalOpenLogs();
  void InternalCloseLogs();
  void WriteLine(QFile& aFile, const QString& aLine);

  TDateTime FEntryStartTime = 0;
  TslLevel FStatusReportingLevel = slImportant;
  QString mLogFilePath;
  QString mLogSuffix;
  std::unique_ptr<QFile> mStatusLog;
  std::unique_ptr<QFile> mSqlLog;
  bool mLogsOpen = false;
  bool mOpenFailureRaised = false;
  TqvCriticalSection mCS{QStringLiteral("qvLogFile")};
  TStatusLineEvent FOnWriteStatusLogLine;
  TSqlLineEvent FOnWriteSqlLogLine;
};

// The process's log (empty until a program stores its own there).
extern std::unique_ptr<TqvLogFile> gLogFile;
