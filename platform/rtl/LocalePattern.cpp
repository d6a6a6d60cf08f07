#include "LocalePattern.h"

#include "PlainDigits.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

// One piece of a Qt pattern: a run of one field letter, or literal text
// (quotes taken away).
struct TPiece {
  QChar Field;  // 'd' 'M' 'y' 'h' 'H' 'm' 's' 'z' 't', 'a' for any am/pm or day period; null: literal
  int Count = 0;
  QString Text;
};

bool IsLatinLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Qt's field letters, and "B", the day period of some locales' data.
bool IsFieldLetter(QChar c) { return c.unicode() < 0x80 && QStringView(u"dMyhHmszaAtB").contains(c); }

bool IsNumberField(const TPiece& aPiece) {
  return !aPiece.Field.isNull() && aPiece.Field != u'a' && aPiece.Field != u't';
}

QList<TPiece> SplitPattern(const QString& aQt) {
  QList<TPiece> pieces;
  const auto literal = [&pieces](QStringView aText) {
    if (pieces.isEmpty() || !pieces.last().Field.isNull()) pieces.append(TPiece{});
    pieces.last().Text += aText;
  };
  for (qsizetype i = 0; i < aQt.size(); ++i) {
    const QChar c = aQt[i];
    if (c == u'\'') {
      qsizetype end = aQt.indexOf(u'\'', i + 1);
      if (end < 0) end = aQt.size();
      // '' is a quote itself
      literal(end == i + 1 ? QStringView(u"'") : QStringView(aQt).mid(i + 1, end - i - 1));
      i = end;
      continue;
    }
    if (!IsFieldLetter(c)) {
      literal(QStringView(aQt).mid(i, 1));
      continue;
    }
    qsizetype end = i;
    while (end < aQt.size() && aQt[end] == c) ++end;
    QChar field = c;
    if (c == u'a' || c == u'A' || c == u'B') {
      field = u'a';
      if (c != u'B' && end < aQt.size() && (aQt[end] == u'p' || aQt[end] == u'P')) ++end;  // "AP", "ap"
    }
    pieces.append({field, static_cast<int>(end - i), QString()});
    i = end - 1;
  }
  return pieces;
}

// The one character between the first two numeric fields, blanks and
// bidirectional marks aside, when it is punctuation or a symbol other than
// a comma; null when there is none (a word between them: "HH 'h' mm").
QChar SeparatorOf(const QList<TPiece>& aPieces) {
  for (qsizetype k = 1; k + 1 < aPieces.size(); ++k) {
    if (!aPieces[k].Field.isNull() || !IsNumberField(aPieces[k - 1]) || !IsNumberField(aPieces[k + 1])) continue;
    QString core;
    for (const QChar c : aPieces[k].Text)
      if (!c.isSpace() && !IsBidiMark(c)) core += c;
    if (core.size() == 1 && (core[0].isPunct() || core[0].isSymbol()) && core[0] != u',') return core[0];
    return QChar();
  }
  return QChar();
}

// Literal text for the formatter: aSeparator as the placeholder, and what
// the formatter would read as a specifier (letters, "/", ":", quotes) or
// must keep as it is (bidirectional marks) quoted.
void AppendLiteral(QString& aOut, const QString& aText, QChar aSeparator, QChar aPlaceholder) {
  QString quoted;
  const auto flush = [&] {
    if (!quoted.isEmpty()) aOut += u'"' + quoted + u'"';
    quoted.clear();
  };
  for (const QChar c : aText) {
    if (!aSeparator.isNull() && c == aSeparator) {
      flush();
      aOut += aPlaceholder;
    } else if (c == u'"') {
      flush();
      aOut += QStringLiteral("'\"'");
    } else if (IsLatinLetter(c) || IsBidiMark(c) || c == u'/' || c == u':' || c == u'\'') {
      quoted += c;
    } else {
      flush();
      aOut += c;
    }
  }
  flush();
}

QString Translate(const QList<TPiece>& aPieces, bool aTime, QChar aSeparator, QChar aPlaceholder) {
  QString out;
  for (const TPiece& piece : aPieces) {
    switch (piece.Field.unicode()) {
      case 0: AppendLiteral(out, piece.Text, aSeparator, aPlaceholder); break;
      case u'M': out += QString(piece.Count, u'm'); break;
      case u'm': out += QString(piece.Count, aTime ? u'n' : u'm'); break;
      case u'H': out += QString(piece.Count, u'h'); break;
      case u'a': out += QStringLiteral("AMPM"); break;
      case u't': break;  // zone names have no specifier
      default: out += QString(piece.Count, piece.Field); break;
    }
  }
  return out.trimmed();
}

// Every run of one or two "y" becomes "yyyy": a records system never shows
// or reads a year without its century, whatever the locale's own habit.
QString WithFourDigitYears(const QString& aFormat) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < aFormat.size();) {
    const QChar c = aFormat[i];
    if (c == u'"') quoted = !quoted;
    if (quoted || (c != u'y' && c != u'Y')) {
      out += c;
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < aFormat.size() && aFormat[j].toLower() == u'y') ++j;
    out += j - i >= 3 ? aFormat.mid(i, j - i) : QStringLiteral("yyyy");
    i = j;
  }
  return out;
}

// Three numbers (day, month, four-digit year) joined by the placeholder,
// blanks and quoted bidirectional marks around them, a trailing
// placeholder allowed: what the date reader takes.
bool IsReadableDateFormat(const QString& aFormat) {
  static const QRegularExpression form(QStringLiteral(
      "^((?<a>d{1,2}|m{1,2}|y{4})/(?<b>d{1,2}|m{1,2}|y{4})/(?<c>d{1,2}|m{1,2}|y{4})/?)$"));
  QString plain;
  bool quoted = false;
  for (const QChar c : aFormat) {
    if (c == u'"') quoted = !quoted;
    else if (quoted ? !IsBidiMark(c) : c != u' ') plain += c;
  }
  if (quoted) return false;
  const QRegularExpressionMatch match = form.match(plain);
  if (!match.hasMatch()) return false;
  const QChar a = match.captured(u"a")[0], b = match.captured(u"b")[0], c = match.captured(u"c")[0];
  return a != b && b != c && a != c;
}

// The hour, the minutes and (with aSeconds) the seconds joined by the
// placeholder, and an am/pm marker at either end: what the time reader
// takes.
bool IsReadableTimeFormat(const QString& aFormat) {
  QString rest = aFormat;
  if (rest.startsWith(QLatin1String("AMPM"))) rest.remove(0, 4);
  if (rest.endsWith(QLatin1String("AMPM"))) rest.chop(4);
  return rest.contains(u'h') && std::all_of(rest.begin(), rest.end(), [](QChar c) {
           return c == u'h' || c == u'n' || c == u's' || c == u'z' || c == u':' || c == u' ';
         });
}

// The pattern's day, month and year in their order joined by "/", words
// dropped; empty when it lacks one of them.
QString RebuiltDate(const QList<TPiece>& aPieces) {
  QStringList fields;
  QString seen;
  for (const TPiece& piece : aPieces) {
    const QChar field = piece.Field;
    if (field != u'd' && field != u'M' && field != u'y') continue;
    if (field == u'd' && piece.Count > 2) continue;  // a day name
    if (seen.contains(field)) return {};
    seen += field;
    if (field == u'y') fields << QStringLiteral("yyyy");
    else fields << QString(std::min(piece.Count, 2), field.toLower());  // a month name becomes its number
  }
  return fields.size() == 3 ? fields.join(u'/') : QString();
}

// The pattern's hour and minutes joined by ":", with its am/pm marker on
// the side of the hour it stands, words dropped; empty when it has no hour.
QString RebuiltClock(const QList<TPiece>& aPieces) {
  qsizetype hour = -1;
  for (qsizetype k = 0; k < aPieces.size() && hour < 0; ++k)
    if (aPieces[k].Field == u'h' || aPieces[k].Field == u'H') hour = k;
  if (hour < 0) return {};
  bool before = false, after = false;
  for (qsizetype k = 0; k < aPieces.size(); ++k)
    if (aPieces[k].Field == u'a') (k < hour ? before : after) = true;
  const QString clock = QString(std::min(aPieces[hour].Count, 2), u'h') + QStringLiteral(":nn");
  return before ? QStringLiteral("AMPM ") + clock : after ? clock + QStringLiteral(" AMPM") : clock;
}

// aShortTime with ":ss" after its minutes; unchanged when it has none.
QString WithSeconds(const QString& aShortTime) {
  const qsizetype minutes = aShortTime.lastIndexOf(u'n');
  if (minutes < 0) return aShortTime;
  return aShortTime.left(minutes + 1) + QStringLiteral(":ss") + aShortTime.mid(minutes + 1);
}

}  // namespace

QString ShortDateFormatFromQt(const QString& aQt, QChar& aSeparator) {
  const QList<TPiece> pieces = SplitPattern(aQt);
  const QChar separator = SeparatorOf(pieces);
  if (!separator.isNull()) aSeparator = separator;
  const QString format = WithFourDigitYears(Translate(pieces, false, separator, u'/'));
  if (IsReadableDateFormat(format)) return format;
  const QString rebuilt = RebuiltDate(pieces);
  return rebuilt.isEmpty() ? format : rebuilt;
}

QString LongDateFormatFromQt(const QString& aQt) {
  return WithFourDigitYears(Translate(SplitPattern(aQt), false, QChar(), QChar()));
}

QString ShortTimeFormatFromQt(const QString& aQt, QChar& aSeparator) {
  const QList<TPiece> pieces = SplitPattern(aQt);
  const QChar separator = SeparatorOf(pieces);
  if (!separator.isNull()) aSeparator = separator;
  const QString format = Translate(pieces, true, separator, u':');
  if (IsReadableTimeFormat(format)) return format;
  const QString rebuilt = RebuiltClock(pieces);
  return rebuilt.isEmpty() ? format : rebuilt;
}

QString LongTimeFormatFromQt(const QString& aQt, const QString& aShortTime, QChar aSeparator) {
  const QString format = Translate(SplitPattern(aQt), true, aSeparator, u':');
  return IsReadableTimeFormat(format) ? format : WithSeconds(aShortTime);
}
