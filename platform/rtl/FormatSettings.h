#pragma once

#include <QChar>
#include <QString>

#include <array>

class QLocale;

// The number, currency and date/time conventions of one locale, in the form
// the conversion routines take. Date and time formats use the run-time
// library's specifiers ("dd/mm/yyyy", "hh:nn:ss"): "/" and ":" in a format
// stand for DateSeparator and TimeSeparator.
struct TFormatSettings {
  QString CurrencyString;
  int CurrencyFormat = 0;
  int NegCurrFormat = 0;
  QChar ThousandSeparator;
  QChar DecimalSeparator;
  int CurrencyDecimals = 2;
  QChar DateSeparator;
  QChar TimeSeparator;
  QChar ListSeparator;
  QString ShortDateFormat;
  QString LongDateFormat;
  QString TimeAMString;
  QString TimePMString;
  QString ShortTimeFormat;
  QString LongTimeFormat;
  std::array<QString, 12> ShortMonthNames;  // index 0 is January
  std::array<QString, 12> LongMonthNames;
  std::array<QString, 7> ShortDayNames;     // index 0 is Sunday
  std::array<QString, 7> LongDayNames;
  int TwoDigitYearCenturyWindow = 50;

  // The settings of a Qt locale, formats translated to run-time specifiers.
  // Date formats always carry four-digit years ("M/d/yy" becomes
  // "m/d/yyyy"), so no shown, typed or exported date loses its century.
  static TFormatSettings FromLocale(const QLocale& aLocale);
  // The settings of a Windows locale identifier (1033 is US English); an
  // identifier we do not know gives the system locale's settings.
  static TFormatSettings FromLCID(int aLCID);
  // Fixed US English settings, the same on every machine.
  static TFormatSettings US();
  // The settings of the user's locale: QLocale(), which is the system locale
  // (LANG/LC_ALL) unless QLocale::setDefault chose another.
  static TFormatSettings System();
};

// The process-wide settings that conversions without an explicit record use.
// Built from the system locale on first use; tests and programs may replace it.
TFormatSettings& DefaultFormatSettings();

// The Windows locale identifier of a Qt locale (0 when not in our table), and
// the locale name ("de-DE") of an identifier (empty when unknown).
int LCIDFromLocale(const QLocale& aLocale);
QString LocaleNameFromLCID(int aLCID);
