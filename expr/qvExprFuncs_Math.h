#pragma once

#include <expr/qvExprFuncGroup.h>

#include <foundation/qvMathType.h>

// The math functions, category "UTILITY.MATH" (the last two "UTILITY.GIS").
// None is volatile: a RANDOM or DEBUGCOUNTER call keeps its value until an
// invalidation reaches it.
class TqvExprFuncs_Math : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_Math"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

  // Sets the process-wide DEBUGCOUNTER back to 0.
  static void ResetDebugCounter();

private:
  void FuncAbs(TqvExprFunctionCall* aCall);
  void FuncAdd(TqvExprFunctionCall* aCall);
  void FuncAvg(TqvExprFunctionCall* aCall);
  void FuncBNot(TqvExprFunctionCall* aCall);
  void FuncBAnd(TqvExprFunctionCall* aCall);
  void FuncBOr(TqvExprFunctionCall* aCall);
  void FuncBXor(TqvExprFunctionCall* aCall);
  void FuncBShl(TqvExprFunctionCall* aCall);
  void FuncBShr(TqvExprFunctionCall* aCall);
  void FuncBLob(TqvExprFunctionCall* aCall);
  void FuncBHob(TqvExprFunctionCall* aCall);
  void FuncInRange(TqvExprFunctionCall* aCall);
  void FuncMax(TqvExprFunctionCall* aCall);
  void FuncMin(TqvExprFunctionCall* aCall);
  void FuncMod(TqvExprFunctionCall* aCall);
  void FuncRandom(TqvExprFunctionCall* aCall);
  void FuncRound(TqvExprFunctionCall* aCall);
  void FuncSqr(TqvExprFunctionCall* aCall);
  void FuncDebugCounter(TqvExprFunctionCall* aCall);
  void FuncBoolAsInt(TqvExprFunctionCall* aCall);
  void FuncTrueFalseAsInt(TqvExprFunctionCall* aCall);
  void FuncPointInPolygonStr(TqvExprFunctionCall* aCall);
  void FuncParseDMStoDecimal(TqvExprFunctionCall* aCall);
  void FuncDMStoDecimal(TqvExprFunctionCall* aCall);

  // The two integer arguments combined by aOperation.
  template <class Operation>
  void Bitwise(TqvExprFunctionCall* aCall, Operation aOperation);
  // B_LOB (aHighest false) and B_HOB.
  void OrderBit(TqvExprFunctionCall* aCall, bool aHighest);
};

// 1 inside, 0 outside, -1 on the boundary (even-odd rule; the polygon closes
// from the last vertex to the first; fewer than 3 vertices: 0).
int PointInPolygon(const TDoublePoint& aPoint, const TDoublePointPoly& aPolygon);
