#include "FloatConv.h"

#include "Exception.h"
#include "FloatDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kNoFallback = 9999;  // in-step: FloatToStrF precision 9999

QString SpecialText(const TFloatDecimal& aRec) {
  if (aRec.NaN) return QStringLiteral("NAN");
  return aRec.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// "E", a sign (always, or only a minus), then at least aMinDigits digits.
void AppendExponent(QString& aOut, int aExponent, int aMinDigits, bool aAlwaysSign) {
  aOut += u'E';
  if (aExponent < 0)
    aOut += u'-';
  else if (aAlwaysSign)
    aOut += u'+';
  char digits[12];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, std::abs(aExponent));
  Q_ASSERT(error == std::errc());
  const qsizetype count = end - digits;
  for (qsizetype k = count; k < aMinDigits; ++k) aOut += u'0';
  aOut += QLatin1StringView(digits, count);
}

QString ExponentText(int aExponent, int aMinDigits, bool aAlwaysSign) {
  QString text;
  AppendExponent(text, aExponent, aMinDigits, aAlwaysSign);
  return text;
}

QString Latin(const std::string& aDigits) { return QString::fromLatin1(aDigits.data(), static_cast<qsizetype>(aDigits.size())); }

// Appends without temporaries: exports write millions of values into one
// buffer.
void AppendGeneral(QString& aOut, double aValue, int aPrecision, int aDigits, const TFormatSettings& aSettings) {
  const TFloatDecimal rec = FloatToDecimal(aValue, aPrecision, 9999);
  if (rec.NaN || rec.Infinite) {
    aOut += SpecialText(rec);
    return;
  }
  if (rec.Digits.empty()) {
    aOut += u'0';
    return;
  }
  const QLatin1StringView digits(rec.Digits.data(), static_cast<qsizetype>(rec.Digits.size()));
  const qsizetype exponent = rec.Exponent;
  if (rec.Negative) aOut += u'-';
  if (rec.Exponent > std::clamp(aPrecision, 1, 18) || rec.Exponent < -3) {
    aOut += digits.front();
    if (digits.size() > 1) {
      aOut += aSettings.DecimalSeparator;
      aOut += digits.sliced(1);
    }
    AppendExponent(aOut, rec.Exponent - 1, std::clamp(aDigits, 0, 4), false);
  } else if (exponent <= 0) {
    aOut += u'0';
    aOut += aSettings.DecimalSeparator;
    for (qsizetype k = 0; k < -exponent; ++k) aOut += u'0';
    aOut += digits;
  } else {
    aOut += digits.first(std::min(exponent, digits.size()));
    for (qsizetype k = digits.size(); k < exponent; ++k) aOut += u'0';
    if (digits.size() > exponent) {
      aOut += aSettings.DecimalSeparator;
      aOut += digits.sliced(exponent);
    }
  }
}

QString GeneralText(double aValue, int aPrecision, int aDigits, const TFormatSettings& aSettings) {
  QString text;
  AppendGeneral(text, aValue, aPrecision, aDigits, aSettings);
  return text;
}

QString ExponentFormText(double aValue, int aPrecision, int aDigits, const TFormatSettings& aSettings) {
  const int precision = std::clamp(aPrecision, 1, 18);
  const TFloatDecimal rec = FloatToDecimal(aValue, precision, 9999);
  if (rec.NaN || rec.Infinite) return SpecialText(rec);
  QString mantissa = Latin(rec.Digits);
  mantissa += QString(precision - mantissa.size(), u'0');
  QString text = rec.Negative ? QStringLiteral("-") : QString();
  text += mantissa[0];
  if (precision > 1) text += aSettings.DecimalSeparator + mantissa.mid(1);
  text += ExponentText(rec.Digits.empty() ? 0 : rec.Exponent - 1, std::clamp(aDigits, 0, 4), true);
  return text;
}

// Inserts aSeparator between groups of three digits (no separator for a null
// character).
QString GroupThousands(const QString& aDigits, QChar aSeparator) {
  if (aSeparator.isNull()) return aDigits;
  QString text;
  for (qsizetype i = 0; i < aDigits.size(); ++i) {
    if (i > 0 && (aDigits.size() - i) % 3 == 0) text += aSeparator;
    text += aDigits[i];
  }
  return text;
}

QString CurrencyText(const QString& aAmount, bool aNegative, const TFormatSettings& aSettings) {
  const QString& c = aSettings.CurrencyString;
  const QString& a = aAmount;
  if (!aNegative) {
    switch (aSettings.CurrencyFormat) {
      case 1: return a + c;
      case 2: return c + u' ' + a;
      case 3: return a + u' ' + c;
      default: return c + a;
    }
  }
  switch (aSettings.NegCurrFormat) {
    case 1: return u'-' + c + a;
    case 2: return c + u'-' + a;
    case 3: return c + a + u'-';
    case 4: return u'(' + a + c + u')';
    case 5: return u'-' + a + c;
    case 6: return a + u'-' + c;
    case 7: return a + c + u'-';
    case 8: return u'-' + a + u' ' + c;
    case 9: return u'-' + c + u' ' + a;
    case 10: return a + u' ' + c + u'-';
    case 11: return c + u' ' + a + u'-';
    case 12: return c + u' ' + u'-' + a;
    case 13: return a + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + a + u')';
    case 15: return u'(' + a + u' ' + c + u')';
    default: return u'(' + c + a + u')';
  }
}

QString FixedText(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                  const TFormatSettings& aSettings) {
  const int precision = std::clamp(aPrecision, 1, 18);
  const int decimals = std::clamp(aDigits, 0, 18);
  const TFloatDecimal rec = FloatToDecimal(aValue, precision, decimals);
  if (rec.NaN || rec.Infinite) return SpecialText(rec);
  if (rec.Exponent > precision && aPrecision < kNoFallback)
    return GeneralText(aValue, precision, aDigits, aSettings);
  const QString digits = Latin(rec.Digits);
  QString integer = rec.Exponent > 0 ? digits.left(rec.Exponent) + QString(std::max<qsizetype>(0, rec.Exponent - digits.size()), u'0')
                                     : QStringLiteral("0");
  if (aFormat != ffFixed) integer = GroupThousands(integer, aSettings.ThousandSeparator);
  QString text = integer;
  if (decimals > 0) {
    text += aSettings.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) {
      const qsizetype pos = rec.Exponent + i;
      text += (pos >= 0 && pos < digits.size()) ? digits[pos] : QChar(u'0');
    }
  }
  if (aFormat == ffCurrency) return CurrencyText(text, rec.Negative, aSettings);
  return rec.Negative ? u'-' + text : text;
}

TFormatSettings InvariantSettings() {
  TFormatSettings s = TFormatSettings::US();
  s.ThousandSeparator = QChar();
  return s;
}

}  // namespace

QString FloatToStr(double aValue) { return FloatToStr(aValue, DefaultFormatSettings()); }

QString FloatToStr(double aValue, const TFormatSettings& aSettings) {
  return GeneralText(aValue, 15, 0, aSettings);
}

void AppendFloatToStr(QString& aOut, double aValue, const TFormatSettings& aSettings) {
  AppendGeneral(aOut, aValue, 15, 0, aSettings);
}

QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits) {
  return FloatToStrF(aValue, aFormat, aPrecision, aDigits, DefaultFormatSettings());
}

namespace {

template <typename Same>
QString RoundTripText(double aValue, int aPrecisionFrom, int aPrecisionTo, const TFormatSettings& aSettings,
                      Same aSame) {
  QString text;
  for (int precision = aPrecisionFrom; precision <= aPrecisionTo; ++precision) {
    text = FloatToStrF(aValue, ffGeneral, precision, 0, aSettings);
    double read = 0;
    if (TryStrToFloat(text, read, aSettings) && aSame(read)) break;
  }
  return text;
}

}  // namespace

QString FloatToRoundTripStr(double aValue, const TFormatSettings& aSettings) {
  return RoundTripText(aValue, 15, 17, aSettings, [aValue](double aRead) { return aRead == aValue; });
}

QString SingleToRoundTripStr(float aValue, const TFormatSettings& aSettings) {
  return RoundTripText(aValue, 7, 9, aSettings, [aValue](double aRead) { return static_cast<float>(aRead) == aValue; });
}

QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const TFormatSettings& aSettings) {
  switch (aFormat) {
    case ffGeneral: return GeneralText(aValue, aPrecision, aDigits, aSettings);
    case ffExponent: return ExponentFormText(aValue, aPrecision, aDigits, aSettings);
    case ffFixed:
    case ffNumber:
    case ffCurrency: return FixedText(aValue, aFormat, aPrecision, aDigits, aSettings);
  }
  Q_ASSERT(false);
  return {};
}

bool TryStrToFloat(const QString& aText, double& aValue, const TFormatSettings& aSettings) {
  qsizetype i = 0;
  const qsizetype n = aText.size();
  auto at = [&](qsizetype k) { return k < n ? aText[k] : QChar(); };
  while (at(i) == u' ') ++i;
  std::string number;
  if (at(i) == u'+' || at(i) == u'-') number += static_cast<char>(aText[i++].unicode());
  int mantissaDigits = 0;
  int order = 0;  // decimal places before the point, counted from the first non-zero digit
  bool seenNonZero = false;
  bool seenPoint = false;
  for (;; ++i) {
    const QChar c = at(i);
    if (c >= u'0' && c <= u'9') {
      ++mantissaDigits;
      number += static_cast<char>(c.unicode());
      if (c != u'0') seenNonZero = true;
      if (!seenPoint && seenNonZero) ++order;
      if (seenPoint && !seenNonZero) --order;
    } else if (c == aSettings.DecimalSeparator && !seenPoint && !c.isNull()) {
      seenPoint = true;
      number += '.';
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return false;
  long long exponent = 0;
  if (at(i) == u'e' || at(i) == u'E') {
    number += 'e';
    ++i;
    bool negativeExponent = false;
    if (at(i) == u'+' || at(i) == u'-') {
      negativeExponent = at(i) == u'-';
      number += static_cast<char>(aText[i++].unicode());
    }
    const qsizetype start = i;
    while (at(i) >= u'0' && at(i) <= u'9') {
      number += static_cast<char>(aText[i].unicode());
      exponent = std::min<long long>(exponent * 10 + (aText[i].unicode() - u'0'), 100000);
      ++i;
    }
    if (i == start) return false;
    if (negativeExponent) exponent = -exponent;
  }
  while (at(i) == u' ') ++i;
  if (i != n) return false;

  const char* first = number.data();
  if (*first == '+') ++first;
  double value = 0;
  const auto result = std::from_chars(first, number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (seenNonZero && order + exponent > 0) return false;  // beyond the double range
    value = number.front() == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    return false;
  }
  aValue = value;
  return true;
}

bool TryStrToFloat(const QString& aText, double& aValue) {
  return TryStrToFloat(aText, aValue, DefaultFormatSettings());
}

double StrToFloat(const QString& aText, const TFormatSettings& aSettings) {
  double value = 0;
  if (!TryStrToFloat(aText, value, aSettings))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(aText));
  return value;
}

double StrToFloat(const QString& aText) { return StrToFloat(aText, DefaultFormatSettings()); }

double StrToFloatDef(const QString& aText, double aDefault, const TFormatSettings& aSettings) {
  double value = 0;
  return TryStrToFloat(aText, value, aSettings) ? value : aDefault;
}

double StrToFloatDef(const QString& aText, double aDefault) {
  return StrToFloatDef(aText, aDefault, DefaultFormatSettings());
}

QString FloatToStrInvariant(double aValue) {
  static const TFormatSettings settings = InvariantSettings();
  return FloatToStr(aValue, settings);
}

double StrToFloatInvariant(const QString& aText) {
  static const TFormatSettings settings = InvariantSettings();
  return StrToFloat(aText, settings);
}

bool TryStrToFloatInvariant(const QString& aText, double& aValue) {
  static const TFormatSettings settings = InvariantSettings();
  return TryStrToFloat(aText, aValue, settings);
}

namespace {

// 2^63 as a double: the first value a 64-bit integer cannot hold.
constexpr double kInt64Limit = 9223372036854775808.0;

std::int64_t ToInt64(double aValue) {
  if (!std::isfinite(aValue) || aValue >= kInt64Limit || aValue < -kInt64Limit)
    throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
  return static_cast<std::int64_t>(aValue);
}

}  // namespace

std::int64_t Round(double aValue) {
  if (!std::isfinite(aValue)) return ToInt64(aValue);
  // Independent of the floating-point environment's rounding mode.
  const double below = std::floor(aValue);
  const double fraction = aValue - below;
  double rounded = fraction > 0.5 ? below + 1 : below;
  if (fraction == 0.5) rounded = std::fmod(below, 2.0) == 0 ? below : below + 1;
  return ToInt64(rounded);
}

std::int64_t Trunc(double aValue) { return ToInt64(std::trunc(aValue)); }

double Frac(double aValue) { return aValue - std::trunc(aValue); }

double Int(double aValue) { return std::trunc(aValue); }
