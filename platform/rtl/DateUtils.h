#pragma once

#include <QDateTime>

#include <cstdint>

// A date and time as a number of days since 30 December 1899 00:00; the
// fraction is the time of day. For values below zero the whole part is still
// the day and the fraction's absolute value the time: -1.25 is 29 December
// 1899 06:00 (not 18:00). Valid dates run from 1 January 0001 to 31 December
// 9999 (proleptic Gregorian calendar).
using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days from 1 January 0001 to 30 December 1899.
constexpr int DateDelta = 693594;
constexpr TDateTime MinDateTime = -693593.0;           // 0001-01-01 00:00
constexpr TDateTime MaxDateTime = 2958465.99999999;    // 9999-12-31 23:59:59.999

bool IsLeapYear(int aYear);
// 28..31; 0 for a month outside 1..12.
int DaysInAMonth(int aYear, int aMonth);

// Year 1..9999, month 1..12, day within the month; false for anything else.
bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime& aValue);
// Raises EConvertError "Invalid argument to date encode" on an impossible date.
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
// Hour 0..23 (24 is invalid), minute and second 0..59, millisecond 0..999.
bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime& aValue);
// Raises EConvertError "Invalid argument to time encode" on an impossible time.
TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec);
bool TryEncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec,
                       int aMSec, TDateTime& aValue);
// Raises the date or the time encode error of the part that is impossible.
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec,
                         int aMSec);
// A day (whole number) and a time of day (0 <= aTime < 1) as one value,
// minding the sign convention: ComposeDateTime(-1, 0.25) is -1.25.
TDateTime ComposeDateTime(TDateTime aDate, TDateTime aTime);

// Every decoder first rounds the whole value to the nearest millisecond
// (halves to even), so 23:59:59.9996 decodes as 00:00:00.000 of the next day.
// A day before 1 January 0001 decodes as year, month and day 0. A value that
// is not finite or too large for a millisecond count raises EInvalidOp.
void DecodeDate(TDateTime aValue, int& aYear, int& aMonth, int& aDay);
void DecodeTime(TDateTime aValue, int& aHour, int& aMin, int& aSec, int& aMSec);
void DecodeDateTime(TDateTime aValue, int& aYear, int& aMonth, int& aDay, int& aHour,
                    int& aMin, int& aSec, int& aMSec);

// The value as milliseconds since 30 December 1899 00:00 on a straight time
// line (negative before it), rounded to the millisecond, and back.
std::int64_t DateTimeToMSecs(TDateTime aValue);
TDateTime MSecsToDateTime(std::int64_t aMSecs);

// Whole units between two values, never negative, counted on the straight
// millisecond time line of DateTimeToMSecs (10:00 to 11:00 is 1 hour); a
// month is 30.4375 days and a year 365.25 days.
std::int64_t MilliSecondsBetween(TDateTime aNow, TDateTime aThen);
std::int64_t SecondsBetween(TDateTime aNow, TDateTime aThen);
std::int64_t MinutesBetween(TDateTime aNow, TDateTime aThen);
std::int64_t HoursBetween(TDateTime aNow, TDateTime aThen);
std::int64_t DaysBetween(TDateTime aNow, TDateTime aThen);
std::int64_t MonthsBetween(TDateTime aNow, TDateTime aThen);
std::int64_t YearsBetween(TDateTime aNow, TDateTime aThen);

// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime aValue);
// 1 = Monday ... 7 = Sunday.
int DayOfTheWeek(TDateTime aValue);
// The day at 00:00 and the time of day (0 <= result < 1), after rounding to
// the millisecond as the decoders do.
TDateTime DateOf(TDateTime aValue);
TDateTime TimeOf(TDateTime aValue);
int YearOf(TDateTime aValue);
int MonthOf(TDateTime aValue);
int DayOf(TDateTime aValue);
int HourOf(TDateTime aValue);
int MinuteOf(TDateTime aValue);
int SecondOf(TDateTime aValue);
int MilliSecondOf(TDateTime aValue);

// Moves by whole months keeping the time of day; a day beyond the target
// month's end becomes its last day (31 January + 1 month = 28/29 February).
// Raises EConvertError when the result leaves years 1..9999.
TDateTime IncMonth(TDateTime aValue, int aNumberOfMonths = 1);
TDateTime IncYear(TDateTime aValue, int aNumberOfYears = 1);
// These move along the time line (so they stay right for values below zero)
// and round the result to the millisecond.
TDateTime IncWeek(TDateTime aValue, std::int64_t aNumberOfWeeks = 1);
TDateTime IncDay(TDateTime aValue, std::int64_t aNumberOfDays = 1);
TDateTime IncHour(TDateTime aValue, std::int64_t aNumberOfHours = 1);
TDateTime IncMinute(TDateTime aValue, std::int64_t aNumberOfMinutes = 1);
TDateTime IncSecond(TDateTime aValue, std::int64_t aNumberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime aValue, std::int64_t aNumberOfMilliSeconds = 1);

// The value's fields as a QDateTime in aSpec; an invalid QDateTime for a day
// outside years 1..9999.
QDateTime DateTimeToQDateTime(TDateTime aValue, Qt::TimeSpec aSpec = Qt::LocalTime);
QDate DateTimeToQDate(TDateTime aValue);
// The wall-clock fields of aValue as they are (no zone conversion); raises
// EConvertError for an invalid QDateTime or a year outside 1..9999.
TDateTime QDateTimeToDateTime(const QDateTime& aValue);
TDateTime QDateToDateTime(const QDate& aValue);
