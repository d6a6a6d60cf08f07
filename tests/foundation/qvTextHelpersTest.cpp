#include <foundation/qvTextHelpers.h>

#include <platform/rtl/Exception.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

TEST(qvTextHelpersTest, ExtractDelimitedItemsTakesEachEnclosedText) {
  struct Case {
    QString text, start, end;
    QStringList expected;
  };
  const Case cases[] = {
      {u"a[b]c[d]"_s, u"["_s, u"]"_s, {u"b"_s, u"d"_s}},
      {u"no delimiters"_s, u"["_s, u"]"_s, {}},
      {u""_s, u"["_s, u"]"_s, {}},
      {u"[]"_s, u"["_s, u"]"_s, {u""_s}},
      // The item runs to the first end delimiter, whatever lies between.
      {u"a[b[c]d]"_s, u"["_s, u"]"_s, {u"b[c"_s}},
      // An unterminated start gives an empty item; the search goes on after it.
      {u"x[y"_s, u"["_s, u"]"_s, {u""_s}},
      {u"[a]b["_s, u"["_s, u"]"_s, {u"a"_s, u""_s}},
      {u"select #!Orders!# join #!Lines!#"_s, u"#!"_s, u"!#"_s, {u"Orders"_s, u"Lines"_s}},
      {u"#*T*# #!U!#"_s, u"#*"_s, u"*#"_s, {u"T"_s}},
      {u"a[b]"_s, u""_s, u"]"_s, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::unique_ptr<TStringList> items = ExtractDelimitedItems(c.text, c.start, c.end);
    ASSERT_TRUE(items);
    EXPECT_EQ(items->ToStringList(), c.expected);
  }
}

class FormatNumberWidthTest : public ::testing::Test {
protected:
  FormatNumberWidthTest() : mSaved(DefaultFormatSettings()) { DefaultFormatSettings() = TFormatSettings::US(); }
  ~FormatNumberWidthTest() override { DefaultFormatSettings() = mSaved; }

private:
  TFormatSettings mSaved;
};

TEST_F(FormatNumberWidthTest, GroupsThousandsAndPadsToTheWidth) {
  struct Case {
    int width, decimals;
    double value;
    QString expected;
  };
  const Case cases[] = {
      {0, 0, 1234567, u"1,234,567"_s},
      {0, 0, 0, u"0"_s},
      {12, 2, 1234.5, u"    1,234.50"_s},
      {4, 2, 1234.5, u"1,234.50"_s},  // never shortened
      {10, 1, -9876.54, u"  -9,876.5"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "." << c.decimals << " " << c.value);
    EXPECT_EQ(FormatNumberWidth(c.width, c.decimals, c.value), c.expected);
  }
  EXPECT_THROW(FormatNumberWidth(5, -2, 1.0), EConvertError);
}

TEST(qvTextHelpersTest, GetCommandLineValueTakesTheLastMatchingParameter) {
  struct Case {
    QStringList parameters;
    QString name, expected;
  };
  const Case cases[] = {
      {{u"/Mode=1"_s, u"/mode=2"_s}, u"Mode"_s, u"2"_s},
      {{u"/MODE=x"_s, u"/Mode"_s}, u"mode"_s, u"x"_s},  // no "=": does not count
      {{u"/Mode"_s}, u"Mode"_s, u""_s},
      {{u"Mode=1"_s, u"-Mode=2"_s}, u"Mode"_s, u""_s},
      {{u"/Modes=1"_s}, u"Mode"_s, u""_s},
      {{u"/CurrentAppState=/home/u/a=b.qsas"_s}, u"CurrentAppState"_s, u"/home/u/a=b.qsas"_s},
      {{u"/Mode=1"_s, u"/Mode="_s}, u"Mode"_s, u""_s},
      {{}, u"Mode"_s, u""_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters.join(u' ').toStdString());
    EXPECT_EQ(GetCommandLineValue(c.name, c.parameters), c.expected);
  }
}

TEST(qvTextHelpersTest, TruncateWithEllipsisMarksOnlyShortenedTexts) {
  struct Case {
    QString text;
    int count;
    QString expected;
  };
  const Case cases[] = {
      {u"abcdef"_s, 3, u"abc ..."_s}, {u"abc"_s, 3, u"abc"_s}, {u"ab"_s, 3, u"ab"_s},
      {u"abc"_s, 0, u" ..."_s},       {u""_s, 0, u""_s},       {u"abc"_s, -1, u" ..."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.toStdString() << " " << c.count);
    EXPECT_EQ(TruncateWithEllipsis(c.text, c.count), c.expected);
  }
}

TEST(qvTextHelpersTest, AllOfDelimStringExistsInStringMatchesEveryToken) {
  struct Case {
    QString delimString, delims, text;
    bool expected;
  };
  const QString street = u"1ST AVE & MAIN ST"_s;
  const Case cases[] = {
      {u"main,1st"_s, u","_s, street, true},
      {u"main,,2nd"_s, u","_s, street, true},  // the empty second token ends the list
      {u"main,2nd"_s, u","_s, street, false},
      {u" main , ave "_s, u","_s, street, true},
      {u""_s, u","_s, street, true},
      {u"main"_s, u","_s, u""_s, false},
      {u"Main st"_s, u","_s, u"1st ave & main st"_s, true},
      {u"main;ave"_s, u",;"_s, street, true},
      {u"main"_s, u""_s, street, true},  // no delimiters: the whole text is one token
      {u"main,ave"_s, u""_s, street, false},
      {u"\"x,y\""_s, u","_s, u"say \"X,Y\""_s, true},  // a quoted delimiter does not split
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delimString.toStdString() + " | " + c.text.toStdString());
    EXPECT_EQ(AllOfDelimStringExistsInString(c.delimString, c.delims, c.text), c.expected);
  }
}

TEST(qvTextHelpersTest, ReplaceSingleReplacesTheFirstMatchIgnoringCase) {
  struct Case {
    QString text, from, to, expected;
  };
  const Case cases[] = {
      {u"select %s from %s"_s, u"%S"_s, u"Orders"_s, u"select Orders from %s"_s},
      {u"Hello World"_s, u"WORLD"_s, u"There"_s, u"Hello There"_s},
      {u"MixedCASE Text"_s, u"case"_s, u""_s, u"Mixed Text"_s},
      {u"abc"_s, u"ABC"_s, u"xyz longer"_s, u"xyz longer"_s},
      {u"abc"_s, u"x"_s, u"y"_s, u"abc"_s},
      {u"abc"_s, u""_s, u"y"_s, u"abc"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " / " + c.from.toStdString());
    EXPECT_EQ(ReplaceSingle(c.text, c.from, c.to, false), c.expected);
  }
}

TEST(qvTextHelpersTest, ReplaceSingleRaisesWhenAskedAndNothingMatches) {
  try {
    ReplaceSingle(u"abc"_s, u"x"_s, u"y"_s, true);
    FAIL() << "no exception";
  } catch (const EqvStrings& e) {
    EXPECT_EQ(e.ClassName(), u"EqvStrings"_s);
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(u"ReplaceSingle FromString not found"_s));
  }
  EXPECT_EQ(ReplaceSingle(u"aXc"_s, u"x"_s, u"b"_s, true), u"abc"_s);
}

}  // namespace
