#pragma once

// Private to platform/adodb: whether a query's records can each come from
// no more than one row of the table its columns come from.

#include <QString>

// True when aSql reads aTable through one plain reference and nothing else:
// one FROM, followed by the table's name (schema-qualified or not, quoted or
// not, letter case ignored), an optional alias, and then the end of the
// statement or WHERE, GROUP, HAVING, ORDER, LIMIT, OFFSET, FETCH, FOR or
// WINDOW; and the table named nowhere else. False for anything else
// (joins, a second FROM in a subquery or a union, WITH, a view), where the
// columns of one record may come from two rows of the table. Comments,
// string literals and quoted names are read as the server reads them, so a
// FROM inside them counts for nothing.
bool IsSingleTableRead(const QString& aSql, const QString& aTable);
