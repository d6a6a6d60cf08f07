#pragma once

#include "hvDEEntryField.h"

#include <expr/qvExprFunc.h>

#include <foundation/qvExceptions.h>
#include <foundation/qvSqlConst.h>

#include <QString>

#include <memory>

class TqvExprFunctionList;
class TqvExprParser;

QV_DECLARE_EXCEPTION(EhvDEEntryFieldExpr, EqvException)

// An entry field taking part in the expression language. It publishes
// <Name>.RawText and <Name>.Value to a function list, and owns its parsed
// value and default expressions. The values reach the language only through
// the virtual getters, which the field classes with controls implement.
class ThvDEEntryFieldExpr : public ThvDEEntryField {
public:
  explicit ThvDEEntryFieldExpr(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDEEntryFieldExpr() override;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldExpr"); }
  ThvDEEntryFieldExpr* AsExprField() override { return this; }

  // The control's text as typed.
  virtual QString GetRawText() const = 0;
  virtual QString GetStringValue() const { return GetRawText(); }
  // Days since 1899-12-30.
  virtual double GetDateValue(bool& aIsNull) const = 0;
  virtual int GetNumberValue(bool& aIsNull) const = 0;
  virtual bool GetBooleanValue(bool& aIsNull) const = 0;

  // Adds <Name>.Value (a text function here) to the list; the list owns it.
  virtual TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList);
  // Adds <Name>.RawText and <Name>.Value in the category "DE".
  virtual void RegisterFunction(TqvExprFunctionList& aFuncList);
  // Parses the value expression (it must not be blank and must give the
  // column's type, or Unknown) and then the default expression. Failures
  // raise EhvDEEntryFieldExpr "Parsing EntryField "<name>"" around the
  // expression's context and the cause.
  virtual void ParseFunctions(TqvExprParser& aParser);
  // An empty default expression parses as "".
  void ParseDefaults(TqvExprParser& aParser);
  // Makes every expression that uses this field evaluate again.
  void Invalidate();
  // Writes the value expression's value into DBValue in the column's text
  // form (numbers with "." whatever the locale, dates in US form); a null
  // value ends as the empty text. Raises EhvDEEntryField for types without a
  // text form and for an error value (its text is kept in DBValue).
  void UnloadToDBValue();

  TqvExprFunction* ValueFunction() const { return mValueFunction; }
  TqvExprFunction* RawTextFunction() const { return mRawTextFunction; }
  // Lets the functions see whether the field still exists: a function can
  // outlive its field in a list that was not emptied.
  std::weak_ptr<ThvDEEntryFieldExpr*> Handle() const { return mHandle; }

private:
  // What the last unload read and left; its text form is a function of
  // these alone.
  struct TUnloaded {
    bool Known = false;
    TFieldType FieldType = ftUnknown;
    sft SimpleType = sftUnknown;
    double Number = 0;
    QString Text;
    bool IsNull = false;
    QString Error;
    QString DBValue;
  };

  TqvExprFunction* mValueFunction = nullptr;
  TqvExprFunction* mRawTextFunction = nullptr;
  std::shared_ptr<ThvDEEntryFieldExpr*> mHandle;
  TUnloaded mUnloaded;
};

// Bound to the database.
class ThvDEEntryFieldDynamic : public ThvDEEntryFieldExpr {
public:
  using ThvDEEntryFieldExpr::ThvDEEntryFieldExpr;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldDynamic"); }
  // Shows the field's value in its control; nothing here.
  virtual void LoadControl() {}
};

// Not bound ("Label", "Annotation", "Image").
class ThvDEEntryFieldStatic : public ThvDEEntryFieldExpr {
public:
  using ThvDEEntryFieldExpr::ThvDEEntryFieldExpr;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldStatic"); }
  virtual void LoadControl() = 0;
};

// The functions a field publishes. Each evaluates through the field's
// getters; once the field is gone, a call carries an error instead.
class TDEExprFieldFunction : public TqvExprFunctionClass {
public:
  TDEExprFieldFunction(const QString& aClassName, TqvExprType aType, const ThvDEEntryFieldExpr& aEntryField);
  TqvExprType GetFunctionType() const override { return mType; }
  void doCall(TqvExprFunctionCall* TheExprFunction) override;

protected:
  virtual void Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) = 0;

private:
  TqvExprType mType;
  std::weak_ptr<ThvDEEntryFieldExpr*> mEntryField;
};

class TDEExprRawValue : public TDEExprFieldFunction {
public:
  explicit TDEExprRawValue(const ThvDEEntryFieldExpr& aEntryField)
      : TDEExprFieldFunction(QStringLiteral("TDEExprRawValue"), TqvExprType::Str, aEntryField) {}

protected:
  void Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) override;
};

class TDEExprStringValue : public TDEExprFieldFunction {
public:
  explicit TDEExprStringValue(const ThvDEEntryFieldExpr& aEntryField)
      : TDEExprFieldFunction(QStringLiteral("TDEExprStringValue"), TqvExprType::Str, aEntryField) {}

protected:
  void Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) override;
};

class TDEExprDateValue : public TDEExprFieldFunction {
public:
  explicit TDEExprDateValue(const ThvDEEntryFieldExpr& aEntryField)
      : TDEExprFieldFunction(QStringLiteral("TDEExprDateValue"), TqvExprType::Date, aEntryField) {}

protected:
  void Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) override;
};

class TDEExprNumberValue : public TDEExprFieldFunction {
public:
  explicit TDEExprNumberValue(const ThvDEEntryFieldExpr& aEntryField)
      : TDEExprFieldFunction(QStringLiteral("TDEExprNumberValue"), TqvExprType::Num, aEntryField) {}

protected:
  void Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) override;
};
