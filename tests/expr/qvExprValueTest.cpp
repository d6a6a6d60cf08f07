#include "ExprTestSupport.h"

#include <expr/qvExprBinOp.h>
#include <expr/qvExprValue.h>

#include <foundation/qvStrings.h>
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

namespace {

using T = TqvExprType;

// Values print and read texts in the user's form: an English user's here.
class ValueTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { qvStringsInitialization(); }
  testenv::ScopedLocale mEnglish{QStringLiteral("en_US")};
};

TEST_F(ValueTest, TypeTablesAndNameMapping) {
  EXPECT_EQ(ExprTypeNames(T::Bool), QStringLiteral("Boolean"));
  EXPECT_EQ(ExprTypeLetters(T::Date), QStringLiteral("d"));
  struct Case {
    const char* text;
    T byName;
    T byLetter;
  } cases[] = {
      {"boolean", T::Bool, T::Unknown}, {"Num", T::Unknown, T::Unknown}, {"NUMBER", T::Num, T::Unknown},
      {"xml", T::XML, T::Unknown},      {"n", T::Unknown, T::Num},       {"S", T::Unknown, T::Str},
      {"x", T::Unknown, T::XML},        {"D", T::Unknown, T::Date},      {"b", T::Unknown, T::Bool},
      {"?", T::Unknown, T::Unknown},    {"", T::Unknown, T::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToExprType(QString::fromUtf8(c.text)), c.byName);
    EXPECT_EQ(LetterToExprType(QString::fromUtf8(c.text)), c.byLetter);
  }
}

TEST_F(ValueTest, MakeIdentifierName) {
  EXPECT_EQ(MakeIdentifierName(QStringLiteral("Rear End")), QStringLiteral("Rear_End"));
  EXPECT_EQ(MakeIdentifierName(QStringLiteral("Head-On/x")), QStringLiteral("Head~On~x"));
  EXPECT_EQ(MakeIdentifierName(QStringLiteral("a@[{~_09]}.b")), QStringLiteral("a@[{~_09]}.b"));
  EXPECT_EQ(MakeIdentifierName(QStringLiteral("Zürich")), QStringLiteral("Z~rich"));
}

TEST_F(ValueTest, FieldTypesMapByOrdinal) {
  struct Case {
    int ordinal;
    T type;
  } cases[] = {{0, T::Str},  {1, T::Str},  {2, T::Num},  {5, T::Bool},     {9, T::Date},
               {11, T::Date}, {15, T::Unknown}, {36, T::Str}, {37, T::Str}, {49, T::Str},
               {51, T::Num}, {50, T::Unknown}, {52, T::Unknown}, {-1, T::Unknown}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ordinal);
    EXPECT_EQ(FieldTypeToExprType(c.ordinal), c.type);
  }
}

TEST_F(ValueTest, IntegerReadingRoundsHalfToEvenAndRefusesTheBounds) {
  struct Case {
    double number;
    int expected;
    const char* error;
  } cases[] = {
      {2.5, 2, ""},          {3.5, 4, ""},
      {-2.5, -2, ""},        {2147483646.0, 2147483646, ""},
      {2147483647.0, 0, "Integer range check"},
      {-2147483648.0, 0, "Integer range check"},
      {-2147483647.0, -2147483647, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    TqvExprValue value(c.number, false, nullptr, T::Num);
    EXPECT_EQ(value.GetExprIntegerIN(), c.expected);
    EXPECT_EQ(value.ErrorString(), QString::fromUtf8(c.error));
  }
}

TEST_F(ValueTest, TypedReadersReportTheWrongTypeAndStillGiveTheNumber) {
  TqvExprValue text(QStringLiteral("x"), false, nullptr, T::Str);
  EXPECT_EQ(text.GetExprDoubleIN(), 0.0);
  EXPECT_EQ(text.ErrorString(), QStringLiteral("Type Expected _Num"));

  TqvExprValue number(7.0, false, nullptr, T::Num);
  EXPECT_EQ(number.GetExprDateTimeIN(), 7.0);
  EXPECT_EQ(number.ErrorString(), QStringLiteral("Type Expected _Date"));
  EXPECT_TRUE(number.IsNull());  // an error makes the value null

  TqvExprValue two(2.0, false, nullptr, T::Bool);
  EXPECT_TRUE(two.GetExprBooleanIN());
  EXPECT_TRUE(two.HasNoError());
  TqvExprValue date(0.0, false, nullptr, T::Date);
  EXPECT_FALSE(date.GetExprBooleanIN());
  EXPECT_EQ(date.ErrorString(), QStringLiteral("Type Expected _Bool"));
}

TEST_F(ValueTest, TextsOfEachType) {
  EXPECT_EQ(TqvExprValue(0.1, false, nullptr, T::Num).GetExprStringIN(), QStringLiteral("0.1"));
  EXPECT_EQ(TqvExprValue(-4.0, false, nullptr, T::Num).GetExprStringIN(), QStringLiteral("-4"));
  EXPECT_EQ(TqvExprValue(true, false, nullptr).GetExprStringIN(), QStringLiteral("True"));
  EXPECT_EQ(TqvExprValue(false, false, nullptr).GetExprStringIN(), QStringLiteral("False"));
  EXPECT_EQ(TqvExprValue(QStringLiteral("<a/>"), false, nullptr, T::XML).GetExprStringIN(), QStringLiteral("<a/>"));
}

TEST_F(ValueTest, SettingFromTextConvertsByTypeOrRaises) {
  TqvExprValue value(nullptr);
  value.SetExprValueIN(QStringLiteral("yes"), T::Bool);
  EXPECT_EQ(value.InternalNumberValue(), 1.0);
  value.SetExprValueIN(QStringLiteral("12.5"), T::Num);
  EXPECT_EQ(value.GetExprDoubleIN(), 12.5);
  EXPECT_THROW(value.SetExprValueIN(QStringLiteral("maybe"), T::Bool), EConvertError);
  EXPECT_THROW(value.SetExprValueIN(QStringLiteral("abc"), T::Num), EConvertError);
  EXPECT_THROW(TqvExprValue::CreateIN(QStringLiteral("not a date"), nullptr, T::Date), EConvertError);
}

TEST_F(ValueTest, NullKeepsTypeAndLosesContent) {
  TqvExprValue value(QStringLiteral("abc"), true, nullptr, T::Str);
  EXPECT_TRUE(value.IsNull());
  EXPECT_EQ(value.GetExprType(), T::Str);
  EXPECT_EQ(value.InternalExprStringValue(), QString());

  TqvExprValue copy(5.0, false, nullptr, T::Num);
  copy.SetExprValue(static_cast<TqvExprValue*>(nullptr));
  EXPECT_TRUE(copy.IsNull());
  EXPECT_EQ(copy.GetExprType(), T::Num);
  EXPECT_EQ(copy.InternalNumberValue(), 0.0);
}

TEST_F(ValueTest, CopyTakesValueErrorAndEnvironment) {
  TqvExprValue source(3.0, false, nullptr, T::Num);
  source.SetError(true, QStringLiteral("bad"));
  TqvExprValue copy(&source);
  EXPECT_EQ(copy.GetExprType(), T::Num);
  EXPECT_EQ(copy.ErrorString(), QStringLiteral("bad"));
  EXPECT_TRUE(copy.IsNull());
}

TEST_F(ValueTest, ExprTypeIsAcceptsUnknown) {
  TqvExprValue unknown(T::Unknown, nullptr);
  EXPECT_TRUE(unknown.ExprTypeIs(T::Num));
  EXPECT_TRUE(unknown.ExprTypeIs(T::Str));
  TqvExprValue text(T::Str, nullptr);
  EXPECT_FALSE(text.ExprTypeIs(T::Num));
}

// A chain leaf <- middle <- top of plain values wired as parents.
class ChainTest : public ValueTest {
protected:
  ChainTest() {
    Leaf.AddReferencer(&Middle);
    Middle.AddReferencer(&Top);
  }
  ~ChainTest() override {
    Middle.RemoveReferencer(&Top);
    Leaf.RemoveReferencer(&Middle);
  }
  TqvExprValue Top{T::Num, nullptr};
  TqvExprValue Middle{T::Num, nullptr};
  TqvExprValue Leaf{T::Num, nullptr};
};

TEST_F(ChainTest, FirstErrorTravelsUpAndIsKept) {
  EXPECT_TRUE(Leaf.SetError(true, QStringLiteral("first")));
  EXPECT_FALSE(Leaf.SetError(false, QStringLiteral("ignored")));
  Leaf.SetError(true, QStringLiteral("second"));
  for (TqvExprValue* value : {&Leaf, &Middle, &Top}) {
    EXPECT_EQ(value->ErrorString(), QStringLiteral("first"));
    EXPECT_TRUE(value->IsNull());
  }
}

TEST_F(ChainTest, ParentWithOwnErrorStopsTheWalk) {
  Middle.SetError(true, QStringLiteral("own"));
  Top.ClearError();
  Leaf.SetError(true, QStringLiteral("leaf"));
  EXPECT_EQ(Middle.ErrorString(), QStringLiteral("own"));
  EXPECT_TRUE(Top.HasNoError());
}

TEST_F(ChainTest, InvalidateClearsEveryAncestorAndFiresHandler) {
  Leaf.SetError(true, QStringLiteral("x"));
  QList<TqvExprValue*> fired;
  Top.SetOnInvalidate([&fired](TqvExprValue* aValue) { fired.append(aValue); });
  Leaf.Invalidate();
  for (TqvExprValue* value : {&Leaf, &Middle, &Top}) {
    EXPECT_TRUE(value->HasNoError());
    EXPECT_FALSE(value->IsNull());
    EXPECT_FALSE(value->IsEvaluated());
  }
  EXPECT_EQ(fired, QList<TqvExprValue*>{&Top});
}

TEST_F(ChainTest, RemovingAnUnknownReferencerRaises) {
  TqvExprValue stranger(nullptr);
  try {
    Leaf.RemoveReferencer(&stranger);
    FAIL() << "no exception";
  } catch (const EqvExprValue& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral(".RemoveReferencer(")));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("not found.")));
  }
}

TEST_F(ValueTest, DestroyedChildDetachesItsParents) {
  TqvExprValue parent(T::Num, nullptr);
  bool destroyed = false;
  {
    TqvExprValue child(T::Num, nullptr);
    child.SetOnDestroy([&destroyed](TqvExprValue*) { destroyed = true; });
    child.AddReferencer(&parent);
    child.AddReferencer(&parent);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(parent.ErrorString(), QStringLiteral("Referenced value was destroyed"));
}

TEST_F(ValueTest, DebugTextsDescribeTheValue) {
  TqvExprValue number(2.0, false, nullptr, T::Num);
  EXPECT_EQ(number.DebugContent(0, 0), QStringLiteral("2.00"));
  TqvExprValue text(QStringLiteral("a"), false, nullptr, T::Str);
  EXPECT_EQ(text.DebugContent(0, 0), QStringLiteral("\"a\""));
  EXPECT_TRUE(text.DebugContent(1, 0).endsWith(QStringLiteral(": \"a\" ]")));
  const QString lines = text.DebugContent(2, 2);
  EXPECT_TRUE(lines.startsWith(QStringLiteral("  TqvExprValue")));
  EXPECT_TRUE(lines.contains(QStringLiteral("String = \"a\"")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Referencers (0): ")));
}

}  // namespace

namespace {

// Operator nodes keep no result, but their null flag and error stay readable
// between reads: an invalidation below clears them, anything else keeps them.
class OperatorFlagsTest : public exprtest::ExprFixture {
protected:
  TqvExprFunction* Function(const char* aName) { return List.GetFunctionByName(QString::fromLatin1(aName)); }
  // The one call of aName in the trees parsed so far.
  TqvExprValue* CallOf(const char* aName) { return Function(aName)->Referencers().getReferencer(0); }
};

TEST_F(OperatorFlagsTest, AnInvalidationBelowClearsThemAndNothingElseDoes) {
  In.Number = 0;
  auto tree = Parse(QStringLiteral("(10 / NUM) * 2 + 1"));
  auto* root = static_cast<TqvExprBinOp*>(tree.get());
  TqvExprValue* product = root->LSide();
  TqvExprValue* quotient = static_cast<TqvExprBinOp*>(product)->LSide();
  EXPECT_FALSE(tree->Eval());
  for (TqvExprValue* node : {quotient, product, tree.get()}) {
    EXPECT_EQ(node->ErrorString(), QStringLiteral("Divide by zero"));
    EXPECT_TRUE(node->IsNull());
  }
  // A function the tree does not call changes: the flags stay.
  Function("TXT")->Invalidate();
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("Divide by zero"));
  EXPECT_TRUE(quotient->IsNull());

  In.Number = 5;
  Function("NUM")->Invalidate();
  for (TqvExprValue* node : {quotient, product, tree.get()}) {
    EXPECT_TRUE(node->HasNoError());
    EXPECT_FALSE(node->IsNull());
    EXPECT_FALSE(node->IsEvaluated());
  }
  EXPECT_EQ(tree->GetExprDoubleIN(), 5.0);
  EXPECT_TRUE(tree->HasNoError());

  // Null travels the same way.
  In.NumberIsNull = true;
  Function("NUM")->Invalidate();
  tree->Eval();
  EXPECT_TRUE(tree->IsNull());
  EXPECT_TRUE(tree->HasNoError());
  Function("TXT")->Invalidate();
  EXPECT_TRUE(tree->IsNull());
  Function("NUM")->Invalidate();
  EXPECT_FALSE(tree->IsNull());
  EXPECT_FALSE(product->IsNull());
}

TEST_F(OperatorFlagsTest, AnErrorAfterAnInvalidationReplacesTheOldOne) {
  auto tree = Parse(QStringLiteral("NUM * 2 - 1"));
  TqvExprValue* call = CallOf("NUM");
  call->SetError(true, QStringLiteral("first"));
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("first"));
  // Without an invalidation the first error is kept.
  call->ClearError();
  call->SetError(true, QStringLiteral("second"));
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("first"));
  // After one, the next error reaches the top.
  Function("NUM")->Invalidate();
  EXPECT_TRUE(tree->HasNoError());
  call->SetError(true, QStringLiteral("third"));
  EXPECT_EQ(static_cast<TqvExprBinOp*>(tree.get())->LSide()->ErrorString(), QStringLiteral("third"));
  EXPECT_EQ(tree->ErrorString(), QStringLiteral("third"));
  EXPECT_TRUE(tree->IsNull());
  // An operator invalidated itself is cleared at once; its parent too.
  tree->Invalidate();
  EXPECT_TRUE(tree->HasNoError());
  EXPECT_EQ(static_cast<TqvExprBinOp*>(tree.get())->LSide()->ErrorString(), QStringLiteral("third"));
}

TEST_F(OperatorFlagsTest, AHandlerOnAnOperatorFiresAtEveryInvalidationBelow) {
  auto tree = Parse(QStringLiteral("(NUM + 1) * 2"));
  TqvExprValue* sum = static_cast<TqvExprBinOp*>(tree.get())->LSide();
  int fired = 0;
  sum->SetOnInvalidate([&fired](TqvExprValue*) { ++fired; });
  EXPECT_EQ(tree->GetExprDoubleIN(), 6.0);
  Function("NUM")->Invalidate();
  Function("NUM")->Invalidate();
  EXPECT_EQ(fired, 2);
  // A node made the parent of something other than its operands learns of
  // that node's invalidation too.
  TqvExprValue extra(T::Num, &Env);
  In.NumberIsNull = true;
  Function("NUM")->Invalidate();
  EXPECT_TRUE(tree->GetExprDoubleIN() == 0.0 && tree->IsNull());
  extra.AddReferencer(tree.get());
  extra.Invalidate();
  EXPECT_FALSE(tree->IsNull());
  extra.RemoveReferencer(tree.get());
}

// The top operator of a tree has no parent to pass an invalidation on to;
// a handler on it must still hear of each one below it, exactly once:
// after reads and without, after the climb had been worked out while the
// operator had no handler, and never again once the handler is gone.
TEST_F(OperatorFlagsTest, AHandlerOnTheTopOperatorFiresOncePerInvalidation) {
  auto tree = Parse(QStringLiteral("NUM + 1"));
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  Function("NUM")->Invalidate();  // no handler yet: the climb ends below the top
  QList<TqvExprValue*> fired;
  tree->SetOnInvalidate([&fired](TqvExprValue* aValue) { fired.append(aValue); });
  const struct {
    const char* Step;
    bool ReadFirst;
  } steps[] = {{"after a read", true}, {"without a read", false}, {"again without", false}, {"read again", true}};
  qsizetype expected = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    if (step.ReadFirst) {
      EXPECT_EQ(tree->GetExprDoubleIN(), In.Number + 1);
      EXPECT_TRUE(tree->HasNoError());
    }
    In.Number += 1;
    Function("NUM")->Invalidate();
    EXPECT_EQ(fired, QList<TqvExprValue*>(++expected, tree.get()));
    EXPECT_EQ(tree->GetExprDoubleIN(), In.Number + 1);
  }
  // The handler sees the operator already cleared.
  CallOf("NUM")->SetError(true, QStringLiteral("stale"));
  ASSERT_EQ(tree->ErrorString(), QStringLiteral("stale"));
  tree->SetOnInvalidate([&fired](TqvExprValue* aValue) {
    fired.append(aValue);
    EXPECT_TRUE(aValue->HasNoError());
    EXPECT_FALSE(aValue->IsNull());
  });
  Function("NUM")->Invalidate();
  EXPECT_EQ(fired.size(), expected + 1);
  tree->SetOnInvalidate(nullptr);
  Function("NUM")->Invalidate();
  EXPECT_EQ(fired.size(), expected + 1);
  EXPECT_EQ(tree->GetExprDoubleIN(), In.Number + 1);
}

// The climb remembers where it lands above a run of operator nodes; a tree
// that gains a parent afterwards must pass invalidations on to it.
TEST_F(OperatorFlagsTest, ATreeGivenAParentLaterPassesInvalidationsOn) {
  auto tree = Parse(QStringLiteral("(NUM + 1) * 1"));
  EXPECT_EQ(tree->GetExprDoubleIN(), 3.0);
  Function("NUM")->Invalidate();  // climbs to the top of the tree
  auto call = std::make_unique<TqvExprFunctionCall>(QStringLiteral("ANY"), Function("ANY"), &Env);
  call->ParameterAdd(std::move(tree));
  EXPECT_EQ(call->GetExprDoubleIN(), 3.0);
  EXPECT_TRUE(call->IsEvaluated());
  In.Number = 5;
  Function("NUM")->Invalidate();
  EXPECT_FALSE(call->IsEvaluated());
  EXPECT_EQ(call->GetExprDoubleIN(), 6.0);
}

}  // namespace

namespace {

// Every node of a tree, parents before children (call parameters included).
void CollectNodes(TqvExprValue* aNode, QList<TqvExprValue*>& aNodes) {
  aNodes.append(aNode);
  if (auto* op = dynamic_cast<TqvExprBinOp*>(aNode)) {
    CollectNodes(op->LSide(), aNodes);
    CollectNodes(op->RSide(), aNodes);
  } else if (auto* call = dynamic_cast<TqvExprFunctionCall*>(aNode)) {
    for (int i = 1; i < call->ParameterCount(); ++i) CollectNodes(call->getParameter(i), aNodes);
  }
}

// A fixed-seed sequence of random choices, so that a failing step replays.
class TRandomSteps {
public:
  explicit TRandomSteps(std::uint32_t aSeed) : mSeed(aSeed) {}
  std::uint32_t Next(std::uint32_t aRange) {
    mSeed = mSeed * 1103515245u + 12345u;
    return (mSeed >> 16) % aRange;
  }

private:
  std::uint32_t mSeed;
};

// Node by node, the two trees show the same flags and, with aValues, the
// same type and number; the count of nodes compared.
int ExpectNodesAlike(const QList<TqvExprValue*>& aOne, const QList<TqvExprValue*>& aOther, bool aValues) {
  for (qsizetype i = 0; i < aOne.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(aOne[i]->ErrorString(), aOther[i]->ErrorString());
    EXPECT_EQ(aOne[i]->IsNull(), aOther[i]->IsNull());
    EXPECT_EQ(aOne[i]->IsEvaluated(), aOther[i]->IsEvaluated());
    if (!aValues) continue;
    EXPECT_EQ(aOne[i]->GetExprTypeRaw(), aOther[i]->GetExprTypeRaw());
    EXPECT_EQ(aOne[i]->InternalNumberValue(), aOther[i]->InternalNumberValue());
  }
  return static_cast<int>(aOne.size());
}

// The same expression parsed twice, once with lazy operator flags and once
// with the plain walk, driven through one random sequence of changes,
// reads, errors and invalidations: every node must show the same flags.
TEST_F(OperatorFlagsTest, LazyFlagsMatchThePlainWalkStepByStep) {
  const QString expressions[] = {
      QStringLiteral("(10 / NUM) * 2 + 1"),
      QStringLiteral("ADD(NUM, 1) * (NUM - 1) / NUM - ADD(2, NUM / NUM)"),
      QStringLiteral("((NUM > 1) .AND. FLAG) .OR. (TXT = \"abc\") .OR. (NUM / NUM = 1)"),
      QStringLiteral("CAT(TXT, TXT + \"x\") + TXT"),
      QStringLiteral("ANY(NUM * 2) + 1 - NULLOK(NUM + 1) / NUM"),
  };
  TRandomSteps steps(12345);
  const char* functions[] = {"NUM", "TXT", "FLAG"};
  int compared = 0;
  for (const QString& text : expressions) {
    SCOPED_TRACE(qPrintable(text));
    auto lazy = Parse(text);
    TqvExprValue::SetOperatorFlagsLazy(false);
    auto plain = Parse(text);
    TqvExprValue::SetOperatorFlagsLazy(true);
    ASSERT_TRUE(lazy && plain);
    QList<TqvExprValue*> lazyNodes;
    QList<TqvExprValue*> plainNodes;
    CollectNodes(lazy.get(), lazyNodes);
    CollectNodes(plain.get(), plainNodes);
    ASSERT_EQ(lazyNodes.size(), plainNodes.size());
    const auto count = static_cast<std::uint32_t>(lazyNodes.size());
    In = exprtest::Inputs();
    for (int step = 0; step < 400; ++step) {
      const std::uint32_t node = steps.Next(count);
      const std::uint32_t action = steps.Next(11);
      SCOPED_TRACE(step);
      switch (action) {
        case 0: In.Number = static_cast<double>(steps.Next(3)); break;
        case 1: In.NumberIsNull = !In.NumberIsNull; break;
        case 2: Function(functions[steps.Next(3)])->Invalidate(); break;
        case 3:
          lazy->Eval();
          plain->Eval();
          break;
        case 4:
          lazyNodes[node]->Eval();
          plainNodes[node]->Eval();
          break;
        case 5: {
          const QString message = QStringLiteral("error %1").arg(step);
          lazyNodes[node]->SetError(true, message);
          plainNodes[node]->SetError(true, message);
          break;
        }
        case 6:
          lazyNodes[node]->ClearError();
          plainNodes[node]->ClearError();
          break;
        case 7:
          lazyNodes[node]->Invalidate();
          plainNodes[node]->Invalidate();
          break;
        case 8:
          lazyNodes[node]->SetErrorString(QStringLiteral("set %1").arg(step));
          plainNodes[node]->SetErrorString(QStringLiteral("set %1").arg(step));
          break;
        case 9:
          // A handler, set and taken away, makes a lazy node eager for a
          // while (and eager nodes stay so).
          for (TqvExprValue* value : {lazyNodes[node], plainNodes[node]}) {
            value->SetOnInvalidate([](TqvExprValue*) {});
            value->SetOnInvalidate(nullptr);
          }
          break;
        default:
          lazyNodes[node]->SetIsNull(true);
          plainNodes[node]->SetIsNull(true);
          break;
      }
      compared += ExpectNodesAlike(lazyNodes, plainNodes, false);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(compared, 10000);
}

// An input used several times, its calls directly under operators: the
// tree as built and the same tree with the plain walk (every node visited
// at every invalidation), each on its own copy of the functions, so that
// no invalidation of the first tree's functions has to visit anything of
// the second's. Driven through one random sequence of input changes,
// invalidations, reads, errors, handlers and nulls: every node must show
// the same value, type and flags, and NUM must run as often for both.
TEST_F(OperatorFlagsTest, CallsUnderOperatorsMatchThePlainWalkThroughInputChanges) {
  const QString expressions[] = {
      QStringLiteral("NUM / (NUM + 1)"),
      QStringLiteral("NUM * NUM + NUM / (FLAG2 + NUM) - 3"),
      QStringLiteral("(((NUM + 1) * 2 + 3) * 4 + 5) / (NUM - 2)"),
      QStringLiteral("ADD(NUM, NUM) * (NUM - 1) / NUM"),
      QStringLiteral("((NUM > 1) .AND. FLAG) .OR. (NUM = 2)"),
      QStringLiteral("NUM + 1"),
  };
  exprtest::Inputs plainIn;
  TqvExprFunctionList plainList(QStringLiteral("PlainFunctions"), &Env);
  exprtest::AddTestFunctions(plainList, plainIn);
  const std::unique_ptr<TqvExprParser> plainParser(Env.AllocParser());
  plainParser->LinkFunctionList(&plainList);
  // FLAG2: a second number input that changes less often.
  double other = 1.0;
  for (TqvExprFunctionList* list : {&List, &plainList}) {
    list->AddFunction(QStringLiteral("FLAG2"), QStringLiteral("TEST"),
                      ExprFuncMethodType([&other](TqvExprFunctionCall* c) {
                        if (c->Action() == ExprAction::Evaluate) c->SetExprValue(other, false, T::Num);
                      }),
                      T::Num);
  }
  TRandomSteps steps(777);
  const char* inputs[] = {"NUM", "NUM", "FLAG", "FLAG2"};
  int compared = 0;
  for (const QString& text : expressions) {
    SCOPED_TRACE(qPrintable(text));
    auto lazy = Parse(text);
    TqvExprValue::SetOperatorFlagsLazy(false);
    QString message;
    int position = 0;
    std::unique_ptr<TqvExprValue> plain(plainParser->Parse(text, message, position));
    TqvExprValue::SetOperatorFlagsLazy(true);
    ASSERT_TRUE(lazy && plain) << qPrintable(message);
    QList<TqvExprValue*> lazyNodes;
    QList<TqvExprValue*> plainNodes;
    CollectNodes(lazy.get(), lazyNodes);
    CollectNodes(plain.get(), plainNodes);
    ASSERT_EQ(lazyNodes.size(), plainNodes.size());
    const auto count = static_cast<std::uint32_t>(lazyNodes.size());
    In = exprtest::Inputs();
    plainIn = exprtest::Inputs();
    for (int step = 0; step < 600; ++step) {
      const std::uint32_t node = steps.Next(count);
      // Input changes and reads of the top come most often.
      const std::uint32_t action = steps.Next(14);
      const double number = static_cast<double>(steps.Next(4));
      const char* input = inputs[steps.Next(4)];
      SCOPED_TRACE(step);
      const auto act = [&](TqvExprValue* aRoot, const QList<TqvExprValue*>& aNodes, exprtest::Inputs& aIn,
                           TqvExprFunctionList& aList) {
        const int before = aIn.Evaluations;
        switch (action) {
          case 0: case 1: case 2:
            aIn.Number = number;
            aIn.NumberIsNull = number == 3;
            aIn.Flag = number > 1;
            aList.GetFunctionByName(QString::fromLatin1(input))->Invalidate();
            break;
          case 3: case 4: case 5: (void)aRoot->GetExprStringIN(); break;
          case 6: aNodes[node]->Eval(); break;
          case 7: aNodes[node]->SetError(true, QStringLiteral("error %1").arg(step)); break;
          case 8: aNodes[node]->ClearError(); break;
          case 9: aNodes[node]->Invalidate(); break;
          case 10: aNodes[node]->SetIsNull(true); break;
          case 11:
            aNodes[node]->SetOnInvalidate([](TqvExprValue*) {});
            aNodes[node]->SetOnInvalidate(nullptr);
            break;
          case 12: break;  // FLAG2's value changes, no invalidation
          default: aList.Invalidate(); break;
        }
        return aIn.Evaluations - before;
      };
      // FLAG2's value is shared by both trees.
      if (action == 12) other = number;
      const int lazyRuns = act(lazy.get(), lazyNodes, In, List);
      EXPECT_EQ(lazyRuns, act(plain.get(), plainNodes, plainIn, plainList));
      compared += ExpectNodesAlike(lazyNodes, plainNodes, true);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(compared, 10000);
}

// Two trees calling the same inputs, the second one rebuilt now and then
// and watched by handlers that come and go, and calls moved from one input
// to the other: the trees as built and the same trees with the plain walk
// (each on its own copy of the functions) must show the same value, type
// and flags on every node, and each input must run as often for both.
// What an invalidation may skip depends on all of a function's calls and
// on what lies above each of them, which this changes step by step.
TEST_F(OperatorFlagsTest, SharedAndReboundCallsMatchThePlainWalk) {
  struct Side {
    TqvExprFunctionList* List;
    TqvExprParser* Parser;
    exprtest::Inputs* In;
    int* OtherRuns;
    std::unique_ptr<TqvExprValue> First;
    std::unique_ptr<TqvExprValue> Second;
    QList<TqvExprValue*> Nodes;
    QList<TqvExprFunctionCall*> Calls;
  };
  exprtest::Inputs plainIn;
  TqvExprFunctionList plainList(QStringLiteral("PlainFunctions"), &Env);
  exprtest::AddTestFunctions(plainList, plainIn);
  const std::unique_ptr<TqvExprParser> plainParser(Env.AllocParser());
  plainParser->LinkFunctionList(&plainList);
  // OTHER: a second number input, runs counted per side.
  double other = 1.0;
  int lazyOtherRuns = 0;
  int plainOtherRuns = 0;
  for (auto [list, runs] : {std::pair{&List, &lazyOtherRuns}, std::pair{&plainList, &plainOtherRuns}}) {
    list->AddFunction(QStringLiteral("OTHER"), QStringLiteral("TEST"),
                      ExprFuncMethodType([&other, runs](TqvExprFunctionCall* c) {
                        if (c->Action() != ExprAction::Evaluate) return;
                        ++*runs;
                        c->SetExprValue(other, false, T::Num);
                      }),
                      T::Num);
  }
  const QString firstText = QStringLiteral("NUM / (OTHER + 1) * NUM - 2");
  const QString secondTexts[] = {
      QStringLiteral("(NUM + OTHER) * NUM"),
      QStringLiteral("ADD(NUM, OTHER) / (NUM - 1)"),
      QStringLiteral("NUM + 1"),
  };
  Side lazy{&List, Parser.get(), &In, &lazyOtherRuns, {}, {}, {}, {}};
  Side plain{&plainList, plainParser.get(), &plainIn, &plainOtherRuns, {}, {}, {}, {}};
  const auto parse = [this](Side& aSide, const QString& aText, bool aLazy) {
    TqvExprValue::SetOperatorFlagsLazy(aLazy);
    QString message;
    int position = 0;
    std::unique_ptr<TqvExprValue> tree(aSide.Parser->Parse(aText, message, position));
    TqvExprValue::SetOperatorFlagsLazy(true);
    EXPECT_TRUE(tree) << qPrintable(message);
    return tree;
  };
  const auto collect = [](Side& aSide) {
    aSide.Nodes.clear();
    aSide.Calls.clear();
    CollectNodes(aSide.First.get(), aSide.Nodes);
    CollectNodes(aSide.Second.get(), aSide.Nodes);
    for (TqvExprValue* node : aSide.Nodes) {
      auto* call = dynamic_cast<TqvExprFunctionCall*>(node);
      const QString name = call ? call->ExprFunction()->FunctionName() : QString();
      if (name == QStringLiteral("NUM") || name == QStringLiteral("OTHER")) aSide.Calls.append(call);
    }
  };
  int compared = 0;
  for (auto [side, isLazy] : {std::pair{&lazy, true}, std::pair{&plain, false}}) {
    side->First = parse(*side, firstText, isLazy);
    side->Second = parse(*side, secondTexts[0], isLazy);
    ASSERT_TRUE(side->First && side->Second);
    collect(*side);
  }
  // Both inputs change once while nothing watches the trees: what an
  // invalidation may skip is settled here and must follow every change
  // after.
  for (Side* side : {&lazy, &plain}) {
    (void)side->First->GetExprStringIN();
    (void)side->Second->GetExprStringIN();
    for (const char* name : {"NUM", "OTHER"}) side->List->GetFunctionByName(QString::fromLatin1(name))->Invalidate();
  }
  compared += ExpectNodesAlike(lazy.Nodes, plain.Nodes, true);
  TRandomSteps steps(9090);
  int rebound = 0;
  for (int step = 0; step < 1500; ++step) {
    const std::uint32_t action = steps.Next(13);
    const double number = static_cast<double>(steps.Next(4));
    const std::uint32_t pick = steps.Next(64);
    const bool numInput = steps.Next(2) == 0;
    SCOPED_TRACE(step);
    if (action == 12) other = number;
    const auto act = [&](Side& aSide, bool aLazy) {
      const int before = aSide.In->Evaluations + *aSide.OtherRuns;
      TqvExprValue* node = aSide.Nodes[static_cast<qsizetype>(pick % aSide.Nodes.size())];
      switch (action) {
        case 0: case 1: case 2:
          aSide.In->Number = number;
          aSide.In->NumberIsNull = number == 3;
          aSide.List->GetFunctionByName(QString::fromLatin1(numInput ? "NUM" : "OTHER"))->Invalidate();
          break;
        case 3: (void)aSide.First->GetExprStringIN(); break;
        case 4: (void)aSide.Second->GetExprStringIN(); break;
        case 5: node->Eval(); break;
        case 6: {
          // A call moves to the other input; its cached value stays until
          // an invalidation reaches it.
          TqvExprFunctionCall* call = aSide.Calls[static_cast<qsizetype>(pick % aSide.Calls.size())];
          const bool wasNum = call->ExprFunction()->FunctionName() == QStringLiteral("NUM");
          call->AssignFunctionAddr(aSide.List->GetFunctionByName(QString::fromLatin1(wasNum ? "OTHER" : "NUM")),
                                   TqvExprType::Unknown);
          if (aLazy) ++rebound;
          break;
        }
        case 7:
          // A handler on a node of either tree, kept until the next such
          // step takes it away.
          if (node->OnInvalidate()) {
            node->SetOnInvalidate(nullptr);
          } else {
            node->SetOnInvalidate([](TqvExprValue*) {});
          }
          break;
        case 8: node->SetError(true, QStringLiteral("error %1").arg(step)); break;
        case 9: node->Invalidate(); break;
        case 10: node->SetIsNull(true); break;
        case 11:
          aSide.Second = parse(aSide, secondTexts[pick % 3], aLazy);
          collect(aSide);
          break;
        default: break;  // OTHER's value changes, no invalidation
      }
      return aSide.In->Evaluations + *aSide.OtherRuns - before;
    };
    const int lazyRuns = act(lazy, true);
    EXPECT_EQ(lazyRuns, act(plain, false));
    compared += ExpectNodesAlike(lazy.Nodes, plain.Nodes, true);
    if (HasFailure()) return;
  }
  EXPECT_GT(compared, 20000);
  EXPECT_GT(rebound, 50);
}

// Numeric operators over numeric operators read their sub-tree as one flat
// program. The same expressions parsed with and without it, driven through
// one random sequence of changes (zero divisors, nulls, errors set and
// cleared, invalidations, reads of inner nodes): every node must show the
// same value, type and flags, and NUM must run as often for both.
TEST_F(OperatorFlagsTest, FlatProgramsMatchNodeByNodeReads) {
  const QString expressions[] = {
      QStringLiteral("((NUM + 1) * 2 + 3) / (NUM - 2)"),
      QStringLiteral("(NUM * NUM + NUM / (NUM + 1)) - ADD(NUM, 1) * 2"),
      QStringLiteral("((10 / NUM) * 2 + 1) > (NUM - 1) * 3"),
      QStringLiteral("(ANY(NUM) + 1) * (NULLOK(NUM) - 1) / 2 + (NUM - NUM)"),
      QStringLiteral("((NUM > 1) .AND. FLAG) .OR. ((NUM + 1) * NUM / (NUM - 1) = 3)"),
      // Three and four operators, calls and literals as right operands
      // (read by their operator's step).
      QStringLiteral("NUM / (NUM + 1) - 2"),
      QStringLiteral("(NUM + NUM) / ((NUM + NUM) * ANY(NUM) + 1)"),
      QStringLiteral("(NUM - 2) * ANY(NUM) / NULLOK(NUM)"),
      // Nested to the right: the program's stack grows with the depth, up
      // to its bound (31 values deep), and past it (about 40, node by node).
      QStringLiteral("NUM / (1 +").repeated(15) + QStringLiteral(" NUM") + QStringLiteral(")").repeated(15),
      QStringLiteral("NUM - (2 *").repeated(39) + QStringLiteral(" NUM") + QStringLiteral(")").repeated(39),
  };
  TRandomSteps steps(4242);
  int compared = 0;
  for (const QString& text : expressions) {
    SCOPED_TRACE(qPrintable(text));
    auto flat = Parse(text);
    TqvExprBinOp::SetFlatPrograms(false);
    auto nodeByNode = Parse(text);
    TqvExprBinOp::SetFlatPrograms(true);
    ASSERT_TRUE(flat && nodeByNode);
    QList<TqvExprValue*> flatNodes;
    QList<TqvExprValue*> otherNodes;
    CollectNodes(flat.get(), flatNodes);
    CollectNodes(nodeByNode.get(), otherNodes);
    ASSERT_EQ(flatNodes.size(), otherNodes.size());
    const auto count = static_cast<std::uint32_t>(flatNodes.size());
    In = exprtest::Inputs();
    for (int step = 0; step < 500; ++step) {
      const std::uint32_t node = steps.Next(count);
      const std::uint32_t action = steps.Next(10);
      const double number = static_cast<double>(steps.Next(4));
      SCOPED_TRACE(step);
      // The same action on either tree; NUM's runs for each are counted.
      const auto act = [&](TqvExprValue* aRoot, const QList<TqvExprValue*>& aNodes) {
        const int before = In.Evaluations;
        switch (action) {
          case 0: In.Number = number; break;
          case 1: In.NumberIsNull = number == 0; break;
          case 2: Function("NUM")->Invalidate(); break;
          case 3: aRoot->Eval(); break;
          case 4: aNodes[node]->Eval(); break;
          case 5: aNodes[node]->SetError(true, QStringLiteral("error %1").arg(step)); break;
          case 6: aNodes[node]->ClearError(); break;
          case 7: aNodes[node]->Invalidate(); break;
          case 8: aNodes[node]->SetIsNull(true); break;
          default:
            (void)aRoot->GetExprStringIN();
            break;
        }
        return In.Evaluations - before;
      };
      EXPECT_EQ(act(flat.get(), flatNodes), act(nodeByNode.get(), otherNodes));
      compared += ExpectNodesAlike(flatNodes, otherNodes, true);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(compared, 10000);
}

}  // namespace
