#include "ExprTableSupport.h"

#include <expr/qvExprFuncs_Math.h>
#include <platform/rtl/FormatSettings.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>

namespace {

using exprtest::OutcomeCase;

class MathFunctions : public exprtest::FunctionTableFixture {
protected:
  MathFunctions() { TqvExprFuncs_Math::ResetDebugCounter(); }
  ~MathFunctions() override { TqvExprFuncs_Math::ResetDebugCounter(); }
};

TEST_F(MathFunctions, Arithmetic) {
  const OutcomeCase cases[] = {
      {"ABS(-2.5)", "Number: 2.5"},
      {"ABS(NNUM)", "Number: null"},
      {"ADD(NNUM, 5)", "Number: 5"},
      {"ADD(NNUM, NNUM)", "Number: null"},
      {"AVG(2, NNUM, 4)", "Number: 3"},
      {"MAX(NNUM, -3, -7)", "Number: -3"},
      {"MIN(NNUM, 3, 7)", "Number: 3"},
      {"MAX(NNUM)", "Number: null"},
      {"ROUND(2.5)", "Number: 2"},
      {"ROUND(3.5)", "Number: 4"},
      {"ROUND(-2.5)", "Number: -2"},
      {"ROUND(3000000000)", "error: Integer range check"},
      {"MOD(7, 3)", "Number: 1"},
      {"MOD(-7, 3)", "Number: -1"},
      {"MOD(7.6, 3)", "Number: 2"},
      {"MOD(7, 0)", "error: Division by zero"},
      {"MOD(NNUM, 0)", "Number: null"},
      {"MOD(7, NNUM)", "Number: null"},
      {"MOD(-2147483648, -1)", "Number: 0"},
      {"RANDOM(1, 2)", "Number: 1"},
      {"RANDOM(5, 5)", "Number: 5"},
      {"RANDOM(5, 1)", "Number: 5"},
      {"RANDOM(NNUM, 1)", "Number: null"},
      {"SQR(3, 99)", "Number: 9"},
      {"INRANGE(5, 5, 5)", "Boolean: True"},
      {"INRANGE(6, 1, 5)", "Boolean: False"},
      {"INRANGE(NNUM, 1, 9)", "Boolean: null"},
      {"BOOLASINT(1 = 1)", "Number: 1"},
      {"TRUEFALSEASINT(\"false\")", "Number: 0"},
      {"TRUEFALSEASINT(\"True\")", "Number: 1"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  const QString notBoolean = exprtest::Outcome(*BuiltIns, QStringLiteral("TRUEFALSEASINT(\"maybe\")"));
  EXPECT_TRUE(notBoolean.startsWith(QStringLiteral("error: "))) << notBoolean.toStdString();
  for (int i = 0; i < 20; ++i) {
    const QString drawn = exprtest::Outcome(*BuiltIns, QStringLiteral("RANDOM(3, 6)"));
    EXPECT_TRUE(drawn == QStringLiteral("Number: 3") || drawn == QStringLiteral("Number: 4") ||
                drawn == QStringLiteral("Number: 5"))
        << drawn.toStdString();
  }
}

TEST_F(MathFunctions, Bits) {
  const OutcomeCase cases[] = {
      {"B_NOT(0)", "Number: -1"},
      {"B_AND(12, 10)", "Number: 8"},
      {"B_OR(12, 10)", "Number: 14"},
      {"B_XOR(12, 10)", "Number: 6"},
      {"B_AND(NNUM, 1)", "Number: null"},
      {"B_SHL(1, 33)", "Number: 2"},
      {"B_SHL(1, 31)", "Number: -2147483648"},
      {"B_SHR(-1, 28)", "Number: 15"},
      {"B_LOB(12)", "Number: 4"},
      {"B_HOB(12)", "Number: 8"},
      {"B_HOB(1)", "Number: 1"},
      {"B_LOB(-2)", "Number: 2"},
      {"B_HOB(-1)", "Number: 1073741824"},
      {"B_LOB(0)", "Number: null"},
      {"B_HOB(0)", "Number: null"},
      {"B_LOB(2147483648)", "Number: null"},
      {"B_HOB(-2147483648)", "Number: null"},
      {"B_LOB(NNUM)", "Number: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(MathFunctions, GeometryAndDegrees) {
  const OutcomeCase cases[] = {
      {"POINTINPOLYGONSTR(10, 5, \"0,0 10,0 10,10 0,10\")", "Boolean: True"},
      {"POINTINPOLYGONSTR(5, 5, \"0,0 10,0 10,10 0,10\")", "Boolean: True"},
      {"POINTINPOLYGONSTR(0, 0, \"0,0 10,0 10,10 0,10\")", "Boolean: True"},
      {"POINTINPOLYGONSTR(11, 5, \"0,0 10,0 10,10 0,10\")", "Boolean: False"},
      {"POINTINPOLYGONSTR(NNUM, 5, \"0,0 10,0 10,10 0,10\")", "Boolean: False"},
      {"POINTINPOLYGONSTR(1, 1, \"0,0 10,0\")", "Boolean: False"},
      {"PARSEDMSTODECIMAL(NTXT)", "error: DMS string is null"},
      {"PARSEDMSTODECIMAL(\"abc\")",
       "error: Failed to parse DMS string. 'abc' is not a valid floating point value"},
      {"DMSTODECIMAL(NNUM, 1, 1)", "error: Degrees is null"},
      {"DMSTODECIMAL(1, NNUM, 1)", "error: Minutes is null"},
      {"DMSTODECIMAL(1, 1, NNUM)", "error: Seconds is null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);

  // Texts with quotation marks come from functions: the expression language
  // has no escape for them inside a string.
  const struct {
    const char* text;
    double expected;
  } degrees[] = {
      {"50\u00B040'46.461\"N", 50.6795725},
      {"N50\u00B040'46.461\"", 50.6795725},
      {"50\u00B040'46.461\"S", -50.6795725},
      {"W0\u00B030'0\"", -0.5},
      {"-0\u00B030'0", -0.5},
  };
  TqvExprFunctionList texts(QStringLiteral("Texts"), &Env);
  for (std::size_t i = 0; i < std::size(degrees); ++i) {
    const QString text = QString::fromUtf8(degrees[i].text);
    texts.AddFunction(QStringLiteral("DMS%1").arg(i), QStringLiteral("TEST"), ExprFuncMethodType([text](TqvExprFunctionCall* c) {
                        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(text, false, TqvExprType::Str);
                      }),
                      TqvExprType::Str);
  }
  BuiltIns->LinkFunctionList(&texts);
  for (std::size_t i = 0; i < std::size(degrees); ++i) {
    SCOPED_TRACE(degrees[i].text);
    auto tree = BuiltIns->Parse(QStringLiteral("PARSEDMSTODECIMAL(DMS%1)").arg(i));
    EXPECT_NEAR(tree->GetExprDoubleIN(), degrees[i].expected, 5e-8);
    EXPECT_FALSE(tree->HasError()) << tree->ErrorString().toStdString();
  }
  for (const auto& [expression, expected] : {std::pair{"DMSTODECIMAL(-50, 40, 46.461)", -50.6795725},
                                             std::pair{"DMSTODECIMAL(50, 30, 0)", 50.5}}) {
    SCOPED_TRACE(expression);
    EXPECT_NEAR(BuiltIns->Parse(QString::fromUtf8(expression))->GetExprDoubleIN(), expected, 5e-8);
  }
  BuiltIns->UnLinkFunctionList(&texts);
}

// A DMS text stored in a record keeps its fixed form ("46.461"); a record
// loaded under a decimal comma or the Arabic decimal point must read it as
// it does anywhere else, or the record cannot be saved unchanged. The
// user's own separator is read too, and "46.461" never becomes 46461.
TEST_F(MathFunctions, DegreesFromTextReadTheFixedFormUnderEveryLocale) {
  TqvExprFunctionList texts(QStringLiteral("Texts"), &Env);
  QString current;
  texts.AddFunction(QStringLiteral("DMS"), QStringLiteral("TEST"), ExprFuncMethodType([&current](TqvExprFunctionCall* c) {
                      if (c->Action() == ExprAction::Evaluate) c->SetExprValue(current, false, TqvExprType::Str);
                    }),
                    TqvExprType::Str);
  BuiltIns->LinkFunctionList(&texts);
  const auto parse = [&](const QString& aText, double& aValue, QString& aError) {
    current = aText;
    texts.Invalidate();
    auto tree = BuiltIns->Parse(QStringLiteral("PARSEDMSTODECIMAL(DMS)"));
    aValue = tree->GetExprDoubleIN();
    aError = tree->HasError() ? tree->ErrorString() : QString();
  };
  for (const char* name : testenv::kRoundTripLocales) {
    SCOPED_TRACE(name);
    testenv::ScopedLocale locale(QString::fromLatin1(name));
    const QChar separator = DefaultFormatSettings().DecimalSeparator;
    const struct {
      QString text;
      double expected;
    } cases[] = {
        {QString::fromUtf8("50\u00B040'46.461\"N"), 50.6795725},
        {QString::fromUtf8("S50\u00B040'46.461\""), -50.6795725},
        {QString::fromUtf8("0\u00B00'1.5\"E"), 1.5 / 3600},
        {QString::fromUtf8("50\u00B040'46") + separator + QStringLiteral("461\"N"), 50.6795725},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text.toStdString());
      double value = 0;
      QString error;
      parse(c.text, value, error);
      EXPECT_TRUE(error.isEmpty()) << error.toStdString();
      EXPECT_NEAR(value, c.expected, 5e-8);
    }
    // A grouping separator is no decimal point: refused, never misread.
    double value = 0;
    QString error;
    parse(QString::fromUtf8("50\u00B040'1,234.5\"N"), value, error);
    EXPECT_EQ(error, QStringLiteral("Failed to parse DMS string. '1,234.5' is not a valid floating point value"));
  }
  BuiltIns->UnLinkFunctionList(&texts);
}

TEST_F(MathFunctions, PointInPolygonBoundaries) {
  const TDoublePointPoly square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(PointInPolygon({5, 5}, square), 1);
  EXPECT_EQ(PointInPolygon({10, 5}, square), -1);
  EXPECT_EQ(PointInPolygon({5, 0}, square), -1);
  EXPECT_EQ(PointInPolygon({10, 10}, square), -1);
  EXPECT_EQ(PointInPolygon({-1, 5}, square), 0);
  EXPECT_EQ(PointInPolygon({5, 11}, square), 0);
}

TEST_F(MathFunctions, DebugCounterIsProcessWideAndCachedBetweenInvalidations) {
  auto tree = BuiltIns->Parse(QStringLiteral("DEBUGCOUNTER(10)"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetExprDoubleIN(), 10.0);
  EXPECT_EQ(tree->GetExprDoubleIN(), 10.0);  // not volatile
  TqvExprFunction* counter = Env.Functions()->GetFunctionByName(QStringLiteral("DEBUGCOUNTER"));
  counter->Invalidate();
  EXPECT_EQ(tree->GetExprDoubleIN(), 11.0);
  counter->Invalidate();
  EXPECT_EQ(tree->GetExprDoubleIN(), 12.0);
  auto other = BuiltIns->Parse(QStringLiteral("DEBUGCOUNTER(100)"));
  EXPECT_EQ(other->GetExprDoubleIN(), 13.0);

  TqvExprFuncs_Math::ResetDebugCounter();
  auto zero = BuiltIns->Parse(QStringLiteral("DEBUGCOUNTER(0)"));
  counter->Invalidate();
  EXPECT_EQ(zero->GetExprDoubleIN(), 0.0);
  counter->Invalidate();
  EXPECT_EQ(zero->GetExprDoubleIN(), 0.0);
}

TEST_F(MathFunctions, RegisteredInOrderWithTheirCategories) {
  QStringList names;
  for (const auto& function : Env.Functions()->UnsortedList()) {
    const QString category = function->FunctionCategory();
    if (category == QStringLiteral("UTILITY.MATH")) names.append(function->FunctionName());
    if (category == QStringLiteral("UTILITY.GIS")) names.append(QStringLiteral("gis:") + function->FunctionName());
  }
  EXPECT_EQ(names.join(QLatin1Char(' ')),
            QStringLiteral("ABS ADD AVG B_NOT B_AND B_OR B_XOR B_SHL B_SHR B_LOB B_HOB INRANGE MAX MIN MOD RANDOM "
                           "ROUND SQR DEBUGCOUNTER BOOLASINT TRUEFALSEASINT POINTINPOLYGONSTR "
                           "gis:PARSEDMSTODECIMAL gis:DMSTODECIMAL"));
  auto tree = BuiltIns->Parse(QStringLiteral("PARSEDMSTODECIMAL(\"1\")"));
  auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Describe(), QString::fromUtf8("Returns the decimal latitude value for N50\u00B040'46.461? or 50\u00B040'46.461?N"));
  tree = BuiltIns->Parse(QStringLiteral("B_AND(1, 2)"));
  EXPECT_EQ(dynamic_cast<TqvExprFunctionCall*>(tree.get())->Describe(),
            QStringLiteral("Binary AND operation: aNumber1 AND aNumber2 "));
}

}  // namespace
