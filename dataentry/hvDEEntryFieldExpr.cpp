/*
 * Connects an entry field to the expression language: the field publishes <Name>.RawText and
 * <Name>.Value functions, parses its value and default expressions, and writes the value
 * expression's result back into DBValue as text. The published functions reach the field through a
 * weak handle, and each call reads it through the virtual getters. A typical order is
 * RegisterFunction, then ParseFunctions, then Invalidate and UnloadToDBValue as values change.
 * UnloadToDBValue keeps a record of its last inputs and result so that a repeated call with
 * nothing changed does no conversion.
 */
#include "hvDEEntryFieldExpr.h"

#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>
#include <foundation/qvDateTime.h>
#include <foundation/qvSqlConst.h>

#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>

#include <bit>
#include <cstdint>

// The shared cell holds only this pointer, and the functions keep weak references to it. When the
// field is destroyed, mHandle goes with it and their lock() fails.
ThvDEEntryFieldExpr::ThvDEEntryFieldExpr(TqvExprEnvironmentBase* aEnvironment)
    : ThvDEEntryField(aEnvironment), mHandle(std::make_shared<ThvDEEntryFieldExpr*>(this)) {}

ThvDEEntryFieldExpr::~ThvDEEntryFieldExpr() = default;

// The list takes ownership of the function. The returned pointer is kept only so that Invalidate
// can reach it.
TqvExprFunction* ThvDEEntryFieldExpr::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  return aFuncList.AddFunction(Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                               std::make_unique<TDEExprStringValue>(*this));
}

void ThvDEEntryFieldExpr::RegisterFunction(TqvExprFunctionList& aFuncList) {
  mRawTextFunction = aFuncList.AddFunction(Name() + QStringLiteral(".RawText"), QStringLiteral("DE"),
                                           std::make_unique<TDEExprRawValue>(*this));
  // Value goes through the virtual, so a derived field can publish the date or number function
  // below in its place, while RawText stays text.
  mValueFunction = RegisterValueFunction(aFuncList);
}

void ThvDEEntryFieldExpr::ParseDefaults(TqvExprParser& aParser) {
  SetDefaultValue(aParser.Parse(DefaultExpr().isEmpty() ? QStringLiteral("\"\"") : DefaultExpr()));
}

// The try blocks nest, so each cause is wrapped once per level. For a blank expression on field
// "X", the message chain is "Expression is blank.", then Parsing Expression: "", then Parsing
// EntryField "X".
void ThvDEEntryFieldExpr::ParseFunctions(TqvExprParser& aParser) {
  try {
    try {
      const TqvExprType expected = FieldTypeToExprType(FieldType());
      if (Expression().isEmpty()) throw EhvDEEntryFieldExpr(QStringLiteral("Expression is blank."));
      try {
        SetExpressionValue(aParser.Parse(Expression()));
      } catch (const std::exception& e) {
        throw EhvDEEntryFieldExpr(QStringLiteral("Expression failed to parse."), &e);
      }
      // Checked only after a successful parse, because ExpressionValue is null before then.
      if (!ExpressionValue()->ExprTypeIs(expected)) {
        throw EhvDEEntryFieldExpr::createFmt(
            QStringLiteral("Type mismatch. FieldType is \"%s\".  Expression resolves to: %s."),
            {ExprTypeNames(expected), ExprTypeNames(ExpressionValue()->ExprType())});
      }
    } catch (const std::exception& e) {
      throw EhvDEEntryFieldExpr::createFmt(QStringLiteral("Parsing Expression: \"%s\""), {Expression()}, &e);
    }
    try {
      ParseDefaults(aParser);
    } catch (const std::exception& e) {
      throw EhvDEEntryFieldExpr::createFmt(QStringLiteral("Parsing Default Expression \"%s\""), {DefaultExpr()}, &e);
    }
  } catch (const std::exception& e) {
    throw EhvDEEntryFieldExpr::createFmt(QStringLiteral("Parsing EntryField \"%s\""), {Name()}, &e);
  }
}

// Both pointers stay null until RegisterFunction runs, so calling this earlier does nothing.
void ThvDEEntryFieldExpr::Invalidate() {
  if (mValueFunction) mValueFunction->Invalidate();
  if (mRawTextFunction) mRawTextFunction->Invalidate();
}

void ThvDEEntryFieldExpr::UnloadToDBValue() {
  TqvExprValue* value = ExpressionValue();
  if (!value) {
    throw EhvDEEntryField(QStringLiteral("(") + Name() + QStringLiteral(") UnloadToDBValue: expression not parsed"));
  }
  // The simple type is reused from the last unload only while the column type is unchanged.
  // Otherwise it is derived again.
  const sft simpleType = mUnloaded.Known && mUnloaded.FieldType == FieldType()
                             ? mUnloaded.SimpleType
                             : FieldTypeToSimpleFieldType(FieldType(), 0);
  bool isNull = false;
  double number = 0;
  QString string;
  switch (simpleType) {
    case sftInteger:
      // ftBoolean is handled in the integer branch: true becomes 1 and false becomes 0.
      if (FieldType() == ftBoolean) {
        number = value->GetExprBoolean(isNull) ? 1 : 0;
      } else {
        number = value->GetExprinteger(isNull);
      }
      break;
    case sftFloat: number = value->GetExprDouble(isNull); break;
    case sftDateTime: number = value->GetExprDateTime(isNull); break;
    case sftShortStr:
    case sftMedStr:
    case sftLongStr:
    case sftMemo: string = value->GetExprString(isNull); break;
    // Nothing has been written yet, so DBValue keeps its old text.
    default:
      throw EhvDEEntryField::createFmt(QStringLiteral("(%s) UnloadToDBValue FieldType type %d not supported."),
                                       {Name(), static_cast<int>(simpleType)});
  }
  const QString error = value->HasError() ? value->ErrorString() : QString();
  auto errorText = [this, &error] {
    return QStringLiteral("Error while unloading ") + Name() + QStringLiteral(" Error: ") + error;
  };
  // Mostly the very texts of the last unload, shared: no characters compared.
  auto same = [](const QString& aLeft, const QString& aRight) {
    return aLeft.size() == aRight.size() && (aLeft.constData() == aRight.constData() || aLeft == aRight);
  };
  // The numbers are compared bit for bit, so a NaN matches itself and -0 does not match 0. An
  // error is raised again, so a repeated call reports the same outcome.
  if (mUnloaded.Known && mUnloaded.FieldType == FieldType() &&
      std::bit_cast<std::uint64_t>(mUnloaded.Number) == std::bit_cast<std::uint64_t>(number) &&
      mUnloaded.IsNull == isNull && same(mUnloaded.Text, string) && same(mUnloaded.Error, error) &&
      same(mUnloaded.DBValue, DBValue())) {
    if (!error.isEmpty()) throw EhvDEEntryField(errorText());
    return;
  }
  // The record is cleared before writing, so an exception before the new record is stored forces a
  // full unload next time.
  mUnloaded.Known = false;
  QString text;
  switch (simpleType) {
    // For example, an integer 42 becomes "42", and a true Boolean becomes "1".
    case sftInteger: text = QString::number(static_cast<int>(number)); break;
    case sftFloat:
      // Stored values use "." and all significant digits, whatever the locale.
      text = Format(QStringLiteral("%g"), {number}, TFormatSettings::US());
      break;
    case sftDateTime: text = qvDateTimeToUSStr(true, number); break;
    default: text = string; break;
  }
  // The text is always written first. A null with no error then empties it, while a null with an
  // error keeps the converted text.
  SetDBValue(text);
  if (error.isEmpty() && isNull) SetDBValue(QString());
  // DBValue() is read back after the writes. If something else later changes DBValue, the next
  // comparison fails and the field is unloaded again.
  mUnloaded = {true, FieldType(), simpleType, number, string, isNull, error, DBValue()};
  // The error is raised only after the record is stored, so the shortcut above can raise it again.
  if (!error.isEmpty()) throw EhvDEEntryField(errorText());
}

// ---- the field functions ----

TDEExprFieldFunction::TDEExprFieldFunction(const QString& aClassName, TqvExprType aType,
                                           const ThvDEEntryFieldExpr& aEntryField)
    : TqvExprFunctionClass(aClassName), mType(aType), mEntryField(aEntryField.Handle()) {}

void TDEExprFieldFunction::doCall(TqvExprFunctionCall* TheExprFunction) {
  switch (TheExprFunction->Action()) {
    case ExprAction::Validate:
      TheExprFunction->ValidateParams(QString());
      break;
    case ExprAction::Evaluate: {
      // A failed lock means the field has been destroyed. The call then carries an error instead
      // of touching freed memory.
      const std::shared_ptr<ThvDEEntryFieldExpr*> field = mEntryField.lock();
      if (!field) {
        TheExprFunction->SetError(true, FunctionName() + QStringLiteral(": the entry field no longer exists"));
        return;
      }
      Evaluate(**field, *TheExprFunction);
      break;
    }
    default:
      break;
  }
}

// An empty text counts as null.
void TDEExprRawValue::Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) {
  const QString text = aEntryField.GetRawText();
  aCall.SetExprValue(text, text.isEmpty(), TqvExprType::Str);
}

void TDEExprStringValue::Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) {
  const QString text = aEntryField.GetStringValue();
  aCall.SetExprValue(text, text.isEmpty(), TqvExprType::Str);
}

// Exceptions from the date getter become an error on the call instead of leaving the evaluation.
// The platform's Exception is caught first so its Message is kept.
void TDEExprDateValue::Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) {
  bool isNull = false;
  double when = 0;
  try {
    when = aEntryField.GetDateValue(isNull);
  } catch (const Exception& e) {
    aCall.SetError(true, e.Message());
    return;
  } catch (const std::exception& e) {
    aCall.SetError(true, QString::fromLocal8Bit(e.what()));
    return;
  }
  // A null date is passed on as 0.
  aCall.SetExprValue(isNull ? 0.0 : when, isNull, TqvExprType::Date);
}

void TDEExprNumberValue::Evaluate(const ThvDEEntryFieldExpr& aEntryField, TqvExprFunctionCall& aCall) {
  bool isNull = false;
  const int number = aEntryField.GetNumberValue(isNull);
  aCall.SetExprValue(isNull ? 0 : number, isNull, TqvExprType::Num);
}
