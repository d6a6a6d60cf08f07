// The type tables of expression values and the small mapping functions that
// other subsystems use to turn names and data-set field types into them.

#include "qvExprValue.h"

#include <foundation/qvStrings.h>
#include <platform/rtl/StrUtils.h>

#include <array>
#include <string_view>

namespace {

constexpr std::array<const char*, ExprTypeCount> kTypeNames = {
    "NA", "Number", "String", "XML", "Date", "Boolean", "Unknown"};
constexpr std::array<const char*, ExprTypeCount> kTypeLetters = {
    "NA", "n", "s", "x", "d", "b", "Unknown"};

int Ordinal(TqvExprType aType) { return static_cast<int>(aType); }

// Matches aText against a table the way the type names are matched: upper
// case (ASCII) on both sides, last match wins, Unknown without one.
TqvExprType MatchTable(const std::array<const char*, ExprTypeCount>& aTable,
                       const QString& aText) {
  TqvExprType result = TqvExprType::Unknown;
  for (int i = 0; i < ExprTypeCount; ++i) {
    if (SameText(aText, QLatin1String(aTable[i]))) result = static_cast<TqvExprType>(i);
  }
  return result;
}

// Expression type of each data-set field type, by its ordinal.
constexpr TqvExprType S = TqvExprType::Str;
constexpr TqvExprType N = TqvExprType::Num;
constexpr TqvExprType B = TqvExprType::Bool;
constexpr TqvExprType D = TqvExprType::Date;
constexpr TqvExprType U = TqvExprType::Unknown;
constexpr std::array<TqvExprType, 52> kFieldTypes = {
    S,  // 0 ftUnknown
    S,  // 1 ftString
    N,  // 2 ftSmallint
    N,  // 3 ftInteger
    N,  // 4 ftWord
    B,  // 5 ftBoolean
    N,  // 6 ftFloat
    N,  // 7 ftCurrency
    N,  // 8 ftBCD
    D,  // 9 ftDate
    D,  // 10 ftTime
    D,  // 11 ftDateTime
    U,  // 12 ftBytes
    U,  // 13 ftVarBytes
    N,  // 14 ftAutoInc
    U,  // 15 ftBlob
    S,  // 16 ftMemo
    U,  // 17 ftGraphic
    S,  // 18 ftFmtMemo
    U,  // 19 ftParadoxOle
    U,  // 20 ftDBaseOle
    U,  // 21 ftTypedBinary
    U,  // 22 ftCursor
    S,  // 23 ftFixedChar
    S,  // 24 ftWideString
    N,  // 25 ftLargeint
    U,  // 26 ftADT
    U,  // 27 ftArray
    U,  // 28 ftReference
    U,  // 29 ftDataSet
    U,  // 30 ftOraBlob
    S,  // 31 ftOraClob
    U,  // 32 ftVariant
    U,  // 33 ftInterface
    U,  // 34 ftIDispatch
    S,  // 35 ftGuid
    S,  // 36 ftTimeStamp (stays text)
    S,  // 37 ftFMTBcd (stays text)
    S,  // 38 ftFixedWideChar
    S,  // 39 ftWideMemo
    S,  // 40 ftOraTimeStamp
    S,  // 41 ftOraInterval
    N,  // 42 ftLongWord
    N,  // 43 ftShortint
    N,  // 44 ftByte
    N,  // 45 ftExtended
    U,  // 46 ftConnection
    U,  // 47 ftParams
    U,  // 48 ftStream
    S,  // 49 ftTimeStampOffset
    U,  // 50 ftObject
    N,  // 51 ftSingle
};

}  // namespace

QString ExprTypeNames(TqvExprType aType) { return QString::fromLatin1(kTypeNames.at(Ordinal(aType))); }

QString ExprTypeLetters(TqvExprType aType) {
  return QString::fromLatin1(kTypeLetters.at(Ordinal(aType)));
}

TqvExprType StrToExprType(const QString& aName) { return MatchTable(kTypeNames, aName); }

TqvExprType LetterToExprType(const QString& aLetter) { return MatchTable(kTypeLetters, aLetter); }

// One pass with a table of the name set: a lookup text may be tens of
// megabytes, and searching the set for each of its characters cost
// seconds. The same as replacing each blank by "_" and then each character
// (UTF-16 unit) outside the set by "~".
QString MakeIdentifierName(const QString& aText) {
  static const std::array<bool, 128> kInNameSet = [] {
    std::array<bool, 128> set{};
    for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ@[{~_0123456789]}.~"))
      set[static_cast<unsigned char>(c)] = true;
    return set;
  }();
  QString name(aText.size(), Qt::Uninitialized);
  QChar* out = name.data();
  for (const QChar c : aText) {
    const char16_t u = c.unicode();
    *out++ = u == u' ' ? u'_' : (u < 128 && kInNameSet[u]) ? c : QChar(u'~');
  }
  return name;
}

TqvExprType FieldTypeToExprType(int aFieldType) {
  if (aFieldType < 0 || aFieldType >= static_cast<int>(kFieldTypes.size())) {
    return TqvExprType::Unknown;
  }
  return kFieldTypes[static_cast<std::size_t>(aFieldType)];
}
