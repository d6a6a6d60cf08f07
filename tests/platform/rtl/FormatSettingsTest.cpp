#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

#include <QLocale>

namespace {

struct Case {
  const char* locale;
  const char* shortDate;
  QChar dateSeparator;
  const char* shortTime;
  QChar timeSeparator;
  QChar decimal;
  int currencyFormat;
  int negCurrFormat;
};

// Qt's own locale data, so these hold whether or not glibc locales exist.
TEST(FormatSettings, FromLocaleTranslatesQtPatterns) {
  const Case cases[] = {
      {"en_US", "m/d/yyyy", u'/', "h:nn AMPM", u':', u'.', 0, 1},
      {"de_DE", "dd/mm/yyyy", u'.', "hh:nn", u':', u',', 3, 8},
      {"fi_FI", "d/m/yyyy", u'.', "h:nn", u'.', u',', 3, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const auto s = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(s.ShortDateFormat, QString::fromLatin1(c.shortDate));
    EXPECT_EQ(s.DateSeparator, c.dateSeparator);
    EXPECT_EQ(s.ShortTimeFormat, QString::fromLatin1(c.shortTime));
    EXPECT_EQ(s.TimeSeparator, c.timeSeparator);
    EXPECT_EQ(s.DecimalSeparator, c.decimal);
    EXPECT_EQ(s.CurrencyFormat, c.currencyFormat);
    EXPECT_EQ(s.NegCurrFormat, c.negCurrFormat);
    EXPECT_FALSE(s.LongDateFormat.contains(u'/')) << s.LongDateFormat.toStdString();
  }
}

// Programs started without LANG run under the C locale; their dates must
// still read back what they write.
TEST(FormatSettings, CLocaleShortDateReadsBack) {
  const auto s = TFormatSettings::FromLocale(QLocale::c());
  EXPECT_EQ(s.ShortDateFormat, QStringLiteral("m/d/yyyy"));
  EXPECT_EQ(s.DateSeparator, QChar(u'/'));
  const TDateTime date = EncodeDate(2024, 1, 8);
  const QString text = FormatDateTime(s.ShortDateFormat, date, s);
  EXPECT_EQ(text, QStringLiteral("1/8/2024"));
  EXPECT_EQ(StrToDate(text, s), date);
}

// Qt's short formats of several locales keep only two digits of the year
// ("M/d/yy", "dd.MM.yy"); a date shown, typed or exported under them would
// lose its century. Every locale's dates carry four digits and read back.
TEST(FormatSettings, EveryLocaleWritesFourDigitYearsAndReadsThemBack) {
  const TDateTime date = EncodeDate(2024, 1, 8);
  for (const char* name : {"C", "en_US", "en_GB", "de_DE", "fi_FI", "fr_FR", "nl_NL", "ja_JP", "sv_SE", "en_AU"}) {
    SCOPED_TRACE(name);
    const auto s = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(name)));
    const QString shortText = FormatDateTime(s.ShortDateFormat, date, s);
    EXPECT_TRUE(shortText.contains(QStringLiteral("2024"))) << shortText.toStdString();
    EXPECT_EQ(StrToDate(shortText, s), date) << shortText.toStdString();
    const QString longText = FormatDateTime(s.LongDateFormat, date, s);
    EXPECT_TRUE(longText.contains(QStringLiteral("2024"))) << longText.toStdString();
  }
}

TEST(FormatSettings, NamesStartOnSundayAndJanuary) {
  const auto s = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
  EXPECT_EQ(s.LongDayNames[0], QStringLiteral("Sonntag"));
  EXPECT_EQ(s.LongMonthNames[0], QStringLiteral("Januar"));
}

TEST(FormatSettings, LcidTable) {
  EXPECT_EQ(TFormatSettings::FromLCID(1033).ShortDateFormat, QStringLiteral("M/d/yyyy"));
  EXPECT_EQ(TFormatSettings::FromLCID(1031).DecimalSeparator, QChar(u','));
  EXPECT_EQ(LCIDFromLocale(QLocale(QStringLiteral("fi_FI"))), 1035);
  EXPECT_EQ(LocaleNameFromLCID(123456), QString());
}

}  // namespace
