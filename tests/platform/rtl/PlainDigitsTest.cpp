#include <platform/rtl/PlainDigits.h>

#include <gtest/gtest.h>

namespace {

TEST(PlainDigits, NativeDigitsBecomeAsciiAndBidiMarksGo) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"8/1/2024", "8/1/2024"},
      {"\u0668\u200F/\u0661\u200F/\u0662\u0660\u0662\u0664", "8/1/2024"},  // Arabic short date
      {"\u06F2\u06F0\u06F2\u06F4/\u06F1/\u06F8", "2024/1/8"},              // Persian
      {"\u0969:\u0966\u096B", "3:05"},                                      // Devanagari
      {"\uFF11\uFF17:\uFF10\uFF15", "17:05"},                               // full width
      {"\u061C-\u0661\u066B\u0665", "-1\u066B5"},  // the decimal point is no digit: kept
      {"\u202B12\u202C \u2067x\u2069", "12 x"},
      {"\u00B2\u00B3", "\u00B2\u00B3"},  // superscripts are no decimal digits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(PlainDigitsText(QString::fromUtf8(c.text)), QString::fromUtf8(c.want));
  }
  EXPECT_TRUE(IsBidiMark(QChar(0x200E)));
  EXPECT_FALSE(IsBidiMark(QChar(0x200C)));  // the zero-width non-joiner is part of Persian words
}

}  // namespace
