/*
 * Implements the prompt-type entry-field classes. In ParseFunctions, each class picks a default
 * expression from its column's expression type and raises its own exception when that type has
 * none. It then hands over to the base parser, which therefore sees either the definition's
 * expression or the default. MakeControl builds the matching control. The value getters read the
 * live control when it has the expected class and otherwise fall back to the base class.
 * RegisterEntryFieldTypes ties each prompt type to a class name and a factory lambda.
 */
#include "DEEntryFieldTypes.h"

#include "DEControlEdit.h"
#include "DEControlLookup.h"
#include <dataentry/DEEntryFieldFactory.h>
#include "DELargeLookupControls.h"
#include "DEStreetControls.h"

#include <expr/qvExprFunc.h>
#include <expr/qvExprValue.h>

namespace {

// Every type check and default choice below goes through this mapping from the field's column
// type.
TqvExprType ColumnExprType(const ThvDEEntryField& aField) { return FieldTypeToExprType(aField.FieldType()); }

// Gives the field the default expression when it has none of its own.
void UseDefault(ThvDEEntryFieldExpr& aField, const QString& aExpression) {
  // Only an empty expression is replaced, so an expression written in the definition always wins
  // over the default.
  if (aField.Expression().isEmpty()) aField.SetExpression(aExpression);
}

// The default expression of the text types by column type; empty when the
// column type has none.
QString StringDefault(const QString& aName, TqvExprType aType) {
  // For a field "Street" with a Num column, this gives "AsNumber(Street.RawText)"; with a Str
  // column it is just "Street.RawText".
  const QString raw = aName + QStringLiteral(".RawText");
  switch (aType) {
    case TqvExprType::Num: return QStringLiteral("AsNumber(") + raw + QStringLiteral(")");
    case TqvExprType::Str: return raw;
    case TqvExprType::Date: return QStringLiteral("AsDate(") + raw + QStringLiteral(")");
    case TqvExprType::Bool: return QStringLiteral("StringAsBool(") + raw + QStringLiteral(")");
    // Any other column type yields an empty string, which the callers treat as unsupported and
    // answer with their exception.
    default: return QString();
  }
}

template <class TControl>
TControl* ControlAs(const TDEControlOwner& aOwner) {
  // This is null both when the field has no control and when its control is of another class,
  // which sends each getter to its base fallback.
  return dynamic_cast<TControl*>(aOwner.Control());
}

template <class TFunction>
TqvExprFunction* AddValueFunction(ThvDEEntryFieldExpr& aField, TqvExprFunctionList& aFuncList) {
  // The function is named "<Name>.Value" in group "DE" and owns a new TFunction bound to the
  // field. For example, field "Age" yields "Age.Value", the name the ".Value" defaults below refer
  // to.
  return aFuncList.AddFunction(aField.Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                               std::make_unique<TFunction>(aField));
}

template <class TControl>
std::unique_ptr<TDEControl> Make(ThvDEEntryFieldExpr& aField, QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                 TDEControlCore& aCore) {
  // This reorders the arguments: callers pass panel, info panel, x, y, while the control
  // constructors take field, x, y, panel, info panel.
  return std::make_unique<TControl>(aField, aX, aY, aPanel, aInfoPanel, aCore);
}

template <class TField>
void Register(int aPromptType, const QString& aClassName) {
  ThvDEEntryFieldFactory::RegisterEntryFieldType(aPromptType, aClassName, [](TqvExprEnvironmentBase* aEnvironment) {
    // The lambda captures nothing; the factory calls it later with the environment and gets the
    // object back as a pointer to the base class.
    return std::unique_ptr<ThvDEEntryField>(std::make_unique<TField>(aEnvironment));
  });
}

}  // namespace

// ---- String and Memo ----

void ThvDEEntryFieldString::ParseFunctions(TqvExprParser& aParser) {
  const QString expression = StringDefault(Name(), ColumnExprType(*this));
  // Raising here stops the base parse from running with an empty expression; the message names the
  // field and the unsupported type.
  if (expression.isEmpty())
    throw EhvDEEntryFieldString::createFmt(QStringLiteral("ParseFunctions \"%s\" - ExprType not supported (%s)"),
                                           {Name(), ExprTypeNames(ColumnExprType(*this))});
  UseDefault(*this, expression);
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldString::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                               TDEControlCore& aCore) {
  return Make<TDEControlEdit>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

void ThvDEEntryFieldMemo::ParseFunctions(TqvExprParser& aParser) {
  const QString expression = StringDefault(Name(), ColumnExprType(*this));
  if (expression.isEmpty())
    throw EhvDEEntryFieldMemo::createFmt(QStringLiteral("ParseFunctions \"%s\" - ExprType not supported (%s)"),
                                         {Name(), ExprTypeNames(ColumnExprType(*this))});
  UseDefault(*this, expression);
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldMemo::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                             TDEControlCore& aCore) {
  return Make<TDEControlMemo>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- WholeNumber ----

int ThvDEEntryFieldNumber::GetNumberValue(bool& aIsNull) const {
  // A WholeNumber field with its edit control answers from the edit's text.
  if (auto* control = ControlAs<TDEControlEdit>(*this)) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldNumber::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  return AddValueFunction<TDEExprNumberValue>(*this, aFuncList);
}

void ThvDEEntryFieldNumber::ParseFunctions(TqvExprParser& aParser) {
  // Only a Num column is accepted; the message carries both the field name and the column name.
  if (ColumnExprType(*this) != TqvExprType::Num)
    throw EhvDEEntryFieldNumber::createFmt(QStringLiteral("ParseFunctions (%s/%s) - ExprType must be _Num"),
                                           {Name(), FieldName()});
  // "<Name>.Value" is served by the number function that RegisterValueFunction adds.
  UseDefault(*this, Name() + QStringLiteral(".Value"));
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldNumber::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                               TDEControlCore& aCore) {
  return Make<TDEControlEdit>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- Date and Time ----

double ThvDEEntryFieldDate::GetDateValue(bool& aIsNull) const {
  if (auto* control = ControlAs<TDEControlDate>(*this)) return control->DateValue(aIsNull);
  return ThvDEEntryFieldWin32::GetDateValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldDate::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  return AddValueFunction<TDEExprDateValue>(*this, aFuncList);
}

void ThvDEEntryFieldDate::ParseFunctions(TqvExprParser& aParser) {
  // Date fields accept only a Date column and have no conversion from text.
  if (ColumnExprType(*this) != TqvExprType::Date)
    throw EhvDEEntryFieldDate(QStringLiteral("ParseFunctions - ExprType not supported"));
  UseDefault(*this, Name() + QStringLiteral(".Value"));
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldDate::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                             TDEControlCore& aCore) {
  return Make<TDEControlDate>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

double ThvDEEntryFieldTime::GetDateValue(bool& aIsNull) const {
  // Time fields use the time control but share the Date column type and the date-value function
  // with Date fields.
  if (auto* control = ControlAs<TDEControlTime>(*this)) return control->DateValue(aIsNull);
  return ThvDEEntryFieldWin32::GetDateValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldTime::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  return AddValueFunction<TDEExprDateValue>(*this, aFuncList);
}

void ThvDEEntryFieldTime::ParseFunctions(TqvExprParser& aParser) {
  if (ColumnExprType(*this) != TqvExprType::Date)
    throw EhvDEEntryFieldTime(QStringLiteral("ParseFunctions - ExprType not supported"));
  UseDefault(*this, Name() + QStringLiteral(".Value"));
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldTime::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                             TDEControlCore& aCore) {
  return Make<TDEControlTime>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- YesNo ----

bool ThvDEEntryFieldYesNo::GetBooleanValue(bool& aIsNull) const {
  if (auto* control = ControlAs<TDEControlYesNo>(*this)) return control->BooleanValue(aIsNull);
  return ThvDEEntryFieldWin32::GetBooleanValue(aIsNull);
}

int ThvDEEntryFieldYesNo::GetNumberValue(bool& aIsNull) const {
  if (auto* control = ControlAs<TDEControlYesNo>(*this)) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldYesNo::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  // YesNo registers a number function whatever its column type.
  return AddValueFunction<TDEExprNumberValue>(*this, aFuncList);
}

void ThvDEEntryFieldYesNo::ParseFunctions(TqvExprParser& aParser) {
  const TqvExprType type = ColumnExprType(*this);
  QString expression;
  switch (type) {
    case TqvExprType::Num: expression = Name() + QStringLiteral(".Value"); break;
    // For a field "Open", a Str column gives "(Open.RawText)" and a Bool column gives
    // "StringAsBool(Open.RawText)"; a Date column raises.
    case TqvExprType::Str: expression = QStringLiteral("(") + Name() + QStringLiteral(".RawText)"); break;
    case TqvExprType::Bool: expression = QStringLiteral("StringAsBool(") + Name() + QStringLiteral(".RawText)"); break;
    default:
      throw EhvDEEntryFieldYesNo::createFmt(QStringLiteral("ParseFunctions - ExprType not supported (%s)"),
                                            {ExprTypeNames(type)});
  }
  UseDefault(*this, expression);
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldYesNo::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                              TDEControlCore& aCore) {
  return Make<TDEControlYesNo>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- Lookup ----

QString ThvDEEntryFieldLookup::GetStringValue() const {
  if (auto* control = ControlAs<TDEControlLookup>(*this)) return control->StringValue();
  // Without a lookup control, the raw text comes back as typed, with no forced case applied.
  return GetRawText();
}

int ThvDEEntryFieldLookup::GetNumberValue(bool& aIsNull) const {
  if (auto* control = ControlAs<TDEControlLookup>(*this)) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldLookup::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  switch (ColumnExprType(*this)) {
    case TqvExprType::Num: return AddValueFunction<TDEExprNumberValue>(*this, aFuncList);
    case TqvExprType::Str: return AddValueFunction<TDEExprStringValue>(*this, aFuncList);
    // ParseFunctions already rejects every other column type, so this null arises only if
    // registration runs on a field that was never parsed.
    default: return nullptr;
  }
}

void ThvDEEntryFieldLookup::ParseFunctions(TqvExprParser& aParser) {
  const TqvExprType type = ColumnExprType(*this);
  if (type != TqvExprType::Num && type != TqvExprType::Str)
    throw EhvDEEntryFieldLookup(QStringLiteral("ParseFunctions - ExprType not supported"));
  // For a Str column, "<Name>.Value" resolves to the string function that RegisterValueFunction
  // adds.
  UseDefault(*this, Name() + QStringLiteral(".Value"));
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldLookup::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                               TDEControlCore& aCore) {
  return Make<TDEControlLookup>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- BrowserButton ----

void ThvDEEntryFieldBrowserButton::ParseFunctions(TqvExprParser& aParser) {
  // The button uses the same column-type table as String; its control shows the default
  // expression's text unchanged.
  const QString expression = StringDefault(Name(), ColumnExprType(*this));
  if (expression.isEmpty())
    throw EhvDEEntryFieldBrowserButton(QStringLiteral("ParseFunctions - ExprType not supported"));
  UseDefault(*this, expression);
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldBrowserButton::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX,
                                                                      int aY, TDEControlCore& aCore) {
  return Make<TDEControlBrowserBut>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- static types ----

std::unique_ptr<TDEControl> ThvDEEntryFieldLabel::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                              TDEControlCore& aCore) {
  // The static types override no ParseFunctions; they only choose their control.
  return Make<TDEControlLabel>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldAnnotation::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX,
                                                                   int aY, TDEControlCore& aCore) {
  return Make<TDEControlBaseAnnotation>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldImage::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                              TDEControlCore& aCore) {
  return Make<TDEControlImage>(*this, aPanel, aInfoPanel, aX, aY, aCore);
}

// ---- registration ----

void RegisterEntryFieldTypes() {
  // Registration order is the start-up order.
  Register<ThvDEEntryFieldNumber>(ptWholeNumber, QStringLiteral("ThvDEEntryFieldNumber"));
  Register<ThvDEEntryFieldDate>(ptDate, QStringLiteral("ThvDEEntryFieldDate"));
  Register<ThvDEEntryFieldTime>(ptTime, QStringLiteral("ThvDEEntryFieldTime"));
  // The default class goes in before any prompt type, as the fallback for prompt types without a
  // class of their own.
  ThvDEEntryFieldFactory::RegisterDefaultEntryField(
      QStringLiteral("ThvDEEntryFieldString"), [](TqvExprEnvironmentBase* aEnvironment) {
        return std::unique_ptr<ThvDEEntryField>(std::make_unique<ThvDEEntryFieldString>(aEnvironment));
      });
  Register<ThvDEEntryFieldString>(ptString, QStringLiteral("ThvDEEntryFieldString"));
  // DecimalNumber shares the String class, so a decimal value is entered as text and converted by
  // the default for its column type.
  Register<ThvDEEntryFieldString>(ptDecimalNumber, QStringLiteral("ThvDEEntryFieldString"));
  Register<ThvDEEntryFieldYesNo>(ptYesNo, QStringLiteral("ThvDEEntryFieldYesNo"));
  Register<ThvDEEntryFieldLookup>(ptLookup, QStringLiteral("ThvDEEntryFieldLookup"));
  // The street and node classes are declared outside this file and registered here alongside the
  // others.
  Register<ThvDEEntryFieldPrimaryStreet>(ptIndexedPrimaryStreet, QStringLiteral("ThvDEEntryFieldPrimaryStreet"));
  Register<ThvDEEntryFieldCrossStreet>(ptIndexedCrossStreet, QStringLiteral("ThvDEEntryFieldCrossStreet"));
  Register<ThvDEEntryFieldLabel>(ptLabel, QStringLiteral("ThvDEEntryFieldLabel"));
  Register<ThvDEEntryFieldBrowserButton>(ptBrowserButton, QStringLiteral("ThvDEEntryFieldBrowserButton"));
  Register<ThvDEEntryFieldAnnotation>(ptAnnotation, QStringLiteral("ThvDEEntryFieldAnnotation"));
  Register<ThvDEEntryFieldMemo>(ptMemo, QStringLiteral("ThvDEEntryFieldMemo"));
  Register<ThvDEEntryFieldImage>(ptImage, QStringLiteral("ThvDEEntryFieldImage"));
  Register<ThvDEEntryFieldNode>(ptNode, QStringLiteral("ThvDEEntryFieldNode"));
}
