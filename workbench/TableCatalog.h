#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TADOConnection;

// What the database's catalog says of one table, for scripts and copies
// that re-create it: a result set's columns do not tell whether a column
// takes NULL, nor which columns form the key.
struct TTableCatalog {
  // Columns that the catalog marks NOT NULL (or that belong to the
  // primary key, which implies it), by name as stored.
  QStringList NotNull;
  // The primary key's columns in key order; empty when the table has none.
  QStringList PrimaryKey;
  // The other indexes, by name, each with its columns in index order; the
  // index that backs the primary key is not among them.
  std::vector<std::pair<QString, QStringList>> Indexes;

  // True when aColumn (compared ignoring case, as SQL names are) is NOT NULL.
  bool Required(const QString& aColumn) const;
};

// Reads the Columns, Primary keys and Indexes schema rowsets of aTable (in
// aSchema when not empty) on an open connection. Raises what the rowsets
// raise; a rowset the driver cannot deliver leaves its part empty.
TTableCatalog ReadTableCatalog(TADOConnection& aConnection, const QString& aSchema, const QString& aTable);
