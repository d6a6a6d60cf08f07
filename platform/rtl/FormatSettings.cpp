#include "FormatSettings.h"

#include "PlainDigits.h"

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

// Translates a Qt date/time pattern into run-time specifiers. The first
// separator found becomes aSeparator and is written as aPlaceholder (a null
// placeholder leaves every separator as it stands).
QString TranslatePattern(const QString& aQt, QChar aPlaceholder, QChar& aSeparator,
                         bool aTime) {
  QString out;
  bool separatorSet = false;
  for (qsizetype i = 0; i < aQt.size(); ++i) {
    const QChar c = aQt[i];
    if (c == u'\'') {  // quoted literal
      qsizetype j = aQt.indexOf(u'\'', i + 1);
      if (j < 0) j = aQt.size();
      out += u'"' + aQt.mid(i + 1, j - i - 1) + u'"';
      i = j;
      continue;
    }
    // Right-to-left locales put marks between the fields ("d\u200F/M\u200F/yyyy"):
    // they are never the separator, and stay in the text as written.
    if (IsBidiMark(c)) {
      out += u'"' + QString(c) + u'"';
      continue;
    }
    if (c.isLetter()) {
      qsizetype j = i;
      while (j < aQt.size() && aQt[j] == c) ++j;
      const qsizetype run = j - i;
      if (c == u'M') {
        out += QString(run, u'm');
      } else if (aTime && c == u'm') {
        out += QString(run, u'n');
      } else if (c == u'H') {
        out += QString(run, u'h');
      } else if (c == u'a' || c == u'A') {
        out += QStringLiteral("AMPM");
        if (j < aQt.size() && (aQt[j] == u'p' || aQt[j] == u'P')) ++j;  // Qt's "AP"/"ap"
      } else if (c == u't') {
        // time-zone names have no run-time specifier
      } else {
        out += QString(run, c.toLower());
      }
      i = j - 1;
      continue;
    }
    if (!aPlaceholder.isNull() && !c.isSpace() && !separatorSet && c != u',') {
      aSeparator = c;
      separatorSet = true;
    }
    out += (separatorSet && c == aSeparator) ? aPlaceholder : c;
  }
  return out.trimmed();
}

// Every run of one or two "y" becomes "yyyy": a records system never shows
// or reads a year without its century, whatever the locale's own habit.
QString WithFourDigitYears(const QString& aFormat) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < aFormat.size();) {
    const QChar c = aFormat[i];
    if (c == u'"') quoted = !quoted;
    if (quoted || (c != u'y' && c != u'Y')) {
      out += c;
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < aFormat.size() && aFormat[j].toLower() == u'y') ++j;
    out += j - i >= 3 ? aFormat.mid(i, j - i) : QStringLiteral("yyyy");
    i = j;
  }
  return out;
}

// Only the time specifiers, the separator placeholder, blanks and the
// am/pm marker: what the time reader takes.
bool IsReadableTimeFormat(const QString& aFormat) {
  QString rest = aFormat;
  rest.remove(QStringLiteral("AMPM"));
  return std::all_of(rest.begin(), rest.end(), [](QChar c) {
    return c == u'h' || c == u'n' || c == u's' || c == u'z' || c == u':' || c == u' ';
  });
}

// aShortTime with ":ss" after its minutes; unchanged when it has none.
QString WithSeconds(const QString& aShortTime) {
  const qsizetype minutes = aShortTime.lastIndexOf(u'n');
  if (minutes < 0) return aShortTime;
  return aShortTime.left(minutes + 1) + QStringLiteral(":ss") + aShortTime.mid(minutes + 1);
}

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
  s.ShortDateFormat = WithFourDigitYears(
      TranslatePattern(aLocale.dateFormat(QLocale::ShortFormat), u'/', s.DateSeparator, false));
  // The C/POSIX locale's short date spells the month ("d MMM yyyy"), which
  // the date reader cannot read back, so a date written under it would not
  // survive a round trip. Take the numeric month-first form instead.
  if (aLocale.language() == QLocale::C) {
    s.DateSeparator = u'/';
    s.ShortDateFormat = QStringLiteral("m/d/yyyy");
  }
  // Long dates keep their punctuation as written ("d. MMMM yyyy"): no placeholder.
  QChar unused;
  s.LongDateFormat =
      WithFourDigitYears(TranslatePattern(aLocale.dateFormat(QLocale::LongFormat), QChar(), unused, false));
  s.ShortTimeFormat = TranslatePattern(aLocale.timeFormat(QLocale::ShortFormat), u':', s.TimeSeparator, true);
  QChar longTimeSeparator = s.TimeSeparator;
  s.LongTimeFormat = TranslatePattern(aLocale.timeFormat(QLocale::LongFormat), u':', longTimeSeparator, true);
  // Long time formats carry a zone name; keep the part a clock shows.
  s.LongTimeFormat.remove(QStringLiteral("\"\"")).replace(QStringLiteral("  "), QStringLiteral(" "));
  s.LongTimeFormat = s.LongTimeFormat.trimmed();
  // A clock with words or brackets ("H時mm分ss秒", "H:mm:ss (t)" without its
  // zone) is not read back by the time reader: the short form with seconds.
  if (!IsReadableTimeFormat(s.LongTimeFormat)) s.LongTimeFormat = WithSeconds(s.ShortTimeFormat);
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
