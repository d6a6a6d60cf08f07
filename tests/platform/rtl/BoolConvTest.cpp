/*
 * Covers conversion between strings and booleans. Text matches the true and false word lists or
 * parses as a number under the default format settings, where any nonzero value is true. Replaced
 * word lists are used by both parsing and BoolToStr, and a failed parse raises an EConvertError
 * that names the text. The fixture saves and restores the global word lists and default settings,
 * because the tests change both.
 */
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <ostream>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// Every test starts from the default words and the US number settings and
// leaves the process as it found it.
class BoolConv : public ::testing::Test {
protected:
  // Word lists and settings are process-wide, so the originals are saved before the reset.
  // SetBoolStrs with empty lists brings back the words "True" and "False", as the first test
  // confirms.
  void SetUp() override {
    mTrue = TrueBoolStrs();
    mFalse = FalseBoolStrs();
    mSettings = DefaultFormatSettings();
    SetBoolStrs({}, {});
    DefaultFormatSettings() = TFormatSettings::US();
  }
  void TearDown() override {
    SetBoolStrs(mTrue, mFalse);
    DefaultFormatSettings() = mSettings;
  }

private:
  QStringList mTrue, mFalse;
  TFormatSettings mSettings;
};

struct Case {
  const char* text;
  bool value;
};

TEST_F(BoolConv, DefaultWordsAndNumbers) {
  EXPECT_EQ(TrueBoolStrs(), QStringList{QStringLiteral("True")});
  EXPECT_EQ(FalseBoolStrs(), QStringList{QStringLiteral("False")});
  // Words match in any case. Numbers are true unless zero, so "-1", "2.5" and "1e-300" are true
  // and "0.0" is false. Spaces around a number are accepted.
  const std::vector<Case> good = {{"true", true}, {"TRUE", true}, {"False", false}, {"1", true},
                                  {"0", false},   {"-1", true},   {"0.0", false},   {"2.5", true},
                                  {" 1 ", true},  {"1e-300", true}};
  for (const Case& c : good) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToBool(QString::fromUtf8(c.text)), c.value);
    bool value = !c.value;
    EXPECT_TRUE(TryStrToBool(QString::fromUtf8(c.text), value));
    EXPECT_EQ(value, c.value);
  }
  // " true" fails although " 1 " passed, so spaces are accepted only around numbers. "1,0" fails
  // because the US settings use '.' as the decimal separator. StrToBoolDef returns the given
  // default on each of these.
  for (const char* text : {"yes", " true", "", "T", "1,0"}) {
    SCOPED_TRACE(text);
    bool value = false;
    EXPECT_FALSE(TryStrToBool(QString::fromUtf8(text), value));
    EXPECT_TRUE(StrToBoolDef(QString::fromUtf8(text), true));
    EXPECT_THROW(StrToBool(QString::fromUtf8(text)), EConvertError);
  }
}

TEST_F(BoolConv, ReplacedWordListsAreUsedBothWays) {
  SetBoolStrs({QStringLiteral("Yes"), QStringLiteral("Y")}, {QStringLiteral("No"), QStringLiteral("N")});
  EXPECT_TRUE(StrToBool(QStringLiteral("y")));
  EXPECT_FALSE(StrToBool(QStringLiteral("NO")));
  EXPECT_THROW(StrToBool(QStringLiteral("True")), EConvertError);
  // With the second argument true, BoolToStr writes the first word of the replaced list.
  EXPECT_EQ(BoolToStr(true, true), QStringLiteral("Yes"));
  EXPECT_EQ(BoolToStr(false, true), QStringLiteral("No"));
  // Empty lists fall back to the default words again.
  SetBoolStrs({}, {});
  EXPECT_EQ(BoolToStr(true, true), QStringLiteral("True"));
}

TEST_F(BoolConv, BoolToStrWithoutWordsIsNumeric) {
  // Without the word flag, true is written as "-1", not "1".
  EXPECT_EQ(BoolToStr(true), QStringLiteral("-1"));
  EXPECT_EQ(BoolToStr(false), QStringLiteral("0"));
  EXPECT_EQ(BoolToStr(false, true), QStringLiteral("False"));
}

TEST_F(BoolConv, NumbersFollowTheDefaultSettings) {
  // Numbers are read with the default settings current at the call, so after switching to German
  // settings "0,5" parses and "0.5" does not.
  DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  EXPECT_FALSE(StrToBool(QStringLiteral("0,0")));
  EXPECT_TRUE(StrToBool(QStringLiteral("0,5")));
  EXPECT_THROW(StrToBool(QStringLiteral("0.5")), EConvertError);
}

TEST_F(BoolConv, ErrorNamesTheText) {
  try {
    StrToBool(QStringLiteral("maybe"));
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'maybe' is not a valid boolean value"));
  }
}

}  // namespace
