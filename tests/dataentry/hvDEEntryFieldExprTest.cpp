#include <dataentry/hvDEEntryFieldExpr.h>

#include "DEFakeFields.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFunc.h>
#include <expr/qvExprParser.h>
#include <foundation/qvDateTime.h>
#include <foundation/qvExceptionsUtil.h>

#include <platform/rtl/FormatSettings.h>

#include <QLocale>

#include <functional>

#include <gtest/gtest.h>

namespace {

using detest::TFakeDateField;
using detest::TFakeField;
using detest::TFakeNumberField;

class hvDEEntryFieldExpr : public ::testing::Test {
protected:
  // A field named aName, registered in the field list.
  template <class F = TFakeField>
  F& AddField(const QString& aName, TFieldType aType = ftString) {
    auto field = std::make_unique<F>(&mEnvironment);
    field->SetName(aName);
    field->SetFieldType(aType);
    field->RegisterFunction(mFields);
    F& result = *field;
    mOwned.push_back(std::move(field));
    return result;
  }
  std::unique_ptr<TqvExprParser> Parser() {
    auto parser = mEnvironment.AllocParser();
    parser->LinkFunctionList(&mFields);
    return parser;
  }
  // The value of aExpression as text, "<null>" or "<error: ...>".
  QString Evaluate(TqvExprValue& aValue) {
    bool isNull = false;
    const QString text = aValue.GetExprString(isNull);
    if (aValue.HasError()) return QStringLiteral("<error: ") + aValue.ErrorString() + u'>';
    return isNull ? QStringLiteral("<null>") : text;
  }

  TqvExprEnvironment mEnvironment{QStringLiteral("DETest"), nullptr, nullptr};
  TqvExprFunctionList mFields{QStringLiteral("DE_EntryFields"), &mEnvironment};
  std::vector<std::unique_ptr<ThvDEEntryFieldExpr>> mOwned;
};

TEST_F(hvDEEntryFieldExpr, FieldsPublishRawTextAndValue) {
  TFakeField& speed = AddField(QStringLiteral("Speed"));
  ASSERT_TRUE(speed.RawTextFunction() && speed.ValueFunction());
  EXPECT_EQ(mFields.GetFunctionByName(QStringLiteral("speed.rawtext")), speed.RawTextFunction());
  EXPECT_EQ(speed.RawTextFunction()->FunctionCategory(), QStringLiteral("DE"));
  EXPECT_EQ(speed.ValueFunction()->FunctionCategory(), QStringLiteral("DE"));

  auto parser = Parser();
  const auto raw = parser->Parse(QStringLiteral("Speed.RawText"));
  EXPECT_EQ(Evaluate(*raw), QStringLiteral("<null>"));  // an empty control is null
  speed.Text = QStringLiteral(" ");
  EXPECT_EQ(Evaluate(*raw), QStringLiteral("<null>"));  // cached until invalidated
  speed.Invalidate();
  EXPECT_EQ(Evaluate(*raw), QStringLiteral(" "));
}

TEST_F(hvDEEntryFieldExpr, NumberAndDateFunctionsCarryTheirTypes) {
  TFakeNumberField& count = AddField<TFakeNumberField>(QStringLiteral("Count"), ftInteger);
  TFakeDateField& when = AddField<TFakeDateField>(QStringLiteral("When"), ftDateTime);
  auto parser = Parser();
  const auto sum = parser->Parse(QStringLiteral("Count.Value + 1"));
  EXPECT_EQ(sum->ExprType(), TqvExprType::Num);
  bool isNull = false;
  sum->GetExprinteger(isNull);
  EXPECT_TRUE(isNull);
  count.Text = QStringLiteral("41");
  count.Invalidate();
  EXPECT_EQ(sum->GetExprinteger(isNull), 42);

  const auto date = parser->Parse(QStringLiteral("When.Value"));
  EXPECT_EQ(date->ExprType(), TqvExprType::Date);
  // A getter that raises becomes the call's error, not an exception.
  when.Text = QStringLiteral("not a date");
  date->GetExprDateTime(isNull);
  EXPECT_TRUE(date->HasError());
}

TEST_F(hvDEEntryFieldExpr, TypeMismatchReachesTheUserAsAThreeElementChain) {
  TFakeField& count = AddField(QStringLiteral("Count"), ftInteger);
  count.SetPromptType(QStringLiteral("WholeNumber"));
  count.SetExpression(QStringLiteral("\"abc\""));
  auto parser = Parser();
  try {
    count.ParseFunctions(*parser);
    FAIL() << "a text expression was taken for a number column";
  } catch (const EhvDEEntryFieldExpr& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false),
              QStringLiteral("EhvDEEntryFieldExpr: Type mismatch. FieldType is \"Number\".  Expression resolves to: "
                             "String.\r\n EhvDEEntryFieldExpr: Parsing Expression: \"\"abc\"\"\r\n "
                             "EhvDEEntryFieldExpr: Parsing EntryField \"Count\"\r\n "));
  }
}

TEST_F(hvDEEntryFieldExpr, ParseFailuresNameTheirContext) {
  const struct {
    const char* Expression;
    const char* Default;
    const char* Inner;
  } cases[] = {
      {"", "", "Expression is blank."},
      {"1 +", "", "Expression failed to parse."},
      {"1", "(", "Parsing Default Expression \"(\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    TFakeField& field = AddField(QStringLiteral("F"), ftInteger);
    field.SetExpression(QString::fromLatin1(c.Expression));
    field.SetDefaultExpr(QString::fromLatin1(c.Default));
    auto parser = Parser();
    try {
      field.ParseFunctions(*parser);
      ADD_FAILURE() << "parsed";
    } catch (const EhvDEEntryFieldExpr& e) {
      const QString text = ExceptionSimpleFormat(&e, false);
      EXPECT_TRUE(text.contains(QString::fromLatin1(c.Inner))) << text.toStdString();
      EXPECT_TRUE(text.endsWith(QStringLiteral("Parsing EntryField \"F\"\r\n "))) << text.toStdString();
    }
  }
}

TEST_F(hvDEEntryFieldExpr, ParsedFieldOwnsBothExpressionsAndAnEmptyDefaultIsEmptyText) {
  TFakeField& field = AddField(QStringLiteral("Name"));
  field.SetExpression(QStringLiteral("Name.RawText"));
  auto parser = Parser();
  field.ParseFunctions(*parser);
  ASSERT_TRUE(field.ExpressionValue() && field.DefaultValue());
  bool isNull = true;
  EXPECT_EQ(field.DefaultValue()->GetExprString(isNull), QString());
  EXPECT_EQ(field.DefaultValue()->ExprType(), TqvExprType::Str);
}

// Each row: the column type, the expression, the locale; the text written.
TEST_F(hvDEEntryFieldExpr, UnloadWritesTheColumnsTextForm) {
  const struct {
    TFieldType Type;
    const char* Expression;
    const char* Locale;
    const char* Expected;
  } cases[] = {
      {ftBoolean, "1 = 1", "C", "1"},
      {ftBoolean, "1 = 2", "de_DE", "0"},
      {ftInteger, "40 + 2", "C", "42"},
      {ftFloat, "123456.78", "C", "123456.78"},
      {ftFloat, "123456.78", "de_DE", "123456.78"},
      {ftFloat, "1 / 3", "de_DE", "0.333333333333333"},
      {ftDateTime, "When.Value", "de_DE", "03/05/2024 13:45:09.000"},
      {ftString, "\"a\" + \"b\"", "C", "ab"},
      {ftMemo, "Empty.RawText", "C", ""},
  };
  TFakeDateField& when = AddField<TFakeDateField>(QStringLiteral("When"), ftDateTime);
  when.Text = QStringLiteral("03/05/2024 13:45:09");
  AddField(QStringLiteral("Empty"));
  const TFormatSettings saved = DefaultFormatSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    DefaultFormatSettings() = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.Locale)));
    TFakeField& field = AddField(QStringLiteral("Out"), c.Type);
    field.SetExpression(QString::fromLatin1(c.Expression));
    auto parser = Parser();
    field.ParseFunctions(*parser);
    field.UnloadToDBValue();
    EXPECT_EQ(field.DBValue(), QString::fromLatin1(c.Expected));
  }
  DefaultFormatSettings() = saved;
}

TEST_F(hvDEEntryFieldExpr, UnloadingNullLeavesEmptyTextAndMarksTheIntermediateChange) {
  AddField<TFakeNumberField>(QStringLiteral("N"), ftInteger);
  TFakeField& field = AddField(QStringLiteral("Out"), ftInteger);
  field.SetExpression(QStringLiteral("N.Value"));
  auto parser = Parser();
  field.ParseFunctions(*parser);
  ASSERT_FALSE(field.Dirty());
  field.UnloadToDBValue();
  EXPECT_EQ(field.DBValue(), QString());
  EXPECT_TRUE(field.Dirty());  // "0" was written on the way
}

TEST_F(hvDEEntryFieldExpr, UnloadRefusesUnsupportedTypesAndErrorValues) {
  TFakeField& big = AddField(QStringLiteral("Big"), ftLargeint);
  big.SetExpression(QStringLiteral("1"));
  auto parser = Parser();
  big.ParseFunctions(*parser);
  try {
    big.UnloadToDBValue();
    ADD_FAILURE() << "unloaded a big integer";
  } catch (const EhvDEEntryField& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("(Big) UnloadToDBValue FieldType type 2 not supported.")));
  }

  TFakeDateField& when = AddField<TFakeDateField>(QStringLiteral("When"), ftDateTime);
  when.Text = QStringLiteral("not a date");
  TFakeField& out = AddField(QStringLiteral("Out"), ftDateTime);
  out.SetExpression(QStringLiteral("When.Value"));
  out.ParseFunctions(*parser);
  try {
    out.UnloadToDBValue();
    ADD_FAILURE() << "unloaded an error value";
  } catch (const EhvDEEntryField& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Error while unloading Out Error: "))) << e.Message().toStdString();
  }
  EXPECT_EQ(out.DBValue(), QStringLiteral("12/30/1899 00:00:00.000"));
}

// Every field exit unloads every field again: each unload must still leave
// what the value gives now, whatever changed since the last one (the value,
// the stored text, an error that came or went).
TEST_F(hvDEEntryFieldExpr, EveryUnloadLeavesTheCurrentValuesText) {
  TFakeDateField& when = AddField<TFakeDateField>(QStringLiteral("When"), ftDateTime);
  when.Text = QStringLiteral("03/05/2024 13:45:09");
  TFakeField& out = AddField(QStringLiteral("Out"), ftDateTime);
  out.SetExpression(QStringLiteral("When.Value"));
  auto parser = Parser();
  out.ParseFunctions(*parser);
  auto unload = [&out]() -> QString {
    try {
      out.UnloadToDBValue();
      return out.DBValue();
    } catch (const EhvDEEntryField&) {
      return QStringLiteral("<raised> ") + out.DBValue();
    }
  };
  const QString march = QStringLiteral("03/05/2024 13:45:09.000");
  const QString zero = QStringLiteral("<raised> 12/30/1899 00:00:00.000");
  const struct {
    const char* Step;
    std::function<void()> Change;
    QString Expected;
  } steps[] = {
      {"first unload", [] {}, march},
      {"nothing changed", [] {}, march},
      {"the stored text changed", [&out] { out.SetDBValue(QStringLiteral("typed over")); }, march},
      {"the stored text emptied", [&out] { out.SetDBValue(QString()); }, march},
      {"the value changed", [&when] { when.Text = QStringLiteral("12/24/2023 08:00:00"); when.Invalidate(); },
       QStringLiteral("12/24/2023 08:00:00.000")},
      {"the value became an error", [&when] { when.Text = QStringLiteral("not a date"); when.Invalidate(); }, zero},
      {"the error stays", [] {}, zero},
      {"the stored text changed under the error", [&out] { out.SetDBValue(QStringLiteral("x")); }, zero},
      {"the value became null", [&when] { when.Text.clear(); when.Invalidate(); }, QString()},
      {"the value came back", [&when] { when.Text = QStringLiteral("03/05/2024 13:45:09"); when.Invalidate(); },
       march},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    step.Change();
    EXPECT_EQ(unload(), step.Expected);
  }
}

TEST_F(hvDEEntryFieldExpr, FunctionOfAFreedFieldGivesAnErrorNotACrash) {
  TFakeField& gone = AddField(QStringLiteral("Gone"));
  gone.Text = QStringLiteral("x");
  auto parser = Parser();
  const auto value = parser->Parse(QStringLiteral("Gone.RawText"));
  mOwned.clear();
  value->Invalidate();
  EXPECT_TRUE(Evaluate(*value).startsWith(QStringLiteral("<error: "))) << Evaluate(*value).toStdString();
}

}  // namespace
