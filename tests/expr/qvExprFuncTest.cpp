/*
 * Tests function calls and function lists. It covers parameter checks against a validation
 * pattern, and result caching until an invalidation reaches a call. It also covers how exceptions,
 * null parameters and removed or freed functions show up as call errors, and the size of debug
 * text. For TqvExprFunctionList it checks case-insensitive sorted lookup, duplicate naming and
 * ownership of class-implemented functions. CallBuilder makes standalone calls with typed literal
 * arguments and no environment or parser. The CallTest fixture parses trees against the shared
 * test functions instead.
 */
#include "ExprTestSupport.h"

#include <expr/qvExprFunc.h>

#include <gtest/gtest.h>

#include <QTextStream>

namespace {

using T = TqvExprType;
using exprtest::ExprFixture;

// A call of a do-nothing function with literal arguments of the given types
// ("n" "s" "x" "d" "b" "u" for Unknown).
class CallBuilder {
public:
  // Every built call refers to this one do-nothing Number function with no environment, so the
  // builder has to outlive the calls it makes.
  CallBuilder()
      : mFunction(QStringLiteral("F"), QStringLiteral("T"), ExprFuncMethodType([](TqvExprFunctionCall*) {}),
                  T::Num, nullptr) {}

  // Each letter becomes one argument of that type with no value set; for example "sn" gives a
  // String and then a Number. 'u' is mapped to Unknown here instead of going to LetterToExprType.
  std::unique_ptr<TqvExprFunctionCall> Make(const QString& aArgumentTypes) {
    auto call = std::make_unique<TqvExprFunctionCall>(QStringLiteral("F"), &mFunction, nullptr);
    for (QChar letter : aArgumentTypes) {
      const T type = letter == QLatin1Char('u') ? T::Unknown : LetterToExprType(QString(letter));
      call->ParameterAdd(std::make_unique<TqvExprValue>(type, nullptr));
    }
    return call;
  }

private:
  TqvExprFunction mFunction;
};

// Each row gives a pattern, the argument types and the exact expected error; an empty error means
// ValidateParams succeeds. A trailing "+" lets the last letter repeat, so "ss+" needs at least
// two. A lone "+" accepts zero or more arguments of any type, and "?" accepts any type in its
// position. Capitals match like lower case, and an Unknown argument passes where "x" is expected.
// Positions are counted from 1, as the error for argument 301 shows.
TEST(ValidateParams, Table) {
  struct Case {
    const char* validate;
    QString arguments;
    const char* error;
  } cases[] = {
      {"ss+", "s", "expects at least 2 parameters"},
      {"ss+", "sss", ""},
      {"ss+", "ss", ""},
      {"ss+", "ssn", "param 3, expected String got Number"},
      {"ss+", "sssss", ""},
      {"ds", "dss", "expects 2 parameters"},
      {"", "", ""},
      {"", "n", "expects 0 parameters"},
      {"+", "nsbxd", ""},
      {"+", "", ""},
      {"n?b", "nsb", ""},
      {"nsb", "nnb", "param 2, expected String got Number"},
      {"NSXDB", "nsxdb", ""},
      {"x", "u", ""},
      {"d", "n", "param 1, expected Date got Number"},
      {"n+", QString(300, QLatin1Char('n')), ""},
      {"n+", QString(300, QLatin1Char('n')) + QLatin1Char('s'), "param 301, expected Number got String"},
  };
  CallBuilder builder;
  for (const Case& c : cases) {
    // Only the first 20 argument letters are traced, which keeps the 300-letter rows readable.
    SCOPED_TRACE(std::string(c.validate) + " / " + c.arguments.left(20).toStdString());
    auto call = builder.Make(c.arguments);
    const bool ok = call->ValidateParams(QString::fromUtf8(c.validate));
    EXPECT_EQ(call->ErrorString(), QString::fromUtf8(c.error));
    // Success is expected exactly when the expected error text is empty.
    EXPECT_EQ(ok, *c.error == '\0');
  }
}

TEST(FunctionCall, ParameterReadsOutsideTheListAreCallErrors) {
  // THIRD reads parameter 3 while its call has one argument. The failure inside the function
  // method becomes the call's error instead of leaving Eval as an exception.
  TqvExprFunction function(QStringLiteral("THIRD"), QStringLiteral("T"),
                           ExprFuncMethodType([](TqvExprFunctionCall* c) {
                             if (c->Action() == ExprAction::Evaluate) c->SetExprValue(c->getParameter(3));
                           }),
                           T::Num, nullptr);
  TqvExprFunctionCall call(QStringLiteral("THIRD"), &function, nullptr);
  call.ParameterAdd(std::make_unique<TqvExprValue>(1.0, false, nullptr, T::Num));
  EXPECT_FALSE(call.Eval());
  EXPECT_TRUE(call.ErrorString().contains(QStringLiteral("parameter 3 does not exist")));
  // Outside evaluation a negative index throws EqvExprFunc. Index 0 is the function-name
  // parameter, whose text is the call name and whose ValueName is "NameFor_" followed by it.
  EXPECT_THROW(call.getParameter(-1), EqvExprFunc);
  EXPECT_EQ(call.getParameter(0)->InternalExprStringValue(), QStringLiteral("THIRD"));
  EXPECT_EQ(call.getParameter(0)->ValueName(), QStringLiteral("NameFor_THIRD"));
}

class CallTest : public ExprFixture {};

TEST_F(CallTest, ResultIsCachedUntilAnInvalidationReachesIt) {
  auto tree = Parse(QStringLiteral("ADD(NUM, 1)"));
  // NUM gives 2, so the sum is 3; the second read comes from the cache, as the single evaluation
  // shows.
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  EXPECT_EQ(In.Evaluations, 1);
  EXPECT_TRUE(tree->IsEvaluated());

  // Changing the input alone goes unnoticed. After NUM itself is invalidated (found by a
  // lower-case name), the tree recomputes 10+1.
  In.Number = 10.0;
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);  // nothing told it
  List.GetFunctionByName(QStringLiteral("num"))->Invalidate();
  EXPECT_FALSE(tree->IsEvaluated());
  EXPECT_EQ(tree->GetExprDoubleIN(), 11.0);
  EXPECT_EQ(In.Evaluations, 2);

  In.Number = 20.0;
  // Invalidating the whole list reaches the tree too, giving 20+1.
  List.Invalidate();
  EXPECT_EQ(tree->GetExprDoubleIN(), 21.0);
}

TEST_F(CallTest, AnExceptionBecomesTheErrorAndTheCallIsComputedAgain) {
  // BOOM throws, so Eval returns false with the exception class and message as the error. The
  // result is null and the call stays unevaluated, so the next read runs it again.
  auto tree = Parse(QStringLiteral("BOOM"));
  EXPECT_FALSE(tree->Eval());
  EXPECT_EQ(tree->ErrorString().trimmed(), QStringLiteral("EqvStrings: it went boom"));
  EXPECT_TRUE(tree->IsNull());
  EXPECT_FALSE(tree->IsEvaluated());
}

TEST_F(CallTest, ANullArgumentMakesTheCallNullUnlessItTakesNulls) {
  // With NUM null, ADD becomes null but keeps its Number type. NULLOK of the same null value
  // yields 0 and is not null.
  In.NumberIsNull = true;
  auto plain = Parse(QStringLiteral("ADD(NUM, 1)"));
  bool isNull = false;
  plain->GetExprDouble(isNull);
  EXPECT_TRUE(isNull);
  EXPECT_EQ(plain->GetExprType(), T::Num);

  auto taking = Parse(QStringLiteral("NULLOK(NUM)"));
  EXPECT_EQ(taking->GetExprDouble(isNull), 0.0);
  EXPECT_FALSE(isNull);
}

// Every parameter counts, the function name (parameter 0) and the last
// argument included, whatever the number of arguments; a call that takes
// nulls is never made null by them.
TEST(FunctionCall, ANullParameterAtAnyPositionMakesTheCallNull) {
  CallBuilder builder;
  // nullAt -1 means no null parameter and 0 nulls the function-name parameter; higher values null
  // that argument. This gives 2+3+4+5, or 14, combinations.
  for (int arguments = 0; arguments <= 3; ++arguments) {
    for (int nullAt = -1; nullAt <= arguments; ++nullAt) {
      SCOPED_TRACE(QStringLiteral("%1 arguments, null at %2").arg(arguments).arg(nullAt).toStdString());
      auto call = builder.Make(QString(arguments, QLatin1Char('n')));
      if (nullAt >= 0) call->getParameter(nullAt)->SetIsNull(true);
      EXPECT_TRUE(call->Eval());
      EXPECT_EQ(call->IsNull(), nullAt >= 0);
      // Allowing null parameters, clearing the null flag and invalidating forces a fresh Eval,
      // which must come out non-null whichever parameter is null.
      call->SetCanHaveNullParam(true);
      call->SetIsNull(false);
      call->Invalidate();
      EXPECT_TRUE(call->Eval());
      EXPECT_FALSE(call->IsNull());
    }
  }
}

TEST_F(CallTest, RemovedFunctionDetachesItsCalls) {
  auto tree = Parse(QStringLiteral("NUM + 1"));
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  // NUM + 1 was 3. Removing NUM detaches its call, so the next Eval fails with a message naming
  // the removed function.
  List.RemoveFunction(List.GetFunctionByName(QStringLiteral("NUM")));
  EXPECT_EQ(List.GetFunctionByName(QStringLiteral("NUM")), nullptr);
  EXPECT_FALSE(tree->Eval());
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("Function \"NUM\" was removed"));
  // After an invalidation the call is computed again with no function behind it, and the error
  // comes from MakeFunctionCall instead.
  tree->Invalidate();
  EXPECT_FALSE(tree->Eval());  // still no function behind the call
  EXPECT_EQ(tree->ErrorString().trimmed(), QStringLiteral("EqvExprFunc: MakeFunctionCall No function pointer defined"));
}

TEST_F(CallTest, RemovingAVolatileFunctionTakesItOffTheVolatileList) {
  TqvExprFunction* vol = List.GetFunctionByName(QStringLiteral("VOL"));
  ASSERT_TRUE(Env.VolatileFunctions().contains(vol));
  auto tree = Parse(QStringLiteral("VOL"));
  // VOL was put on the volatile list by the fixture. Removal takes it off, and the parsed call
  // carries the removal error even before it is evaluated.
  List.RemoveFunction(vol);
  EXPECT_FALSE(Env.VolatileFunctions().contains(vol));
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("Function \"VOL\" was removed"));
  EXPECT_FALSE(tree->Eval());
}

TEST_F(CallTest, FreeingTheListDetachesTreesThatOutliveIt) {
  // The tree is declared outside the block so that it outlives the local list. Destroying the list
  // detaches LOCALF's call, and the later Eval reports an error.
  std::unique_ptr<TqvExprValue> tree;
  {
    TqvExprFunctionList local(QStringLiteral("Local"), &Env);
    local.AddFunction(QStringLiteral("LOCALF"), QStringLiteral("T"), ExprFuncMethodType([](TqvExprFunctionCall* c) {
                        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(1.0, false, T::Num);
                      }),
                      T::Num);
    Parser->LinkFunctionList(&local);
    tree = Parse(QStringLiteral("LOCALF * 2"));
    Parser->UnLinkFunctionList(&local);
  }
  EXPECT_FALSE(tree->Eval());
  EXPECT_TRUE(tree->HasError());
}

TEST_F(CallTest, HelpTextsFallBackToTheName) {
  // NUM has no syntax or description text, so Syntax falls back to the call name and Describe to a
  // fixed prefix plus that name.
  TqvExprFunctionCall call(QStringLiteral("NUM"), List.GetFunctionByName(QStringLiteral("NUM")), &Env);
  EXPECT_EQ(call.Syntax(), QStringLiteral("NUM"));
  EXPECT_EQ(call.Describe(), QStringLiteral("No description for: NUM"));
}

TEST_F(CallTest, UndecidedTypeIsAnError) {
  // The function sets no value and is declared Unknown. DetermineType therefore stays Unknown and
  // records an error quoting the call name, while ValueName keeps the function's own spelling.
  TqvExprFunction silent(QStringLiteral("Silent"), QStringLiteral("T"), ExprFuncMethodType([](TqvExprFunctionCall*) {}),
                         T::Unknown, &Env);
  TqvExprFunctionCall call(QStringLiteral("SILENT"), &silent, &Env);
  EXPECT_EQ(call.DetermineType(), T::Unknown);
  EXPECT_EQ(call.ErrorString(), QStringLiteral("\"SILENT\" DetermineType returned _Unknown"));
  EXPECT_EQ(call.ValueName(), QStringLiteral("Silent"));
}

// Quoting each argument's text as delimited text doubled the quotation
// marks at every level: 40 nested calls made a text of 2^40 characters.
TEST_F(CallTest, DebugTextOfNestedCallsGrowsLinearly) {
  auto tree = Parse(QStringLiteral("ANY(ANY(CAT(\"a b\", TXT)))"));
  // Each call is written as NAME( arguments ) with the literal quoted once. In the deep case 40
  // nested ANY calls must stay under 8 characters per level for the first arguments, and under 40
  // cubed for the second.
  EXPECT_EQ(tree->DebugContent(0, 0), QStringLiteral("ANY( ANY( CAT( \"a b\", TXT(  ) ) ) )"));
  auto deep = Parse(QStringLiteral("ANY(").repeated(40) + QStringLiteral("\"x y\"") + QStringLiteral(")").repeated(40));
  EXPECT_LT(deep->DebugContent(0, 0).size(), 40 * 8);
  EXPECT_LT(deep->DebugContent(2, 0).size(), 40 * 40 * 40);
}

TEST(FunctionList, NamesIgnoreCaseAndTheFirstOfTwoStaysReachable) {
  TqvExprFunctionList list(QStringLiteral("L"), nullptr);
  auto proc = +[](TqvExprFunctionCall*) {};
  TqvExprFunction* first = list.AddFunction(QStringLiteral("Today"), QStringLiteral("C"), proc, T::Date);
  TqvExprFunction* second = list.AddFunction(QStringLiteral("TODAY"), QStringLiteral("C"), proc, T::Date);
  // AddFunction upper-cases FunctionName but keeps the given text as ValueName. A second name that
  // differs only in case goes into the unsorted list, yet lookup still finds the first, so Count
  // is 1 while UnsortedList holds 2.
  EXPECT_EQ(list.GetFunctionByName(QStringLiteral("today")), first);
  EXPECT_EQ(first->FunctionName(), QStringLiteral("TODAY"));
  EXPECT_EQ(first->ValueName(), QStringLiteral("Today"));
  EXPECT_EQ(first->FunctionCategory(), QStringLiteral("C"));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.UnsortedList().size(), 2u);
  EXPECT_EQ(list.UnsortedList().back().get(), second);

  // A free name comes back unchanged. A taken one, compared without case, gets _EXPR_DUPLICATE_
  // and the first free number in the caller's spelling; with TODAY_EXPR_DUPLICATE_1 taken, "Today"
  // gets 2.
  EXPECT_EQ(list.UniqueFunctionName(QStringLiteral("Other")), QStringLiteral("Other"));
  EXPECT_EQ(list.UniqueFunctionName(QStringLiteral("today")), QStringLiteral("today_EXPR_DUPLICATE_1"));
  list.AddFunction(QStringLiteral("TODAY_EXPR_DUPLICATE_1"), QStringLiteral("C"), proc, T::Date);
  EXPECT_EQ(list.UniqueFunctionName(QStringLiteral("Today")), QStringLiteral("Today_EXPR_DUPLICATE_2"));
}

TEST(FunctionList, SortedAccessAndClear) {
  TqvExprFunctionList list(QStringLiteral("L"), nullptr);
  auto proc = +[](TqvExprFunctionCall*) {};
  // The sorted index orders by upper-cased name as A, B, C, so position 1 holds the function added
  // as "b".
  for (const char* name : {"b", "C", "a"}) list.AddFunction(QString::fromUtf8(name), QStringLiteral("C"), proc, T::Num);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.NameAt(0), QStringLiteral("A"));
  EXPECT_EQ(list.NameAt(2), QStringLiteral("C"));
  EXPECT_EQ(list.FunctionAt(1)->ValueName(), QStringLiteral("b"));

  QString text;
  QTextStream stream(&text);
  list.WriteToFile(stream);
  stream.flush();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Anot implementednot implementednot implemented\n")));

  // Clear empties the sorted index that Count, NameAt and lookup use, but the unsorted list still
  // holds all three functions.
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetFunctionByName(QStringLiteral("a")), nullptr);
  EXPECT_EQ(list.UnsortedList().size(), 3u);
}

TEST(FunctionList, FailedRegistrationIsWrappedAndAddsNothing) {
  TqvExprFunctionList list(QStringLiteral("L"), nullptr);
  try {
    // A null class pointer makes registration fail. The EqvExprFunc message starts with an except
    // tag naming AddFunction and its quoted, entity-escaped arguments, and the list is left empty
    // in both views.
    list.AddFunction(QStringLiteral("Bad"), QStringLiteral("Cat"), std::unique_ptr<TqvExprFunctionClass>(), nullptr);
    FAIL() << "no exception";
  } catch (const EqvExprFunc& e) {
    EXPECT_TRUE(e.Message().startsWith(
        QStringLiteral("<except class=\"EqvExprFunc\">AddFunction( &#34;Bad&#34;, &#34;Cat&#34;)</except>\r")));
  }
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.UnsortedList().empty());
}

// A class-implemented function: owned by its registered function.
class Constant : public TqvExprFunctionClass {
public:
  // SetFunctionType makes the registered function report String. The destructor sets the caller's
  // flag, so the test can see when the list deletes the object.
  explicit Constant(bool* aDestroyed) : TqvExprFunctionClass(QStringLiteral("Constant")), mDestroyed(aDestroyed) {
    SetFunctionType(T::Str);
  }
  ~Constant() override { *mDestroyed = true; }
  // Evaluate yields "k" and Syntax yields "Constant"; any other action leaves the call untouched.
  void doCall(TqvExprFunctionCall* c) override {
    if (c->Action() == ExprAction::Evaluate) c->SetExprValue(QStringLiteral("k"), false, T::Str);
    if (c->Action() == ExprAction::Syntax) c->SetExprValueIN(QStringLiteral("Constant"), T::Str);
  }

private:
  bool* mDestroyed;
};

// The list takes ownership of the Constant. Leaving the block destroys the call, then the list,
// and with it the Constant, which sets destroyed.
TEST(FunctionList, ClassImplementedFunctionsAreOwnedAndTyped) {
  bool destroyed = false;
  {
    TqvExprFunctionList list(QStringLiteral("L"), nullptr);
    TqvExprFunction* function =
        list.AddFunction(QStringLiteral("K"), QStringLiteral("C"), std::make_unique<Constant>(&destroyed));
    EXPECT_EQ(function->GetExprType(), T::Str);
    TqvExprFunctionCall call(QStringLiteral("K"), function, nullptr);
    EXPECT_EQ(call.GetExprStringIN(), QStringLiteral("k"));
    EXPECT_EQ(call.Syntax(), QStringLiteral("Constant"));
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
