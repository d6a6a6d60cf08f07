#pragma once

// The engine's process log and the plain text of a failure, shared by the
// assignments, the merge and the tests. Private to binder/.

#include <foundation/qvExceptionsUtil.h>

#include <QString>
#include <QTextStream>

#include <exception>

namespace int2node {

// One step: a line, written through at once so that a crash of the
// program keeps every step before it.
inline void LogLine(QTextStream& aLog, const QString& aLine) {
  aLog << aLine << '\n';
  aLog.flush();
}

// The failure as the logs show it: the chain innermost cause first
// (ExceptionSimpleFormat's plain form) on one line, its line ends (and a
// server's multi-line message) turned into blanks, so that every step stays
// one line of the log.
inline QString PlainError(const std::exception& aError) {
  QString text = ExceptionSimpleFormat(&aError, false);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
  return text.simplified();
}

}  // namespace int2node
