/*
 * Turns a record's fields into clipboard text and back, and writes and reads the dates, times and
 * numbers inside it. Encoding escapes each value's line breaks, merges fields whose names differ
 * only in case, and puts the application line first. Decoding splits at any line break and accepts
 * the text only if its application line carries the exact marker; values stay escaped until the
 * caller unescapes them. Dates and times travel in one fixed form. ReadCopiedText reads an older
 * copy's locale-bound text under several locales and keeps it only when they agree.
 */
#include "DERecordClipboard.h"

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QString kCR = QStringLiteral("\r");
const QString kLF = QStringLiteral("\n");

}  // namespace

QString EscapeRecordClipboardValue(const QString& aRawText) {
  QString value = aRawText;
  // For example "a\r\nb\rc" becomes "a{qvcrlf}b{qvcr}c".
  value.replace(kCRLF, QStringLiteral("{qvcrlf}"));
  value.replace(kCR, QStringLiteral("{qvcr}"));
  value.replace(kLF, QStringLiteral("{qvlf}"));
  return value;
}

QString UnescapeRecordClipboardValue(const QString& aValue) {
  QString text = aValue;
  text.replace(QStringLiteral("{qvcrlf}"), kCRLF, Qt::CaseInsensitive);
  text.replace(QStringLiteral("{qvcr}"), kCR, Qt::CaseInsensitive);
  text.replace(QStringLiteral("{qvlf}"), kLF, Qt::CaseInsensitive);
  return text;
}

QString EncodeRecordClipboard(const QList<TDERecordField>& aFields) {
  // A field named ApplicationName in any case matches this first line and replaces it.
  QList<TDERecordField> lines{{QString::fromUtf16(kRecordClipboardAppName), QString::fromUtf16(kRecordClipboardAppValue)}};
  for (const TDERecordField& field : aFields) {
    // An empty raw text leaves no line, so ("Note","") adds nothing.
    if (field.second.isEmpty()) continue;
    const TDERecordField line{field.first, EscapeRecordClipboardValue(field.second)};
    // The whole pair is replaced, so ("Name","a") then ("NAME","b") gives one line "NAME=b" in the
    // first field's place.
    auto same = std::find_if(lines.begin(), lines.end(), [&](const TDERecordField& aLine) {
      return aLine.first.compare(field.first, Qt::CaseInsensitive) == 0;
    });
    if (same == lines.end())
      lines.append(line);
    else
      *same = line;
  }
  QString text;
  for (const TDERecordField& line : lines) text += line.first + QLatin1Char('=') + line.second + kCRLF;
  return text;
}

bool DecodeRecordClipboard(const QString& aText, QList<TDERecordField>& aLines) {
  aLines.clear();
  // CR LF is tried first, so "a\r\nb" splits into two lines, not three.
  static const QRegularExpression kBreak(QStringLiteral("\r\n|\r|\n"));
  QStringList texts = aText.split(kBreak);
  // A final line break ends the last line; it starts no empty one.
  if (!texts.isEmpty() && texts.last().isEmpty()) texts.removeLast();
  QList<TDERecordField> lines;
  const TDERecordField* application = nullptr;
  for (const QString& text : texts) {
    // Only the first "=" splits, so "k=a=b" gives ("k","a=b").
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    lines.append(equals < 0 ? TDERecordField{QString(), text} : TDERecordField{text.left(equals), text.mid(equals + 1)});
  }
  // The ApplicationName line may stand anywhere; the first match decides.
  for (const TDERecordField& line : lines)
    if (line.first.compare(QString::fromUtf16(kRecordClipboardAppName), Qt::CaseInsensitive) == 0) {
      application = &line;
      break;
    }
  // The marker must match exactly, case included. On refusal aLines stays empty from the clear
  // above.
  if (!application || application->second != QString::fromUtf16(kRecordClipboardAppValue)) return false;
  aLines = lines;
  return true;
}

// ---- dates, times and numbers in a copy ----

namespace {

// Pads to two digits: 7 gives "07".
QString TwoDigits(int aValue) { return QStringLiteral("%1").arg(aValue, 2, 10, QLatin1Char('0')); }

// The milliseconds are dropped, not rounded: 12:30:45.900 gives "12:30:45".
QString ClockText(double aValue) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(aValue, hour, minute, second, msec);
  return TwoDigits(hour) + u':' + TwoDigits(minute) + u':' + TwoDigits(second);
}

}  // namespace

QString FixedDateText(double aValue) {
  int year = 0, month = 0, day = 0;
  DecodeDate(aValue, year, month, day);
  QString text = QStringLiteral("%1-%2-%3").arg(year, 4, 10, QLatin1Char('0')).arg(TwoDigits(month), TwoDigits(day));
  // A value at exactly midnight gets no time, and reading "yyyy-mm-dd" back gives the same value.
  if (Frac(aValue) != 0) text += u' ' + ClockText(aValue);
  return text;
}

QString FixedTimeText(double aValue) { return ClockText(aValue); }

bool ReadFixedDate(const QString& aText, double& aValue) {
  static const QRegularExpression kDate(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
  const QRegularExpressionMatch match = kDate.match(aText);
  if (!match.hasMatch()) return false;
  // An unmatched optional group captures empty text, whose toInt is 0, so a date without a time
  // reads as midnight.
  const auto part = [&match](int aIndex) { return match.captured(aIndex).toInt(); };
  TDateTime value = 0;
  // Values the pattern lets through but no calendar has, such as 2024-02-30, are refused here.
  if (!TryEncodeDateTime(part(1), part(2), part(3), part(4), part(5), part(6), 0, value)) return false;
  aValue = value;
  return true;
}

bool ReadFixedTime(const QString& aText, double& aValue) {
  // Without seconds the third capture is empty and counts as 0: "09:05" reads as 9:05:00.
  static const QRegularExpression kTime(QStringLiteral("^(\\d{2}):(\\d{2})(?::(\\d{2}))?$"));
  const QRegularExpressionMatch match = kTime.match(aText);
  if (!match.hasMatch()) return false;
  TDateTime value = 0;
  if (!TryEncodeTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(), 0, value))
    return false;
  aValue = value;
  return true;
}

TCopiedReading ReadCopiedText(const QString& aText, const TFormatSettings& aUser, const TCopiedReader& aReader,
                              double& aValue) {
  static const QList<TFormatSettings> kOthers = {
      TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)),
      TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedKingdom)),
      TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany)),
      TFormatSettings::FromLocale(QLocale(QLocale::Arabic, QLocale::Egypt)),
  };
  std::optional<double> agreed;
  // A locale that cannot read the text is skipped; only two readings with different values stop
  // the search.
  const auto readUnder = [&](const TFormatSettings& aSettings) {
    double value = 0;
    if (!aReader(aText, aSettings, value)) return true;
    if (agreed && *agreed != value) return false;
    agreed = value;
    return true;
  };
  // If en_US reads "1/8/2024" as 8 January and en_GB as 1 August, the result is Ambiguous and
  // aValue is left unchanged.
  if (!readUnder(aUser)) return TCopiedReading::Ambiguous;
  for (const TFormatSettings& settings : kOthers)
    if (!readUnder(settings)) return TCopiedReading::Ambiguous;
  // No locale read it; aValue is untouched here as well.
  if (!agreed) return TCopiedReading::Unread;
  aValue = *agreed;
  return TCopiedReading::Read;
}
