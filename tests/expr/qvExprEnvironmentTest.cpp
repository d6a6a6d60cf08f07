/*
 * Tests the expression environment: it names its built-in function list after itself and puts that
 * list first in each parser it allocates. Volatile calls are recomputed once per top-level read,
 * while other calls keep their cached results and errors survive volatile reads. Separate
 * environments do not share volatile state, and a list the caller links hides a built-in of the
 * same name. Most tests run on the fixture's Env, Parser, List and In counters. Tests that link
 * their own lists unlink them or drop their trees before those lists go out of scope.
 */
#include "ExprTestSupport.h"

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprFuncGroup.h>

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

namespace {

using T = TqvExprType;

class EnvironmentTest : public exprtest::ExprFixture {};

TEST_F(EnvironmentTest, AllocParserLinksTheBuiltInListFirst) {
  EXPECT_EQ(Env.Functions()->Name(), QStringLiteral("qvExprEnvironment_Test"));
  auto parser = Env.AllocParser();
  // A fresh parser holds exactly one list, the environment's built-ins, at index 0, so any list
  // linked later comes after it.
  ASSERT_EQ(parser->FunctionListCount(), 1);
  EXPECT_EQ(parser->GetFunctionReferenceList(0), Env.Functions());
  EXPECT_EQ(parser->Environment(), &Env);
}

// Regression: with volatile functions invalidated at every node, reading VOL
// (the second argument) invalidated ADD after its first argument had failed,
// and the failure came back as a plain null.
TEST_F(EnvironmentTest, AVolatileSiblingNeverErasesAnError) {
  // The error has to survive three reads in a row. Each top-level read recomputes VOL, and the
  // divide-by-zero message and null result of ADD must stay instead of turning into a plain null.
  auto tree = Parse(QStringLiteral("ADD(1/0, VOL)"));
  for (int read = 0; read < 3; ++read) {
    SCOPED_TRACE(read);
    EXPECT_FALSE(tree->Eval());
    EXPECT_EQ(tree->ErrorString(), QStringLiteral("Divide by zero"));
    EXPECT_TRUE(tree->IsNull());
  }
  // VOL is put before the failing argument and again at the root, so the volatile read comes first
  // and a volatile sibling sits above ADD.
  auto reversed = Parse(QStringLiteral("ADD(VOL, 1/0) + VOL"));
  EXPECT_FALSE(reversed->Eval());
  EXPECT_EQ(reversed->ErrorString(), QStringLiteral("Divide by zero"));
}

TEST_F(EnvironmentTest, VolatileCallsAreRecomputedOncePerReadOthersStayCached) {
  // The expectations imply NUM gives 2 and VOL counts up from 1, so the sums are 2+1, 2+2 and 2+3.
  // NUM is evaluated once in all, while VOL is read on each of the three reads.
  auto tree = Parse(QStringLiteral("ADD(NUM, VOL)"));
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  EXPECT_EQ(tree->GetExprDoubleIN(), 4.0);
  EXPECT_EQ(tree->GetExprDoubleIN(), 5.0);
  EXPECT_EQ(In.Evaluations, 1);
  EXPECT_EQ(In.VolatileReads, 3);

  // The epoch counts top-level reads. One GetExprString advances it by exactly one, however many
  // nested calls it evaluates, and Evaluating() is false again once the read returns.
  const quint64 epoch = Env.EvaluationEpoch();
  bool isNull = false;
  tree->GetExprString(isNull);  // one top-level read, many nested ones
  EXPECT_EQ(Env.EvaluationEpoch(), epoch + 1);
  EXPECT_FALSE(Env.Evaluating());
}

TEST_F(EnvironmentTest, AClockFunctionFollowsTheClockWithoutExplicitInvalidation) {
  // A local list with a Today function that reads Date() from the clock. Registering it as
  // volatile is the only step taken to make reads follow a clock change.
  TqvExprFunctionList clockList(QStringLiteral("Clock"), &Env);
  TqvExprFunction* today = clockList.AddFunction(
      QStringLiteral("Today"), QStringLiteral("T"), ExprFuncMethodType([](TqvExprFunctionCall* c) {
        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(Date(), false, T::Date);
      }),
      T::Date);
  Env.AddToVolatileFunctionList(today);
  Parser->LinkFunctionList(&clockList);
  // The first comparison is true with NUM at 2 and stays cached. The second involves TODAY, so it
  // is recomputed on each read and holds both before and after midnight.
  auto tree = Parse(QStringLiteral("(ADD(NUM, 0) > 1) .AND. (TODAY > DAY)"));
  // The clock is fixed one second before midnight for the rest of the test. The inner scoped clock
  // moves it to one second past midnight until its block ends.
  TScopedClock beforeMidnight(EncodeDateTime(2024, 3, 5, 23, 59, 59, 0));
  auto todayCall = Parse(QStringLiteral("TODAY"));
  EXPECT_EQ(todayCall->GetExprDateTimeIN(), EncodeDate(2024, 3, 5));
  EXPECT_TRUE(tree->GetExprBooleanIN());
  {
    TScopedClock afterMidnight(EncodeDateTime(2024, 3, 6, 0, 0, 1, 0));
    EXPECT_EQ(todayCall->GetExprDateTimeIN(), EncodeDate(2024, 3, 6));
    EXPECT_TRUE(tree->GetExprBooleanIN());
  }
  EXPECT_EQ(In.Evaluations, 1);  // ADD(NUM, 0) kept its cached value
  // Unlink before clockList is destroyed at the end of the test, since the parser was given its
  // address.
  Parser->UnLinkFunctionList(&clockList);
}

// Invalidating a thousand volatile calls under one root reaches the root once
// per read, not once per call.
TEST_F(EnvironmentTest, OneVolatileWalkInvalidatesEachNodeOnce) {
  QStringList arguments;
  for (int i = 0; i < 1000; ++i) arguments.append(QStringLiteral("VOL"));
  // DATACOUNT with 1000 VOL arguments, plus 0, so that the DATACOUNT call is a child of the root
  // addition rather than the root itself.
  auto tree = Parse(QStringLiteral("DATACOUNT(") + arguments.join(QLatin1Char(',')) + QStringLiteral(") + 0"));
  ASSERT_TRUE(tree);
  int rootInvalidations = 0;
  TqvExprValue* call = nullptr;
  // This test parses only one DATACOUNT call, so the loop ends holding that call.
  for (TqvExprValue* parent : Env.Functions()->GetFunctionByName(QStringLiteral("DATACOUNT"))->Referencers().Items()) {
    call = parent;
  }
  ASSERT_NE(call, nullptr);
  // Counts every invalidation that reaches the DATACOUNT call.
  call->SetOnInvalidate([&rootInvalidations](TqvExprValue*) { ++rootInvalidations; });
  EXPECT_EQ(tree->GetExprDoubleIN(), 1000.0);
  EXPECT_EQ(tree->GetExprDoubleIN(), 1000.0);
  // Two reads of 1000 volatile calls make 2000 volatile reads. The call is invalidated only twice,
  // once per read, not once per VOL.
  EXPECT_EQ(In.VolatileReads, 2000);
  EXPECT_EQ(rootInvalidations, 2);
  // A plain invalidation still reaches every ancestor, every time.
  List.GetFunctionByName(QStringLiteral("VOL"))->Invalidate();
  List.GetFunctionByName(QStringLiteral("VOL"))->Invalidate();
  // Each direct Invalidate of VOL reaches the call on its own, adding two to the two from the
  // reads and leaving it unevaluated.
  EXPECT_EQ(rootInvalidations, 4);
  EXPECT_FALSE(call->IsEvaluated());
}

TEST(Environments, AreIndependent) {
  exprtest::Inputs inA;
  exprtest::Inputs inB;
  // Two environments, each with its own Inputs counters and test-function list, to show that
  // invalidating one leaves the other alone.
  TqvExprEnvironment a(QStringLiteral("A"), nullptr, nullptr);
  TqvExprEnvironment b(QStringLiteral("B"), nullptr, nullptr);
  EXPECT_EQ(a.Functions()->Name(), QStringLiteral("qvExprEnvironment_A"));
  EXPECT_EQ(b.Functions()->Name(), QStringLiteral("qvExprEnvironment_B"));
  TqvExprFunctionList listA(QStringLiteral("LA"), &a);
  TqvExprFunctionList listB(QStringLiteral("LB"), &b);
  exprtest::AddTestFunctions(listA, inA);
  exprtest::AddTestFunctions(listB, inB);
  auto parserA = a.AllocParser();
  auto parserB = b.AllocParser();
  parserA->LinkFunctionList(&listA);
  parserB->LinkFunctionList(&listB);
  auto treeA = parserA->Parse(QStringLiteral("VOL"));
  auto treeB = parserB->Parse(QStringLiteral("VOL"));
  // B is read once, getting VOL's first value of 1, and A is read twice. Invalidating A's volatile
  // functions must leave B evaluated with one read.
  EXPECT_EQ(treeB->GetExprDoubleIN(), 1.0);
  treeA->GetExprDoubleIN();
  treeA->GetExprDoubleIN();
  a.InvalidateVolatileFunctions();
  EXPECT_TRUE(treeB->IsEvaluated());
  EXPECT_EQ(inB.VolatileReads, 1);
  EXPECT_EQ(inA.VolatileReads, 2);
}

// A group that registers one function, as the built-in groups do.
class DateGroup : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;
  // Register adds Tick under a category and binds it to FuncDate. MakeVolatile then puts it on the
  // environment's volatile list, as the test below checks. The TStringList argument is not used
  // here.
  void AddFunctions(TqvExprFunctionList* aToList, TStringList*) override {
    TqvExprFunction* f = Register(aToList, QStringLiteral("Tick"), QStringLiteral("UTILITY.DATETIME"),
                                  &DateGroup::FuncDate, T::Num);
    MakeVolatile(aToList, f);
  }
  void FuncDate(TqvExprFunctionCall* c) {
    // Each evaluation returns the next count, so reads of 1 then 2 prove the call was recomputed.
    if (c->Action() == ExprAction::Evaluate) c->SetExprValue(++Calls, false, T::Num);
  }
  int Calls = 0;
};

TEST_F(EnvironmentTest, ACallerListHidesABuiltInOfTheSameName) {
  DateGroup group(QStringLiteral("Test"), &Env);
  // The group's functions go into the environment's built-in list, so a parser from AllocParser
  // finds TICK without any linking; lookup ignores case.
  Env.AddFunctionReferences(&group, nullptr);
  ASSERT_NE(Env.Functions()->GetFunctionByName(QStringLiteral("TICK")), nullptr);
  EXPECT_TRUE(Env.VolatileFunctions().contains(Env.Functions()->GetFunctionByName(QStringLiteral("TICK"))));

  auto parser = Env.AllocParser();
  auto builtIn = parser->Parse(QStringLiteral("tick"));
  EXPECT_EQ(builtIn->GetExprDoubleIN(), 1.0);
  EXPECT_EQ(builtIn->GetExprDoubleIN(), 2.0);  // volatile

  TqvExprFunctionList mine(QStringLiteral("Mine"), &Env);
  mine.AddFunction(QStringLiteral("Tick"), QStringLiteral("T"), ExprFuncMethodType([](TqvExprFunctionCall* c) {
                     if (c->Action() == ExprAction::Evaluate) c->SetExprValue(42.0, false, T::Num);
                   }),
                   T::Num);
  // Once mine is linked, TICK resolves to the caller's function that returns 42. The tree parsed
  // earlier keeps the built-in.
  parser->LinkFunctionList(&mine);
  auto hidden = parser->Parse(QStringLiteral("TICK"));
  EXPECT_EQ(hidden->GetExprDoubleIN(), 42.0);
  // Both trees are released explicitly while mine and group still exist.
  builtIn.reset();
  hidden.reset();
}

}  // namespace
