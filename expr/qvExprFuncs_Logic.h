#pragma once

#include <expr/qvExprFuncGroup.h>

// The logic functions: conditionals, list comparisons, null tests, category "UTILITY.LOGIC".
class TqvExprFuncs_Logic : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_Logic"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  void FuncAllMatch(TqvExprFunctionCall* aCall);
  void FuncNoMatch(TqvExprFunctionCall* aCall);
  void FuncAnyMatch(TqvExprFunctionCall* aCall);
  void FuncPreferredBoolean(TqvExprFunctionCall* aCall);
  void CheckPreferredBoolean(TqvExprFunctionCall* aCall);
  void FuncAnyTrue(TqvExprFunctionCall* aCall);
  void FuncAllTrue(TqvExprFunctionCall* aCall);
  void FuncDataCount(TqvExprFunctionCall* aCall);
  void FuncSetMatch(TqvExprFunctionCall* aCall);
  void CheckEvenCount(TqvExprFunctionCall* aCall);
  void FuncCountMatch(TqvExprFunctionCall* aCall);
  void FuncCountNoMatch(TqvExprFunctionCall* aCall);
  void FuncCountNoMatchIN(TqvExprFunctionCall* aCall);
  void FuncIf(TqvExprFunctionCall* aCall);
  void CheckIf(TqvExprFunctionCall* aCall);
  void FuncCase(TqvExprFunctionCall* aCall);
  void CheckCase(TqvExprFunctionCall* aCall);
  void FuncCaseTrue(TqvExprFunctionCall* aCall);
  void CheckCaseTrue(TqvExprFunctionCall* aCall);
  void FuncFirstNonNull(TqvExprFunctionCall* aCall);
  void FuncIsNull(TqvExprFunctionCall* aCall);
  void FuncIsNotNull(TqvExprFunctionCall* aCall);
  void FuncNot(TqvExprFunctionCall* aCall);
  void FuncNotDef(TqvExprFunctionCall* aCall);

  enum class CountRule { Match, NoMatch, NoMatchIgnoringNulls };
  void Count(TqvExprFunctionCall* aCall, CountRule aRule);
};
