#include "RowEditor.h"

#include "BulkFetch.h"
#include "OdbcPrivate.h"
#include "SingleTableRead.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>

namespace {

QString SameTableReason(const TRowStore& aRows) {
  if (aRows.ColumnCount() == 0) return QStringLiteral("the result has no columns");
  const TColumnDef& first = aRows.Column(0);
  for (const TColumnDef& column : aRows.Columns()) {
    if (column.BaseTable.isEmpty() || column.BaseColumn.isEmpty())
      return QStringLiteral("column \"%1\" does not come from a table").arg(column.Name);
    if (column.BaseTable != first.BaseTable || column.BaseSchema != first.BaseSchema)
      return QStringLiteral("the result joins more than one table");
  }
  return QString();
}

// An identifier in the driver's quote character, the character doubled
// inside; as it is when the driver quotes none.
QString QuoteName(const QString& aName, const QString& aQuote) {
  if (aQuote.trimmed().isEmpty()) return aName;
  return aQuote + QString(aName).replace(aQuote, aQuote + aQuote) + aQuote;
}

bool IsDateKind(TCellKind aKind) {
  return aKind == TCellKind::Date || aKind == TCellKind::Time || aKind == TCellKind::DateTime;
}

// A value as it goes to the driver. A driver that keeps dates as text gets
// a date, time or time stamp as the text SQLite's own date functions write
// ("yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm:ss", milliseconds only when
// there are any), so the row holds that form; bound as a struct, the
// driver would write "...ss.000" for every time stamp.
QVariant BoundValue(const QVariant& aValue, TCellKind aKind, bool aDatesAsText) {
  if (!aDatesAsText || !IsDateKind(aKind) || !aValue.isValid() || aValue.isNull()) return aValue;
  const auto time = [](const QTime& aTime) {
    return aTime.toString(aTime.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
  };
  switch (aValue.typeId()) {
    case QMetaType::QDate: return aValue.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime: return time(aValue.toTime());
    case QMetaType::QDateTime: {
      const QDateTime value = aValue.toDateTime();
      return value.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time(value.time());
    }
    default: return aValue;
  }
}

// The servers whose comparisons the check knows.
enum class TServer { PostgreSQL, SQLite, Other };

TServer ServerOf(TADOConnection& aConnection) {
  const QString name = aConnection.Property(QStringLiteral("DBMS Name")).toString();
  if (name.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive)) return TServer::PostgreSQL;
  if (name.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) return TServer::SQLite;
  return TServer::Other;
}

// One value the row must still hold: "column = ?" with Value bound, or
// "column IS NULL" without.
struct TCheck {
  int Column = -1;  // result column
  QString Name;     // the column's quoted name
  QString Sql;
  QVariant Value;
  bool Bound = false;
};

// Why a column cannot be compared on aServer; empty when it can. Only the
// servers known here are trusted to compare long text and binary values
// with "=" (SQL Server's text, ntext and image refuse it, as does an
// Oracle CLOB).
QString CannotCompare(const TColumnDef& aColumn, TServer aServer, TADOConnection& aConnection) {
  if (aServer != TServer::Other || !(aColumn.Attributes & adFldLong)) return QString();
  return QStringLiteral("column \"%1\" holds long %2, which %3 cannot compare, so nothing can make sure that "
                        "another client did not change it since it was shown")
      .arg(aColumn.BaseColumn, aColumn.Kind == TCellKind::Bytes ? QStringLiteral("binary data") : QStringLiteral("text"),
           aConnection.Property(QStringLiteral("DBMS Name")).toString());
}

// The check that aColumn (the column's name quoted as aName) still holds
// aValue, in a form aServer compares exactly.
TCheck CheckOf(int aColumn, const TColumnDef& aDef, const QString& aName, const QVariant& aValue, TServer aServer,
               bool aDatesAsText) {
  TCheck check;
  check.Column = aColumn;
  check.Name = aName;
  if (!aValue.isValid() || aValue.isNull()) {
    check.Sql = aName + QStringLiteral(" IS NULL");
    return check;
  }
  check.Bound = true;
  check.Value = BoundValue(aValue, aDef.Kind, aDatesAsText);
  if (aDatesAsText && IsDateKind(aDef.Kind)) {
    // A driver that keeps dates as text holds one instant in several forms
    // ("...12", "...12.000", "...T10:11:12", as other programs wrote it)
    // and compares that text as it stands: compared as the instant it names.
    check.Sql = QStringLiteral("julianday(") + aName + QStringLiteral(") = julianday(?)");
  } else if (aServer == TServer::SQLite && aDef.Kind == TCellKind::Double) {
    // SQLite's driver hands a REAL as its text of 15 significant digits
    // read back, so the record holds the 15-digit value: the column is
    // compared as that same text read back.
    check.Sql = QStringLiteral("CAST(CAST(") + aName + QStringLiteral(" AS TEXT) AS REAL) = ?");
  } else {
    // psqlODBC sends a double as its 17-digit text for the server to read
    // in the column's own type, so a real column is compared as a real.
    check.Sql = aName + QStringLiteral(" = ?");
  }
  return check;
}

// " WHERE a AND b ..." of aChecks, their values appended to aParameters.
QString Where(const std::vector<TCheck>& aChecks, TParameters& aParameters) {
  QStringList parts;
  for (const TCheck& check : aChecks) {
    parts.append(check.Sql);
    if (check.Bound)
      aParameters.AddParameter(QStringLiteral("p%1").arg(aParameters.Count()), ftUnknown, check.Value);
  }
  return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// The rows of aTable that pass aChecks.
qlonglong CountRows(TADOConnection::Impl& aConnection, const QString& aTable, const std::vector<TCheck>& aChecks,
                    int aTimeout) {
  TParameters parameters;
  const QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + aTable + Where(aChecks, parameters);
  odbc::TExecution execution = odbc::Execute(aConnection, sql, sql, &parameters, nullptr, aTimeout, true);
  odbc::TStatement& statement = *execution.Statement;
  const SQLRETURN fetched = SQLFetch(statement.Handle());
  if (fetched == SQL_NO_DATA) return 0;
  statement.Check(fetched, QStringLiteral("SQLFetch"));
  SQLBIGINT count = 0;
  SQLLEN indicator = 0;
  statement.Check(SQLGetData(statement.Handle(), 1, SQL_C_SBIGINT, &count, sizeof count, &indicator),
                  QStringLiteral("SQLGetData"));
  return indicator == SQL_NULL_DATA ? 0 : count;
}

// "id = 5, part = 'x'": the key the record showed.
QString KeyText(const TEditTarget& aTarget, const TRowStore& aRows, const std::vector<TCheck>& aKeys) {
  QStringList parts;
  for (size_t k = 0; k < aKeys.size(); ++k) {
    const QVariant& value = aKeys[k].Value;
    const QString text = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QDateTime ||
                                 value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QTime
                             ? u'\'' + value.toString() + u'\''
                             : value.toString();
    parts.append(aRows.Column(aTarget.KeyColumns[k]).BaseColumn + QStringLiteral(" = ") + text);
  }
  return parts.join(QStringLiteral(", "));
}

// Why a date or time stamp of PostgreSQL fails the last of aChecks though
// no one changed it, or empty: the record cannot hold its value.
QString WhyStampDiffers(TADOConnection::Impl& aConnection, const QString& aTable, const TRowStore& aRows,
                        std::vector<TCheck> aChecks, int aTimeout) {
  const TCheck value = aChecks.back();
  const TCellKind kind = aRows.Column(value.Column).Kind;
  if (!value.Bound || (kind != TCellKind::Date && kind != TCellKind::DateTime)) return QString();
  // psqlODBC hands PostgreSQL's infinity of a time stamp as 9999-12-31
  // 23:59:59, and of a date as the current date.
  aChecks.back().Sql = QStringLiteral("NOT isfinite(") + value.Name + u')';
  aChecks.back().Bound = false;
  if (CountRows(aConnection, aTable, aChecks, aTimeout) != 0)
    return QStringLiteral("holds infinity or -infinity, which the ODBC driver hands as another value (a time "
                          "stamp as 9999-12-31 23:59:59, a date as today's date): the grid cannot show it, and does "
                          "not write over it");
  if (kind != TCellKind::DateTime) return QString();
  // The record holds milliseconds; a time stamp may hold microseconds.
  aChecks.back() = value;
  aChecks.back().Sql = QStringLiteral("date_trunc('milliseconds', ") + value.Name + QStringLiteral(") = ?");
  if (CountRows(aConnection, aTable, aChecks, aTimeout) != 0)
    return QStringLiteral("holds fractions of a millisecond, which the grid does not hold: it does not write over "
                          "them");
  return QString();
}

// Why an UPDATE that had to find the row by aKeys and aValues changed none:
// the row is gone, or the first of aValues it fails. Runs in the UPDATE's
// transaction, before it is rolled back.
QString WhyNoRow(TADOConnection::Impl& aConnection, TServer aServer, const QString& aTable,
                 const TEditTarget& aTarget, const TRowStore& aRows, const std::vector<TCheck>& aKeys,
                 const std::vector<TCheck>& aValues, int aTimeout) {
  const QString key = KeyText(aTarget, aRows, aKeys);
  if (CountRows(aConnection, aTable, aKeys, aTimeout) == 0)
    return QStringLiteral("The record was not saved: no row of \"%1\" has the key it showed (%2) any more; "
                          "another client deleted the row or changed its key")
        .arg(aTarget.Table, key);
  for (const TCheck& value : aValues) {
    std::vector<TCheck> checks = aKeys;
    checks.push_back(value);
    if (CountRows(aConnection, aTable, checks, aTimeout) != 0) continue;
    const QString column = aRows.Column(value.Column).BaseColumn;
    if (aServer == TServer::PostgreSQL) {
      if (const QString why = WhyStampDiffers(aConnection, aTable, aRows, checks, aTimeout); !why.isEmpty())
        return QStringLiteral("The record was not saved: column \"%1\" of the row of \"%2\" with %3 ")
                   .arg(column, aTarget.Table, key) +
               why;
    }
    if (aTarget.OneRowPerRecord)
      return QStringLiteral("The record was not saved: column \"%1\" of the row of \"%2\" with %3 no longer "
                            "holds the value the grid showed; another client changed it since")
          .arg(column, aTarget.Table, key);
    return QStringLiteral("The record was not saved: column \"%1\" of the row of \"%2\" with %3 does not hold "
                          "the value the grid showed; another client changed it since, or the record took it "
                          "from another row (the query may read \"%2\" more than once, so a record is saved "
                          "only to a row that still holds every value it showed)")
        .arg(column, aTarget.Table, key);
  }
  return QStringLiteral("The record was not saved: no row of \"%1\" has its key and the values it showed any more")
      .arg(aTarget.Table);
}

}  // namespace

TEditTarget FindEditTarget(TADOConnection& aConnection, const TRowStore& aRows, const QString& aCommandText) {
  TEditTarget target;
  target.Reason = SameTableReason(aRows);
  if (!target.Reason.isEmpty()) return target;
  const TColumnDef& first = aRows.Column(0);
  target.Schema = first.BaseSchema;
  target.Table = first.BaseTable;
  TADODataSet keys(&aConnection);
  aConnection.OpenSchema(adSchemaPrimaryKeys,
                         {QVariant(), target.Schema.isEmpty() ? QVariant() : QVariant(target.Schema),
                          target.Table},
                         QVariant(), keys);
  std::vector<std::pair<int, QString>> keyNames;  // ordinal, column
  for (keys.First(); !keys.Eof(); keys.Next())
    keyNames.emplace_back(keys.FieldByName(QStringLiteral("ORDINAL")).AsInteger(),
                          keys.FieldByName(QStringLiteral("COLUMN_NAME")).AsString());
  std::sort(keyNames.begin(), keyNames.end());
  if (keyNames.empty()) {
    target.Reason = QStringLiteral("table \"%1\" has no primary key").arg(target.Table);
    return target;
  }
  for (const auto& [ordinal, name] : keyNames) {
    int found = -1;
    for (int c = 0; c < aRows.ColumnCount() && found < 0; ++c)
      if (aRows.Column(c).BaseColumn.compare(name, Qt::CaseInsensitive) == 0) found = c;
    if (found < 0) {
      target.Reason = QStringLiteral("the result does not hold key column \"%1\" of table \"%2\"")
                          .arg(name, target.Table);
      target.KeyColumns.clear();
      return target;
    }
    target.KeyColumns.push_back(found);
  }
  target.OneRowPerRecord = IsSingleTableRead(aCommandText, target.Table);
  return target;
}

void PostRowUpdate(TADOConnection& aConnection, const TEditTarget& aTarget, const TRowStore& aRows, int aRow,
                   const std::map<int, QVariant>& aOriginals, int aTimeout) {
  Q_ASSERT(aTarget.Reason.isEmpty() && !aOriginals.empty());
  const QString quote = aConnection.Property(QStringLiteral("Identifier Quote Char")).toString();
  QString table = QuoteName(aTarget.Table, quote);
  if (!aTarget.Schema.isEmpty()) table = QuoteName(aTarget.Schema, quote) + u'.' + table;
  TADOConnection::Impl& connection = TAdoAccess::Of(aConnection);
  const bool datesAsText = odbc::TBulkFetch::NarrowFormOf(connection.Dbc).Stamps;
  const TServer server = ServerOf(aConnection);
  // What the record showed of a column: its value before the edit.
  const auto shown = [&](int aColumn) {
    const auto changed = aOriginals.find(aColumn);
    return changed != aOriginals.end() ? changed->second : aRows.Value(aColumn, aRow);
  };
  const auto check = [&](int aColumn) {
    const TColumnDef& def = aRows.Column(aColumn);
    if (const QString reason = CannotCompare(def, server, aConnection); !reason.isEmpty())
      throw EADOError(QStringLiteral("The record was not saved: ") + reason);
    return CheckOf(aColumn, def, QuoteName(def.BaseColumn, quote), shown(aColumn), server, datesAsText);
  };
  // The row must still hold what the record showed of its key and of each
  // changed column: a row changed by someone else since is not
  // overwritten. Where a record's values may come from two rows of the
  // table (a self-join), of every column: the row written is then one that
  // holds every value the record showed, whichever row they came from.
  std::vector<TCheck> keys, values;
  for (const int column : aTarget.KeyColumns) keys.push_back(check(column));
  for (int column = 0; column < aRows.ColumnCount(); ++column) {
    const bool isKey =
        std::find(aTarget.KeyColumns.begin(), aTarget.KeyColumns.end(), column) != aTarget.KeyColumns.end();
    if (!isKey && (!aTarget.OneRowPerRecord || aOriginals.count(column))) values.push_back(check(column));
  }
  TParameters parameters;
  QStringList sets;
  for (const auto& [column, original] : aOriginals) {
    const TColumnDef& def = aRows.Column(column);
    sets.append(QuoteName(def.BaseColumn, quote) + QStringLiteral(" = ?"));
    parameters.AddParameter(QStringLiteral("p%1").arg(parameters.Count()), ftUnknown,
                            BoundValue(aRows.Value(column, aRow), def.Kind, datesAsText));
  }
  std::vector<TCheck> all = keys;
  all.insert(all.end(), values.begin(), values.end());
  const QString sql =
      QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) + Where(all, parameters);
  // A key that matched more than one row must not change them all.
  const bool ownTransaction = !aConnection.InTransaction();
  if (ownTransaction) aConnection.BeginTrans();
  QString failure;
  try {
    const int changed = odbc::Execute(connection, sql, sql, &parameters, nullptr, aTimeout, false).RecordsAffected;
    if (changed == 0)
      failure = WhyNoRow(connection, server, table, aTarget, aRows, keys, values, aTimeout);
    else if (changed != 1)
      failure = QStringLiteral("The record was not saved: its key matched %1 rows of \"%2\"")
                    .arg(changed)
                    .arg(aTarget.Table);
  } catch (...) {
    if (ownTransaction) aConnection.RollbackTrans();
    throw;
  }
  if (!failure.isEmpty()) {
    if (ownTransaction) aConnection.RollbackTrans();
    throw EADOError(failure);
  }
  if (ownTransaction) aConnection.CommitTrans();
}
