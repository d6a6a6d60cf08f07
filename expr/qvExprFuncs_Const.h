#pragma once

#include <expr/qvExprFunc.h>

#include <QString>

#include <memory>

// A function without parameters that returns a fixed value. Its value is
// named "ConstValue_" + the constant's name.
class TqvExprConst : public TqvExprFunctionClass {
public:
  // A String constant.
  TqvExprConst(const QString& aName, const QString& aValue, TqvExprEnvironmentBase* aEnvironment);
  // Number constants.
  TqvExprConst(const QString& aName, int aValue, TqvExprEnvironmentBase* aEnvironment);
  TqvExprConst(const QString& aName, double aValue, TqvExprEnvironmentBase* aEnvironment);
  TqvExprConst(const QString&, const char*, TqvExprEnvironmentBase*) = delete;
  ~TqvExprConst() override;

  QString ClassName() const override { return QStringLiteral("TqvExprConst"); }

  TqvExprType GetFunctionType() const override;
  void doCall(TqvExprFunctionCall* TheExprFunction) override;

  TqvExprNamedValue* Value() const { return FValue.get(); }

private:
  std::unique_ptr<TqvExprNamedValue> FValue;
};
