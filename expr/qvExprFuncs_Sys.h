#pragma once

#include <expr/qvExprFuncGroup.h>

// The system functions: Boolean and typed-null constants, file tests, null
// replacement, the locale switch, category "UTILITY.SYSTEM". None is
// volatile: FILESIZE, FILEEXISTS and SETREGION calls keep their result until
// an invalidation reaches them.
class TqvExprFuncs_Sys : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_Sys"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  void FuncFalse(TqvExprFunctionCall* aCall);
  void FuncTrue(TqvExprFunctionCall* aCall);
  void FuncNullString(TqvExprFunctionCall* aCall);
  void FuncNullXML(TqvExprFunctionCall* aCall);
  void FuncNullNumber(TqvExprFunctionCall* aCall);
  void FuncNullBoolean(TqvExprFunctionCall* aCall);
  void FuncNullDate(TqvExprFunctionCall* aCall);
  void FuncFileSize(TqvExprFunctionCall* aCall);
  void FuncFileExists(TqvExprFunctionCall* aCall);
  void FuncNB(TqvExprFunctionCall* aCall);
  void FuncNZ(TqvExprFunctionCall* aCall);
  void FuncSetRegion(TqvExprFunctionCall* aCall);
};
