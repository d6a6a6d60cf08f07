/*
 * Keeps the rule editor's state: a working copy and an original copy of the validation rules, a
 * selected index, and an optional expression parser with its function-list linker. Prepare fills
 * both copies. StoreEdits, Add, Delete, Duplicate and LoadRulesDocument change only the working
 * copy and keep mSelected valid through Select. Revert and ApplyTo copy from the original, or into
 * a caller's set. SyntaxCheck, FirstUnparsable, Categories and AvailableFunctions need
 * AttachParser first and return fixed results without a parser.
 */
#include "ValidationRulesEditor.h"

#include "hvDEDefinitionExpr.h"

#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <expr/qvExprValue.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Format.h>

#include <algorithm>

// Design note. States: released (no copies; after construction and
// Release), prepared (both copies present). Independently the parser is
// attached (between the window's show and hide) or not.
// Invariants:
//  1. While prepared, mSelected is -1 or a valid index of the working copy.
//  2. The original copy changes only in Prepare: Revert can always go back to
//     what the editor started from.
//  3. The working copy's rules never hold a parsed value: the syntax check
//     frees its tree, and copies come without values.
//  4. A failed load of the rules document leaves the working copy untouched.

namespace {

// Level values written by StoreEdits.
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;

}  // namespace

TValidationRulesEditor::TValidationRulesEditor()
    : mValidationRules(std::make_unique<TDEValidationRules>()), mOriginalRules(std::make_unique<TDEValidationRules>()) {}

// The linker was built from *mParser, so it is reset first and the parser outlives it.
TValidationRulesEditor::~TValidationRulesEditor() {
  mLinker.reset();
  mParser.reset();
}

void TValidationRulesEditor::Prepare(const TDEValidationRules& aRules) {
  mValidationRules->CopyFrom(aRules);
  mOriginalRules->CopyFrom(aRules);
  // Selects index 0 when there are rules, so invariant 1 holds right after preparing.
  mSelected = mValidationRules->Count() > 0 ? 0 : -1;
}

void TValidationRulesEditor::Release() {
  mValidationRules->Clear();
  mOriginalRules->Clear();
  mSelected = -1;
}

TDEValidationRule* TValidationRulesEditor::SelectedRule() const {
  return mSelected >= 0 ? mValidationRules->GetRule(mSelected) : nullptr;
}

// Any out-of-range index, including 0 on an empty list, becomes -1.
void TValidationRulesEditor::Select(int aIndex) { mSelected = aIndex >= 0 && aIndex < Count() ? aIndex : -1; }

void TValidationRulesEditor::StoreEdits(const QString& aExpression, const QString& aExplanation,
                                        const QString& aLevelText) {
  TDEValidationRule* rule = SelectedRule();
  if (!rule) return;
  rule->SetExpression(aExpression);
  rule->SetExplanation(aExplanation);
  // Exact, case-sensitive match: "error" gives level 1.
  rule->SetLevel(aLevelText == QStringLiteral("Error") ? kLevelError : kLevelWarning);
}

void TValidationRulesEditor::Add() {
  auto rule = std::make_unique<TDEValidationRule>();
  rule->SetExpression(QStringLiteral("false"));
  rule->SetExplanation(QStringLiteral("New Rule"));
  mValidationRules->AddRule(std::move(rule));
  mSelected = Count() - 1;
}

bool TValidationRulesEditor::Delete() {
  TDEValidationRule* rule = SelectedRule();
  if (!rule) return false;
  // The index is saved before DeleteRule shifts the list.
  const int deleted = mSelected;
  mValidationRules->DeleteRule(rule);
  // Deleting index 3 selects 2. Deleting index 0 selects the new index 0, or -1 through Select
  // when the list is now empty.
  Select(deleted > 0 ? deleted - 1 : 0);
  return true;
}

bool TValidationRulesEditor::Duplicate() {
  const TDEValidationRule* source = SelectedRule();
  if (!source) return false;
  auto copy = std::make_unique<TDEValidationRule>();
  copy->CopyFrom(*source);
  // The copy's explanation is overwritten with the source's plus the suffix.
  copy->SetExplanation(source->Explanation() + QStringLiteral(" - copy"));
  mValidationRules->AddRule(std::move(copy));
  mSelected = Count() - 1;
  return true;
}

void TValidationRulesEditor::Revert() {
  mValidationRules->CopyFrom(*mOriginalRules);
  // Keeps the current index when it still exists in the restored list; with nothing selected it
  // tries 0. Select turns any index past the end into -1.
  Select(mSelected < 0 ? 0 : mSelected);
}

void TValidationRulesEditor::ApplyTo(TDEValidationRules& aTarget) const { aTarget.CopyFrom(*mValidationRules); }

QString TValidationRulesEditor::RulesDocument() const {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  const TqvXmlNode root = TqvXmlDom::addNode(document.AsNode(), QStringLiteral("qvroot"));
  mValidationRules->SaveToXML(root);
  // The rules are written under a new "qvroot" element, and that element is serialized with
  // indentation.
  return TqvXmlDom::NodeXML(root, true);
}

void TValidationRulesEditor::LoadRulesDocument(const QString& aXML) {
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  // The load goes into a fresh document and rule set, and only the final CopyFrom touches the
  // working copy, so a throw here leaves it as it was (invariant 4).
  TqvXmlDom::LoadXML(document, aXML);
  auto rules = std::make_unique<TDEValidationRules>();
  rules->LoadFromXML(document.DocumentElement(), nullptr);
  mValidationRules->CopyFrom(*rules);
  Select(mSelected < 0 ? 0 : mSelected);
}

void TValidationRulesEditor::AttachParser(std::unique_ptr<TqvExprParser> aParser, const TDEFunctionLists& aLists) {
  // Throws instead of replacing, so an attached parser and its linker are never dropped silently.
  if (mParser) throw EValidationRulesForm(QStringLiteral("FormShow mParser is assigned"));
  mParser = std::move(aParser);
  // The linker is built against the parser just stored.
  mLinker = std::make_unique<TDEFunctionListLinker>(*mParser, aLists);
}

void TValidationRulesEditor::DetachParser() {
  if (!mParser) throw EValidationRulesForm(QStringLiteral("FormHide mParser is not assigned"));
  mLinker.reset();
  mParser.reset();
}

QString TValidationRulesEditor::SyntaxCheck(const QString& aText) const {
  if (!mParser) return QStringLiteral("No parser allocated");
  QString message;
  int position = 0;
  const std::unique_ptr<TqvExprValue> tree = mParser->Parse(aText, message, position);
  // The unique_ptr frees the tree on return, so nothing parsed stays with any rule (invariant 3).
  if (tree) return QString();
  // The parser reports the position after the character it stopped at, in
  // the stored text (CR LF line breaks, a last line break): the user counts
  // in the memo.
  QString shown = aText;
  // Only a final CR LF is removed, to match the memo, which has no last line break.
  if (shown.endsWith(QStringLiteral("\r\n"))) shown.chop(2);
  // The parser reports one past the stop character. For "ab\r\nc$" with a stop at '$' (character
  // 6), position 7 gives stopped = 6.
  const int stopped = std::clamp(position - 1, 1, static_cast<int>(aText.size()) + 1);
  // The CRs before the stop character are absent from the memo. In the example, "ab\r\nc" has one,
  // so the memo position is 5.
  const int carriageReturns = static_cast<int>(aText.left(stopped - 1).count(QLatin1Char('\r')));
  shown.remove(QLatin1Char('\r'));
  // Clamped again because the shown text can be shorter than aText.
  const int shownPosition = std::clamp(stopped - carriageReturns, 1, static_cast<int>(shown.size()) + 1);
  return Format(QStringLiteral("[%d] %s"), {shownPosition, message});
}

int TValidationRulesEditor::FirstUnparsable(QString& aMessage) const {
  aMessage.clear();
  if (!mParser) return -1;
  // Stops at the first rule in list order that fails to parse.
  for (int i = 0; i < mValidationRules->Count(); ++i) {
    const QString problem = SyntaxCheck(mValidationRules->GetRule(i)->Expression());
    if (problem.isEmpty()) continue;
    aMessage = problem;
    return i;
  }
  return -1;
}

QStringList TValidationRulesEditor::Categories() const {
  QStringList names;
  if (!mParser) return names;
  for (int i = 0; i < mParser->FunctionListCount(); ++i)
    if (const TqvExprFunctionList* list = mParser->GetFunctionReferenceList(i)) names.append(list->Name());
  // Lists the parser returns as null are skipped; QStringList::sort is case-sensitive by default.
  names.sort();
  return names;
}

QStringList TValidationRulesEditor::AvailableFunctions(const QString& aCategory, const QString& aSearch) const {
  if (!mParser) return {};
  const TqvExprFunctionList* list = nullptr;
  // The first list with an exact name match is used; later lists with the same name are ignored.
  for (int i = 0; i < mParser->FunctionListCount() && !list; ++i) {
    const TqvExprFunctionList* candidate = mParser->GetFunctionReferenceList(i);
    if (candidate && candidate->Name() == aCategory) list = candidate;
  }
  if (!list) return {};
  const QString search = aSearch.toLower();
  QStringList others, rawTexts;
  for (int i = 0; i < list->Count(); ++i) {
    const QString name = list->NameAt(i);
    // An empty search keeps every name; otherwise a lowercase substring test decides.
    if (!search.isEmpty() && !name.toLower().contains(search)) continue;
    (name.contains(QStringLiteral(".RAWTEXT")) ? rawTexts : others).append(name);
  }
  others.sort();
  rawTexts.sort();
  // Names containing ".RAWTEXT" (case-sensitive) follow the others, and each group is sorted on
  // its own.
  return others + rawTexts;
}

QString InsertFunctionName(const QString& aText, int aCaret, int aSelectionLength, const QString& aName,
                           int& aNewCaret) {
  // Inserts at the selection end. For "abcd" with caret 1 and length 2 the name goes at 3, giving
  // "abc" + name + "d", and the caret moves to 3 + the name's length.
  const int at = std::clamp(aCaret + aSelectionLength, 0, static_cast<int>(aText.size()));
  aNewCaret = at + static_cast<int>(aName.size());
  return aText.left(at) + aName + aText.mid(at);
}
