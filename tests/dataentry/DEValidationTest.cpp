#include <dataentry/DEValidation.h>

#include "DEFakeFields.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprParser.h>

#include <gtest/gtest.h>

namespace {

class DEValidation : public ::testing::Test {
protected:
  void SetUp() override {
    mEmpty.SetName(QStringLiteral("Empty"));
    mEmpty.RegisterFunction(mFields);
    mDate.SetName(QStringLiteral("Bad"));
    mDate.Text = QStringLiteral("not a date");
    mDate.RegisterFunction(mFields);
  }
  TDEValidationRule* AddRule(TDEValidationRules& aRules, int aLevel, const QString& aExpression, bool aParse = true) {
    auto rule = std::make_unique<TDEValidationRule>();
    rule->SetLevel(aLevel);
    rule->SetExpression(aExpression);
    rule->SetExplanation(QStringLiteral("fired: ") + aExpression);
    if (aParse) {
      auto parser = mEnvironment.AllocParser();
      parser->LinkFunctionList(&mFields);
      rule->SetValue(parser->Parse(aExpression));
    }
    return aRules.AddRule(std::move(rule));
  }

  TqvExprEnvironment mEnvironment{QStringLiteral("DETest"), nullptr, nullptr};
  TqvExprFunctionList mFields{QStringLiteral("DE_EntryFields"), &mEnvironment};
  detest::TFakeField mEmpty{&mEnvironment};
  detest::TFakeDateField mDate{&mEnvironment};
};

// A rule fires on true and on null (an evaluation error counts as null).
TEST_F(DEValidation, RulesFireOnTrueOrNullAtTheirLevel) {
  const struct {
    int Level;
    const char* Expression;
    bool Parse;
    const char* Warning;  // expected lines ("" none)
    const char* Error;
  } cases[] = {
      {1, "1 = 2", true, "", ""},
      {2, "1 = 2", true, "", ""},
      {1, "1 = 1", true, "fired: 1 = 1", ""},
      {2, "1 = 1", true, "", "fired: 1 = 1"},
      {2, "Empty.RawText", true, "", "fired: Empty.RawText"},
      {1, "Empty.RawText = \"a\"", true, "", ""},
      {1, "Bad.Value > Bad.Value", true, "fired: Bad.Value > Bad.Value", ""},
      {1, "1 = (", false, "Validation rule failed to parse", ""},
      // An error rule that cannot be checked blocks the save.
      {2, "1 = (", false, "", "Validation rule failed to parse: fired: 1 = ("},
      {3, "1 = 1", true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    TDEValidationRules rules;
    TDEValidationRule* rule = AddRule(rules, c.Level, QString::fromLatin1(c.Expression), c.Parse);
    rules.ValidateRules(nullptr, nullptr);
    EXPECT_EQ(rules.Warnings().Text().trimmed(), QString::fromLatin1(c.Warning));
    EXPECT_EQ(rules.Errors().Text().trimmed(), QString::fromLatin1(c.Error));
    for (TStringList* lines : {&rules.Warnings(), &rules.Errors()}) {
      for (int i = 0; i < lines->Count(); ++i) EXPECT_EQ(lines->Objects(i), rule);
    }
  }
}

TEST_F(DEValidation, EachValidationStartsAfreshAndAppendsOtherMessages) {
  TDEValidationRules rules;
  TDEValidationRule* rule = AddRule(rules, 2, QStringLiteral("1 = 1"));
  TStringList others;
  others.Add(QStringLiteral("field problem"));
  rules.ValidateRules(&others, &others);
  EXPECT_EQ(rules.Errors().ToStringList(), (QStringList{QStringLiteral("fired: 1 = 1"), QStringLiteral("field problem")}));
  EXPECT_EQ(rules.Warnings().ToStringList(), QStringList{QStringLiteral("field problem")});

  rules.DeleteRule(rule);
  rules.DeleteRule(rule);  // not in the list any more: ignored
  rules.ValidateRules(nullptr, nullptr);
  EXPECT_EQ(rules.Errors().Count(), 0);
  EXPECT_EQ(rules.Warnings().Count(), 0);
}

TEST_F(DEValidation, RulesDocumentKeepsLevelsAsStored) {
  TDEValidationRules rules;
  AddRule(rules, 2, QStringLiteral("a"), false);
  AddRule(rules, 1, QStringLiteral("b"), false);
  AddRule(rules, 0, QStringLiteral("c"), false);
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  rules.SaveToXML(document.DocumentElement());
  rules.SaveToXML(document.DocumentElement());  // replaces, never appends
  QString text = TqvXmlDom::NodeXML(document.DocumentElement(), false);
  EXPECT_EQ(text.count(QStringLiteral("<ValidationRule>")), 3);
  EXPECT_EQ(text.count(QStringLiteral("<Level>")), 2);
  EXPECT_EQ(text.count(QStringLiteral("<RelatedFields/>")), 3);

  const TqvXmlDocument reread = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(reread, text.replace(QStringLiteral("<Level>Warning</Level>"), QStringLiteral("<Level>error</Level>")));
  TDEValidationRules loaded;
  loaded.LoadFromXML(reread.DocumentElement(), nullptr);
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(loaded.GetRule(0)->Level(), 2);
  EXPECT_EQ(loaded.GetRule(1)->Level(), 1);  // "error" in lower case is a warning
  EXPECT_EQ(loaded.GetRule(2)->Level(), 1);  // level 0 wrote no Level
  EXPECT_EQ(loaded.GetRule(0)->Explanation(), QStringLiteral("fired: a"));
  EXPECT_EQ(loaded.GetRule(2)->Expression(), QStringLiteral("c"));
  EXPECT_EQ(loaded.GetRule(0)->Value(), nullptr);

  TDEValidationRules copy;
  copy.CopyFrom(loaded);
  copy.CopyFrom(loaded);
  EXPECT_EQ(copy.Count(), 3);

  const TqvXmlDocument none = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(none, QStringLiteral("<qvroot/>"));
  copy.LoadFromXML(none.DocumentElement(), nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

}  // namespace
