#include "CommandLine.h"

QStringList SplitCommandLine(const QString& aText) {
  QStringList result;
  QString current;
  bool inQuotes = false;
  bool haveArgument = false;  // also true for an argument made only of quotes
  const qsizetype n = aText.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = aText.at(i);
    if (!inQuotes && (c == u' ' || c == u'\t')) {
      if (haveArgument) {
        result.append(current);
        current.clear();
        haveArgument = false;
      }
      ++i;
      continue;
    }
    haveArgument = true;
    if (c == u'\\') {
      qsizetype end = i;
      while (end < n && aText.at(end) == u'\\') ++end;
      const qsizetype count = end - i;
      if (end < n && aText.at(end) == u'"') {
        current += QString(count / 2, u'\\');
        if (count % 2 == 1) {
          current += u'"';
          i = end + 1;
        } else {
          i = end;  // the mark quotes: handled by the next round
        }
      } else {
        current += QString(count, u'\\');
        i = end;
      }
      continue;
    }
    if (c == u'"') {
      if (inQuotes && i + 1 < n && aText.at(i + 1) == u'"') {
        current += u'"';
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    current += c;
    ++i;
  }
  if (haveArgument) result.append(current);
  return result;
}

QString QuoteCommandLineArgument(const QString& aArgument) {
  if (!aArgument.isEmpty() && !aArgument.contains(u' ') && !aArgument.contains(u'\t') &&
      !aArgument.contains(u'"'))
    return aArgument;
  QString result(1, u'"');
  qsizetype backslashes = 0;
  for (const QChar c : aArgument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      result += QString(backslashes * 2 + 1, u'\\');
    } else {
      result += QString(backslashes, u'\\');
    }
    backslashes = 0;
    result += c;
  }
  // Doubled before the closing mark, so that it still closes.
  result += QString(backslashes * 2, u'\\');
  result += u'"';
  return result;
}
