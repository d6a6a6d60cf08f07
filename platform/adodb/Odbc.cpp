#include "OdbcPrivate.h"

#include "OdbcTypeMap.h"
#include "ParamBinding.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstring>

#include <dlfcn.h>

namespace odbc {

namespace {

// SQLite counts every allocation in process-wide statistics kept behind a
// mutex, and its ODBC driver allocates (and frees) a string for each value
// it reads: a fifth of the driver's work on a large result. Nothing in this
// process reads the statistics, so they are switched off before the driver
// first starts SQLite (later the library refuses the change, harmlessly).
// The library is found at run time: a program that never opens an SQLite
// database needs no build dependency on it, and loading it is all it costs.
void SkipSqliteAllocationStatistics() {
  void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) return;  // no SQLite here; kept loaded otherwise, so the setting stays
  using TConfig = int (*)(int, ...);
  constexpr int kConfigMemStatus = 9;  // SQLITE_CONFIG_MEMSTATUS, fixed by SQLite's interface
  if (const auto config = reinterpret_cast<TConfig>(dlsym(library, "sqlite3_config"))) config(kConfigMemStatus, 0);
}

// A driver's message as a person reads it, with no control character but
// the line break: a tab that indents a line goes, any other becomes a
// blank (PostgreSQL's "Connection refused\n\tIs the server running ..."
// reaches us as "Connection refused\tIs the server running ...").
QString ReadableDriverText(const QString& aText) {
  // CR LF and a lone CR end a line as LF does.
  const QString lines = QString(aText).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
  QString text;
  text.reserve(lines.size());
  for (const QChar c : lines) {
    if (c == u'\n' || c.unicode() >= 0x20) {
      text += c;
    } else if (c != u'\t' || (!text.isEmpty() && !text.endsWith(u'\n'))) {
      text += u' ';
    }
  }
  return text.trimmed();
}

}  // namespace

SQLHENV Environment() {
  static SQLHENV env = [] {
    SkipSqliteAllocationStatistics();
    SQLHENV handle = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
      throw EADOError(QStringLiteral("The ODBC driver manager could not be started"));
    SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return handle;
  }();
  return env;
}

TADOErrors ReadDiagnostics(SQLSMALLINT aHandleType, SQLHANDLE aHandle) {
  TADOErrors errors;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    std::vector<SQLWCHAR> message(1024);
    SQLRETURN r = SQLGetDiagRecW(aHandleType, aHandle, record, state, &native, message.data(),
                                 static_cast<SQLSMALLINT>(message.size()), &length);
    if (r == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
      message.resize(static_cast<size_t>(length) + 1);
      r = SQLGetDiagRecW(aHandleType, aHandle, record, state, &native, message.data(),
                         static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (!SQL_SUCCEEDED(r)) break;
    TADOError error;
    error.SQLState = FromW(state, 5);
    error.NativeError = native;
    const qsizetype shown = std::min<qsizetype>(length, static_cast<qsizetype>(message.size()) - 1);
    error.Description = ReadableDriverText(FromW(message.data(), shown));
    error.Source = QStringLiteral("ODBC");
    errors.append(error);
  }
  return errors;
}

}  // namespace odbc

// --- connection state ---

void TADOConnection::Impl::RequireOpen() const {
  if (!Connected) throw EADOError(QStringLiteral("Connection is not open"));
}

bool TADOConnection::Impl::IsDead() const {
  if (!Connected) return true;
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!SQL_SUCCEEDED(SQLGetConnectAttr(Dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
    return false;
  return dead == SQL_CD_TRUE;
}

void TADOConnection::Impl::Raise(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aResult,
                                 const QString& aWhat) {
  TADOErrors errors = odbc::ReadDiagnostics(aHandleType, aHandle);
  QStringList texts;
  bool lost = false;
  for (const TADOError& error : errors) {
    texts.append(error.Description);
    lost = lost || IsConnectionLostState(error.SQLState);
  }
  if (aHandleType != SQL_HANDLE_ENV && Connected) lost = lost || IsDead();
  if (texts.isEmpty())
    texts.append(QStringLiteral("%1 failed (ODBC return code %2)").arg(aWhat).arg(aResult));
  if (TAsyncOutcome* deferred = Deferred()) deferred->Errors = errors;
  else Errors = errors;
  throw EADOError(texts.join(u'\n'), std::move(errors), lost);
}

void TADOConnection::Impl::ReportInfo(SQLSMALLINT aHandleType, SQLHANDLE aHandle) {
  if (TAsyncOutcome* deferred = Deferred()) {
    // The handler belongs to the caller's thread; it may even change while
    // the worker runs, so the messages are kept whether it is set or not.
    TADOErrors messages = odbc::ReadDiagnostics(aHandleType, aHandle);
    if (!messages.isEmpty()) deferred->InfoMessages.push_back(std::move(messages));
    return;
  }
  if (!Self.OnInfoMessage) return;
  const TADOErrors messages = odbc::ReadDiagnostics(aHandleType, aHandle);
  if (!messages.isEmpty()) Self.OnInfoMessage(Self, messages);
}

void TADOConnection::Impl::Check(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aResult,
                                 const QString& aWhat) {
  if (aResult == SQL_SUCCESS || aResult == SQL_NO_DATA) return;
  if (aResult == SQL_SUCCESS_WITH_INFO) {
    ReportInfo(aHandleType, aHandle);
    return;
  }
  Raise(aHandleType, aHandle, aResult, aWhat);
}

void TADOConnection::Impl::SetAutoCommit(bool aOn) {
  const SQLRETURN r = SQLSetConnectAttr(
      Dbc, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(aOn ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
  Check(SQL_HANDLE_DBC, Dbc, r, QStringLiteral("SQLSetConnectAttr(SQL_ATTR_AUTOCOMMIT)"));
}

namespace odbc {

// --- statements ---

TStatement::TStatement(TADOConnection::Impl& aConnection) : mConnection(aConnection) {
  aConnection.RequireOpen();
  const SQLRETURN r = SQLAllocHandle(SQL_HANDLE_STMT, aConnection.Dbc, &mHandle);
  if (!SQL_SUCCEEDED(r)) aConnection.Raise(SQL_HANDLE_DBC, aConnection.Dbc, r, QStringLiteral("SQLAllocHandle"));
}

TStatement::~TStatement() {
  if (mHandle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, mHandle);
}

void TStatement::SetTimeout(int aSeconds) {
  const SQLRETURN r = SQLSetStmtAttr(
      mHandle, SQL_ATTR_QUERY_TIMEOUT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(aSeconds, 0))), 0);
  // A driver without time-outs answers "option value changed" (01S02) or
  // "optional feature not implemented"; the command then runs without one.
  if (!SQL_SUCCEEDED(r)) (void)ReadDiagnostics(SQL_HANDLE_STMT, mHandle);
}

TActiveScope::TActiveScope(TStatement& aStatement) : mConnection(aStatement.Connection()) {
  std::lock_guard lock(mConnection.ActiveLock);
  mConnection.Active = aStatement.Handle();
}

TActiveScope::~TActiveScope() {
  std::lock_guard lock(mConnection.ActiveLock);
  mConnection.Active = SQL_NULL_HSTMT;
}

// --- parameters ---

namespace {

void BindOne(TStatement& aStatement, SQLUSMALLINT aNumber, const TParameter& aParameter,
             TBoundParameters& aBound) {
  TParamBinding binding = BindingOf(aParameter);
  SQLLEN& indicator = aBound.Indicators[aNumber - 1];
  indicator = binding.IsNull ? SQL_NULL_DATA : static_cast<SQLLEN>(binding.Bytes.size());
  // Text ends in a terminator the length leaves out; an empty value still
  // needs a buffer to point at.
  if (binding.CType == SQL_C_WCHAR || binding.Bytes.empty())
    binding.Bytes.resize(binding.Bytes.size() + sizeof(SQLWCHAR));
  aBound.Buffers.push_back(std::move(binding.Bytes));
  std::vector<char>& buffer = aBound.Buffers.back();
  const SQLRETURN r = SQLBindParameter(aStatement.Handle(), aNumber, SQL_PARAM_INPUT, binding.CType,
                                       binding.SqlType, binding.Size, binding.Digits, buffer.data(),
                                       static_cast<SQLLEN>(buffer.size()), &indicator);
  aStatement.Check(r, QStringLiteral("SQLBindParameter(%1)").arg(aParameter.Name()));
}

}  // namespace

namespace {

// psqlODBC's own connection attributes: its UseDeclareFetch and Fetch
// options, which it reads per statement at execution.
constexpr SQLINTEGER kPgUseDeclareFetch = 65539;
constexpr SQLINTEGER kPgFetch = 65541;

bool IsPsqlOdbc(SQLHDBC aDbc) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoA(aDbc, SQL_DRIVER_NAME, name, sizeof name, &length))) return false;
  return QByteArrayView(reinterpret_cast<const char*>(name)).startsWith("psqlodbc");
}

bool SetPgOption(SQLHDBC aDbc, SQLINTEGER aOption, SQLINTEGER aValue) {
  const SQLRETURN r =
      SQLSetConnectAttr(aDbc, aOption, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(aValue)), SQL_IS_INTEGER);
  if (!SQL_SUCCEEDED(r)) (void)ReadDiagnostics(SQL_HANDLE_DBC, aDbc);
  return SQL_SUCCEEDED(r);
}

// A server cursor for one statement's execution: on, and back off when the
// statement has been sent (the driver decided per statement by then).
class TStreamScope {
public:
  TStreamScope(TADOConnection::Impl& aConnection, bool aStreamed)
      : mDbc(aConnection.Dbc), mOn(aStreamed && aConnection.ReadsWholeResults) {
    if (!mOn) return;
    SQLINTEGER fetch = 0;
    if (SQL_SUCCEEDED(SQLGetConnectAttr(mDbc, kPgFetch, &fetch, SQL_IS_INTEGER, nullptr))) mFetch = fetch;
    mOn = SetPgOption(mDbc, kPgFetch, kFetchBlockRows) && SetPgOption(mDbc, kPgUseDeclareFetch, 1);
  }
  ~TStreamScope() {
    if (!mOn) return;
    SetPgOption(mDbc, kPgUseDeclareFetch, 0);
    if (mFetch > 0) SetPgOption(mDbc, kPgFetch, mFetch);
  }
  TStreamScope(const TStreamScope&) = delete;
  TStreamScope& operator=(const TStreamScope&) = delete;

private:
  SQLHDBC mDbc;
  bool mOn;
  SQLINTEGER mFetch = 0;
};

}  // namespace

bool DriverReadsWholeResults(SQLHDBC aDbc) {
  if (!IsPsqlOdbc(aDbc)) return false;
  SQLINTEGER declareFetch = 0;
  const SQLRETURN r = SQLGetConnectAttr(aDbc, kPgUseDeclareFetch, &declareFetch, SQL_IS_INTEGER, nullptr);
  if (!SQL_SUCCEEDED(r)) {
    (void)ReadDiagnostics(SQL_HANDLE_DBC, aDbc);
    return false;
  }
  return declareFetch == 0;
}

void TPreparedStatement::Drop() {
  if (Statement && (!Statement->Connection().Connected || Statement->Connection().Opens != Opens))
    Statement->Abandon();
  Statement.reset();
  Text.clear();
}

void Keep(TExecution& aExecution, TPreparedStatement& aPrepared) {
  if (!aExecution.Statement) return;
  const SQLHSTMT h = aExecution.Statement->Handle();
  if (!SQL_SUCCEEDED(SQLFreeStmt(h, SQL_CLOSE)) || !SQL_SUCCEEDED(SQLFreeStmt(h, SQL_RESET_PARAMS))) {
    (void)ReadDiagnostics(SQL_HANDLE_STMT, h);
    return;
  }
  aPrepared.Statement = std::move(aExecution.Statement);
}

TExecution Execute(TADOConnection::Impl& aConnection, const QString& aReportText,
                   const QString& aOdbcText, const TParameters* aParameters,
                   const QStringList* aPlaceholders, int aTimeout, bool aSilent, bool aStreamed,
                   TPreparedStatement* aPrepared) {
  aConnection.RequireOpen();
  TADOConnection& self = aConnection.Self;
  if (!aSilent && self.OnWillExecute) self.OnWillExecute(self, aReportText, aParameters);
  TExecution execution;
  bool reused = false;
  if (aPrepared) {
    if (aPrepared->Statement && &aPrepared->Statement->Connection() == &aConnection &&
        aPrepared->Opens == aConnection.Opens && aPrepared->Text == aOdbcText) {
      execution.Statement = std::move(aPrepared->Statement);
      reused = true;
    }
    aPrepared->Drop();
  }
  try {
    if (!execution.Statement) execution.Statement = std::make_unique<TStatement>(aConnection);
    TStatement& statement = *execution.Statement;
    statement.SetTimeout(aTimeout < 0 ? aConnection.CommandTimeout : aTimeout);

    std::vector<const TParameter*> bound;
    if (aPlaceholders) {
      for (const QString& name : *aPlaceholders) {
        const TParameter* parameter = aParameters ? aParameters->FindParam(name) : nullptr;
        if (!parameter) throw EADOError(QStringLiteral("No value given for parameter \"%1\"").arg(name));
        bound.push_back(parameter);
      }
    } else if (aParameters) {
      for (int i = 0; i < aParameters->Count(); ++i) bound.push_back(&(*aParameters)[i]);
    }
    execution.Bound.Indicators.assign(bound.size(), 0);
    execution.Bound.Buffers.reserve(bound.size());
    for (size_t i = 0; i < bound.size(); ++i)
      BindOne(statement, static_cast<SQLUSMALLINT>(i + 1), *bound[i], execution.Bound);

    AskFaultHook("Execute", aReportText, bound);
    SQLRETURN r;
    if (aPrepared) {
      if (!reused)
        statement.Check(SQLPrepareW(statement.Handle(), W(aOdbcText), SQL_NTS), QStringLiteral("SQLPrepare"));
      aPrepared->Text = aOdbcText;
      aPrepared->Opens = aConnection.Opens;
      const TStreamScope stream(aConnection, aStreamed);
      TActiveScope active(statement);
      r = SQLExecute(statement.Handle());
    } else {
      const TStreamScope stream(aConnection, aStreamed);
      TActiveScope active(statement);
      r = SQLExecDirectW(statement.Handle(), W(aOdbcText), SQL_NTS);
    }
    statement.Check(r, aPrepared ? QStringLiteral("SQLExecute") : QStringLiteral("SQLExecDirect"));
    SQLLEN rows = -1;
    if (r != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(statement.Handle(), &rows)))
      execution.RecordsAffected = static_cast<int>(rows);
    else if (r == SQL_NO_DATA)
      execution.RecordsAffected = 0;
    SQLSMALLINT columns = 0;
    if (r != SQL_NO_DATA) SQLNumResultCols(statement.Handle(), &columns);
    execution.HasResult = columns > 0;
  } catch (const EADOError& error) {
    if (!aSilent && self.OnExecuteComplete) self.OnExecuteComplete(self, -1, &error);
    throw;
  }
  if (!aSilent && self.OnExecuteComplete) self.OnExecuteComplete(self, execution.RecordsAffected, nullptr);
  return execution;
}

// --- fetching ---

namespace {

bool IsLongType(SQLSMALLINT aType) {
  return aType == SQL_LONGVARCHAR || aType == SQL_WLONGVARCHAR || aType == SQL_LONGVARBINARY;
}

bool IsFixedType(SQLSMALLINT aType) {
  switch (aType) {
    case SQL_VARCHAR:
    case SQL_WVARCHAR:
    case SQL_VARBINARY:
      return false;
    default:
      return !IsLongType(aType);
  }
}

bool IsCharOrBinaryType(SQLSMALLINT aType) {
  switch (aType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void OutOfRange(const TColumnDef& aColumn) {
  throw EADOError(QStringLiteral("Field '%1': the value is outside the dates this system can hold")
                      .arg(aColumn.Name));
}

}  // namespace

namespace {

// A text attribute of a result column; empty when the driver has none.
QString ColumnText(TStatement& aStatement, SQLUSMALLINT aColumn, SQLUSMALLINT aField) {
  SQLWCHAR text[512] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN r = SQLColAttributeW(aStatement.Handle(), aColumn, aField, text, sizeof text, &length, nullptr);
  if (!SQL_SUCCEEDED(r) || length <= 0) return QString();
  return FromW(text, std::min<qsizetype>(length / 2, 511));
}

}  // namespace

std::vector<TColumnDef> DescribeResult(TStatement& aStatement, std::vector<TFetchColumn>& aFetch) {
  SQLSMALLINT count = 0;
  aStatement.Check(SQLNumResultCols(aStatement.Handle(), &count), QStringLiteral("SQLNumResultCols"));
  std::vector<TColumnDef> columns;
  aFetch.clear();
  const char16_t decimalPoint = DriverDecimalPoint(aStatement.Connection().Dbc);
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    SQLWCHAR name[512] = {};
    SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    aStatement.Check(SQLDescribeColW(aStatement.Handle(), c, name, 512, &nameLength, &sqlType, &size,
                                     &digits, &nullable),
                     QStringLiteral("SQLDescribeCol"));
    SQLLEN isUnsigned = SQL_FALSE;
    SQLColAttributeW(aStatement.Handle(), c, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
    TColumnDef column;
    column.Name = FromW(name, std::min<SQLSMALLINT>(nameLength, 511));
    column.Type = AdoTypeFromOdbcType(sqlType, isUnsigned == SQL_TRUE);
    column.Kind = CellKindOfAdoType(column.Type);
    const bool charOrBinary = IsCharOrBinaryType(sqlType);
    column.Size = static_cast<int>(std::min<SQLULEN>(size, 0x7fffffff));
    column.Precision = charOrBinary ? 0 : column.Size;
    column.Scale = charOrBinary ? 0 : digits;
    column.Attributes = (nullable == SQL_NO_NULLS ? 0 : (adFldIsNullable | adFldMayBeNull)) |
                        (IsLongType(sqlType) ? adFldLong : 0) | (IsFixedType(sqlType) ? adFldFixed : 0);
    column.BaseCatalog = ColumnText(aStatement, c, SQL_DESC_CATALOG_NAME);
    column.BaseSchema = ColumnText(aStatement, c, SQL_DESC_SCHEMA_NAME);
    column.BaseTable = ColumnText(aStatement, c, SQL_DESC_BASE_TABLE_NAME);
    column.BaseColumn = ColumnText(aStatement, c, SQL_DESC_BASE_COLUMN_NAME);
    column.TypeName = ColumnText(aStatement, c, SQL_DESC_TYPE_NAME);
    columns.push_back(column);
    const bool decimalText = column.Kind == TCellKind::Text && IsDecimalAdoType(column.Type);
    aFetch.push_back({sqlType, column.Kind, column.Type == adGUID, decimalText ? decimalPoint : char16_t(0)});
  }
  return columns;
}

// Reads a character or binary cell in chunks; false for NULL.
bool ReadLong(TStatement& aStatement, SQLUSMALLINT aColumn, bool aWide, QString& aText, QByteArray& aBytes) {
  char chunk[2048];
  const SQLSMALLINT cType = aWide ? SQL_C_WCHAR : SQL_C_BINARY;
  const SQLLEN terminator = aWide ? static_cast<SQLLEN>(sizeof(SQLWCHAR)) : 0;
  bool first = true;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(aStatement.Handle(), aColumn, cType, chunk, sizeof chunk, &indicator);
    if (r == SQL_NO_DATA) return true;
    if (!SQL_SUCCEEDED(r)) aStatement.Check(r, QStringLiteral("SQLGetData"));
    if (indicator == SQL_NULL_DATA) return false;
    const SQLLEN room = static_cast<SQLLEN>(sizeof chunk) - terminator;
    const bool more = r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
    const SQLLEN got = more ? room : indicator;
    if (aWide) {
      if (first && !more) {
        aText = FromW(reinterpret_cast<const SQLWCHAR*>(chunk), got / 2);
        return true;
      }
      if (first && indicator != SQL_NO_TOTAL) aText.reserve(indicator / 2);
      aText.append(FromW(reinterpret_cast<const SQLWCHAR*>(chunk), got / 2));
    } else {
      if (first && indicator != SQL_NO_TOTAL) aBytes.reserve(indicator);
      aBytes.append(chunk, got);
    }
    first = false;
    if (!more) return true;
  }
}

// Reads a character cell straight into the store's last row, in chunks.
void ReadText(TStatement& aStatement, SQLUSMALLINT aColumn, TRowStore& aStore, int aStoreColumn) {
  SQLWCHAR chunk[1024];
  constexpr SQLLEN room = static_cast<SQLLEN>(sizeof chunk) - static_cast<SQLLEN>(sizeof(SQLWCHAR));
  for (bool first = true;; first = false) {
    SQLLEN indicator = 0;
    const SQLRETURN r = SQLGetData(aStatement.Handle(), aColumn, SQL_C_WCHAR, chunk, sizeof chunk, &indicator);
    if (r == SQL_NO_DATA) return;
    if (!SQL_SUCCEEDED(r)) aStatement.Check(r, QStringLiteral("SQLGetData"));
    if (indicator == SQL_NULL_DATA) return;
    const bool more = r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
    const QStringView part(reinterpret_cast<const char16_t*>(chunk), (more ? room : indicator) / 2);
    if (first) aStore.SetText(aStoreColumn, part);
    else aStore.AppendText(aStoreColumn, part);
    if (!more) return;
  }
}

void StoreGuid(TRowStore& aStore, int aColumn, QString aText) {
  if (!aText.startsWith(u'{')) aText = u'{' + aText.toUpper() + u'}';
  aStore.SetText(aColumn, aText);
}

void StoreDate(TRowStore& aStore, int aColumn, const SQL_DATE_STRUCT& aValue) {
  TDateTime date = 0;
  if (!TryEncodeDate(aValue.year, aValue.month, aValue.day, date)) OutOfRange(aStore.Column(aColumn));
  aStore.SetInt(aColumn, DateTimeToMSecs(date));
}

void StoreTime(TRowStore& aStore, int aColumn, const SQL_TIME_STRUCT& aValue) {
  aStore.SetInt(aColumn, (aValue.hour * 3600 + aValue.minute * 60 + aValue.second) * 1000LL);
}

void StoreTimeStamp(TRowStore& aStore, int aColumn, const SQL_TIMESTAMP_STRUCT& aValue) {
  TDateTime stamp = 0;
  if (!TryEncodeDateTime(aValue.year, aValue.month, aValue.day, aValue.hour, aValue.minute, aValue.second,
                         static_cast<int>(aValue.fraction / 1000000u), stamp))
    OutOfRange(aStore.Column(aColumn));
  aStore.SetInt(aColumn, DateTimeToMSecs(stamp));
  aStore.SetSubMilliseconds(aColumn, static_cast<std::int32_t>(aValue.fraction % 1000000u));
}

namespace {

template <typename T>
bool ReadFixed(TStatement& aStatement, SQLUSMALLINT aColumn, SQLSMALLINT aCType, T& aValue) {
  SQLLEN indicator = 0;
  const SQLRETURN r = SQLGetData(aStatement.Handle(), aColumn, aCType, &aValue, sizeof(T), &indicator);
  if (!SQL_SUCCEEDED(r)) aStatement.Check(r, QStringLiteral("SQLGetData"));
  return indicator != SQL_NULL_DATA;
}

}  // namespace

bool FetchRow(TStatement& aStatement, const std::vector<TFetchColumn>& aFetch, TRowStore& aStore) {
  SQLRETURN r;
  {
    TActiveScope active(aStatement);
    r = SQLFetch(aStatement.Handle());
  }
  if (r == SQL_NO_DATA) return false;
  if (!SQL_SUCCEEDED(r)) aStatement.Check(r, QStringLiteral("SQLFetch"));
  aStore.AddRow();
  for (size_t i = 0; i < aFetch.size(); ++i) {
    const int c = static_cast<int>(i);
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    switch (aFetch[i].Kind) {
      case TCellKind::Int64: {
        SQLBIGINT value = 0;
        if (ReadFixed(aStatement, column, SQL_C_SBIGINT, value)) aStore.SetInt(c, value);
        break;
      }
      case TCellKind::Bool: {
        SQLCHAR value = 0;
        if (ReadFixed(aStatement, column, SQL_C_BIT, value)) aStore.SetInt(c, value != 0);
        break;
      }
      case TCellKind::Double: {
        SQLDOUBLE value = 0;
        if (ReadFixed(aStatement, column, SQL_C_DOUBLE, value)) aStore.SetDouble(c, value);
        break;
      }
      case TCellKind::Text: {
        if (!aFetch[i].Guid) {
          ReadText(aStatement, column, aStore, c);
          break;
        }
        QString text;
        QByteArray unused;
        if (ReadLong(aStatement, column, true, text, unused)) StoreGuid(aStore, c, std::move(text));
        break;
      }
      case TCellKind::Bytes: {
        QString unused;
        QByteArray bytes;
        if (ReadLong(aStatement, column, false, unused, bytes)) aStore.SetBytes(c, bytes);
        break;
      }
      case TCellKind::Date: {
        SQL_DATE_STRUCT value{};
        if (ReadFixed(aStatement, column, SQL_C_TYPE_DATE, value)) StoreDate(aStore, c, value);
        break;
      }
      case TCellKind::Time: {
        SQL_TIME_STRUCT value{};
        if (ReadFixed(aStatement, column, SQL_C_TYPE_TIME, value)) StoreTime(aStore, c, value);
        break;
      }
      case TCellKind::DateTime: {
        SQL_TIMESTAMP_STRUCT value{};
        if (ReadFixed(aStatement, column, SQL_C_TYPE_TIMESTAMP, value)) StoreTimeStamp(aStore, c, value);
        break;
      }
    }
    if (aFetch[i].DecimalPoint != 0) RestoreDecimalPoint(aStore, c, aFetch[i].DecimalPoint);
  }
  return true;
}

}  // namespace odbc
