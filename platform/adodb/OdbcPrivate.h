#pragma once

// Private to platform/adodb: included only by this folder's .cpp files, so
// the ODBC headers never reach a caller of the layer.

#include "Connection.h"
#include "DataSet.h"
#include "RowStore.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QString>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide characters must be UTF-16 units");

namespace odbc {

// The process-wide ODBC 3 environment, made on first use.
SQLHENV Environment();

inline SQLWCHAR* W(const QString& aText) {
  return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(reinterpret_cast<const char16_t*>(aText.utf16())));
}
inline QString FromW(const SQLWCHAR* aText, qsizetype aLength) {
  return QString(reinterpret_cast<const QChar*>(aText), aLength);
}

// The diagnostic records of a handle.
TADOErrors ReadDiagnostics(SQLSMALLINT aHandleType, SQLHANDLE aHandle);

// Asks the test seam (SetAdoFaultHookForTesting) about a step; raises what
// the hook raises. aBound: the command's parameters, whose values follow
// its text for the hook.
void AskFaultHook(const char* aStep, const QString& aCommandText,
                  const std::vector<const TParameter*>& aBound = {});

class TStatement;
class TReadAhead;

}  // namespace odbc

// The state behind a TADOConnection.
struct TADOConnection::Impl {
  explicit Impl(TADOConnection& aSelf) : Self(aSelf) {}

  TADOConnection& Self;
  QString ConnectionString;
  int ConnectionTimeout = 15;
  int CommandTimeout = 30;
  CursorLocationEnum CursorLocation = adUseClient;
  bool LoginPrompt = false;
  QString Description;

  SQLHDBC Dbc = SQL_NULL_HDBC;
  bool Connected = false;
  // Counts the opens: a statement kept from an earlier one went with its
  // handle at the close (SQLDisconnect frees them).
  unsigned Opens = 0;
  // The driver reads a whole result into its own memory at execution unless
  // told to use a server cursor (psqlODBC without UseDeclareFetch): set at
  // connect; a forward-only statement then switches the cursor on for
  // itself (see Execute).
  bool ReadsWholeResults = false;
  bool InTransaction = false;
  bool TransactionLost = false;
  TADOErrors Errors;

  // The statement that runs now, for Cancel from another thread.
  std::mutex ActiveLock;
  SQLHSTMT Active = SQL_NULL_HSTMT;

  std::thread AsyncThread;
  // The read of a server-side record set that runs on a worker of its own
  // (see TReadAhead): settled by WaitForAsync like the command of
  // ExecuteAsync.
  odbc::TReadAhead* ReadAhead = nullptr;
  // What the command of ExecuteAsync reports, kept on its worker thread and
  // handed to the caller's thread by WaitForAsync, in the order it came:
  // the info messages, the error list, then OnExecuteComplete.
  struct TAsyncOutcome {
    int RecordsAffected = -1;
    std::optional<EADOError> Error;
    std::vector<TADOErrors> InfoMessages;
    std::optional<TADOErrors> Errors;
  };
  std::optional<TAsyncOutcome> AsyncOutcome;
  // Set on the worker thread only, for the connection it works for: Raise
  // and ReportInfo record there instead of touching Errors or the handler.
  static thread_local TAsyncOutcome* WorkerOutcome;
  static thread_local const Impl* WorkerConnection;
  TAsyncOutcome* Deferred() const { return WorkerConnection == this ? WorkerOutcome : nullptr; }

  void RequireOpen() const;
  // True when the driver reports the connection dead.
  bool IsDead() const;
  // Raises EADOError from the diagnostics of a handle after a failed call,
  // recording them in Errors.
  [[noreturn]] void Raise(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aResult,
                          const QString& aWhat);
  // Hands the diagnostics of a SQL_SUCCESS_WITH_INFO call to OnInfoMessage.
  void ReportInfo(SQLSMALLINT aHandleType, SQLHANDLE aHandle);
  // SQL_SUCCESS and SQL_NO_DATA pass, SQL_SUCCESS_WITH_INFO is reported,
  // anything else raises.
  void Check(SQLSMALLINT aHandleType, SQLHANDLE aHandle, SQLRETURN aResult, const QString& aWhat);
  void SetAutoCommit(bool aOn);
};

namespace odbc {

// A statement handle of a connection, freed with the object.
class TStatement {
public:
  explicit TStatement(TADOConnection::Impl& aConnection);
  ~TStatement();
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  SQLHSTMT Handle() const { return mHandle; }
  TADOConnection::Impl& Connection() const { return mConnection; }
  void Check(SQLRETURN aResult, const QString& aWhat) {
    mConnection.Check(SQL_HANDLE_STMT, mHandle, aResult, aWhat);
  }
  // Seconds; 0 for none.
  void SetTimeout(int aSeconds);
  // Forgets a handle the driver manager freed already (at a disconnect).
  void Abandon() { mHandle = SQL_NULL_HSTMT; }

private:
  TADOConnection::Impl& mConnection;
  SQLHSTMT mHandle = SQL_NULL_HSTMT;
};

// Marks a statement as the one Cancel stops while an ODBC call runs on it.
class TActiveScope {
public:
  explicit TActiveScope(TStatement& aStatement);
  ~TActiveScope();
  TActiveScope(const TActiveScope&) = delete;
  TActiveScope& operator=(const TActiveScope&) = delete;

private:
  TADOConnection::Impl& mConnection;
};

// Parameter buffers that must outlive the execution they are bound for.
struct TBoundParameters {
  std::vector<std::vector<char>> Buffers;
  std::vector<SQLLEN> Indicators;
};

// A command that ran: its statement (with a result set when HasResult).
struct TExecution {
  std::unique_ptr<TStatement> Statement;
  TBoundParameters Bound;
  bool HasResult = false;
  int RecordsAffected = -1;
};

// Runs aOdbcText with the parameters bound by aPlaceholders (names, one per
// "?") or, without placeholders, positionally. Fires OnWillExecute and
// OnExecuteComplete (with aReportText) unless aSilent. Raises EADOError.
// aStreamed: the result is read once, front to back, and never whole: on a
// driver that ReadsWholeResults, a SELECT then runs through a server cursor
// read kFetchBlockRows rows at a time (in autocommit mode the driver keeps
// the cursor in a transaction of its own until the statement goes).
// A statement kept prepared between executions of one text (a data set's
// Prepared), with the open of the connection it belongs to.
struct TPreparedStatement {
  std::unique_ptr<TStatement> Statement;
  QString Text;
  unsigned Opens = 0;
  // Frees the statement (unless its connection was closed since).
  void Drop();
};

TExecution Execute(TADOConnection::Impl& aConnection, const QString& aReportText,
                   const QString& aOdbcText, const TParameters* aParameters,
                   const QStringList* aPlaceholders, int aTimeout, bool aSilent, bool aStreamed = false,
                   TPreparedStatement* aPrepared = nullptr);
// With aPrepared, Execute runs the statement aPrepared keeps when it was
// prepared for aOdbcText on this open of the connection (SQLExecute, no new
// parse), else prepares a new one (SQLPrepare); the execution then owns
// the statement until Keep hands it back: its cursor closed, its
// parameters unbound. A failed execution keeps nothing.
void Keep(TExecution& aExecution, TPreparedStatement& aPrepared);

// Rows per round trip of a streamed result's server cursor.
constexpr int kFetchBlockRows = 10000;

// Asks the driver whether it ReadsWholeResults; after connecting.
bool DriverReadsWholeResults(SQLHDBC aDbc);

// How one result column is fetched.
struct TFetchColumn {
  SQLSMALLINT SqlType = 0;
  TCellKind Kind = TCellKind::Text;
  bool Guid = false;
  // A decimal read as text from a driver that writes this character for
  // its point (see DriverDecimalPoint); 0 for any other column.
  char16_t DecimalPoint = 0;
};

// The columns of the statement's result set.
std::vector<TColumnDef> DescribeResult(TStatement& aStatement, std::vector<TFetchColumn>& aFetch);
// Fetches the next row into a new row of aStore; false at the end.
bool FetchRow(TStatement& aStatement, const std::vector<TFetchColumn>& aFetch, TRowStore& aStore);

// Reads a character (aWide) or binary cell whole with SQLGetData, in
// chunks; false for NULL.
bool ReadLong(TStatement& aStatement, SQLUSMALLINT aColumn, bool aWide, QString& aText, QByteArray& aBytes);
// Reads a character cell whole with SQLGetData into the store's last row;
// leaves NULL there for NULL.
void ReadText(TStatement& aStatement, SQLUSMALLINT aColumn, TRowStore& aStore, int aStoreColumn);

// The character the driver of aDbc writes in place of "." in the text of
// floats and decimals under the process's LC_NUMERIC, or 0 when it writes
// "." (other drivers, or a locale with "." itself).
char16_t DriverDecimalPoint(SQLHDBC aDbc);
// Puts "." back for aPoint in the last row's text of aColumn (a decimal
// read as text); NULL and text without aPoint stay as they are.
void RestoreDecimalPoint(TRowStore& aStore, int aColumn, char16_t aPoint);

// Store a fetched value in the last row of aStore, converted the way the
// record set holds it; a date outside the run-time library's range raises.
void StoreGuid(TRowStore& aStore, int aColumn, QString aText);
void StoreDate(TRowStore& aStore, int aColumn, const SQL_DATE_STRUCT& aValue);
void StoreTime(TRowStore& aStore, int aColumn, const SQL_TIME_STRUCT& aValue);
void StoreTimeStamp(TRowStore& aStore, int aColumn, const SQL_TIMESTAMP_STRUCT& aValue);

}  // namespace odbc

// Reaches the private state of the layer's classes from its own sources.
struct TAdoAccess {
  static TADOConnection::Impl& Of(TADOConnection& aConnection) { return *aConnection.mImpl; }
  static TADODataSet::Impl& Of(TADODataSet& aDataSet) { return *aDataSet.mImpl; }
};

// Opens aDataSet as a client-side, read-only rowset over aRows.
void OpenDataSetOnRows(TADODataSet& aDataSet, TRowStore aRows);
