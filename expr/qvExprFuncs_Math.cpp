#include "qvExprFuncs_Math.h"

#include <foundation/qvMathCalc.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_Math>;

std::atomic<int> gDebugCounter{0};

TqvExprValue* Arg(TqvExprFunctionCall* aCall, int aIndex) { return aCall->getParameter(aIndex); }

double NumberArg(TqvExprFunctionCall* aCall, int aIndex, bool& aIsNull) {
  return Arg(aCall, aIndex)->NumberFrom(*aCall, aIsNull);
}

// Rounds halves to even; a result outside 32 bits raises.
int RoundToInt(double aValue) {
  if (!(aValue > -2147483648.5 && aValue < 2147483647.5)) throw ERangeError(QStringLiteral("Integer range check"));
  const std::int64_t rounded = Round(aValue);
  if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max()) {
    throw ERangeError(QStringLiteral("Integer range check"));
  }
  return static_cast<int>(rounded);
}

void SetNumber(TqvExprFunctionCall* aCall, double aValue, bool aIsNull = false) {
  aCall->SetExprValue(aValue, aIsNull, TqvExprType::Num);
}

// Over the non-null arguments; null when all are null.
template <class Fold>
void FoldNumbers(TqvExprFunctionCall* aCall, double aStart, Fold aFold, bool aAverage = false) {
  double result = aStart;
  int count = 0;
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) {
    bool isNull = false;
    const double value = NumberArg(aCall, i, isNull);
    if (isNull) continue;
    result = aFold(result, value);
    ++count;
  }
  if (count == 0) return SetNumber(aCall, 0.0, true);
  SetNumber(aCall, aAverage ? SafeDivide(result, count) : result);
}

}  // namespace

void TqvExprFuncs_Math::ResetDebugCounter() { gDebugCounter = 0; }

void TqvExprFuncs_Math::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_Math;
  const auto n = TqvExprType::Num;
  const std::array<Def, 24> defs = {{
      {QStringLiteral("ABS"), n, QStringLiteral("n"), false, Method<&T::FuncAbs>, QStringLiteral("Abs( aNumber )"),
       QStringLiteral("Returns the absolute value of aNumber")},
      {QStringLiteral("ADD"), n, QStringLiteral("n+"), true, Method<&T::FuncAdd>,
       QStringLiteral("Add( aNumber1, aNumber2,... )"),
       QStringLiteral("Returns sum of all numeric values")},
      {QStringLiteral("AVG"), n, QStringLiteral("n+"), true, Method<&T::FuncAvg>,
       QStringLiteral("Avg( aNumber1, aNumber2,... )"),
       QStringLiteral("Returns average of all numeric values")},
      {QStringLiteral("B_NOT"), n, QStringLiteral("n"), false, Method<&T::FuncBNot>,
       QStringLiteral("B_Not( aNumber1 )"),
       QStringLiteral("Binary NOT operation: NOT aNumber1")},
      {QStringLiteral("B_AND"), n, QStringLiteral("nn"), false, Method<&T::FuncBAnd>,
       QStringLiteral("B_And( aNumber1, aNumber2 )"),
       QStringLiteral("Binary AND operation: aNumber1 AND aNumber2 ")},
      {QStringLiteral("B_OR"), n, QStringLiteral("nn"), false, Method<&T::FuncBOr>,
       QStringLiteral("B_Or( aNumber1, aNumber2 )"),
       QStringLiteral("Binary OR operation: aNumber1 OR aNumber2 ")},
      {QStringLiteral("B_XOR"), n, QStringLiteral("nn"), false, Method<&T::FuncBXor>,
       QStringLiteral("B_Xor( aNumber1, aNumber2 )"),
       QStringLiteral("Binary XOR operation: aNumber1 XOR aNumber2 ")},
      {QStringLiteral("B_SHL"), n, QStringLiteral("nn"), false, Method<&T::FuncBShl>,
       QStringLiteral("B_SHL( aNumber1, aNumber2 )"),
       QStringLiteral("Binary Shift left operation: aNumber1 SHL aNumber2 ")},
      {QStringLiteral("B_SHR"), n, QStringLiteral("nn"), false, Method<&T::FuncBShr>,
       QStringLiteral("B_SHR( aNumber1, aNumber2 )"),
       QStringLiteral("Binary Shift right operation: aNumber1 SHR aNumber2 ")},
      {QStringLiteral("B_LOB"), n, QStringLiteral("n"), false, Method<&T::FuncBLob>,
       QStringLiteral("B_LOB( aNumber1 )"),
       QStringLiteral("Binary low order bit ")},
      {QStringLiteral("B_HOB"), n, QStringLiteral("n"), false, Method<&T::FuncBHob>,
       QStringLiteral("B_HOB( aNumber1 )"),
       QStringLiteral("Binary high order bit ")},
      {QStringLiteral("INRANGE"), TqvExprType::Bool, QStringLiteral("nnn"), true, Method<&T::FuncInRange>,
       QStringLiteral("InRange( aNumber, aNumber2, aNumber3 )"),
       QStringLiteral("Returns true if aNumber >= aNumber2 and aNumber <= aNumber3")},
      {QStringLiteral("MAX"), n, QStringLiteral("n+"), true, Method<&T::FuncMax>,
       QStringLiteral("Max( aNumber1, aNumber2,... )"),
       QStringLiteral("Returns maximum value in list of numeric values")},
      {QStringLiteral("MIN"), n, QStringLiteral("n+"), true, Method<&T::FuncMin>,
       QStringLiteral("Min( aNumber1, aNumber2,... )"),
       QStringLiteral("Returns minimum value in list of numeric values")},
      {QStringLiteral("MOD"), n, QStringLiteral("nn"), false, Method<&T::FuncMod>,
       QStringLiteral("Mod( aNumber1, aNumber2 )"),
       QStringLiteral("Divides aNumber1 by aNumber2 and returns only the remainder as result.")},
      {QStringLiteral("RANDOM"), n, QStringLiteral("nn"), false, Method<&T::FuncRandom>,
       QStringLiteral("Random( aNumber1, aNumber2 )"), QStringLiteral("Returns a random number between aNumber1 and aNumber2")},
      {QStringLiteral("ROUND"), n, QStringLiteral("n"), false, Method<&T::FuncRound>,
       QStringLiteral("Round( aNumber )"),
       QStringLiteral("Returns the rounded value of aNumber")},
      {QStringLiteral("SQR"), n, QStringLiteral("n+"), false, Method<&T::FuncSqr>, QStringLiteral("SQR( aNumber )"),
       QStringLiteral("Returns the square of the specified number")},
      {QStringLiteral("DEBUGCOUNTER"), n, QStringLiteral("n"), false, Method<&T::FuncDebugCounter>,
       QStringLiteral("Counter( aNumber )"),
       QStringLiteral("Returns an new incremented number after each call starting with aNumber")},
      {QStringLiteral("BoolAsInt"), n, QStringLiteral("b"), false, Method<&T::FuncBoolAsInt>,
       QStringLiteral("BoolAsInt( aBool )"),
       QStringLiteral("Returns 1 if aBool is true and 0 if aBool is false")},
      {QStringLiteral("TrueFalseAsInt"), n, QStringLiteral("s"), false, Method<&T::FuncTrueFalseAsInt>,
       QStringLiteral("TrueFalseAsInt( aString )"), QStringLiteral("Returns 1 if aString is \"true\" otherwise 0")},
      {QStringLiteral("PointInPolygonStr"), TqvExprType::Bool, QStringLiteral("nns"), true,
       Method<&T::FuncPointInPolygonStr>,
       QStringLiteral("PointInPolygonStr( aX, aY, aPolygon )"),
       QStringLiteral("Returns true if aX, aY falls within the polygon defined by the string aPolygon. \"x,y x,y x,y "
                      "x,y ...\"")},
      {QStringLiteral("ParseDMStoDecimal"), n, QStringLiteral("s"), false, Method<&T::FuncParseDMStoDecimal>,
       QStringLiteral("ParseDMStoDecimal( DMSstring )"),
       QStringLiteral("Returns the decimal latitude value for N50\u00B040'46.461? or 50\u00B040'46.461?N")},
      {QStringLiteral("DMStoDecimal"), n, QStringLiteral("nnn"), false, Method<&T::FuncDMStoDecimal>,
       QStringLiteral("DMStoDecimal( Degrees, Minutes, Seconds )"), QStringLiteral("Returns the decimal latitude value")},
  }};
  for (std::size_t i = 0; i < defs.size(); ++i) {
    RegisterDef(aToList, i < 22 ? QStringLiteral("UTILITY.MATH") : QStringLiteral("UTILITY.GIS"), defs[i]);
  }
}

void TqvExprFuncs_Math::FuncAbs(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = NumberArg(aCall, 1, isNull);
  SetNumber(aCall, std::fabs(value), isNull);
}

void TqvExprFuncs_Math::FuncAdd(TqvExprFunctionCall* aCall) {
  FoldNumbers(aCall, 0.0, [](double a, double b) { return a + b; });
}

void TqvExprFuncs_Math::FuncAvg(TqvExprFunctionCall* aCall) {
  FoldNumbers(aCall, 0.0, [](double a, double b) { return a + b; }, true);
}

template <class Operation>
void TqvExprFuncs_Math::Bitwise(TqvExprFunctionCall* aCall, Operation aOperation) {
  bool isNull1 = false;
  bool isNull2 = false;
  const int a = Arg(aCall, 1)->GetExprinteger(isNull1);
  const int b = Arg(aCall, 2)->GetExprinteger(isNull2);
  if (aCall->HasError()) return;
  const auto result = static_cast<std::int32_t>(aOperation(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)));
  SetNumber(aCall, result, isNull1 || isNull2);
}

void TqvExprFuncs_Math::FuncBNot(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int value = Arg(aCall, 1)->GetExprinteger(isNull);
  SetNumber(aCall, ~value, isNull);
}

void TqvExprFuncs_Math::FuncBAnd(TqvExprFunctionCall* aCall) {
  Bitwise(aCall, [](std::uint32_t a, std::uint32_t b) { return a & b; });
}

void TqvExprFuncs_Math::FuncBOr(TqvExprFunctionCall* aCall) {
  Bitwise(aCall, [](std::uint32_t a, std::uint32_t b) { return a | b; });
}

void TqvExprFuncs_Math::FuncBXor(TqvExprFunctionCall* aCall) {
  Bitwise(aCall, [](std::uint32_t a, std::uint32_t b) { return a ^ b; });
}

void TqvExprFuncs_Math::FuncBShl(TqvExprFunctionCall* aCall) {
  Bitwise(aCall, [](std::uint32_t a, std::uint32_t b) { return a << (b & 31U); });
}

void TqvExprFuncs_Math::FuncBShr(TqvExprFunctionCall* aCall) {
  Bitwise(aCall, [](std::uint32_t a, std::uint32_t b) { return a >> (b & 31U); });
}

void TqvExprFuncs_Math::OrderBit(TqvExprFunctionCall* aCall, bool aHighest) {
  bool isNull = false;
  const double number = NumberArg(aCall, 1, isNull);
  // 0 and values outside the range have no bit to report: null, never a
  // value left from an earlier evaluation.
  if (isNull || !(number >= -2147483647.0 && number <= 2147483647.0)) return SetNumber(aCall, 0.0, true);
  const int value = RoundToInt(number);
  for (int step = 0; step < 32; ++step) {
    const int bit = aHighest ? 31 - step : step;
    if (IsBitSet(value, bit)) return SetNumber(aCall, static_cast<double>(static_cast<std::uint32_t>(value) & (1U << bit)));
  }
  SetNumber(aCall, 0.0, true);
}

void TqvExprFuncs_Math::FuncBLob(TqvExprFunctionCall* aCall) { OrderBit(aCall, false); }

void TqvExprFuncs_Math::FuncBHob(TqvExprFunctionCall* aCall) { OrderBit(aCall, true); }

void TqvExprFuncs_Math::FuncInRange(TqvExprFunctionCall* aCall) {
  bool n1 = false, n2 = false, n3 = false;
  const double value = NumberArg(aCall, 1, n1);
  const double low = NumberArg(aCall, 2, n2);
  const double high = NumberArg(aCall, 3, n3);
  if (n1 || n2 || n3) return aCall->SetExprValue(false, true, TqvExprType::Bool);
  aCall->SetExprValue(low <= value && value <= high, false, TqvExprType::Bool);
}

void TqvExprFuncs_Math::FuncMax(TqvExprFunctionCall* aCall) {
  FoldNumbers(aCall, -std::numeric_limits<double>::max(), [](double a, double b) { return b > a ? b : a; });
}

void TqvExprFuncs_Math::FuncMin(TqvExprFunctionCall* aCall) {
  FoldNumbers(aCall, std::numeric_limits<double>::max(), [](double a, double b) { return b < a ? b : a; });
}

void TqvExprFuncs_Math::FuncMod(TqvExprFunctionCall* aCall) {
  bool isNull1 = false;
  bool isNull2 = false;
  const double a = NumberArg(aCall, 1, isNull1);
  const double b = NumberArg(aCall, 2, isNull2);
  if (isNull1 || isNull2) return SetNumber(aCall, 0.0, true);
  const std::int64_t dividend = RoundToInt(a);
  const std::int64_t divisor = RoundToInt(b);
  if (divisor == 0) return (void)aCall->SetError(true, QStringLiteral("Division by zero"));
  // In 64 bits, -2147483648 mod -1 is 0 instead of a trap.
  SetNumber(aCall, static_cast<double>(dividend % divisor));
}

void TqvExprFuncs_Math::FuncRandom(TqvExprFunctionCall* aCall) {
  bool isNull1 = false;
  bool isNull2 = false;
  const double a = NumberArg(aCall, 1, isNull1);
  const double b = NumberArg(aCall, 2, isNull2);
  if (isNull1 || isNull2) return SetNumber(aCall, 0.0, true);
  const int from = RoundToInt(a);
  const int to = RoundToInt(b);
  SetNumber(aCall, to <= from ? from : RandomRange(from, to));
}

void TqvExprFuncs_Math::FuncRound(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = NumberArg(aCall, 1, isNull);
  SetNumber(aCall, isNull ? 0 : RoundToInt(value), isNull);
}

void TqvExprFuncs_Math::FuncSqr(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = NumberArg(aCall, 1, isNull);
  for (int i = 2; i <= aCall->ParameterCountIgnore0(); ++i) Arg(aCall, i)->Eval();
  SetNumber(aCall, value * value, isNull);
}

void TqvExprFuncs_Math::FuncDebugCounter(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int start = Arg(aCall, 1)->GetExprinteger(isNull);
  if (aCall->HasError()) return;
  int expected = 0;
  int result = 0;
  if (gDebugCounter.compare_exchange_strong(expected, start)) {
    result = start;
  } else {
    result = ++gDebugCounter;
  }
  SetNumber(aCall, result);
}

void TqvExprFuncs_Math::FuncBoolAsInt(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool flag = Arg(aCall, 1)->GetExprBoolean(isNull);
  SetNumber(aCall, flag ? 1.0 : 0.0, isNull);
}

void TqvExprFuncs_Math::FuncTrueFalseAsInt(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = Arg(aCall, 1)->GetExprString(isNull);
  if (isNull) return SetNumber(aCall, 0.0, true);
  SetNumber(aCall, StrToBool(text) ? 1.0 : 0.0);
}

int PointInPolygon(const TDoublePoint& R, const TDoublePointPoly& P) {
  const std::size_t n = P.size();
  if (n < 3) return 0;
  int result = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = i + 1 == n ? 0 : i + 1;
    if (P[j].Y == R.Y) {
      if (P[j].X == R.X) return -1;
      if (P[i].Y == R.Y && (P[j].X > R.X) == (P[i].X < R.X)) return -1;
    }
    if ((P[i].Y < R.Y) != (P[j].Y < R.Y)) {
      const auto cross = [&] {
        return (P[i].X - R.X) * (P[j].Y - R.Y) - (P[j].X - R.X) * (P[i].Y - R.Y);
      };
      if (P[i].X >= R.X) {
        if (P[j].X > R.X) {
          result = 1 - result;
        } else {
          const double d = cross();
          if (d == 0) return -1;
          if ((d > 0) == (P[j].Y > P[i].Y)) result = 1 - result;
        }
      } else if (P[j].X > R.X) {
        const double d = cross();
        if (d == 0) return -1;
        if ((d > 0) == (P[j].Y > P[i].Y)) result = 1 - result;
      }
    }
  }
  return result;
}

void TqvExprFuncs_Math::FuncPointInPolygonStr(TqvExprFunctionCall* aCall) {
  bool xIsNull = false;
  bool yIsNull = false;
  bool polygonIsNull = false;
  const double x = NumberArg(aCall, 1, xIsNull);
  const double y = NumberArg(aCall, 2, yIsNull);
  const QString polygon = Arg(aCall, 3)->GetExprString(polygonIsNull);
  bool inside = false;
  if (!xIsNull && !yIsNull) inside = PointInPolygon(TDoublePoint{x, y}, StringToPoly(polygon)) != 0;
  aCall->SetExprValue(inside, false, TqvExprType::Bool);
}

namespace {

// Degrees, minutes and seconds as one signed value: the sign of the degrees
// (a negative zero included) covers the minutes and seconds too.
double Decimal(double aDegrees, double aMinutes, double aSeconds) {
  const double magnitude = std::fabs(aDegrees) + aMinutes / 60.0 + aSeconds / 3600.0;
  return std::signbit(aDegrees) ? -magnitude : magnitude;
}

// One field of a DMS text. Coordinates come from records and definitions
// in their fixed form ("46.461"), whatever the user's locale; a field typed
// with the user's own separator ("46,461" under a decimal comma) is read too.
// Neither reading takes grouping separators, so "46.461" can never become
// 46461: a text that both readings take has one value.
double DMSField(const QString& aText) {
  double value = 0;
  if (TryStrToFloatInvariant(aText, value)) return value;
  if (DefaultFormatSettings().DecimalSeparator != u'.' && TryStrToFloat(aText, value)) return value;
  return StrToFloatInvariant(aText);  // raises, naming the text
}

}  // namespace

void TqvExprFuncs_Math::FuncParseDMStoDecimal(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  QString text = Arg(aCall, 1)->GetExprString(isNull);
  if (isNull) return (void)aCall->SetError(true, QStringLiteral("DMS string is null"));
  try {
    if (!text.isEmpty()) {
      const QChar last = text.back().toUpper();
      if (last == u'N' || last == u'S' || last == u'E' || last == u'W') {
        text.chop(1);
        text.prepend(last);
      }
    }
    const qsizetype quote = text.indexOf(QLatin1Char('"'));
    if (quote >= 0 && quote == text.size() - 1) text.chop(1);
    for (QChar& c : text) {
      const QChar upper = c.toUpper();
      if (upper == u'N' || upper == u'E') c = u'+';
      if (upper == u'S' || upper == u'W') c = u'-';
    }
    const QString delimiters = QStringLiteral("\u00B0\u00B2'\u00B3\"");
    const auto field = [&](int aIndex) {
      return DMSField(SafeGetnParameter(text, delimiters, aIndex, QLatin1Char('"')));
    };
    const double degrees = field(1);
    const double minutes = field(2);
    const double seconds = field(3);
    SetNumber(aCall, Decimal(degrees, minutes, seconds));
  } catch (const std::exception& e) {
    aCall->SetError(true, QStringLiteral("Failed to parse DMS string. ") + ExceptionMessage(e));
  }
}

void TqvExprFuncs_Math::FuncDMStoDecimal(TqvExprFunctionCall* aCall) {
  bool n1 = false, n2 = false, n3 = false;
  const double degrees = NumberArg(aCall, 1, n1);
  const double minutes = NumberArg(aCall, 2, n2);
  const double seconds = NumberArg(aCall, 3, n3);
  if (n1) return (void)aCall->SetError(true, QStringLiteral("Degrees is null"));
  if (n2) return (void)aCall->SetError(true, QStringLiteral("Minutes is null"));
  if (n3) return (void)aCall->SetError(true, QStringLiteral("Seconds is null"));
  SetNumber(aCall, Decimal(degrees, minutes, seconds));
}
