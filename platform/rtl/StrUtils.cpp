#include "StrUtils.h"

#include "Exception.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool IsTrimmed(QChar c) { return c.unicode() <= 0x20; }

int Position(qsizetype aIndex) { return aIndex < 0 ? 0 : static_cast<int>(aIndex) + 1; }

// Collation of the default locale, one collator per thread (a collator is
// not safe to share).
const QCollator& CaseInsensitiveCollator() {
  thread_local QCollator collator;
  thread_local QString localeName;
  const QLocale locale;
  if (localeName != locale.name() || localeName.isEmpty()) {
    collator = QCollator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    localeName = locale.name();
  }
  return collator;
}

// Parses the integer forms StrToInt accepts into a magnitude and a sign;
// false for bad syntax or a magnitude above aLimit.
bool ParseInteger(const QString& aText, bool& aNegative, std::uint64_t& aMagnitude, bool& aHex,
                  std::uint64_t aLimit) {
  qsizetype i = 0;
  const qsizetype n = aText.size();
  auto at = [&](qsizetype k) { return k < n ? aText[k].unicode() : char16_t(0); };
  while (at(i) == u' ') ++i;
  aNegative = false;
  if (at(i) == u'+' || at(i) == u'-') aNegative = aText[i++] == u'-';
  aHex = false;
  if (at(i) == u'$' || at(i) == u'x' || at(i) == u'X') {
    aHex = true;
    ++i;
  } else if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
    aHex = true;
    i += 2;
  }
  const std::uint64_t base = aHex ? 16 : 10;
  const qsizetype start = i;
  aMagnitude = 0;
  for (; i < n; ++i) {
    const char16_t c = aText[i].unicode();
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (aHex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (aHex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    if (aMagnitude > (aLimit - digit) / base) return false;
    aMagnitude = aMagnitude * base + digit;
  }
  return i > start;
}

template <typename T>
bool TryParse(const QString& aText, T& aValue) {
  using Unsigned = std::make_unsigned_t<T>;
  bool negative = false;
  bool hex = false;
  std::uint64_t magnitude = 0;
  const std::uint64_t limit = std::numeric_limits<Unsigned>::max();
  if (!ParseInteger(aText, negative, magnitude, hex, limit)) return false;
  const std::uint64_t positiveLimit = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
  if (!hex && magnitude > positiveLimit + (negative ? 1 : 0)) return false;
  // Hex fills the unsigned range and wraps into the signed one.
  const Unsigned bits = static_cast<Unsigned>(magnitude);
  aValue = static_cast<T>(negative ? static_cast<Unsigned>(0 - bits) : bits);
  return true;
}

[[noreturn]] void InvalidInteger(const QString& aText) {
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(aText));
}

}  // namespace

QString Trim(const QString& aText) {
  qsizetype first = 0;
  qsizetype last = aText.size();
  while (first < last && IsTrimmed(aText[first])) ++first;
  while (last > first && IsTrimmed(aText[last - 1])) --last;
  return aText.mid(first, last - first);
}

QString TrimLeft(const QString& aText) {
  qsizetype first = 0;
  while (first < aText.size() && IsTrimmed(aText[first])) ++first;
  return aText.mid(first);
}

QString TrimRight(const QString& aText) {
  qsizetype last = aText.size();
  while (last > 0 && IsTrimmed(aText[last - 1])) --last;
  return aText.left(last);
}

QString UpperCase(const QString& aText) {
  QString result = aText;
  for (QChar& c : result) c = QChar(AsciiUpper(c.unicode()));
  return result;
}

QString LowerCase(const QString& aText) {
  QString result = aText;
  for (QChar& c : result) c = QChar(AsciiLower(c.unicode()));
  return result;
}

namespace {

// Imports and key tables change the case of every name; most are plain
// ASCII, where the mapping is [aFrom, aFrom + 25] shifted alone and
// Unicode's tables are not needed. Anything else (special casings such as
// U+00DF included) takes Qt's full mapping, aFull. Unchanged text comes
// back shared, as Qt's does.
template <class TFull>
QString AsciiShiftOr(const QString& aText, char16_t aFrom, TFull aFull) {
  const char16_t* const text = reinterpret_cast<const char16_t*>(aText.utf16());
  const qsizetype size = aText.size();
  const auto shifted = [aFrom](char16_t c) { return c >= aFrom && c <= aFrom + 25; };
  bool changes = false;
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) return aFull(aText);
    changes = changes || shifted(c);
  }
  if (!changes) return aText;
  const char16_t delta = u'a' - u'A';
  QString result(size, Qt::Uninitialized);
  char16_t* const out = reinterpret_cast<char16_t*>(result.data());
  for (qsizetype i = 0; i < size; ++i) {
    const char16_t c = text[i];
    out[i] = !shifted(c) ? c : static_cast<char16_t>(aFrom == u'a' ? c - delta : c + delta);
  }
  return result;
}

}  // namespace

QString AnsiUpperCase(const QString& aText) {
  return AsciiShiftOr(aText, u'a', [](const QString& aFull) { return aFull.toUpper(); });
}
QString AnsiLowerCase(const QString& aText) {
  return AsciiShiftOr(aText, u'A', [](const QString& aFull) { return aFull.toLower(); });
}
QString AnsiCaseFold(const QString& aText) {
  return AsciiShiftOr(aText, u'A', [](const QString& aFull) { return aFull.toCaseFolded(); });
}

int CompareStr(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive); }

int CompareText(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const int d = AsciiUpper(a[i].unicode()) - AsciiUpper(b[i].unicode());
    if (d != 0) return d;
  }
  return static_cast<int>(a.size() - b.size());
}

bool SameText(const QString& a, const QString& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int AnsiCompareText(const QString& a, const QString& b) { return CaseInsensitiveCollator().compare(a, b); }

bool AnsiSameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

int Pos(const QString& aSub, const QString& aText) { return PosEx(aSub, aText, 1); }

int PosEx(const QString& aSub, const QString& aText, int aOffset) {
  if (aSub.isEmpty() || aOffset < 1 || aOffset > aText.size()) return 0;
  return Position(aText.indexOf(aSub, aOffset - 1));
}

QString Copy(const QString& aText, int aIndex, int aCount) {
  const qsizetype start = std::max(aIndex, 1) - 1;
  if (aCount <= 0 || start >= aText.size()) return {};
  return aText.mid(start, aCount);
}

void Delete(QString& aText, int aIndex, int aCount) {
  if (aIndex < 1 || aIndex > aText.size() || aCount <= 0) return;
  aText.remove(aIndex - 1, aCount);
}

void Insert(const QString& aSub, QString& aText, int aIndex) {
  const qsizetype at = std::clamp<qsizetype>(aIndex - 1, 0, aText.size());
  aText.insert(at, aSub);
}

QString StringReplace(const QString& aText, const QString& aOld, const QString& aNew,
                      TReplaceFlags aFlags) {
  if (aOld.isEmpty()) return aText;
  const Qt::CaseSensitivity cs = aFlags.testFlag(rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (aFlags.testFlag(rfReplaceAll)) return QString(aText).replace(aOld, aNew, cs);
  const qsizetype at = aText.indexOf(aOld, 0, cs);
  if (at < 0) return aText;
  return QString(aText).replace(at, aOld.size(), aNew);
}

QString ConcatExact(std::initializer_list<QStringView> aParts) {
  qsizetype length = 0;
  for (const QStringView part : aParts) length += part.size();
  QString text;
  text.reserve(length);
  for (const QStringView part : aParts) text.append(part);
  return text;
}

QString QuotedStr(const QString& aText) { return AnsiQuotedStr(aText, u'\''); }

QString AnsiQuotedStr(const QString& aText, QChar aQuote) {
  QString doubled = aText;
  doubled.replace(aQuote, QString(2, aQuote));
  return aQuote + doubled + aQuote;
}

QString AnsiDequotedStr(const QString& aText, QChar aQuote) {
  if (aText.isEmpty() || aText[0] != aQuote) return aText;
  QString result;
  for (qsizetype i = 1; i < aText.size(); ++i) {
    if (aText[i] == aQuote) {
      if (i + 1 < aText.size() && aText[i + 1] == aQuote) {
        result += aQuote;
        ++i;
        continue;
      }
      break;
    }
    result += aText[i];
  }
  return result.isEmpty() ? aText : result;
}

QString IntToStr(std::int64_t aValue) { return QString::number(aValue); }

QString IntToHex(int aValue, int aDigits) {
  const QString hex = QString::number(static_cast<std::uint32_t>(aValue), 16).toUpper();
  return QString(std::max<qsizetype>(0, aDigits - hex.size()), u'0') + hex;
}

QString IntToHex(std::int64_t aValue, int aDigits) {
  const QString hex = QString::number(static_cast<std::uint64_t>(aValue), 16).toUpper();
  return QString(std::max<qsizetype>(0, aDigits - hex.size()), u'0') + hex;
}

bool TryStrToInt(const QString& aText, int& aValue) { return TryParse(aText, aValue); }

bool TryStrToInt64(const QString& aText, std::int64_t& aValue) { return TryParse(aText, aValue); }

int StrToInt(const QString& aText) {
  int value = 0;
  if (!TryStrToInt(aText, value)) InvalidInteger(aText);
  return value;
}

std::int64_t StrToInt64(const QString& aText) {
  std::int64_t value = 0;
  if (!TryStrToInt64(aText, value)) InvalidInteger(aText);
  return value;
}

bool TryDecimalStrToInt(const QString& aText, int& aValue) {
  const QString text = aText.trimmed();
  const qsizetype first = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
  if (first == text.size()) return false;
  for (qsizetype i = first; i < text.size(); ++i)
    if (text[i] < u'0' || text[i] > u'9') return false;
  return TryStrToInt(text, aValue);
}

int DecimalStrToInt(const QString& aText) {
  int value = 0;
  if (!TryDecimalStrToInt(aText, value)) InvalidInteger(aText);
  return value;
}

int StrToIntDef(const QString& aText, int aDefault) {
  int value = 0;
  return TryStrToInt(aText, value) ? value : aDefault;
}

std::int64_t StrToInt64Def(const QString& aText, std::int64_t aDefault) {
  std::int64_t value = 0;
  return TryStrToInt64(aText, value) ? value : aDefault;
}

int LastDelimiter(const QString& aDelimiters, const QString& aText) {
  for (qsizetype i = aText.size(); i-- > 0;)
    if (aDelimiters.contains(aText[i])) return static_cast<int>(i) + 1;
  return 0;
}

bool IsDelimiter(const QString& aDelimiters, const QString& aText, int aIndex) {
  if (aIndex < 1 || aIndex > aText.size()) return false;
  return aDelimiters.contains(aText[aIndex - 1]);
}

QString StringOfChar(QChar aChar, int aCount) { return aCount > 0 ? QString(aCount, aChar) : QString(); }

QString LeftStr(const QString& aText, int aCount) { return aCount > 0 ? aText.left(aCount) : QString(); }

QString RightStr(const QString& aText, int aCount) { return aCount > 0 ? aText.right(aCount) : QString(); }

bool ContainsText(const QString& aText, const QString& aSubText) {
  return aText.contains(aSubText, Qt::CaseInsensitive);
}

bool StartsText(const QString& aSubText, const QString& aText) {
  return aText.startsWith(aSubText, Qt::CaseInsensitive);
}

bool EndsText(const QString& aSubText, const QString& aText) {
  return aText.endsWith(aSubText, Qt::CaseInsensitive);
}
