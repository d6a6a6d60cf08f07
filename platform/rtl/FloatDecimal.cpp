#include "FloatDecimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kMaxDigits = 18;

}  // namespace

TFloatDecimal FloatToDecimal(double aValue, int aPrecision, int aDecimals) {
  TFloatDecimal rec;
  if (std::isnan(aValue)) {
    rec.NaN = true;
    return rec;
  }
  rec.Negative = std::signbit(aValue);
  if (std::isinf(aValue)) {
    rec.Infinite = true;
    return rec;
  }
  if (aValue == 0) {
    rec.Negative = false;
    return rec;
  }
  const int precision = std::clamp(aPrecision, 1, kMaxDigits);

  // "d.ddddddddddddddddde[+-]x": 18 significant digits, exactly rounded.
  // Worked on in fixed buffers: exports format millions of values, and a
  // string here would cost an allocation each.
  char text[48];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(aValue), std::chars_format::scientific,
                                    kMaxDigits - 1);
  const char* const e = std::find(text, result.ptr, 'e');
  // A leading guard zero lets a round-up carry into a new leading digit.
  char digits[kMaxDigits + 2];
  std::size_t count = 0;
  digits[count++] = '0';
  for (const char* p = text; p < e; ++p)
    if (*p != '.') digits[count++] = *p;
  int exponent = 0;
  std::from_chars(*(e + 1) == '+' ? e + 2 : e + 1, result.ptr, exponent);
  exponent += 2;  // the point before the first digit, and the guard zero

  // Keep as many digits as both limits allow.
  const long long keep = std::min<long long>(precision, static_cast<long long>(exponent - 1) + aDecimals);
  if (keep < 0) {
    rec.Negative = false;
    return rec;
  }
  const std::size_t cut = static_cast<std::size_t>(keep) + 1;
  if (cut < count) {
    const bool roundUp = digits[cut] >= '5';
    count = cut;
    if (roundUp) {
      std::size_t i = cut;
      while (i-- > 0) {
        if (digits[i] == '9') {
          digits[i] = '0';
        } else {
          ++digits[i];
          break;
        }
      }
    }
  }
  std::size_t first = 0;
  if (digits[0] == '0') {
    first = 1;
    --exponent;
  }
  while (count > first && digits[count - 1] == '0') --count;
  if (count == first) {
    rec.Negative = false;
    return rec;
  }
  rec.Digits.assign(digits + first, count - first);
  rec.Exponent = exponent;
  return rec;
}
