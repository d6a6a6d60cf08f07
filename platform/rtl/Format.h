#pragma once

#include <platform/rtl/FormatSettings.h>

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <variant>

// One argument of Format: an integer, a floating-point number, a text or a
// pointer. Each specifier accepts only its kinds (d u x: integers; e f g n m:
// numbers; s: text; p: pointer); any other pairing raises EConvertError.
class FormatArg {
public:
  FormatArg(int aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(unsigned aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(long aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(long long aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(unsigned long aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(unsigned long long aValue) : mValue(static_cast<std::int64_t>(aValue)), mIntBits(sizeof aValue * 8) {}
  FormatArg(double aValue) : mValue(aValue) {}
  FormatArg(const QString& aValue) : mValue(aValue) {}
  FormatArg(const char16_t* aValue) : mValue(QString::fromUtf16(aValue)) {}
  FormatArg(const char* aValue) : mValue(QString::fromUtf8(aValue)) {}
  FormatArg(QChar aValue) : mValue(QString(aValue)) {}
  FormatArg(const void* aValue) : mValue(aValue) {}

  using Value = std::variant<std::int64_t, double, QString, const void*>;
  const Value& value() const { return mValue; }
  // The integer's width in bits as the caller passed it (32 or 64), so "%x"
  // and "%u" show a negative value in its own width's two's complement.
  int intBits() const { return mIntBits; }

private:
  Value mValue;
  int mIntBits = 64;
};

using FormatArgs = std::initializer_list<FormatArg>;

// The run-time library's Format: "%" [index ":"] ["-"] [width] ["." prec] type,
// with "*" for width or precision taken from the arguments and "%%" for a
// percent sign. Types: d u e f g n m p s x (upper or lower case). "%g" gives
// up to 15 significant digits; "%f", "%n" and "%m" default to two decimals
// ("%m" to the settings' currency decimals). Parses the format itself and
// never hands outside text to printf; a missing or mismatched argument or a
// bad specifier raises EConvertError naming the format.
QString Format(const QString& aFormat, FormatArgs aArgs);
QString Format(const QString& aFormat, FormatArgs aArgs, const TFormatSettings& aSettings);
