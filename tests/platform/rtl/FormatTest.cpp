/*
 * Tests Format, the printf-like formatter whose numbers follow a TFormatSettings. Its tables write
 * each expectation in US form, and Localize turns that into the form of the settings under test.
 * The parameterized suite runs the integer, text, layout and floating-point tables under fixed US
 * settings and two comma-decimal locales. Separate tests cover money, pointers, the overload that
 * takes the default settings, and the EConvertError messages for bad or missing arguments.
 */
#include <platform/rtl/Exception.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// Format with a vector of arguments (tables cannot hold initializer lists).
QString FormatV(const QString& aFormat, const std::vector<FormatArg>& a, const TFormatSettings& aSettings) {
  // Format takes a braced list, so the vector is spread by size. Tables hold at most four
  // arguments; a longer vector passes only its first four.
  switch (a.size()) {
    case 0: return Format(aFormat, {}, aSettings);
    case 1: return Format(aFormat, {a[0]}, aSettings);
    case 2: return Format(aFormat, {a[0], a[1]}, aSettings);
    case 3: return Format(aFormat, {a[0], a[1], a[2]}, aSettings);
    default: return Format(aFormat, {a[0], a[1], a[2], a[3]}, aSettings);
  }
}

// The number settings the tables run under: fixed US English, and two
// comma-decimal locales from Qt's own locale data (no system locale needed).
TFormatSettings SettingsNamed(const std::string& aName) {
  // "US" selects the fixed settings; any other name is read from Qt's locale data, so no system
  // locale needs to be installed.
  if (aName == "US") return TFormatSettings::US();
  return TFormatSettings::FromLocale(QLocale(QString::fromStdString(aName)));
}

// Turns a US-form expectation into the settings' form: "." becomes the
// decimal separator and "," the thousand separator.
QString Localize(const char* aUsText, const TFormatSettings& aSettings) {
  // Swaps one character at a time, so expectations may hold '.' and ',' only where a number's
  // separators stand. For example, "1,234,567.89" becomes "1.234.567,89" under de_DE.
  QString text = QString::fromUtf8(aUsText);
  for (QChar& c : text) {
    if (c == u'.')
      c = aSettings.DecimalSeparator;
    else if (c == u',')
      c = aSettings.ThousandSeparator;
  }
  return text;
}

struct Case {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;  // US form
};

// Each instantiated test builds mSettings from its own parameter before the test body runs.
class FormatUnderSettings : public ::testing::TestWithParam<std::string> {
protected:
  TFormatSettings mSettings = SettingsNamed(GetParam());
};

// These rows hold no '.' or ',', so each must match unchanged under every setting. "%0:s" resets
// the running argument index, so the next plain "%s" takes index 1: "%s %s %0:s %s" gives "a b a
// b". A '*' takes the width or precision from the next argument. Extra arguments are ignored.
TEST_P(FormatUnderSettings, IntegersTextsAndLayout) {
  const std::vector<Case> cases = {
      {"%d", {42}, "42"},
      {"%d", {-7}, "-7"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%05d", {42}, "   42"},  // a leading 0 is a width, not zero fill
      {"%.5d", {-42}, "-00042"},
      {"%.1d", {123}, "123"},
      {"%d", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
      {"%u", {42}, "42"},
      // "%u" and "%x" show a negative integer in the width it was passed with.
      {"%u", {-1}, "4294967295"},
      {"%u", {std::int64_t{-1}}, "18446744073709551615"},
      {"%u", {std::numeric_limits<unsigned>::max()}, "4294967295"},
      {"%u", {std::numeric_limits<unsigned long long>::max()}, "18446744073709551615"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%X", {-1}, "FFFFFFFF"},
      {"%x", {std::numeric_limits<int>::min()}, "80000000"},
      {"%X", {std::int64_t{-1}}, "FFFFFFFFFFFFFFFF"},
      {"%x", {-2LL}, "FFFFFFFFFFFFFFFE"},
      {"%d", {-1}, "-1"},
      {"%s", {"abc"}, "abc"},
      {"%.2s", {"abcdef"}, "ab"},
      {"%5.2s|", {"abcdef"}, "   ab|"},
      {"%-4s|", {"ab"}, "ab  |"},
      {"%2s", {"abcdef"}, "abcdef"},
      {"%s %s %0:s %s", {"a", "b"}, "a b a b"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"%*d|", {5, 42}, "   42|"},
      {"%-*d|", {4, 7}, "7   |"},
      {"%.*s", {3, "abcdef"}, "abc"},
      {"100%%", {}, "100%"},
      {"%D %S %U %X", {1, "x", 2, 171}, "1 x 2 AB"},
      {"%d", {1, 2}, "1"},
      {"no specifiers", {}, "no specifiers"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // SCOPED_TRACE names the failing format in the report, since all rows share one loop.
    EXPECT_EQ(FormatV(QString::fromUtf8(c.format), c.args, mSettings), Localize(c.expected, mSettings));
  }
}

TEST_P(FormatUnderSettings, FloatingPoint) {
  const double inf = std::numeric_limits<double>::infinity();
  // Precision counts decimals for %f and %n but significant digits for %e and %g. Plain %e and %g
  // show 15 significant digits, so 1/3 becomes fifteen 3s. %e always shows a signed three-digit
  // exponent ("E+003"), while %g omits the plus ("1E020"). INF and NAN contain no separator, so
  // they stay unchanged under every setting.
  const std::vector<Case> cases = {
      {"%f", {1234.5}, "1234.50"},
      {"%f", {-1234.567}, "-1234.57"},
      {"%.0f", {2.5}, "3"},  // halves away from zero
      {"%.0f", {-2.5}, "-3"},
      {"%.2f", {0.125}, "0.13"},
      {"%.2f", {2.675}, "2.67"},  // the double lies just below 2.675
      {"%.2f", {-0.001}, "0.00"},
      {"%.3f", {1e-10}, "0.000"},
      {"%8.3f|", {-1.5}, "  -1.500|"},
      {"%-8.1f|", {1.25}, "1.3     |"},
      {"%*.*f", {8, 2, 3.14159}, "    3.14"},
      {"%.2f", {1e20}, "100000000000000000000.00"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%.0n", {-1234567.5}, "-1,234,568"},
      {"%.1n", {999.95}, "1,000.0"},
      {"%n", {0.5}, "0.50"},
      {"%n", {-999.0}, "-999.00"},
      {"%e", {1000.0}, "1.00000000000000E+003"},
      {"%.3e", {1234.5}, "1.23E+003"},
      {"%.3e", {-0.00012345}, "-1.23E-004"},
      {"%e", {0.0}, "0.00000000000000E+000"},
      {"%.1e", {9.96}, "1E+001"},
      {"%E", {1e-300}, "1.00000000000000E-300"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {0.1 + 0.2}, "0.3"},
      {"%g", {1.0 / 3}, "0.333333333333333"},
      {"%g", {100.0}, "100"},
      {"%g", {-0.5}, "-0.5"},
      {"%g", {0.0001}, "0.0001"},
      {"%g", {0.00001}, "1E-005"},
      {"%g", {1e20}, "1E020"},
      {"%g", {123456789012345678.0}, "1.23456789012346E017"},
      {"%g", {999999999999999.0}, "999999999999999"},
      {"%.3g", {1234.0}, "1.23E003"},
      {"%0.3g", {45.5}, "45.5"},
      {"%0.10g", {123.456}, "123.456"},
      {"%.2g", {0.999}, "1"},
      {"%f", {inf}, "INF"},
      {"%g", {-inf}, "-INF"},
      {"%e", {std::nan("")}, "NAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatV(QString::fromUtf8(c.format), c.args, mSettings), Localize(c.expected, mSettings));
  }
}

// The name generator labels each instance by its parameter, e.g. FloatingPoint/de_DE.
INSTANTIATE_TEST_SUITE_P(Settings, FormatUnderSettings, ::testing::Values("US", "de_DE", "fi_FI"),
                         [](const auto& aInfo) { return aInfo.param; });

TEST(Format, MoneyFollowsTheCurrencySettings) {
  // Comma-decimal records with the currency placed after the amount and a
  // blank between ("1,00 €"), the form of both comma locales.
  auto trailingEuro = [](const char* aLocale) {
    // Starts from the locale's number separators and replaces only the currency fields, so de_DE
    // and fi_FI differ in the thousand separator alone: '.' against a no-break space.
    TFormatSettings s = SettingsNamed(aLocale);
    s.CurrencyString = QStringLiteral("€");
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    return s;
  };
  struct MoneyCase {
    TFormatSettings settings;
    const char* format;
    double value;
    const char* expected;
  };
  // Under US settings a negative amount is wrapped in parentheses instead of taking a minus. An
  // explicit precision such as "%.0m" overrides the currency decimals, and halves round away from
  // zero (2.5 gives $3).
  const std::vector<MoneyCase> cases = {
      {TFormatSettings::US(), "%m", 1234.5, "$1,234.50"},
      {TFormatSettings::US(), "%m", -1234.5, "($1,234.50)"},
      {TFormatSettings::US(), "%.0m", 2.5, "$3"},
      {TFormatSettings::US(), "%12m|", 5.0, "       $5.00|"},
      {trailingEuro("de_DE"), "%m", 1234.5, "1.234,50 €"},
      {trailingEuro("de_DE"), "%m", -1234.5, "-1.234,50 €"},
      {trailingEuro("fi_FI"), "%m", 1234.5, "1\u00a0234,50 €"},
      {trailingEuro("fi_FI"), "%.1m", -0.25, "-0,3 €"},
  };
  for (const MoneyCase& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Format(QString::fromUtf8(c.format), {c.value}, c.settings), QString::fromUtf8(c.expected));
  }
  TFormatSettings noDecimals = TFormatSettings::US();
  // With no precision in the specifier, %m uses CurrencyDecimals, so 1234.5 rounds to 1,235.
  noDecimals.CurrencyDecimals = 0;
  EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}, noDecimals), QStringLiteral("$1,235"));
}

TEST(Format, PointersAreSixteenUpperCaseHexDigits) {
  // A pointer is always zero-padded to sixteen upper-case hex digits, a null pointer included. A
  // wider field width then pads with blanks on the left, as in "[%20p]".
  EXPECT_EQ(Format(QStringLiteral("%p"), {static_cast<const void*>(nullptr)}), QStringLiteral("0000000000000000"));
  const void* pointer = reinterpret_cast<const void*>(static_cast<quintptr>(0xABCD12));
  EXPECT_EQ(Format(QStringLiteral("[%20p]"), {pointer}), QStringLiteral("[    0000000000ABCD12]"));
}

TEST(Format, DefaultOverloadUsesDefaultSettings) {
  const TFormatSettings saved = DefaultFormatSettings();
  // Replaces the process-wide default only for this test; the saved copy is put back below. 1.25
  // rounded to one decimal gives "1,3", because halves round away from zero.
  DefaultFormatSettings() = SettingsNamed("de_DE");
  EXPECT_EQ(Format(QStringLiteral("%.1f|%n"), {1.25, 1000.0}), QStringLiteral("1,3|1.000,00"));
  DefaultFormatSettings() = saved;
}

TEST(Format, MismatchedMissingOrBadSpecifiersRaise) {
  struct ErrorCase {
    const char* format;
    std::vector<FormatArg> args;
    const char* message;
  };
  // Every message quotes the whole format, not just the failing specifier. A specifier that does
  // not fit its argument, bad syntax, or a width too large to parse all give "invalid or
  // incompatible"; running out of arguments, including for a '*' width, gives "No argument".
  const std::vector<ErrorCase> cases = {
      {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
      {"x=%f", {1}, "Format 'x=%f' invalid or incompatible with argument"},
      {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
      {"%d", {"7"}, "Format '%d' invalid or incompatible with argument"},
      {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
      {"%x", {1.0}, "Format '%x' invalid or incompatible with argument"},
      {"%*d", {"5", 1}, "Format '%*d' invalid or incompatible with argument"},
      {"%y", {1}, "Format '%y' invalid or incompatible with argument"},
      {"abc %", {}, "Format 'abc %' invalid or incompatible with argument"},
      {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
      {"%-", {1}, "Format '%-' invalid or incompatible with argument"},
      {"%999999999d", {1}, "Format '%999999999d' invalid or incompatible with argument"},
      {"%d %d", {1}, "No argument for format '%d %d'"},
      {"%3:d", {1}, "No argument for format '%3:d'"},
      {"%s", {}, "No argument for format '%s'"},
      {"%*d", {5}, "No argument for format '%*d'"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.format);
    // A non-throwing call is recorded by ADD_FAILURE. An exception of any other type escapes the
    // catch and fails the test.
    try {
      FormatV(QString::fromUtf8(c.format), c.args, TFormatSettings::US());
      ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

// The argument "%s %d %n" would raise if expanded, since no arguments are left; the exact copy
// shows it is inserted as plain text.
TEST(Format, OutsideTextIsNeverInterpreted) {
  // Specifier-like text inside an argument is copied, not expanded.
  EXPECT_EQ(Format(QStringLiteral("<%s>"), {"%s %d %n"}), QStringLiteral("<%s %d %n>"));
}

}  // namespace
