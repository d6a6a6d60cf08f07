#pragma once

// Entry fields without controls for the definition tests: the control's
// text is a plain member, so expressions read what a test puts there.

#include <dataentry/hvDEEntryFieldExpr.h>

#include <expr/qvExprEnvironment.h>
#include <foundation/qvDateTime.h>

#include <QString>

#include <memory>

namespace detest {

class TFakeField : public ThvDEEntryFieldDynamic {
public:
  explicit TFakeField(TqvExprEnvironmentBase* aEnvironment, QString aClassName = QStringLiteral("TFakeField"))
      : ThvDEEntryFieldDynamic(aEnvironment), mClassName(std::move(aClassName)) {}
  QString ClassName() const override { return mClassName; }

  QString GetRawText() const override { return Text; }
  double GetDateValue(bool& aIsNull) const override {
    aIsNull = Text.isEmpty();
    return aIsNull ? 0 : qvUSStrToDateTime(Text);
  }
  int GetNumberValue(bool& aIsNull) const override {
    aIsNull = Text.isEmpty();
    return aIsNull ? 0 : Text.toInt();
  }
  bool GetBooleanValue(bool& aIsNull) const override {
    aIsNull = Text.isEmpty();
    return Text == u"1";
  }
  void LoadControl() override {
    ++Loads;
    if (!LoadError.isEmpty()) throw EqvException(LoadError);
  }

  QString Text;       // the control's text
  QString LoadError;  // LoadControl raises this when set
  int Loads = 0;

private:
  QString mClassName;
};

// Publishes its value as a number, as number and look-up fields do.
class TFakeNumberField : public TFakeField {
public:
  using TFakeField::TFakeField;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override {
    return aFuncList.AddFunction(Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                                 std::make_unique<TDEExprNumberValue>(*this));
  }
};

// Publishes its value as a date, as date and time fields do.
class TFakeDateField : public TFakeField {
public:
  using TFakeField::TFakeField;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override {
    return aFuncList.AddFunction(Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                                 std::make_unique<TDEExprDateValue>(*this));
  }
};

class TFakeStaticField : public ThvDEEntryFieldStatic {
public:
  using ThvDEEntryFieldStatic::ThvDEEntryFieldStatic;
  QString GetRawText() const override { return {}; }
  double GetDateValue(bool& aIsNull) const override { aIsNull = true; return 0; }
  int GetNumberValue(bool& aIsNull) const override { aIsNull = true; return 0; }
  bool GetBooleanValue(bool& aIsNull) const override { aIsNull = true; return false; }
  void LoadControl() override { ++Loads; }
  int Loads = 0;
};

}  // namespace detest
