#include "ExprTableSupport.h"

#include <expr/qvExprFuncs_Logic.h>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

class LogicFunctions : public exprtest::FunctionTableFixture {};

TEST_F(LogicFunctions, Conditionals) {
  const OutcomeCase cases[] = {
      {"IF(FLAG, 1, 2)", "Number: 1"},
      {"IF(NOT(FLAG), \"a\", \"b\")", "String: b"},
      {"IF(NBOOL, 1, 2)", "error: param 1 is Null"},
      {"IF(FLAG, NNUM, 2)", "Number: null"},
      {"CASE(\"abc\", \"ABC\", 1, \"x\", 2, 3)", "Number: 1"},
      {"CASE(1, \"1\", 10, 20)", "parse: \"CASE\": Parameter 2 is a String.  It must match the first parameter  type which is a Number."},
      {"CASE(2, 1, 10, 2, 20, 30)", "Number: 20"},
      {"CASE(9, 1, 10, 2, 20, 30)", "Number: 30"},
      {"CASE(NNUM, NNUM, 10, 30)", "Number: 30"},
      {"CASE(2, NNUM, 10, 2, 20, 30)", "Number: 20"},
      // A check's own error reaches the call first (errors rise to every
      // parent), so it shows as it is.
      {"CASE(2, 1/0, 10, 30)", "error: Divide by zero"},
      {"CASE(1/0, 1, 10, 30)", "error: Divide by zero"},
      {"CASETRUE(FLAG, \"a\", \"b\")", "String: a"},
      {"CASETRUE(NBOOL, \"a\", NOT(FLAG), \"b\", \"c\")", "String: c"},
      {"CASETRUE(NOT(FLAG), 1, FLAG, 2, 3)", "Number: 2"},
      {"PREFERREDBOOLEAN(FLAG, 1, \"A\", FLAG, 3, \"B\", NOT(FLAG), 9, \"C\")", "String: B"},
      {"PREFERREDBOOLEAN(NOT(FLAG), 1, \"A\", NOT(FLAG), 3, \"B\")", "String: null"},
      {"PREFERREDBOOLEAN(FLAG, 2, \"A\", FLAG, 2, \"B\")", "String: A"},
      {"PREFERREDBOOLEAN(FLAG, -1, \"A\")", "String: null"},
      {"NOTDEF(NBOOL, FLAG)", "Boolean: True"},
      {"NOTDEF(FLAG, NBOOL)", "Boolean: False"},
      {"NOTDEF(NBOOL, NBOOL)", "Boolean: null"},
      {"NOT(NBOOL)", "Boolean: null"},
      {"NOT(FLAG)", "Boolean: False"},
  };
  exprtest::ExpectOutcomes(*Parser, cases);
}

TEST_F(LogicFunctions, ListComparisons) {
  const OutcomeCase cases[] = {
      {"ALLMATCH(1)", "parse: \"ALLMATCH\": expects at least 2 parameters"},
      {"ALLMATCH(1, 1, 1)", "Boolean: True"},
      {"ALLMATCH(\"a\", \"A\")", "Boolean: False"},
      {"ALLMATCH(1, NNUM)", "Boolean: null"},
      {"NOMATCH(1)", "Boolean: True"},
      {"NOMATCH(\"a\", \"b\", \"A\")", "Boolean: False"},
      {"NOMATCH(0, NNUM)", "Boolean: False"},
      {"NOMATCH(1, 2, 3)", "Boolean: True"},
      {"ANYMATCH(\"a\", \"b\", \"A\")", "Boolean: True"},
      {"ANYMATCH(NNUM, NNUM)", "Boolean: False"},
      {"ANYMATCH(0, NNUM)", "Boolean: False"},
      {"ANYMATCH(2, 1, 2)", "Boolean: True"},
      {"SETMATCH(1, 2, 2, 1)", "Boolean: True"},
      {"SETMATCH(1, 1, 1, 2)", "Boolean: False"},
      {"SETMATCH(\"a\", \"b\", \"b\", \"a\")", "Boolean: True"},
      {"SETMATCH(1, 2, 3)", "parse: \"SETMATCH\": requires an even number of parameters"},
      {"COUNTMATCH(5, 5, 4, 5)", "Number: 2"},
      {"COUNTMATCH(NNUM, NNUM, 0)", "Number: 1"},
      {"COUNTNOMATCH(5, 5, 4, NNUM)", "Number: 2"},
      {"COUNTNOMATCHIN(5, 5, 4, NNUM)", "Number: 1"},
      {"COUNTMATCH(5)", "Number: 0"},
      {"ANYTRUE(NBOOL, NBOOL)", "Boolean: False"},
      {"ANYTRUE(NBOOL, FLAG)", "Boolean: True"},
      {"ALLTRUE(NBOOL, FLAG)", "Boolean: True"},
      {"ALLTRUE(FLAG, NOT(FLAG))", "Boolean: False"},
      {"DATACOUNT(1, NNUM, \"x\", NTXT)", "Number: 2"},
      {"FIRSTNONNULL(NNUM, 7, 3)", "Number: 7"},
      {"FIRSTNONNULL(NNUM, NNUM)", "Number: null"},
      {"ISNULL(NTXT)", "Boolean: True"},
      {"NULL(1)", "Boolean: False"},
      {"ISNOTNULL(NDATE)", "Boolean: False"},
  };
  exprtest::ExpectOutcomes(*Parser, cases);
}

TEST_F(LogicFunctions, ValidationAndTypeMessages) {
  const OutcomeCase cases[] = {
      {"IF(FLAG, 1, \"a\")", "parse: \"IF\": Value of Param 2 and Param 3 do not match."},
      {"CASE(1, 1)", "parse: \"CASE\": requires at least 4 parameters"},
      {"CASE(1, 1, 2)", "parse: \"CASE\": requires an even number of parameters"},
      {"CASE(1, 1, 2, 3, \"x\", 4)",
       "parse: \"CASE\": Parameter 5 is a String.  It must match the prior result parameter type which is a Number"},
      {"CASE(1, 1, 2, \"d\")", "parse: \"CASE\": The default value is String.  It must match the other result types, which are Number"},
      {"CASETRUE(FLAG, 1)", "parse: \"CASETRUE\": requires an odd number of parameters"},
      {"CASETRUE(1, 1, 2)",
       "parse: \"CASETRUE\": All odd number parameters must be of type boolean, except for the final parameter"},
      {"CASETRUE(FLAG, 1, FLAG, \"x\", 2)",
       "parse: \"CASETRUE\": Parameter 4 is a String.  It must match the second parameter type which is a Number"},
      {"CASETRUE(FLAG, 1, \"x\")",
       "parse: \"CASETRUE\": The default value's type in a case statement must match the other result types"},
      {"PREFERREDBOOLEAN(FLAG, 1)", "parse: \"PREFERREDBOOLEAN\": expects at least 3 parameters"},
      {"PREFERREDBOOLEAN(1, FLAG, \"a\", FLAG)", "parse: \"PREFERREDBOOLEAN\": Requires 3 equal length lists of parameters\r\n"},
      {"PREFERREDBOOLEAN(1, FLAG, \"a\")", "parse: \"PREFERREDBOOLEAN\": Param[1] must be boolean\r\nParam[2] must be a numeric rank\r\n"},
      {"PREFERREDBOOLEAN(FLAG, 1, \"a\", FLAG, 2, 3)",
       "parse: \"PREFERREDBOOLEAN\": Parameter 6 is a Number.  It must match the third parameter which is a String"},
      {"NOT(1)", "parse: \"NOT\": param 1, expected Boolean got Number"},
  };
  exprtest::ExpectOutcomes(*Parser, cases);
}

// A call that copies its result from an argument (IF, CASE, NOTDEF ...)
// caches it like any other call.
TEST_F(LogicFunctions, CopyingCallsCacheTheirResult) {
  for (const char* text : {"IF(FLAG, NUM, 0)", "CASE(1, 1, NUM, 0)", "CASETRUE(FLAG, NUM, 0)", "FIRSTNONNULL(NUM)",
                           "PREFERREDBOOLEAN(FLAG, 1, NUM)"}) {
    SCOPED_TRACE(text);
    In.Evaluations = 0;
    auto tree = Parse(QString::fromUtf8(text));
    EXPECT_EQ(tree->GetExprDoubleIN(), 2.0);
    EXPECT_EQ(tree->GetExprDoubleIN(), 2.0);
    EXPECT_EQ(In.Evaluations, 1);
    EXPECT_TRUE(tree->IsEvaluated());
    In.Number = 5.0;
    List.GetFunctionByName(QStringLiteral("NUM"))->Invalidate();
    EXPECT_EQ(tree->GetExprDoubleIN(), 5.0);
    EXPECT_EQ(In.Evaluations, 2);
    In.Number = 2.0;
  }
}

TEST_F(LogicFunctions, RegisteredInOrder) {
  QStringList names;
  for (const auto& function : Env.Functions()->UnsortedList()) {
    if (function->FunctionCategory() == QStringLiteral("UTILITY.LOGIC")) names.append(function->FunctionName());
  }
  EXPECT_EQ(names.join(QLatin1Char(' ')),
            QStringLiteral("ALLMATCH NOMATCH ANYMATCH PREFERREDBOOLEAN ANYTRUE ALLTRUE DATACOUNT SETMATCH COUNTMATCH "
                           "COUNTNOMATCH COUNTNOMATCHIN IF CASE CASETRUE FIRSTNONNULL ISNULL ISNOTNULL NULL NOT NOTDEF"));
  auto tree = Parse(QStringLiteral("CASE(1, 1, 2, 3)"));
  auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Describe(), QStringLiteral("If aValue matches any of the \"check\" values, the corresponding result "
                                             "value is returned, otherwise aDefault is returned"));
  tree = Parse(QStringLiteral("DATACOUNT(1)"));
  EXPECT_EQ(dynamic_cast<TqvExprFunctionCall*>(tree.get())->Syntax(), QStringLiteral("DataCount( aValue1, aValue2,..."));
}

}  // namespace
