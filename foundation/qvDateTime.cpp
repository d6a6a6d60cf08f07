#include "qvDateTime.h"

#include "qvStrings.h"

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/PlainDigits.h>
#include <platform/rtl/StrUtils.h>

#include <cmath>
#include <limits>

namespace {

struct TDateTimeRecords {
  TFormatSettings systemDefault = TFormatSettings::System();
  TFormatSettings us = TFormatSettings::FromLCID(1033);
};

// Built on the first call, from qvDateTimeInitialize or an accessor.
TDateTimeRecords& Records() {
  static TDateTimeRecords records;
  return records;
}

QChar CharAt(const QString& aText, int aPos) {  // 1-based; null beyond the text
  return aPos >= 1 && aPos <= aText.size() ? aText[aPos - 1] : QChar();
}

// The time of day, or qvInvalidDateTime when there is none.
TDateTime TimeOrInvalid(int aHours, int aMinutes) {
  TDateTime value = 0;
  return TryEncodeTime(aHours, aMinutes, 0, 0, value) ? value : qvInvalidDateTime;
}

int UtcBiasOrRaise() {
  const std::optional<int> bias = UtcBiasMinutes();
  if (!bias) {
    throw Exception(
        QStringLiteral("Error converting to UTC Time. Time zone could not be determined."));
  }
  return *bias;
}

// Rule 5 of the lenient reader: an hhmm number.
TDateTime HhmmToTime(int aNumber) {
  const int hours = aNumber / 100;
  const int minutes = aNumber % 100;
  if (aNumber < 0 || hours > 24 || minutes >= 60) return qvInvalidDateTime;
  return EncodeTime(hours, minutes, 0, 0);  // hour 24 raises
}

}  // namespace

void qvDateTimeInitialize() { Records(); }

TFormatSettings& gSystemDefaultFormatSettings() { return Records().systemDefault; }

TFormatSettings& gUSFormatSettings() { return Records().us; }

QString qvDateTimeToUSStr(bool aWithTime, TDateTime aValue) {
  return FormatDateTime(aWithTime ? QStringLiteral("mm/dd/yyyy hh:mm:ss.zzz")
                                  : QStringLiteral("mm/dd/yyyy"),
                        aValue, gUSFormatSettings());
}

TDateTime qvUSStrToDateTime(const QString& aText) {
  return StrToDateTime(aText, gUSFormatSettings());
}

QString qvDateTimeToSortableStr(TDateTime aValue) {
  // Quoted separators: sortable text must not change with the locale.
  return FormatDateTime(QStringLiteral("yyyy\"-\"mm\"-\"dd hh\":\"nn\":\"ss"), aValue,
                        gSystemDefaultFormatSettings());
}

QString qvDateToStr(const TFormatSettings& aFormatSettings, bool aWithTime, TDateTime aValue) {
  QString text = FormatDateTime(QStringLiteral("ddddd"), aValue, aFormatSettings);
  if (aWithTime) text += u' ' + qvTimeToStr(aFormatSettings, aValue);
  return text;
}

QString qvTimeToStr(const TFormatSettings& aFormatSettings, TDateTime aValue) {
  return FormatDateTime(QStringLiteral("t"), aValue, aFormatSettings);
}

TDateTime qvStrToDateTime(const QString& aText, const TFormatSettings& aFormatSettings) {
  return StrToDateTime(aText, aFormatSettings);
}

bool qvTryStrToDateTime(const QString& aText, const TFormatSettings& aFormatSettings,
                        TDateTime& aValue) {
  try {
    int number = 0;
    if (TryStrToInt(aText, number) && number != -2147483647) return false;
    return TryStrToDateTime(aText, aValue, aFormatSettings);
  } catch (const std::exception&) {
    return false;
  }
}

TDateTime qvStrToDateTimeAny(const QString& aText, const TFormatSettings& aFormatSettings) {
  // Each rule below counts ASCII digits and positions.
  const QString text = PlainDigitsText(aText);
  TDateTime value = 0;
  if (TryStrToDateTime(text, value, aFormatSettings)) return value;

  if (CharAt(text, 11) == u'T') return qvISOStrToDateTime(text);

  if (text.size() == 8 && !text.contains(u'P', Qt::CaseInsensitive)) {
    return EncodeDate(StrToIntDef(Copy(text, 1, 4), 0), StrToIntDef(Copy(text, 5, 2), 0),
                      StrToIntDef(Copy(text, 7, 2), 0));
  }

  if (CharAt(text, 5) == u'-' && CharAt(text, 8) == u'-' && CharAt(text, 11) == u' ' &&
      CharAt(text, 14) == u':' && CharAt(text, 17) == u':')
    return qvISOStrToDateTime(text);

  // Only a number is read as hhmm: other short text ("n/a", "") would
  // otherwise become a valid midnight and overwrite what the user typed.
  int hhmm = 0;
  if (!text.contains(u':') && text.size() < 5 && TryStrToInt(text, hhmm))
    return HhmmToTime(hhmm);

  const int colon = Pos(QStringLiteral(":"), text);
  if (text.size() <= 5 && (colon == 2 || colon == 3)) {
    return TimeOrInvalid(StrToIntDef(Copy(text, 1, colon - 1), 0),
                         StrToIntDef(Copy(text, colon + 1, 2), 0));
  }

  if (UpperCase(text).startsWith(QStringLiteral("PT"))) return qvDurationToTime(text);

  return qvInvalidDateTime;
}

TDateTime qvISOStrToDateTime(const QString& aText) {
  const int year = StrToInt(Copy(aText, 1, 4));
  const int month = StrToInt(Copy(aText, 6, 2));
  const int day = StrToInt(Copy(aText, 9, 2));
  const int hour = StrToInt(Copy(aText, 12, 2));
  const int minute = StrToInt(Copy(aText, 15, 2));
  const int second = StrToInt(Copy(aText, 18, 2));
  return EncodeDateTime(year, month, day, hour, minute, second, 0);
}

TDateTime qvDurationToTime(const QString& aText) {
  const QString text = UpperCase(aText);
  if (!text.startsWith(QStringLiteral("PT"))) return qvInvalidDateTime;
  const int h = Pos(QStringLiteral("H"), text);
  const int m = Pos(QStringLiteral("M"), text);
  const int hours = h > 0 ? StrToIntDef(Copy(text, 3, h - 3), 0) : 0;
  const int from = h > 0 ? h : 2;
  const int minutes = m > 0 ? StrToIntDef(Copy(text, from + 1, m - from - 1), 0) : 0;
  return TimeOrInvalid(hours, minutes);
}

int qvDateTimeDiff(TDateTime a, TDateTime b) {
  // On the straight time line: below zero the fraction counts forwards.
  const auto linear = [](TDateTime v) {
    return v >= 0 ? v : std::trunc(v) + std::fabs(v - std::trunc(v));
  };
  const double ms = std::nearbyint((linear(a) - linear(b)) * MSecsPerDay);
  if (!(ms >= std::numeric_limits<int>::min() && ms <= std::numeric_limits<int>::max()))
    throw ERangeError(QStringLiteral("Range check error"));
  return static_cast<int>(ms);
}

TDateTime qvLocalTimeToGMT(TDateTime aValue) {
  return aValue + UtcBiasOrRaise() / static_cast<double>(MinsPerDay);
}

int qvGMTOffsetHours() {
  return static_cast<int>(std::nearbyint(-UtcBiasOrRaise() / 60.0));
}

TDateTime qvNowGMT() { return qvLocalTimeToGMT(Now()); }

int qvQuarterOf(TDateTime aValue) { return (MonthOf(aValue) - 1) / 3 + 1; }

QString NormalizeTimeString(const QString& aText) {
  int values[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    QString part = SafeGetnParameter(aText, QStringLiteral(":"), i + 1, u'"');
    part.removeIf([](QChar c) { return QStringLiteral("aApPmM").contains(c); });
    int value = 0;
    if (!TryStrToInt(Trim(part), value)) break;
    values[i] = value;
  }
  int& hours = values[0];
  if (hours > 23) hours = 0;
  if (values[1] >= 60) values[1] = 0;
  if (values[2] >= 60) values[2] = 0;
  const QString upper = UpperCase(aText);
  if (upper.contains(u'A') && hours == 12) hours = 0;
  if (upper.contains(u'P') && hours < 12) hours += 12;
  QStringList parts;
  for (const int value : values) parts << QString::number(value).rightJustified(2, u'0');
  return parts.join(u':');
}
