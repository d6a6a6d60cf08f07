#include <dataentry/hvDEDefinitionExpr.h>

#include "DEFakeFields.h"

#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/DEValidation.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>

#include <gtest/gtest.h>

namespace {

using detest::TFakeField;

// A definition whose fields are fakes: the factory gives every prompt type
// a TFakeField, "Label" a static field.
class hvDEDefinitionExpr : public ::testing::Test {
protected:
  void SetUp() override {
    ThvDEEntryFieldFactory::RegisterDefaultEntryField(QStringLiteral("TFakeField"), [](TqvExprEnvironmentBase* aEnvironment) {
      return std::make_unique<TFakeField>(aEnvironment);
    });
    ThvDEEntryFieldFactory::RegisterEntryFieldType(ptLabel, QStringLiteral("TFakeStaticField"), [](TqvExprEnvironmentBase* aEnvironment) {
      return std::make_unique<detest::TFakeStaticField>(aEnvironment);
    });
  }
  void TearDown() override { FinalizeEntryFieldFactory(); }

  // The constant the stored write conditions use, independent of which
  // built-in groups the environment has.
  void AddTrue() {
    mSystem.AddFunction(QStringLiteral("TRUE"), QStringLiteral("TEST"), +[](TqvExprFunctionCall* aCall) {
      if (aCall->Action() == ExprAction::Validate) aCall->ValidateParams(QString());
      if (aCall->Action() == ExprAction::Evaluate) aCall->SetExprValue(true, false, TqvExprType::Bool);
    }, TqvExprType::Bool);
  }

  TFakeField& Entry(const QString& aName, const QString& aText, const QString& aExpression = QString()) {
    auto* field = static_cast<TFakeField*>(mDefinition.EntryFields().AddEntryField(QStringLiteral("String"), aName, -1));
    field->SetFieldType(ftString);
    field->Text = aText;
    field->SetExpression(aExpression.isEmpty() ? aName + QStringLiteral(".RawText") : aExpression);
    return *field;
  }
  TFakeField& Key(ThvDEUpdateLoc& aLocation, const QString& aName, const QString& aText) {
    auto* field = static_cast<TFakeField*>(aLocation.UniqueFields().AddEntryField(QStringLiteral("String"), aName, -1));
    field->SetFieldType(ftString);
    field->Text = aText;
    field->SetExpression(aName + QStringLiteral(".RawText"));
    return *field;
  }
  void RegisterAll() {
    mDefinition.RegisterUpdateLocs(mUpdateLocFields);
    mDefinition.RegisterEntryFields(mEntryFields);
  }
  TDEFunctionLists Lists() {
    TDEFunctionLists lists;
    lists.System = &mSystem;
    lists.EntryFields = &mEntryFields;
    lists.UpdateLocFields = &mUpdateLocFields;
    return lists;
  }

  TqvExprEnvironment mEnvironment{QStringLiteral("DETest"), nullptr, nullptr};
  TqvExprFunctionList mSystem{QStringLiteral("DE_System"), &mEnvironment};
  TqvExprFunctionList mEntryFields{QStringLiteral("DE_EntryFields"), &mEnvironment};
  TqvExprFunctionList mUpdateLocFields{QStringLiteral("DE_UpdateLocFields"), &mEnvironment};
  ThvDEDefinitionExpr mDefinition{&mEnvironment};
};

TEST_F(hvDEDefinitionExpr, KeyFieldShadowsTheEntryFieldOfTheSameName) {
  ThvDEUpdateLoc& main = *mDefinition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  Key(main, QStringLiteral("Case"), QStringLiteral("from key"));
  Entry(QStringLiteral("Case"), QStringLiteral("from entry"));
  TFakeField& copy = Entry(QStringLiteral("Copy"), QString(), QStringLiteral("Case.RawText"));
  mDefinition.EntryFields().AddEntryField(QStringLiteral("Label"), QStringLiteral("Title"), -1)->SetDefaultExpr(
      QStringLiteral("\"t\""));
  RegisterAll();
  mDefinition.ParseUpdateLocs(Lists());
  mDefinition.ParseEntryFields(Lists());
  bool isNull = false;
  EXPECT_EQ(copy.ExpressionValue()->GetExprString(isNull), QStringLiteral("from key"));
  EXPECT_TRUE(mDefinition.EntryFields().getEntryField(2)->DefaultValue());

  // Static fields publish nothing.
  EXPECT_EQ(mEntryFields.GetFunctionByName(QStringLiteral("Title.RawText")), nullptr);
  mDefinition.PopulateUpdateLocs();
  mDefinition.PopulateEntryFields();
  EXPECT_EQ(static_cast<TFakeField*>(main.UniqueFields().getEntryField(0))->Loads, 1);
  EXPECT_EQ(copy.Loads, 1);
}

TEST_F(hvDEDefinitionExpr, PopulateReportsEveryFailingField) {
  TFakeField& a = Entry(QStringLiteral("A"), QString());
  TFakeField& b = Entry(QStringLiteral("B"), QString());
  TFakeField& c = Entry(QStringLiteral("C"), QString());
  a.LoadError = QStringLiteral("first broke");
  c.LoadError = QStringLiteral("third broke");
  try {
    mDefinition.PopulateEntryFields();
    FAIL() << "failures were lost";
  } catch (const EhvDEDefinitionExpr& e) {
    const QString text = e.Message();
    EXPECT_TRUE(text.contains(QStringLiteral("Error in PopulateEntryFields\r\nEqvException: first broke")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("EqvException: third broke"))) << text.toStdString();
  }
  EXPECT_EQ(b.Loads, 1);
  EXPECT_EQ(c.Loads, 1);
}

TEST_F(hvDEDefinitionExpr, WriteConditionsDecideEachLocation) {
  Entry(QStringLiteral("Units"), QStringLiteral("2"));
  Entry(QStringLiteral("Empty"), QString());
  ThvDEUpdateLoc& main = *mDefinition.UpdateLocs().AddUpdateLoc(QStringLiteral("Main"));
  main.SetDoWriteExpression(QStringLiteral("true"));
  ThvDEUpdateLoc& units = *mDefinition.UpdateLocs().AddUpdateLoc(QStringLiteral("Units"));
  units.SetDoWriteExpression(QStringLiteral("Units.RawText = \"0\""));
  RegisterAll();
  AddTrue();
  mDefinition.EvaluateDoWrite(Lists());
  EXPECT_TRUE(main.DoWrite());
  EXPECT_FALSE(units.DoWrite());

  // Null stops the save, after setting the flag; later locations are not
  // evaluated.
  main.SetDoWriteExpression(QStringLiteral("Empty.RawText"));
  main.SetDoWrite(true);
  units.SetDoWrite(true);
  try {
    mDefinition.EvaluateDoWrite(Lists());
    FAIL() << "a null condition was taken";
  } catch (const EhvDEDefinition& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral(">Empty.RawText evaluates to null.<"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(main.DoWrite());
  EXPECT_TRUE(units.DoWrite());

  main.SetDoWriteExpression(QStringLiteral("1 +"));
  try {
    mDefinition.EvaluateDoWrite(Lists());
    FAIL() << "an unparsable condition was taken";
  } catch (const EhvDEDefinition& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral(">EvaluateDoWrite - Main<"))) << e.Message().toStdString();
  }
  EXPECT_TRUE(units.DoWrite());
}

TEST_F(hvDEDefinitionExpr, RulesThatDoNotParseGetNoValue) {
  Entry(QStringLiteral("A"), QStringLiteral("x"));
  RegisterAll();
  TDEValidationRules rules;
  for (const char* expression : {"A.RawText = \"x\"", "A.RawText = ", "Missing.Value"}) {
    auto rule = std::make_unique<TDEValidationRule>();
    rule->SetExpression(QString::fromLatin1(expression));
    rules.AddRule(std::move(rule));
  }
  mDefinition.ParseValidationRules(Lists(), rules);
  EXPECT_NE(rules.GetRule(0)->Value(), nullptr);
  EXPECT_EQ(rules.GetRule(1)->Value(), nullptr);
  EXPECT_EQ(rules.GetRule(2)->Value(), nullptr);
}

TEST_F(hvDEDefinitionExpr, InvalidateAllMakesExpressionsReadTheControlsAgain) {
  TFakeField& a = Entry(QStringLiteral("A"), QStringLiteral("old"));
  RegisterAll();
  mDefinition.ParseEntryFields(Lists());
  bool isNull = false;
  EXPECT_EQ(a.ExpressionValue()->GetExprString(isNull), QStringLiteral("old"));
  a.Text = QStringLiteral("new");
  mDefinition.InvalidateAll();
  EXPECT_EQ(a.ExpressionValue()->GetExprString(isNull), QStringLiteral("new"));
}

TEST_F(hvDEDefinitionExpr, LinkerUnlinksWhenAParseRaises) {
  auto parser = mEnvironment.AllocParser();
  const int before = parser->FunctionListCount();
  try {
    const TDEFunctionListLinker link(*parser, Lists());
    EXPECT_EQ(parser->FunctionListCount(), before + 3);
    parser->Parse(QStringLiteral("1 +"));
    FAIL() << "parsed";
  } catch (const std::exception&) {
  }
  EXPECT_EQ(parser->FunctionListCount(), before);

  // ParseEntryFields lets the failure through and leaves nothing linked to
  // the lists it was given.
  Entry(QStringLiteral("Broken"), QString(), QStringLiteral("1 +"));
  RegisterAll();
  EXPECT_THROW(mDefinition.ParseEntryFields(Lists()), EhvDEEntryFieldExpr);
}

TEST_F(hvDEDefinitionExpr, EmptiedListFreesTheFunctionsOfOldFields) {
  TFakeField& a = Entry(QStringLiteral("A"), QStringLiteral("x"));
  RegisterAll();
  mDefinition.ParseEntryFields(Lists());
  auto parser = mEnvironment.AllocParser();
  parser->LinkFunctionList(&mEntryFields);
  const auto user = parser->Parse(QStringLiteral("A.RawText"));
  ASSERT_EQ(mEntryFields.UnsortedList().size(), 2u);
  a.FreeExprValues();
  FreeFunctions(mEntryFields);
  EXPECT_TRUE(mEntryFields.UnsortedList().empty());
  EXPECT_EQ(mEntryFields.Count(), 0);
  // A tree still holding a call of a freed function carries an error.
  bool isNull = false;
  user->Invalidate();
  user->GetExprString(isNull);
  EXPECT_TRUE(user->HasError());
}

}  // namespace
