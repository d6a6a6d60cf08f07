/*
 * Checks that Val reads a number only in the fixed form with '.' as the decimal point, even while
 * the default settings write numbers with a comma. It also checks that Val leaves its output
 * variable unchanged when it refuses the text. The test swaps the process-wide default settings
 * and puts them back at the end.
 */
#include <platform/rtl/FloatVal.h>

#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Val, ReadsNumbersWithAPointWhateverTheLocale) {
  // The saved copy is restored at the end. Only non-fatal EXPECTs run in between, so the restore
  // is always reached and later tests see the original defaults.
  const TFormatSettings saved = DefaultFormatSettings();
  DefaultFormatSettings() = TFormatSettings::FromLCID(1031);  // decimal comma
  const struct {
    const char* text;
    bool valid;
    double value;
  } rows[] = {
      {"150", true, 150},       {"  12.5", true, 12.5},   {"-0.5", true, -0.5},  {"+3", true, 3},
      {".5", true, 0.5},        {"5.", true, 5},          {"1e3", true, 1000},   {"2.5E-1", true, 0.25},
      {"", false, 0},           {" ", false, 0},          {".", false, 0},       {"-", false, 0},
      {"1,5", false, 0},        {"12 ", false, 0},        {"1.2.3", false, 0},   {"1e", false, 0},
      {"1e+", false, 0},        {"FT", false, 0},         {"150FT", false, 0},   {"1e999", false, 0},
      {"\t1", false, 0},        {"1 000", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    // A sentinel that no row parses to: each refused row must leave it at -7.0, which proves Val
    // wrote nothing on failure.
    double value = -7.0;
    EXPECT_EQ(Val(QString::fromUtf8(row.text), value), row.valid);
    EXPECT_EQ(value, row.valid ? row.value : -7.0);
  }
  DefaultFormatSettings() = saved;
}

}  // namespace
