// Design note: the daily logs.
//
// States: no folder (before SetLogFilePath: lines reach the callbacks only),
// closed (folder set, files not open), open (both files open for mLogSuffix's
// day). DayCheck moves closed -> open, and open -> closed -> open when the
// date differs from mLogSuffix; InternalCloseLogs moves open -> closed.
// Invariants:
//  1. mLogsOpen is true only while both files are open: a failed opening
//     closes what it opened, so the next write tries again.
//  2. mOpenFailureRaised is set when an opening failure was raised to a
//     status-log caller and cleared by the next successful opening or a new
//     day, so a folder that stays unwritable raises once, not on every line.
//  3. Every write, opening and closing holds mCS (re-entrant).

#include "qvLogFile.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvEventLog.h>
#include <foundation/qvExceptionsUtil.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

std::unique_ptr<TqvLogFile> gLogFile;

namespace {

constexpr int kFieldCount = 11;

void ReportError(const QString& aMessage, const QString& aIdText) {
  TqvEventLog::LogString(aMessage, aIdText, qvEventIdMessage, qvEventCategory,
                         EVENTLOG_ERROR_TYPE);
}

QString Quoted(const QString& aText) { return u'"' + aText + u'"'; }

void FillStars(TStringList& aFields) {
  for (int i = 0; i < kFieldCount; ++i) aFields.Add(QStringLiteral("*"));
}

std::unique_ptr<QFile> OpenLog(const QString& aFileName, bool aBlankLineWhenAppending,
                               const QString& aAppendText, const QString& aRewriteText) {
  auto file = std::make_unique<QFile>(aFileName);
  const bool exists = file->exists();
  if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
    const Exception cause(file->errorString());
    throw EqvLogFile((exists ? aAppendText : aRewriteText) + Quoted(aFileName), &cause);
  }
  if (exists && aBlankLineWhenAppending) file->write("\r\n");
  return file;
}

}  // namespace

QString qvMaskSqlSecrets(const QString& aSQL) {
  // A string constant in any of PostgreSQL's spellings: E'...' (backslash
  // escapes), '...' and dollar quoting ($$...$$, $tag$...$tag$). An
  // unterminated one runs to the end, so a cut-off secret is masked too.
  static const QString literal = QStringLiteral(
      R"(E'(?:[^'\\]|\\[\s\S]|'')*'?|'(?:[^']|'')*'?|(?<tag>\$(?:[A-Za-z_]\w*)?\$)[\s\S]*?(?:\k<tag>|\z))");
  static const QRegularExpression identifiedBy(
      QStringLiteral(R"((\bIDENTIFIED\s+BY\s+)("(?:[^"]|"")*"?|)") + literal + QStringLiteral(R"(|[^\s;]+))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression password(QStringLiteral(R"((\bPASSWORD\s+)()") + literal + u')',
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression connection(
      QStringLiteral(R"((\b(?:PWD|Password)\s*=\s*)(\{(?:[^}]|\}\})*\}?|"(?:[^"]|"")*"?|'(?:[^']|'')*'?|[^;"']*))"),
      QRegularExpression::CaseInsensitiveOption);
  QString result = aSQL;
  result.replace(identifiedBy, QStringLiteral("\\1***"));
  result.replace(password, QStringLiteral("\\1***"));
  result.replace(connection, QStringLiteral("\\1***"));
  return result;
}

TqvLogFile::TqvLogFile() = default;

TqvLogFile::~TqvLogFile() { InternalCloseLogs(); }

QString TqvLogFile::FileName(const QString& aPrefix) const {
  if (mLogFilePath.isEmpty() || mLogSuffix.isEmpty()) return QString();
  return QDir::cleanPath(mLogFilePath) + u'/' + aPrefix + mLogSuffix + QStringLiteral(".log");
}

QString TqvLogFile::StatLogFN() const { return FileName(QStringLiteral("stat")); }

QString TqvLogFile::SQLLogFN() const { return FileName(QStringLiteral("sql")); }

void TqvLogFile::SetLogFilePath(const QString& aLogFilePath, TslLevel aStatusReportingLevel) {
  try {
    TqvEventLog::LogString(QStringLiteral("TqvLogFile.SetLogFilePath ") + Quoted(aLogFilePath),
                           QString(), qvEventIdMessage, qvEventCategory,
                           EVENTLOG_INFORMATION_TYPE);
    QvAssert(!aLogFilePath.isEmpty(), QStringLiteral("SetLogFilePath - No log file path specified"));
    TCriticalSectionGuard guard(mCS);
    if (!QDir().mkpath(aLogFilePath))
      throw EqvLogFile(QStringLiteral("Cannot create the folder ") + Quoted(aLogFilePath));
    InternalCloseLogs();
    mLogFilePath = aLogFilePath;
    mLogSuffix.clear();
    mOpenFailureRaised = false;
    DayCheck();
    TStringList fields;
    FillStars(fields);
    GetStatusLogHeaderFields(fields);
    WriteLine(*mStatusLog, fields.CommaText());
  } catch (const std::exception& e) {
    throw EqvLogFile(QStringLiteral("SetLogFilePath(") + Quoted(aLogFilePath) + u')', &e);
  }
  FStatusReportingLevel = aStatusReportingLevel;
}

void TqvLogFile::DayCheck() {
  TCriticalSectionGuard guard(mCS);
  const QString today = FormatDateTime(QStringLiteral("yyyymmdd"), Now());
  if (today != mLogSuffix) {
    InternalCloseLogs();
    mLogSuffix = today;
    mOpenFailureRaised = false;
    InternalOpenLogs();
  } else if (!mLogsOpen) {
    InternalOpenLogs();
  }
}

void TqvLogFile::InternalOpenLogs() {
  TCriticalSectionGuard guard(mCS);
  if (mLogsOpen) {
    ReportError(QStringLiteral("Called with logs already open"),
                QStringLiteral("TqvLogFile.InternalOpenLogs"));
    return;
  }
  const QString statName = StatLogFN();
  const QString sqlName = SQLLogFN();
  TqvFileMode fileMode;
  fileMode.AcquireShareDenyWrite();
  const auto restoreMode = qScopeGuard([&fileMode] { fileMode.Release(); });
  try {
    mStatusLog = OpenLog(statName, true, QStringLiteral("Status Log append "),
                         QStringLiteral("Stats Log rewrite + "));
    mSqlLog = OpenLog(sqlName, false, QStringLiteral("SQL Log append "),
                      QStringLiteral("SQL Log rewrite "));
  } catch (const std::exception& e) {
    mStatusLog.reset();
    mSqlLog.reset();
    const QString text = QStringLiteral("InternalOpenLogs( ") + Quoted(statName) +
                         QStringLiteral(", ") + Quoted(sqlName) + QStringLiteral(" )");
    if (!mOpenFailureRaised) ReportError(text, QStringLiteral("InternalOpenLogs"));
    throw EqvLogFile(text, &e);
  }
  mLogsOpen = true;
  mOpenFailureRaised = false;
}

void TqvLogFile::InternalCloseLogs() {
  TCriticalSectionGuard guard(mCS);
  if (!mLogsOpen) return;
  mLogsOpen = false;
  try {
    mStatusLog.reset();
    mSqlLog.reset();
  } catch (...) {
    ReportError(QStringLiteral("Exception closing log files"),
                QStringLiteral("TqvLogFile.InternalCloseLogs"));
  }
}

void TqvLogFile::WriteLine(QFile& aFile, const QString& aLine) {
  const QByteArray bytes = aLine.toUtf8() + "\r\n";
  if (aFile.write(bytes) != bytes.size() || !aFile.flush()) {
    const Exception cause(aFile.errorString());
    throw EqvLogFile(QStringLiteral("Cannot write to ") + Quoted(aFile.fileName()), &cause);
  }
}

void TqvLogFile::AddToStatusLog(TslLevel aStatusLevel, const QString& aMessage,
                                TObject* aObject) {
  if (!ReportsStatus(aStatusLevel)) return;
  TCriticalSectionGuard guard(mCS);
  if (!mLogFilePath.isEmpty()) {
    try {
      DayCheck();
    } catch (const std::exception&) {
      if (mOpenFailureRaised) return;
      mOpenFailureRaised = true;
      throw;
    }
  }
  try {
    TStringList fields;
    FillStars(fields);
    GetStatusLogLineFields(aStatusLevel, aMessage, aObject, fields);
    const QString line = fields.CommaText();
    if (mLogsOpen) WriteLine(*mStatusLog, line);
    if (FOnWriteStatusLogLine) FOnWriteStatusLogLine(aStatusLevel, line);
  } catch (const std::exception&) {
    ReportError(QStringLiteral("TqvLogFile.AddToStatLog: ") + Quoted(aMessage),
                QStringLiteral("TqvLogFile.AddToStatusLog"));
  }
}

void TqvLogFile::AddToStatusLog(TslLevel aStatusLevel, const QString& aObjectName,
                                const QString& aMethodName, const QString& aIdentifier,
                                const QString& aArea, const QString& aMessage,
                                TObject* aObject) {
  QString message = QStringLiteral("[");
  if (!aObjectName.isEmpty()) message += aObjectName + u'.';
  message += aMethodName;
  message += aIdentifier.isEmpty() ? QStringLiteral("]")
                                   : QStringLiteral(" ") + Quoted(aIdentifier) + u']';
  if (!aArea.isEmpty()) message += QStringLiteral(" (") + aArea + u')';
  message += u' ' + aMessage;
  AddToStatusLog(aStatusLevel, message, aObject);
}

void TqvLogFile::AddToSQLLog(const QString& iSQL) {
  if (FStatusReportingLevel == slNone) return;
  TCriticalSectionGuard guard(mCS);
  const QString line = qvMaskSqlSecrets(iSQL);
  try {
    if (!mLogFilePath.isEmpty()) {
      DayCheck();
      WriteLine(*mSqlLog, line);
    }
    if (FOnWriteSqlLogLine) FOnWriteSqlLogLine(line);
  } catch (const std::exception& e) {
    // The statement stays out of the event log: only why writing failed.
    if (!mOpenFailureRaised)
      ReportError(QStringLiteral("TqvLogFile.AddToSQLLog: ") +
                      ExceptionSimpleFormat(&e, false).simplified(),
                  QStringLiteral("TqvLogFile.AddToSQLLog"));
  }
}

void TqvLogFile::WriteExceptionToStatLog(const QString& aString, const std::exception& aException) {
  QString message = aString + u' ' + ExceptionSimpleFormat(&aException, false);
  message.remove(u'\r');
  message.remove(u'\n');
  AddToStatusLog(slException, message);
}

void TqvLogFile::StartEntryTimer() { FEntryStartTime = Now(); }

QString TqvLogFile::GetLogVersion() { return QString(); }

void TqvLogFile::GetStatusLogHeaderFields(TStrings& aFields) {
  const QString names[kFieldCount] = {
      QStringLiteral("LogVersion"),         QStringLiteral("SystemDateTime"),
      QStringLiteral("StatusLevel"),        QStringLiteral("Message"),
      QStringLiteral("PhysicalVirtualMemoryKb"), QStringLiteral("AvailableVirtualMemoryKb"),
      QStringLiteral("PhysicalMemoryKb"),   QStringLiteral("AvailableMemoryKb"),
      QStringLiteral("MemoryLoad"),         QStringLiteral("MemSize"),
      QStringLiteral("MillisecondsSinceLastEntry")};
  for (int i = 0; i < kFieldCount; ++i) aFields.SetStrings(i, names[i]);
}

void TqvLogFile::GetStatusLogLineFields(TslLevel aStatusLevel, const QString& aMessage,
                                        TObject* /*aObject*/, TStrings& aFields) {
  const TDateTime now = Now();
  // 64-bit: the first line after start counts from the date origin (about
  // 4 * 10^12 ms).
  const std::int64_t elapsed = DateTimeToMSecs(now) - DateTimeToMSecs(FEntryStartTime);
  aFields.SetStrings(0, GetLogVersion());
  aFields.SetStrings(1, qvDateTimeToUSStr(true, now));
  aFields.SetStrings(2, TslLevelName(aStatusLevel));
  aFields.SetStrings(3, aMessage);
  aFields.SetStrings(10, QString::number(elapsed));
  FEntryStartTime = now;
}
