/*
 * Holds a definition's record-level validation rules and the messages of their last run. Rules are
 * loaded from and saved to a "ValidationRules" element. The parsed expression is attached
 * separately through SetValue, and a rule without one reports itself as failed to parse.
 * ValidateRules empties both message lists, lets each rule append its explanation with itself as
 * the line's object, and then appends lines from the caller. Because lines point at rules,
 * DeleteRule nulls those pointers before freeing a rule.
 */
#include "DEValidation.h"

#include "hvDEXmlElements.h"

#include <expr/qvExprValue.h>

#include <algorithm>

namespace {

// Any other level, such as the 0 of a new rule, adds nothing when it fires and goes to the
// warnings when its expression is missing.
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;

// The element is created in the document that owns aParent and appended as its last child.
TqvXmlNode AddElement(const TqvXmlNode& aParent, const QString& aName) {
  TqvXmlNode element = TqvXmlDom::CreateUnAttachedElement(TqvXmlDom::OwnerDocument(aParent), aName);
  aParent.AppendChild(element);
  return element;
}

}  // namespace

TDEValidationRule::TDEValidationRule() = default;
TDEValidationRule::~TDEValidationRule() = default;

void TDEValidationRule::SetValue(std::unique_ptr<TqvExprValue> aValue) { FExprValue = std::move(aValue); }

void TDEValidationRule::CopyFrom(const TDEValidationRule& aValidationRule) {
  FLevel = aValidationRule.FLevel;
  FExpression = aValidationRule.FExpression;
  FExplanation = aValidationRule.FExplanation;
  // The parsed value is not copied: the copy needs SetValue again, or ValidateRule reports it as
  // failed to parse.
  FExprValue.reset();
}

void TDEValidationRule::ValidateRule(TStrings& aWarningStrings, TStrings& aErrorStrings) {
  if (!FExprValue) {
    // An error rule that cannot be checked must not let the record through:
    // it blocks the save until the rule is mended.
    if (FLevel == kLevelError)
      aErrorStrings.AddObject(QStringLiteral("Validation rule failed to parse: ") + FExplanation, this);
    else
      aWarningStrings.AddObject(QStringLiteral("Validation rule failed to parse"), this);
    return;
  }
  bool isNull = false;
  // Only a non-null false with no error keeps the rule quiet; true, null or an error all fall
  // through and add the explanation.
  const bool truth = FExprValue->GetExprBoolean(isNull);
  // An evaluation error leaves the value null: the rule fires.
  if (!truth && !isNull && FExprValue->HasNoError()) return;
  if (FLevel == kLevelWarning) aWarningStrings.AddObject(FExplanation, this);
  if (FLevel == kLevelError) aErrorStrings.AddObject(FExplanation, this);
}

void TDEValidationRule::SaveToXML(const TqvXmlNode& aNode) const {
  const TqvXmlNode rule = AddElement(aNode, QStringLiteral("ValidationRule"));
  ThvDEChildWriter out(rule, true);
  out.Set(QStringLiteral("Expression"), FExpression);
  out.Set(QStringLiteral("Explanation"), FExplanation);
  if (FLevel == kLevelWarning) out.Set(QStringLiteral("Level"), QStringLiteral("Warning"));
  if (FLevel == kLevelError) out.Set(QStringLiteral("Level"), QStringLiteral("Error"));
  out.Element(QStringLiteral("RelatedFields"));
}

TDEValidationRules::TDEValidationRules()
    : FErrors(std::make_unique<TStringList>()), FWarnings(std::make_unique<TStringList>()) {}

TDEValidationRules::~TDEValidationRules() {
  // The message lines point at the rules.
  FErrors->Clear();
  FWarnings->Clear();
}

TDEValidationRule* TDEValidationRules::AddRule(std::unique_ptr<TDEValidationRule> aRule) {
  mRules.push_back(std::move(aRule));
  // The list keeps ownership; the returned pointer stays valid until the rule is deleted or
  // cleared.
  return mRules.back().get();
}

void TDEValidationRules::DeleteRule(TDEValidationRule* aRule) {
  const auto found =
      std::find_if(mRules.begin(), mRules.end(), [aRule](const auto& aOwned) { return aOwned.get() == aRule; });
  if (found == mRules.end()) return;
  // Messages of the last validation must not point at a freed rule.
  for (TStringList* messages : {FErrors.get(), FWarnings.get()}) {
    for (int i = 0; i < messages->Count(); ++i) {
      // The line stays in the list but no longer names its rule.
      if (messages->Objects(i) == aRule) messages->SetObjects(i, nullptr);
    }
  }
  mRules.erase(found);
}

void TDEValidationRules::Clear() {
  while (!mRules.empty()) DeleteRule(mRules.back().get());
}

void TDEValidationRules::CopyFrom(const TDEValidationRules& aValidationRules) {
  // Without this guard, Clear would empty the source before it was read.
  if (&aValidationRules == this) return;
  Clear();
  for (const auto& source : aValidationRules.mRules) {
    AddRule(std::make_unique<TDEValidationRule>())->CopyFrom(*source);
  }
}

void TDEValidationRules::LoadFromXML(const TqvXmlNode& aNode, const ThvDEEntryFields* /*aEntryFields*/) {
  Clear();
  const TqvXmlNode list = ThvDEChildElements(aNode).Find(QStringLiteral("ValidationRules"));
  if (!list) return;
  for (const TqvXmlNode& item : list.ChildNodes()) {
    // Text, comments and elements with other names are skipped.
    if (!item.IsElement() || item.NodeName() != u"ValidationRule") continue;
    const ThvDEChildElements values(item);
    TDEValidationRule* rule = AddRule(std::make_unique<TDEValidationRule>());
    rule->SetExpression(values.Text(QStringLiteral("Expression")));
    rule->SetExplanation(values.Text(QStringLiteral("Explanation")));
    // Stored rule sets rely on the exact spelling: "error" is a warning.
    rule->SetLevel(values.Text(QStringLiteral("Level"), QStringLiteral("Warning")) == u"Error" ? kLevelError
                                                                                              : kLevelWarning);
  }
}

void TDEValidationRules::SaveToXML(const TqvXmlNode& aNode) const {
  TqvXmlNode list = ThvDEChildElements(aNode).Find(QStringLiteral("ValidationRules"));
  if (!list) list = AddElement(aNode, QStringLiteral("ValidationRules"));
  // The list is cleared before the rules are written, so a save replaces the earlier rules rather
  // than adding to them.
  TqvXmlDom::clearNodeList(list);
  for (const auto& rule : mRules) rule->SaveToXML(list);
}

void TDEValidationRules::ValidateRules(const TStrings* aOtherErrors, const TStrings* aOtherWarnings) {
  FWarnings->Clear();
  FErrors->Clear();
  // Messages follow the order of the rules in the list.
  for (const auto& rule : mRules) rule->ValidateRule(*FWarnings, *FErrors);
  // Lines from outside keep the rule that explains them, when they have one.
  if (aOtherErrors) FErrors->AddStrings(*aOtherErrors);
  if (aOtherWarnings) FWarnings->AddStrings(*aOtherWarnings);
}
