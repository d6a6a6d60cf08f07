#pragma once

#include <platform/rtl/FormatSettings.h>

#include <QString>

#include <cstdint>

// Floating-point text conversions with the run-time library's rules. Every
// routine without a settings record uses DefaultFormatSettings(). Rounding of
// digits is halves away from zero; Round() alone rounds halves to even.

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral with 15 significant digits: shortest text, no trailing zeros;
// exponent form ("1E20", "4.5E-5") when the value has more integer digits
// than 15 or is below 0.0001. NaN and infinities give "NAN", "INF", "-INF".
QString FloatToStr(double aValue);
QString FloatToStr(double aValue, const TFormatSettings& aSettings);
// FloatToStr's text appended to aOut (no string of its own).
void AppendFloatToStr(QString& aOut, double aValue, const TFormatSettings& aSettings);

// aPrecision: significant digits (1..18). aDigits: for ffGeneral and
// ffExponent the minimum exponent digits (0..4), otherwise the decimals
// (0..18). ffExponent always signs the exponent ("1.23E+003"); ffGeneral
// writes only a minus. ffFixed, ffNumber and ffCurrency fall back to
// ffGeneral when the value has more integer digits than aPrecision, unless
// aPrecision is 9999 (Format's %f, %n and %m, which never switch).
// ffCurrency places CurrencyString by CurrencyFormat (0..3) and, for a
// negative value, by NegCurrFormat (0..15).
QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits);
QString FloatToStrF(double aValue, TFloatFormat aFormat, int aPrecision, int aDigits,
                    const TFormatSettings& aSettings);

// The shortest ffGeneral text in aSettings' form that reads back as the same
// value: 15 to 17 significant digits for a double, 7 to 9 for a single
// (read back and compared as a single). Infinities and NaN as FloatToStrF.
QString FloatToRoundTripStr(double aValue, const TFormatSettings& aSettings);
QString SingleToRoundTripStr(float aValue, const TFormatSettings& aSettings);

// Picture formatting: up to three sections "positive;negative;zero" (an
// empty or missing section uses the first; the negative section writes no
// minus sign); "0" digit or zero, "#" digit if any, the first "." the
// decimal separator, any "," thousand separators, "E+0"/"E-0" (or "e")
// exponent with a minimum number of digits ("E-" signs only negatives),
// '...' or "..." literal text, anything else copied. An empty format gives
// FloatToStr's text.
QString FormatFloat(const QString& aFormat, double aValue);
QString FormatFloat(const QString& aFormat, double aValue, const TFormatSettings& aSettings);

// Accepts blanks before and after, a sign, digits with at most one decimal
// separator of the settings (no thousand separators) and an optional
// exponent "E[+-]ddd". StrToFloat raises EConvertError
// "'text' is not a valid floating point value"; a value beyond the double
// range is not valid, one too small to hold becomes 0.
double StrToFloat(const QString& aText);
double StrToFloat(const QString& aText, const TFormatSettings& aSettings);
bool TryStrToFloat(const QString& aText, double& aValue);
bool TryStrToFloat(const QString& aText, double& aValue, const TFormatSettings& aSettings);
double StrToFloatDef(const QString& aText, double aDefault);
double StrToFloatDef(const QString& aText, double aDefault, const TFormatSettings& aSettings);

// Number texts bound for files, servers or SQL always use "." as the decimal
// point, whatever the user's locale: FloatToStr's form and StrToFloat's rules
// with ".".
QString FloatToStrInvariant(double aValue);
double StrToFloatInvariant(const QString& aText);
bool TryStrToFloatInvariant(const QString& aText, double& aValue);

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4). Raises EInvalidOp for
// NaN, an infinity or a value outside the 64-bit range.
std::int64_t Round(double aValue);
// The integer part toward zero; EInvalidOp as for Round.
std::int64_t Trunc(double aValue);
// The fractional part, with the sign of aValue (Frac(-1.25) = -0.25).
double Frac(double aValue);
// The integer part as a double (Int(-1.75) = -1).
double Int(double aValue);
