/*
 * Connects an entry definition to the expression engine. Register steps add each dynamic field's
 * functions to a caller's function list. Parse steps each get a new parser from the environment,
 * link the five lists to it for the length of the call, then parse the fields' expressions, the
 * validation rules or the DoWrite conditions. A function registered into a list can be found by a
 * later parse only if that list is linked, so registering has to come before parsing. Populate
 * steps call LoadControl on each field, and InvalidateAll drops the cached results of value
 * expressions.
 */
#include "hvDEDefinitionExpr.h"

#include "DEValidation.h"
#include "hvDEEntryFieldExpr.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <foundation/qvExceptionsUtil.h>

#include <QStringList>

TDEFunctionListLinker::TDEFunctionListLinker(TqvExprParser& aParser, const TDEFunctionLists& aLists)
    : mParser(aParser), mLists(aLists) {
  mParser.LinkFunctionList(mLists.System);
  mParser.LinkFunctionList(mLists.EntryEditControls);
  mParser.LinkFunctionList(mLists.UpdateLocControls);
  mParser.LinkFunctionList(mLists.EntryFields);
  mParser.LinkFunctionList(mLists.UpdateLocFields);
}

// Unlinks in the reverse of the constructor's order, starting with the list that was linked last.
TDEFunctionListLinker::~TDEFunctionListLinker() {
  mParser.UnLinkFunctionList(mLists.UpdateLocFields);
  mParser.UnLinkFunctionList(mLists.EntryFields);
  mParser.UnLinkFunctionList(mLists.UpdateLocControls);
  mParser.UnLinkFunctionList(mLists.EntryEditControls);
  mParser.UnLinkFunctionList(mLists.System);
}

// Each pass takes the last function in UnsortedList, so the newest goes first. The loop reads
// back() again every time and ends only because RemoveFunction takes that function out of
// UnsortedList.
void FreeFunctions(TqvExprFunctionList& aList) {
  while (!aList.UnsortedList().empty()) aList.RemoveFunction(aList.UnsortedList().back().get());
  aList.Clear();
}

namespace {

// Only dynamic fields add functions. Static and plain fields put nothing in the list.
void RegisterFields(const ThvDEEntryFields& aFields, TqvExprFunctionList& aFuncList) {
  for (int i = 0; i < aFields.Count(); ++i) {
    if (auto* field = dynamic_cast<ThvDEEntryFieldDynamic*>(aFields.getEntryField(i))) field->RegisterFunction(aFuncList);
  }
}

// A field that is neither dynamic nor static is skipped. An exception from one field stops the
// loop, so the fields after it stay unparsed.
void ParseFields(const ThvDEEntryFields& aFields, TqvExprParser& aParser) {
  for (int i = 0; i < aFields.Count(); ++i) {
    ThvDEEntryField* field = aFields.getEntryField(i);
    if (auto* dynamicField = dynamic_cast<ThvDEEntryFieldDynamic*>(field)) {
      dynamicField->ParseFunctions(aParser);
    } else if (auto* staticField = dynamic_cast<ThvDEEntryFieldStatic*>(field)) {
      staticField->ParseDefaults(aParser);
    }
  }
}

// A plain field has no control to load, so nothing happens for it.
void LoadControl(ThvDEEntryField* aField) {
  if (auto* dynamicField = dynamic_cast<ThvDEEntryFieldDynamic*>(aField)) {
    dynamicField->LoadControl();
  } else if (auto* staticField = dynamic_cast<ThvDEEntryFieldStatic*>(aField)) {
    staticField->LoadControl();
  }
}

// Fields that have no value expression are skipped.
void InvalidateFields(const ThvDEEntryFields& aFields) {
  for (int i = 0; i < aFields.Count(); ++i) {
    if (TqvExprValue* value = aFields.getEntryField(i)->ExpressionValue()) value->Invalidate();
  }
}

}  // namespace

// mEnvironment holds the full environment type, which AllocParser needs. The base class keeps only
// the base type.
ThvDEDefinitionExpr::ThvDEDefinitionExpr(TqvExprEnvironment* aEnvironment)
    : ThvDEDefinition(aEnvironment), mEnvironment(aEnvironment) {}

void ThvDEDefinitionExpr::RegisterEntryFields(TqvExprFunctionList& aFuncList) { RegisterFields(EntryFields(), aFuncList); }

void ThvDEDefinitionExpr::RegisterUpdateLocs(TqvExprFunctionList& aFuncList) {
  for (int i = 0; i < UpdateLocs().Count(); ++i) RegisterFields(UpdateLocs().getUpdateLoc(i)->UniqueFields(), aFuncList);
}

void ThvDEDefinitionExpr::ParseEntryFields(const TDEFunctionLists& aLists) {
  const std::unique_ptr<TqvExprParser> parser = mEnvironment->AllocParser();
  // The linker is declared after the parser, so it is destroyed first and unlinks while the parser
  // still exists.
  const TDEFunctionListLinker link(*parser, aLists);
  ParseFields(EntryFields(), *parser);
}

void ThvDEDefinitionExpr::ParseUpdateLocs(const TDEFunctionLists& aLists) {
  const std::unique_ptr<TqvExprParser> parser = mEnvironment->AllocParser();
  const TDEFunctionListLinker link(*parser, aLists);
  for (int i = 0; i < UpdateLocs().Count(); ++i) ParseFields(UpdateLocs().getUpdateLoc(i)->UniqueFields(), *parser);
}

// Each field's failure is caught, so the remaining fields still load. Example: if fields 2 and 4
// of 5 fail, the message is the heading line followed by two failure lines. Only std::exception is
// gathered.
void ThvDEDefinitionExpr::PopulateEntryFields() {
  QStringList failures;
  for (int i = 0; i < EntryFields().Count(); ++i) {
    try {
      LoadControl(EntryFields().getEntryField(i));
    } catch (const std::exception& e) {
      failures.append(ExceptionSimpleFormat(&e, false));
    }
  }
  if (failures.isEmpty()) return;
  failures.prepend(QStringLiteral("Error in PopulateEntryFields"));
  throw EhvDEDefinitionExpr(failures.join(QStringLiteral("\r\n")));
}

// Unlike PopulateEntryFields, the first failure here propagates, and the key fields after it are
// not loaded.
void ThvDEDefinitionExpr::PopulateUpdateLocs() {
  for (int i = 0; i < UpdateLocs().Count(); ++i) {
    const ThvDEUniqueFields& keys = UpdateLocs().getUpdateLoc(i)->UniqueFields();
    for (int k = 0; k < keys.Count(); ++k) LoadControl(keys.getEntryField(k));
  }
}

void ThvDEDefinitionExpr::ParseValidationRules(const TDEFunctionLists& aLists, TDEValidationRules& aValidationRules) {
  const std::unique_ptr<TqvExprParser> parser = mEnvironment->AllocParser();
  const TDEFunctionListLinker link(*parser, aLists);
  for (int i = 0; i < aValidationRules.Count(); ++i) {
    TDEValidationRule* rule = aValidationRules.GetRule(i);
    try {
      rule->SetValue(parser->Parse(rule->Expression()));
    } catch (const std::exception&) {
      // The rule reports itself as unparsed when it is validated.
      rule->SetValue(nullptr);
    }
  }
}

void ThvDEDefinitionExpr::EvaluateDoWrite(const TDEFunctionLists& aLists) {
  const std::unique_ptr<TqvExprParser> parser = mEnvironment->AllocParser();
  const TDEFunctionListLinker link(*parser, aLists);
  for (int i = 0; i < UpdateLocs().Count(); ++i) {
    ThvDEUpdateLoc& location = *UpdateLocs().getUpdateLoc(i);
    std::unique_ptr<TqvExprValue> condition;
    try {
      condition = parser->Parse(location.DoWriteExpression());
    } catch (const std::exception& e) {
      throw EhvDEDefinition::createFmt(QStringLiteral("EvaluateDoWrite - %s"), {location.Name()}, &e);
    }
    bool isNull = false;
    // The flag is set before the null check, so the location that raises already holds the
    // evaluated result.
    location.SetDoWrite(condition->GetExprBoolean(isNull));
    if (isNull) throw EhvDEDefinition(location.DoWriteExpression() + QStringLiteral(" evaluates to null."));
  }
}

// Key fields are invalidated first, then entry fields.
void ThvDEDefinitionExpr::InvalidateAll() {
  for (int i = 0; i < UpdateLocs().Count(); ++i) InvalidateFields(UpdateLocs().getUpdateLoc(i)->UniqueFields());
  InvalidateFields(EntryFields());
}
