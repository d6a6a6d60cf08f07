#include "DateUtils.h"

#include "Exception.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kMSecsPerDay = MSecsPerDay;
// Days from 1 January 1970 back to 30 December 1899.
constexpr std::int64_t kUnixToSerial = 25569;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t FloorMod(std::int64_t a, std::int64_t b) { return a - FloorDiv(a, b) * b; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); exact for every year an int holds.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

// The value rounded to the millisecond and split into its day (serial, as the
// whole part counts it) and the milliseconds of its time of day.
struct Stamp {
  std::int64_t day;
  std::int64_t msOfDay;
};

Stamp ToStamp(TDateTime aValue) {
  const double scaled = aValue * static_cast<double>(kMSecsPerDay);
  // Beyond +-9e18 the millisecond count no longer fits; the run-time's Round
  // fails there with an invalid operation, and so do we.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
    throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
  const auto total = static_cast<std::int64_t>(std::nearbyint(scaled));
  // The whole part counts toward zero, the fraction's magnitude is the time.
  return {total / kMSecsPerDay, (total < 0 ? -total : total) % kMSecsPerDay};
}

TDateTime FromStamp(std::int64_t aDay, std::int64_t aMsOfDay) {
  return ComposeDateTime(static_cast<double>(aDay),
                         static_cast<double>(aMsOfDay) / static_cast<double>(kMSecsPerDay));
}

}  // namespace

bool IsLeapYear(int aYear) {
  return aYear % 4 == 0 && (aYear % 100 != 0 || aYear % 400 == 0);
}

int DaysInAMonth(int aYear, int aMonth) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (aMonth < 1 || aMonth > 12) return 0;
  return aMonth == 2 && IsLeapYear(aYear) ? 29 : kDays[aMonth - 1];
}

bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime& aValue) {
  if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1 ||
      aDay > DaysInAMonth(aYear, aMonth))
    return false;
  aValue = static_cast<double>(DaysFromCivil(aYear, aMonth, aDay) + kUnixToSerial);
  return true;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
  TDateTime value = 0;
  if (!TryEncodeDate(aYear, aMonth, aDay, value))
    throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return value;
}

bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime& aValue) {
  if (aHour < 0 || aHour >= HoursPerDay || aMin < 0 || aMin >= MinsPerHour || aSec < 0 ||
      aSec >= SecsPerMin || aMSec < 0 || aMSec >= MSecsPerSec)
    return false;
  const std::int64_t ms = ((static_cast<std::int64_t>(aHour) * MinsPerHour + aMin) * SecsPerMin + aSec) *
                              MSecsPerSec + aMSec;
  aValue = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec) {
  TDateTime value = 0;
  if (!TryEncodeTime(aHour, aMin, aSec, aMSec, value))
    throw EConvertError(QStringLiteral("Invalid argument to time encode"));
  return value;
}

bool TryEncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec,
                       int aMSec, TDateTime& aValue) {
  TDateTime date = 0;
  TDateTime time = 0;
  if (!TryEncodeDate(aYear, aMonth, aDay, date) || !TryEncodeTime(aHour, aMin, aSec, aMSec, time))
    return false;
  aValue = ComposeDateTime(date, time);
  return true;
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec,
                         int aMSec) {
  return ComposeDateTime(EncodeDate(aYear, aMonth, aDay), EncodeTime(aHour, aMin, aSec, aMSec));
}

TDateTime ComposeDateTime(TDateTime aDate, TDateTime aTime) {
  return aDate < 0 ? aDate - aTime : aDate + aTime;
}

void DecodeDate(TDateTime aValue, int& aYear, int& aMonth, int& aDay) {
  const Stamp stamp = ToStamp(aValue);
  if (stamp.day < -(DateDelta - 1)) {
    aYear = aMonth = aDay = 0;
    return;
  }
  std::int64_t year = 0;
  CivilFromDays(stamp.day - kUnixToSerial, year, aMonth, aDay);
  aYear = static_cast<int>(year);
}

void DecodeTime(TDateTime aValue, int& aHour, int& aMin, int& aSec, int& aMSec) {
  std::int64_t ms = ToStamp(aValue).msOfDay;
  aMSec = static_cast<int>(ms % MSecsPerSec);
  ms /= MSecsPerSec;
  aSec = static_cast<int>(ms % SecsPerMin);
  ms /= SecsPerMin;
  aMin = static_cast<int>(ms % MinsPerHour);
  aHour = static_cast<int>(ms / MinsPerHour);
}

void DecodeDateTime(TDateTime aValue, int& aYear, int& aMonth, int& aDay, int& aHour,
                    int& aMin, int& aSec, int& aMSec) {
  DecodeDate(aValue, aYear, aMonth, aDay);
  DecodeTime(aValue, aHour, aMin, aSec, aMSec);
}

std::int64_t DateTimeToMSecs(TDateTime aValue) {
  const Stamp stamp = ToStamp(aValue);
  return stamp.day * kMSecsPerDay + stamp.msOfDay;
}

TDateTime MSecsToDateTime(std::int64_t aMSecs) {
  return FromStamp(FloorDiv(aMSecs, kMSecsPerDay), FloorMod(aMSecs, kMSecsPerDay));
}

int DayOfWeek(TDateTime aValue) {
  // Day 1 of the calendar (1 January 0001) was a Monday.
  return static_cast<int>(FloorMod(ToStamp(aValue).day + DateDelta, 7)) + 1;
}

int DayOfTheWeek(TDateTime aValue) { return (DayOfWeek(aValue) + 5) % 7 + 1; }

TDateTime DateOf(TDateTime aValue) { return static_cast<double>(ToStamp(aValue).day); }

TDateTime TimeOf(TDateTime aValue) {
  return static_cast<double>(ToStamp(aValue).msOfDay) / static_cast<double>(kMSecsPerDay);
}

int YearOf(TDateTime aValue) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aValue, y, m, d);
  return y;
}

int MonthOf(TDateTime aValue) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aValue, y, m, d);
  return m;
}

int DayOf(TDateTime aValue) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aValue, y, m, d);
  return d;
}

int HourOf(TDateTime aValue) { return static_cast<int>(ToStamp(aValue).msOfDay / 3600000); }
int MinuteOf(TDateTime aValue) { return static_cast<int>(ToStamp(aValue).msOfDay / 60000 % 60); }
int SecondOf(TDateTime aValue) { return static_cast<int>(ToStamp(aValue).msOfDay / 1000 % 60); }
int MilliSecondOf(TDateTime aValue) { return static_cast<int>(ToStamp(aValue).msOfDay % 1000); }

TDateTime IncMonth(TDateTime aValue, int aNumberOfMonths) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aValue, y, m, d);
  const std::int64_t months = static_cast<std::int64_t>(y) * 12 + (m - 1) + aNumberOfMonths;
  const std::int64_t year = FloorDiv(months, 12);
  const int month = static_cast<int>(FloorMod(months, 12)) + 1;
  if (year < 1 || year > 9999) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  const int day = std::min(d, DaysInAMonth(static_cast<int>(year), month));
  const TDateTime date = EncodeDate(static_cast<int>(year), month, day);
  return FromStamp(static_cast<std::int64_t>(date), ToStamp(aValue).msOfDay);
}

TDateTime IncYear(TDateTime aValue, int aNumberOfYears) {
  return IncMonth(aValue, aNumberOfYears * 12);
}

TDateTime IncMilliSecond(TDateTime aValue, std::int64_t aNumberOfMilliSeconds) {
  return MSecsToDateTime(DateTimeToMSecs(aValue) + aNumberOfMilliSeconds);
}

TDateTime IncWeek(TDateTime aValue, std::int64_t aNumberOfWeeks) {
  return IncMilliSecond(aValue, aNumberOfWeeks * 7 * kMSecsPerDay);
}
TDateTime IncDay(TDateTime aValue, std::int64_t aNumberOfDays) {
  return IncMilliSecond(aValue, aNumberOfDays * kMSecsPerDay);
}
TDateTime IncHour(TDateTime aValue, std::int64_t aNumberOfHours) {
  return IncMilliSecond(aValue, aNumberOfHours * 3600000);
}
TDateTime IncMinute(TDateTime aValue, std::int64_t aNumberOfMinutes) {
  return IncMilliSecond(aValue, aNumberOfMinutes * 60000);
}
TDateTime IncSecond(TDateTime aValue, std::int64_t aNumberOfSeconds) {
  return IncMilliSecond(aValue, aNumberOfSeconds * 1000);
}

QDate DateTimeToQDate(TDateTime aValue) {
  int y = 0, m = 0, d = 0;
  DecodeDate(aValue, y, m, d);
  if (y < 1 || y > 9999) return {};
  return QDate(y, m, d);
}

QDateTime DateTimeToQDateTime(TDateTime aValue, Qt::TimeSpec aSpec) {
  const QDate date = DateTimeToQDate(aValue);
  if (!date.isValid()) return {};
  const auto ms = static_cast<int>(ToStamp(aValue).msOfDay);
  return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms), aSpec);
}

TDateTime QDateToDateTime(const QDate& aValue) {
  if (!aValue.isValid()) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return EncodeDate(aValue.year(), aValue.month(), aValue.day());
}

TDateTime QDateTimeToDateTime(const QDateTime& aValue) {
  if (!aValue.isValid()) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  const TDateTime date = QDateToDateTime(aValue.date());
  return ComposeDateTime(date, static_cast<double>(aValue.time().msecsSinceStartOfDay()) /
                                   static_cast<double>(kMSecsPerDay));
}

std::int64_t MilliSecondsBetween(TDateTime aNow, TDateTime aThen) {
  const std::int64_t a = DateTimeToMSecs(aNow);
  const std::int64_t b = DateTimeToMSecs(aThen);
  return a > b ? a - b : b - a;
}

std::int64_t SecondsBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / MSecsPerSec;
}

std::int64_t MinutesBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / (std::int64_t{MSecsPerSec} * SecsPerMin);
}

std::int64_t HoursBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / (std::int64_t{MSecsPerSec} * SecsPerMin * MinsPerHour);
}

std::int64_t DaysBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / MSecsPerDay;
}

// 30.4375 days and 365.25 days are whole numbers of milliseconds.
std::int64_t MonthsBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / (std::int64_t{MSecsPerDay} * 304375 / 10000);
}

std::int64_t YearsBetween(TDateTime aNow, TDateTime aThen) {
  return MilliSecondsBetween(aNow, aThen) / (std::int64_t{MSecsPerDay} * 36525 / 100);
}
