// Design note: a TqvConnection is closed, open, or open inside a
// transaction, as its ADO connection is. Open runs, in order: the ADO open,
// the family's session set-up, the role; a failure anywhere closes the ADO
// connection again before raising, so no half-set-up session stays open.
// ResetConnection is Close + Open on the same ADO connection object (data
// sets keep pointing at a valid connection); the ADO layer marks a
// transaction open at the reset as lost, and CommitTrans then raises.

#include "qvConnection.h"

#include "qvSqlConst.h"
#include "qvSqlFunc.h"

#include <foundation/qvEventLog.h>
#include <foundation/qvStrings.h>
#include <foundation/qvVersion.h>
#include <platform/adodb/Command.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <QRegularExpression>

TStringList* gAllowedTableTypes = nullptr;

namespace {
std::unique_ptr<TStringList>& AllowedTableTypesHolder() {
  static std::unique_ptr<TStringList> holder;
  return holder;
}
}  // namespace

void qvConnectionInitialization() {
  auto& holder = AllowedTableTypesHolder();
  holder = std::make_unique<TStringList>();
  holder->SetCommaText(QStringLiteral("TABLE,VIEW,SYNONYM"));
  gAllowedTableTypes = holder.get();
}

void qvConnectionFinalization() {
  gAllowedTableTypes = nullptr;
  AllowedTableTypesHolder().reset();
}

TqvConnection::TqvConnection(const QString& aConnectionString, int aTimeout, int aSQLServerType,
                             int aCursorType, int aCursorLocation, const QString& aLogin,
                             const QString& aPassword, const QString& aRole,
                             const QString& aRolePassword, bool aLoginPrompt,
                             const TStrings* aReplacements, bool aForceUppercaseSchema,
                             bool aForceLowercaseSchema, TADOConnection* aConnection)
    : FConnectionString(aConnectionString),
      FTimeout(aTimeout),
      FSQLServerType(aSQLServerType),
      FLogin(aLogin),
      FPassword(aPassword),
      FRole(aRole),
      FRolePassword(aRolePassword),
      FLoginPrompt(aLoginPrompt),
      FForceUppercaseSchema(aForceUppercaseSchema),
      FForceLowercaseSchema(aForceLowercaseSchema),
      FSchemaTypeCache(std::make_unique<TStringList>(true)),
      FReplacements(std::make_unique<TStringList>()) {
  if (aCursorType != 0) FCursorType = aCursorType;
  if (aCursorLocation != 0) FCursorLocation = aCursorLocation;
  if (aReplacements) FReplacements->Assign(*aReplacements);
  if (aConnection) {
    FADOConnection = aConnection;
    mConnectionRestore = std::make_unique<TqvConnectionRestore>();
    mConnectionRestore->OnWillExecute = aConnection->OnWillExecute;
    mConnectionRestore->OnExecuteComplete = aConnection->OnExecuteComplete;
  } else {
    mOwnedConnection = std::make_unique<TADOConnection>();
    FADOConnection = mOwnedConnection.get();
  }
}

TqvConnection::TqvConnection(const TqvConnection& aConnection)
    : TObject(),
      mOwnedConnection(std::make_unique<TADOConnection>()),
      FSchemaTypeCache(std::make_unique<TStringList>(true)),
      FReplacements(std::make_unique<TStringList>()) {
  FADOConnection = mOwnedConnection.get();
  Copy(aConnection);
}

TqvConnection::~TqvConnection() {
  if (mConnectionRestore) {
    FADOConnection->OnWillExecute = mConnectionRestore->OnWillExecute;
    FADOConnection->OnExecuteComplete = mConnectionRestore->OnExecuteComplete;
  }
  // An owned connection closes as mOwnedConnection goes.
}

void TqvConnection::Copy(const TqvConnection& aConnection) {
  FConnectionString = aConnection.FConnectionString;
  FTimeout = aConnection.FTimeout;
  FSQLServerType = aConnection.FSQLServerType;
  FCursorType = aConnection.FCursorType;
  FCursorLocation = aConnection.FCursorLocation;
  FLogin = aConnection.FLogin;
  FPassword = aConnection.FPassword;
  FRole = aConnection.FRole;
  FRolePassword = aConnection.FRolePassword;
  FLoginPrompt = aConnection.FLoginPrompt;
  FReplacements->Assign(*aConnection.FReplacements);
  FForceUppercaseSchema = aConnection.FForceUppercaseSchema;
  FForceLowercaseSchema = aConnection.FForceLowercaseSchema;
  FPool = nullptr;
  mConnectionRestore.reset();
  FSchemaTypeCache = std::make_unique<TStringList>(true);
}

void TqvConnection::SetTimeout(int aSeconds) {
  FTimeout = aSeconds;
  FADOConnection->SetCommandTimeout(aSeconds);
}

QString TqvConnection::Description() const {
  QvAssert(FADOConnection != nullptr, QStringLiteral("getDescription(): FADOConnection = nil"));
  return FADOConnection->Description();
}

void TqvConnection::SetDescription(const QString& aValue) {
  QvAssert(FADOConnection != nullptr, QStringLiteral("freeDescription(): FADOConnection = nil"));
  FADOConnection->SetDescription(aValue);
}

bool TqvConnection::IsInTransaction() const { return FADOConnection->InTransaction(); }
bool TqvConnection::IsOpen() const { return FADOConnection->Connected(); }

void TqvConnection::AssignToDataSet(TADODataSet& iDataSet) { iDataSet.SetConnection(FADOConnection); }
void TqvConnection::AssignToCommand(TADOCommand& iCommand) { iCommand.SetConnection(FADOConnection); }

// --- session set-up ---

QStringList TqvConnection::SessionSetupStatements(int aServerType) {
  if (IsMSServerType(aServerType)) return {QStringLiteral("SET DATEFORMAT MDY")};
  if (IsOracleServerType(aServerType)) return {QStringLiteral("ALTER SESSION SET NLS_SORT=PUNCTUATION")};
  return {};
}

bool TqvConnection::OracleProviderIsTooOld(const QString& aVersion) {
  return TqvVersion::Major(aVersion) == 9 &&
         TqvVersion::VersionIsGreater(QStringLiteral("9.2.0.7"), aVersion);
}

namespace {

// The identifier a role text names on the server: "..." as it stands
// (doubled quotes undone), a plain name folded as the server folds it.
QString RoleIdentifier(int aServerType, const QString& aRole) {
  if (aRole.size() >= 2 && aRole.front() == u'"' && aRole.back() == u'"')
    return aRole.mid(1, aRole.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  if (IsPGSQLServerType(aServerType)) {
    // The server folds plain names in ASCII only: "ÄRZTE" names "Ärzte".
    QString folded = aRole;
    for (QChar& c : folded)
      if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
  }
  if (IsOracleServerType(aServerType) || IsDB2ServerType(aServerType)) return aRole.toUpper();
  return aRole;
}

}  // namespace

TqvRoleStatement TqvConnection::RoleStatement(int aServerType, const QString& aRole,
                                              const QString& aRolePassword) {
  TqvRoleStatement statement;
  if (aRole.isEmpty()) return statement;
  const QString role = RoleIdentifier(aServerType, aRole);
  if (IsPGSQLServerType(aServerType)) {
    statement.CommandText = QStringLiteral("SELECT set_config('role', :role, false)");
    statement.Values = {role};
    return statement;
  }
  statement.CommandText = QStringLiteral("SET ROLE ") + QuoteIdentifier(role, aServerType);
  if (IsOracleServerType(aServerType) && !aRolePassword.isEmpty()) {
    statement.CommandText += QStringLiteral(" IDENTIFIED BY ") + QuoteIdentifier(aRolePassword, aServerType);
    statement.Silent = true;
  }
  return statement;
}

void TqvConnection::RunSessionSetup() {
  if (IsMSServerType(FSQLServerType)) {
    try {
      for (const QString& sql : SessionSetupStatements(FSQLServerType)) FADOConnection->Execute(sql);
    } catch (const std::exception& e) {
      throw EqvConnection(QStringLiteral("MS Server trying to SET DATEFORMAT MDY"), &e);
    }
  } else if (IsOracleServerType(FSQLServerType)) {
    try {
      const QString name = QStringLiteral("Provider version");
      QString version;
      try {
        version = FADOConnection->Property(name).toString();
      } catch (const std::exception& e) {
        throw EqvConnection(QStringLiteral("Failed to retrieve OLE DB ") + DoubleQuotedStr(name), &e);
      }
      if (OracleProviderIsTooOld(version))
        throw EqvConnection(
            QStringLiteral("Please update your Oracle 9i OLE DB driver.  Your installed version is: ") + version);
      for (const QString& sql : SessionSetupStatements(FSQLServerType)) FADOConnection->Execute(sql);
    } catch (const std::exception& e) {
      throw EqvConnection(QStringLiteral("Oracle Server trying to check version and SET NLS_SORT=PUNCTUATION"), &e);
    }
  }
}

void TqvConnection::Open() {
  const CursorLocationEnum location = CursorLocationToADO(FCursorLocation);
  FADOConnection->SetConnectionString(FConnectionString);
  FADOConnection->SetConnectionTimeout(30);
  FADOConnection->SetCommandTimeout(FTimeout);
  FADOConnection->SetCursorLocation(location);
  FADOConnection->SetLoginPrompt(FLoginPrompt);
  try {
    if (!(FLogin + FPassword).isEmpty()) FADOConnection->Open(FLogin, FPassword);
    else FADOConnection->Open();
    RunSessionSetup();
    SetRole();
  } catch (const std::exception& e) {
    try {
      FADOConnection->Close();
    } catch (...) {
      // The open failure is what the caller needs to see.
    }
    TqvEventLog::LogException(
        QStringLiteral("TqvConnection.Open ") + u'"' + MaskConnectionString(FConnectionString) + u'"', e,
        QStringLiteral("TqvConnection.Open"), 5);
    throw EqvConnection(QStringLiteral("Open"), &e);
  }
}

void TqvConnection::SetRole() {
  if (FRole.isEmpty()) return;
  try {
    const TqvRoleStatement statement = RoleStatement(FSQLServerType, FRole, FRolePassword);
    TADOCommand command(FADOConnection);
    command.SetCommandText(statement.CommandText);
    command.SetSilent(statement.Silent);
    for (int i = 0; i < command.Parameters().Count() && i < statement.Values.size(); ++i)
      command.Parameters()[i].SetValue(statement.Values[i]);
    command.Execute();
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("SetRole(") + u'"' + FRole + u'"' + QStringLiteral(", [password])"), &e);
  }
}

void TqvConnection::ResetConnection() {
  try {
    FADOConnection->Close();
    Open();
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("ResetConnection"), &e);
  }
}

void TqvConnection::Close() { FADOConnection->Close(); }

bool TqvConnection::CheckIsBroken() {
  const CursorLocationEnum saved = FADOConnection->CursorLocation();
  bool broken = false;
  try {
    FADOConnection->SetCursorLocation(adUseServer);
    TADODataSet dataSet;
    OpenSchema(adSchemaTables, QVariantList{QVariant(), QVariant(), QVariant(), QVariant()}, QVariant(), dataSet);
  } catch (...) {
    broken = true;
  }
  FADOConnection->SetCursorLocation(saved);
  return broken;
}

void TqvConnection::OpenSchema(int aSchema, QVariantList aRestrictions, const QVariant& aSchemaID,
                               TADODataSet& aDataSet) {
  const QString schemaName =
      aSchema >= 0 && aSchema < sqlSchemaInfoCount ? sqlSchemaInfo[static_cast<size_t>(aSchema)].name.toString()
                                                   : QString::number(aSchema);
  QString idText = QStringLiteral("error");
  QString restrictionText;
  const CursorLocationEnum saved = FADOConnection->CursorLocation();
  struct TRestore {
    TADOConnection* Connection;
    CursorLocationEnum Location;
    ~TRestore() { Connection->SetCursorLocation(Location); }
  } restore{FADOConnection, saved};
  try {
    if (aSchemaID.isValid()) idText = aSchemaID.toString();
    FADOConnection->SetCursorLocation(adUseClient);
    for (QVariant& restriction : aRestrictions) {
      if (!restriction.isValid()) continue;
      restriction = ForceUpperLowerCase(restriction.toString());
      restrictionText += restriction.toString() + u' ';
    }
    try {
      FADOConnection->OpenSchema(aSchema, aRestrictions, aSchemaID, aDataSet);
    } catch (const EADOError& first) {
      // Only a lost connection is worth a new one; a rowset the driver
      // lacks fails the same way on any connection.
      if (!first.ConnectionLost()) throw;
      try {
        ResetConnection();
        FADOConnection->SetCursorLocation(adUseClient);
        FADOConnection->OpenSchema(aSchema, aRestrictions, aSchemaID, aDataSet);
      } catch (const std::exception& second) {
        throw EqvConnection(QStringLiteral("FADOConnection.OpenSchema"), &second);
      }
    }
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("OpenSchema( ") + DoubleQuotedStr(schemaName) + QStringLiteral(", ") +
                            DoubleQuotedStr(restrictionText) + QStringLiteral(", ") + DoubleQuotedStr(idText) +
                            QStringLiteral(", DataSet )"),
                        &e);
  }
}

int TqvConnection::Execute(const QString& aCommandText) {
  try {
    return FADOConnection->Execute(aCommandText);
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("Execute"), &e);
  }
}

void TqvConnection::ExecuteAsync(const QString& aCommandText) {
  try {
    FADOConnection->ExecuteAsync(aCommandText);
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("ExecuteAsync"), &e);
  }
}

int TqvConnection::BeginTrans() {
  try {
    return FADOConnection->BeginTrans();
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("BeginTrans"), &e);
  }
}

void TqvConnection::CommitTrans() {
  try {
    FADOConnection->CommitTrans();
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("CommitTrans"), &e);
  }
}

void TqvConnection::RollBackTrans(bool aSquashExceptions) {
  try {
    FADOConnection->RollbackTrans();
  } catch (const std::exception& e) {
    if (!aSquashExceptions) throw EqvConnection(QStringLiteral("RollBackTrans"), &e);
  }
}

void TqvConnection::SetAlertHandlers(TADOConnection::TWillExecuteEvent iOnWillExecute,
                                     TADOConnection::TExecuteCompleteEvent iOnExecuteComplete) {
  FADOConnection->OnWillExecute = std::move(iOnWillExecute);
  FADOConnection->OnExecuteComplete = std::move(iOnExecuteComplete);
}

// --- text helpers ---

QString TqvConnection::ApplyReplacements(const QString& aString) const {
  QString result = aString;
  for (int i = 0; i < FReplacements->Count(); ++i) {
    if (Trim(FReplacements->Strings(i)).isEmpty()) continue;
    result = ReplaceInString(result, FReplacements->Names(i), FReplacements->ValueFromIndex(i));
  }
  return result;
}

QString TqvConnection::ForceUpperLowerCase(const QString& aIdentifier) const {
  return ForceUpperLowerCase(aIdentifier, FForceUppercaseSchema, FForceLowercaseSchema);
}

QString TqvConnection::ForceUpperLowerCase(const QString& aIdentifier, bool aForceUppercaseSchema,
                                           bool aForceLowercaseSchema) {
  if (aForceUppercaseSchema) return AnsiUpperCase(aIdentifier);
  if (aForceLowercaseSchema) return AnsiLowerCase(aIdentifier);
  return aIdentifier;
}

// --- next id ---

int TqvConnection::GetNextID(const QString& iTableName, int iUserGroupId, int iUserId,
                             const QString& iFieldName) {
  QStringList lines;
  lines.append(QStringLiteral("SELECT MAX( ") + SafeSqlName(iFieldName, FSQLServerType) +
               QStringLiteral(") AS MaxValue "));
  lines.append(QStringLiteral("FROM ") + SafeSqlName(iTableName, FSQLServerType) + u' ');
  if (iUserGroupId > 0) {
    lines.append(QStringLiteral("WHERE UserGroupID = ") + QString::number(iUserGroupId));
    if (iUserId > 0) lines.append(QStringLiteral(" AND UserID = ") + QString::number(iUserId));
  }
  TADODataSet dataSet(FADOConnection);
  dataSet.SetParamCheck(false);
  dataSet.SetCommandText(lines.join(u'\n'));
  dataSet.Open();
  if (dataSet.RecordCount() != 1)
    throw EqvConnection::createFmt(QStringLiteral("getNextId returned %d MAX records"), {dataSet.RecordCount()});
  return dataSet.FieldByName(QStringLiteral("MaxValue")).AsInteger() + 1;
}

int TqvConnection::GetNextID(const QString& aTableName, const QString& aFieldName,
                             const QString& aInstanceField, const QString& aInstanceValue) {
  try {
    const QStringList lines = {
        Format(QStringLiteral("SELECT MAX( %s ) AS MaxValue "), {SafeSqlName(aFieldName, FSQLServerType)}),
        Format(QStringLiteral("FROM %s "), {SafeSqlName(aTableName, FSQLServerType)}),
        Format(QStringLiteral("WHERE ( %s = ? ) "), {SafeSqlName(aInstanceField, FSQLServerType)})};
    TADODataSet dataSet(FADOConnection);
    dataSet.SetParamCheck(false);
    dataSet.SetCommandText(lines.join(u'\n'));
    dataSet.Parameters().AddParameter(QStringLiteral("InstanceValue"), ftUnknown, aInstanceValue);
    dataSet.Open();
    if (dataSet.RecordCount() != 1)
      throw EqvConnection::createFmt(QStringLiteral("getNextId returned %d MAX records"), {dataSet.RecordCount()});
    return dataSet.FieldByName(QStringLiteral("MaxValue")).AsInteger() + 1;
  } catch (const std::exception& e) {
    throw EqvConnection(QStringLiteral("GetNextId"), &e);
  }
}

// --- versions and connection-string information ---

QString TqvConnection::Version_ADO() const { return FADOConnection->Version(); }

void PopulateVersions(TADOConnection& aConnection, TStrings& aList) {
  try {
    aList.SetValues(QStringLiteral("ADO Version"), aConnection.Version());
  } catch (const std::exception& e) {
    aList.Add(QStringLiteral("Error populating versions: ") + ExceptionMessage(e));
    return;
  }
  for (const char* name : {"DBMS Name", "DBMS Version", "OLE DB Version", "Provider Name",
                           "Provider Version", "Driver ODBC Version", "Driver Name", "Driver Version"}) {
    try {
      aList.SetValues(QString::fromLatin1(name), aConnection.Property(QString::fromLatin1(name)).toString());
    } catch (const std::exception&) {
      // A property the driver cannot tell is left out.
    }
  }
}

void TqvConnection::PopulateVersions(TStrings& aStrings) const { ::PopulateVersions(*FADOConnection, aStrings); }

namespace {

void ReadConnectionStringItems(const QString& aConnectionString, TStringList& aItems) {
  for (int i = 1; i <= 20; ++i) aItems.Add(SafeGetnParameter(aConnectionString, QStringLiteral(";"), i, u'"'));
}

}  // namespace

void TqvConnection::MSServerAndInstance(const QString& aConnectionString, QString& aServer,
                                        QString& aInstance, QString& aDatabase) {
  TStringList items;
  ReadConnectionStringItems(aConnectionString, items);
  const QString dataSource = items.Values(QStringLiteral("Data Source"));
  const qsizetype slash = dataSource.indexOf(u'\\');
  aServer = slash < 0 ? dataSource : dataSource.left(slash);
  aInstance = slash < 0 ? QString() : dataSource.mid(slash + 1);
  aDatabase = items.Values(QStringLiteral("Initial Catalog"));
}

QString TqvConnection::ConnectionStringInfo(const QString& aConnectionString, const QString& aLogin) {
  TStringList items;
  ReadConnectionStringItems(aConnectionString, items);
  // The first of the keys that has a value; ODBC-form values may stand in
  // braces.
  auto first = [&items](std::initializer_list<const char*> aKeys) {
    for (const char* key : aKeys) {
      QString value = items.Values(QString::fromLatin1(key)).trimmed();
      if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}')) value = value.mid(1, value.size() - 2);
      if (!value.isEmpty()) return value;
    }
    return QString();
  };
  // OLE DB form first, then the ODBC form's keys for the same things: a
  // data source name stands for the server, the string's user for a login
  // the tab does not give.
  const QString catalog = first({"Initial Catalog", "Database", "Dbq"});
  const QString source = first({"Data Source", "Server", "DSN"});
  const QString login = aLogin.isEmpty() ? first({"User ID", "UID"}) : aLogin;
  QString result = catalog;
  if (!catalog.isEmpty() && !source.isEmpty()) result += QStringLiteral(" @ ");
  result += source;
  if (!login.isEmpty()) result += QStringLiteral(" as ") + login;
  return result;
}
