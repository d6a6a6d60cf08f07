#pragma once

#include <platform/adodb/AdoTypes.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class TADODataSet;
class TParameters;

// One database connection over the ODBC driver manager, shaped like ADO's
// Connection: open from an OLE DB or ODBC connection string, run commands,
// transactions, schema rowsets, properties, errors and events.
//
// Connection strings are translated and checked by ToOdbcConnectionString
// against the drivers registered in odbcinst.ini before anything reaches
// the driver manager; credentials given to Open are added by AddCredentials.
// Text goes to and comes from the driver as UTF-16.
//
// Not shared between threads, except Cancel, which may be called from any
// thread while a command runs.
class TADOConnection {
public:
  using TWillExecuteEvent = std::function<void(TADOConnection& aConnection,
                                               const QString& aCommandText,
                                               const TParameters* aParameters)>;
  // aError is null on success; aRecordsAffected is -1 when the driver cannot tell.
  using TExecuteCompleteEvent =
      std::function<void(TADOConnection& aConnection, int aRecordsAffected, const EADOError* aError)>;
  // The driver's informational messages (SQL_SUCCESS_WITH_INFO, server notices).
  using TInfoMessageEvent = std::function<void(TADOConnection& aConnection, const TADOErrors& aMessages)>;
  using TConnectEvent = std::function<void(TADOConnection& aConnection)>;

  TADOConnection();
  // Waits for an asynchronous command and closes, firing no events.
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  QString ConnectionString() const;
  void SetConnectionString(const QString& aValue);
  // Login time-out in seconds (0: the driver's); default 15.
  int ConnectionTimeout() const;
  void SetConnectionTimeout(int aSeconds);
  // Default time-out of commands run here, in seconds (0: none); default 30.
  int CommandTimeout() const;
  void SetCommandTimeout(int aSeconds);
  // Kept for callers that read it back; record sets choose their own.
  CursorLocationEnum CursorLocation() const;
  void SetCursorLocation(CursorLocationEnum aValue);
  // Kept only: the driver is never allowed to prompt.
  bool LoginPrompt() const;
  void SetLoginPrompt(bool aValue);
  // A text every holder of this connection reads alike.
  QString Description() const;
  void SetDescription(const QString& aValue);

  // Connects with the connection string's own credentials, or with aUserID
  // and aPassword in place of them. Raises EADOError; a failed open leaves
  // the connection closed. Opening an open connection does nothing.
  void Open();
  void Open(const QString& aUserID, const QString& aPassword);
  // Disconnects. A transaction still open is rolled back and marked lost
  // (see CommitTrans). Closing a closed connection does nothing.
  void Close();
  bool Connected() const;

  // Runs a command that is not parsed for parameters; answers the records
  // affected (-1 when the driver cannot tell). aTimeout < 0 takes
  // CommandTimeout.
  int Execute(const QString& aCommandText, int aTimeout = -1);
  // Starts the command on a worker thread and returns. Every later call on
  // this connection first waits for it; then, on the waiting thread and in
  // this order, OnInfoMessage hands over the command's info messages as they
  // came, Errors takes its failure's records and OnExecuteComplete reports
  // its outcome (its failure is not raised). No handler runs on the worker.
  void ExecuteAsync(const QString& aCommandText);
  // Waits for the command of ExecuteAsync and for a forward-only record
  // set's read ahead (whose reports wait for that set's Next).
  void WaitForAsync();
  // Asks the driver to stop the command that runs now (from any thread);
  // nothing when none runs. The command then fails with the driver's error.
  void Cancel();

  // Switches to manual commit; answers the nesting level (always 1: no
  // nesting). Raises when a transaction is already open, or lost and not yet
  // ended.
  int BeginTrans();
  // Raises when no transaction is open, when the connection is gone, and
  // when the transaction was lost (the connection was closed or reset while
  // it was open): then whatever ran since is rolled back and the transaction
  // ends, so no caller mistakes lost work for committed work. A COMMIT the
  // server refuses is rolled back before the error is raised: the
  // transaction always ends and the connection is back in autocommit.
  void CommitTrans();
  // Ends a lost transaction without complaint; raises when none is open.
  void RollbackTrans();
  // True from BeginTrans to CommitTrans or RollbackTrans, lost or not.
  bool InTransaction() const;
  bool TransactionLost() const;

  // The value of one of PropertyNames (SQLGetInfo): "DBMS Name", "DBMS
  // Version", "Provider Name", "Provider Version" (the driver's), "Driver
  // Name", "Driver Version", "Driver ODBC Version", "OLE DB Version" (the
  // driver manager's ODBC version), "Server Name", "User Name", "Current
  // Catalog", "Data Source Name", "Identifier Quote Char", "Search Pattern
  // Escape". Raises EADOError for another name or a closed connection.
  QVariant Property(const QString& aName) const;
  static QStringList PropertyNames();
  // The driver manager's version text ("unixODBC 03.52.0000").
  QString Version() const;

  // Fills aDataSet (client side, read only) with an ADO schema rowset
  // (SchemaEnum) and OLE DB column names. aRestrictions go in the rowset's
  // restriction order; an invalid or null element restricts nothing; names
  // match exactly (the driver's pattern characters are escaped). aSchemaID
  // is accepted and ignored. A rowset the layer or the driver cannot deliver
  // raises EADOError "... is not supported by this driver" (SQLSTATE HYC00).
  void OpenSchema(int aSchema, const QVariantList& aRestrictions, const QVariant& aSchemaID,
                  TADODataSet& aDataSet);

  // The diagnostic records of the last failure.
  const TADOErrors& Errors() const;

  TWillExecuteEvent OnWillExecute;
  TExecuteCompleteEvent OnExecuteComplete;
  TInfoMessageEvent OnInfoMessage;
  TConnectEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

  // The layer's own state, defined where only its sources see it.
  struct Impl;

private:
  friend struct TAdoAccess;
  std::unique_ptr<Impl> mImpl;
};

// The names of the ODBC drivers registered in odbcinst.ini (ODBCSYSINI).
QStringList RegisteredOdbcDrivers();

// Test seam: asked with "BeginTrans", "CommitTrans" or "Execute" just before
// the driver is (aCommandText is the command's text for "Execute", then a
// line per bound parameter with its value as text; empty otherwise; record
// sets open through "Execute" too). A hook that throws
// EADOError makes that step fail as the driver's refusal would: BEGIN leaves
// no transaction, a refused COMMIT is rolled back, a command reports its
// failure to OnExecuteComplete. Pass an empty function to remove it. Not
// thread-safe: set it while no command runs.
void SetAdoFaultHookForTesting(std::function<void(const char* aStep, const QString& aCommandText)> aHook);
