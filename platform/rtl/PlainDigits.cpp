#include "PlainDigits.h"

#include <algorithm>

namespace {

bool NeedsChange(QChar aChar) {
  if (aChar.unicode() < 0x80) return false;
  return IsBidiMark(aChar) || aChar.category() == QChar::Number_DecimalDigit;
}

}  // namespace

bool IsBidiMark(QChar aChar) {
  const char16_t c = aChar.unicode();
  return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString PlainDigitsText(const QString& aText) {
  if (std::none_of(aText.begin(), aText.end(), NeedsChange)) return aText;
  QString out;
  out.reserve(aText.size());
  for (const QChar c : aText) {
    if (!NeedsChange(c)) {
      out += c;
    } else if (!IsBidiMark(c)) {
      out += QChar(u'0' + c.digitValue());
    }
  }
  return out;
}
