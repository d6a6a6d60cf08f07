#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTime>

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

// Every date, time and number shown in the user's form reads back to the
// same value: the short date (Arabic writes right-to-left marks between its
// fields), the short time and the date with a time (am/pm words in the
// locale's script), a number with the locale's decimal point; also the
// locale's own writing of a date and a time with its native digits (Qt's
// text, the year with its century), as a clerk may type or paste it.
TEST(FormatSettings, EveryShownDateTimeAndNumberReadsBack) {
  const TDateTime dates[] = {EncodeDate(2024, 1, 8), EncodeDate(2024, 12, 28), EncodeDate(1999, 3, 5)};
  const TDateTime times[] = {EncodeTime(7, 42, 0, 0), EncodeTime(17, 5, 0, 0), EncodeTime(0, 0, 0, 0),
                             EncodeTime(12, 30, 0, 0)};
  const double numbers[] = {12.5, -1234.25, 0.0625, 100};
  for (const char* name : testenv::kRoundTripLocales) {
    SCOPED_TRACE(name);
    const QLocale locale(QString::fromLatin1(name));
    const auto s = TFormatSettings::FromLocale(locale);
    QString qtShortDate = locale.dateFormat(QLocale::ShortFormat);
    if (!qtShortDate.contains(QStringLiteral("yyyy"))) qtShortDate.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    for (const TDateTime date : dates) {
      const QString text = FormatDateTime(s.ShortDateFormat, date, s);
      SCOPED_TRACE(text.toStdString());
      TDateTime read = 0;
      EXPECT_TRUE(TryStrToDate(text, read, s));
      EXPECT_EQ(read, date);
      int year = 0, month = 0, day = 0;
      DecodeDate(date, year, month, day);
      EXPECT_TRUE(text.contains(QString::number(year)));
      const QString native = locale.toString(QDate(year, month, day), qtShortDate);
      read = 0;
      EXPECT_TRUE(TryStrToDate(native, read, s)) << native.toStdString();
      EXPECT_EQ(read, date) << native.toStdString();
      for (const TDateTime time : times) {
        const QString both = FormatDateTime(QStringLiteral("ddddd t"), date + time, s);
        read = 0;
        EXPECT_TRUE(TryStrToDateTime(both, read, s)) << both.toStdString();
        EXPECT_EQ(read, date + time) << both.toStdString();
      }
      const TDateTime withSeconds = date + EncodeTime(17, 5, 9, 0);
      const QString full = DateTimeToStr(withSeconds, s);
      read = 0;
      EXPECT_TRUE(TryStrToDateTime(full, read, s)) << full.toStdString();
      EXPECT_EQ(read, withSeconds) << full.toStdString();
    }
    for (const TDateTime time : times) {
      const QString text = FormatDateTime(s.ShortTimeFormat, time, s);
      TDateTime read = -1;
      EXPECT_TRUE(TryStrToTime(text, read, s)) << text.toStdString();
      EXPECT_EQ(read, time) << text.toStdString();
      int hour = 0, minute = 0, second = 0, msec = 0;
      DecodeTime(time, hour, minute, second, msec);
      const QString native = locale.toString(QTime(hour, minute), QLocale::ShortFormat);
      read = -1;
      EXPECT_TRUE(TryStrToTime(native, read, s)) << native.toStdString();
      EXPECT_EQ(read, time) << native.toStdString();
    }
    for (const double number : numbers) {
      const QString text = FloatToStr(number, s);
      double read = 0;
      EXPECT_TRUE(TryStrToFloat(text, read, s)) << text.toStdString();
      EXPECT_EQ(read, number) << text.toStdString();
    }
  }
}

// The letters of aFormat, outside quoted text, that are no specifier of
// FormatDateTime: it would show them as they are.
QString UnknownLetters(const QString& aFormat) {
  QString rest;
  QChar quote;
  for (const QChar c : aFormat) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else {
      rest += c;
    }
  }
  rest.remove(QStringLiteral("ampm"), Qt::CaseInsensitive);
  QString unknown;
  for (const QChar c : rest)
    if (((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && !QStringLiteral("dmyhnsz").contains(c.toLower()))
      unknown += c;
  return unknown;
}

// Every locale Qt ships: each time of day, shown in the short and the long
// form, and each short date read back to what was shown, so that a record
// loaded under any of them saves untouched. A time shown with a marker
// reads back only with 12-hour hours (the reader takes no other beside a
// marker), whichever side of the hour the marker stands. No format holds a
// letter the formatter does not know (zh_TW's day period showed as "b").
// The failures are gathered and named together.
TEST(FormatSettings, EveryLocaleQtShipsReadsBackItsTimesAndShortDates) {
  const QList<QLocale> locales =
      QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  ASSERT_GT(locales.size(), 500);
  const TDateTime times[] = {EncodeTime(0, 5, 0, 0), EncodeTime(7, 42, 0, 0), EncodeTime(12, 30, 0, 0),
                             EncodeTime(19, 42, 0, 0), EncodeTime(23, 59, 0, 0)};
  const TDateTime dates[] = {EncodeDate(2024, 1, 8), EncodeDate(1999, 12, 31), EncodeDate(2024, 2, 29)};
  QStringList failures;
  int compared = 0;
  for (const QLocale& locale : locales) {
    const auto s = TFormatSettings::FromLocale(locale);
    const QString where = locale.name() + u'/' + QLocale::scriptToString(locale.script()) + QStringLiteral(": ");
    for (const QString& format : {s.ShortDateFormat, s.LongDateFormat, s.ShortTimeFormat, s.LongTimeFormat})
      if (const QString unknown = UnknownLetters(format); !unknown.isEmpty())
        failures << where + QStringLiteral("\"%1\" holds \"%2\"").arg(format, unknown);
    for (const QString& format : {s.ShortTimeFormat, s.LongTimeFormat}) {
      for (const TDateTime time : times) {
        const QString text = FormatDateTime(format, time, s);
        TDateTime read = -1;
        if (!TryStrToTime(text, read, s) || read != time)
          failures << where + QStringLiteral("\"%1\" shows \"%2\"").arg(format, text);
        ++compared;
      }
    }
    for (const TDateTime date : dates) {
      const QString text = FormatDateTime(s.ShortDateFormat, date, s);
      TDateTime read = -1;
      if (!TryStrToDate(text, read, s) || read != date)
        failures << where + QStringLiteral("\"%1\" shows \"%2\"").arg(s.ShortDateFormat, text);
      ++compared;
    }
  }
  EXPECT_EQ(compared, locales.size() * 13);
  EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << compared << ":\n"
                                  << failures.join(u'\n').toStdString();
}

// What the mended locales show for 19:42 and 8 January 2024, as a clerk
// sees it and types it back.
TEST(FormatSettings, MendedLocalesShowTheirClockAndDateReadably) {
  struct {
    const char* Locale;
    const char* Time;
    const char* Date;
  } const cases[] = {
      {"ko_KR", "\uC624\uD6C4 7:42", "2024. 1. 8."},
      {"zh_TW", "\u4E0B\u53487:42", "2024/1/8"},
      {"zh_HK", "\u4E0B\u53487:42", "8/1/2024"},
      {"fr_CA", "19:42", "2024-01-08"},
      {"nds_DE", "19.42", "8.01.2024"},
      {"bg_BG", "19:42", "8.01.2024"},
      {"kkj_CM", "19:42", "08/01/2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Locale);
    const auto s = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.Locale)));
    EXPECT_EQ(FormatDateTime(s.ShortTimeFormat, EncodeTime(19, 42, 0, 0), s), QString::fromUtf8(c.Time));
    EXPECT_EQ(FormatDateTime(s.ShortDateFormat, EncodeDate(2024, 1, 8), s), QString::fromUtf8(c.Date));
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
