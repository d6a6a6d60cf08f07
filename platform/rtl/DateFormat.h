#pragma once

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>

#include <QString>

// Date/time text in the run-time library's conventions. Every routine without
// a settings record uses DefaultFormatSettings().
//
// FormatDateTime specifiers (letters in either case):
//   c        ShortDateFormat, then a blank and LongTimeFormat unless the time
//            is exactly 00:00:00 (milliseconds are not looked at)
//   d dd     day (dd with a leading zero); ddd dddd short/long day name;
//            ddddd ShortDateFormat; dddddd LongDateFormat
//   m mm     month; mmm mmmm short/long month name; an m whose nearest
//            letter before it is an h means minutes ("hh:mm", "h 'x' m")
//   yy yyyy  two-digit year (y too), four-digit year (yyy too)
//   h hh     hour, 12-hour clock when an am/pm specifier stands beside it:
//            after it before the next h, or before it after the previous h
//            ("ampm h:nn" too); n nn minutes; s ss seconds; z zz zzz
//            milliseconds padded to 1, 2 or 3 digits
//   t tt     ShortTimeFormat, LongTimeFormat
//   am/pm a/p  the letters as written in the format; ampm the settings'
//            TimeAMString/TimePMString; aaa aaaa short/long day name
//   / :      the settings' DateSeparator and TimeSeparator
//   '...' "..."  literal text; any other character is copied as it is
// An empty format means "c". Names come from the settings record.
QString FormatDateTime(const QString& aFormat, TDateTime aValue);
QString FormatDateTime(const QString& aFormat, TDateTime aValue, const TFormatSettings& aSettings);
// FormatDateTime's text appended to aOut (no string of its own: for loops
// that format many values into one buffer).
void AppendFormatDateTime(QString& aOut, const QString& aFormat, TDateTime aValue,
                          const TFormatSettings& aSettings);

QString DateToStr(TDateTime aValue);  // "ddddd"
QString DateToStr(TDateTime aValue, const TFormatSettings& aSettings);
QString TimeToStr(TDateTime aValue);  // "tt"
QString TimeToStr(TDateTime aValue, const TFormatSettings& aSettings);
QString DateTimeToStr(TDateTime aValue);  // "c"
QString DateTimeToStr(TDateTime aValue, const TFormatSettings& aSettings);

// Reading follows the run-time library's scanner:
// - A date is two or three numbers split by DateSeparator (blanks allowed
//   around them). Their order (month-day-year, day-month-year or
//   year-month-day) is the first of d, m, y in ShortDateFormat; a first
//   number of three or more digits is a year, so "2024/1/8" reads year
//   first in every locale (no day or month has such a number). Two numbers
//   are month and day (day and month in day-first order) of the current
//   year. A year of one or two digits falls in the TwoDigitYearCenturyWindow
//   years before the current one (window 50 in 2024: 74 is 1974, 73 is
//   2073); window 0 puts it in the current century.
// - A time is hour[:min[:sec[<DecimalSeparator>msec]]] with TimeSeparator,
//   msec read as a plain number (".5" is 5 ms), optionally preceded or
//   followed by TimeAMString/TimePMString or "AM"/"PM" (any case), which
//   need an hour of 1..12.
// - Date and time are separated by blanks; the whole text must be used.
// - Decimal digits of any script count as digits and bidirectional marks
//   as nothing (PlainDigits.h), so Arabic "٨\u200F/١\u200F/٢٠٢٤" is 8/1/2024.
// The current year comes from the clock (platform/rtl/Clock.h).
bool TryStrToDate(const QString& aText, TDateTime& aValue);
bool TryStrToDate(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);
bool TryStrToTime(const QString& aText, TDateTime& aValue);
bool TryStrToTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);
// A date with an optional time, or a time alone.
bool TryStrToDateTime(const QString& aText, TDateTime& aValue);
bool TryStrToDateTime(const QString& aText, TDateTime& aValue, const TFormatSettings& aSettings);

// Raise EConvertError "'<text>' is not a valid date" (time, date and time).
TDateTime StrToDate(const QString& aText);
TDateTime StrToDate(const QString& aText, const TFormatSettings& aSettings);
TDateTime StrToTime(const QString& aText);
TDateTime StrToTime(const QString& aText, const TFormatSettings& aSettings);
TDateTime StrToDateTime(const QString& aText);
TDateTime StrToDateTime(const QString& aText, const TFormatSettings& aSettings);
