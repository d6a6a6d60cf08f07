#pragma once

#include "ConnectionParams.h"
#include "QueryLog.h"
#include "WrittenFile.h"

#include <QString>
#include <QStringList>

class TADOConnection;
class TADODataSet;

// The documentation and scripts of a query tab's tables, as the lines of
// the file the tab writes: an HTML page of each table's first rows, one of
// each table's columns and indexes, a summary of row counts and sizes, and
// CREATE TABLE scripts (of chosen tables, from the catalog, or of the
// current result). Knows no widget: the tab passes the selected entries of
// its tables list and saves and opens the lines (SaveAndOpenDocument).
//
// SQL names a table by its quoted parts (QuotedTableName), so a catalog
// name never changes a statement; HTML escapes every name and value;
// scripts bracket names that need it.
class TTableDocumentation {
public:
  // aConnection open; aParams give the server type and time-out (and the
  // settings of the index reader). Summary lines go to aLog.
  TTableDocumentation(TADOConnection& aConnection, const TConnectionParams& aParams, TQueryLog aLog = {},
                      TErrorText aErrorText = {});

  // Per table: its row count, the first 50 rows (blobs as "(blob)", texts
  // cut to 75 characters, an empty text as a non-breaking space) and, when
  // rows were left out, a notice naming the count. A table that fails
  // writes "Error processing "entry"" and the next follows.
  QStringList ContentPage(const QStringList& aEntries);
  // Per table: its columns (number, name, type, size[:scale], expression
  // type) and its indexes. The first failing table raises.
  QStringList StructurePage(const QStringList& aEntries);
  // Per table: rows, columns, row size ("*" when it has blobs) and total
  // size, or ERROR cells with the cause in the log.
  QStringList SummaryPage(const QStringList& aEntries);
  // CREATE TABLE with NOT NULL and the primary key from the catalog, then
  // the table's indexes. The first table that cannot be read raises
  // EQueryFrame "lDataset.Open (...)".
  QStringList CreateScripts(const QStringList& aEntries);
  // CREATE TABLE NewTable of the columns of a result.
  static QStringList ResultCreateScript(TADODataSet& aDataSet);

  // The first column of the first row as an integer; 0 when there is no
  // row or anything fails.
  int ExecuteScalarInt(const QString& aCommand);

private:
  void Log(const QString& aText, const QColor& aColour) const;
  QString Text(const std::exception& aError) const;

  TADOConnection& mConnection;
  TConnectionParams mParams;
  TQueryLog mLog;
  TErrorText mErrorText;
};

// Writes aLines to a new temporary file (aName, aExt) and hands it to the
// desktop; answers the file and whether an application took it.
TWrittenFile SaveAndOpenDocument(const QString& aName, const QString& aExt, const QStringList& aLines);
