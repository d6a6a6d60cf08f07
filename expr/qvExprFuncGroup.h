#pragma once

#include <expr/qvExprFunc.h>

#include <platform/rtl/TObject.h>

#include <QString>

class TStringList;
class TqvExprEnvironmentBase;
class TqvExprFunctionList;

// Base of the built-in function groups. A group registers its functions
// (methods of itself) into a list in a fixed order; a function that must be
// recomputed at every evaluation is also put on the environment's volatile
// list. The registered functions call back into the group, so no call may
// be evaluated once the group is freed.
class TqvExprFuncGroup : public TObject {
public:
  TqvExprFuncGroup(const QString& aName, TqvExprEnvironmentBase* aEnvironment)
      : FName(aName), FEnvironment(aEnvironment) {}

  QString ClassName() const override { return QStringLiteral("TqvExprFuncGroup"); }

  const QString& Name() const { return FName; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

  // aWarnings may be nullptr. Nothing here.
  virtual void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings);

  // One row of a group's function table; RegisterDef answers the protocol
  // from it: Validate and DetermineType run ValidateParams(ValidateStr)
  // (unless OwnValidation) and then Check, which looks at the action; Evaluate sets
  // CanHaveNullParam when TakesNulls and runs Evaluate; Syntax and Describe
  // return the texts.
  template <class Group>
  struct FuncDef {
    QString Name;
    TqvExprType ReturnType;
    QString ValidateStr;
    bool TakesNulls;
    void (Group::*Evaluate)(TqvExprFunctionCall*);
    QString SyntaxText;
    QString DescribeText;
    void (Group::*Check)(TqvExprFunctionCall*) = nullptr;
    bool OwnValidation = false;
  };

protected:
  // Registers a method of the group: Register(aToList, "Today",
  // "UTILITY.DATETIME", &TMyGroup::FuncToday, TqvExprType::Date).
  template <class Group>
  TqvExprFunction* Register(TqvExprFunctionList* aToList, const QString& aName,
                            const QString& aCategory, void (Group::*aMethod)(TqvExprFunctionCall*),
                            TqvExprType aReturnType) {
    Group* self = static_cast<Group*>(this);
    return aToList->AddFunction(
        aName, aCategory,
        ExprFuncMethodType([self, aMethod](TqvExprFunctionCall* aCall) { (self->*aMethod)(aCall); }),
        aReturnType, nullptr);
  }
  // Puts a registered function on the list's environment's volatile list.
  static void MakeVolatile(TqvExprFunctionList* aToList, TqvExprFunction* aFunction);

  template <class Group>
  TqvExprFunction* RegisterDef(TqvExprFunctionList* aToList, const QString& aCategory,
                               const FuncDef<Group>& aDef) {
    Group* self = static_cast<Group*>(this);
    return aToList->AddFunction(
        aDef.Name, aCategory, ExprFuncMethodType([self, aDef](TqvExprFunctionCall* aCall) {
          switch (aCall->Action()) {
            case ExprAction::Evaluate:
              if (aDef.TakesNulls) aCall->SetCanHaveNullParam(true);
              (self->*aDef.Evaluate)(aCall);
              break;
            case ExprAction::Validate:
              if (!aDef.OwnValidation && !aCall->ValidateParams(aDef.ValidateStr)) break;
              if (aDef.Check) (self->*aDef.Check)(aCall);
              break;
            case ExprAction::DetermineType:
              // The parser asks for the type before it validates: a call
              // whose arguments do not fit reports that instead.
              if (!aDef.OwnValidation && !aCall->ValidateParams(aDef.ValidateStr)) break;
              if (aDef.Check) (self->*aDef.Check)(aCall);
              break;
            case ExprAction::Syntax:
              aCall->SetExprValueIN(aDef.SyntaxText, TqvExprType::Str);
              break;
            case ExprAction::Describe:
              aCall->SetExprValueIN(aDef.DescribeText, TqvExprType::Str);
              break;
            default:
              break;
          }
        }),
        aDef.ReturnType, nullptr);
  }

private:
  QString FName;
  TqvExprEnvironmentBase* FEnvironment;
};
