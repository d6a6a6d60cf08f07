#include "FormatSettings.h"

#include "LocalePattern.h"

#include <QLocale>

#include <algorithm>
#include <utility>

namespace {

struct LcidName {
  int lcid;
  const char* name;
};

// The locales the agency's machines are known to run, plus the common
// Western ones; anything else falls back to the system locale.
constexpr LcidName kLcids[] = {
    {1025, "ar-SA"}, {1028, "zh-TW"}, {1029, "cs-CZ"}, {1030, "da-DK"},
    {1031, "de-DE"}, {1032, "el-GR"}, {1033, "en-US"}, {1034, "es-ES"},
    {1035, "fi-FI"}, {1036, "fr-FR"}, {1037, "he-IL"}, {1038, "hu-HU"},
    {1040, "it-IT"}, {1041, "ja-JP"}, {1042, "ko-KR"}, {1043, "nl-NL"},
    {1044, "nb-NO"}, {1045, "pl-PL"}, {1046, "pt-BR"}, {1049, "ru-RU"},
    {1053, "sv-SE"}, {1055, "tr-TR"}, {2052, "zh-CN"}, {2057, "en-GB"},
    {2058, "es-MX"}, {2070, "pt-PT"}, {3081, "en-AU"}, {3082, "es-ES"},
    {3084, "fr-CA"}, {4105, "en-CA"}, {5129, "en-NZ"}, {7177, "en-ZA"},
};

}  // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& aLocale) {
  TFormatSettings s;
  s.CurrencyString = aLocale.currencySymbol();
  const QString money = aLocale.toCurrencyString(1.0);
  // Locales put a no-break space between amount and symbol.
  const bool spaced = std::any_of(money.begin(), money.end(), [](QChar c) { return c.isSpace(); });
  s.CurrencyFormat = money.startsWith(s.CurrencyString) ? (spaced ? 2 : 0) : (spaced ? 3 : 1);
  static constexpr int kNegativeFor[] = {1, 5, 9, 8};  // "-" placed as each positive form reads
  s.NegCurrFormat = kNegativeFor[s.CurrencyFormat];
  s.ThousandSeparator = aLocale.groupSeparator().isEmpty() ? QChar(u',') : aLocale.groupSeparator()[0];
  s.DecimalSeparator = aLocale.decimalPoint().isEmpty() ? QChar(u'.') : aLocale.decimalPoint()[0];
  s.CurrencyDecimals = 2;
  s.DateSeparator = u'/';
  s.TimeSeparator = u':';
  s.ListSeparator = s.DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
  s.ShortDateFormat = ShortDateFormatFromQt(aLocale.dateFormat(QLocale::ShortFormat), s.DateSeparator);
  // The C/POSIX locale's short date spells the month ("d MMM yyyy"): take
  // the numeric month-first form, as its English names suggest.
  if (aLocale.language() == QLocale::C) {
    s.DateSeparator = u'/';
    s.ShortDateFormat = QStringLiteral("m/d/yyyy");
  }
  s.LongDateFormat = LongDateFormatFromQt(aLocale.dateFormat(QLocale::LongFormat));
  s.ShortTimeFormat = ShortTimeFormatFromQt(aLocale.timeFormat(QLocale::ShortFormat), s.TimeSeparator);
  s.LongTimeFormat = LongTimeFormatFromQt(aLocale.timeFormat(QLocale::LongFormat), s.ShortTimeFormat, s.TimeSeparator);
  s.TimeAMString = aLocale.amText();
  s.TimePMString = aLocale.pmText();
  for (int m = 0; m < 12; ++m) {
    s.ShortMonthNames[m] = aLocale.monthName(m + 1, QLocale::ShortFormat);
    s.LongMonthNames[m] = aLocale.monthName(m + 1, QLocale::LongFormat);
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday = 1 ... Sunday = 7
    s.ShortDayNames[d] = aLocale.dayName(qtDay, QLocale::ShortFormat);
    s.LongDayNames[d] = aLocale.dayName(qtDay, QLocale::LongFormat);
  }
  s.TwoDigitYearCenturyWindow = 50;
  return s;
}

TFormatSettings TFormatSettings::US() {
  TFormatSettings s;
  s.CurrencyString = QStringLiteral("$");
  s.CurrencyFormat = 0;
  s.NegCurrFormat = 0;
  s.ThousandSeparator = u',';
  s.DecimalSeparator = u'.';
  s.CurrencyDecimals = 2;
  s.DateSeparator = u'/';
  s.TimeSeparator = u':';
  s.ListSeparator = u',';
  s.ShortDateFormat = QStringLiteral("M/d/yyyy");
  s.LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
  s.TimeAMString = QStringLiteral("AM");
  s.TimePMString = QStringLiteral("PM");
  s.ShortTimeFormat = QStringLiteral("h:mm AMPM");
  s.LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
  s.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  s.LongMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                      "July",    "August",   "September", "October", "November", "December"};
  s.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  s.LongDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  s.TwoDigitYearCenturyWindow = 50;
  return s;
}

// QLocale() is the system locale unless a default was set (tests set one).
TFormatSettings TFormatSettings::System() { return FromLocale(QLocale()); }

TFormatSettings TFormatSettings::FromLCID(int aLCID) {
  if (aLCID == 1033) return US();
  const QString name = LocaleNameFromLCID(aLCID);
  return name.isEmpty() ? System() : FromLocale(QLocale(name));
}

TFormatSettings& DefaultFormatSettings() {
  static TFormatSettings settings = TFormatSettings::System();
  return settings;
}

int LCIDFromLocale(const QLocale& aLocale) {
  const QString name = aLocale.name().replace(u'_', u'-');
  for (const auto& entry : kLcids)
    if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) return entry.lcid;
  return 0;
}

QString LocaleNameFromLCID(int aLCID) {
  for (const auto& entry : kLcids)
    if (entry.lcid == aLCID) return QString::fromLatin1(entry.name);
  return {};
}
