#include "DateFormat.h"

#include "Clock.h"
#include "Exception.h"
#include "PlainDigits.h"

namespace {

// ---------------------------------------------------------------- formatting

QChar AsciiUpper(QChar c) {
  return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool IsAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool StartsWithNoCase(const QString& aText, qsizetype aPos, QLatin1StringView aWhat) {
  return QStringView(aText).mid(aPos).startsWith(aWhat, Qt::CaseInsensitive);
}

// Appends aNumber's decimal digits, left-padded with zeros to aDigits;
// no temporary string (exports format millions of values).
void AppendPadded(QString& aOut, int aNumber, int aDigits) {
  char16_t digits[16];
  int n = 0;
  const bool negative = aNumber < 0;
  unsigned v = negative ? 0u - static_cast<unsigned>(aNumber) : static_cast<unsigned>(aNumber);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v > 0);
  // QString::rightJustified pads in front of the sign as well.
  const int width = n + (negative ? 1 : 0);
  for (int k = width; k < aDigits; ++k) aOut += u'0';
  if (negative) aOut += u'-';
  while (n > 0) aOut += QChar(digits[--n]);
}

// Writes one value through a format, appending to aOut. Date and time
// fields are decoded only when a specifier needs them, so literal-only
// formats never fail.
class TDateTimeWriter {
public:
  TDateTimeWriter(TDateTime aValue, const TFormatSettings& aSettings, QString& aOut)
      : mValue(aValue), mSettings(aSettings), mOut(aOut) {}

  void Write(const QString& aFormat) {
    if (aFormat.isEmpty()) Append(QStringLiteral("C"));
    else Append(aFormat);
  }

private:
  void NeedDate() {
    if (mDateDone) return;
    DecodeDate(mValue, mYear, mMonth, mDay);
    mDateDone = true;
  }
  void NeedTime() {
    if (mTimeDone) return;
    DecodeTime(mValue, mHour, mMin, mSec, mMSec);
    mTimeDone = true;
  }
  const QString& DayName(bool aLong) {
    const int index = DayOfWeek(mValue) - 1;
    return aLong ? mSettings.LongDayNames[index] : mSettings.ShortDayNames[index];
  }
  void AppendMonthName(bool aLong) {
    NeedDate();
    if (mMonth < 1 || mMonth > 12) return;
    mOut += aLong ? mSettings.LongMonthNames[mMonth - 1] : mSettings.ShortMonthNames[mMonth - 1];
  }

  // True when an am/pm specifier stands beside the hour run aHour..aEnd:
  // after it before the next "h", or before it after the previous one
  // (quoted text skipped). Such an hour is shown on the 12-hour clock, so
  // that a marker before the hour ("AMPM h:nn") never stands beside 19.
  static bool TwelveHourClock(const QString& aFormat, qsizetype aHour, qsizetype aEnd) {
    bool quoted = false;
    bool marker = false;  // since the last hour run
    for (qsizetype p = 0; p < aFormat.size(); ++p) {
      const QChar c = aFormat[p];
      if (c == u'\'' || c == u'"') {
        quoted = !quoted;
      } else if (quoted) {
        continue;
      } else if (p == aHour) {
        p = aEnd - 1;
      } else if (c == u'h' || c == u'H') {
        if (p > aHour) return marker;
        marker = false;
      } else if (c == u'a' || c == u'A') {
        marker = marker || StartsWithNoCase(aFormat, p, QLatin1StringView("AM/PM")) ||
                 StartsWithNoCase(aFormat, p, QLatin1StringView("A/P")) ||
                 StartsWithNoCase(aFormat, p, QLatin1StringView("AMPM"));
      }
    }
    return marker;
  }

  void Append(const QString& aFormat) {
    // Formats nest through ddddd, dddddd, c, t and tt; a settings format
    // that names itself again stops at the second level.
    if (mDepth >= 2) return;
    ++mDepth;
    QChar lastToken = u' ';
    qsizetype i = 0;
    while (i < aFormat.size()) {
      const QChar starter = aFormat[i];
      QChar token = AsciiUpper(starter);
      if (IsAsciiLetter(token)) {
        if (token == u'M' && lastToken == u'H') token = u'N';
        lastToken = token;
      }
      qsizetype count = 1;
      while (i + count < aFormat.size() && aFormat[i + count] == starter) ++count;
      const auto runOf = [&](qsizetype aMax) { return static_cast<int>(std::min(count, aMax)); };
      switch (token.unicode()) {
        case u'Y':
          NeedDate();
          if (count <= 2) AppendPadded(mOut, mYear % 100, 2);
          else AppendPadded(mOut, mYear, 4);
          i += count;
          break;
        case u'M':
          if (count <= 2) {
            NeedDate();
            AppendPadded(mOut, mMonth, runOf(2));
          } else {
            AppendMonthName(count > 3);
          }
          i += count;
          break;
        case u'D':
          if (count <= 2) {
            NeedDate();
            AppendPadded(mOut, mDay, runOf(2));
          } else if (count <= 4) {
            mOut += DayName(count == 4);
          } else {
            Append(count == 5 ? mSettings.ShortDateFormat : mSettings.LongDateFormat);
          }
          i += count;
          break;
        case u'H': {
          NeedTime();
          int hour = mHour;
          if (TwelveHourClock(aFormat, i, i + count)) {
            if (hour == 0) hour = 12;
            else if (hour > 12) hour -= 12;
          }
          AppendPadded(mOut, hour, runOf(2));
          i += count;
          break;
        }
        case u'N':
          NeedTime();
          AppendPadded(mOut, mMin, runOf(2));
          i += count;
          break;
        case u'S':
          NeedTime();
          AppendPadded(mOut, mSec, runOf(2));
          i += count;
          break;
        case u'Z':
          NeedTime();
          AppendPadded(mOut, mMSec, runOf(3));
          i += count;
          break;
        case u'T':
          Append(count == 1 ? mSettings.ShortTimeFormat : mSettings.LongTimeFormat);
          i += count;
          break;
        case u'C':
          Append(mSettings.ShortDateFormat);
          NeedTime();
          if (mHour != 0 || mMin != 0 || mSec != 0) {
            mOut += u' ';
            Append(mSettings.LongTimeFormat);
          }
          i += count;
          break;
        case u'A':
          i += AppendA(aFormat, i);
          break;
        case u'/':
          if (!mSettings.DateSeparator.isNull()) mOut += mSettings.DateSeparator;
          ++i;
          break;
        case u':':
          if (!mSettings.TimeSeparator.isNull()) mOut += mSettings.TimeSeparator;
          ++i;
          break;
        case u'\'':
        case u'"': {
          qsizetype end = aFormat.indexOf(starter, i + 1);
          if (end < 0) end = aFormat.size();
          mOut += QStringView(aFormat).mid(i + 1, end - i - 1);
          i = end + 1;
          break;
        }
        default:
          mOut += starter;
          ++i;
          break;
      }
    }
    --mDepth;
  }

  // An "a" specifier at aPos; returns the characters it used.
  qsizetype AppendA(const QString& aFormat, qsizetype aPos) {
    if (StartsWithNoCase(aFormat, aPos, QLatin1StringView("AM/PM"))) {
      NeedTime();
      mOut += QStringView(aFormat).mid(mHour >= 12 ? aPos + 3 : aPos, 2);
      return 5;
    }
    if (StartsWithNoCase(aFormat, aPos, QLatin1StringView("A/P"))) {
      NeedTime();
      mOut += aFormat[mHour >= 12 ? aPos + 2 : aPos];
      return 3;
    }
    if (StartsWithNoCase(aFormat, aPos, QLatin1StringView("AMPM"))) {
      NeedTime();
      mOut += mHour < 12 ? mSettings.TimeAMString : mSettings.TimePMString;
      return 4;
    }
    if (StartsWithNoCase(aFormat, aPos, QLatin1StringView("AAAA"))) {
      mOut += DayName(true);
      return 4;
    }
    if (StartsWithNoCase(aFormat, aPos, QLatin1StringView("AAA"))) {
      mOut += DayName(false);
      return 3;
    }
    mOut += aFormat[aPos];
    return 1;
  }

  TDateTime mValue;
  const TFormatSettings& mSettings;
  QString& mOut;
  int mDepth = 0;
  bool mDateDone = false;
  bool mTimeDone = false;
  int mYear = 0, mMonth = 0, mDay = 0;
  int mHour = 0, mMin = 0, mSec = 0, mMSec = 0;
};

// ------------------------------------------------------------------- reading

enum class TDateOrder { MDY, DMY, YMD };

// The first of d, m and y (either case) in the short date format decides;
// month-day-year when there is none.
TDateOrder DateOrderOf(const QString& aShortDateFormat) {
  for (const QChar c : aShortDateFormat) {
    switch (AsciiUpper(c).unicode()) {
      case u'E':
      case u'Y':
        return TDateOrder::YMD;
      case u'M':
        return TDateOrder::MDY;
      case u'D':
        return TDateOrder::DMY;
      default:
        break;
    }
  }
  return TDateOrder::MDY;
}

// A cursor over the text with the scanner's primitives. Each primitive
// skips blanks (U+0020 only) first; a failed primitive may have skipped them.
class TDateTimeScanner {
public:
  // Digits of the user's script read as ASCII ones, and the bidirectional
  // marks of right-to-left forms ("8\u200F/1\u200F/2024") ignored, so that
  // every date and time written in such a locale reads back.
  TDateTimeScanner(const QString& aText, const TFormatSettings& aSettings)
      : mText(PlainDigitsText(aText)), mSettings(aSettings) {}

  bool AtEnd() const { return mPos >= mText.size(); }

  bool ScanDate(TDateTime& aDate) {
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l3 = 0, unused = 0;
    if (!ScanNumber(n1, l1) || !ScanChar(mSettings.DateSeparator) || !ScanNumber(n2, unused))
      return false;
    TDateOrder order = DateOrderOf(mSettings.ShortDateFormat);
    // A first number of three or more digits is no day or month: the year
    // first ("2024/1/8" in a day-first locale), so nothing is misread.
    if (l1 >= 3) order = TDateOrder::YMD;
    int year = 0, month = 0, day = 0;
    if (ScanChar(mSettings.DateSeparator)) {
      if (!ScanNumber(n3, l3)) return false;
      int yearLength = l3;
      switch (order) {
        case TDateOrder::MDY: year = n3; month = n1; day = n2; break;
        case TDateOrder::DMY: year = n3; month = n2; day = n1; break;
        case TDateOrder::YMD: year = n1; month = n2; day = n3; yearLength = l1; break;
      }
      if (yearLength <= 2) year = WindowedYear(year);
    } else {
      year = CurrentYear();
      if (order == TDateOrder::DMY) {
        day = n1;
        month = n2;
      } else {
        month = n1;
        day = n2;
      }
    }
    ScanChar(mSettings.DateSeparator);  // a trailing separator is allowed
    ScanBlanks();
    return TryEncodeDate(year, month, day, aDate);
  }

  bool ScanTime(TDateTime& aTime) {
    int baseHour = ScanAmPm();
    if (baseHour >= 0) ScanBlanks();
    int hour = 0, min = 0, sec = 0, msec = 0, unused = 0;
    if (!ScanNumber(hour, unused)) return false;
    if (ScanChar(mSettings.TimeSeparator)) {
      if (!ScanNumber(min, unused)) return false;
      if (ScanChar(mSettings.TimeSeparator)) {
        if (!ScanNumber(sec, unused)) return false;
        if (ScanChar(mSettings.DecimalSeparator) && !ScanNumber(msec, unused)) return false;
      }
    }
    if (baseHour < 0) baseHour = ScanAmPm();
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      if (hour == 12) hour = 0;
      hour += baseHour;
    }
    ScanBlanks();
    return TryEncodeTime(hour, min, sec, msec, aTime);
  }

private:
  int WindowedYear(int aYear) const {
    const int window = mSettings.TwoDigitYearCenturyWindow;
    const int centuryBase = CurrentYear() - window;
    int year = aYear + centuryBase / 100 * 100;
    if (window > 0 && year < centuryBase) year += 100;
    return year;
  }

  void ScanBlanks() {
    while (mPos < mText.size() && mText[mPos] == u' ') ++mPos;
  }

  // Decimal digits, stopping once the number reaches 1000 (so "12345" reads
  // as 1234 and leaves "5"); aLength is the count of digits read.
  bool ScanNumber(int& aNumber, int& aLength) {
    ScanBlanks();
    qsizetype i = mPos;
    int n = 0;
    while (i < mText.size() && mText[i] >= u'0' && mText[i] <= u'9' && n < 1000) {
      n = n * 10 + (mText[i].unicode() - u'0');
      ++i;
    }
    if (i == mPos) return false;
    aLength = static_cast<int>(i - mPos);
    aNumber = n;
    mPos = i;
    return true;
  }

  bool ScanChar(QChar aChar) {
    ScanBlanks();
    if (mPos < mText.size() && mText[mPos] == aChar) {
      ++mPos;
      return true;
    }
    return false;
  }

  bool ScanString(const QString& aSymbol) {
    if (aSymbol.isEmpty()) return false;
    ScanBlanks();
    if (QStringView(mText).mid(mPos, aSymbol.size()).compare(aSymbol, Qt::CaseInsensitive) != 0)
      return false;
    mPos += aSymbol.size();
    return true;
  }

  // 0 after an AM marker, 12 after a PM marker, -1 when there is none.
  int ScanAmPm() {
    if (ScanString(mSettings.TimeAMString) || ScanString(QStringLiteral("AM"))) return 0;
    if (ScanString(mSettings.TimePMString) || ScanString(QStringLiteral("PM"))) return 12;
    return -1;
  }

  const QString mText;
  const TFormatSettings& mSettings;
  qsizetype mPos = 0;
};

EConvertError InvalidText(const QString& aText, const char* aWhat) {
  return EConvertError(u'\'' + aText + QStringLiteral("' is not a valid ") + QLatin1String(aWhat));
}

}  // namespace

QString FormatDateTime(const QString& aFormat, TDateTime aValue) {
  return FormatDateTime(aFormat, aValue, DefaultFormatSettings());
}

QString FormatDateTime(const QString& aFormat, TDateTime aValue, const TFormatSettings& aSettings) {
  QString out;
  TDateTimeWriter(aValue, aSettings, out).Write(aFormat);
  return out;
}

void AppendFormatDateTime(QString& aOut, const QString& aFormat, TDateTime aValue,
                          const TFormatSettings& aSettings) {
  TDateTimeWriter(aValue, aSettings, aOut).Write(aFormat);
}

QString DateToStr(TDateTime aValue) { return DateToStr(aValue, DefaultFormatSettings()); }
QString DateToStr(TDateTime aValue, const TFormatSettings& aSettings) {
  return FormatDateTime(QStringLiteral("ddddd"), aValue, aSettings);
}
QString TimeToStr(TDateTime aValue) { return TimeToStr(aValue, DefaultFormatSettings()); }
QString TimeToStr(TDateTime aValue, const TFormatSettings& aSettings) {
  return FormatDateTime(QStringLiteral("tt"), aValue, aSettings);
}
QString DateTimeToStr(TDateTime aValue) { return DateTimeToStr(aValue, DefaultFormatSettings()); }
QString DateTimeToStr(TDateTime aValue, const TFormatSettings& aSettings) {
  return FormatDateTime(QStringLiteral("c"), aValue, aSettings);
}

bool TryStrToDate(const QString& aText, TDateTime& aValue) {
  return TryStrToDate(aText, aValue, DefaultFormatSettings());
}
bool TryStrToDate(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TDateTimeScanner scanner(aText, aSettings);
  TDateTime date = 0;
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  aValue = date;
  return true;
}

bool TryStrToTime(const QString& aText, TDateTime& aValue) {
  return TryStrToTime(aText, aValue, DefaultFormatSettings());
}
bool TryStrToTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TDateTimeScanner scanner(aText, aSettings);
  TDateTime time = 0;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  aValue = time;
  return true;
}

bool TryStrToDateTime(const QString& aText, TDateTime& aValue) {
  return TryStrToDateTime(aText, aValue, DefaultFormatSettings());
}
bool TryStrToDateTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings) {
  TDateTimeScanner scanner(aText, aSettings);
  TDateTime date = 0;
  TDateTime time = 0;
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    aValue = ComposeDateTime(date, time);
    return true;
  }
  // With equal date and time separators ("12.30" in Finnish) a time can
  // look like the start of a date: read the whole text as a time alone.
  return TryStrToTime(aText, aValue, aSettings);
}

TDateTime StrToDate(const QString& aText) { return StrToDate(aText, DefaultFormatSettings()); }
TDateTime StrToDate(const QString& aText, const TFormatSettings& aSettings) {
  TDateTime value = 0;
  if (!TryStrToDate(aText, value, aSettings)) throw InvalidText(aText, "date");
  return value;
}

TDateTime StrToTime(const QString& aText) { return StrToTime(aText, DefaultFormatSettings()); }
TDateTime StrToTime(const QString& aText, const TFormatSettings& aSettings) {
  TDateTime value = 0;
  if (!TryStrToTime(aText, value, aSettings)) throw InvalidText(aText, "time");
  return value;
}

TDateTime StrToDateTime(const QString& aText) {
  return StrToDateTime(aText, DefaultFormatSettings());
}
TDateTime StrToDateTime(const QString& aText, const TFormatSettings& aSettings) {
  TDateTime value = 0;
  if (!TryStrToDateTime(aText, value, aSettings)) throw InvalidText(aText, "date and time");
  return value;
}
