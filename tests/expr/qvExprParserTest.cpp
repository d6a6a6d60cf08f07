/*
 * Tests for the expression parser. Outcome turns each parse into one string: the result type and
 * text for a tree, or the message and position for an error. This lets tables of Case entries
 * state the expected results compactly. The cases cover evaluated values, error positions,
 * operator letters versus internal codes, locale-independent decimals, limits on nesting and
 * operator chains, and both the raising and non-raising Parse overloads. InlineTest adds a parser
 * whose callback supplies the text for $NAME$ tokens and records every name the parser asks for.
 */
#include "ExprTestSupport.h"

#include <expr/qvExprBinOp.h>
#include <expr/qvExprParser.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

#include <QHash>

namespace {

using T = TqvExprType;

class ParserTest : public exprtest::ExprFixture {
protected:
  // Runs once per suite, before any case parses or formats a value.
  static void SetUpTestSuite() { qvStringsInitialization(); }

  // "<type name>: <text>" for a tree, "<message> @<position>" for an error.
  QString Outcome(const QString& aText) {
    QString message;
    int position = 0;
    // The out-parameter overload reports a failure by returning no tree and filling message and
    // position. The error tables show the position values this produces, for example "1 2" gives
    // 5.
    auto tree = Parser->Parse(aText, message, position);
    if (!tree) return message + QStringLiteral(" @") + QString::number(position);
    // On success the out-parameters must stay untouched: message empty and position zero.
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(position, 0);
    bool isNull = false;
    // Reading the string evaluates the tree, so errors that appear only at evaluation, such as
    // "1/0", exist only after this call. That is why HasError is checked after the read and not
    // before.
    const QString text = tree->GetExprString(isNull);
    if (tree->HasError()) return QStringLiteral("error: ") + tree->ErrorString();
    return ExprTypeNames(tree->GetExprType()) + QStringLiteral(": ") + text;
  }
};

// One table row: the input as UTF-8 and the exact Outcome string expected for it.
struct Case {
  const char* text;
  const char* outcome;
};

// The fixture's functions supply the inputs: NUM reads as 2, TXT as "abc" and FLAG as true, as the
// cases "num + 1" giving 3 and "\"a\" + txt" giving "aabc" show. Names match without regard to
// case.
TEST_F(ParserTest, Values) {
  const Case cases[] = {
      {"1+2*3", "Number: 7"},
      {"1-2-3", "Number: -4"},
      {"2*3=6", "Boolean: True"},
      {"(1+2)*3", "Number: 9"},
      {"8/2/2", "Number: 2"},
      {"num + 1", "Number: 3"},
      {"ADD(1..5)", "Number: 6"},
      {"ADD(1,5)", "Number: 6"},
      {"ADD(1.5 ,2)", "Number: 3.5"},
      {"NUM > -1", "Boolean: True"},
      {"3 - -2", "Number: 5"},
      {"+5", "Number: 5"},
      {"\"MiXed\"", "String: MiXed"},
      {"\"\"", "String: "},
      {"\"a\" + txt", "String: aabc"},
      {"CAT(\"x\", TXT, \"y\")", "String: xabcy"},
      {"FLAG .AND. FLAG", "Boolean: True"},
      {"1 .LT. 2", "Boolean: True"},
      {"1 .NE. 1", "Boolean: False"},
      {"2 .GTE. 2", "Boolean: True"},
      {"\"ab\" .LIKE. \"%b\"", "Boolean: True"},
      {"\"ab\" >< \"a%\"", "Boolean: True"},
      {"1 <> 2", "Boolean: True"},
      {"1 # 0", "error: Type Expected _Bool"},
      {"ANY(TXT)", "String: abc"},
      {"ANY(NUM) + 1", "Number: 3"},
      {"\r\n1\t+ 1 ", "Number: 2"},
      {"1.", "Number: 1"},
      {"1/0", "error: Divide by zero"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the input that caused it.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Outcome(QString::fromUtf8(c.text)), QString::fromUtf8(c.outcome));
  }
}

// Each outcome pairs a message with the position the parser reports. These positions are checked
// exactly, so a change in how the parser counts will show up here.
TEST_F(ParserTest, ErrorsWithPositions) {
  const Case cases[] = {
      {"", "Blank string sent @0"},
      {"   ", "Missing number? @5"},
      {"1>-1", "Invalid Operator @5"},
      {"1=1+1", "Type mismatch @7"},
      {"NUM - \"a\"", "Type mismatch @11"},
      {"NUM()", "Missing number? @7"},
      {"NUM (1)", "Missing operator? @6"},
      {"ADD (1,2)", "\"ADD\": expects 2 parameters @5"},
      {"ADD(1,2", "Missing ')' @9"},
      {"ADD(1,", "Missing number? @8"},
      {"ADD(1 2)", "Missing operator? @9"},
      {"ADD(1,2 NUM)", "Missing operator? @13"},
      {"ADD(\"a\",1)", "\"ADD\": param 1, expected Number got String @12"},
      {"(1+2", "Missing ')' @6"},
      {"1 2", "Missing operator? @5"},
      {"1..5", "Missing operator? @5"},
      {"1.2.3", "Extra decimal point @5"},
      {"ADD(1.2..5)", "Extra decimal point @9"},
      {"\"abc", "String missing closing \"  @6"},
      {"$abc", "InlineReplace (filter) missing closing $  @6"},
      {"1 .AND 2", "Incomplete .OP. @10"},
      {"1 .XOR. 2", "Invalid Operator @9"},
      {"?", "Bad number? @2"},
      {"*1", "Bad number? @2"},
      {"FOO", "unknown function \"FOO\" @5"},
      {"TXT.AND.FLAG", "unknown function \"TXT.AND.FLAG\" @14"},
      {"PARAM(1)", "\"PARAM\": TqvExprDynParameter DetermineType FCalculatedFieldClass is unassigned @10"},
      {"$X$", "Parser: No Inline Replacement Function defined. Can't locate \"X\". (programming error) @5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Outcome(QString::fromUtf8(c.text)), QString::fromUtf8(c.outcome));
  }
  // A U+0000 inside the text is not its end.
  EXPECT_EQ(Outcome(QStringLiteral("1") + QChar(0) + QStringLiteral("+ FOO")), QStringLiteral("Bad number? @3"));
}

// The letters U+00F0-U+00F3 once doubled as the codes of <>, ><, >= and <=,
// so "1ð2" compared and a name holding "ñ" split into a LIKE.
TEST_F(ParserTest, NoInputCharacterStandsForAnOperatorCode) {
  // Registers a function whose name has a non-ASCII letter and which evaluates to 2024. The cases
  // "Año" and "año" both resolve to it, so name matching folds case beyond ASCII.
  List.AddFunction(QString::fromUtf8("AÑO"), QStringLiteral("TEST"),
                   ExprFuncMethodType([](TqvExprFunctionCall* c) {
                     if (c->Action() == ExprAction::Evaluate) c->SetExprValue(2024.0, false, TqvExprType::Num);
                   }),
                   TqvExprType::Num);
  const Case cases[] = {
      {"1ð2", "Missing operator? @5"},
      {"1ñ2", "Missing operator? @5"},
      {"1ò2", "Missing operator? @5"},
      {"1ó2", "Missing operator? @5"},
      {"Año + 1", "Number: 2025"},
      {"año .EQ. 2024", "Boolean: True"},
      {"CAT(\"Año \", \"ðñòó\")", "String: Año ðñòó"},
      {"1 <> 2", "Boolean: True"},
      {"1 <= 2", "Boolean: True"},
      {"1 >= 2", "Boolean: False"},
      {"1 .NE. 1", "Boolean: False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Outcome(QString::fromUtf8(c.text)), QString::fromUtf8(c.outcome));
  }
  // Nor do the internal codes themselves, should a text contain them.
  for (char16_t code : {ExprOp::NotEqual, ExprOp::Like, ExprOp::GreaterEq, ExprOp::LessEq}) {
    // The trace shows the code as a number so a failure names which code was tried.
    SCOPED_TRACE(static_cast<int>(code));
    // An internal operator code in the text is treated as an unreadable character ("Bad number?"),
    // never as the operator it encodes.
    EXPECT_EQ(Outcome(QStringLiteral("1") + QChar(code) + QStringLiteral("2")), QStringLiteral("Bad number? @3"));
  }
  // A tree shows the operators as written.
  auto tree = Parse(QStringLiteral("1 <> 2"));
  ASSERT_TRUE(tree);
  QString debug;
  // The debug dump must print "<>" as written, not the internal code the parser keeps for it.
  tree->DebugAppend(debug, 0, 0);
  EXPECT_TRUE(debug.contains(QStringLiteral(" <> "))) << debug.toStdString();
}

TEST_F(ParserTest, NumberLiteralsUseAPeriodWhateverTheLocale) {
  // The settings are restored right after parsing and before any ASSERT can return early, so the
  // changed separators never leak into later tests.
  TFormatSettings saved = DefaultFormatSettings();
  DefaultFormatSettings().DecimalSeparator = QLatin1Char(',');
  DefaultFormatSettings().ThousandSeparator = QLatin1Char('.');
  auto tree = Parse(QStringLiteral("ADD(1.5,2)"));
  DefaultFormatSettings() = saved;
  ASSERT_TRUE(tree);
  // Getting 3.5 shows "1.5" was read with a period even though the locale's decimal separator is a
  // comma.
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.5);
}

TEST_F(ParserTest, NestingIsLimited) {
  // Builds aDepth copies of aOpen, then "1", then as many closing parentheses; for example ("(",
  // 2) gives "((1))".
  const auto nested = [](const QString& aOpen, int aDepth) {
    return aOpen.repeated(aDepth) + QStringLiteral("1") + QStringLiteral(")").repeated(aDepth);
  };
  // Exactly 256 levels parse; 257 fail with the nesting message.
  EXPECT_EQ(Outcome(nested(QStringLiteral("("), 256)), QStringLiteral("Number: 1"));
  EXPECT_TRUE(Outcome(nested(QStringLiteral("("), 257)).startsWith(QStringLiteral("Nesting deeper than 256 levels @")));
  EXPECT_EQ(Outcome(nested(QStringLiteral("ANY("), 256)), QStringLiteral("Number: 1"));
  EXPECT_TRUE(Outcome(nested(QStringLiteral("ANY("), 257)).startsWith(QStringLiteral("Nesting deeper than 256 levels @")));
  // A hundred thousand unclosed parentheses hit the depth limit first, not "Missing ')'", and the
  // parse returns instead of exhausting the stack.
  EXPECT_TRUE(Outcome(QStringLiteral("(").repeated(100000)).startsWith(QStringLiteral("Nesting deeper")));
}

TEST_F(ParserTest, OperatorChainsAreLimitedSoNoTreeExhaustsTheStack) {
  // The text "1" followed by 1023 copies of "+1" has 1024 ones and 1023 operators; one more
  // operator crosses the limit.
  EXPECT_EQ(Outcome(QStringLiteral("1") + QStringLiteral("+1").repeated(1023)), QStringLiteral("Number: 1024"));
  EXPECT_TRUE(Outcome(QStringLiteral("1") + QStringLiteral("+1").repeated(1024))
                  .startsWith(QStringLiteral("Expression too complex (more than 1024 levels) @")));
}

TEST_F(ParserTest, PositionsAreNotLimitedTo16Bits) {
  // The 70,000 leading spaces push FOO past 65,535, so the reported position 70005 shows positions
  // are not truncated to 16 bits.
  const QString text = QString(70000, QLatin1Char(' ')) + QStringLiteral("FOO");
  EXPECT_EQ(Outcome(text), QStringLiteral("unknown function \"FOO\" @70005"));
}

TEST_F(ParserTest, AFailedConversionIsRaisedByEveryOverload) {
  QString message;
  int position = 0;
  // For these texts even the out-parameter overload throws rather than reporting. Each text is
  // then tried again on the raising overload.
  for (const char* text : {"-X", "- 1", "+"}) {
    SCOPED_TRACE(text);
    try {
      Parser->Parse(QString::fromUtf8(text), message, position);
      FAIL() << "no exception";
    } catch (const EqvExprParser& e) {
      EXPECT_TRUE(ExceptionSimpleFormat(&e, false).startsWith(QStringLiteral("EqvExprParser: Unhandled Parse Error '")));
    }
    EXPECT_THROW(Parser->Parse(QString::fromUtf8(text)), EqvExprParser);
  }
  // The parser is usable afterwards.
  EXPECT_EQ(Outcome(QStringLiteral("1")), QStringLiteral("Number: 1"));
}

TEST_F(ParserTest, RaisingOverloadNamesMessageAndPosition) {
  try {
    // The raising overload throws with the message and position in the text, and also keeps them
    // for LastErrorMessage and LastErrorPosition.
    Parser->Parse(QStringLiteral("1 2"));
    FAIL() << "no exception";
  } catch (const EqvExprParser& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false),
              QStringLiteral("EqvExprParser: Error parsing expression:  \"Missing operator?\" [5]\r\n "));
  }
  EXPECT_EQ(Parser->LastErrorMessage(), QStringLiteral("Missing operator?"));
  EXPECT_EQ(Parser->LastErrorPosition(), 5);
  // A successful parse clears the kept message.
  auto tree = Parser->Parse(QStringLiteral("NUM"));
  EXPECT_TRUE(Parser->LastErrorMessage().isEmpty());
}

TEST_F(ParserTest, ListsAvailableFunctionsPerListInSortedOrder) {
  TStringList names;
  Parser->ListAvailableFunctions(names);
  // The built-in list first, then the test list.
  ASSERT_EQ(names.Count(), Env.Functions()->Count() + List.Count());
  // Index of the first name from the test list, which follows all of Env's built-in functions.
  const int first = Env.Functions()->Count();
  // Each list's names are sorted, so ADD starts the test list and VOL ends it; the attached object
  // is the function itself.
  EXPECT_EQ(names.Strings(first), QStringLiteral("ADD"));
  EXPECT_EQ(names.Objects(first), List.GetFunctionByName(QStringLiteral("ADD")));
  EXPECT_EQ(names.Strings(names.Count() - 1), QStringLiteral("VOL"));
}

// A parser whose inline callback records every name it is asked for and answers from Replacements.
// An unknown name makes it return false.
class InlineTest : public ParserTest {
protected:
  InlineTest() {
    // The replacements give a boolean, a two-line boolean, a number, an incomplete text, a
    // self-reference and one that refers to COND.
    Replacements.insert(QStringLiteral("COND"), QStringLiteral("NUM = 2"));
    Replacements.insert(QStringLiteral("TWOLINES"), QStringLiteral("NUM\r\n= 2"));
    Replacements.insert(QStringLiteral("NUMERIC"), QStringLiteral("NUM + 1"));
    Replacements.insert(QStringLiteral("BAD"), QStringLiteral("1 +"));
    Replacements.insert(QStringLiteral("LOOP"), QStringLiteral("$LOOP$"));
    Replacements.insert(QStringLiteral("NESTED"), QStringLiteral("$COND$ .AND. FLAG"));
    // Replaces the fixture's parser; linking List lets NUM and FLAG resolve inside the replacement
    // texts.
    Parser = Env.AllocParser([this](const QString& aName, QStringList& aLines) {
      Asked.append(aName);
      if (!Replacements.contains(aName)) return false;
      aLines.append(Replacements.value(aName));
      return true;
    });
    Parser->LinkFunctionList(&List);
  }
  QHash<QString, QString> Replacements;
  QStringList Asked;
};

TEST_F(InlineTest, ReplacementsStandInForTheirToken) {
  const Case cases[] = {
      {"$cond$ .AND. FLAG", "Boolean: True"},
      {"$TWOLINES$", "Boolean: True"},
      {"$NESTED$ = FLAG", "Boolean: True"},
      {"$NOPE$", "Parser: Failed to replace \"NOPE\" @8"},
      {"$NUMERIC$", "Parser: \"NUMERIC\" did not evaluate to boolean. @11"},
      {"$BAD$", "Parser: Failed to parse \"BAD\".  Missing number?: 5 @7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Outcome(QString::fromUtf8(c.text)), QString::fromUtf8(c.outcome));
  }
  // "$cond$" reached the callback as "COND", so the parser upper-cases names before asking.
  EXPECT_TRUE(Asked.contains(QStringLiteral("COND")));
}

TEST_F(InlineTest, SelfReferenceStopsAtTheInlineLimit) {
  const QString outcome = Outcome(QStringLiteral("$LOOP$"));
  EXPECT_TRUE(outcome.startsWith(QStringLiteral("Parser: Failed to parse \"LOOP\".  ")));
  EXPECT_TRUE(outcome.contains(QStringLiteral("nested deeper than 32 levels")));
  // The self-reference is expanded 32 times before the depth error stops it.
  EXPECT_EQ(Asked.count(QStringLiteral("LOOP")), 32);
}

TEST_F(InlineTest, ASecondParseFromInsideTheCallbackRaises) {
  QString inner;
  // The callback passed here also serves the later parse of "$X$". There it tries a second parse
  // on the same parser, records the exception and rethrows it.
  Parser->Parse(QStringLiteral("FLAG"), [&](const QString&, QStringList& aLines) {
    try {
      Parser->Parse(QStringLiteral("1"));
    } catch (const EqvExprParser& e) {
      inner = ExceptionSimpleFormat(&e, false);
      throw;
    }
    aLines.append(QStringLiteral("FLAG"));
    return true;
  });
  EXPECT_THROW(Parser->Parse(QStringLiteral("$X$")), EqvExprParser);
  EXPECT_EQ(inner, QStringLiteral("EqvExprParser: Parse() called on busy parser\r\n "));
  // After the exception the parser is usable again instead of staying busy.
  EXPECT_EQ(Outcome(QStringLiteral("1")), QStringLiteral("Number: 1"));  // not left busy
}

}  // namespace
