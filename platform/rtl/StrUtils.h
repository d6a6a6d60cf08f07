#pragma once

#include <QFlags>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <initializer_list>

// String helpers with the run-time library's rules. Positions are 1-based
// and 0 means "not found"; lengths and positions count UTF-16 code units.
// "Ansi" routines follow the locale (Unicode case rules, collation of the
// default QLocale); the others change and compare only ASCII a-z/A-Z.

// Remove every character <= U+0020 (blanks and control characters).
QString Trim(const QString& aText);
QString TrimLeft(const QString& aText);
QString TrimRight(const QString& aText);

QString UpperCase(const QString& aText);  // ASCII a-z only
QString LowerCase(const QString& aText);  // ASCII A-Z only
QString AnsiUpperCase(const QString& aText);
QString AnsiLowerCase(const QString& aText);
QString AnsiCaseFold(const QString& aText);  // Unicode case folding, for keys

// Ordinal comparisons: < 0, 0 or > 0. The Text forms ignore ASCII case only.
int CompareStr(const QString& a, const QString& b);
int CompareText(const QString& a, const QString& b);
bool SameText(const QString& a, const QString& b);
// Locale collation ignoring case (and, like the platform, case variants of
// non-ASCII letters).
int AnsiCompareText(const QString& a, const QString& b);
bool AnsiSameText(const QString& a, const QString& b);

// 0 when aSub is empty or absent.
int Pos(const QString& aSub, const QString& aText);
// Search from aOffset (1-based); 0 when aOffset < 1 or beyond the text.
int PosEx(const QString& aSub, const QString& aText, int aOffset = 1);
// aCount characters from aIndex; aIndex < 1 counts as 1, a count running
// past the end stops there, aCount <= 0 gives "".
QString Copy(const QString& aText, int aIndex, int aCount);
// Removes aCount characters from aIndex; nothing when aIndex is outside
// 1..length or aCount <= 0.
void Delete(QString& aText, int aIndex, int aCount);
// Inserts before aIndex; aIndex < 1 inserts at the start, beyond the end
// appends.
void Insert(const QString& aSub, QString& aText, int aIndex);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
Q_DECLARE_FLAGS(TReplaceFlags, TReplaceFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplaceFlags)
// The first (or every) occurrence of aOld replaced; rfIgnoreCase uses the
// locale's case rules. An empty aOld changes nothing.
QString StringReplace(const QString& aText, const QString& aOld, const QString& aNew,
                      TReplaceFlags aFlags);

// The text between aQuote characters with inner ones doubled.
QString QuotedStr(const QString& aText);  // with '
QString AnsiQuotedStr(const QString& aText, QChar aQuote);
// The inverse of AnsiQuotedStr: the text up to the closing quote with doubled
// quotes made single (to the end when there is no closing quote). Returns
// aText unchanged when it does not start with aQuote or the result is empty.
QString AnsiDequotedStr(const QString& aText, QChar aQuote);

QString IntToStr(std::int64_t aValue);
// Upper-case hex with at least aDigits digits; a negative value shows the
// two's complement of its own width (IntToHex(-1, 1) = "FFFFFFFF").
QString IntToHex(int aValue, int aDigits);
QString IntToHex(std::int64_t aValue, int aDigits);

// Leading blanks, a sign, then decimal digits or hex after "$", "0x" or "x"
// (any case); nothing may follow. Hex may fill the type's unsigned range
// ("$FFFFFFFF" = -1); a decimal value outside the range is not valid.
// StrToInt and StrToInt64 raise EConvertError "'text' is not a valid integer
// value".
int StrToInt(const QString& aText);
std::int64_t StrToInt64(const QString& aText);
bool TryStrToInt(const QString& aText, int& aValue);
bool TryStrToInt64(const QString& aText, std::int64_t& aValue);
// A whole number as a user types it: blanks before and after, a sign, then
// decimal digits only: no hex ("$10", "0x1A"), no separators ("2,5", "1.000").
// DecimalStrToInt raises EConvertError "'text' is not a valid integer value".
bool TryDecimalStrToInt(const QString& aText, int& aValue);
int DecimalStrToInt(const QString& aText);
int StrToIntDef(const QString& aText, int aDefault);
std::int64_t StrToInt64Def(const QString& aText, std::int64_t aDefault);

// The last position of any character of aDelimiters; 0 when none.
int LastDelimiter(const QString& aDelimiters, const QString& aText);
// True when the character at aIndex (1-based) is one of aDelimiters; false
// for a position outside the text.
bool IsDelimiter(const QString& aDelimiters, const QString& aText, int aIndex);

// The texts one after the other, in a string of exactly their length:
// operator+ leaves room to grow, up to twice the length of a long text.
QString ConcatExact(std::initializer_list<QStringView> aParts);

QString StringOfChar(QChar aChar, int aCount);  // "" for aCount <= 0
QString LeftStr(const QString& aText, int aCount);
QString RightStr(const QString& aText, int aCount);

// Case-insensitive by the locale's rules. Mind the argument orders.
bool ContainsText(const QString& aText, const QString& aSubText);
bool StartsText(const QString& aSubText, const QString& aText);
bool EndsText(const QString& aSubText, const QString& aText);
