#include "AccessCopy.h"

#include "TableCatalog.h"

#include "QueryExportText.h"
#include "QueryLog.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvDataSet.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvFiles.h>
#include <foundation/qvMisc.h>
#include <foundation/qvStrings.h>
#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kAccess = sqlServerTypeMSAccess2016;

QString AccessCopyFolder() {
  const QString folder = GetAppDataDir(QStringLiteral("QvQueryScope")) + QStringLiteral("/AccessCopy");
  QDir().mkpath(folder);
  return folder;
}

// The ODBC form of the target: a path holding ";" or braces goes in braces.
QString TargetConnectionString(const QString& aFile) {
  QString database = aFile;
  if (database.contains(u';') || database.contains(u'{') || database.contains(u'}'))
    database = u'{' + database.replace(u'}', QStringLiteral("}}")) + u'}';
  return QStringLiteral("Driver={SQLite3};Database=") + database;
}

// The Access column definition as the SQLite stand-in takes it: SQLite
// stores any type name, but its ODBC driver reads a LONGBINARY column as
// text, so bytes would come back as "X'..'" literals; BLOB keeps them bytes.
QString SqliteColumnDef(const QString& aAccessDef) {
  return QString(aAccessDef).replace(QStringLiteral("] LONGBINARY "), QStringLiteral("] BLOB "));
}

// Rolls the table's rows back unless the copy of the table finished.
class TTableTransaction {
public:
  explicit TTableTransaction(TqvConnection& aTarget) : mTarget(aTarget) { mTarget.BeginTrans(); }
  ~TTableTransaction() {
    if (!mDone) mTarget.RollBackTrans(true);
  }
  void Commit() {
    mTarget.CommitTrans();
    mDone = true;
  }

private:
  TqvConnection& mTarget;
  bool mDone = false;
};

void CopyTable(TqvConnection& aConnection, const QString& aName, const QString& aTargetFile) {
  const qsizetype dot = aName.indexOf(u'.');
  const QString table = dot < 0 ? aName : aName.mid(dot + 1);
  // a.
  TqvDataSet data(QStringLiteral("GetFieldsAndContent"), false, &aConnection, nullptr, QString());
  data.SetCommandText(QStringLiteral("SELECT * FROM ") + QuotedTableName(aName, aConnection.SQLServerType()));
  try {
    data.Open();
  } catch (const std::exception& error) {
    throw EQueryFrame(Format(QStringLiteral("lDataset.Open (%s)"), {data.CommandText()}), &error);
  }
  TADODataSet& rows = data.usedbyqueryscope_ADODataSet();
  // b. The statements of the table's script, each on its own (no text is
  // split again, so no name can end a statement early).
  const QString target = QuoteIdentifier(table, kAccess);
  const QString schemaPart = dot < 0 ? QString() : SafeGetnParameter(aName, QStringLiteral("."), 1, u'"');
  const QString tablePart = dot < 0 ? aName : SafeGetnParameter(aName, QStringLiteral("."), 2, u'"');
  // NOT NULL and the key from the catalog; the key's own index goes with
  // the key.
  const TTableCatalog catalog = ReadTableCatalog(aConnection.ADOConnection(), schemaPart, tablePart);
  QStringList columns;
  QString create = Format(QStringLiteral("CREATE TABLE %s( "), {target});
  for (int c = 0; c < rows.FieldCount(); ++c) {
    const TField& field = rows.Fields(c);
    if (c > 0) create += u',';
    create += SqliteColumnDef(AccessColumnDef({field.FieldName(), FieldTypeOf(field), field.DefinedSize(),
                                               field.Required() || catalog.Required(field.FieldName())}));
    columns.append(QuoteIdentifier(field.FieldName(), kAccess));
  }
  if (!catalog.PrimaryKey.isEmpty()) {
    QStringList keys;
    for (const QString& key : catalog.PrimaryKey) keys.append(QuoteIdentifier(key, kAccess));
    create += QStringLiteral(", PRIMARY KEY (") + keys.join(u',') + u')';
  }
  create += QStringLiteral(");");
  QStringList statements{create};
  for (const auto& [index, indexColumns] : catalog.Indexes) {
    if (index.startsWith(QLatin1String("sqlite_autoindex_"), Qt::CaseInsensitive)) continue;
    QStringList fields;
    for (const QString& f : indexColumns) fields.append(QuoteIdentifier(f, kAccess));
    statements.append(Format(QStringLiteral("CREATE INDEX %s ON %s ( %s );"),
                             {QuoteIdentifier(table + u'_' + index, kAccess), target, fields.join(u',')}));
  }
  // c.
  TqvConnection copy(TargetConnectionString(aTargetFile), 90, kAccess, 2, 1, QString(), QString(), QString(),
                     QString(), false, nullptr, false, false);
  copy.Open();
  // d.
  for (const QString& statement : statements) copy.Execute(statement);
  // e.
  OutputDebugString(QStringLiteral("Processing table: ") + table);
  // f.
  const int fieldCount = rows.FieldCount();
  QStringList marks;
  for (int c = 0; c < fieldCount; ++c) marks.append(QStringLiteral("?"));
  TADOCommand insert(&copy.ADOConnection());
  insert.SetParamCheck(false);
  insert.SetCommandText(Format(QStringLiteral("INSERT INTO %s ( %s ) VALUES ( %s );"),
                               {target, columns.join(u','), marks.join(u',')}));
  for (int c = 0; c < fieldCount; ++c) insert.Parameters().AddParameter(QStringLiteral("p%1").arg(c + 1));
  TTableTransaction transaction(copy);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    try {
      for (int c = 0; c < fieldCount; ++c) insert.Parameters()[c].SetValue(rows.Fields(c).Value());
      insert.Execute();
    } catch (const std::exception& error) {
      QStringList values;
      for (int c = 0; c < fieldCount; ++c) {
        const TField& field = rows.Fields(c);
        values.append(FieldToSqlLiteral({FieldTypeOf(field), field.Value()}, kAccess, QStringLiteral("NULL")));
      }
      throw EQueryFrame(Format(QStringLiteral("Populating \"%s\" with [%s]"), {table, values.join(u',').left(20)}),
                        &error);
    }
  }
  transaction.Commit();
  // g.
  copy.Close();
}

}  // namespace

TAccessCopyFiles& AccessCopyFiles() {
  static TAccessCopyFiles files;
  return files;
}

QString AccessTemplateFile() {
  if (!AccessCopyFiles().TemplateFile.isEmpty()) return AccessCopyFiles().TemplateFile;
  const QString file = AccessCopyFolder() + QStringLiteral("/template.sqlite");
  if (!QFileInfo::exists(file)) {
    QFile empty(file);
    if (!empty.open(QIODevice::WriteOnly))
      throw EQueryFrame(QStringLiteral("Cannot create the template \"%1\": %2").arg(file, empty.errorString()));
  }
  return file;
}

QString AccessTargetFile() {
  if (!AccessCopyFiles().TargetFile.isEmpty()) return AccessCopyFiles().TargetFile;
  return AccessCopyFolder() + QStringLiteral("/TestMDB.sqlite");
}

void CopyTablesToAccessFile(TqvConnection& aConnection, const TStrings* aTableNames, const QString& aTemplateFile,
                            const QString& aTargetFile) {
  // The target starts as a fresh copy of the template: a target that is not
  // would mix old tables with new ones, so nothing goes on without it.
  if (!qvCopyFile(aTemplateFile, aTargetFile))
    throw EQueryFrame(Format(QStringLiteral("Cannot copy the template \"%s\" to \"%s\""), {aTemplateFile, aTargetFile}));
  // The tables asked for, or every table of the source when none are named.
  TStringList tables;
  if (aTableNames) tables.AddStrings(*aTableNames);
  else aConnection.GetTableNames(tables);
  // Each table with its indexes and rows; the first that fails ends the copy.
  for (int i = 0; i < tables.Count(); ++i) CopyTable(aConnection, tables[i], aTargetFile);
}
