/*
 * Implements a function with no parameters that returns one fixed String or Number value. Each
 * constructor wraps the value in a TqvExprNamedValue that this object owns: a QString gives a Str
 * value, an int or double gives a Num value, and the int form converts to double first.
 * GetFunctionType reports that value's type. doCall answers each call by its action: it checks
 * parameters, hands out the stored value, gives the syntax or builds a description.
 */
#include "qvExprFuncs_Const.h"

#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>

namespace {

QString ValueName(const QString& aName) { return ConcatExact({u"ConstValue_", aName}); }

}  // namespace

TqvExprConst::TqvExprConst(const QString& aName, const QString& aValue, TqvExprEnvironmentBase* aEnvironment)
    : TqvExprFunctionClass(aName),
      FValue(std::make_unique<TqvExprNamedValue>(ValueName(aName), aValue, false, aEnvironment, TqvExprType::Str)) {}

// Delegates to the double constructor, so an int such as 3 is stored as the Num value 3.0.
TqvExprConst::TqvExprConst(const QString& aName, int aValue, TqvExprEnvironmentBase* aEnvironment)
    : TqvExprConst(aName, static_cast<double>(aValue), aEnvironment) {}

TqvExprConst::TqvExprConst(const QString& aName, double aValue, TqvExprEnvironmentBase* aEnvironment)
    : TqvExprFunctionClass(aName),
      FValue(std::make_unique<TqvExprNamedValue>(ValueName(aName), aValue, false, aEnvironment, TqvExprType::Num)) {}

TqvExprConst::~TqvExprConst() = default;

TqvExprType TqvExprConst::GetFunctionType() const { return FValue->GetExprType(); }

void TqvExprConst::doCall(TqvExprFunctionCall* TheExprFunction) {
  switch (TheExprFunction->Action()) {
    case ExprAction::Validate:
      // An empty parameter spec is what every call of this constant is checked against.
      TheExprFunction->ValidateParams(QString());
      break;
    case ExprAction::Evaluate:
      // Hands the call the stored value object; FValue stays owned by this constant, so the
      // constant must outlive its use.
      TheExprFunction->SetExprValue(FValue.get());
      break;
    case ExprAction::Syntax:
      // With no parameters, the syntax is just the bare function name.
      TheExprFunction->SetExprValueIN(TheExprFunction->FunctionName(), TqvExprType::Str);
      break;
    case ExprAction::Describe:
      // Reads the value through its text form, so the description fits both String and Number
      // constants.
      TheExprFunction->SetExprValueIN(Format(QStringLiteral("Constant that returns %s (the value for %s)"),
                                             {FValue->GetExprStringIN(), TheExprFunction->FunctionName()}),
                                      TqvExprType::Str);
      break;
    // Other actions leave the call unchanged.
    default:
      break;
  }
}
