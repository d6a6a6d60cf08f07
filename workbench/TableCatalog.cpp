/*
 * Fills a TTableCatalog from three ADO schema rowsets read on the caller's connection. The Columns
 * rowset gives the NOT NULL names and the Primary keys rowset gives the key columns ordered by
 * ordinal. The Indexes rowset gives named indexes, each grouped with its columns. A rowset that
 * the driver refuses with SQLSTATE HYC00 is skipped, so its part stays empty, and any other error
 * propagates. The key must be read before the indexes, because the key's own index is found by
 * comparing its columns with the key; that index then gives the key its order and is left out of
 * Indexes.
 */
#include "TableCatalog.h"

#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <exception>
#include <map>

namespace {

// An empty schema becomes an unassigned restriction, so the rowset is not filtered by schema at
// all rather than by an empty name.
QVariant OrUnassigned(const QString& aName) { return aName.isEmpty() ? QVariant() : QVariant(aName); }

// A rowset, or none when the driver cannot deliver it ("not supported").
bool OpenRowset(TADOConnection& aConnection, int aSchema, const QVariantList& aRestrictions, TADODataSet& aRows) {
  try {
    aConnection.OpenSchema(aSchema, aRestrictions, QVariant(), aRows);
    return true;
  } catch (const EADOError& error) {
    // HYC00 is the SQLSTATE for an optional feature not implemented; every other ADO error leaves
    // through the rethrow.
    if (error.SQLState() == QLatin1String("HYC00")) return false;
    throw;
  }
}

}  // namespace

bool TTableCatalog::Required(const QString& aColumn) const {
  return NotNull.contains(aColumn, Qt::CaseInsensitive) || PrimaryKey.contains(aColumn, Qt::CaseInsensitive);
}

TTableCatalog ReadTableCatalog(TADOConnection& aConnection, const QString& aSchema, const QString& aTable) {
  TTableCatalog catalog;
  TADODataSet columns;
  // The Columns restrictions are catalog, schema, table and column; the catalog and column are
  // left open.
  if (OpenRowset(aConnection, adSchemaColumns, {QVariant(), OrUnassigned(aSchema), aTable, QVariant()}, columns))
    for (columns.First(); !columns.Eof(); columns.Next())
      if (!columns.FieldByName(QStringLiteral("IS_NULLABLE")).AsBoolean())
        catalog.NotNull.append(columns.FieldByName(QStringLiteral("COLUMN_NAME")).AsString());

  TADODataSet keys;
  // The map orders the rows by ORDINAL, so the key comes out in key order whatever order the rows
  // arrive in; a repeated ordinal keeps the last row's column.
  if (OpenRowset(aConnection, adSchemaPrimaryKeys, {QVariant(), OrUnassigned(aSchema), aTable}, keys)) {
    std::map<int, QString> ordered;
    for (keys.First(); !keys.Eof(); keys.Next())
      ordered[keys.FieldByName(QStringLiteral("ORDINAL")).AsInteger()] =
          keys.FieldByName(QStringLiteral("COLUMN_NAME")).AsString();
    for (const auto& [ordinal, column] : ordered) catalog.PrimaryKey.append(column);
  }

  TADODataSet indexes;
  // The Indexes restrictions are catalog, schema, index name, type and table, so the table goes
  // fifth.
  if (OpenRowset(aConnection, adSchemaIndexes, {QVariant(), OrUnassigned(aSchema), QVariant(), QVariant(), aTable},
                 indexes)) {
    struct TIndex {
      bool Primary = false;
      bool Unique = false;
      std::map<int, QString> Columns;  // by ordinal
      QStringList Ordered() const {
        QStringList list;
        for (const auto& [ordinal, column] : Columns) list.append(column);
        return list;
      }
    };
    std::map<QString, TIndex> byName;
    for (indexes.First(); !indexes.Eof(); indexes.Next()) {
      const QString name = indexes.FieldByName(QStringLiteral("INDEX_NAME")).AsString();
      if (name.isEmpty()) continue;
      TIndex& index = byName[name];
      // An index arrives as one row per column, so its flags are ORed over those rows and one true
      // row marks the whole index.
      index.Primary = index.Primary || indexes.FieldByName(QStringLiteral("PRIMARY_KEY")).AsBoolean();
      index.Unique = index.Unique || indexes.FieldByName(QStringLiteral("UNIQUE")).AsBoolean();
      index.Columns[indexes.FieldByName(QStringLiteral("ORDINAL_POSITION")).AsInteger()] =
          indexes.FieldByName(QStringLiteral("COLUMN_NAME")).AsString();
    }
    // The key's own index: the one marked so, else a unique index on
    // exactly the key's columns (a driver that names no key index). Its
    // column order is the key's: some drivers number the key's columns in
    // table order instead.
    auto sorted = [](QStringList aList) {
      // Sorting makes the comparison ignore column order, so (B, A) equals (A, B), but the names
      // must still match with case.
      aList.sort(Qt::CaseInsensitive);
      return aList;
    };
    QString keyIndex;
    // The map iterates in name order, so if several indexes are flagged as primary, the last name
    // wins.
    for (const auto& [name, index] : byName)
      if (index.Primary) keyIndex = name;
    if (keyIndex.isEmpty() && !catalog.PrimaryKey.isEmpty())
      for (const auto& [name, index] : byName)
        if (index.Unique && sorted(index.Ordered()) == sorted(catalog.PrimaryKey)) {
          keyIndex = name;
          break;
        }
    // The key takes the index's order only when both name the same columns; otherwise it keeps the
    // rowset's ordinal order, and the index is still left out of Indexes.
    if (!keyIndex.isEmpty() && sorted(byName[keyIndex].Ordered()) == sorted(catalog.PrimaryKey))
      catalog.PrimaryKey = byName[keyIndex].Ordered();
    for (const auto& [name, index] : byName)
      if (name != keyIndex) catalog.Indexes.emplace_back(name, index.Ordered());
  }
  return catalog;
}
