#pragma once

#include <QString>
#include <QStringList>

// The text work of a query tab's run: cutting the editor's SQL into
// commands, dropping "--" comments and finding ":name" parameters.

// Every ";" ends a command and is dropped; the text after the last ";" is a
// further command when it is not empty (a lone line break too). Quotes are
// not considered: a ";" inside a literal splits as well, as users of the
// tab expect from the plain rule ("Send as single command" avoids it).
QStringList SplitSqlCommands(const QString& aText);

// Per line: outside single-quoted literals, "--" starts a comment that runs
// to the end of the line and is removed; a line that is all comment
// becomes empty.
void StripSqlComments(QStringList& aLines);

// The parameter names of a command in order of first use, found by the same
// scanner that binds them (ParseSqlParameters): literals, comments, "::"
// casts and ":30" hold none.
QStringList FindParameters(const QString& aSql);

// The store's value and type items of a name=value;type line's value: the
// first and second ";"-separated items, double quotes protecting.
QString ParameterValueItem(const QString& aStoreValue);
QString ParameterTypeItem(const QString& aStoreValue);
