#pragma once

// Private to platform/adodb: writes an edited record of a query's result
// back to the table it came from.

#include <QString>
#include <QVariant>

#include <map>
#include <vector>

class TADOConnection;
class TRowStore;

// The one base table of a result and the result columns that hold its
// primary key. Reason is empty when the result can be edited, else it says
// why not.
struct TEditTarget {
  QString Schema, Table;
  std::vector<int> KeyColumns;  // result columns, in key order
  // The statement reads the table through one plain reference, so each
  // record's values come from one row; when false they may come from two
  // rows of the table (a self-join), and a record is written only to a
  // row that still holds every value the record showed.
  bool OneRowPerRecord = false;
  QString Reason;
};

// Every column must come from the same base table (as the driver describes
// the result) and the table's whole primary key (the PrimaryKeys rowset)
// must be among them. aCommandText is the statement that made aRows.
TEditTarget FindEditTarget(TADOConnection& aConnection, const TRowStore& aRows, const QString& aCommandText);

// One UPDATE of aTarget's table setting the changed columns (aOriginals:
// result column -> value before the edit) of store row aRow, WHERE the
// row still holds what the record showed: each key column and each changed
// column (every column of the record unless aTarget.OneRowPerRecord) its
// value before the edit, values bound as parameters, in a form the server
// compares exactly. PostgreSQL and SQLite compare every kind of column;
// another server compares no long text or binary column, and such a column
// that must be compared refuses the post. SQLite's driver hands a REAL
// with 15 significant digits, so there a floating column is compared at
// the 15 digits the record holds. On a driver that keeps dates as text
// (SQLite's) a date, time or time stamp is written in SQLite's own form
// and compared as the instant it names, whatever form its text has.
// Outside a transaction it runs inside one of its own. Raises EADOError
// unless exactly one row changed, saying why (the row gone, or which column
// holds another value now); then nothing it did is kept.
void PostRowUpdate(TADOConnection& aConnection, const TEditTarget& aTarget, const TRowStore& aRows,
                   int aRow, const std::map<int, QVariant>& aOriginals, int aTimeout);
