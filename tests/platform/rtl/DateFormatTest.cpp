/*
 * Tests turning TDateTime values into text and reading text back, under three format settings: US,
 * plus German and Finnish built from Qt locale data. Two parameterized tables drive most checks.
 * FormatCase rows go through FormatDateTime. ParseCase rows go through TryStrToDateTime while
 * TScopedClock pins "now", because two-digit years and day-month text depend on the current year.
 * The remaining tests cover the shortcut writers, the strict readers that throw, the century
 * window, and a write-then-read round trip across all three settings.
 */
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>

namespace {

// Settings built from Qt's own locale data, so the tables do not depend on
// which C library locales the machine has.
const TFormatSettings& Settings(const char* aName) {
  static const TFormatSettings us = TFormatSettings::US();
  static const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  static const TFormatSettings fi = TFormatSettings::FromLocale(QLocale(QStringLiteral("fi_FI")));
  const QByteArray name(aName);
  // Any name other than "de" or "fi" falls back to US, so "us" works only by that fallback.
  return name == "de" ? de : name == "fi" ? fi : us;
}

// Tuesday 5 March 2024, 14:07:09.045.
const TDateTime kAfternoon = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);

// One row of the format table: the name passed to Settings, the format picture, the value, and the
// exact text expected.
struct FormatCase {
  const char* settings;
  const char* format;
  TDateTime value;
  const char* want;
};

// gtest finds this overload and uses it to label each parameterized test by settings and format,
// instead of printing the raw struct bytes.
void PrintTo(const FormatCase& aCase, std::ostream* aOut) {
  *aOut << aCase.settings << " \"" << aCase.format << '"';
}

class FormatDateTimeTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTable, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, Settings(c.settings)),
            QString::fromUtf8(c.want));
}

// Worked rows: -1.25 shows as 12/29/1899 6:00:00 AM, so the integer part -1 is taken as the day
// before 0 and the fraction 0.25 as 6 hours forward. Value 0.0 is 12/30/1899. "c" with a zero or
// 500 ms time part prints only the date. In de and fi, "/" and ":" in a picture become that
// locale's separators.
const FormatCase kFormatCases[] = {
    // days, months, years
    {"us", "d", kAfternoon, "5"},
    {"us", "dd", kAfternoon, "05"},
    {"us", "ddd", kAfternoon, "Tue"},
    {"us", "dddd", kAfternoon, "Tuesday"},
    {"us", "ddddd", kAfternoon, "3/5/2024"},
    {"us", "dddddd", kAfternoon, "Tuesday, March 5, 2024"},
    {"us", "m", kAfternoon, "3"},
    {"us", "mm", kAfternoon, "03"},
    {"us", "mmm", kAfternoon, "Mar"},
    {"us", "mmmm", kAfternoon, "March"},
    {"us", "y", kAfternoon, "24"},
    {"us", "yy", kAfternoon, "24"},
    {"us", "yyy", kAfternoon, "2024"},
    {"us", "yyyy", kAfternoon, "2024"},
    {"us", "yyyy", EncodeDate(7, 1, 1), "0007"},
    {"us", "YYYY-MM-DD", kAfternoon, "2024-03-05"},
    // times; m right after h means minutes, even across separators
    {"us", "h", kAfternoon, "14"},
    {"us", "h:m", kAfternoon, "14:7"},
    {"us", "hh:mm", kAfternoon, "14:07"},
    {"us", "hh mm", kAfternoon, "14 07"},
    {"us", "hh 'x' mm", kAfternoon, "14 x 07"},
    {"us", "h d m", kAfternoon, "14 5 3"},
    {"us", "hh:nn:ss", kAfternoon, "14:07:09"},
    {"us", "n:s", EncodeTime(0, 5, 3, 0), "5:3"},
    {"us", "z", kAfternoon, "45"},
    {"us", "zz", kAfternoon, "45"},
    {"us", "zzz", kAfternoon, "045"},
    {"us", "hh:nn:ss.zzz", kAfternoon, "14:07:09.045"},
    {"us", "mm/dd/yyyy hh:mm:ss.zzz", kAfternoon, "03/05/2024 14:07:09.045"},
    // the 12-hour clock and am/pm markers
    {"us", "hh:nn am/pm", kAfternoon, "02:07 pm"},
    {"us", "hh:nn AM/PM", kAfternoon, "02:07 PM"},
    {"us", "h:nn Am/Pm", EncodeTime(9, 5, 0, 0), "9:05 Am"},
    {"us", "h a/p", kAfternoon, "2 p"},
    {"us", "h A/P", EncodeTime(0, 30, 0, 0), "12 A"},
    {"us", "h:nn ampm", EncodeTime(0, 30, 0, 0), "12:30 AM"},
    {"us", "h:nn ampm", EncodeTime(12, 0, 0, 0), "12:00 PM"},
    {"us", "hh 'am/pm'", kAfternoon, "14 am/pm"},
    {"us", "h h ampm", kAfternoon, "14 2 PM"},
    // a marker before the hour makes it 12-hour as well; only the hour beside it
    {"us", "ampm h:nn", EncodeTime(19, 42, 0, 0), "PM 7:42"},
    {"us", "AMPMhh:nn", EncodeTime(0, 5, 0, 0), "AM12:05"},
    {"us", "a/p h 'h' h", kAfternoon, "p 2 h 14"},
    {"us", "aaa aaaa", kAfternoon, "Tue Tuesday"},
    {"us", "ab", kAfternoon, "ab"},
    // t, c and the empty format
    {"us", "t", kAfternoon, "2:07 PM"},
    {"us", "tt", kAfternoon, "2:07:09 PM"},
    {"us", "c", kAfternoon, "3/5/2024 2:07:09 PM"},
    {"us", "", kAfternoon, "3/5/2024 2:07:09 PM"},
    {"us", "c", EncodeDate(2024, 3, 5), "3/5/2024"},
    {"us", "c", EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 500), "3/5/2024"},
    {"us", "c", 0.0, "12/30/1899"},
    {"us", "c", -1.25, "12/29/1899 6:00:00 AM"},
    // literals
    {"us", "'quoted' \"dq\"", kAfternoon, "quoted dq"},
    {"us", "\"it's\"", kAfternoon, "it's"},
    {"us", "'unterminated", kAfternoon, "unterminated"},
    {"us", "yyyy-mm-dd\"T\"hh:nn:ss", kAfternoon, "2024-03-05T14:07:09"},
    {"us", "x,e!", kAfternoon, "x,e!"},
    // German: "." date separator, day-first, two-digit short year
    {"de", "c", kAfternoon, "05.03.2024 14:07:09"},
    {"de", "dddddd", kAfternoon, "Dienstag, 5. März 2024"},
    {"de", "ddd mmm", kAfternoon, "Di. März"},
    {"de", "t", kAfternoon, "14:07"},
    {"de", "mm/dd/yyyy", kAfternoon, "03.05.2024"},
    // Finnish: "." for both separators
    {"fi", "c", kAfternoon, "5.3.2024 14.07.09"},
    {"fi", "tt", kAfternoon, "14.07.09"},
    {"fi", "hh:nn ampm", EncodeTime(9, 30, 0, 0), "09.30 ap."},
    {"fi", "dddd mmmm", kAfternoon, "tiistaina maaliskuuta"},
    {"fi", "yyyy/mm/dd hh:nn", kAfternoon, "2024.03.05 14.07"},
};

// Creates one test per row of kFormatCases.
INSTANTIATE_TEST_SUITE_P(DateFormat, FormatDateTimeTable, ::testing::ValuesIn(kFormatCases));

// DateToStr uses the short date format, TimeToStr the long time format with seconds, and
// DateTimeToStr joins the two with a space.
TEST(DateFormat, ShortcutsUseTheirFormats) {
  const TFormatSettings& us = Settings("us");
  EXPECT_EQ(DateToStr(kAfternoon, us), QStringLiteral("3/5/2024"));
  EXPECT_EQ(TimeToStr(kAfternoon, us), QStringLiteral("2:07:09 PM"));
  EXPECT_EQ(DateTimeToStr(kAfternoon, us), QStringLiteral("3/5/2024 2:07:09 PM"));
}

// 1e300 encodes no date at all; a picture with only literals still succeeds, so the value is
// decoded only when a date or time field asks for it.
TEST(DateFormat, LiteralOnlyFormatsNeverDecode) {
  EXPECT_EQ(FormatDateTime(QStringLiteral("'x'"), 1e300, Settings("us")), QStringLiteral("x"));
  EXPECT_THROW(FormatDateTime(QStringLiteral("yyyy"), 1e300, Settings("us")), EInvalidOp);
}

// The outer "ddddd" expands to "ddddd|d"; inside that, the nested "ddddd" yields nothing, "|" is
// literal and "d" gives 5, so the expansion goes just one level deep.
TEST(DateFormat, SelfReferencingSettingsFormatStopsNesting) {
  TFormatSettings s = Settings("us");
  s.ShortDateFormat = QStringLiteral("ddddd|d");
  EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), kAfternoon, s), QStringLiteral("|5"));
}

// ----------------------------------------------------------------- reading

struct ParseCase {
  const char* settings;
  const char* text;
  // When false, the date and time fields are left zero and never read.
  bool ok;
  int y, m, d, h, n, s, ms;
};

void PrintTo(const ParseCase& aCase, std::ostream* aOut) {
  *aOut << aCase.settings << " \"" << aCase.text << '"';
}

class StrToDateTimeTable : public ::testing::TestWithParam<ParseCase> {};

// The current year (for two-digit years and day-month texts) comes from the
// clock: pinned to 15 June 2024.
TEST_P(StrToDateTimeTable, Reads) {
  // Pinned to 15 June 2024, so year windows and year-less dates resolve against 2024 whatever day
  // the tests run.
  TScopedClock clock(EncodeDateTime(2024, 6, 15, 8, 0, 0, 0));
  const ParseCase& c = GetParam();
  // The sentinel -7 shows that a failed read leaves the output argument as it was.
  TDateTime got = -7;
  const bool ok = TryStrToDateTime(QString::fromUtf8(c.text), got, Settings(c.settings));
  // ASSERT stops here, so a wrong success or failure does not go on to compare the value.
  ASSERT_EQ(ok, c.ok);
  if (!ok) {
    EXPECT_EQ(got, -7);  // untouched
    return;
  }
  // DOUBLE_EQ allows a few ulps, since a time of day stored as a fraction of a day is rarely
  // exact.
  EXPECT_DOUBLE_EQ(got, EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms));
}

// Worked rows: with 2024 current, "74" gives 1974 and "73" gives 2073. "0024" has four digits and
// stays year 24. ".5" after seconds counts as 5 ms, not 500. In "1/2/3/4", "3" gives year 2003,
// the slash ends the date, and "4" becomes the hour. A time alone has date 0, which is 12/30/1899.
const ParseCase kParseCases[] = {
    {"us", "3/5/2024", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", " 3 / 5 / 2024 ", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", "03/05/2024", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", "3/5", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/2024/", true, 2024, 3, 5, 0, 0, 0, 0},  // trailing separator is allowed
    // two-digit years: the 50 years before 2024 and the 50 after
    {"us", "3/5/24", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/74", true, 1974, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/73", true, 2073, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/99", true, 1999, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/0", true, 2000, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/0024", true, 24, 3, 5, 0, 0, 0, 0},
    // with a time
    {"us", "12/31/2024 23:59:59", true, 2024, 12, 31, 23, 59, 59, 0},
    {"us", "3/5/2024 2:07 PM", true, 2024, 3, 5, 14, 7, 0, 0},
    {"us", "3/5/2024 2:07:09.045 pm", true, 2024, 3, 5, 14, 7, 9, 45},
    {"us", "3/5/2024 2:07:09.5", true, 2024, 3, 5, 2, 7, 9, 5},
    {"us", "3/5/2024 PM 2:07", true, 2024, 3, 5, 14, 7, 0, 0},
    {"us", "3/5/2024 12:00 AM", true, 2024, 3, 5, 0, 0, 0, 0},
    {"us", "3/5/2024 12:00 PM", true, 2024, 3, 5, 12, 0, 0, 0},
    {"us", "3/5/2024 10", true, 2024, 3, 5, 10, 0, 0, 0},
    // a time alone is today's date 0
    {"us", "10:30", true, 1899, 12, 30, 10, 30, 0, 0},
    {"us", "10", true, 1899, 12, 30, 10, 0, 0, 0},
    {"us", "11:59:59 pm", true, 1899, 12, 30, 23, 59, 59, 0},
    // bad text
    {"us", "", false},
    {"us", "   ", false},
    {"us", "x", false},
    {"us", "2/30/2024", false},
    {"us", "13/1/2024", false},
    {"us", "3/5/2024x", false},
    {"us", "3-5-2024", false},
    {"us", "1/2/3/4", true, 2003, 1, 2, 4, 0, 0, 0},  // trailing separator, then an hour
    {"us", "3/5/2024 25:00", false},
    {"us", "3/5/2024 10:60", false},
    {"us", "3/5/2024 0:30 AM", false},
    {"us", "3/5/2024 13:00 PM", false},
    {"us", "3/5/2024 10:30:15.1234", false},
    {"us", "24:00", false},
    {"us", "12345", false},
    {"us", "2024-03-05T10:00:00", false},
    {"us", "20240305", false},
    // German: day first, "," before milliseconds
    {"de", "5.3.2024", true, 2024, 3, 5, 0, 0, 0, 0},
    {"de", "05.03.24 14:07:09", true, 2024, 3, 5, 14, 7, 9, 0},
    {"de", "5.3.", false},  // the dot after the month asks for a year
    {"de", "5.3", true, 2024, 3, 5, 0, 0, 0, 0},
    {"de", "5.3.2024 14:07:09,045", true, 2024, 3, 5, 14, 7, 9, 45},
    {"de", "5.3.2024 14:07:09.045", false},
    {"de", "3/5/2024", false},
    {"de", "30.2.2024", false},
    // Finnish: "." between date parts and between time parts
    {"fi", "5.3.2024 14.07.09", true, 2024, 3, 5, 14, 7, 9, 0},
    {"fi", "5.3.2024 14.07", true, 2024, 3, 5, 14, 7, 0, 0},
    {"fi", "9.30 ap.", true, 1899, 12, 30, 9, 30, 0, 0},
    {"fi", "9.30 ip.", true, 1899, 12, 30, 21, 30, 0, 0},
    {"fi", "14.30", true, 1899, 12, 30, 14, 30, 0, 0},
    // numbers that make a date are a date, even when meant as a time
    {"fi", "14.07.09", true, 2009, 7, 14, 0, 0, 0, 0},
    {"fi", "14.07", true, 2024, 7, 14, 0, 0, 0, 0},
};

// Creates one test per row of kParseCases.
INSTANTIATE_TEST_SUITE_P(DateFormat, StrToDateTimeTable, ::testing::ValuesIn(kParseCases));

// Each reader rejects text that holds the other part. TryStrToTime reads Finnish "14.07.09" as
// 14:07:09, even though TryStrToDateTime reads the same text as 14 July 2009.
TEST(DateFormat, DateAndTimeReadersTakeOnlyTheirPart) {
  const TFormatSettings& us = Settings("us");
  TDateTime v = 0;
  EXPECT_TRUE(TryStrToDate(QStringLiteral("3/5/2024"), v, us));
  EXPECT_EQ(v, EncodeDate(2024, 3, 5));
  EXPECT_FALSE(TryStrToDate(QStringLiteral("3/5/2024 10:00"), v, us));
  EXPECT_FALSE(TryStrToDate(QStringLiteral("10:00"), v, us));
  EXPECT_TRUE(TryStrToTime(QStringLiteral(" 10:00:30 "), v, us));
  EXPECT_DOUBLE_EQ(v, EncodeTime(10, 0, 30, 0));
  EXPECT_FALSE(TryStrToTime(QStringLiteral("3/5/2024"), v, us));
  // In Finnish a time text read as a time stays a time.
  EXPECT_TRUE(TryStrToTime(QStringLiteral("14.07.09"), v, Settings("fi")));
  EXPECT_DOUBLE_EQ(v, EncodeTime(14, 7, 9, 0));
}

// Window 0 keeps 2000..2099, so "99" gives 2099. Window 10 gives 2024 - 10 = 2014 up to 2113, so
// "13" gives 2113 and "14" gives 2014.
TEST(DateFormat, CenturyWindowZeroKeepsTheCurrentCentury) {
  TScopedClock clock(EncodeDate(2024, 6, 15));
  TFormatSettings s = Settings("us");
  s.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate(QStringLiteral("3/5/99"), s), EncodeDate(2099, 3, 5));
  s.TwoDigitYearCenturyWindow = 10;  // 2014..2113
  EXPECT_EQ(StrToDate(QStringLiteral("3/5/13"), s), EncodeDate(2113, 3, 5));
  EXPECT_EQ(StrToDate(QStringLiteral("3/5/14"), s), EncodeDate(2014, 3, 5));
}

TEST(DateFormat, StrictReadersNameTheText) {
  const TFormatSettings& us = Settings("us");
  // Returns the EConvertError message, or an empty string when the call throws nothing.
  const auto messageOf = [](auto aCall) -> QString {
    try {
      aCall();
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return {};
  };
  // Each message quotes the input and names the kind: date, time, or date and time.
  EXPECT_EQ(messageOf([&] { StrToDate(QStringLiteral("2/30/2024"), us); }),
            QStringLiteral("'2/30/2024' is not a valid date"));
  EXPECT_EQ(messageOf([&] { StrToTime(QStringLiteral("25:00"), us); }),
            QStringLiteral("'25:00' is not a valid time"));
  EXPECT_EQ(messageOf([&] { StrToDateTime(QString(), us); }),
            QStringLiteral("'' is not a valid date and time"));
  EXPECT_EQ(StrToDateTime(QStringLiteral("3/5/2024 2:07:09 PM"), us), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
}

// What DateTimeToStr writes, StrToDateTime reads back (to the second, which
// is all the long time format shows).
TEST(DateFormat, WrittenTextReadsBack) {
  // Pinned so any two-digit year in the written text resolves against 2024; 1975 and 2073 sit
  // inside the 1974..2073 window.
  TScopedClock clock(EncodeDate(2024, 6, 15));
  // Every value has whole seconds, because the long time format drops milliseconds; 29 February
  // 2000 checks a leap day.
  const TDateTime values[] = {EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), EncodeDate(1999, 12, 31),
                              EncodeDateTime(2000, 2, 29, 0, 0, 1, 0),
                              EncodeDateTime(2073, 1, 1, 12, 0, 0, 0),
                              EncodeDateTime(1975, 7, 4, 23, 59, 59, 0)};
  for (const char* name : {"us", "de", "fi"}) {
    for (const TDateTime v : values) {
      const QString text = DateTimeToStr(v, Settings(name));
      // Labels any failure with the settings name and the written text.
      SCOPED_TRACE((QString::fromUtf8(name) + u' ' + text).toStdString());
      EXPECT_DOUBLE_EQ(StrToDateTime(text, Settings(name)), v);
    }
  }
}

}  // namespace
