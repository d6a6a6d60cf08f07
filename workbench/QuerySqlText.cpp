#include "QuerySqlText.h"

#include <foundation/qvStrings.h>
#include <platform/adodb/Parameters.h>

#include <vector>

namespace {

// What each character of SQL text is part of.
enum class TSqlPart : unsigned char { Code, Quoted, Comment };

// A character of a name: a "$" right after one is part of that name
// (a$b), not the start of a dollar quote.
bool IsSqlNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// The end (exclusive) of the dollar-quoted text ($$...$$ or $tag$...$tag$,
// the tag a name without "$") that opens at aStart, or -1 when no dollar
// quote opens there ("$1" is a positional parameter, a lone "$" nothing).
// An unclosed body runs to the end.
qsizetype DollarQuoteEnd(const QString& aText, qsizetype aStart) {
  const qsizetype n = aText.size();
  qsizetype i = aStart + 1;
  if (i < n && (aText.at(i).isLetter() || aText.at(i) == u'_')) {
    while (i < n && (aText.at(i).isLetterOrNumber() || aText.at(i) == u'_')) ++i;
  }
  if (i >= n || aText.at(i) != u'$') return -1;
  const QString tag = aText.mid(aStart, i - aStart + 1);
  const qsizetype close = aText.indexOf(tag, i + 1);
  return close < 0 ? n : close + tag.size();
}

// The end (exclusive) of E'...': a backslash keeps the next character
// inside, a doubled quote stays inside too.
qsizetype EscapedStringEnd(const QString& aText, qsizetype aQuote) {
  const qsizetype n = aText.size();
  for (qsizetype i = aQuote + 1; i < n; ++i) {
    if (aText.at(i) == u'\\') {
      ++i;
    } else if (aText.at(i) == u'\'') {
      if (i + 1 < n && aText.at(i + 1) == u'\'') {
        ++i;
        continue;
      }
      return i + 1;
    }
  }
  return n;
}

// One pass over aText: '...', "..." and [...] are quoted (a doubled quote
// closes and reopens, so it stays inside), so are E'...' with backslash
// escapes and PostgreSQL's dollar-quoted bodies; "--" to the end of the
// line and "/* ... */" are comments. An unclosed quote or comment runs to
// the end.
std::vector<TSqlPart> ClassifySql(const QString& aText) {
  std::vector<TSqlPart> parts(size_t(aText.size()), TSqlPart::Code);
  qsizetype i = 0;
  const qsizetype n = aText.size();
  auto mark = [&](qsizetype aFrom, qsizetype aTo, TSqlPart aPart) {
    for (qsizetype k = aFrom; k < aTo && k < n; ++k) parts[size_t(k)] = aPart;
  };
  while (i < n) {
    const QChar c = aText.at(i);
    const QChar next = i + 1 < n ? aText.at(i + 1) : QChar();
    qsizetype end = -1;
    const QChar prev = i > 0 ? aText.at(i - 1) : QChar();
    TSqlPart part = TSqlPart::Quoted;
    if ((c == u'E' || c == u'e') && next == u'\'' && !IsSqlNameChar(prev)) {
      end = EscapedStringEnd(aText, i + 1);
    } else if (c == u'$' && !IsSqlNameChar(prev)) {
      end = DollarQuoteEnd(aText, i);
    } else if (c == u'\'' || c == u'"' || c == u'[') {
      const QChar close = c == u'[' ? QChar(u']') : c;
      end = aText.indexOf(close, i + 1);
      end = end < 0 ? n : end + 1;
    } else if (c == u'-' && next == u'-') {
      part = TSqlPart::Comment;
      end = aText.indexOf(u'\n', i + 2);
      if (end < 0) end = n;
    } else if (c == u'/' && next == u'*') {
      part = TSqlPart::Comment;
      end = aText.indexOf(QStringLiteral("*/"), i + 2);
      end = end < 0 ? n : end + 2;
    }
    if (end < 0) {
      ++i;
      continue;
    }
    mark(i, end, part);
    i = end;
  }
  return parts;
}

}  // namespace

QStringList SplitSqlCommands(const QString& aText) {
  const std::vector<TSqlPart> parts = ClassifySql(aText);
  QStringList commands;
  qsizetype start = 0;
  for (qsizetype i = 0; i < aText.size(); ++i) {
    if (aText.at(i) != u';' || parts[size_t(i)] != TSqlPart::Code) continue;
    commands.append(aText.mid(start, i - start));
    start = i + 1;
  }
  // The piece after the last ";" counts only when it holds something.
  if (start < aText.size()) commands.append(aText.mid(start));
  return commands;
}

bool IsBlankSqlCommand(const QString& aCommand) {
  const std::vector<TSqlPart> parts = ClassifySql(aCommand);
  for (qsizetype i = 0; i < aCommand.size(); ++i)
    if (parts[size_t(i)] != TSqlPart::Comment && !aCommand.at(i).isSpace()) return false;
  return true;
}

void StripSqlComments(QStringList& aLines) {
  for (QString& line : aLines) {
    if (!line.contains(QStringLiteral("--"))) continue;
    bool inLiteral = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
      const QChar c = line.at(i);
      if (c == u'\'') {
        inLiteral = !inLiteral;
      } else if (!inLiteral && c == u'-' && i > 0 && line.at(i - 1) == u'-') {
        line.truncate(i - 1);
        break;
      }
    }
  }
}

QStringList FindParameters(const QString& aSql) { return ParseSqlParameters(aSql).Names; }

QString ParameterValueItem(const QString& aStoreValue) {
  return SafeGetnParameter(aStoreValue, QStringLiteral(";"), 1, u'"');
}

QString ParameterTypeItem(const QString& aStoreValue) {
  return SafeGetnParameter(aStoreValue, QStringLiteral(";"), 2, u'"');
}
