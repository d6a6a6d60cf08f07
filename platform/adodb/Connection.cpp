// Design note: states of a TADOConnection.
//
//   closed --Open--> open --Close--> closed
//   open --BeginTrans--> in transaction --CommitTrans/RollbackTrans--> open
//   in transaction --Close (or a reset: Close + Open)--> lost
//   lost --CommitTrans (raises) / RollbackTrans--> open or closed
//
// Invariants:
// 1. Dbc is a live handle exactly while Connected.
// 2. InTransaction implies autocommit is off whenever Connected, also while
//    the transaction is lost: work done after a reset stays uncommitted
//    until the caller ends the lost transaction, and CommitTrans then rolls
//    it back and raises, so lost work is never reported as committed.
// 3. At most one command runs on a worker thread (AsyncThread), or one read
//    of a server-side record set (ReadAhead); every other operation first
//    waits for it (WaitForAsync), so handles are never used from two threads
//    at once. Only Cancel reaches across, under ActiveLock.
// 4. The worker never runs a handler nor writes Errors: it keeps what it
//    would report in AsyncOutcome, and WaitForAsync delivers that on the
//    caller's thread.

#include "Connection.h"

#include "ConnectionString.h"
#include "NarrowText.h"
#include "OdbcPrivate.h"
#include "ReadAhead.h"

#include <QHash>

thread_local TADOConnection::Impl::TAsyncOutcome* TADOConnection::Impl::WorkerOutcome = nullptr;
thread_local const TADOConnection::Impl* TADOConnection::Impl::WorkerConnection = nullptr;

TADOConnection::TADOConnection() : mImpl(std::make_unique<Impl>(*this)) {}

TADOConnection::~TADOConnection() {
  // The owner of the handlers may be half gone already: no events from here.
  OnWillExecute = nullptr;
  OnExecuteComplete = nullptr;
  OnInfoMessage = nullptr;
  BeforeConnect = AfterConnect = BeforeDisconnect = AfterDisconnect = nullptr;
  try {
    Close();
  } catch (...) {
    // A destructor never raises; the handles are freed below in any case.
  }
  if (mImpl->AsyncThread.joinable()) mImpl->AsyncThread.join();
  if (mImpl->Dbc != SQL_NULL_HDBC) {
    SQLDisconnect(mImpl->Dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, mImpl->Dbc);
  }
}

QString TADOConnection::ConnectionString() const { return mImpl->ConnectionString; }
void TADOConnection::SetConnectionString(const QString& aValue) { mImpl->ConnectionString = aValue; }
int TADOConnection::ConnectionTimeout() const { return mImpl->ConnectionTimeout; }
void TADOConnection::SetConnectionTimeout(int aSeconds) { mImpl->ConnectionTimeout = aSeconds; }
int TADOConnection::CommandTimeout() const { return mImpl->CommandTimeout; }
void TADOConnection::SetCommandTimeout(int aSeconds) { mImpl->CommandTimeout = aSeconds; }
CursorLocationEnum TADOConnection::CursorLocation() const { return mImpl->CursorLocation; }
void TADOConnection::SetCursorLocation(CursorLocationEnum aValue) { mImpl->CursorLocation = aValue; }
bool TADOConnection::LoginPrompt() const { return mImpl->LoginPrompt; }
void TADOConnection::SetLoginPrompt(bool aValue) { mImpl->LoginPrompt = aValue; }
QString TADOConnection::Description() const { return mImpl->Description; }
void TADOConnection::SetDescription(const QString& aValue) { mImpl->Description = aValue; }
bool TADOConnection::Connected() const { return mImpl->Connected; }
const TADOErrors& TADOConnection::Errors() const { return mImpl->Errors; }
bool TADOConnection::InTransaction() const { return mImpl->InTransaction; }
bool TADOConnection::TransactionLost() const { return mImpl->TransactionLost; }

QStringList RegisteredOdbcDrivers() {
  QStringList drivers;
  SQLHENV env = odbc::Environment();
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[512] = {};
    SQLWCHAR attributes[4] = {};
    SQLSMALLINT nameLength = 0, attributesLength = 0;
    const SQLRETURN r = SQLDriversW(env, direction, name, 512, &nameLength, attributes, 4, &attributesLength);
    if (!SQL_SUCCEEDED(r)) break;
    drivers.append(odbc::FromW(name, std::min<SQLSMALLINT>(nameLength, 511)));
    direction = SQL_FETCH_NEXT;
  }
  return drivers;
}

namespace {

void OpenWith(TADOConnection& aSelf, TADOConnection::Impl& aImpl, const QString* aUserID,
              const QString* aPassword) {
  aSelf.WaitForAsync();
  if (aImpl.Connected) return;
  QString odbcText = ToOdbcConnectionString(aImpl.ConnectionString, RegisteredOdbcDrivers());
  if (aUserID) odbcText = AddCredentials(odbcText, *aUserID, *aPassword);
  if (aSelf.BeforeConnect) aSelf.BeforeConnect(aSelf);

  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLRETURN r;
  {
    // The driver manager fixes the connection's narrow character set as it
    // makes the handle (unixODBC 2.3.11) or connects it (other versions).
    const odbc::TUtf8NarrowText utf8;
    r = SQLAllocHandle(SQL_HANDLE_DBC, odbc::Environment(), &dbc);
    if (!SQL_SUCCEEDED(r)) aImpl.Raise(SQL_HANDLE_ENV, odbc::Environment(), r, QStringLiteral("SQLAllocHandle"));
    if (aImpl.ConnectionTimeout > 0)
      SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(aImpl.ConnectionTimeout)), 0);
    r = SQLDriverConnectW(dbc, nullptr, odbc::W(odbcText), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  if (!SQL_SUCCEEDED(r)) {
    const TADOErrors errors = odbc::ReadDiagnostics(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    QStringList texts;
    bool lost = false;
    for (const TADOError& error : errors) {
      texts.append(error.Description);
      lost = lost || IsConnectionLostState(error.SQLState);
    }
    if (texts.isEmpty()) texts.append(QStringLiteral("The connection could not be opened"));
    aImpl.Errors = errors;
    throw EADOError(texts.join(u'\n'), errors, lost);
  }
  aImpl.Dbc = dbc;
  aImpl.Connected = true;
  ++aImpl.Opens;
  aImpl.ReadsWholeResults = odbc::DriverReadsWholeResults(dbc);
  if (r == SQL_SUCCESS_WITH_INFO) aImpl.ReportInfo(SQL_HANDLE_DBC, dbc);
  if (aImpl.InTransaction) {
    // A transaction lost at a reset: keep what runs now uncommitted.
    try {
      aImpl.SetAutoCommit(false);
    } catch (...) {
      aSelf.Close();
      throw;
    }
  }
  if (aSelf.AfterConnect) aSelf.AfterConnect(aSelf);
}

}  // namespace

void TADOConnection::Open() { OpenWith(*this, *mImpl, nullptr, nullptr); }

void TADOConnection::Open(const QString& aUserID, const QString& aPassword) {
  OpenWith(*this, *mImpl, &aUserID, &aPassword);
}

void TADOConnection::Close() {
  WaitForAsync();
  Impl& d = *mImpl;
  if (!d.Connected) return;
  if (BeforeDisconnect) BeforeDisconnect(*this);
  if (d.InTransaction && !d.TransactionLost) {
    SQLEndTran(SQL_HANDLE_DBC, d.Dbc, SQL_ROLLBACK);
    d.TransactionLost = true;
  }
  SQLDisconnect(d.Dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, d.Dbc);
  d.Dbc = SQL_NULL_HDBC;
  d.Connected = false;
  if (AfterDisconnect) AfterDisconnect(*this);
}

int TADOConnection::Execute(const QString& aCommandText, int aTimeout) {
  WaitForAsync();
  return odbc::Execute(*mImpl, aCommandText, aCommandText, nullptr, nullptr, aTimeout, false)
      .RecordsAffected;
}

void TADOConnection::ExecuteAsync(const QString& aCommandText) {
  WaitForAsync();
  Impl& d = *mImpl;
  d.RequireOpen();
  if (OnWillExecute) OnWillExecute(*this, aCommandText, nullptr);
  d.AsyncOutcome.emplace();
  d.AsyncThread = std::thread([&d, aCommandText] {
    Impl::WorkerConnection = &d;
    Impl::WorkerOutcome = &*d.AsyncOutcome;
    try {
      d.AsyncOutcome->RecordsAffected =
          odbc::Execute(d, aCommandText, aCommandText, nullptr, nullptr, -1, true).RecordsAffected;
    } catch (const EADOError& error) {
      d.AsyncOutcome->Error = error;
    } catch (const std::exception& error) {
      d.AsyncOutcome->Error = EADOError(ExceptionMessage(error));
    }
  });
}

void TADOConnection::WaitForAsync() {
  Impl& d = *mImpl;
  if (d.ReadAhead) d.ReadAhead->Settle();
  if (!d.AsyncThread.joinable()) return;
  d.AsyncThread.join();
  const Impl::TAsyncOutcome outcome = std::move(*d.AsyncOutcome);
  d.AsyncOutcome.reset();
  for (const TADOErrors& messages : outcome.InfoMessages)
    if (OnInfoMessage) OnInfoMessage(*this, messages);
  if (outcome.Errors) d.Errors = *outcome.Errors;
  if (OnExecuteComplete)
    OnExecuteComplete(*this, outcome.RecordsAffected, outcome.Error ? &*outcome.Error : nullptr);
}

void TADOConnection::Cancel() {
  std::lock_guard lock(mImpl->ActiveLock);
  if (mImpl->Active != SQL_NULL_HSTMT) SQLCancel(mImpl->Active);
}

namespace {

std::function<void(const char*, const QString&)>& FaultHook() {
  static std::function<void(const char*, const QString&)> hook;
  return hook;
}

}  // namespace

void odbc::AskFaultHook(const char* aStep, const QString& aCommandText,
                        const std::vector<const TParameter*>& aBound) {
  if (!FaultHook()) return;
  QString text = aCommandText;
  for (const TParameter* parameter : aBound) text += u'\n' + parameter->Value().toString();
  FaultHook()(aStep, text);
}

void SetAdoFaultHookForTesting(std::function<void(const char* aStep, const QString& aCommandText)> aHook) {
  FaultHook() = std::move(aHook);
}

int TADOConnection::BeginTrans() {
  WaitForAsync();
  Impl& d = *mImpl;
  d.RequireOpen();
  if (d.TransactionLost)
    throw EADOError(QStringLiteral("A lost transaction is still open; end it with RollbackTrans"));
  if (d.InTransaction) throw EADOError(QStringLiteral("A transaction is already open"));
  odbc::AskFaultHook("BeginTrans", QString());
  d.SetAutoCommit(false);
  d.InTransaction = true;
  return 1;
}

namespace {

// Ends the transaction state whatever the server says; autocommit comes
// back on when the connection is still there. A refused COMMIT is rolled
// back first: a server may keep the transaction open after refusing it
// (SQLite does for a deferred key), and turning autocommit on would then
// leave the next transaction on this connection failing too.
void EndTransaction(TADOConnection::Impl& aImpl, SQLSMALLINT aHow, bool aRaise) {
  aImpl.InTransaction = false;
  aImpl.TransactionLost = false;
  if (!aImpl.Connected) return;
  const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, aImpl.Dbc, aHow);
  const TADOErrors errors = SQL_SUCCEEDED(r) ? TADOErrors() : odbc::ReadDiagnostics(SQL_HANDLE_DBC, aImpl.Dbc);
  if (!SQL_SUCCEEDED(r) && aHow == SQL_COMMIT) SQLEndTran(SQL_HANDLE_DBC, aImpl.Dbc, SQL_ROLLBACK);
  SQLSetConnectAttr(aImpl.Dbc, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)), 0);
  if (aRaise && !SQL_SUCCEEDED(r)) {
    QStringList texts;
    bool lost = false;
    for (const TADOError& error : errors) {
      texts.append(error.Description);
      lost = lost || IsConnectionLostState(error.SQLState);
    }
    if (texts.isEmpty()) texts.append(QStringLiteral("The transaction could not be ended"));
    aImpl.Errors = errors;
    throw EADOError(texts.join(u'\n'), errors, lost);
  }
}

}  // namespace

void TADOConnection::CommitTrans() {
  WaitForAsync();
  Impl& d = *mImpl;
  if (!d.InTransaction) throw EADOError(QStringLiteral("No transaction is open"));
  if (d.TransactionLost) {
    EndTransaction(d, SQL_ROLLBACK, false);
    throw EADOError(QStringLiteral("The transaction was lost when its connection was closed or "
                                   "reset; nothing of it was committed"),
                    {}, true);
  }
  // Some drivers answer a commit on a dropped connection with success.
  if (!d.Connected || d.IsDead()) {
    EndTransaction(d, SQL_ROLLBACK, false);
    throw EADOError(QStringLiteral("The connection is gone; the transaction was not committed"), {}, true);
  }
  try {
    odbc::AskFaultHook("CommitTrans", QString());
  } catch (...) {
    EndTransaction(d, SQL_ROLLBACK, false);
    throw;
  }
  EndTransaction(d, SQL_COMMIT, true);
}

void TADOConnection::RollbackTrans() {
  WaitForAsync();
  Impl& d = *mImpl;
  if (!d.InTransaction) throw EADOError(QStringLiteral("No transaction is open"));
  EndTransaction(d, SQL_ROLLBACK, !d.TransactionLost);
}

namespace {

struct TPropertyInfo {
  const char* Name;
  SQLUSMALLINT InfoType;
};

constexpr TPropertyInfo kProperties[] = {
    {"DBMS Name", SQL_DBMS_NAME},
    {"DBMS Version", SQL_DBMS_VER},
    {"OLE DB Version", SQL_ODBC_VER},
    {"Provider Name", SQL_DRIVER_NAME},
    {"Provider Version", SQL_DRIVER_VER},
    {"Driver ODBC Version", SQL_DRIVER_ODBC_VER},
    {"Driver Name", SQL_DRIVER_NAME},
    {"Driver Version", SQL_DRIVER_VER},
    {"Server Name", SQL_SERVER_NAME},
    {"User Name", SQL_USER_NAME},
    {"Current Catalog", SQL_DATABASE_NAME},
    {"Data Source Name", SQL_DATA_SOURCE_NAME},
    {"Identifier Quote Char", SQL_IDENTIFIER_QUOTE_CHAR},
    {"Search Pattern Escape", SQL_SEARCH_PATTERN_ESCAPE},
};

}  // namespace

QStringList TADOConnection::PropertyNames() {
  QStringList names;
  for (const TPropertyInfo& p : kProperties) names.append(QString::fromLatin1(p.Name));
  return names;
}

QVariant TADOConnection::Property(const QString& aName) const {
  const_cast<TADOConnection*>(this)->WaitForAsync();
  for (const TPropertyInfo& p : kProperties) {
    if (aName.compare(QLatin1String(p.Name), Qt::CaseInsensitive) != 0) continue;
    mImpl->RequireOpen();
    SQLWCHAR value[512] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetInfoW(mImpl->Dbc, p.InfoType, value, sizeof value, &length);
    if (!SQL_SUCCEEDED(r))
      mImpl->Raise(SQL_HANDLE_DBC, mImpl->Dbc, r, QStringLiteral("SQLGetInfo(%1)").arg(aName));
    return odbc::FromW(value, std::min<qsizetype>(length / 2, 511));
  }
  throw EADOError(QStringLiteral("Property \"%1\" not found").arg(aName));
}

QString TADOConnection::Version() const {
  char version[64] = {};
  SQLINTEGER length = 0;
  if (!SQL_SUCCEEDED(SQLGetEnvAttr(odbc::Environment(), SQL_ATTR_UNIXODBC_VERSION, version,
                                   sizeof version - 1, &length)))
    throw EADOError(QStringLiteral("The driver manager does not tell its version"));
  return QStringLiteral("unixODBC ") + QString::fromLatin1(version);
}
