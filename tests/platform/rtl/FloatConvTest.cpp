/*
 * Tests number-to-text and text-to-number conversion under US, German and Finnish settings. Most
 * cases are written once in US form, and Localize rewrites them for each locale's separators. The
 * parameterized suite covers FloatToStr, FloatToStrF, FormatFloat pictures, strict reading and
 * round trips. Separate tests cover currency layouts, error text, process-wide default settings
 * (swapped by a fixture and restored afterwards), invariant text, and Round, Trunc, Frac and Int.
 */
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// "US" uses the built-in settings; any other name goes through QLocale.
TFormatSettings SettingsNamed(const std::string& aName) {
  if (aName == "US") return TFormatSettings::US();
  return TFormatSettings::FromLocale(QLocale(QString::fromStdString(aName)));
}

// "." becomes the decimal separator and "," the thousand separator.
QString Localize(const char* aUsText, const TFormatSettings& aSettings) {
  // Both swaps happen in one pass over each character, so under de_DE "1,234.5" becomes "1.234,5"
  // without the first swap feeding the second.
  QString text = QString::fromUtf8(aUsText);
  for (QChar& c : text) {
    if (c == u'.')
      c = aSettings.DecimalSeparator;
    else if (c == u',')
      c = aSettings.ThousandSeparator;
  }
  return text;
}

class FloatConvUnderSettings : public ::testing::TestWithParam<std::string> {
protected:
  // Built from GetParam during construction, so each instantiation gets its own locale.
  TFormatSettings mSettings = SettingsNamed(GetParam());
};

TEST_P(FloatConvUnderSettings, FloatToStrGivesFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Fifteen significant digits; 16 integer digits or a value below 1E-4 switches to exponent form,
  // while 999999999999999 and 0.0001 stay plain, and -0.0 prints as "0".
  const std::vector<Case> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1234567890123456.0, "1.23456789012346E15"},  // 16 integer digits
      {1e15, "1E15"},
      {1e100, "1E100"},
      {1234567890.123456789, "1234567890.12346"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.0000442615029219009, "4.42615029219009E-5"},
      {0.000442615029219009, "0.000442615029219009"},
      {-1e-300, "-1E-300"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {inf, "INF"},
      {-inf, "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStr(c.value, mSettings), Localize(c.expected, mSettings));
  }
}

TEST_P(FloatConvUnderSettings, FloatToStrFFormats) {
  struct Case {
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char* expected;
  };
  // 1234567.891 with precision 7 keeps 1234568, then pads to two decimals. 1e20 has 21 integer
  // digits, more than the precision of 15, so it falls back to exponent form. The ffExponent
  // digits set the minimum exponent width: 4 gives E-0004.
  const std::vector<Case> cases = {
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {1234567.891, ffFixed, 7, 2, "1234568.00"},  // precision limits the digits kept
      {0.5, ffFixed, 15, 0, "1"},
      {-0.004, ffFixed, 15, 2, "0.00"},
      {1e20, ffFixed, 15, 2, "1E20"},  // more integer digits than the precision
      {1234.5678, ffNumber, 15, 2, "1,234.57"},
      {-1234.5678, ffNumber, 15, 0, "-1,235"},
      {123.0, ffNumber, 15, 1, "123.0"},
      {1234.5678, ffExponent, 4, 2, "1.235E+03"},
      {1234.5678, ffExponent, 4, 0, "1.235E+3"},
      {-0.00012, ffExponent, 3, 4, "-1.20E-0004"},
      {0.0, ffExponent, 2, 3, "0.0E+000"},
      {123.456, ffGeneral, 4, 0, "123.5"},
      {12345.6, ffGeneral, 4, 0, "1.235E4"},
      {0.000012, ffGeneral, 15, 4, "1.2E-0005"},
      {100.0, ffGeneral, 2, 0, "1E2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, mSettings), Localize(c.expected, mSettings));
  }
}

TEST_P(FloatConvUnderSettings, FormatFloatPictures) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  };
  // ';' splits positive, negative and zero sections. An empty negative section uses the positive
  // one with a minus sign. The section is chosen after rounding, so -0.04 under "0.0" has no sign,
  // and with a zero section it prints "zero".
  const std::vector<Case> cases = {
      {"", 1234, "1234"},
      {"", -1234, "-1234"},
      {"", 0.5, "0.5"},
      {"", 0, "0"},
      {"0", 1234, "1234"},
      {"0", -1234, "-1234"},
      {"0", 0.5, "1"},
      {"0", 0, "0"},
      {"0.00", 1234, "1234.00"},
      {"0.00", -1234, "-1234.00"},
      {"0.00", 0.5, "0.50"},
      {"0.00", 0, "0.00"},
      {"#.##", 1234, "1234"},
      {"#.##", -1234, "-1234"},
      {"#.##", 0.5, ".5"},
      {"#.##", 0, ""},
      {"#,##0.00", 1234, "1,234.00"},
      {"#,##0.00", -1234, "-1,234.00"},
      {"#,##0.00", 0.5, "0.50"},
      {"#,##0.00", 0, "0.00"},
      {"#,##0.00;(#,##0.00)", 1234, "1,234.00"},
      {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"},
      {"#,##0.00;(#,##0.00)", 0.5, "0.50"},
      {"#,##0.00;(#,##0.00)", 0, "0.00"},
      {"#,##0.00;;Zero", 1234, "1,234.00"},
      {"#,##0.00;;Zero", -1234, "-1,234.00"},
      {"#,##0.00;;Zero", 0.5, "0.50"},
      {"#,##0.00;;Zero", 0, "Zero"},
      {"0.000E+00", 1234, "1.234E+03"},
      {"0.000E+00", -1234, "-1.234E+03"},
      {"0.000E+00", 0.5, "5.000E-01"},
      {"0.000E+00", 0, "0.000E+00"},
      {"#.###E-0", 1234, "1.234E3"},
      {"#.###E-0", -1234, "-1.234E3"},
      {"#.###E-0", 0.5, "5E-1"},
      {"#.###E-0", 0, "0E0"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 12, "12"},
      {"0.###", 1.23456, "1.235"},
      {"0.###", 2, "2"},
      {"0.0##", 1.5, "1.5"},
      {"0.00#", 1.5, "1.50"},
      {"000", 7, "007"},
      {"0.0", -0.04, "0.0"},  // rounds to zero: no minus sign
      {"0.0;(0.0);zero", -0.04, "zero"},
      {"#,##0.00", 0.125, "0.13"},
      {"0.00", 1e20, "100000000000000000000.00"},
      {".00", 12.5, "12.50"},
      {"0 'km'", 5, "5 km"},
      {"\"<\"0\">\"", -5, "-<5>"},
      {"0.00E+00 x", 12345, "1.23E+04 x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, mSettings), Localize(c.expected, mSettings));
  }
}

// Surrounding spaces are accepted but a leading tab is not; thousand separators, hex, INF and NAN
// are rejected. 1e-400 underflows to 0 and is accepted, while 1e400 overflows and is rejected.
TEST_P(FloatConvUnderSettings, StrToFloatAcceptsOnlyTheSettingsForm) {
  struct Case {
    const char* text;  // US form
    double value;
  };
  const std::vector<Case> good = {
      {"1.5", 1.5},       {" 1.5 ", 1.5},   {"-1.5", -1.5},      {"+2", 2},
      {".5", 0.5},        {"5.", 5},        {"1e3", 1000},       {"1E+3", 1000},
      {"1.5e-3", 0.0015}, {"00012", 12},    {"  -0.0  ", -0.0},  {"1e-400", 0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    // The sentinel catches a reader that returns true without storing the value.
    double value = -99;
    EXPECT_TRUE(TryStrToFloat(Localize(c.text, mSettings), value, mSettings));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(StrToFloat(Localize(c.text, mSettings), mSettings), c.value);
  }
  const std::vector<const char*> bad = {"",  " ",  "abc", "1.2.3", "1,234.5", "1e", "e5",  "-",   ".",
                                        "1 2", "\t1", "1e400", "0x10", "$10",   "INF", "NAN", "1.5x", "--1"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    double value = -99;
    EXPECT_FALSE(TryStrToFloat(Localize(text, mSettings), value, mSettings));
    // StrToFloatDef returns the given default for every rejected text.
    EXPECT_EQ(StrToFloatDef(Localize(text, mSettings), 7.5, mSettings), 7.5);
  }
}

TEST_P(FloatConvUnderSettings, TextRoundTripsThroughFloatToStr) {
  for (double value : {0.1, -2.5e-7, 123456.789, 1e300, 6.02214076e23}) {
    SCOPED_TRACE(value);
    const double back = StrToFloat(FloatToStr(value, mSettings), mSettings);
    // Fifteen digits do not always name the same double, so the check allows a relative error of
    // 1e-14.
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
  }
}

// The fewest digits that read back: 15 where they do, 17 where the double
// needs them; a single's own 7 to 9 rather than its double's 15.
TEST_P(FloatConvUnderSettings, RoundTripTextIsTheShortestThatReadsBack) {
  // 0.1 + 0.2 needs 17 digits to read back. 16777217.0f cannot be held in a float, so the value is
  // 16777216 and prints that way.
  const struct {
    double value;
    const char* expected;
  } doubles[] = {{0.1, "0.1"}, {0.1 + 0.2, "0.30000000000000004"}, {1e300, "1E300"}, {-2.5e-7, "-2.5E-7"},
                 {123456.789, "123456.789"}};
  for (const auto& c : doubles) {
    SCOPED_TRACE(c.expected);
    const QString text = FloatToRoundTripStr(c.value, mSettings);
    EXPECT_EQ(text, Localize(c.expected, mSettings));
    EXPECT_EQ(StrToFloat(text, mSettings), c.value);
  }
  const struct {
    float value;
    const char* expected;
  } singles[] = {{0.1f, "0.1"}, {16777217.0f, "16777216"}, {3.4028235e38f, "3.4028235E38"}};
  for (const auto& c : singles) {
    SCOPED_TRACE(c.expected);
    const QString text = SingleToRoundTripStr(c.value, mSettings);
    EXPECT_EQ(text, Localize(c.expected, mSettings));
    EXPECT_EQ(static_cast<float>(StrToFloat(text, mSettings)), c.value);
  }
}

// The name generator uses each locale string as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Settings, FloatConvUnderSettings, ::testing::Values("US", "de_DE", "fi_FI"),
                         [](const auto& aInfo) { return aInfo.param; });

TEST(FloatConv, CurrencyPlacement) {
  // CurrencyFormat 0..3, then NegCurrFormat 0..15, each for 1.5 / -1.5.
  const std::vector<const char*> positive = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
  // Entry i is the expected text when NegCurrFormat is i.
  const std::vector<const char*> negative = {"($1.50)", "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)",  "-1.50$",
                                             "1.50-$",  "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-",  "$ 1.50-",
                                             "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
  TFormatSettings s = TFormatSettings::US();
  for (int i = 0; i < 4; ++i) {
    s.CurrencyFormat = i;
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, s), QString::fromUtf8(positive[i])) << i;
  }
  for (int i = 0; i < 16; ++i) {
    s.NegCurrFormat = i;
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, s), QString::fromUtf8(negative[i])) << i;
  }
  // A negative value that rounds to zero shows as a positive amount.
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 0;
  // -0.001 rounds to 0.00, so it takes the positive layout without parentheses.
  EXPECT_EQ(FloatToStrF(-0.001, ffCurrency, 15, 2, s), QStringLiteral("$0.00"));
  EXPECT_EQ(FloatToStrF(-1234567.0, ffCurrency, 15, 0, s), QStringLiteral("($1,234,567)"));
}

// The message quotes the text as given, leading space included.
TEST(FloatConv, StrToFloatErrorNamesTheText) {
  try {
    StrToFloat(QStringLiteral(" 12abc"), TFormatSettings::US());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("' 12abc' is not a valid floating point value"));
  }
  // The other locale's decimal point is not accepted.
  const TFormatSettings de = SettingsNamed("de_DE");
  // German settings reject "1.5", and US settings reject "1,5".
  EXPECT_EQ(StrToFloatDef(QStringLiteral("1.5"), -1, de), -1);
  EXPECT_EQ(StrToFloatDef(QStringLiteral("1,5"), -1, TFormatSettings::US()), -1);
}

class DefaultSettingsFixture : public ::testing::Test {
protected:
  // DefaultFormatSettings returns the process-wide settings by reference; SetUp saves them before
  // switching to German, and TearDown restores them so later tests see the original.
  void SetUp() override {
    mSaved = DefaultFormatSettings();
    DefaultFormatSettings() = SettingsNamed("de_DE");
  }
  void TearDown() override { DefaultFormatSettings() = mSaved; }
  TFormatSettings mSaved;
};

TEST_F(DefaultSettingsFixture, DefaultOverloadsFollowTheProcessSettings) {
  EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1), QStringLiteral("1.234,5"));
  EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 2.5), QStringLiteral("2,50"));
  EXPECT_EQ(StrToFloat(QStringLiteral("2,5")), 2.5);
  // Under the German default, "2.5" is rejected and the default 0 comes back.
  EXPECT_EQ(StrToFloatDef(QStringLiteral("2.5"), 0), 0);
}

// The invariant functions use "." even while the process default is German.
TEST_F(DefaultSettingsFixture, InvariantTextAlwaysUsesAPoint) {
  EXPECT_EQ(FloatToStrInvariant(1234.5), QStringLiteral("1234.5"));
  EXPECT_EQ(FloatToStrInvariant(-1e-7), QStringLiteral("-1E-7"));
  EXPECT_EQ(StrToFloatInvariant(QStringLiteral(" 1.25 ")), 1.25);
  double value = 0;
  EXPECT_FALSE(TryStrToFloatInvariant(QStringLiteral("1,25"), value));
  EXPECT_THROW(StrToFloatInvariant(QStringLiteral("1,25")), EConvertError);
}

TEST(FloatConv, RoundHalvesToEvenAndTruncCutsTowardZero) {
  struct Case {
    double value;
    std::int64_t round;
    std::int64_t trunc;
  };
  // Ties go to even: 2.5 gives 2 and 3.5 gives 4. 4503599627370495.5 is exact, since it is 2^52
  // minus a half, and rounds to the even 2^52.
  const std::vector<Case> cases = {
      {0.5, 0, 0},      {1.5, 2, 1},       {2.5, 2, 2},      {3.5, 4, 3},
      {-0.5, 0, 0},     {-1.5, -2, -1},    {-2.5, -2, -2},   {2.4999999, 2, 2},
      {2.5000001, 3, 2}, {-1.9, -2, -1},   {4503599627370495.5, 4503599627370496, 4503599627370495},
      {-9.2233720368547748e18, -9223372036854774784, -9223372036854774784},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Round(c.value), c.round);
    EXPECT_EQ(Trunc(c.value), c.trunc);
  }
  // NaN, infinity and ±1e19, which lies beyond the int64 range of about ±9.22e18, all throw
  // EInvalidOp.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19, -1e19}) {
    EXPECT_THROW(Round(bad), EInvalidOp);
    EXPECT_THROW(Trunc(bad), EInvalidOp);
  }
}

// Frac keeps the sign of its input, and Int cuts toward zero, so -1.75 gives -1.
TEST(FloatConv, FracAndIntKeepTheSign) {
  EXPECT_DOUBLE_EQ(Frac(1.25), 0.25);
  EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
  EXPECT_DOUBLE_EQ(Int(-1.75), -1.0);
  EXPECT_DOUBLE_EQ(Int(1.75), 1.0);
}

}  // namespace
