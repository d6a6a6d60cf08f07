#pragma once

#include <QString>
#include <QStringList>

// The text work of a query tab's run: cutting the editor's SQL into
// commands, dropping "--" comments and finding ":name" parameters.

// Cuts at every ";" that ends a statement: one inside '...', E'...' (with
// backslash escapes), "...", [...], a dollar-quoted body ($$...$$,
// $tag$...$tag$), a "--" comment or a "/* */" comment does not. The ";" is
// dropped;
// the text after the last ";" is a further command when it is not empty (a
// lone line break too: IsBlankSqlCommand tells such a command).
QStringList SplitSqlCommands(const QString& aText);

// True when aCommand holds nothing but white space and comments.
bool IsBlankSqlCommand(const QString& aCommand);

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
