#pragma once

#include <expr/qvExprValue.h>

#include <foundation/qvExceptions.h>
#include <platform/adodb/DataTypes.h>

#include <QString>

#include <memory>
#include <vector>

QV_DECLARE_EXCEPTION(EqvExprSQLParameter, EqvException)
QV_DECLARE_EXCEPTION(EqvExprSQLParameterList, EqvException)

// A named SQL parameter held as an expression value: typed, null-aware,
// with the field type it binds as and an enabled flag. Invalidating it
// keeps a null value null (it holds a value; nothing computes it).
class TqvExprSQLParameter : public TqvExprValue {
public:
  // Raises EqvExprSQLParameter "Create must be called with a parameter".
  TqvExprSQLParameter();
  explicit TqvExprSQLParameter(TqvExprEnvironmentBase* aEnvironment);
  // The value (through the value's copying constructor), type, name and
  // enabled flag of iCopyFrom.
  explicit TqvExprSQLParameter(TqvExprSQLParameter* iCopyFrom);

  QString ClassName() const override { return QStringLiteral("TqvExprSQLParameter"); }
  bool Invalidate() override;

  TFieldType ParamType() const { return FParamType; }
  void SetParamType(TFieldType aValue) { FParamType = aValue; }
  const QString& ParamName() const { return FParamName; }
  void SetParamName(const QString& aValue) { FParamName = aValue; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool aValue) { FEnabled = aValue; }

  // name "=" value: numbers and Booleans as a number with "." whatever the
  // locale, dates "mm/dd/yyyy" (US), texts as they are. Raises
  // EqvExprSQLParameter "AsString is null" / "DateTime is null" for a null
  // value, "AsString invalid ExprType" for a type without a text form.
  QString CacheString();

private:
  TFieldType FParamType = ftUnknown;
  QString FParamName;
  bool FEnabled = true;
};

class TqvExprSQLParameterList : public TObject {
public:
  // aEnvironment is borrowed. The list always owns the parameters it
  // creates (AddParameter); aOwnsObjects is kept for copies.
  TqvExprSQLParameterList(TqvExprEnvironmentBase* aEnvironment, bool aOwnsObjects);
  // Same environment and ownership, a copy of every parameter.
  explicit TqvExprSQLParameterList(const TqvExprSQLParameterList& aCopyFrom);
  TqvExprSQLParameterList& operator=(const TqvExprSQLParameterList&) = delete;
  QString ClassName() const override { return QStringLiteral("TqvExprSQLParameterList"); }

  int Count() const { return static_cast<int>(mItems.size()); }
  TqvExprSQLParameter* Parameter(int aIndex) const { return mItems.at(static_cast<size_t>(aIndex)).get(); }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }
  bool OwnsObjects() const { return mOwnsObjects; }
  // A new parameter (enabled, invalidated) appended and returned.
  TqvExprSQLParameter* AddParameter();

  // Appends one parameter per ";"-separated item name:type=value (double
  // quotes protect separators; the type is a field-type name, an unknown
  // one is a text). Values: integers as 64-bit integers, floats with "."
  // whatever the locale, Booleans from the true/false words, dates in US
  // form ("12/31/2024"). An item that fails adds nothing and raises
  // EqvExprSQLParameterList naming the item (Largeint and other types
  // without a form: "invalid UniqueFields data type"); earlier items stay.
  void AddParametersFromString(const QString& aParametersString);
  // "name=value;" for every enabled parameter, in order.
  QString CacheString();

private:
  TqvExprEnvironmentBase* FEnvironment;
  bool mOwnsObjects;
  std::vector<std::unique_ptr<TqvExprSQLParameter>> mItems;
};
