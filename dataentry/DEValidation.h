#pragma once

#include <foundation/qvXmlDom.h>

#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <memory>
#include <vector>

class ThvDEEntryFields;
class TqvExprValue;

// One record-level check: it fires when its expression gives true or null
// (an evaluation error counts as null).
class TDEValidationRule : public TObject {
public:
  TDEValidationRule();
  ~TDEValidationRule() override;
  QString ClassName() const override { return QStringLiteral("TDEValidationRule"); }

  // Level, expression and explanation; Value becomes nil.
  void CopyFrom(const TDEValidationRule& aValidationRule);
  // When Value is nil: an error rule (level 2) adds "Validation rule failed
  // to parse: <explanation>" to the errors, any other rule "Validation rule
  // failed to parse" to the warnings. Else, when it fires, the explanation
  // to the warnings (level 1) or errors (level 2). Each line carries the
  // rule as its object.
  void ValidateRule(TStrings& aWarningStrings, TStrings& aErrorStrings);
  // Adds a new "ValidationRule" child to aNode.
  void SaveToXML(const TqvXmlNode& aNode) const;

  // 1 = warning, 2 = error.
  int Level() const { return FLevel; }
  void SetLevel(int aValue) { FLevel = aValue; }
  const QString& Expression() const { return FExpression; }
  void SetExpression(const QString& aValue) { FExpression = aValue; }
  const QString& Explanation() const { return FExplanation; }
  void SetExplanation(const QString& aValue) { FExplanation = aValue; }
  // The parsed expression, nil until parsed or when it did not parse.
  TqvExprValue* Value() const { return FExprValue.get(); }
  void SetValue(std::unique_ptr<TqvExprValue> aValue);

private:
  int FLevel = 0;
  QString FExpression;
  std::unique_ptr<TqvExprValue> FExprValue;
  QString FExplanation;
};

// A definition's rules and the messages of the last validation.
class TDEValidationRules : public TObject {
public:
  TDEValidationRules();
  ~TDEValidationRules() override;
  QString ClassName() const override { return QStringLiteral("TDEValidationRules"); }

  int Count() const { return static_cast<int>(mRules.size()); }
  TDEValidationRule* GetRule(int aIndex) const { return mRules.at(aIndex).get(); }
  TDEValidationRule* AddRule(std::unique_ptr<TDEValidationRule> aRule);
  // A rule not in the list is ignored.
  void DeleteRule(TDEValidationRule* aRule);
  void Clear();
  void CopyFrom(const TDEValidationRules& aValidationRules);
  // The rules under the first "ValidationRules" child of aNode (none: no
  // rules). Level is 2 only for the exact text "Error". aEntryFields is not
  // used.
  void LoadFromXML(const TqvXmlNode& aNode, const ThvDEEntryFields* aEntryFields);
  void SaveToXML(const TqvXmlNode& aNode) const;
  // Empties both message lists, lets every rule add its message, then
  // appends the other lines (either may be nullptr).
  void ValidateRules(const TStrings* aOtherErrors, const TStrings* aOtherWarnings);

  TStringList& Errors() const { return *FErrors; }
  TStringList& Warnings() const { return *FWarnings; }

private:
  std::vector<std::unique_ptr<TDEValidationRule>> mRules;
  std::unique_ptr<TStringList> FErrors;
  std::unique_ptr<TStringList> FWarnings;
};
