/*
 * Holds named SQL parameters as expression values and turns them into text and back. A list gets
 * its parameters either empty through AddParameter or from a ";"-separated "name:type=value"
 * string. For that string, each value is converted by the parameter's field type before the
 * parameter is appended. CacheString reads each enabled parameter back as "name=value" and joins
 * them with ";", so lists with the same enabled values give the same key. A parameter holds its
 * value rather than computing it, so Invalidate keeps a null state.
 */
#include "qvExprSQLParameter.h"

#include <foundation/qvCSVStringList.h>
#include <foundation/qvDateTime.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

// Every parameter needs an environment, so this constructor only ever throws.
TqvExprSQLParameter::TqvExprSQLParameter() : TqvExprValue(nullptr) {
  throw EqvExprSQLParameter(QStringLiteral("Create must be called with a parameter"));
}

TqvExprSQLParameter::TqvExprSQLParameter(TqvExprEnvironmentBase* aEnvironment) : TqvExprValue(aEnvironment) {}

TqvExprSQLParameter::TqvExprSQLParameter(TqvExprSQLParameter* iCopyFrom)
    : TqvExprValue(static_cast<TqvExprValue*>(iCopyFrom)),
      FParamType(iCopyFrom->FParamType),
      FParamName(iCopyFrom->FParamName),
      FEnabled(iCopyFrom->FEnabled) {}

// The null flag is read before the base invalidation and set again after it, so a parameter that
// was null stays null. Nothing can compute a value for it again. The result is always true.
bool TqvExprSQLParameter::Invalidate() {
  const bool wasNull = IsNull();
  TqvExprValue::Invalidate();
  if (wasNull) SetIsNull(true);
  return true;
}

QString TqvExprSQLParameter::CacheString() {
  // Eval comes first so that the null checks and the value reads below see the current value.
  Eval();
  QString text;
  // The branch follows the declared field type mapped to an expression type, not the held value. A
  // Boolean parameter is therefore written through its numeric value, like any number.
  switch (FieldTypeToExprType(FParamType)) {
    case TqvExprType::Num:
    case TqvExprType::Bool:
      if (IsNull()) throw EqvExprSQLParameter(QStringLiteral("AsString is null"));
      // Cache keys and stored test parameters use "." under every locale.
      text = FloatToStrInvariant(InternalNumberValue());
      break;
    case TqvExprType::Str:
    case TqvExprType::XML:
      if (IsNull()) throw EqvExprSQLParameter(QStringLiteral("AsString is null"));
      text = GetExprStringIN();
      break;
    case TqvExprType::Date:
      if (IsNull()) throw EqvExprSQLParameter(QStringLiteral("DateTime is null"));
      // Dates take the US text form, the same form that SetFromText parses with qvUSStrToDateTime.
      text = qvDateTimeToUSStr(false, InternalNumberValue());
      break;
    default:
      throw EqvExprSQLParameter(QStringLiteral("AsString invalid ExprType"));
  }
  return FParamName + u'=' + text;
}

TqvExprSQLParameterList::TqvExprSQLParameterList(TqvExprEnvironmentBase* aEnvironment, bool aOwnsObjects)
    : FEnvironment(aEnvironment), mOwnsObjects(aOwnsObjects) {}

TqvExprSQLParameterList::TqvExprSQLParameterList(const TqvExprSQLParameterList& aCopyFrom)
    : TObject(), FEnvironment(aCopyFrom.FEnvironment), mOwnsObjects(aCopyFrom.mOwnsObjects) {
  // Each parameter is rebuilt through its copying constructor, so the new list holds its own
  // objects.
  for (const auto& item : aCopyFrom.mItems) mItems.push_back(std::make_unique<TqvExprSQLParameter>(item.get()));
}

TqvExprSQLParameter* TqvExprSQLParameterList::AddParameter() {
  auto parameter = std::make_unique<TqvExprSQLParameter>(FEnvironment);
  // The new parameter is invalidated before it is stored, so its first read starts from a cleared
  // state.
  parameter->Invalidate();
  mItems.push_back(std::move(parameter));
  return mItems.back().get();
}

namespace {

// Sets aParameter's value from aText by its field type; raises the
// conversion error, or EqvExprSQLParameterList for a type without a form.
void SetFromText(TqvExprSQLParameter& aParameter, const QString& aText) {
  // Text-like types keep the value exactly as given, including spaces. Every other group trims it
  // before converting.
  switch (aParameter.ParamType()) {
    case ftUnknown:
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftFixedWideChar:
      aParameter.SetExprValue(aText, false, TqvExprType::Str);
      return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      // The text is parsed as a 64-bit integer and stored as a double number.
      aParameter.SetExprValue(static_cast<double>(StrToInt64(aText.trimmed())), false, TqvExprType::Num);
      return;
    case ftBoolean:
      aParameter.SetExprValue(StrToBool(aText.trimmed()), false, TqvExprType::Bool);
      return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
      aParameter.SetExprValue(StrToFloatInvariant(aText.trimmed()), false, TqvExprType::Num);
      return;
    case ftDate:
    case ftTime:
    case ftDateTime:
      aParameter.SetExprValue(qvUSStrToDateTime(aText.trimmed()), false, TqvExprType::Date);
      return;
    default:
      throw EqvExprSQLParameterList(QStringLiteral("invalid UniqueFields data type"));
  }
}

}  // namespace

// Quotes let an item contain ";". For example, "Id:Integer=5;Name:String=\"a;b\"" gives two items.
void TqvExprSQLParameterList::AddParametersFromString(const QString& aParametersString) {
  TqvCSVStringList items;
  items.SetDelimiter(u';');
  items.SetQuoteChar(u'"');
  items.SetCSVText(aParametersString);
  for (int i = 0; i < items.Count(); ++i) {
    const QString item = items[i];
    // Blank items are skipped, so a trailing ";" adds no parameter.
    if (item.trimmed().isEmpty()) continue;
    // Only the first "=" splits, so a value may itself contain "=". An item without one gets an
    // empty value, which is still converted by its type.
    const qsizetype equals = item.indexOf(u'=');
    const QString head = equals < 0 ? item : item.left(equals);
    const QString value = equals < 0 ? QString() : item.mid(equals + 1);
    auto parameter = std::make_unique<TqvExprSQLParameter>(FEnvironment);
    // The head "Id:Integer" is split on ":". Part 1 gives the name "Id" and part 2 gives the type
    // name "Integer".
    parameter->SetParamName(SafeGetnParameter(head, QStringLiteral(":"), 1, u'"'));
    parameter->SetParamType(SqlFieldType(SafeGetnParameter(head, QStringLiteral(":"), 2, u'"')));
    try {
      SetFromText(*parameter, value);
    } catch (const EqvExprSQLParameterList&) {
      throw;
    } catch (const std::exception& e) {
      throw EqvExprSQLParameterList(QStringLiteral("Parameter item \"") + item + QStringLiteral("\" has no valid value"),
                                    &e);
    }
    // The parameter is appended only after its value converted, so a failing item adds nothing and
    // earlier items stay.
    mItems.push_back(std::move(parameter));
  }
}

QString TqvExprSQLParameterList::CacheString() {
  QString result;
  for (const auto& item : mItems)
    if (item->Enabled()) result += item->CacheString() + u';';
  return result;
}
