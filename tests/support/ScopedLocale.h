#pragma once

#include <platform/rtl/FormatSettings.h>

#include <QLocale>
#include <QString>

#include <array>

namespace testenv {

// The locales every date, time and number path is tried under: the C locale
// a program gets without LANG, month-first US, day-first British, German
// with its decimal comma and two-digit-year habit, Finnish with "." between
// hours and minutes. Qt's own locale data, so no system locale is needed.
inline constexpr std::array<const char*, 5> kWalkLocales = {"C", "en_US", "en_GB", "de_DE", "fi_FI"};

// The locales a date, time or number shown in the user's form must read back
// under: besides the Western ones, Turkish (dotted and dotless i), Arabic
// (right-to-left marks inside the short date, Arabic-Indic digits and
// decimal point), Persian (extended Arabic-Indic digits, year first), Hindi
// (a two-digit-year short date, lower-case am/pm) and Japanese (year first,
// am/pm words in its own script).
// in-step: round-trip-locales (support/compile-locales compiles them first)
inline constexpr std::array<const char*, 9> kRoundTripLocales = {"en_US", "en_GB", "de_DE", "fi_FI", "tr_TR",
                                                                 "ar_EG", "fa_IR", "hi_IN", "ja_JP"};

// Makes aName the user's locale for one scope: QLocale's default (which
// TFormatSettings::System() reads) and the process-wide format settings;
// both are restored afterwards.
class ScopedLocale {
public:
  explicit ScopedLocale(const QString& aName) : mSavedSettings(DefaultFormatSettings()) {
    QLocale::setDefault(QLocale(aName));
    DefaultFormatSettings() = TFormatSettings::System();
  }
  ~ScopedLocale() {
    QLocale::setDefault(mSavedLocale);
    DefaultFormatSettings() = mSavedSettings;
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
  QLocale mSavedLocale;
  TFormatSettings mSavedSettings;
};

}  // namespace testenv
