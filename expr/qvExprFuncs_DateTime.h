#pragma once

#include <expr/qvExprFuncGroup.h>

// The date and time functions (Today and Now are volatile), category "UTILITY.DATETIME".
// Dates are Date values holding the date-time serial; texts are read and
// written with the environment's format settings.
class TqvExprFuncs_DateTime : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_DateTime"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  void FuncToday(TqvExprFunctionCall* aCall);
  void FuncNow(TqvExprFunctionCall* aCall);
  void FuncDateStr(TqvExprFunctionCall* aCall);
  void FuncDOW(TqvExprFunctionCall* aCall);
  void FuncDOWStr(TqvExprFunctionCall* aCall);
  void FuncDOY(TqvExprFunctionCall* aCall);
  void FuncAsDate(TqvExprFunctionCall* aCall);
  void FuncMDate(TqvExprFunctionCall* aCall);
  void FuncMDateTime(TqvExprFunctionCall* aCall);
  void FuncMTime(TqvExprFunctionCall* aCall);
  void FuncMOY(TqvExprFunctionCall* aCall);
  void FuncMOYStr(TqvExprFunctionCall* aCall);
  void FuncTime(TqvExprFunctionCall* aCall);
  void FuncYear(TqvExprFunctionCall* aCall);
  void FuncDay(TqvExprFunctionCall* aCall);
  void FuncDateTimePart(TqvExprFunctionCall* aCall);
  void FuncQuarter(TqvExprFunctionCall* aCall);
  void FuncFormatDate(TqvExprFunctionCall* aCall);
  void FuncBuildDate(TqvExprFunctionCall* aCall);
  void CheckBuildDate(TqvExprFunctionCall* aCall);
  void FuncMinDate(TqvExprFunctionCall* aCall);
  void FuncIncDate(TqvExprFunctionCall* aCall);
  void FuncDateDiff(TqvExprFunctionCall* aCall);
  void CheckDateDiff(TqvExprFunctionCall* aCall);

  // MDate and MDateTime.
  void NormalizeDate(TqvExprFunctionCall* aCall, bool aWithTime);
  // DOWStr and MOYStr: a name from aNames by a date's part or a 1-based index.
  void NameOf(TqvExprFunctionCall* aCall, bool aWeekDay);
};
