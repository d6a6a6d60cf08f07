#include <foundation/qvDateTime.h>

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>
#include <utility>

namespace {

const TFormatSettings& Us() {
  static const TFormatSettings s = TFormatSettings::US();
  return s;
}
const TFormatSettings& German() {
  static const TFormatSettings s = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  return s;
}
const TFormatSettings& Finnish() {
  static const TFormatSettings s = TFormatSettings::FromLocale(QLocale(QStringLiteral("fi_FI")));
  return s;
}

// Tuesday 5 March 2024, 14:07:09.045.
const TDateTime kAfternoon = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

template <typename F>
std::pair<QString, QString> ErrorOf(F aCall) {  // class name, message
  try {
    aCall();
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  }
  return {QStringLiteral("<none>"), QString()};
}

// Runs a test body as if the machine's regional settings were aSettings.
class RegionalSettings {
public:
  explicit RegionalSettings(const TFormatSettings& aSettings)
      : mSystem(std::exchange(gSystemDefaultFormatSettings(), aSettings)),
        mDefault(std::exchange(DefaultFormatSettings(), aSettings)) {}
  ~RegionalSettings() {
    gSystemDefaultFormatSettings() = mSystem;
    DefaultFormatSettings() = mDefault;
  }

private:
  TFormatSettings mSystem;
  TFormatSettings mDefault;
};

}  // namespace

TEST(qvDateTime, RecordsAreBuiltOnceAndUsIsFixed) {
  TFormatSettings* us = &gUSFormatSettings();
  qvDateTimeInitialize();
  qvDateTimeInitialize();
  EXPECT_EQ(&gUSFormatSettings(), us);
  EXPECT_EQ(gUSFormatSettings().ShortDateFormat, TFormatSettings::US().ShortDateFormat);
  EXPECT_EQ(gUSFormatSettings().DateSeparator, u'/');
  EXPECT_EQ(gUSFormatSettings().TimeSeparator, u':');
  EXPECT_EQ(gUSFormatSettings().DecimalSeparator, u'.');
}

// Files and servers see the same text whatever the user's locale.
TEST(qvDateTime, UsAndSortableTextIgnoreRegionalSettings) {
  for (const TFormatSettings* regional : {&Us(), &German(), &Finnish()}) {
    RegionalSettings scope(*regional);
    SCOPED_TRACE(regional->ShortDateFormat.toStdString());
    EXPECT_EQ(qvDateTimeToUSStr(false, kAfternoon), QStringLiteral("03/05/2024"));
    EXPECT_EQ(qvDateTimeToUSStr(true, kAfternoon), QStringLiteral("03/05/2024 14:07:09.045"));
    EXPECT_EQ(qvDateTimeToUSStr(true, EncodeDate(1999, 12, 31)),
              QStringLiteral("12/31/1999 00:00:00.000"));
    EXPECT_EQ(qvDateTimeToSortableStr(kAfternoon), QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_DOUBLE_EQ(qvUSStrToDateTime(QStringLiteral("03/05/2024 14:07:09.045")), kAfternoon);
  }
}

TEST(qvDateTime, UsTextRoundTripsToTheMillisecond) {
  for (const TDateTime v : {kAfternoon, EncodeDateTime(1900, 1, 1, 0, 0, 0, 1),
                            EncodeDateTime(2099, 12, 31, 23, 59, 59, 999), EncodeDate(1, 1, 1)}) {
    const QString text = qvDateTimeToUSStr(true, v);
    SCOPED_TRACE(text.toStdString());
    EXPECT_DOUBLE_EQ(qvUSStrToDateTime(text), v);
  }
}

TEST(qvDateTime, UsReaderRaisesOnBadText) {
  EXPECT_EQ(ErrorOf([] { qvUSStrToDateTime(QString()); }),
            std::make_pair(QStringLiteral("EConvertError"),
                           QStringLiteral("'' is not a valid date and time")));
  EXPECT_EQ(ErrorOf([] { qvUSStrToDateTime(QStringLiteral("05.03.2024")); }).first,
            QStringLiteral("EConvertError"));
  EXPECT_EQ(ErrorOf([] { qvStrToDateTime(QStringLiteral("3/5/2024"), German()); }).first,
            QStringLiteral("EConvertError"));
  EXPECT_DOUBLE_EQ(qvStrToDateTime(QStringLiteral("5.3.2024 14:07"), German()),
                   EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
}

TEST(qvDateTime, DisplayTextUsesShortDateAndShortTime) {
  EXPECT_EQ(qvDateToStr(Us(), false, kAfternoon), QStringLiteral("3/5/2024"));
  EXPECT_EQ(qvDateToStr(Us(), true, kAfternoon), QStringLiteral("3/5/2024 2:07 PM"));
  EXPECT_EQ(qvDateToStr(German(), true, kAfternoon), QStringLiteral("05.03.2024 14:07"));
  EXPECT_EQ(qvDateToStr(Finnish(), true, kAfternoon), QStringLiteral("5.3.2024 14.07"));
  EXPECT_EQ(qvTimeToStr(Us(), EncodeTime(0, 5, 0, 0)), QStringLiteral("12:05 AM"));
}

TEST(qvDateTime, TryReaderRejectsWholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"20240305", false},  // would be nothing anyway
      {"12", false},        // the plain reader takes this as 12:00
      {"$FF", false},
      {"3/5/2024", true},
      {"3/5/2024 10:00", true},
      {"10:00", true},
      {"x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime v = 0;
    EXPECT_EQ(qvTryStrToDateTime(QString::fromUtf8(c.text), Us(), v), c.ok);
  }
  TDateTime v = 0;
  EXPECT_TRUE(TryStrToDateTime(QStringLiteral("12"), v, Us()));
  EXPECT_DOUBLE_EQ(v, 0.5);
}

// ------------------------------------------------------------ lenient reader

namespace {

struct AnyCase {
  const char* name;
  const char* settings;  // "us", "de" or "fi"
  const char* text;
  TDateTime want;
};

void PrintTo(const AnyCase& aCase, std::ostream* aOut) { *aOut << aCase.name; }

const TFormatSettings& Named(const char* aName) {
  const QByteArray name(aName);
  return name == "de" ? German() : name == "fi" ? Finnish() : Us();
}

class StrToDateTimeAnyTable : public ::testing::TestWithParam<AnyCase> {};

const TDateTime kInvalid = qvInvalidDateTime;

const AnyCase kAnyCases[] = {
    {"rule 1 locale text", "us", "3/5/2024 10:30", EncodeDateTime(2024, 3, 5, 10, 30, 0, 0)},
    {"rule 1 wins over hhmm: 12 is noon", "us", "12", EncodeTime(12, 0, 0, 0)},
    {"rule 1 in German", "de", "5.3.2024", EncodeDate(2024, 3, 5)},
    {"rule 2 ISO with T", "us", "2024-03-05T14:07:09", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
    {"rule 2 ignores fraction and zone", "us", "2024-03-05T14:07:09.123Z",
     EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
    {"rule 3 yyyymmdd", "us", "20240305", EncodeDate(2024, 3, 5)},
    {"rule 4 ISO with blank", "us", "2024-03-05 14:07:09", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
    {"rule 4 in Finnish", "fi", "2024-03-05 14:07:09", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
    {"rule 5 half past nine", "us", "0930", EncodeTime(9, 30, 0, 0)},
    {"rule 5 three digits", "us", "930", EncodeTime(9, 30, 0, 0)},
    {"rule 5 minutes only", "us", "59", EncodeTime(0, 59, 0, 0)},
    {"rule 5 sixty minutes", "us", "0960", kInvalid},
    {"rule 5 hours above 24", "us", "2500", kInvalid},
    {"rule 5 negative", "us", "-930", kInvalid},
    {"rule 6 where the locale reads no colon", "fi", "9:30", EncodeTime(9, 30, 0, 0)},
    {"rule 6 one minute digit", "fi", "12:5", EncodeTime(12, 5, 0, 0)},
    {"rule 6 hours not a number", "fi", "ab:30", EncodeTime(0, 30, 0, 0)},
    {"rule 6 impossible time", "fi", "25:00", kInvalid},
    {"one digit colon two digits", "us", "9:30", EncodeTime(9, 30, 0, 0)},
    {"rule 7 hours and minutes", "us", "PT1H30M", EncodeTime(1, 30, 0, 0)},
    {"rule 7 lower case", "us", "pt45m", EncodeTime(0, 45, 0, 0)},
    {"rule 7 short duration is not hhmm", "us", "PT5H", EncodeTime(5, 0, 0, 0)},
    // A four-digit first number is no month: read year first in any locale.
    {"rule 1 slashes in year-first order", "us", "2024/03/05 14:07:09", EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
    {"rule 8 year-first but no such month", "us", "2024/13/05", kInvalid},
    {"rule 8 words", "us", "hello world", kInvalid},
    {"short text is not midnight", "us", "n/a", kInvalid},
    {"empty text is not midnight", "us", "", kInvalid},
    {"a dash is not midnight", "us", "-", kInvalid},
};

}  // namespace

TEST_P(StrToDateTimeAnyTable, Reads) {
  TScopedClock clock(EncodeDate(2024, 6, 15));
  const AnyCase& c = GetParam();
  EXPECT_DOUBLE_EQ(qvStrToDateTimeAny(QString::fromUtf8(c.text), Named(c.settings)), c.want);
}

INSTANTIATE_TEST_SUITE_P(qvDateTime, StrToDateTimeAnyTable, ::testing::ValuesIn(kAnyCases));

// The rules that raise rather than answer qvInvalidDateTime.
TEST(qvDateTime, LenientReaderRaisesOnImpossibleFixedFormDates) {
  const auto dateError = std::make_pair(QStringLiteral("EConvertError"),
                                        QStringLiteral("Invalid argument to date encode"));
  const auto timeError = std::make_pair(QStringLiteral("EConvertError"),
                                        QStringLiteral("Invalid argument to time encode"));
  EXPECT_EQ(ErrorOf([] { qvStrToDateTimeAny(QStringLiteral("20241305"), Us()); }), dateError);
  EXPECT_EQ(ErrorOf([] { qvStrToDateTimeAny(QStringLiteral("abcdefgh"), Us()); }), dateError);
  EXPECT_EQ(ErrorOf([] { qvStrToDateTimeAny(QStringLiteral("2024-02-30 10:00:00"), Us()); }),
            dateError);
  EXPECT_EQ(ErrorOf([] { qvStrToDateTimeAny(QStringLiteral("2400"), Us()); }), timeError);
}

// The same eight digits are refused by the try reader and
// read as a date by the lenient one.
TEST(qvDateTime, EightDigitsAreNoDateForTryButADateForAny) {
  TDateTime v = 0;
  EXPECT_FALSE(qvTryStrToDateTime(QStringLiteral("20240305"), Us(), v));
  EXPECT_EQ(qvStrToDateTimeAny(QStringLiteral("20240305"), Us()), EncodeDate(2024, 3, 5));
}

TEST(qvDateTime, IsoFixedPositions) {
  const TDateTime want = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  EXPECT_DOUBLE_EQ(qvISOStrToDateTime(QStringLiteral("2024-03-05T14:07:09")), want);
  EXPECT_DOUBLE_EQ(qvISOStrToDateTime(QStringLiteral("2024x03x05 14.07.09.999")), want);
  EXPECT_EQ(ErrorOf([] { qvISOStrToDateTime(QStringLiteral("2024-0a-05T14:07:09")); }),
            std::make_pair(QStringLiteral("EConvertError"),
                           QStringLiteral("'0a' is not a valid integer value")));
  EXPECT_EQ(ErrorOf([] { qvISOStrToDateTime(QStringLiteral("2024-03-05")); }).first,
            QStringLiteral("EConvertError"));
  EXPECT_EQ(ErrorOf([] { qvISOStrToDateTime(QStringLiteral("2024-02-30T00:00:00")); }).second,
            QStringLiteral("Invalid argument to date encode"));
  EXPECT_EQ(ErrorOf([] { qvISOStrToDateTime(QStringLiteral("2024-03-05T24:00:00")); }).second,
            QStringLiteral("Invalid argument to time encode"));
}

TEST(qvDateTime, DurationsAsTimeOfDay) {
  struct Case {
    const char* text;
    TDateTime want;
  };
  const Case cases[] = {
      {"PT1H30M", EncodeTime(1, 30, 0, 0)}, {"PT2H", EncodeTime(2, 0, 0, 0)},
      {"PT45M", EncodeTime(0, 45, 0, 0)},   {"PT", 0.0},
      {"PTxH5M", EncodeTime(0, 5, 0, 0)},   {"pt1h", EncodeTime(1, 0, 0, 0)},
      {"PT1H30M15S", EncodeTime(1, 30, 0, 0)},
      {"P1D", kInvalid},                    {"1H30M", kInvalid},
      {"PT24H", kInvalid},                  {"PT90M", kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(qvDurationToTime(QString::fromUtf8(c.text)), c.want);
  }
}

TEST(qvDateTime, DiffInMillisecondsWithinThirtyTwoBits) {
  const TDateTime base = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  constexpr double kMs = 1.0 / MSecsPerDay;
  EXPECT_EQ(qvDateTimeDiff(base + 500 * kMs, base), 500);
  EXPECT_EQ(qvDateTimeDiff(base, base + 500 * kMs), -500);
  EXPECT_EQ(qvDateTimeDiff(base + 0.4 * kMs, base), 0);
  EXPECT_EQ(qvDateTimeDiff(base + 0.6 * kMs, base), 1);
  EXPECT_EQ(qvDateTimeDiff(base + 24, base), 2073600000);
  // Across the zero point: 1899-12-30 06:00 minus 1899-12-29 06:00.
  EXPECT_EQ(qvDateTimeDiff(0.25, -1.25), 86400000);
  const TDateTime limit = IncMilliSecond(base, 2147483647);
  EXPECT_EQ(qvDateTimeDiff(limit, base), 2147483647);
  EXPECT_EQ(qvDateTimeDiff(base, IncMilliSecond(base, 2147483648LL)), -2147483647 - 1);
  EXPECT_EQ(ErrorOf([&] { qvDateTimeDiff(IncMilliSecond(limit, 1), base); }),
            std::make_pair(QStringLiteral("ERangeError"), QStringLiteral("Range check error")));
  EXPECT_THROW(qvDateTimeDiff(base, IncMilliSecond(base, 2147483649LL)), ERangeError);
}

TEST(qvDateTime, GmtConversionUsesTheCurrentBias) {
  {
    TScopedUtcBias cet(-60);  // Central European winter time
    EXPECT_DOUBLE_EQ(qvLocalTimeToGMT(kAfternoon), EncodeDateTime(2024, 3, 5, 13, 7, 9, 45));
    EXPECT_EQ(qvGMTOffsetHours(), 1);
    TScopedClock clock(kAfternoon);
    EXPECT_DOUBLE_EQ(qvNowGMT(), EncodeDateTime(2024, 3, 5, 13, 7, 9, 45));
  }
  {
    TScopedUtcBias est(300);
    EXPECT_DOUBLE_EQ(qvLocalTimeToGMT(kAfternoon), EncodeDateTime(2024, 3, 5, 19, 7, 9, 45));
    EXPECT_EQ(qvGMTOffsetHours(), -5);
  }
  // Half hours round to the even hour.
  const std::pair<int, int> halves[] = {{-330, 6}, {-570, 10}, {-630, 10}, {210, -4}, {0, 0}};
  for (const auto& [bias, hours] : halves) {
    SCOPED_TRACE(bias);
    TScopedUtcBias pinned(bias);
    EXPECT_EQ(qvGMTOffsetHours(), hours);
  }
}

TEST(qvDateTime, UnknownTimeZoneRaisesThePlainBaseException) {
  TScopedUtcBias unknown(std::nullopt);
  const auto want = std::make_pair(
      QStringLiteral("Exception"),
      QStringLiteral("Error converting to UTC Time. Time zone could not be determined."));
  EXPECT_EQ(ErrorOf([] { qvLocalTimeToGMT(kAfternoon); }), want);
  EXPECT_EQ(ErrorOf([] { qvGMTOffsetHours(); }), want);
  EXPECT_EQ(ErrorOf([] { qvNowGMT(); }), want);
}

TEST(qvDateTime, QuarterBoundaries) {
  struct Case {
    TDateTime value;
    int quarter;
  };
  const Case cases[] = {
      {EncodeDate(2024, 1, 1), 1},
      {EncodeDateTime(2024, 3, 31, 23, 59, 59, 999), 1},
      {EncodeDate(2024, 4, 1), 2},
      {EncodeDateTime(2024, 6, 30, 23, 59, 59, 999), 2},
      {EncodeDate(2024, 7, 1), 3},
      {EncodeDateTime(2024, 9, 30, 23, 59, 59, 999), 3},
      {EncodeDate(2024, 10, 1), 4},
      {EncodeDateTime(2024, 12, 31, 23, 59, 59, 999), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qvDateTimeToUSStr(true, c.value).toStdString());
    EXPECT_EQ(qvQuarterOf(c.value), c.quarter);
  }
}

TEST(qvDateTime, NormalizeTimeStringTable) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"12:15:00 AM", "00:15:00"},
      {"1:30:00 pm", "13:30:00"},
      {"25:00:00", "00:00:00"},
      {"23:59:59", "23:59:59"},
      {"9:5", "09:05:00"},
      {"12:00 PM", "12:00:00"},
      {"12:00:00 Pm", "12:00:00"},
      {"01:00:00 AM", "01:00:00"},
      {"7 PM", "19:00:00"},
      {"10:75:80", "10:00:00"},
      {"x:30:00", "00:00:00"},   // the first part that fails ends the reading
      {"10:xx:30", "10:00:00"},
      {"", "00:00:00"},
      {"\"1:2\":30", "00:00:00"},  // quotes keep "1:2" together as one part
      {" 8 : 05 : 09 ", "08:05:09"},
      {"10:30:00:99", "10:30:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NormalizeTimeString(QString::fromUtf8(c.text)), QString::fromUtf8(c.want));
  }
}
