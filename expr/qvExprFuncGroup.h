#pragma once

#include <expr/qvExprFunc.h>

#include <platform/rtl/TObject.h>

#include <QString>

#include <memory>

class TStringList;
class TqvExprEnvironmentBase;
class TqvExprFunctionList;

// A method of a function group as a plain procedure taking the group, for
// the groups' function tables: TqvExprGroupMethod<&TMyGroup::FuncX>::Call.
// The method is a template argument, so the call inside is a direct one.
template <auto aMethod>
struct TqvExprGroupMethod;
template <class Group, void (Group::*aMethod)(TqvExprFunctionCall*)>
struct TqvExprGroupMethod<aMethod> {
  static void Call(Group& aGroup, TqvExprFunctionCall* aCall) { (aGroup.*aMethod)(aCall); }
};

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
  // Evaluate and Check are plain procedures: Method<&TMyGroup::FuncX>.
  template <class Group>
  struct FuncDef {
    using Proc = void (*)(Group&, TqvExprFunctionCall*);
    QString Name;
    TqvExprType ReturnType;
    QString ValidateStr;
    bool TakesNulls;
    Proc Evaluate;
    QString SyntaxText;
    QString DescribeText;
    Proc Check = nullptr;
    bool OwnValidation = false;
  };
  // A group method for a FuncDef.
  template <auto aMethod>
  static constexpr auto Method = &TqvExprGroupMethod<aMethod>::Call;

protected:
  // Registers a method of the group: Register(aToList, "Today",
  // "UTILITY.DATETIME", &TMyGroup::FuncToday, TqvExprType::Date).
  template <class Group>
  TqvExprFunction* Register(TqvExprFunctionList* aToList, const QString& aName,
                            const QString& aCategory, void (Group::*aMethod)(TqvExprFunctionCall*),
                            TqvExprType aReturnType) {
    return aToList->AddFunction(aName, aCategory, &CallMethodRow<Group>,
                                std::make_unique<const MethodRow<Group>>(static_cast<Group*>(this), aMethod),
                                aReturnType, nullptr);
  }
  // Puts a registered function on the list's environment's volatile list.
  static void MakeVolatile(TqvExprFunctionList* aToList, TqvExprFunction* aFunction);

  template <class Group>
  TqvExprFunction* RegisterDef(TqvExprFunctionList* aToList, const QString& aCategory,
                               const FuncDef<Group>& aDef) {
    return aToList->AddFunction(aDef.Name, aCategory, &CallDefRow<Group>,
                                std::make_unique<const DefRow<Group>>(static_cast<Group*>(this), aDef),
                                aDef.ReturnType, nullptr);
  }

private:
  // The rows behind Register and RegisterDef, called through a plain
  // procedure (no std::function between the call and the method).
  template <class Group>
  struct MethodRow final : TqvExprFuncRow {
    MethodRow(Group* aSelf, void (Group::*aMethod)(TqvExprFunctionCall*)) : Self(aSelf), Method(aMethod) {}
    Group* Self;
    void (Group::*Method)(TqvExprFunctionCall*);
  };
  template <class Group>
  struct DefRow final : TqvExprFuncRow {
    DefRow(Group* aSelf, const FuncDef<Group>& aDef) : Self(aSelf), Def(aDef) {}
    Group* Self;
    FuncDef<Group> Def;
  };

  template <class Group>
  static void CallMethodRow(TqvExprFunctionCall* aCall, const TqvExprFuncRow& aRow) {
    const auto& row = static_cast<const MethodRow<Group>&>(aRow);
    (row.Self->*row.Method)(aCall);
  }

  template <class Group>
  static void CallDefRow(TqvExprFunctionCall* aCall, const TqvExprFuncRow& aRow) {
    const auto& row = static_cast<const DefRow<Group>&>(aRow);
    const FuncDef<Group>& def = row.Def;
    Group* self = row.Self;
    switch (aCall->Action()) {
      case ExprAction::Evaluate:
        if (def.TakesNulls) aCall->SetCanHaveNullParam(true);
        def.Evaluate(*self, aCall);
        break;
      case ExprAction::Validate:
        if (!def.OwnValidation && !aCall->ValidateParams(def.ValidateStr)) break;
        if (def.Check) def.Check(*self, aCall);
        break;
      case ExprAction::DetermineType:
        // The parser asks for the type before it validates: a call whose
        // arguments do not fit reports that instead.
        if (!def.OwnValidation && !aCall->ValidateParams(def.ValidateStr)) break;
        if (def.Check) def.Check(*self, aCall);
        break;
      case ExprAction::Syntax:
        aCall->SetExprValueIN(def.SyntaxText, TqvExprType::Str);
        break;
      case ExprAction::Describe:
        aCall->SetExprValueIN(def.DescribeText, TqvExprType::Str);
        break;
      default:
        break;
    }
  }

private:
  QString FName;
  TqvExprEnvironmentBase* FEnvironment;
};
