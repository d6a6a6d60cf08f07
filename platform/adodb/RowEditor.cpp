#include "RowEditor.h"

#include "BulkFetch.h"
#include "OdbcPrivate.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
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

// "column = ?" for one value the row must hold. A driver that keeps dates
// as text holds one instant in several forms ("...12", "...12.000",
// "...T10:11:12", as other programs wrote it) and compares that text as it
// stands, so there a date, time or time stamp is compared as the instant
// it names.
QString Condition(const QString& aColumn, TCellKind aKind, bool aDatesAsText) {
  return aDatesAsText && IsDateKind(aKind) ? QStringLiteral("julianday(") + aColumn + QStringLiteral(") = julianday(?)")
                                           : aColumn + QStringLiteral(" = ?");
}

}  // namespace

TEditTarget FindEditTarget(TADOConnection& aConnection, const TRowStore& aRows) {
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
  TParameters parameters;
  QStringList sets, keys;
  for (const auto& [column, original] : aOriginals) {
    const TColumnDef& def = aRows.Column(column);
    sets.append(QuoteName(def.BaseColumn, quote) + QStringLiteral(" = ?"));
    parameters.AddParameter(QStringLiteral("p%1").arg(parameters.Count()), ftUnknown,
                            BoundValue(aRows.Value(column, aRow), def.Kind, datesAsText));
  }
  for (const int column : aTarget.KeyColumns) {
    const TColumnDef& def = aRows.Column(column);
    keys.append(Condition(QuoteName(def.BaseColumn, quote), def.Kind, datesAsText));
    const auto changed = aOriginals.find(column);
    parameters.AddParameter(QStringLiteral("p%1").arg(parameters.Count()), ftUnknown,
                            BoundValue(changed != aOriginals.end() ? changed->second : aRows.Value(column, aRow),
                                       def.Kind, datesAsText));
  }
  // The changed columns must still hold what the record showed: a row
  // changed by someone else since, or a record whose columns came from
  // another row (a self-join), is not overwritten. Long and floating
  // columns cannot be compared reliably and are left out.
  for (const auto& [column, original] : aOriginals) {
    const TColumnDef& def = aRows.Column(column);
    if (std::find(aTarget.KeyColumns.begin(), aTarget.KeyColumns.end(), column) != aTarget.KeyColumns.end() ||
        (def.Attributes & adFldLong) || def.Kind == TCellKind::Double || def.Kind == TCellKind::Bytes)
      continue;
    if (!original.isValid() || original.isNull()) {
      keys.append(QuoteName(def.BaseColumn, quote) + QStringLiteral(" IS NULL"));
      continue;
    }
    keys.append(Condition(QuoteName(def.BaseColumn, quote), def.Kind, datesAsText));
    parameters.AddParameter(QStringLiteral("p%1").arg(parameters.Count()), ftUnknown,
                            BoundValue(original, def.Kind, datesAsText));
  }
  const QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                      QStringLiteral(" WHERE ") + keys.join(QStringLiteral(" AND "));
  // A key that matched more than one row must not change them all.
  const bool ownTransaction = !aConnection.InTransaction();
  if (ownTransaction) aConnection.BeginTrans();
  int changed = -1;
  try {
    const odbc::TExecution execution =
        odbc::Execute(connection, sql, sql, &parameters, nullptr, aTimeout, false);
    changed = execution.RecordsAffected;
  } catch (...) {
    if (ownTransaction) aConnection.RollbackTrans();
    throw;
  }
  if (changed != 1) {
    if (ownTransaction) aConnection.RollbackTrans();
    throw EADOError(changed == 0
                        ? QStringLiteral("The record was not saved: no row of \"%1\" has its key and the values it showed any more")
                              .arg(aTarget.Table)
                        : QStringLiteral("The record was not saved: its key matched %1 rows of \"%2\"")
                              .arg(changed)
                              .arg(aTarget.Table));
  }
  if (ownTransaction) aConnection.CommitTrans();
}
