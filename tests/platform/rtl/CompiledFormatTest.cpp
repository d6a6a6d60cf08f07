// The fast forms of the date and float formatters against the general
// formatters they stand for: where a fast form answers, it writes exactly
// what the formatter writes (appended, never replacing); where it declines,
// it writes nothing. It also answers wherever it can: an export that falls
// back on every cell is correct but loses what the fast form is for.

#include <platform/rtl/CompiledFormat.h>

#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <tests/support/QtPrinters.h>

namespace compiledformattest {

struct TSettingsCase {
  const char* Name;
  const char* ShortDate;
  const char* LongTime;
  char16_t DateSeparator;
  char16_t TimeSeparator;
  bool DateCompiles;  // the fast form answers for dates
  bool TimeCompiles;  // and for times
};

TFormatSettings SettingsOf(const TSettingsCase& aCase) {
  TFormatSettings settings = TFormatSettings::US();
  settings.ShortDateFormat = QString::fromLatin1(aCase.ShortDate);
  settings.LongTimeFormat = QString::fromLatin1(aCase.LongTime);
  settings.DateSeparator = QChar(aCase.DateSeparator);
  settings.TimeSeparator = QChar(aCase.TimeSeparator);
  return settings;
}

TEST(CompiledFormatTest, DatesAndTimesWriteWhatTheFormatterWrites) {
  const TSettingsCase settingsCases[] = {
      {"day first", "dd/mm/yyyy", "hh:nn:ss", u'/', u':', true, true},
      {"sortable with milliseconds", "yyyy-mm-dd", "hh:nn:ss.zzz", u'-', u':', true, true},
      {"short fields, other separators", "d.m.yy", "h.n.s", u'.', u'.', true, true},
      {"quoted text", "dd 'of' mm \"yr\" yyyy", "hh'h'nn", u'/', u':', true, true},
      {"no separators", "y/m/d", "z", 0, 0, true, true},
      {"minutes written mm", "m/d/yyyy", "hh:mm:ss", u'/', u':', true, true},
      {"month name", "mmm d, yyyy", "hh:nn", u'/', u':', false, true},
      {"12-hour clock", "m/d/yyyy", "h:nn:ss AMPM", u'/', u':', true, false},
      {"day name", "dddd d", "hh:nn", u'/', u':', false, true},
  };
  struct TValue {
    const char* Name;
    TDateTime Value;
  };
  const TValue values[] = {
      {"midnight", EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)},
      {"seconds only", EncodeDateTime(2024, 3, 5, 0, 0, 5, 0)},
      {"milliseconds only", EncodeDateTime(2024, 3, 5, 0, 0, 0, 7)},
      {"minutes only", EncodeDateTime(1999, 12, 31, 0, 1, 0, 0)},
      {"hours only", EncodeDateTime(2000, 1, 1, 9, 0, 0, 0)},
      {"afternoon", EncodeDateTime(2026, 10, 9, 13, 5, 9, 120)},
      {"last moment of a day", EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)},
      {"first day", EncodeDateTime(1, 1, 1, 12, 30, 0, 0)},
      {"day zero", 0.0},
      {"before day zero", EncodeDateTime(1752, 9, 14, 6, 0, 30, 0)},
  };
  const struct {
    TSettingsDateKind Kind;
    const char* Format;
  } kinds[] = {{TSettingsDateKind::Date, "ddddd"}, {TSettingsDateKind::Time, "tt"}, {TSettingsDateKind::DateTime, "c"}};
  int answered = 0;
  for (const TSettingsCase& settingsCase : settingsCases) {
    SCOPED_TRACE(settingsCase.Name);
    const TFormatSettings settings = SettingsOf(settingsCase);
    for (const TValue& value : values) {
      SCOPED_TRACE(value.Name);
      for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Format);
        const bool compiles = (kind.Kind == TSettingsDateKind::Time || settingsCase.DateCompiles) &&
                              (kind.Kind == TSettingsDateKind::Date || settingsCase.TimeCompiles);
        QString fast = QStringLiteral("<");
        const bool answers = AppendSettingsDateTime(fast, kind.Kind, value.Value, settings);
        EXPECT_EQ(answers, compiles);
        if (answers) {
          EXPECT_EQ(fast, u'<' + FormatDateTime(QString::fromLatin1(kind.Format), value.Value, settings));
          ++answered;
        } else {
          EXPECT_EQ(fast, QStringLiteral("<"));
        }
      }
    }
  }
  EXPECT_GT(answered, 200);
}

// A date and time whose time shows only its seconds, and one with only
// milliseconds (which a time stamp does not show), written directly.
TEST(CompiledFormatTest, ATimeStampShowsSecondsButNotMillisecondsAlone) {
  const TFormatSettings settings = SettingsOf({"", "yyyy-mm-dd", "hh:nn:ss", u'-', u':', true, true});
  const struct {
    TDateTime Value;
    TSettingsDateKind Kind;
    QString Text;
  } cases[] = {
      {EncodeDateTime(2024, 3, 5, 0, 0, 5, 0), TSettingsDateKind::DateTime, QStringLiteral("2024-03-05 00:00:05")},
      {EncodeDateTime(2024, 3, 5, 0, 0, 0, 7), TSettingsDateKind::DateTime, QStringLiteral("2024-03-05")},
      {EncodeDateTime(2024, 3, 5, 0, 0, 0, 7), TSettingsDateKind::Time, QStringLiteral("00:00:00")},
      {EncodeDateTime(2024, 3, 5, 0, 0, 5, 0), TSettingsDateKind::Date, QStringLiteral("2024-03-05")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    QString text;
    ASSERT_TRUE(AppendSettingsDateTime(text, c.Kind, c.Value, settings));
    EXPECT_EQ(text, c.Text);
  }
}

// Floats around the edges of the plain form (1e-4 below, 1e15 above), at
// 15, 16 and 17 digits, and the values that are never short.
TEST(CompiledFormatTest, ShortFloatsWriteWhatFloatToStrWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double Value;
    bool Short;  // the fast form answers
  } cases[] = {
      {0.0, true},
      {-0.0, true},
      {1.5, true},
      {-1.5, true},
      {100, true},
      {0.1, true},
      {0.3, true},
      {4.35, true},
      {2.675, true},
      {0.0001, true},               // the smallest plain form
      {0.00012345, true},
      {-0.0001, true},
      {0.0000999999, false},        // below 1e-4: exponent form
      {1e-5, false},
      {999999999999999.0, true},   // 15 integer digits
      {1e14, true},
      {123456789012345.0, true},
      {1e15, false},                // 16 integer digits: exponent form
      {-1e15, false},
      {1234567890123456.0, false},
      {1.0 / 3, true},              // 16 and 17 significant digits, rounded
      {0.30000000000000004, true},  // at the 15th as FloatToStr rounds them
      {1.0000000000000002, true},
      {333.333333333333, true},     // exactly 15
      {5e-324, false},
      {1.7976931348623157e308, false},
      {inf, false},
      {-inf, false},
      {std::nan(""), false},
  };
  for (const char16_t separator : {u'.', u','}) {
    TFormatSettings settings = TFormatSettings::US();
    settings.DecimalSeparator = QChar(separator);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.Value) + " " + static_cast<char>(separator));
      QString fast = QStringLiteral("<");
      const bool answers = AppendShortFloat(fast, c.Value, settings);
      EXPECT_EQ(answers, c.Short);
      if (answers)
        EXPECT_EQ(fast, u'<' + FloatToStr(c.Value, settings));
      else
        EXPECT_EQ(fast, QStringLiteral("<"));
    }
  }
}

}  // namespace compiledformattest
