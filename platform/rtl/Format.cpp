// Format: a hand-written parser for the run-time library's specifiers, so
// that no outside text ever reaches printf and every argument is checked
// against its specifier.

#include "Format.h"

#include "Exception.h"
#include "FloatConv.h"
#include "FormatSpec.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The precision that keeps FloatToStrF's fixed forms from switching to
// exponent form. in-step: FloatToStrF precision 9999
constexpr int kNoFallback = 9999;

class Formatter {
public:
  Formatter(const QString& aFormat, FormatArgs aArgs, const TFormatSettings& aSettings)
      : mFormat(aFormat), mArgs(aArgs), mSettings(aSettings) {}

  QString Run() {
    QString out;
    out.reserve(mFormat.size() + 16);
    while (mPos < mFormat.size()) {
      const qsizetype percent = mFormat.indexOf(u'%', mPos);
      if (percent < 0) {
        out += QStringView(mFormat).mid(mPos);
        break;
      }
      out += QStringView(mFormat).mid(mPos, percent - mPos);
      mPos = percent + 1;
      if (Peek() == u'%') {
        out += u'%';
        ++mPos;
        continue;
      }
      out += Specifier();
    }
    return out;
  }

private:
  [[noreturn]] void Invalid() const {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(mFormat));
  }

  QChar Peek() const { return mPos < mFormat.size() ? mFormat[mPos] : QChar(); }

  const FormatArg& NextFormatArg() {
    if (mArgIndex < 0 || mArgIndex >= static_cast<qsizetype>(mArgs.size()))
      throw EConvertError(QStringLiteral("No argument for format '%1'").arg(mFormat));
    return mArgs.begin()[mArgIndex++];
  }

  const FormatArg::Value& NextArg() { return NextFormatArg().value(); }

  // The integer as an unsigned number of the width it was passed with.
  std::uint64_t UnsignedArg() {
    const FormatArg& arg = NextFormatArg();
    const auto* i = std::get_if<std::int64_t>(&arg.value());
    if (!i) Invalid();
    const auto bits = static_cast<std::uint64_t>(*i);
    return arg.intBits() < 64 ? bits & ((std::uint64_t{1} << arg.intBits()) - 1) : bits;
  }

  std::int64_t IntArg() {
    const auto& value = NextArg();
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    Invalid();
  }

  double FloatArg() {
    const auto& value = NextArg();
    if (const auto* d = std::get_if<double>(&value)) return *d;
    Invalid();
  }

  // "%" [index ":"] ["-"] [width] ["." prec] type, with mPos after the "%".
  QString Specifier() {
    const TFormatSpecHooks hooks{[this] { return IntArg(); },
                                 [this](int aIndex) { mArgIndex = aIndex; }};
    const auto spec = ScanFormatSpec(mFormat, mPos, hooks);
    if (!spec) Invalid();
    QString text = Convert(spec->Type, spec->Precision);
    if (spec->Width > text.size()) {
      const QString fill(spec->Width - text.size(), u' ');
      text = spec->LeftJustify ? text + fill : fill + text;
    }
    return text;
  }

  static QString ZeroPad(const QString& aDigits, int aPrecision) {
    return QString(std::max<qsizetype>(0, aPrecision - aDigits.size()), u'0') + aDigits;
  }

  QString Convert(char16_t aType, int aPrecision) {
    switch (aType) {
      case u'D': {
        const std::int64_t value = IntArg();
        const auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const QString digits = ZeroPad(QString::number(magnitude), aPrecision);
        return value < 0 ? u'-' + digits : digits;
      }
      case u'U': return ZeroPad(QString::number(UnsignedArg()), aPrecision);
      case u'X': return ZeroPad(QString::number(UnsignedArg(), 16).toUpper(), aPrecision);
      case u'E': return FloatToStrF(FloatArg(), ffExponent, aPrecision < 0 ? 15 : aPrecision, 3, mSettings);
      case u'G': return FloatToStrF(FloatArg(), ffGeneral, aPrecision < 0 ? 15 : aPrecision, 3, mSettings);
      case u'F': return FloatToStrF(FloatArg(), ffFixed, kNoFallback, aPrecision < 0 ? 2 : aPrecision, mSettings);
      case u'N': return FloatToStrF(FloatArg(), ffNumber, kNoFallback, aPrecision < 0 ? 2 : aPrecision, mSettings);
      case u'M':
        return FloatToStrF(FloatArg(), ffCurrency, kNoFallback,
                           aPrecision < 0 ? mSettings.CurrencyDecimals : aPrecision, mSettings);
      case u'S': {
        const auto& value = NextArg();
        const auto* text = std::get_if<QString>(&value);
        if (!text) Invalid();
        return aPrecision >= 0 ? text->left(aPrecision) : *text;
      }
      case u'P': {
        const auto& value = NextArg();
        const auto* pointer = std::get_if<const void*>(&value);
        if (!pointer) Invalid();
        return ZeroPad(QString::number(reinterpret_cast<quintptr>(*pointer), 16).toUpper(),
                       static_cast<int>(2 * sizeof(void*)));
      }
      default: Invalid();
    }
  }

  const QString& mFormat;
  const FormatArgs mArgs;  // the caller's list outlives the formatter
  const TFormatSettings& mSettings;
  qsizetype mPos = 0;
  qsizetype mArgIndex = 0;
};

}  // namespace

namespace {

// Digits or "*"; -1 when neither is there, std::nullopt above the limit.
std::optional<int> ScanNumber(QStringView aFormat, qsizetype& aPos, const TFormatSpecHooks& aHooks) {
  if (aPos < aFormat.size() && aFormat[aPos] == u'*') {
    ++aPos;
    const std::int64_t value = aHooks.StarArg();
    if (value > kFormatMaxWidth) return std::nullopt;
    return value < 0 ? -1 : static_cast<int>(value);
  }
  if (aPos >= aFormat.size() || aFormat[aPos] < u'0' || aFormat[aPos] > u'9') return -1;
  std::int64_t value = 0;
  while (aPos < aFormat.size() && aFormat[aPos] >= u'0' && aFormat[aPos] <= u'9') {
    value = value * 10 + (aFormat[aPos].unicode() - u'0');
    if (value > kFormatMaxWidth) return std::nullopt;
    ++aPos;
  }
  return static_cast<int>(value);
}

}  // namespace

std::optional<TFormatSpec> ScanFormatSpec(QStringView aFormat, qsizetype& aPos,
                                          const TFormatSpecHooks& aHooks) {
  const auto peek = [&] { return aPos < aFormat.size() ? aFormat[aPos] : QChar(); };
  TFormatSpec spec;
  auto number = ScanNumber(aFormat, aPos, aHooks);
  if (!number) return std::nullopt;
  if (*number >= 0 && peek() == u':') {
    aHooks.SetArgIndex(*number);
    ++aPos;
    number = ScanNumber(aFormat, aPos, aHooks);
    if (!number) return std::nullopt;
  }
  if (*number < 0 && peek() == u'-') {
    spec.LeftJustify = true;
    ++aPos;
    number = ScanNumber(aFormat, aPos, aHooks);
    if (!number) return std::nullopt;
  }
  spec.Width = *number;
  if (peek() == u'.') {
    ++aPos;
    const auto precision = ScanNumber(aFormat, aPos, aHooks);
    if (!precision) return std::nullopt;
    spec.Precision = std::max(0, *precision);
  }
  if (aPos >= aFormat.size()) return std::nullopt;
  spec.Type = aFormat[aPos++].toUpper().unicode();
  return spec;
}

QString Format(const QString& aFormat, FormatArgs aArgs) {
  return Format(aFormat, aArgs, DefaultFormatSettings());
}

QString Format(const QString& aFormat, FormatArgs aArgs, const TFormatSettings& aSettings) {
  return Formatter(aFormat, aArgs, aSettings).Run();
}
