/*
 * Declares the entry-field classes of the prompt types, together with the exceptions their
 * ParseFunctions raise. Text-like classes and value classes derive from ThvDEEntryFieldWin32.
 * Label, Annotation and Image derive from ThvDEEntryFieldStaticWin32 and override only ClassName
 * and MakeControl. Value classes also override the getters that read their control, and
 * RegisterValueFunction, which publishes "<Name>.Value". Each ClassName string matches the name
 * used at registration.
 */
#pragma once

#include "DEControl.h"

#include <foundation/qvExceptions.h>

// Only references to the parser appear here, so a forward declaration is enough.
class TqvExprParser;

// There is one exception per class whose ParseFunctions checks the column type; the static classes
// raise none.
QV_DECLARE_EXCEPTION(EhvDEEntryFieldNumber, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldDate, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldTime, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldString, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldMemo, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldYesNo, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldLookup, EqvException)
QV_DECLARE_EXCEPTION(EhvDEEntryFieldBrowserButton, EqvException)

// The entry-field classes of the prompt types. A class without an
// expression of its own gets one built from its column's expression type
// (the default expression); a type that has none for the column raises its
// class's exception when parsed.

// String, DecimalNumber and every type without a class of its own.
class ThvDEEntryFieldString : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  // DecimalNumber fields also report this name, because they are registered with this class.
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldString"); }
  // Num, Str, Date and Bool columns get a default built on RawText; any other column type raises
  // EhvDEEntryFieldString.
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  // This builds a TDEControlEdit.
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Works like String with the same defaults and checks, but raises EhvDEEntryFieldMemo and builds a
// TDEControlMemo.
class ThvDEEntryFieldMemo : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldMemo"); }
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// WholeNumber.
class ThvDEEntryFieldNumber : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldNumber"); }
  // Reads the edit control when there is one, otherwise the base value.
  int GetNumberValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  // Only a Num column is accepted; the default is "<Name>.Value".
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Accepts only a Date column and builds a TDEControlDate, whose date value comes back as a double.
class ThvDEEntryFieldDate : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldDate"); }
  double GetDateValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Also requires a Date column; it differs from Date only in building a TDEControlTime.
class ThvDEEntryFieldTime : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldTime"); }
  double GetDateValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Accepts Num, Str and Bool columns, and always publishes a number value function.
class ThvDEEntryFieldYesNo : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldYesNo"); }
  // Read from a TDEControlYesNo when the field has one.
  bool GetBooleanValue(bool& aIsNull) const override;
  int GetNumberValue(bool& aIsNull) const override;
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Accepts Num or Str columns only; builds a TDEControlLookup.
class ThvDEEntryFieldLookup : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldLookup"); }
  // Returns the control's text with the forced case applied, or the raw text when there is no
  // lookup control.
  QString GetStringValue() const override;
  int GetNumberValue(bool& aIsNull) const override;
  // A number column publishes a number, a text column a text, any other
  // column nothing.
  TqvExprFunction* RegisterValueFunction(TqvExprFunctionList& aFuncList) override;
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Its default expression follows the String table; the button shows that expression's text.
class ThvDEEntryFieldBrowserButton : public ThvDEEntryFieldWin32 {
public:
  using ThvDEEntryFieldWin32::ThvDEEntryFieldWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldBrowserButton"); }
  void ParseFunctions(TqvExprParser& aParser) override;

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Has no value or parse override of its own; it builds a TDEControlLabel.
class ThvDEEntryFieldLabel : public ThvDEEntryFieldStaticWin32 {
public:
  using ThvDEEntryFieldStaticWin32::ThvDEEntryFieldStaticWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldLabel"); }

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Builds a TDEControlBaseAnnotation, which reports no value error.
class ThvDEEntryFieldAnnotation : public ThvDEEntryFieldStaticWin32 {
public:
  using ThvDEEntryFieldStaticWin32::ThvDEEntryFieldStaticWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldAnnotation"); }

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Builds a TDEControlImage.
class ThvDEEntryFieldImage : public ThvDEEntryFieldStaticWin32 {
public:
  using ThvDEEntryFieldStaticWin32::ThvDEEntryFieldStaticWin32;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryFieldImage"); }

protected:
  std::unique_ptr<TDEControl> MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                          TDEControlCore& aCore) override;
};

// Registers the classes with the entry-field factory in start-up order
// (String also as the default class). Call once per process (after
// FinalizeEntryFieldFactory again); a second call raises the factory's
// "already registered".
void RegisterEntryFieldTypes();
