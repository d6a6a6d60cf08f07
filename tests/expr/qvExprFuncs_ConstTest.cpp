/*
 * Tests constant functions: TqvExprConst values of Number and String type, and AddLookupConstants,
 * which turns each value pair of a lookup field into a constant named after the field and the
 * pair. It checks how those names are formed and matched, and that values are read in the
 * environment's locale. It also covers how repeated or changed lookups are handled, and the
 * exception chain raised when a value does not fit the field type. ConstTest links its own
 * Constants list to the fixture parser on construction and unlinks it in its destructor, before
 * Constants is destroyed.
 */
#include "ExprTableSupport.h"

#include <expr/qvExprFuncs_Const.h>
#include <expr/qvExprFuncs_ConstLU.h>
#include <expr/qvLookup.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLocaleInfo.h>
#include <platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

namespace {

class ConstTest : public exprtest::ExprFixture {
protected:
  ConstTest() : Constants(QStringLiteral("Constants"), &Env) { Parser->LinkFunctionList(&Constants); }
  ~ConstTest() override { Parser->UnLinkFunctionList(&Constants); }

  // Returns "Type: value" for a successful evaluation or "parse: message" when parsing fails, as
  // the expectations below show.
  QString Run(const QString& aText) { return exprtest::Outcome(*Parser, aText); }

  TqvExprFunctionList Constants;
  // Lookup table that AddLookupConstants reads; each test fills it with pairs whose first two
  // arguments are empty.
  TqvLookup Lookups;
};

TEST_F(ConstTest, ConstantsReturnTheirValueAndTakeNoParameters) {
  Constants.AddFunction(QStringLiteral("Pi"), QStringLiteral("C"),
                        std::make_unique<TqvExprConst>(QStringLiteral("Pi"), 3.25, &Env));
  Constants.AddFunction(QStringLiteral("Answer"), QStringLiteral("C"),
                        std::make_unique<TqvExprConst>(QStringLiteral("Answer"), 42, &Env));
  Constants.AddFunction(QStringLiteral("Name"), QStringLiteral("C"),
                        std::make_unique<TqvExprConst>(QStringLiteral("Name"), QStringLiteral("QV"), &Env));
  // 3.25 times 2 gives 6.5, and the integer constant prints as 42.
  EXPECT_EQ(Run(QStringLiteral("PI * 2")), QStringLiteral("Number: 6.5"));
  EXPECT_EQ(Run(QStringLiteral("ANSWER")), QStringLiteral("Number: 42"));
  EXPECT_EQ(Run(QStringLiteral("name + \"!\"")), QStringLiteral("String: QV!"));
  // A constant takes no parameters, so giving it one fails at parse time.
  EXPECT_EQ(Run(QStringLiteral("ANSWER(1)")), QStringLiteral("parse: \"ANSWER\": expects 0 parameters"));
  auto tree = Parse(QStringLiteral("Answer"));
  auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Describe(), QStringLiteral("Constant that returns 42 (the value for ANSWER)"));
  EXPECT_EQ(call->Syntax(), QStringLiteral("ANSWER"));  // the name as the parser hands it on
}

TEST_F(ConstTest, LookupConstantsByNumberAndText) {
  // A constant's name is the field, a dot and the pair's last text, with spaces becoming "_" and
  // hyphens "~". Its value is the pair's code, and names match without regard to case.
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("1"), QStringLiteral("Rear End"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("2"), QStringLiteral("Head-On"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Weather"), QStringLiteral("RN"), QStringLiteral("Rain"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Stamp"), QStringLiteral("01/02/2024"), QStringLiteral("Start"));
  AddLookupConstants(QStringLiteral("Collision"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  AddLookupConstants(QStringLiteral("Weather"), TqvExprType::Str, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  AddLookupConstants(QStringLiteral("Stamp"), TqvExprType::Date, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  // Weather is a String field, so its constant returns the code "RN" rather than the description.
  const exprtest::OutcomeCase cases[] = {
      {"Collision.Rear_End", "Number: 1"},
      {"COLLISION.HEAD~ON", "Number: 2"},
      {"Weather.Rain", "String: RN"},
  };
  exprtest::ExpectOutcomes(*Parser, cases);
  // A date lookup is a Number constant holding the date-time serial.
  TqvExprFunction* stamp = Constants.GetFunctionByName(QStringLiteral("Stamp.Start"));
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->GetExprType(), TqvExprType::Num);
  EXPECT_EQ(Constants.Count(), 4);
  EXPECT_EQ(stamp->FunctionCategory(), QStringLiteral("Lookups"));

  // Nothing for an empty key, no lookups or no list.
  AddLookupConstants(QString(), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  AddLookupConstants(QStringLiteral("Collision"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, nullptr, &Env);
  AddLookupConstants(QStringLiteral("Missing"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  EXPECT_EQ(Constants.Count(), 4);
}

// A list written in an environment's locale reads the same for a German
// user: "2.5" is two and a half (not refused, not read as 25) and the date is
// month-first.
TEST_F(ConstTest, LookupValuesAreReadInTheEnvironmentsLocaleNotTheUsers) {
  // A separate environment with its own locale info while the process locale is German. "2.5" must
  // read as two and a half and the stamp month-first, following the environment's locale.
  TqvLocaleInfo english(1033);
  TqvExprEnvironment env(QStringLiteral("English"), &english, nullptr);
  TqvExprFunctionList constants(QStringLiteral("EnglishConstants"), &env);
  testenv::ScopedLocale german{QStringLiteral("de_DE")};
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Width"), QStringLiteral("2.5"), QStringLiteral("Lane"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Stamp"), QStringLiteral("01/02/2024"), QStringLiteral("Start"));
  AddLookupConstants(QStringLiteral("Width"), TqvExprType::Num, QStringLiteral("Lookups"), &constants, &Lookups, &env);
  AddLookupConstants(QStringLiteral("Stamp"), TqvExprType::Date, QStringLiteral("Lookups"), &constants, &Lookups, &env);
  // The fixture parser links this second list as well and unlinks it before constants goes out of
  // scope.
  Parser->LinkFunctionList(&constants);
  bool isNull = false;
  EXPECT_EQ(Parse(QStringLiteral("Width.Lane"))->GetExprDouble(isNull), 2.5);
  EXPECT_EQ(Parse(QStringLiteral("Stamp.Start"))->GetExprDouble(isNull), EncodeDate(2024, 1, 2));
  Parser->UnLinkFunctionList(&constants);
}

TEST_F(ConstTest, ARepeatAddsNothingAChangedValueAddsADuplicate) {
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("1"), QStringLiteral("Rear End"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("2"), QStringLiteral("Head-On"));
  AddLookupConstants(QStringLiteral("Collision"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  // Repeating the same field with the same values adds nothing, so the count stays at 2.
  AddLookupConstants(QStringLiteral("Collision"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
  EXPECT_EQ(Constants.Count(), 2);

  TqvLookup changed;
  changed.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("1.0"), QStringLiteral("Rear End"));
  changed.AddValuePair(QString(), QString(), QStringLiteral("Collision"), QStringLiteral("7"), QStringLiteral("Head-On"));
  // "1.0" equals the existing 1, so nothing is added. 7 differs from 2, so a third constant gets
  // the _EXPR_DUPLICATE_1 suffix, while the original keeps 2.
  AddLookupConstants(QStringLiteral("Collision"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &changed, &Env);
  EXPECT_EQ(Constants.Count(), 3);  // 1.0 is the number 1 again
  EXPECT_EQ(Run(QStringLiteral("Collision.Head~On_EXPR_DUPLICATE_1")), QStringLiteral("Number: 7"));
  EXPECT_EQ(Run(QStringLiteral("Collision.Head~On")), QStringLiteral("Number: 2"));
}

TEST_F(ConstTest, AFailingEntryGivesTheThreeLevelChain) {
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Severity"), QStringLiteral("1"), QStringLiteral("Fatal"));
  Lookups.AddValuePair(QString(), QString(), QStringLiteral("Severity"), QStringLiteral("K"), QStringLiteral("Killed"));
  try {
    // "K" cannot be read as a Number for this field. The chain, split on the "\r\n " separators,
    // runs from the conversion error through the AddFunction failure naming the field type and
    // value. Next comes the entry context with index 1 and the full name, then the outer message.
    AddLookupConstants(QStringLiteral("Severity"), TqvExprType::Num, QStringLiteral("Lookups"), &Constants, &Lookups, &Env);
    FAIL() << "no exception";
  } catch (const EqvExprConstLU& e) {
    const QString chain = ExceptionSimpleFormat(&e, false);
    const QStringList lines = chain.split(QStringLiteral("\r\n "), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << chain.toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("'K' is not a valid floating point value"))) << chain.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("EqvExprConstLU: RegisterFieldsAsFunctions - AddFunction failed while attempting to "
                                       "add lookup values for the field \"Severity\". This is usually due to a type "
                                       "mismatch. Your field must be the same datatype as the value of the lookup. "
                                       "Field type = (Number), value = (K)"));
    EXPECT_EQ(lines[2], QStringLiteral("EqvExprConstLU: Create function for lookup[1] of field \"Severity.Killed\""));
    EXPECT_EQ(lines[3], QStringLiteral("EqvExprConstLU: Error creating lookup constants"));
  }
  // Entry 0 was registered before entry 1 failed and is not rolled back.
  EXPECT_EQ(Constants.Count(), 1);  // the entry before the failure stays
  // A field type of NA is refused with the same exception class.
  EXPECT_THROW(AddLookupConstants(QStringLiteral("Severity"), TqvExprType::NA, QStringLiteral("Lookups"), &Constants,
                                  &Lookups, &Env),
               EqvExprConstLU);
}

}  // namespace
