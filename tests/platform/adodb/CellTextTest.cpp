// The text of date, time, time-stamp and float cells (what exports and
// AsString write): the same as the general formatters give ("ddddd", "tt"
// and "c"; FloatToStr) under the user's settings, for every locale walked,
// for hand-made formats the fast path compiles or leaves to the formatter,
// and for doubles of every length and size.

#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>

#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>

#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// One column of each kind, one row per value.
TRowStore StoreOf(const std::vector<TDateTime>& aValues) {
  TRowStore rows({{QStringLiteral("d"), adDBDate, TCellKind::Date},
                  {QStringLiteral("t"), adDBTime, TCellKind::Time},
                  {QStringLiteral("s"), adDBTimeStamp, TCellKind::DateTime}});
  for (const TDateTime value : aValues) {
    rows.AddRow();
    rows.SetInt(0, DateTimeToMSecs(DateOf(value)));
    rows.SetInt(1, DateTimeToMSecs(TimeOf(value)));
    rows.SetInt(2, DateTimeToMSecs(value));
  }
  return rows;
}

const std::vector<TDateTime>& Values() {
  static const std::vector<TDateTime> values = [] {
    std::vector<TDateTime> v;
    for (const auto& [y, m, d] : {std::array{2024, 3, 5}, {1999, 12, 31}, {2000, 1, 1}, {1, 1, 1}, {9999, 12, 31},
                                   {1899, 12, 30}, {1752, 9, 14}, {2026, 10, 9}})
      for (const auto& [h, n, s, ms] : {std::array{0, 0, 0, 0}, {0, 0, 0, 7}, {0, 0, 5, 0}, {13, 5, 9, 0}, {23, 59, 59, 999},
                                         {9, 0, 0, 120}, {12, 30, 0, 0}, {0, 1, 0, 0}})
        v.push_back(EncodeDate(y, m, d) + EncodeTime(h, n, s, ms));
    return v;
  }();
  return values;
}

// Every cell of the store against the general formatter, under the
// process-wide settings as they are now.
void ExpectSameAsFormatter(const char* aWhat) {
  SCOPED_TRACE(aWhat);
  const TFormatSettings& settings = DefaultFormatSettings();
  const TRowStore rows = StoreOf(Values());
  for (int r = 0; r < rows.RowCount(); ++r) {
    const TDateTime value = Values()[static_cast<size_t>(r)];
    const struct {
      int Column;
      const char* Format;
      TDateTime Value;
    } cells[] = {{0, "ddddd", DateOf(value)}, {1, "tt", TimeOf(value)}, {2, "c", value}};
    for (const auto& cell : cells) {
      QString text = QStringLiteral("<");  // appended to, never replaced
      AppendCellText(text, rows, cell.Column, r);
      EXPECT_EQ(text, u'<' + FormatDateTime(QString::fromLatin1(cell.Format), cell.Value, settings))
          << cell.Format << " row " << r;
    }
  }
}

TEST(CellTextTest, DatesAndTimesReadAsTheFormatterWritesThemUnderEveryLocale) {
  for (const char* name : testenv::kWalkLocales) {
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    ExpectSameAsFormatter(name);
  }
}

TEST(CellTextTest, HandMadeFormatsReadAsTheFormatterWritesThem) {
  const TFormatSettings saved = DefaultFormatSettings();
  const struct {
    const char* ShortDate;
    const char* LongTime;
    char16_t DateSeparator;
    char16_t TimeSeparator;
  } cases[] = {
      {"yyyy-mm-dd", "hh:nn:ss.zzz", u'/', u':'},
      {"d/m/yy", "h:n:s", u'.', u'.'},
      {"dd 'of' mm \"yr\" yyyy", "hh'h'nn", u'/', u':'},
      {"mmm d, yyyy", "hh:mm:ss", u'/', u':'},   // month name: left to the formatter; "mm" after "hh" is minutes
      {"dddd d", "h:nn AMPM", u'/', u':'},      // day name, 12-hour clock
      {"yyyymmdd", "hh:nn am/pm", u'-', u':'},
      {"ddddd", "tt", u'/', u':'},              // a format naming itself stops at the second level
      {"", "", u'/', u':'},
      {"y/m/d", "z", 0, 0},                     // no separators at all
      {"m/d/yyyy", "H:NN:SS x", u'/', u':'},    // capitals, and a letter that is no specifier
      {"'unclosed", "c", u'/', u':'},
      {"'a literal far longer than any cell buffer would hold, so long that the text must go the slow way' d/m/yyyy",
       "hh:nn", u'/', u':'},
  };
  for (const auto& c : cases) {
    TFormatSettings settings = saved;
    settings.ShortDateFormat = QString::fromLatin1(c.ShortDate);
    settings.LongTimeFormat = QString::fromLatin1(c.LongTime);
    settings.DateSeparator = QChar(c.DateSeparator);
    settings.TimeSeparator = QChar(c.TimeSeparator);
    DefaultFormatSettings() = settings;
    ExpectSameAsFormatter((std::string(c.ShortDate) + " | " + c.LongTime).c_str());
  }
  DefaultFormatSettings() = saved;
}

// Doubles of every kind: short decimals (what a driver that reads text
// hands over), 15, 16 and 17 digits, the edges of the plain form, halves
// at the 15th digit, and random bit patterns.
std::vector<double> Doubles() {
  std::vector<double> values = {0.0, -0.0, 1.5, -1.5, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 500.12, 333.333333333333,
                                123456789012345.0, 1234567890123456.0, 999999999999999.0, 1e15, 1e16, 1e14, 0.001,
                                0.0001, 0.00012345, 1.2345e-5, 5e-324, 1.7976931348623157e308, 1.0000000000000002,
                                0.30000000000000004, 100, 1e21, 4.35, 2.675, 1.0000000000000005, 9.999999999999995,
                                // 16 and 17 digits rounded at the 15th: carries into a new digit and past
                                // the plain form's edge, a 16th digit of 5
                                0.99999999999999989, 999999999999999.9, 99999999999999.98, 1.2345678901234565,
                                0.0012345678901234567, 0.00099999999999999991, 12345.678901234567,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(42);
  for (int i = 0; i < 4000; ++i) {
    const std::uint64_t bits = random();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
    // A decimal of 1 to 17 digits at a modest scale, read back as a driver would.
    const int digits = 1 + static_cast<int>(random() % 17);
    const std::uint64_t mantissa = random() % static_cast<std::uint64_t>(std::pow(10.0, digits));
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(static_cast<int>(random() % 30) - 20);
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  return values;
}

TEST(CellTextTest, FloatsReadAsFloatToStrWritesThem) {
  const std::vector<double> values = Doubles();
  TRowStore rows({{QStringLiteral("f"), adDouble, TCellKind::Double}});
  for (const double value : values) {
    rows.AddRow();
    rows.SetDouble(0, value);
  }
  for (const char* name : {"C", "de_DE"}) {
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    for (int r = 0; r < rows.RowCount(); ++r) {
      QString text = QStringLiteral("<");
      AppendCellText(text, rows, 0, r);
      const double value = values[static_cast<size_t>(r)];
      ASSERT_EQ(text, u'<' + FloatToStr(value, DefaultFormatSettings())) << name << ' ' << value;
    }
  }
}

}  // namespace
