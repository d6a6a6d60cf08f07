#include "qvExprFuncs_Logic.h"

#include <foundation/qvBits.h>
#include <platform/rtl/Format.h>

#include <array>
#include <cmath>
#include <limits>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_Logic>;

TqvExprValue* Arg(TqvExprFunctionCall* aCall, int aIndex) { return aCall->getParameter(aIndex); }

QString TypeName(TqvExprValue* aValue) { return ExprTypeNames(aValue->GetExprType()); }

// The number a value compares by: Number, Date and Boolean values by their
// number (0 when null); any other type by none, so it never equals one.
double NumberOf(TqvExprValue* aValue) {
  aValue->Eval();
  switch (aValue->GetExprType()) {
    case TqvExprType::Num:
    case TqvExprType::Date:
    case TqvExprType::Bool:
      return aValue->IsNull() ? 0.0 : aValue->InternalNumberValue();
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

QString TextOf(TqvExprValue* aValue) {
  bool isNull = false;
  return aValue->GetExprString(isNull);
}

bool BoolOf(TqvExprValue* aValue) { return NumberOf(aValue) != 0.0; }

// Equality by aType: numbers and dates as numbers, Booleans by value, texts
// exactly or ignoring case; other types never.
bool EqualAs(TqvExprType aType, TqvExprValue* aFirst, TqvExprValue* aOther, bool aIgnoreCase) {
  switch (aType) {
    case TqvExprType::Num:
    case TqvExprType::Date:
      return NumberOf(aFirst) == NumberOf(aOther);
    case TqvExprType::Str:
      return aIgnoreCase ? TextOf(aFirst).toUpper() == TextOf(aOther).toUpper() : TextOf(aFirst) == TextOf(aOther);
    case TqvExprType::Bool:
      return aOther->GetExprType() == TqvExprType::Bool && BoolOf(aFirst) == BoolOf(aOther);
    default:
      return false;
  }
}

TqvExprType EvaluatedType(TqvExprValue* aValue) {
  aValue->Eval();
  return aValue->GetExprType();
}

}  // namespace

void TqvExprFuncs_Logic::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_Logic;
  const QString category = QStringLiteral("UTILITY.LOGIC");
  const QString isNullSyntax = QStringLiteral("IsNull( aValue )");
  const QString isNullDescribe = QStringLiteral("Returns true if the specified value is null");
  const std::array<Def, 20> defs = {{
      {QStringLiteral("ALLMATCH"), TqvExprType::Bool, QStringLiteral("??+"), false, Method<&T::FuncAllMatch>,
       QStringLiteral("AllMatch( aValue1, aValue2,...)"), QStringLiteral("Returns true if all values evaluate the same")},
      {QStringLiteral("NOMATCH"), TqvExprType::Bool, QStringLiteral("?+"), true, Method<&T::FuncNoMatch>,
       QStringLiteral("NoMatch( aValue, aValue2,...)"),
       QStringLiteral("Returns true if aValue does not match any of the other values")},
      {QStringLiteral("ANYMATCH"), TqvExprType::Bool, QStringLiteral("??+"), true, Method<&T::FuncAnyMatch>,
       QStringLiteral("AnyMatch( aValue, aValue2,...)"),
       QStringLiteral("Returns true if aValue matches any of the other values")},
      {QStringLiteral("PreferredBoolean"), TqvExprType::Unknown, QStringLiteral("???+"), false,
       Method<&T::FuncPreferredBoolean>,
       QStringLiteral("PreferredBoolean( aBool1, aBool2, aBool3, ... aRank1, aRank2, aRank3, ... aResult1, aResult2, "
                      "aResult3, ...)"),
       QStringLiteral("List is divided in three equal parts.  First part contains booleans. Second part contains "
                      "numeric ranks of the booleans. Third part contains string values to return upon selection of "
                      "highest ranked true bool."),
       Method<&T::CheckPreferredBoolean>},
      {QStringLiteral("ANYTRUE"), TqvExprType::Bool, QStringLiteral("b+"), true, Method<&T::FuncAnyTrue>,
       QStringLiteral("AnyTrue( aBoolean, ...)"), QStringLiteral("Returns true if any of the boolean arguments are true")},
      {QStringLiteral("ALLTRUE"), TqvExprType::Bool, QStringLiteral("b+"), true, Method<&T::FuncAllTrue>,
       QStringLiteral("AllTrue( aBoolean, ...)"), QStringLiteral("Returns true if all of the boolean arguments are true")},
      {QStringLiteral("DATACOUNT"), TqvExprType::Num, QStringLiteral("+"), true, Method<&T::FuncDataCount>,
       QStringLiteral("DataCount( aValue1, aValue2,..."), QStringLiteral("Returns the number of non-null values in the list")},
      {QStringLiteral("SETMATCH"), TqvExprType::Bool, QStringLiteral("??+"), false, Method<&T::FuncSetMatch>,
       QStringLiteral("SetMatch( aValue, aValue2,...)"),
       QStringLiteral("List is divided in two and pairs are matched in any order.  Returns true if all pairs match"),
       Method<&T::CheckEvenCount>},
      {QStringLiteral("COUNTMATCH"), TqvExprType::Num, QStringLiteral("n+"), true, Method<&T::FuncCountMatch>,
       QStringLiteral("CountMatch( aValue, aValue2,...)"),
       QStringLiteral("Returns the number times that aValue matches any of the other values")},
      {QStringLiteral("COUNTNOMATCH"), TqvExprType::Num, QStringLiteral("n+"), true, Method<&T::FuncCountNoMatch>,
       QStringLiteral("CountNoMatch( aValue, aValue2,...)"),
       QStringLiteral("Returns the number of non-matches of aValue and the other values")},
      {QStringLiteral("COUNTNOMATCHIN"), TqvExprType::Num, QStringLiteral("n+"), true, Method<&T::FuncCountNoMatchIN>,
       QStringLiteral("CountNoMatchIN( aValue, aValue2,...)"),
       QStringLiteral("Returns the number of non-matches of aValue and the other values. Ignores null values")},
      {QStringLiteral("IF"), TqvExprType::Unknown, QStringLiteral("b??"), true, Method<&T::FuncIf>,
       QStringLiteral("If( aBoolean, aValue1, aValue2 )"),
       QStringLiteral("If aBoolean evaluates to true, returns aValue1, otherwise returns aValue2"),
       Method<&T::CheckIf>},
      {QStringLiteral("CASE"), TqvExprType::Unknown, QStringLiteral("??+"), true, Method<&T::FuncCase>,
       QStringLiteral("Case( aValue, aCheck1, aResult1, ..., aDefault)"),
       QStringLiteral("If aValue matches any of the \"check\" values, the corresponding result value is returned, "
                      "otherwise aDefault is returned"),
       Method<&T::CheckCase>},
      {QStringLiteral("CASETRUE"), TqvExprType::Unknown, QStringLiteral("??+"), true, Method<&T::FuncCaseTrue>,
       QStringLiteral("CaseTrue( aBoolean1, aReturnValue1, [aBoolean2, areturnValue2...], aDefault)"),
       QStringLiteral("CaseTrue( aBoolean1, returnValue1, aBoolean2, returnValue2 ... ,aDefaultReturnValue ) returns "
                      "the returnValue associated with the first true boolean"),
       Method<&T::CheckCaseTrue>},
      {QStringLiteral("FIRSTNONNULL"), TqvExprType::Num, QStringLiteral("n+"), true, Method<&T::FuncFirstNonNull>,
       QStringLiteral("FirstNonNull( aNumber, ... )"),
       QStringLiteral("Returns the first non-null number, or null if there are none")},
      {QStringLiteral("ISNULL"), TqvExprType::Bool, QStringLiteral("?"), true, Method<&T::FuncIsNull>, isNullSyntax,
       isNullDescribe},
      {QStringLiteral("ISNOTNULL"), TqvExprType::Bool, QStringLiteral("?"), true, Method<&T::FuncIsNotNull>,
       QStringLiteral("IsNotNull( aValue )"), QStringLiteral("Returns true if the specified value is not null")},
      {QStringLiteral("NULL"), TqvExprType::Bool, QStringLiteral("?"), true, Method<&T::FuncIsNull>, isNullSyntax,
       isNullDescribe},
      {QStringLiteral("NOT"), TqvExprType::Bool, QStringLiteral("b"), true, Method<&T::FuncNot>,
       QStringLiteral("Not( aBoolean )"),
       QStringLiteral("Returns the opposite of the aBoolean. If aBoolean is null, returns null")},
      {QStringLiteral("NOTDEF"), TqvExprType::Bool, QStringLiteral("bb"), true, Method<&T::FuncNotDef>,
       QStringLiteral("NotDef( aBoolean, aDefault )"),
       QStringLiteral("Returns the opposite of the aBoolean.  If aBoolean is null, returns aDefault. If aDefault is "
                      "null, returns null")},
  }};
  for (const Def& def : defs) RegisterDef(aToList, category, def);
}

void TqvExprFuncs_Logic::FuncAllMatch(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  bool result = false;
  if (count >= 2) {
    TqvExprValue* first = Arg(aCall, 1);
    const TqvExprType type = EvaluatedType(first);
    result = type == TqvExprType::Num || type == TqvExprType::Date || type == TqvExprType::Str ||
             type == TqvExprType::Bool;
    for (int i = 2; i <= count; ++i) {
      // Every argument is read, so that the null rule sees them all.
      TqvExprValue* other = Arg(aCall, i);
      other->Eval();
      if (result && !EqualAs(type, first, other, false)) result = false;
    }
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncNoMatch(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  bool result = true;
  if (count >= 2) {
    TqvExprValue* first = Arg(aCall, 1);
    const TqvExprType type = EvaluatedType(first);
    switch (type) {
      case TqvExprType::Num:
      case TqvExprType::Date:
      case TqvExprType::Str:
      case TqvExprType::Bool:
        for (int i = 2; result && i <= count; ++i) {
          if (EqualAs(type, first, Arg(aCall, i), true)) result = false;
        }
        break;
      default:
        result = false;
        break;
    }
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncAnyMatch(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  bool result = false;
  if (count >= 2) {
    TqvExprValue* first = Arg(aCall, 1);
    const TqvExprType type = EvaluatedType(first);
    if (!first->IsNull()) {
      for (int i = 2; !result && i <= count; ++i) {
        TqvExprValue* other = Arg(aCall, i);
        other->Eval();
        if (!other->IsNull() && EqualAs(type, first, other, true)) result = true;
      }
    }
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::CheckPreferredBoolean(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  QString problems;
  if (count % 3 != 0) {
    problems += QStringLiteral("Requires 3 equal length lists of parameters\r\n");
  } else {
    for (int k = 0; k < count / 3; ++k) {
      if (!Arg(aCall, 3 * k + 1)->ExprTypeIs(TqvExprType::Bool)) {
        problems += Format(QStringLiteral("Param[%d] must be boolean"), {3 * k + 1}) + QStringLiteral("\r\n");
      }
      if (!Arg(aCall, 3 * k + 2)->ExprTypeIs(TqvExprType::Num)) {
        problems += Format(QStringLiteral("Param[%d] must be a numeric rank"), {3 * k + 2}) + QStringLiteral("\r\n");
      }
    }
  }
  if (!problems.isEmpty()) return (void)aCall->SetError(true, problems);
  if (aCall->Action() != ExprAction::DetermineType || count <= 2) return;
  const TqvExprType type = Arg(aCall, 3)->GetExprType();
  for (int position = 3; position <= count; position += 3) {
    if (!Arg(aCall, position)->ExprTypeIs(type)) {
      aCall->SetError(true, Format(QStringLiteral("Parameter %d is a %s.  It must match the third parameter which is a %s"),
                                   {position, TypeName(Arg(aCall, position)), ExprTypeNames(type)}));
      return;
    }
  }
  aCall->SetExprType(type);
}

void TqvExprFuncs_Logic::FuncPreferredBoolean(TqvExprFunctionCall* aCall) {
  const int triples = aCall->ParameterCountIgnore0() / 3;
  int bestRank = -1;
  TqvExprValue* result = nullptr;
  for (int k = 0; k < triples; ++k) {
    bool isNull = false;
    const bool flag = Arg(aCall, 3 * k + 1)->GetExprBoolean(isNull);
    if (isNull || !flag) continue;
    bool rankIsNull = false;
    const int rank = Arg(aCall, 3 * k + 2)->GetExprinteger(rankIsNull);
    if (rank > bestRank) {
      bestRank = rank;
      result = Arg(aCall, 3 * k + 3);
    }
  }
  if (result) {
    aCall->SetExprValue(result);
  } else {
    aCall->SetIsNull(true);
  }
}

void TqvExprFuncs_Logic::FuncAnyTrue(TqvExprFunctionCall* aCall) {
  bool result = false;
  for (int i = 1; !result && i <= aCall->ParameterCountIgnore0(); ++i) {
    bool isNull = false;
    const bool flag = Arg(aCall, i)->GetExprBoolean(isNull);
    result = flag && !isNull;
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncAllTrue(TqvExprFunctionCall* aCall) {
  bool result = true;
  for (int i = 1; result && i <= aCall->ParameterCountIgnore0(); ++i) {
    bool isNull = false;
    const bool flag = Arg(aCall, i)->GetExprBoolean(isNull);
    if (!isNull && !flag) result = false;
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncDataCount(TqvExprFunctionCall* aCall) {
  int count = 0;
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) {
    TqvExprValue* argument = Arg(aCall, i);
    argument->Eval();
    if (!argument->IsNull()) ++count;
  }
  aCall->SetExprValue(count, false, TqvExprType::Num);
}

void TqvExprFuncs_Logic::CheckEvenCount(TqvExprFunctionCall* aCall) {
  if (aCall->Action() != ExprAction::Validate) return;
  if (aCall->ParameterCountIgnore0() % 2 != 0) {
    aCall->SetError(true, QStringLiteral("requires an even number of parameters"));
  }
}

void TqvExprFuncs_Logic::FuncSetMatch(TqvExprFunctionCall* aCall) {
  const int half = aCall->ParameterCountIgnore0() / 2;
  for (int i = 1; i <= 2 * half; ++i) Arg(aCall, i)->Eval();
  TqvBits used(2 * half + 1);
  bool result = true;
  for (int i = 1; result && i <= half; ++i) {
    TqvExprValue* value = Arg(aCall, i);
    const TqvExprType type = value->GetExprType();
    bool found = false;
    for (int j = half + 1; !found && j <= 2 * half; ++j) {
      if (used.BitIsSet(j) || !EqualAs(type, value, Arg(aCall, j), false)) continue;
      used.SetBit(j);
      found = true;
    }
    result = found;
  }
  aCall->SetExprValue(result, false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::Count(TqvExprFunctionCall* aCall, CountRule aRule) {
  const int count = aCall->ParameterCountIgnore0();
  TqvExprValue* first = Arg(aCall, 1);
  int result = 0;
  if (first->Eval() && count >= 2) {
    const bool firstIsNull = first->IsNull();
    const double firstNumber = NumberOf(first);
    for (int i = 2; i <= count; ++i) {
      TqvExprValue* other = Arg(aCall, i);
      if (!other->Eval()) continue;
      const bool otherIsNull = other->IsNull();
      const bool equal = NumberOf(other) == firstNumber;
      switch (aRule) {
        case CountRule::Match:
          if ((firstIsNull && otherIsNull) || (!firstIsNull && !otherIsNull && equal)) ++result;
          break;
        case CountRule::NoMatch:
          if (otherIsNull != firstIsNull || (!otherIsNull && !firstIsNull && !equal)) ++result;
          break;
        case CountRule::NoMatchIgnoringNulls:
          if (!otherIsNull && !equal) ++result;
          break;
      }
    }
  }
  aCall->SetExprValue(result, false, TqvExprType::Num);
}

void TqvExprFuncs_Logic::FuncCountMatch(TqvExprFunctionCall* aCall) { Count(aCall, CountRule::Match); }

void TqvExprFuncs_Logic::FuncCountNoMatch(TqvExprFunctionCall* aCall) { Count(aCall, CountRule::NoMatch); }

void TqvExprFuncs_Logic::FuncCountNoMatchIN(TqvExprFunctionCall* aCall) {
  Count(aCall, CountRule::NoMatchIgnoringNulls);
}

void TqvExprFuncs_Logic::CheckIf(TqvExprFunctionCall* aCall) {
  // Validation runs after the type is decided, so it sees the same types.
  if (Arg(aCall, 2)->GetExprType() != Arg(aCall, 3)->GetExprType()) {
    aCall->SetError(true, aCall->Action() == ExprAction::Validate
                              ? QStringLiteral("Validate - Value of Param 2 and Param 3 do not match.")
                              : QStringLiteral("Value of Param 2 and Param 3 do not match."));
    return;
  }
  if (aCall->Action() == ExprAction::DetermineType) aCall->SetExprType(Arg(aCall, 2)->GetExprType());
}

void TqvExprFuncs_Logic::FuncIf(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool condition = Arg(aCall, 1)->GetExprBoolean(isNull);
  if (aCall->HasError()) return;
  if (isNull) return (void)aCall->SetError(true, QStringLiteral("param 1 is Null"));
  aCall->SetExprValue(Arg(aCall, condition ? 2 : 3));
}

void TqvExprFuncs_Logic::CheckCase(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  const bool validating = aCall->Action() == ExprAction::Validate;
  if (count % 2 != 0) return (void)aCall->SetError(true, QStringLiteral("requires an even number of parameters"));
  // With fewer there is no default beside a result, and the checks below
  // would read past the arguments.
  if (count < 4) return (void)aCall->SetError(true, QStringLiteral("requires at least 4 parameters"));
  for (int position = 5; position <= count - 1; position += 2) {
    TqvExprValue* result = Arg(aCall, position);
    TqvExprValue* prior = Arg(aCall, position - 2);
    if (result->GetExprType() != prior->GetExprType()) {
      const QString message =
          validating ? QStringLiteral("Parameter %d is a %s.  It must match the prior result  type which is a %s.")
                     : QStringLiteral("Parameter %d is a %s.  It must match the prior result parameter type which is a %s");
      return (void)aCall->SetError(true, Format(message, {position, TypeName(result), TypeName(prior)}));
    }
  }
  if (validating) {
    for (int position = 2; position <= count - 2; position += 2) {
      TqvExprValue* check = Arg(aCall, position);
      if (check->GetExprType() != Arg(aCall, 1)->GetExprType()) {
        return (void)aCall->SetError(
            true, Format(QStringLiteral("Parameter %d is a %s.  It must match the first parameter  type which is a %s."),
                         {position, TypeName(check), TypeName(Arg(aCall, 1))}));
      }
    }
  }
  if (Arg(aCall, count)->GetExprType() != Arg(aCall, 3)->GetExprType()) {
    return (void)aCall->SetError(
        true, Format(QStringLiteral("The default value is %s.  It must match the other result types, which are %s"),
                     {TypeName(Arg(aCall, count)), TypeName(Arg(aCall, 3))}));
  }
  if (!validating) aCall->SetExprType(Arg(aCall, 3)->GetExprType());
}

void TqvExprFuncs_Logic::FuncCase(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  TqvExprValue* value = Arg(aCall, 1);
  if (!value->Eval()) return (void)aCall->SetError(true, value->ErrorString());
  TqvExprValue* chosen = Arg(aCall, count);
  if (!value->IsNull()) {
    const TqvExprType type = value->GetExprType();
    for (int position = 2; position <= count - 2; position += 2) {
      TqvExprValue* check = Arg(aCall, position);
      if (!check->Eval()) {
        return (void)aCall->SetError(
            true, Format(QStringLiteral("Error evaluating CASE. Parameter %d. \"%s\""), {position, check->ErrorString()}));
      }
      if (check->IsNull() || check->GetExprType() != type) continue;
      bool match = false;
      switch (type) {
        case TqvExprType::Num:
        case TqvExprType::Date:
        case TqvExprType::Bool:
          match = NumberOf(value) == NumberOf(check);
          break;
        case TqvExprType::XML:
          break;
        default:
          match = TextOf(value).toUpper() == TextOf(check).toUpper();
          break;
      }
      if (match) {
        chosen = Arg(aCall, position + 1);
        break;
      }
    }
  }
  aCall->SetExprValue(chosen);
}

void TqvExprFuncs_Logic::CheckCaseTrue(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  const bool validating = aCall->Action() == ExprAction::Validate;
  if (count % 2 == 0) return (void)aCall->SetError(true, QStringLiteral("requires an odd number of parameters"));
  for (int position = 1; position < count; position += 2) {
    if (!Arg(aCall, position)->ExprTypeIs(TqvExprType::Bool)) {
      return (void)aCall->SetError(
          true, QStringLiteral("All odd number parameters must be of type boolean, except for the final parameter"));
    }
  }
  for (int position = 4; position <= count - 1; position += 2) {
    TqvExprValue* result = Arg(aCall, position);
    TqvExprValue* prior = Arg(aCall, position - 2);
    if (result->GetExprType() != prior->GetExprType()) {
      return (void)aCall->SetError(
          true, validating ? QStringLiteral("All result values in a case statement must be the same type")
                           : Format(QStringLiteral("Parameter %d is a %s.  It must match the second parameter type "
                                                   "which is a %s"),
                                    {position, TypeName(result), TypeName(prior)}));
    }
  }
  if (Arg(aCall, count)->GetExprType() != Arg(aCall, 2)->GetExprType()) {
    return (void)aCall->SetError(
        true, QStringLiteral("The default value's type in a case statement must match the other result types"));
  }
  if (!validating) aCall->SetExprType(Arg(aCall, 2)->GetExprType());
}

void TqvExprFuncs_Logic::FuncCaseTrue(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  TqvExprValue* chosen = Arg(aCall, count);
  for (int position = 1; position < count; position += 2) {
    bool isNull = false;
    const bool flag = Arg(aCall, position)->GetExprBoolean(isNull);
    if (!isNull && flag) {
      chosen = Arg(aCall, position + 1);
      break;
    }
  }
  aCall->SetExprValue(chosen);
}

void TqvExprFuncs_Logic::FuncFirstNonNull(TqvExprFunctionCall* aCall) {
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) {
    TqvExprValue* argument = Arg(aCall, i);
    argument->Eval();
    if (!argument->IsNull()) return aCall->SetExprValue(argument);
  }
  aCall->SetExprValue(0.0, true, TqvExprType::Num);
}

void TqvExprFuncs_Logic::FuncIsNull(TqvExprFunctionCall* aCall) {
  TqvExprValue* argument = Arg(aCall, 1);
  argument->Eval();
  aCall->SetExprValue(argument->IsNull(), false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncIsNotNull(TqvExprFunctionCall* aCall) {
  TqvExprValue* argument = Arg(aCall, 1);
  argument->Eval();
  aCall->SetExprValue(!argument->IsNull(), false, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncNot(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool flag = Arg(aCall, 1)->GetExprBoolean(isNull);
  aCall->SetExprValue(!flag, isNull, TqvExprType::Bool);
}

void TqvExprFuncs_Logic::FuncNotDef(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool flag = Arg(aCall, 1)->GetExprBoolean(isNull);
  if (!isNull) return aCall->SetExprValue(!flag, false, TqvExprType::Bool);
  aCall->SetExprValue(Arg(aCall, 2));
}
