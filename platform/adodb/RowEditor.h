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
  QString Reason;
};

// Every column must come from the same base table (as the driver describes
// the result) and the table's whole primary key (the PrimaryKeys rowset)
// must be among them.
TEditTarget FindEditTarget(TADOConnection& aConnection, const TRowStore& aRows);

// One UPDATE of aTarget's table setting the changed columns (aOriginals:
// result column -> value before the edit) of store row aRow, WHERE each key
// column = its value before the edit and each changed short column still
// holds its value before the edit, values bound as parameters. On a driver
// that keeps dates as text (SQLite's) a date, time or time stamp is written
// in SQLite's own form and compared as the instant it names, whatever form
// its text has. Outside
// a transaction it runs inside one of its own. Raises EADOError unless
// exactly one row changed; then nothing it did is kept.
void PostRowUpdate(TADOConnection& aConnection, const TEditTarget& aTarget, const TRowStore& aRows,
                   int aRow, const std::map<int, QVariant>& aOriginals, int aTimeout);
