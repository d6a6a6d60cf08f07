#include "ExprTestSupport.h"

#include <expr/qvExprBinOp.h>

#include <foundation/qvStrings.h>

#include <gtest/gtest.h>

namespace {

using T = TqvExprType;

// Operand types by letter: n s x d b u (Unknown) a (NA).
T TypeOf(char aLetter) {
  switch (aLetter) {
    case 'u': return T::Unknown;
    case 'a': return T::NA;
    default: return LetterToExprType(QString(QLatin1Char(aLetter)));
  }
}

QChar Op(const char* aText) {
  const QString text = QString::fromUtf8(aText);
  if (text == QStringLiteral("<>")) return QChar(ExprOp::NotEqual);
  if (text == QStringLiteral("><")) return QChar(ExprOp::Like);
  if (text == QStringLiteral(">=")) return QChar(ExprOp::GreaterEq);
  if (text == QStringLiteral("<=")) return QChar(ExprOp::LessEq);
  return text.at(0);
}

struct FactoryCase {
  char left;
  const char* op;
  char right;
  const char* classOrMessage;  // a class name: "T" and a capital
  T type;
};

class FactoryTest : public ::testing::TestWithParam<FactoryCase> {};

TEST_P(FactoryTest, DecidesClassTypeOrMessage) {
  const FactoryCase& c = GetParam();
  std::unique_ptr<TqvExprValue> left = std::make_unique<TqvExprValue>(TypeOf(c.left), nullptr);
  std::unique_ptr<TqvExprValue> right = std::make_unique<TqvExprValue>(TypeOf(c.right), nullptr);
  QString message;
  auto node = CreateBinOp(left, Op(c.op), right, message, nullptr);
  const QString expected = QString::fromUtf8(c.classOrMessage);
  if (expected.startsWith(QLatin1Char('T')) && expected.at(1).isUpper()) {
    ASSERT_TRUE(node) << qPrintable(message);
    EXPECT_EQ(node->ClassName(), expected);
    EXPECT_EQ(node->GetExprType(), c.type);
    EXPECT_EQ(left, nullptr);  // taken
    EXPECT_EQ(node->LSide()->Referencers().Count(), 1);
  } else {
    EXPECT_FALSE(node);
    EXPECT_EQ(message, expected);
    EXPECT_TRUE(left && right);  // left with the caller
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, FactoryTest,
    ::testing::Values(FactoryCase{'n', "+", 'n', "TNumPlus", T::Num}, FactoryCase{'n', "-", 'u', "TNumMinus", T::Num},
                      FactoryCase{'n', "*", 'n', "TNumMult", T::Num}, FactoryCase{'n', "/", 'n', "TNumDiv", T::Num},
                      FactoryCase{'n', "&", 'n', "TBoolAnd", T::Num}, FactoryCase{'n', "|", 'u', "TBoolOr", T::Num},
                      FactoryCase{'n', "#", 'n', "TBoolXOr", T::Num}, FactoryCase{'u', "+", 'u', "TNumPlus", T::Unknown},
                      FactoryCase{'d', "+", 'u', "TNumPlus", T::Num}, FactoryCase{'s', "+", 's', "TStrCONCAT", T::Str},
                      FactoryCase{'s', "+", 'u', "TStrCONCAT", T::Str}, FactoryCase{'u', "+", 's', "TStrCONCAT", T::Str},
                      FactoryCase{'x', "+", 'x', "TStrCONCAT", T::XML}, FactoryCase{'u', "+", 'x', "TStrCONCAT", T::XML},
                      FactoryCase{'b', "&", 'b', "TBoolAnd", T::Bool}, FactoryCase{'b', "|", 'b', "TBoolOr", T::Bool},
                      FactoryCase{'u', "&", 'b', "TBoolAnd", T::Bool}));

INSTANTIATE_TEST_SUITE_P(
    Comparisons, FactoryTest,
    ::testing::Values(FactoryCase{'n', ">", 'n', "TNumGT", T::Bool}, FactoryCase{'n', "<", 'n', "TNumLT", T::Bool},
                      FactoryCase{'n', "=", 'u', "TNumEQ", T::Bool}, FactoryCase{'n', "<>", 'n', "TNumNEQ", T::Bool},
                      FactoryCase{'n', ">=", 'n', "TNumGTEQ", T::Bool}, FactoryCase{'n', "<=", 'n', "TNumLTEQ", T::Bool},
                      FactoryCase{'d', ">", 'd', "TDateGT", T::Bool}, FactoryCase{'d', "<", 'd', "TDateLT", T::Bool},
                      FactoryCase{'d', "=", 'd', "TDateEQ", T::Bool}, FactoryCase{'d', "<>", 'd', "TDateNEQ", T::Bool},
                      FactoryCase{'d', ">=", 'd', "TDateGTEQ", T::Bool}, FactoryCase{'d', "<=", 'd', "TDateLTEQ", T::Bool},
                      FactoryCase{'s', ">", 's', "TStrGT", T::Bool}, FactoryCase{'s', "<", 's', "TStrLT", T::Bool},
                      FactoryCase{'s', "=", 's', "TStrEQ", T::Bool}, FactoryCase{'s', "<>", 's', "TStrNEQ", T::Bool},
                      FactoryCase{'s', "><", 's', "TStrLIKE", T::Bool}, FactoryCase{'x', "=", 'x', "TStrEQ", T::Bool},
                      FactoryCase{'x', "<>", 'x', "TStrNEQ", T::Bool}, FactoryCase{'b', "=", 'b', "TBoolEQ", T::Bool},
                      FactoryCase{'b', "<>", 'b', "TBoolNEQ", T::Bool}, FactoryCase{'u', "=", 'u', "TNumEQ", T::Bool},
                      FactoryCase{'u', ">", 'a', "TNumGT", T::Bool}));

INSTANTIATE_TEST_SUITE_P(
    Refused, FactoryTest,
    ::testing::Values(FactoryCase{'n', "+", 's', "Type mismatch", T::NA},
                      FactoryCase{'b', "#", 'b', "Type mismatch", T::NA},
                      FactoryCase{'b', "+", 'b', "Type mismatch", T::NA},
                      FactoryCase{'s', "-", 's', "Type mismatch", T::NA},
                      FactoryCase{'d', "-", 'd', "Please use date functions to perform math on dates", T::NA},
                      FactoryCase{'d', "+", 'd', "Please use date functions to perform math on dates", T::NA},
                      FactoryCase{'x', "+", 'u', "Strings must be compared with strings", T::NA},
                      FactoryCase{'n', "><", 'n', "Valid numeric comparisons are >,<,=,<>,<=,>=", T::NA},
                      FactoryCase{'d', "><", 'd', "Valid date comparisons are >,<,=,<>,<=,>=", T::NA},
                      FactoryCase{'s', ">=", 's', "Valid string comparisons are &, |, =, <>, ><", T::NA},
                      FactoryCase{'x', "<", 'x', "Valid xml comparisons are =, <>", T::NA},
                      FactoryCase{'b', ">", 'b', "Valid boolean comparisons are &,|,=,<>", T::NA},
                      FactoryCase{'u', "><", 'a', "Valid \"unknown type\" comparisons are >,<,=,<>,<=,>=", T::NA},
                      FactoryCase{'n', "=", 's', "Must compare like types", T::NA},
                      FactoryCase{'d', "=", 'n', "Must compare like types", T::NA}));

TEST(Factory, DoesNothingWithAPendingMessageOrAMissingOperand) {
  auto left = std::make_unique<TqvExprValue>(T::Num, nullptr);
  auto right = std::make_unique<TqvExprValue>(T::Num, nullptr);
  QString message = QStringLiteral("earlier");
  EXPECT_FALSE(CreateBinOp(left, QLatin1Char('+'), right, message, nullptr));
  EXPECT_EQ(message, QStringLiteral("earlier"));
  std::unique_ptr<TqvExprValue> none;
  message.clear();
  EXPECT_FALSE(CreateBinOp(left, QLatin1Char('+'), none, message, nullptr));
  EXPECT_TRUE(message.isEmpty());
}

// Evaluation over literal operands, null ones included.
struct EvalCase {
  const char* name;
  std::function<std::unique_ptr<TqvExprValue>()> left;
  const char* op;
  std::function<std::unique_ptr<TqvExprValue>()> right;
  QString text;  // expected GetExprString, or the error with "error: "
  bool isNull;
};

std::function<std::unique_ptr<TqvExprValue>()> Num(double aValue, bool aNull = false) {
  return [=] { return std::make_unique<TqvExprValue>(aValue, aNull, nullptr, T::Num); };
}
std::function<std::unique_ptr<TqvExprValue>()> Str(const char* aValue, bool aNull = false) {
  return [=] { return std::make_unique<TqvExprValue>(QString::fromUtf8(aValue), aNull, nullptr, T::Str); };
}
std::function<std::unique_ptr<TqvExprValue>()> Bool(bool aValue, bool aNull = false) {
  return [=] { return std::make_unique<TqvExprValue>(aValue, aNull, nullptr); };
}
std::function<std::unique_ptr<TqvExprValue>()> Date(double aValue, bool aNull = false) {
  return [=] { return std::make_unique<TqvExprValue>(aValue, aNull, nullptr, T::Date); };
}

TEST(Evaluation, NullRulesAndResults) {
  qvStringsInitialization();
  // Results are compared as text, in an English user's form.
  testenv::ScopedLocale english{QStringLiteral("en_US")};
  const EvalCase cases[] = {
      {"null number plus 1", Num(0, true), "+", Num(1), "", true},
      {"number minus", Num(5), "-", Num(7), "-2", false},
      {"null times", Num(3), "*", Num(0, true), "", true},
      {"divide", Num(7), "/", Num(2), "3.5", false},
      {"divide by zero", Num(7), "/", Num(0), "error: Divide by zero", true},
      {"null divided by zero", Num(0, true), "/", Num(0), "", true},
      {"null equals", Num(0, true), "=", Num(0), "False", false},
      {"null not-equal", Num(1), "<>", Num(0, true), "True", false},
      {"null greater", Num(0, true), ">", Num(-1), "False", false},
      {"greater-or-equal", Num(2), ">=", Num(2), "True", false},
      {"date less", Date(1), "<", Date(2), "True", false},
      {"null date not-equal", Date(1, true), "<>", Date(1), "True", false},
      {"and with null", Bool(true, true), "&", Bool(true), "False", false},
      {"or with one null", Bool(false, true), "|", Bool(true), "True", false},
      {"or with one null false", Bool(true), "|", Bool(true, true), "True", false},
      {"or both null", Bool(true, true), "|", Bool(true, true), "False", false},
      {"bool equal null", Bool(true, true), "=", Bool(false), "False", false},
      {"bool not-equal null", Bool(true, true), "<>", Bool(true), "True", false},
      {"bool not-equal", Bool(true), "<>", Bool(false), "True", false},
      {"concat null left", Str("", true), "+", Str("x"), "x", false},
      {"concat both null", Str("a", true), "+", Str("b", true), "", true},
      {"concat", Str("ab"), "+", Str("c"), "abc", false},
      {"equal ignores ASCII case", Str("Ab"), "=", Str("aB"), "True", false},
      {"equal keeps other letters' case", Str("\xC3\xA9"), "=", Str("\xC3\x89"), "False", false},
      {"lower b above upper A", Str("b"), ">", Str("A"), "True", false},
      {"lower a below upper B", Str("a"), "<", Str("B"), "True", false},
      {"null string equals", Str("", true), "=", Str(""), "False", false},
      {"null string not-equal", Str("x", true), "<>", Str("x"), "True", false},
      {"like null", Str("", true), "><", Str("%%"), "False", false},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto left = c.left();
    auto right = c.right();
    QString message;
    auto node = CreateBinOp(left, Op(c.op), right, message, nullptr);
    ASSERT_TRUE(node) << qPrintable(message);
    bool isNull = false;
    const QString text = node->GetExprString(isNull);
    if (c.text.startsWith(QStringLiteral("error: "))) {
      EXPECT_EQ(QStringLiteral("error: ") + node->ErrorString(), c.text);
    } else {
      EXPECT_TRUE(node->HasNoError()) << qPrintable(node->ErrorString());
      EXPECT_EQ(isNull ? QString() : text, c.text);
    }
    EXPECT_EQ(isNull, c.isNull);
    EXPECT_FALSE(node->IsEvaluated());  // operators never cache
  }
}

TEST(Evaluation, LogicOverNumbersFailsAtEvaluation) {
  auto left = Num(1)();
  auto right = Num(0)();
  QString message;
  auto node = CreateBinOp(left, QLatin1Char('&'), right, message, nullptr);
  ASSERT_TRUE(node);
  EXPECT_FALSE(node->Eval());
  EXPECT_EQ(node->ErrorString(), QStringLiteral("Type Expected _Bool"));
}

TEST(Like, PatternRules) {
  struct Case {
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"abcab", "%ab", true},  {"abx", "%ab", false}, {"ab", "ab", false},     {"xaby", "%ab%", true},
      {"xy", "%ab%", false},   {"abx", "ab%", true},  {"xab", "ab%", false},   {"ABC", "%b%", true},
      {"xaby", "%a%b%", true}, {"a%b", "%a%b", false}, {"", "%", false},       {"abc", "%%", false},
      {"abc", "abc%", true},   {"abc", "%abc", true}, {"ab", "%abc%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
    auto left = Str(c.text)();
    auto right = Str(c.pattern)();
    QString message;
    auto node = CreateBinOp(left, QChar(ExprOp::Like), right, message, nullptr);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetExprBooleanIN(), c.matches);
  }
}

class OperatorTreeTest : public exprtest::ExprFixture {};

TEST_F(OperatorTreeTest, BothOperandsAreReadAndTheLeftErrorWins) {
  auto tree = Parse(QStringLiteral("(1/0) + NUM"));
  EXPECT_FALSE(tree->Eval());
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("Divide by zero"));
  EXPECT_EQ(In.Evaluations, 1);
  auto both = Parse(QStringLiteral("(1/0) + (BOOM * 2)"));
  EXPECT_FALSE(both->Eval());
  EXPECT_EQ(both->ErrorString(), QStringLiteral("Divide by zero"));
}

TEST_F(OperatorTreeTest, DebugTextShowsTheTree) {
  auto tree = Parse(QStringLiteral("1 + 2 * NUM"));
  EXPECT_EQ(tree->DebugContent(0, 0), QStringLiteral("( 1.00 + ( 2.00 * NUM(  ) ) )"));
  EXPECT_TRUE(tree->DebugContent(2, 0).contains(QStringLiteral("TNumMult")));
}

}  // namespace
