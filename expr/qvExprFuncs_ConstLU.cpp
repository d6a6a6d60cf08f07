/*
 * Turns the entries of one lookup list into constant functions in a function list.
 * AddLookupConstants walks the list, builds each entry's name and passes the entry to AddEntry.
 * AddEntry skips a name that already holds the same value, gives a clashing name a unique form,
 * and adds the constant that CreateConstant builds. NumberFor is shared by CreateConstant and
 * HoldsSameValue, so a stored number and a compared number come from the same text in the same
 * way. Each level wraps failures in EqvExprConstLU with its own context.
 */
#include "qvExprFuncs_ConstLU.h"

#include "qvExprEnvironmentBase.h"
#include "qvLookup.h"

#include <foundation/qvDateTime.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>

namespace {

// The constant's number for a numeric aType, as the constant would hold it.
double NumberFor(const QString& aValue, TqvExprType aType, TqvExprEnvironmentBase* aEnvironment) {
  // Date text becomes its date-time serial, Bool becomes 1.0 or 0.0, and Num text is parsed with
  // the environment's format settings.
  switch (aType) {
    case TqvExprType::Num:
      return StrToFloat(aValue, FormatSettingsOf(aEnvironment));
    case TqvExprType::Date:
      return qvStrToDateTime(aValue, FormatSettingsOf(aEnvironment));
    case TqvExprType::Bool:
      return StrToBool(aValue) ? 1.0 : 0.0;
    default:
      break;
  }
  // Both callers only pass Num, Date or Bool, so this is reached only for another type.
  Q_ASSERT(false);
  return 0.0;
}

// True when aExisting is a lookup constant holding what aValue would give.
bool HoldsSameValue(TqvExprFunction* aExisting, const QString& aValue, TqvExprType aType,
                    TqvExprEnvironmentBase* aEnvironment) {
  // This is null when the existing function is not a lookup constant, and then every case below
  // returns false, so the name is made unique instead of being reused.
  const auto* constant = dynamic_cast<const TqvExprConstLU*>(aExisting->FuncClass());
  switch (aType) {
    case TqvExprType::Num:
    case TqvExprType::Date:
    case TqvExprType::Bool:
      // Num, Date and Bool constants are all stored as Num, so the stored double is compared
      // exactly with the converted text.
      return constant && constant->Value()->GetExprType() == TqvExprType::Num &&
             constant->Value()->InternalNumberValue() == NumberFor(aValue, aType, aEnvironment);
    case TqvExprType::Str:
    case TqvExprType::XML:
      // Str and XML constants are stored as text and compared character for character.
      return constant && constant->Value()->GetExprType() == TqvExprType::Str &&
             constant->Value()->InternalExprStringValue() == aValue;
    default:
      break;
  }
  throw EqvExprConstLU(QStringLiteral("RegisterFieldsAsFunctions - invalid mFieldType"));
}

std::unique_ptr<TqvExprConstLU> CreateConstant(const QString& aName, const QString& aValue, TqvExprType aType,
                                               TqvExprEnvironmentBase* aEnvironment) {
  switch (aType) {
    case TqvExprType::Num:
    case TqvExprType::Date:
    case TqvExprType::Bool:
      // The numeric types use the double constructor, so a Date or Bool constant reports type Num.
      return std::make_unique<TqvExprConstLU>(aName, NumberFor(aValue, aType, aEnvironment), aEnvironment);
    case TqvExprType::Str:
    case TqvExprType::XML:
      return std::make_unique<TqvExprConstLU>(aName, aValue, aEnvironment);
    default:
      break;
  }
  throw EqvExprConstLU(QStringLiteral("FillFunctionList invalid aField.GetType()"));
}

void AddEntry(const QString& aLookupKey, TqvExprType aType, const QString& aCategory, TqvExprFunctionList* aList,
              const QString& aName, const QString& aValue, TqvExprEnvironmentBase* aEnvironment) {
  QString name = aName;
  // A name is taken as is unless the list already has a function by that name.
  if (TqvExprFunction* existing = aList->GetFunctionByName(name)) {
    // The same value under the same name adds nothing, so a repeated entry is harmless.
    if (HoldsSameValue(existing, aValue, aType, aEnvironment)) return;
    // A different value under a taken name is still added, but under a unique name.
    name = aList->UniqueFunctionName(name);
  }
  try {
    // CreateConstant runs inside the try as well, so a failure to convert the text is reported
    // like a failure to add.
    aList->AddFunction(name, aCategory, CreateConstant(name, aValue, aType, aEnvironment), nullptr);
  } catch (const std::exception& e) {
    throw EqvExprConstLU(
        QStringLiteral("RegisterFieldsAsFunctions - AddFunction failed while attempting to add lookup values for "
                       "the field \"") +
            aLookupKey +
            Format(QStringLiteral("\". This is usually due to a type mismatch. Your field must be the same "
                                  "datatype as the value of the lookup. Field type = (%s), value = (%s) "),
                   {ExprTypeNames(aType), aValue}),
        &e);
  }
}

}  // namespace

void AddLookupConstants(const QString& aLookupKey, TqvExprType aType, const QString& aCategory,
                        TqvExprFunctionList* aList, const TqvLookup* aLookups,
                        TqvExprEnvironmentBase* aEnvironment) {
  try {
    // An empty key or no lookups adds nothing and raises nothing.
    if (aLookupKey.isEmpty() || !aLookups) return;
    // The lookup list is found by aLookupKey alone, with the first two arguments left empty.
    const TqvLuLookupList* list = aLookups->GetLookupList(QString(), QString(), aLookupKey);
    if (!list) return;
    for (int i = 0; i < list->Count(); ++i) {
      // The name comes from the entry's text made into an identifier, while the value comes from
      // Names(i) below.
      const QString name = ConcatExact({aLookupKey, u".", MakeIdentifierName(list->ValueFromIndex(i))});
      try {
        AddEntry(aLookupKey, aType, aCategory, aList, name, list->Names(i), aEnvironment);
      } catch (const std::exception& e) {
        // Adds the entry's index and name around AddEntry's error, so the first failure stops the
        // loop.
        throw EqvExprConstLU(
            Format(QStringLiteral("Create function for lookup[%d] of field \"%s\""), {i, name}), &e);
      }
    }
  } catch (const std::exception& e) {
    // The outer wrap also catches the inner one, so an entry's failure arrives nested under this
    // message.
    throw EqvExprConstLU(QStringLiteral("Error creating lookup constants"), &e);
  }
}
