#pragma once

#include <QString>
#include <QStringList>

// Command lines as the suite's request files and settings write them: one
// text that the Windows C run-time would split into arguments. Programs are
// always started with an argument list made here, never through a shell, so
// no character of the text can start a second command or redirect anything.
//
// The rules (those of the C run-time's argument parser, argv[0] excluded):
//   - blanks and tabs outside double quotation marks separate arguments;
//   - a double quotation mark starts or ends a quoted part; inside one,
//     two of them in a row stand for one literal mark;
//   - 2n backslashes before a mark give n backslashes, and the mark quotes;
//     2n+1 backslashes before a mark give n backslashes and a literal mark;
//   - backslashes anywhere else are literal (so "C:\dir\" stays as it is);
//   - "" alone is an empty argument.
QStringList SplitCommandLine(const QString& aText);

// The argument as one piece of a command line that SplitCommandLine gives
// back unchanged: bare when it holds no blank, tab or mark and is not
// empty, else in marks, with each mark and the backslashes before a mark
// or the closing one escaped.
QString QuoteCommandLineArgument(const QString& aArgument);
