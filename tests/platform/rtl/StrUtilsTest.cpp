/*
 * Checks the string helpers of StrUtils.h with gtest: trimming, ASCII-only versus full Unicode
 * case mapping and comparison, one-based search, copy, delete and insert with clamped indices,
 * replace flags, quoting, and integer parsing and formatting. Most tests fill a table of cases and
 * loop over it. Each row is labelled through SCOPED_TRACE or a streamed message, so a failing
 * check names its input. U turns every literal into a QString, so non-ASCII samples can be written
 * inline.
 */
#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// Reads the literal's bytes as UTF-8, which the non-ASCII samples below depend on.
QString U(const char* aText) { return QString::fromUtf8(aText); }

TEST(StrUtils, TrimRemovesControlsAndBlanksOnly) {
  // both, left and right hold the expected results of Trim, TrimLeft and TrimRight for text.
  struct Case {
    QString text, both, left, right;
  };
  // The rows show that U+0001, tab, CR, LF and blank are stripped, while U+007F and the no-break
  // space U+00A0 are kept. An all-blank text trims to empty from either side.
  const std::vector<Case> cases = {
      {U(" \t a b \r\n"), U("a b"), U("a b \r\n"), U(" \t a b")},
      {QString::fromUtf16(u"\u0001x\u007F"), QString::fromUtf16(u"x\u007F"), QString::fromUtf16(u"x\u007F"), QString::fromUtf16(u"\u0001x\u007F")},
      {QString::fromUtf16(u"\u00a0x\u00a0"), QString::fromUtf16(u"\u00a0x\u00a0"), QString::fromUtf16(u"\u00a0x\u00a0"), QString::fromUtf16(u"\u00a0x\u00a0")},
      {U("   "), U(""), U(""), U("")},
      {U(""), U(""), U(""), U("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(Trim(c.text), c.both);
    EXPECT_EQ(TrimLeft(c.text), c.left);
    EXPECT_EQ(TrimRight(c.text), c.right);
  }
}

// The plain forms touch only ASCII letters, so ä and Ä pass through UpperCase and LowerCase
// unchanged. The Ansi forms map the full Unicode case.
TEST(StrUtils, AsciiCaseVersusLocaleCase) {
  EXPECT_EQ(UpperCase(U("abcäz")), U("ABCäZ"));
  EXPECT_EQ(LowerCase(U("ÄBC")), U("Äbc"));
  EXPECT_EQ(AnsiUpperCase(U("abcä")), U("ABCÄ"));
  EXPECT_EQ(AnsiLowerCase(U("ÄBC")), U("äbc"));

  EXPECT_TRUE(SameText(U("abc"), U("ABC")));
  // SameText folds only ASCII, so ä and Ä stay different.
  EXPECT_FALSE(SameText(U("ä"), U("Ä")));
  EXPECT_FALSE(SameText(U("ab"), U("abc")));
  EXPECT_TRUE(AnsiSameText(U("ä"), U("Ä")));
  // AnsiSameText folds case but does not drop accents, so a and ä differ.
  EXPECT_FALSE(AnsiSameText(U("a"), U("ä")));

  EXPECT_LT(CompareText(U("a"), U("B")), 0);
  // With equal prefixes the longer text sorts after the shorter one.
  EXPECT_GT(CompareText(U("ab"), U("A")), 0);
  EXPECT_EQ(CompareText(U("aBc"), U("AbC")), 0);
  EXPECT_GT(CompareText(U("_"), U("a")), 0);  // compared upper-cased: '_' > 'A'
  // Ordinal order: 'B' (0x42) comes before 'a' (0x61), the reverse of CompareText.
  EXPECT_LT(CompareStr(U("B"), U("a")), 0);   // ordinal
  EXPECT_GT(CompareStr(U("a"), U("A")), 0);
  EXPECT_EQ(CompareStr(U("x"), U("x")), 0);
}

// The ASCII shortcut must give exactly what the full Unicode mapping gives,
// on plain ASCII and on every text that leaves it.
TEST(StrUtils, AnsiCaseMappingsAgreeWithTheFullMappings) {
  // The samples include a null QString, an empty one, and characters whose case mapping changes
  // the length or follows special rules, such as ß, a ligature, dotted I, title-case ǅ and a
  // surrogate pair.
  std::vector<QString> texts = {QString(), U(""), U("main st"), U("MAIN ST"), U("Main St (Velmor, East)"),
                                U("a-z @[`{ 09~"), U("straße"), U("ﬃ lane"), U("élan"), U("abcä"),
                                U("İstanbul ı"), U("ǆ ǅ"), U("ŉ"), U("x😀y"), U("ΐ")};
  QString allAscii;
  // Every ASCII code point in one string, control characters included.
  for (char16_t c = 0; c < 0x80; ++c) allAscii.append(QChar(c));
  texts.push_back(allAscii);
  QString latinAndMore;
  // Every code point from 0x80 up to 0x5FF, the first non-ASCII range.
  for (char16_t c = 0x80; c < 0x600; ++c) latinAndMore.append(QChar(c));
  texts.push_back(latinAndMore);
  // Each of those characters also appears on its own in front of ASCII text, so each one is
  // checked as the first character of a mixed string.
  for (char16_t c = 0; c < 0x600; ++c) texts.push_back(QString(QChar(c)) + U("ab"));
  for (const QString& text : texts) {
    EXPECT_EQ(AnsiUpperCase(text), text.toUpper()) << text.toStdString();
    EXPECT_EQ(AnsiLowerCase(text), text.toLower()) << text.toStdString();
    EXPECT_EQ(AnsiCaseFold(text), text.toCaseFolded()) << text.toStdString();
  }
  // Unchanged text comes back shared, as toUpper's did.
  const QString upper = U("MAIN ST 12");
  EXPECT_TRUE(AnsiUpperCase(upper).isSharedWith(upper));
  const QString lower = U("main st 12");
  EXPECT_TRUE(AnsiLowerCase(lower).isSharedWith(lower));
  EXPECT_TRUE(AnsiCaseFold(lower).isSharedWith(lower));
}

TEST(StrUtils, AnsiCompareTextCollatesByTheLocale) {
  // QLocale() copies the current default, so it can be put back at the end. The checks use EXPECT
  // rather than ASSERT, so that restore still runs when one of them fails.
  const QLocale saved;
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  // Texts that differ only in case collate as equal under en_US.
  EXPECT_EQ(AnsiCompareText(U("Apple"), U("aPPLE")), 0);
  EXPECT_LT(AnsiCompareText(U("a"), U("B")), 0);
  EXPECT_GT(AnsiCompareText(U("Zebra"), U("äpfel")), 0);  // ordinal order would be the reverse
  QLocale::setDefault(saved);
}

TEST(StrUtils, PositionsAreOneBased) {
  // The index is one-based: "b" in "abc" is at 2, and 0 means no match.
  EXPECT_EQ(Pos(U("b"), U("abc")), 2);
  EXPECT_EQ(Pos(U("bc"), U("abcbc")), 2);
  EXPECT_EQ(Pos(U("x"), U("abc")), 0);
  // An empty needle counts as no match rather than matching at 1.
  EXPECT_EQ(Pos(U(""), U("abc")), 0);
  // The search starts at one-based offset 3, so the "bc" at 2 is skipped and the next one, at 4,
  // is found.
  EXPECT_EQ(PosEx(U("bc"), U("abcbc"), 3), 4);
  EXPECT_EQ(PosEx(U("c"), U("abc"), 3), 3);
  EXPECT_EQ(PosEx(U("c"), U("abc"), 4), 0);
  // Offset 0 is out of range and gives 0 instead of searching from the start.
  EXPECT_EQ(PosEx(U("a"), U("abc"), 0), 0);

  struct CopyCase {
    int index, count;
    const char* expected;
  };
  // Copy clamps: an index below 1 acts as 1 (0 and -5 both give "ab"), a count running past the
  // end is cut ("ef" from 5), and an index past the length or a count of 0 or less gives empty.
  // The INT_MAX row checks that the end is clamped without index plus count overflowing.
  const std::vector<CopyCase> copies = {{2, 3, "bcd"}, {0, 2, "ab"},  {-5, 2, "ab"}, {5, 10, "ef"},
                                        {7, 1, ""},    {2, 0, ""},    {2, -1, ""},   {1, std::numeric_limits<int>::max(), "abcdef"}};
  for (const CopyCase& c : copies) {
    SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
    EXPECT_EQ(Copy(U("abcdef"), c.index, c.count), U(c.expected));
  }
}

TEST(StrUtils, DeleteAndInsertClampLikeThePlatform) {
  struct DeleteCase {
    int index, count;
    const char* expected;
  };
  // Unlike Copy, Delete does nothing for index 0 or past the end, while a count beyond the end
  // stops at the last character ("abcd").
  for (const DeleteCase& c : std::vector<DeleteCase>{{2, 2, "adef"}, {0, 2, "abcdef"}, {7, 1, "abcdef"},
                                                     {5, 10, "abcd"}, {1, 0, "abcdef"}}) {
    QString text = U("abcdef");
    Delete(text, c.index, c.count);
    EXPECT_EQ(text, U(c.expected)) << c.index << "," << c.count;
  }
  struct InsertCase {
    int index;
    const char* expected;
  };
  // Insert puts the text at the front for index 0 or 1 and appends for any index past the length.
  for (const InsertCase& c : std::vector<InsertCase>{{1, "Xabc"}, {2, "aXbc"}, {4, "abcX"}, {10, "abcX"}, {0, "Xabc"}}) {
    QString text = U("abc");
    Insert(U("X"), text, c.index);
    EXPECT_EQ(text, U(c.expected)) << c.index;
  }
}

TEST(StrUtils, StringReplaceFlags) {
  // Without rfIgnoreCase only the lowercase x at 4 matches, and without rfReplaceAll only the
  // first match is replaced.
  EXPECT_EQ(StringReplace(U("aXbxc"), U("x"), U("-"), {}), U("aXb-c"));
  EXPECT_EQ(StringReplace(U("axbxc"), U("x"), U("-"), {}), U("a-bxc"));
  EXPECT_EQ(StringReplace(U("aXbxc"), U("x"), U("-"), rfReplaceAll), U("aXb-c"));
  EXPECT_EQ(StringReplace(U("aXbxc"), U("x"), U("-"), rfIgnoreCase), U("a-bxc"));
  EXPECT_EQ(StringReplace(U("aXbxc"), U("x"), U("-"), rfReplaceAll | rfIgnoreCase), U("a-b-c"));
  // rfIgnoreCase folds non-ASCII letters too, so "ä" matches both "Ä".
  EXPECT_EQ(StringReplace(U("ÄxÄ"), U("ä"), U("a"), rfReplaceAll | rfIgnoreCase), U("axa"));
  EXPECT_EQ(StringReplace(U("aaa"), U("a"), U("aa"), rfReplaceAll), U("aaaaaa"));  // no re-scan
  // An empty pattern leaves the text unchanged instead of matching between characters.
  EXPECT_EQ(StringReplace(U("abc"), U(""), U("x"), rfReplaceAll), U("abc"));
}

TEST(StrUtils, QuotingAndDequoting) {
  // Embedded quotes are doubled and the whole text is wrapped, so "it's" becomes 'it''s'.
  EXPECT_EQ(QuotedStr(U("it's")), U("'it''s'"));
  EXPECT_EQ(QuotedStr(U("")), U("''"));
  EXPECT_EQ(AnsiQuotedStr(U("a\"b"), u'"'), U("\"a\"\"b\""));
  struct Case {
    const char* text;
    const char* expected;
  };
  // A text not starting with the quote comes back unchanged ("abc", "x'y'"), and so does "''". A
  // missing closing quote takes the rest, text after the closing quote is dropped ("'ab'cd" gives
  // "ab"), and "''''" gives one quote.
  const std::vector<Case> cases = {
      {"'it''s'", "it's"}, {"abc", "abc"},   {"''", "''"},   {"'abc", "abc"},
      {"'ab'cd", "ab"},    {"''''", "'"},    {"", ""},       {"x'y'", "x'y'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AnsiDequotedStr(U(c.text), u'\''), U(c.expected));
  }
  // Doubled quotes inside the original survive a quote and dequote round trip.
  EXPECT_EQ(AnsiDequotedStr(AnsiQuotedStr(U("a\"\"b"), u'"'), u'"'), U("a\"\"b"));
}

TEST(StrUtils, IntegerToText) {
  // The int64 minimum has no positive counterpart, so it checks the sign and digits at the edge of
  // the range.
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), U("-9223372036854775808"));
  EXPECT_EQ(IntToStr(0), U("0"));
  // The digit count is a minimum: 255 is padded to "00FF", but 0x1234 is never cut to 2 digits.
  EXPECT_EQ(IntToHex(255, 4), U("00FF"));
  EXPECT_EQ(IntToHex(0x1234, 2), U("1234"));
  // Negative values print as their two's-complement bit pattern, 8 digits for int and 16 for
  // int64, so the overload follows the argument type.
  EXPECT_EQ(IntToHex(-1, 1), U("FFFFFFFF"));
  EXPECT_EQ(IntToHex(std::int64_t{-1}, 1), U("FFFFFFFFFFFFFFFF"));
  EXPECT_EQ(IntToHex(std::int64_t{0xABC}, 0), U("ABC"));
}

TEST(StrUtils, StrToIntAcceptsDecimalAndHex) {
  struct Case {
    const char* text;
    int value;
  };
  // StrToInt accepts leading blanks, a sign, and $, 0x or x hex prefixes in either case. Hex reads
  // the full 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT_MIN.
  const std::vector<Case> good = {
      {"123", 123},          {"  -42", -42},        {"+7", 7},           {"$FF", 255},
      {"$ff", 255},          {"0x1f", 31},          {"0X1F", 31},        {"x10", 16},
      {"-$10", -16},         {"$FFFFFFFF", -1},     {"$80000000", std::numeric_limits<int>::min()},
      {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int>::min()}, {"007", 7},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(U(c.text)), c.value);
    int value = 0;
    EXPECT_TRUE(TryStrToInt(U(c.text), value));
    EXPECT_EQ(value, c.value);
  }
  // Trailing blanks and a leading tab are refused, although leading spaces are accepted. So are
  // decimal values outside int, hex wider than 32 bits, a bare prefix and any other character.
  const std::vector<const char*> bad = {"",    " ",   "12 ", "2147483648", "-2147483649", "$100000000",
                                        "1.0", "abc", "$",   "0x",         "- 1",         "1e3",
                                        "\t1", "--1", "12a", "$G"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    int value = 99;
    EXPECT_FALSE(TryStrToInt(U(text), value));
    // On each bad text StrToIntDef returns the default and StrToInt throws EConvertError.
    EXPECT_EQ(StrToIntDef(U(text), -5), -5);
    EXPECT_THROW(StrToInt(U(text)), EConvertError);
  }
}

// What a user types for a whole number: blanks around it and a sign, then
// decimal digits only. What StrToInt reads as hex, or a separator, is not
// a number here.
TEST(StrUtils, DecimalStrToIntTakesDecimalDigitsOnly) {
  struct Case {
    const char* text;
    bool valid;
    int value;
  };
  // Unlike StrToInt, blanks, tabs and CR LF around the number are accepted, as in " -42 " and
  // "\t12\r\n", while every hex form and any separator is refused.
  const std::vector<Case> cases = {
      {"123", true, 123},   {" -42 ", true, -42}, {"+7", true, 7},    {"\t12\r\n", true, 12}, {"007", true, 7},
      {"2147483647", true, 2147483647},           {"-2147483648", true, std::numeric_limits<int>::min()},
      {"$10", false, 0},    {"$FF", false, 0},    {"-$10", false, 0}, {"0x1A", false, 0},       {"0X1a", false, 0},
      {"x10", false, 0},    {"2,5", false, 0},    {"1.000", false, 0}, {"1e3", false, 0},       {"", false, 0},
      {" ", false, 0},      {"-", false, 0},      {"+", false, 0},    {"- 1", false, 0},        {"--1", false, 0},
      {"2147483648", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 99;
    EXPECT_EQ(TryDecimalStrToInt(U(c.text), value), c.valid);
    if (c.valid) {
      EXPECT_EQ(value, c.value);
      EXPECT_EQ(DecimalStrToInt(U(c.text)), c.value);
    } else {
      EXPECT_THROW(DecimalStrToInt(U(c.text)), EConvertError);
    }
  }
}

TEST(StrUtils, StrToInt64Range) {
  EXPECT_EQ(StrToInt64(U("9223372036854775807")), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StrToInt64(U("-9223372036854775808")), std::numeric_limits<std::int64_t>::min());
  // Hex reads the full 64-bit pattern here, so sixteen F's are -1.
  EXPECT_EQ(StrToInt64(U("$FFFFFFFFFFFFFFFF")), -1);
  // 2^32, just past the 32-bit range, parses in the 64-bit form.
  EXPECT_EQ(StrToInt64(U("4294967296")), 4294967296LL);
  std::int64_t value = 0;
  EXPECT_FALSE(TryStrToInt64(U("9223372036854775808"), value));
  EXPECT_FALSE(TryStrToInt64(U("$10000000000000000"), value));
  EXPECT_EQ(StrToInt64Def(U("x"), 3), 3);
}

TEST(StrUtils, ConversionErrorNamesTheText) {
  try {
    StrToInt(U("12a"));
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    // The message quotes the offending text in single quotes.
    EXPECT_EQ(e.Message(), U("'12a' is not a valid integer value"));
  }
}

TEST(StrUtils, DelimitersAndSubstrings) {
  // The result is the one-based position of the last character from the set: the backslash at 4.
  EXPECT_EQ(LastDelimiter(U("/\\"), U("a/b\\c")), 4);
  EXPECT_EQ(LastDelimiter(U("x"), U("abc")), 0);
  // The index is one-based: the comma is at 2, and 0 or an index past the end gives false.
  EXPECT_TRUE(IsDelimiter(U(",;"), U("a,b"), 2));
  EXPECT_FALSE(IsDelimiter(U(",;"), U("a,b"), 1));
  EXPECT_FALSE(IsDelimiter(U(",;"), U("a,b"), 0));
  EXPECT_FALSE(IsDelimiter(U(",;"), U("a,b"), 4));
  EXPECT_EQ(StringOfChar(u'x', 3), U("xxx"));
  // A negative count gives an empty string, and LeftStr and RightStr likewise clamp counts to the
  // range 0 to the length.
  EXPECT_EQ(StringOfChar(u'x', -1), U(""));
  EXPECT_EQ(LeftStr(U("abc"), 2), U("ab"));
  EXPECT_EQ(LeftStr(U("abc"), 5), U("abc"));
  EXPECT_EQ(LeftStr(U("abc"), -1), U(""));
  EXPECT_EQ(RightStr(U("abc"), 2), U("bc"));
  EXPECT_EQ(RightStr(U("abc"), -2), U(""));
}

TEST(StrUtils, TextSearchesIgnoreCase) {
  // ContainsText takes the text first and the part second, while StartsText and EndsText take the
  // part first.
  EXPECT_TRUE(ContainsText(U("Hello World"), U("WORLD")));
  EXPECT_FALSE(ContainsText(U("WORLD"), U("Hello World")));
  EXPECT_TRUE(StartsText(U("HE"), U("hello")));
  EXPECT_TRUE(EndsText(U("LO"), U("hello")));
  EXPECT_TRUE(StartsText(U(""), U("x")));
  EXPECT_FALSE(EndsText(U("x"), U("")));
  // Case is ignored beyond ASCII as well, so "Ä" starts "äpfel".
  EXPECT_TRUE(StartsText(U("Ä"), U("äpfel")));
}

}  // namespace
