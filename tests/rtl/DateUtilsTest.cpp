#include <platform/rtl/DateUtils.h>
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kMs = 1.0 / MSecsPerDay;

struct Fields {
  int y, m, d, h, n, s, ms;
};

Fields Decoded(TDateTime aValue) {
  Fields f{};
  DecodeDateTime(aValue, f.y, f.m, f.d, f.h, f.n, f.s, f.ms);
  return f;
}

void ExpectFields(TDateTime aValue, const Fields& aWant) {
  const Fields got = Decoded(aValue);
  EXPECT_EQ(got.y, aWant.y);
  EXPECT_EQ(got.m, aWant.m);
  EXPECT_EQ(got.d, aWant.d);
  EXPECT_EQ(got.h, aWant.h);
  EXPECT_EQ(got.n, aWant.n);
  EXPECT_EQ(got.s, aWant.s);
  EXPECT_EQ(got.ms, aWant.ms);
}

template <typename F>
QString ConvertErrorOf(F aCall) {
  try {
    aCall();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return QStringLiteral("<no EConvertError>");
}

}  // namespace

TEST(DateUtils, EncodeDateGoldenSerials) {
  struct Case {
    int y, m, d;
    double serial;
  };
  const Case cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 29, -1},   {1900, 1, 1, 2},
      {1900, 3, 1, 61},      {1970, 1, 1, 25569},  {2000, 1, 1, 36526},
      {2024, 2, 29, 45351},  {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
      {1600, 2, 29, -109512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    ExpectFields(c.serial, {c.y, c.m, c.d, 0, 0, 0, 0});
  }
}

TEST(DateUtils, ImpossibleDatesAndTimesRaiseTheEncodeErrors) {
  const int badDates[][3] = {{0, 1, 1},     {10000, 1, 1}, {2023, 2, 29}, {1900, 2, 29},
                             {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0},
                             {-1, 1, 1}};
  for (const auto& d : badDates) {
    SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(d[0]).arg(d[1]).arg(d[2]).toStdString());
    TDateTime value = 123;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value));
    EXPECT_EQ(value, 123);  // untouched on failure
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(d[0], d[1], d[2]); }),
              QStringLiteral("Invalid argument to date encode"));
  }
  const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0},
                             {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, 0, -1}};
  for (const auto& t : badTimes) {
    SCOPED_TRACE(QStringLiteral("%1:%2:%3.%4").arg(t[0]).arg(t[1]).arg(t[2]).arg(t[3]).toStdString());
    TDateTime value = 0;
    EXPECT_FALSE(TryEncodeTime(t[0], t[1], t[2], t[3], value));
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
              QStringLiteral("Invalid argument to time encode"));
  }
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 30, 10, 0, 0, 0); }),
            QStringLiteral("Invalid argument to date encode"));
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 28, 10, 61, 0, 0); }),
            QStringLiteral("Invalid argument to time encode"));
}

TEST(DateUtils, EncodeTimeIsTheFractionOfTheDay) {
  EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
  EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / MSecsPerDay);
}

// Values below zero keep the day in the whole part and the time in the
// fraction's magnitude; decoders round the whole value to the millisecond.
TEST(DateUtils, DecodeGoldenValues) {
  struct Case {
    const char* name;
    TDateTime value;
    Fields want;
  };
  const Case cases[] = {
      {"epoch", 0.0, {1899, 12, 30, 0, 0, 0, 0}},
      {"negative day with time", -1.25, {1899, 12, 29, 6, 0, 0, 0}},
      {"negative fraction on day zero", -0.5, {1899, 12, 30, 12, 0, 0, 0}},
      {"evening", 36526.75, {2000, 1, 1, 18, 0, 0, 0}},
      {"last millisecond", 45351 + 86399999 * kMs, {2024, 2, 29, 23, 59, 59, 999}},
      {"rounds into the next day", 45351 + 86399999.6 * kMs, {2024, 3, 1, 0, 0, 0, 0}},
      {"rounds down below half", 45351 + 1000.4 * kMs, {2024, 2, 29, 0, 0, 1, 0}},
      {"rounds up from above half", 45351 + 1000.6 * kMs, {2024, 2, 29, 0, 0, 1, 1}},
      {"MaxDateTime", MaxDateTime, {9999, 12, 31, 23, 59, 59, 999}},
      {"MinDateTime", MinDateTime, {1, 1, 1, 0, 0, 0, 0}},
      {"before year 1", MinDateTime - 1, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFields(c.value, c.want);
  }
}

TEST(DateUtils, NonFiniteOrHugeValuesRaiseInvalidOp) {
  int y = 0, m = 0, d = 0;
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d), EInvalidOp);
  EXPECT_THROW(DecodeDate(std::numeric_limits<double>::infinity(), y, m, d), EInvalidOp);
  EXPECT_THROW(DecodeDate(1e300, y, m, d), EInvalidOp);
}

// Every day of the calendar, checked against Qt's independent calendar.
TEST(DateUtils, EveryDayRoundTripsAndAgreesWithQDate) {
  const qint64 julianOfEpoch = QDate(1899, 12, 30).toJulianDay();
  for (qint64 serial = -693593; serial <= 2958465; ++serial) {
    const QDate q = QDate::fromJulianDay(serial + julianOfEpoch);
    int y = 0, m = 0, d = 0;
    DecodeDate(static_cast<double>(serial), y, m, d);
    if (y != q.year() || m != q.month() || d != q.day() ||
        EncodeDate(y, m, d) != static_cast<double>(serial) ||
        DayOfWeek(static_cast<double>(serial)) != q.dayOfWeek() % 7 + 1) {
      FAIL() << "serial " << serial << " decoded as " << y << "-" << m << "-" << d;
    }
  }
}

TEST(DateUtils, DayOfWeekCountsFromSundayAndDayOfTheWeekFromMonday) {
  struct Case {
    TDateTime value;
    int sundayBased, mondayBased;
  };
  const Case cases[] = {
      {0.0, 7, 6},                          // 1899-12-30, a Saturday
      {-1.25, 6, 5},                        // 1899-12-29 06:00, a Friday
      {EncodeDate(2024, 1, 14), 1, 7},      // Sunday
      {EncodeDate(2024, 1, 15) + 0.9, 2, 1},  // Monday evening
      {MinDateTime, 2, 1},                  // 0001-01-01 was a Monday
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DayOfWeek(c.value), c.sundayBased);
    EXPECT_EQ(DayOfTheWeek(c.value), c.mondayBased);
  }
}

TEST(DateUtils, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(1900, 2), 28);
  EXPECT_EQ(DaysInAMonth(2024, 4), 30);
  EXPECT_EQ(DaysInAMonth(2024, 12), 31);
  EXPECT_EQ(DaysInAMonth(2024, 13), 0);
}

TEST(DateUtils, IncMonthClampsToTheMonthEndAndKeepsTheTime) {
  struct Case {
    const char* name;
    TDateTime from;
    int months;
    TDateTime want;
  };
  const Case cases[] = {
      {"into a leap February", EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
      {"into a short February", EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
      {"backwards", EncodeDate(2024, 3, 31), -1, EncodeDate(2024, 2, 29)},
      {"over the year end", EncodeDate(2024, 12, 15), 1, EncodeDate(2025, 1, 15)},
      {"back over a year", EncodeDate(2024, 1, 15), -13, EncodeDate(2022, 12, 15)},
      {"a year from a leap day", EncodeDate(2024, 2, 29), 12, EncodeDate(2025, 2, 28)},
      {"keeps the time", EncodeDateTime(2024, 1, 31, 10, 30, 0, 0), 1,
       EncodeDateTime(2024, 2, 29, 10, 30, 0, 0)},
      {"below zero with time", -1.25, 1, EncodeDateTime(1900, 1, 29, 6, 0, 0, 0)},
      {"into the negative range", EncodeDateTime(1900, 1, 29, 6, 0, 0, 0), -1, -1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(IncMonth(c.from, c.months), c.want);
  }
  EXPECT_DOUBLE_EQ(IncYear(EncodeDate(2024, 2, 29), -4), EncodeDate(2020, 2, 29));
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(IncMonth(EncodeDate(1, 1, 31), -1), EConvertError);
}

// The fine-grained steps walk the time line, so they cross the zero point
// the way a clock does.
TEST(DateUtils, IncrementsWalkTheTimeLineAcrossZero) {
  struct Case {
    const char* name;
    TDateTime got;
    Fields want;
  };
  const Case cases[] = {
      {"day forward across zero", IncDay(-1.25, 1), {1899, 12, 30, 6, 0, 0, 0}},
      {"day back across zero", IncDay(0.25, -1), {1899, 12, 29, 6, 0, 0, 0}},
      {"hours across zero", IncHour(-1.25, 20), {1899, 12, 30, 2, 0, 0, 0}},
      {"minute into next month", IncMinute(EncodeDateTime(2024, 3, 31, 23, 59, 0, 0), 1),
       {2024, 4, 1, 0, 0, 0, 0}},
      {"millisecond back over zero", IncMilliSecond(0.0, -1), {1899, 12, 29, 23, 59, 59, 999}},
      {"seconds", IncSecond(EncodeDate(2024, 1, 1), -1), {2023, 12, 31, 23, 59, 59, 0}},
      {"week", IncWeek(EncodeDate(2024, 2, 26), 1), {2024, 3, 4, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFields(c.got, c.want);
  }
  EXPECT_DOUBLE_EQ(IncDay(-1.25, 1), 0.25);
  EXPECT_DOUBLE_EQ(IncDay(0.25, -1), -1.25);
}

TEST(DateUtils, PartsOfAValue) {
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(YearOf(v), 2024);
  EXPECT_EQ(MonthOf(v), 3);
  EXPECT_EQ(DayOf(v), 5);
  EXPECT_EQ(HourOf(v), 14);
  EXPECT_EQ(MinuteOf(v), 7);
  EXPECT_EQ(SecondOf(v), 9);
  EXPECT_EQ(MilliSecondOf(v), 45);
  EXPECT_EQ(DateOf(v), EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(TimeOf(v), EncodeTime(14, 7, 9, 45));
  EXPECT_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  // DateOf follows the decoders' rounding, not a plain truncation.
  EXPECT_EQ(DateOf(45351 + 86399999.6 * kMs), 45352.0);
}

TEST(DateUtils, MillisecondTimeLine) {
  EXPECT_EQ(DateTimeToMSecs(0.0), 0);
  EXPECT_EQ(DateTimeToMSecs(-1.25), -64800000);  // 18 hours before the epoch
  EXPECT_EQ(DateTimeToMSecs(1.5), 129600000);
  EXPECT_DOUBLE_EQ(MSecsToDateTime(-64800000), -1.25);
  EXPECT_DOUBLE_EQ(MSecsToDateTime(-43200000), -1.5);  // 1899-12-29 12:00
  // -0.25 and 0.25 are the same moment; the time line gives the second form.
  EXPECT_DOUBLE_EQ(MSecsToDateTime(DateTimeToMSecs(-0.25)), 0.25);
  for (const TDateTime v : {-693593.5, -2.75, 0.0, 45351.123, 2958465.5}) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(MSecsToDateTime(DateTimeToMSecs(v)), v, 1e-9);
  }
}

TEST(DateUtils, QDateTimeConversions) {
  const TDateTime v = EncodeDateTime(2024, 2, 29, 13, 45, 30, 123);
  const QDateTime q = DateTimeToQDateTime(v, Qt::UTC);
  EXPECT_EQ(q.date(), QDate(2024, 2, 29));
  EXPECT_EQ(q.time(), QTime(13, 45, 30, 123));
  EXPECT_EQ(q.timeSpec(), Qt::UTC);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), v);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC)), -1.25);
  EXPECT_EQ(DateTimeToQDateTime(-1.25, Qt::UTC).time(), QTime(6, 0));
  EXPECT_EQ(DateTimeToQDate(v), QDate(2024, 2, 29));
  EXPECT_EQ(QDateToDateTime(QDate(2000, 1, 1)), 36526.0);
  EXPECT_FALSE(DateTimeToQDateTime(MinDateTime - 1).isValid());
  EXPECT_THROW(QDateTimeToDateTime(QDateTime()), EConvertError);
  EXPECT_THROW(QDateToDateTime(QDate(10000, 1, 1)), EConvertError);
}

namespace {

TEST(DateUtilsBetween, WholeUnitsOnTheTimeLineInEitherOrder) {
  const TDateTime ten = EncodeDateTime(2024, 3, 4, 10, 0, 0, 0);
  const struct {
    TDateTime other;
    std::int64_t (*between)(TDateTime, TDateTime);
    std::int64_t expected;
    const char* name;
  } cases[] = {
      {EncodeDateTime(2024, 3, 4, 11, 0, 0, 0), HoursBetween, 1, "10:00 to 11:00 is 1 hour"},
      {EncodeDateTime(2024, 3, 4, 10, 59, 59, 999), HoursBetween, 0, "a millisecond short of an hour"},
      {EncodeDateTime(2024, 3, 4, 10, 0, 1, 0), SecondsBetween, 1, "one second"},
      {EncodeDateTime(2024, 3, 4, 10, 0, 0, 999), SecondsBetween, 0, "999 ms"},
      {EncodeDateTime(2024, 3, 4, 10, 1, 0, 0), MinutesBetween, 1, "one minute"},
      {EncodeDateTime(2024, 3, 5, 9, 59, 59, 0), DaysBetween, 0, "just under a day"},
      {EncodeDateTime(2024, 4, 3, 20, 29, 59, 0), MonthsBetween, 0, "just under 30.4375 days"},
      {EncodeDateTime(2024, 4, 3, 20, 30, 0, 0), MonthsBetween, 1, "exactly 30.4375 days"},
      {EncodeDateTime(2025, 3, 4, 10, 0, 0, 0), YearsBetween, 0, "365 days"},
      {EncodeDateTime(2025, 3, 4, 15, 59, 59, 0), YearsBetween, 0, "a second short of 365.25 days"},
      {EncodeDateTime(2025, 3, 4, 16, 0, 0, 0), YearsBetween, 1, "exactly 365.25 days"},
      {EncodeDateTime(1899, 12, 29, 10, 0, 0, 0), DaysBetween, 45356, "across day zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.between(ten, c.other), c.expected);
    EXPECT_EQ(c.between(c.other, ten), c.expected);
  }
  EXPECT_EQ(YearsBetween(EncodeDate(2019, 1, 1), EncodeDate(2020, 1, 1)), 0);  // 365 < 365.25 days
  // 29 December 1899 06:00 to 30 December 18:00.
  EXPECT_EQ(MilliSecondsBetween(-1.25, -0.75), std::int64_t{36} * 3600 * 1000);
}

}  // namespace
