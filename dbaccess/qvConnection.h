#pragma once

#include <foundation/qvExceptions.h>
#include <platform/adodb/Connection.h>
#include <platform/rtl/TObject.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class TADOCommand;
class TADODataSet;
class TObjectPool;
class TParameter;
class TqvFieldInfo;
class TqvFieldInfoList;
class TqvLocaleInfo;
class TStringList;
class TStrings;

QV_DECLARE_EXCEPTION(EqvConnection, EqvException)

// The table types the schema helpers list ("TABLE", "VIEW", "SYNONYM"),
// filled by qvConnectionInitialization and freed by qvConnectionFinalization.
extern TStringList* gAllowedTableTypes;
void qvConnectionInitialization();
void qvConnectionFinalization();

// The execute events a borrowed connection had before a wrapper took it.
class TqvConnectionRestore : public TObject {
public:
  QString ClassName() const override { return QStringLiteral("TqvConnectionRestore"); }
  TADOConnection::TWillExecuteEvent OnWillExecute;
  TADOConnection::TExecuteCompleteEvent OnExecuteComplete;
};

// The statement that sets a role on a server family: text with ":role"
// as its one parameter, or plain text; Silent when it carries a password.
struct TqvRoleStatement {
  QString CommandText;  // empty: no role to set
  QStringList Values;   // bound to the text's parameters in order
  bool Silent = false;
};

// One database connection of the library: the ADO connection plus the
// server type with its session set-up, the role, the login, name
// replacements for generated SQL, forced case of schema names, a column-type
// cache and schema calls that reconnect once when the connection is gone.
//
// A wrapper owns its ADO connection, or borrows one a window holds (and
// gives it back its execute events when freed). A reset reconnects that same
// ADO connection in place, so data sets on it stay valid; a transaction open
// at the reset is lost, and committing it raises.
class TqvConnection : public TObject {
public:
  // aCursorType and aCursorLocation of 0 are kept as 0 (Open then fails).
  // aReplacements (name=value lines) are copied. aConnection: borrowed when
  // given, else a new one is owned.
  TqvConnection(const QString& aConnectionString, int aTimeout, int aSQLServerType, int aCursorType,
                int aCursorLocation, const QString& aLogin, const QString& aPassword,
                const QString& aRole, const QString& aRolePassword, bool aLoginPrompt,
                const TStrings* aReplacements, bool aForceUppercaseSchema,
                bool aForceLowercaseSchema, TADOConnection* aConnection = nullptr);
  // The settings of aConnection (Copy) on a new, owned, closed connection.
  explicit TqvConnection(const TqvConnection& aConnection);
  TqvConnection& operator=(const TqvConnection&) = delete;
  ~TqvConnection() override;

  QString ClassName() const override { return QStringLiteral("TqvConnection"); }

  // Takes the settings, a copy of the replacement lines and both case flags;
  // clears the pool and the restore record and empties the column-type
  // cache. The ADO connection is not touched.
  void Copy(const TqvConnection& aConnection);

  const QString& ConnectionString() const { return FConnectionString; }
  int SQLServerType() const { return FSQLServerType; }
  const QString& Login() const { return FLogin; }
  const QString& Password() const { return FPassword; }
  const QString& Role() const { return FRole; }
  const QString& RolePassword() const { return FRolePassword; }
  const TStringList& Replacements() const { return *FReplacements; }
  TStringList& SchemaTypeCache() { return *FSchemaTypeCache; }
  int Timeout() const { return FTimeout; }
  // Sets the ADO connection's command time-out too.
  void SetTimeout(int aSeconds);
  int CursorType() const { return FCursorType; }
  void SetCursorType(int aValue) { FCursorType = aValue; }
  int CursorLocation() const { return FCursorLocation; }
  void SetCursorLocation(int aValue) { FCursorLocation = aValue; }
  TObjectPool* Pool() const { return FPool; }
  void SetPool(TObjectPool* aPool) { FPool = aPool; }
  bool ForceUppercaseSchema() const { return FForceUppercaseSchema; }
  bool ForceLowercaseSchema() const { return FForceLowercaseSchema; }
  // Kept with the ADO connection: every holder of it reads the same text.
  QString Description() const;
  void SetDescription(const QString& aValue);
  bool IsInTransaction() const;
  bool IsOpen() const;
  TADOConnection& ADOConnection() const { return *FADOConnection; }

  virtual void AssignToDataSet(TADODataSet& iDataSet);
  virtual void AssignToCommand(TADOCommand& iCommand);

  // Connects and sets the session up: the family's statements
  // (SessionSetupStatements; Oracle also checks the driver version) and the
  // role. A cursor location other than 1 or 2 raises "ADOCursorLocation
  // invalid (n)" before anything else, unlogged. Any other failure closes
  // the connection, writes an error event with the masked connection string
  // and raises EqvConnection "Open" chained to the cause.
  void Open();
  // Nothing without a role. Raises EqvConnection "SetRole("role", [password])"
  // chained to the cause; the role password is never part of a message or
  // of an execute event.
  void SetRole();
  // Closes and opens the same ADO connection again (an open transaction is
  // lost); raises EqvConnection "ResetConnection" chained to the cause.
  void ResetConnection();
  void Close();
  // False when the Tables rowset opens (after at most one reconnect), true
  // when it cannot.
  bool CheckIsBroken();
  // An ADO schema rowset (SchemaEnum) with case forced on the restrictions
  // that are set. Reconnects and retries once when the connection is gone;
  // any other failure (a rowset the driver lacks) raises at once. Raises
  // EqvConnection "OpenSchema( "name", "restrictions ", "id", DataSet )"
  // chained to the cause; an invalid aSchemaID shows as "error".
  virtual void OpenSchema(int aSchema, QVariantList aRestrictions, const QVariant& aSchemaID,
                          TADODataSet& aDataSet);
  // Records affected (-1 when unknown); raises EqvConnection "Execute".
  int Execute(const QString& aCommandText);
  // Returns at once; the outcome reaches the ADO connection's
  // OnExecuteComplete when the connection is next used.
  void ExecuteAsync(const QString& aCommandText);
  int BeginTrans();
  // Raises when the transaction was lost to a reset: nothing was committed.
  void CommitTrans();
  void RollBackTrans(bool aSquashExceptions);
  void SetAlertHandlers(TADOConnection::TWillExecuteEvent iOnWillExecute,
                        TADOConnection::TExecuteCompleteEvent iOnExecuteComplete);

  // Each non-blank name=value line in order replaces every occurrence of its
  // name, ignoring case; later lines see earlier results.
  QString ApplyReplacements(const QString& aString) const;
  QString ForceUpperLowerCase(const QString& aIdentifier) const;
  // Upper case wins when both flags are set.
  static QString ForceUpperLowerCase(const QString& aIdentifier, bool aForceUppercaseSchema,
                                     bool aForceLowercaseSchema);

  // --- schema information (qvConnectionSchema.cpp) ---

  // Clears aTableNames and adds each table, view and synonym in the
  // provider's order: schema.name, or the bare name when the provider gives
  // no schema. Raises EqvConnection "GetTableNames".
  void GetTableNames(TStrings& aTableNames);
  // One line per table, sorted: bare names without counts; with counts
  // prefix + name + " (n)", or prefix + name + " (failure)" when its count
  // fails (the other tables go on), or name + " (?)" when the server cannot
  // tell. Each name part is quoted in the count statement, so no catalog
  // name can change it. Raises EqvConnection "AllocSummary: ..." unchained.
  std::unique_ptr<TStringList> AllocSummary(bool aIncludeCounts, const QString& aLinePrefix);
  // The columns of a table or of a parenthesised sub-query (given the alias
  // a), in order. Raises EqvConnection "AllocFieldDefs".
  std::unique_ptr<TqvFieldInfoList> AllocFieldInfo(const QString& aTableName);
  // name=columns lines, one per index, columns in key order joined with ",".
  // Empty names restrict nothing; names are passed as they stand.
  std::unique_ptr<TStringList> AllocIndexList(const QString& aSchemaName, const QString& aTableName);
  // The field type of one column (decimals ftFloat, an unknown column
  // ftUnknown), through the column-type cache. aTableName is schema.table or
  // table; an unquoted part folds as the server folds plain names. Raises
  // EqvConnection "GetFieldDataType".
  TFieldType GetFieldDataType(const QString& aTableName, const QString& aFieldName);
  // aFieldList: name=[catalog.][schema.]table,column lines. Adds to
  // aErrorStrings one message per missing catalog, schema, table or column
  // and the case and schema hints, each text once. Raises EqvConnection
  // (unchained) when a Columns rowset cannot be opened.
  void ValidateFields(const TStrings& aFieldList, TStrings& aErrorStrings);
  // True when every character is an ASCII letter, digit or "_" (also for "").
  static bool IsValidSQLFieldName(const QString& iFieldName);
  // Sets aParameter from text for the column aFieldInfo; answers "" or the
  // problem (nothing is raised): an empty text is Null, dates and numbers are
  // read in aLocaleInfo's settings (never the user's), Largeint as 64-bit,
  // Booleans from the true/false words, decimals as exact text with '.';
  // text longer than the column is refused.
  QString SetParameterValue(TParameter& aParameter, const QString& aValue, const TqvFieldInfo& aFieldInfo,
                            const TqvLocaleInfo& aLocaleInfo);

  // MAX(field) + 1 over the table, 1 for an empty table; rows limited to
  // UserGroupID (and UserID) when those are positive. Failures reach the
  // caller unchanged, except a result of other than one record
  // (EqvConnection "getNextId returned n MAX records").
  int GetNextID(const QString& iTableName, int iUserGroupId, int iUserId, const QString& iFieldName);
  // The same over the rows whose aInstanceField equals aInstanceValue (a
  // bound value); failures raise EqvConnection "GetNextId".
  int GetNextID(const QString& aTableName, const QString& aFieldName, const QString& aInstanceField,
                const QString& aInstanceValue);

  QString Version_ADO() const;
  // "ADO Version" and the connection properties as name=value lines; a
  // property that cannot be read is left out; never raises.
  void PopulateVersions(TStrings& aStrings) const;

  // From the first 20 ";"-separated items (double quotes protect): the
  // "Data Source" up to its first "\", the part after it, and "Initial
  // Catalog".
  static void MSServerAndInstance(const QString& aConnectionString, QString& aServer,
                                  QString& aInstance, QString& aDatabase);
  // "catalog @ " (when there is one) + data source + " as login" (when
  // there is one). ODBC keys count too: Database or Dbq for the catalog,
  // Server or DSN for the source, and the string's User ID or UID when
  // aLogin is empty.
  static QString ConnectionStringInfo(const QString& aConnectionString, const QString& aLogin);

  // The session set-up statements of a server family: SQL Server "SET
  // DATEFORMAT MDY", Oracle "ALTER SESSION SET NLS_SORT=PUNCTUATION", every
  // other family none.
  static QStringList SessionSetupStatements(int aServerType);
  // The role statement of a family. The role is an identifier: written in
  // double quotes it is taken as it stands, otherwise it folds as the server
  // folds plain names (PostgreSQL lower, Oracle and DB2 upper); it is always
  // sent quoted, or bound (PostgreSQL: set_config('role', :role, false)). The
  // role password goes only to Oracle (IDENTIFIED BY), in a silent statement.
  static TqvRoleStatement RoleStatement(int aServerType, const QString& aRole,
                                        const QString& aRolePassword);
  // True for an Oracle 9 driver older than 9.2.0.7.
  static bool OracleProviderIsTooOld(const QString& aVersion);

private:
  void RunSessionSetup();

  TObjectPool* FPool = nullptr;
  std::unique_ptr<TADOConnection> mOwnedConnection;
  TADOConnection* FADOConnection = nullptr;
  std::unique_ptr<TqvConnectionRestore> mConnectionRestore;
  QString FConnectionString;
  int FTimeout = 0;
  int FSQLServerType = 0;
  int FCursorType = 0;
  int FCursorLocation = 0;
  QString FLogin, FPassword;
  QString FRole, FRolePassword;
  bool FLoginPrompt = false;
  bool FForceUppercaseSchema = false;
  bool FForceLowercaseSchema = false;
  std::unique_ptr<TStringList> FSchemaTypeCache;
  std::unique_ptr<TStringList> FReplacements;
};

// PopulateVersions for any ADO connection.
void PopulateVersions(TADOConnection& aConnection, TStrings& aList);
