// The 27 evaluation classes of the operators, as one node type driven by a
// table: each kind has its class name, its operator text, its operand reader
// and its null rule. Every read recomputes; both operands are always read.
//
// A numeric operator over numeric operators reads its sub-tree as a flat
// program instead of a call per node: the sub-tree's operators in post-order
// (the order in which the nested reads would finish them), each followed by
// exactly the steps its own read would take once its operands are read, on a
// small stack of operand values. Every node ends with the value, flags and
// error the nested reads would have left, and every operand is read in the
// same order, so calls run exactly as often. The program is made at the
// first read and again after any change of shape (ShapeStamp); it is used
// only while the operands share the scope (OperandsShareScope), which then
// holds for every operator of the sub-tree, as no node below depends on a
// volatile function.
//
// A program runs on numbers alone while every operand it reads is a clean
// number and every operator's flags are clean already (the usual case after
// an input changed): each operator then only stores its number. From the
// first step that is not so (a null, an error, a zero divisor, a
// comparison) to the end, the operators take their full steps. A leaf on an
// operator's right is read by that operator's own step, right before it
// computes, as the nested read does.

#include "qvExprBinOpClasses.h"

#include <platform/rtl/StrUtils.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

using K = TqvBinOpKind;

struct KindInfo {
  const char* ClassName;
  const char16_t* OpText;
};

constexpr std::array<KindInfo, 27> kKinds = {{
    {"TNumPlus", u"+"},   {"TNumMinus", u"-"}, {"TNumMult", u"*"},  {"TNumDiv", u"/"},
    {"TNumGT", u">"},     {"TNumLT", u"<"},    {"TNumEQ", u"="},    {"TNumNEQ", u"<>"},
    {"TNumGTEQ", u">="},  {"TNumLTEQ", u"<="}, {"TDateGT", u">"},   {"TDateLT", u"<"},
    {"TDateEQ", u"="},    {"TDateNEQ", u"<>"}, {"TDateGTEQ", u">="}, {"TDateLTEQ", u"<="},
    {"TBoolAnd", u"&"},   {"TBoolOr", u"|"},   {"TBoolEQ", u"="},   {"TBoolNEQ", u"<>"},
    {"TBoolXOr", u"#"},   {"TStrCONCAT", u"+"}, {"TStrEQ", u"="},   {"TStrNEQ", u"<>"},
    {"TStrGT", u">"},     {"TStrLT", u"<"},    {"TStrLIKE", u"><"},
}};

const KindInfo& Info(K aKind) { return kKinds.at(static_cast<std::size_t>(aKind)); }

// The evaluation of one kind; chosen once when the node is made, so that a
// read runs the kind's code without a dispatch on the kind or a virtual call.
using EvalProc = bool (*)(TqvExprValue& aNode);

EvalProc EvalProcOf(K aKind);

class TqvBinOpNode final : public TqvExprBinOp {
public:
  TqvBinOpNode(K aKind, std::unique_ptr<TqvExprValue> aLeft, QChar aOp,
               std::unique_ptr<TqvExprValue> aRight, TqvExprEnvironmentBase* aEnvironment)
      : TqvExprBinOp(std::move(aLeft), aOp, std::move(aRight), aEnvironment),
        mKind(aKind),
        mEval(EvalProcOf(aKind)) {
    Q_ASSERT(LSide() && RSide());
    SetEvalKind(EvalKind::BinOp, mEval);
    if (IsNumeric(mKind) && FlatPrograms()) {
      for (TqvExprValue* side : {LSide(), RSide()}) {
        const auto* node = dynamic_cast<const TqvBinOpNode*>(side);
        if (node && IsNumeric(node->mKind)) mMayRunProgram = true;
      }
    }
  }

  QString ClassName() const override { return QString::fromLatin1(Info(mKind).ClassName); }
  QString OpStr() const override { return QString::fromUtf16(Info(mKind).OpText); }

  template <K Kind>
  static bool EvalNumber(TqvExprValue& aValue);
  // EvalNumber for operands outside its scope (another environment, or a
  // volatile function below); out of line, so that the usual read saves
  // fewer registers.
  template <K Kind>
  [[gnu::noinline]] static bool EvalNumberFrom(TqvBinOpNode& aNode);
  // EvalNumber's work once both operands were read; inline in both readers.
  template <K Kind>
  [[gnu::always_inline]] static inline bool FinishNumber(TqvBinOpNode& aNode, TqvExprValue& aLeftSide, double aLeft, bool aLeftNull,
                           TqvExprValue& aRightSide, double aRight, bool aRightNull);
  template <K Kind>
  static bool EvalDate(TqvExprValue& aValue);
  template <K Kind>
  static bool EvalBoolean(TqvExprValue& aValue);
  static bool EvalString(TqvExprValue& aValue);

protected:
  bool InternalEval() override { return mEval(*this); }

private:
  // One step of the flat program: read a leaf operand, or finish an
  // operator node of the given kind.
  struct Step {
    TqvExprValue* Node;
    // The operator's kind, or kLeafCode.
    std::uint8_t Code;
  };
  static constexpr std::uint8_t kLeafCode = 0xFF;
  // On an operator's code: its right operand is a leaf, read by this step.
  static constexpr std::uint8_t kRightLeafBit = 0x40;
  // One value on the program's stack; Null and Clean (CleanNumberAfterRead)
  // are kept only once the full steps run (RunSteps).
  struct ProgramSlot {
    double Value;
    bool Null;
    bool Clean;
  };
  struct RunGuard {
    std::uint32_t& Runs;
    explicit RunGuard(std::uint32_t& aRuns) : Runs(aRuns) { ++Runs; }
    ~RunGuard() { --Runs; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
  };
  // Deeper sub-trees are read node by node.
  static constexpr int kProgramStack = 32;

  static bool IsNumeric(K aKind) { return aKind <= K::NumLTEQ; }
  // The child as an operator the program can take in: numeric, with its
  // operands in its scope.
  static TqvBinOpNode* InlinedOperator(TqvExprValue* aSide) {
    auto* node = dynamic_cast<TqvBinOpNode*>(aSide);
    return node && IsNumeric(node->mKind) && node->OperandsShareScope() ? node : nullptr;
  }
  // True when the program is current and worth running (made again after a
  // change of shape).
  bool ProgramReady() {
    if (mProgramShape != ShapeStamp()) [[unlikely]] {
      // A read of this node that is under way walks the program; the
      // nested read goes node by node instead.
      if (mProgramRuns != 0) return false;
      MakeProgram();
    }
    return !mProgram.empty();
  }
  void MakeProgram();
  void AppendSteps(TqvBinOpNode& aNode, int aDepth, int& aMaxDepth, int& aOperators);
  bool RunProgram();
  // The values below aTo were clean numbers.
  static void MarkClean(ProgramSlot* aFrom, ProgramSlot* aTo);
  // The program from aStep on with every operator's full steps, on the
  // stack as RunProgram left it.
  // aRightLeafRead: the right leaf of aStep's operator is on the stack
  // already.
  bool RunSteps(const Step* aStep, ProgramSlot* aStack, ProgramSlot* aTop, bool aRightLeafRead);
  // Reads a leaf operand as NumberShared into aSlot's value (and null
  // flag); true when it is a clean number (aSlot's flags then not written),
  // else aSlot.Clean is false.
  static bool ReadLeafClean(TqvExprValue& aLeaf, ProgramSlot& aSlot);
  // Reads a leaf operand into aSlot with its flags.
  static void ReadLeaf(TqvExprValue& aLeaf, ProgramSlot& aSlot);
  static bool FinishStep(K aKind, TqvBinOpNode& aNode, TqvExprValue& aLeftSide, double aLeft, bool aLeftNull,
                         TqvExprValue& aRightSide, double aRight, bool aRightNull);

  void SetBoolean(bool aValue) { StoreNumber(aValue ? 1.0 : 0.0, false, TqvExprType::Bool); }
  // Out of line: the message's text would take a frame of its own in every
  // division's read.
  [[gnu::noinline, gnu::cold]] void SetDivideByZero() { SetError(true, QStringLiteral("Divide by zero")); }

  K mKind;
  EvalProc mEval;
  // A numeric operand is itself a numeric operator: a program may pay.
  bool mMayRunProgram = false;
  std::uint64_t mProgramShape = 0;
  // Reads of this node walking the program now (a call on the way may read
  // the tree again).
  std::uint32_t mProgramRuns = 0;
  // Empty: read node by node.
  std::vector<Step> mProgram;
};

// The six comparisons shared by numbers and dates: a null operand makes
// not-equal true and every other comparison false.
template <K Kind>
bool Compare(bool aAnyNull, double aLeft, double aRight) {
  switch (Kind) {
    case K::NumNEQ: case K::DateNEQ: return aAnyNull || aLeft != aRight;
    case K::NumGT: case K::DateGT: return !aAnyNull && aLeft > aRight;
    case K::NumLT: case K::DateLT: return !aAnyNull && aLeft < aRight;
    case K::NumEQ: case K::DateEQ: return !aAnyNull && aLeft == aRight;
    case K::NumGTEQ: case K::DateGTEQ: return !aAnyNull && aLeft >= aRight;
    case K::NumLTEQ: case K::DateLTEQ: return !aAnyNull && aLeft <= aRight;
    default: break;
  }
  Q_UNREACHABLE();
}

template <K Kind>
bool TqvBinOpNode::EvalNumber(TqvExprValue& aValue) {
  auto& node = static_cast<TqvBinOpNode&>(aValue);
  if (!node.OperandsShareScope()) [[unlikely]] return EvalNumberFrom<Kind>(node);
  if (node.mMayRunProgram && node.ProgramReady()) return node.RunProgram();
  bool leftNull = false;
  bool rightNull = false;
  // Never nullptr: a lost operand is replaced (ReferencedValueDestroyed).
  TqvExprValue* leftSide = node.LSide();
  TqvExprValue* rightSide = node.RSide();
  const double left = leftSide->NumberShared(leftNull);
  const double right = rightSide->NumberShared(rightNull);
  return FinishNumber<Kind>(node, *leftSide, left, leftNull, *rightSide, right, rightNull);
}

template <K Kind>
bool TqvBinOpNode::EvalNumberFrom(TqvBinOpNode& aNode) {
  bool leftNull = false;
  bool rightNull = false;
  TqvExprValue* leftSide = aNode.LSide();
  TqvExprValue* rightSide = aNode.RSide();
  const double left = leftSide->NumberFrom(aNode, leftNull);
  const double right = rightSide->NumberFrom(aNode, rightNull);
  return FinishNumber<Kind>(aNode, *leftSide, left, leftNull, *rightSide, right, rightNull);
}

template <K Kind>
inline bool TqvBinOpNode::FinishNumber(TqvBinOpNode& aNode, TqvExprValue& aLeftSide, double aLeft, bool aLeftNull,
                                TqvExprValue& aRightSide, double aRight, bool aRightNull) {
  TqvBinOpNode& node = aNode;
  TqvExprValue* leftSide = &aLeftSide;
  const double left = aLeft;
  const double right = aRight;
  if (node.ErrorWasSet(aLeftSide, aRightSide)) return false;
  const bool anyNull = aLeftNull || aRightNull;
  if constexpr (Kind == K::NumPlus) {
    node.StoreNumber(left + right, anyNull, leftSide->TypeAfterRead());
  } else if constexpr (Kind == K::NumMinus) {
    node.StoreNumber(left - right, anyNull, leftSide->TypeAfterRead());
  } else if constexpr (Kind == K::NumMult) {
    node.StoreNumber(left * right, anyNull, TqvExprType::Num);
  } else if constexpr (Kind == K::NumDiv) {
    if (anyNull) {
      node.StoreNumber(0.0, true, TqvExprType::Num);
    } else if (right == 0.0) {
      node.SetDivideByZero();
    } else {
      node.StoreNumber(left / right, false, TqvExprType::Num);
    }
  } else {
    node.SetBoolean(Compare<Kind>(anyNull, left, right));
  }
  // Only a division can fail once the operands are clean.
  return Kind != K::NumDiv || node.RawHasNoError();
}

bool TqvBinOpNode::FinishStep(K aKind, TqvBinOpNode& aNode, TqvExprValue& aLeftSide, double aLeft, bool aLeftNull,
                              TqvExprValue& aRightSide, double aRight, bool aRightNull) {
  switch (aKind) {
#define QV_FINISH(kind) \
  case kind: return FinishNumber<kind>(aNode, aLeftSide, aLeft, aLeftNull, aRightSide, aRight, aRightNull);
    QV_FINISH(K::NumPlus)
    QV_FINISH(K::NumMinus)
    QV_FINISH(K::NumMult)
    QV_FINISH(K::NumDiv)
    QV_FINISH(K::NumGT)
    QV_FINISH(K::NumLT)
    QV_FINISH(K::NumEQ)
    QV_FINISH(K::NumNEQ)
    QV_FINISH(K::NumGTEQ)
    QV_FINISH(K::NumLTEQ)
#undef QV_FINISH
    default: break;
  }
  Q_UNREACHABLE();
}

void TqvBinOpNode::AppendSteps(TqvBinOpNode& aNode, int aDepth, int& aMaxDepth, int& aOperators) {
  // aDepth: the values on the stack below this node's operands.
  ++aOperators;
  std::uint8_t code = static_cast<std::uint8_t>(aNode.mKind);
  if (TqvBinOpNode* inner = InlinedOperator(aNode.LSide())) {
    AppendSteps(*inner, aDepth, aMaxDepth, aOperators);
  } else {
    mProgram.push_back(Step{aNode.LSide(), kLeafCode});
  }
  aMaxDepth = std::max(aMaxDepth, aDepth + 1);
  if (TqvBinOpNode* inner = InlinedOperator(aNode.RSide())) {
    AppendSteps(*inner, aDepth + 1, aMaxDepth, aOperators);
  } else {
    // A leaf on the right is read by the operator's own step.
    code |= kRightLeafBit;
  }
  aMaxDepth = std::max(aMaxDepth, aDepth + 2);
  mProgram.push_back(Step{&aNode, code});
}

void TqvBinOpNode::MakeProgram() {
  mProgram.clear();
  mProgramShape = ShapeStamp();
  int maxDepth = 0;
  int operators = 0;
  AppendSteps(*this, 0, maxDepth, operators);
  // A program pays from about three operators on (fewer read as fast node
  // by node), and must fit its stack: else node by node.
  constexpr int kMinOperators = 3;
  if (operators < kMinOperators || maxDepth > kProgramStack) {
    mProgram.clear();
    mProgram.shrink_to_fit();
    // For good: the operators a program may take in only ever become fewer
    // (an operand moved to another environment or lost), and the depth
    // stays.
    mMayRunProgram = false;
  }
}

inline bool TqvBinOpNode::ReadLeafClean(TqvExprValue& aLeaf, ProgramSlot& aSlot) {
  if (aLeaf.CleanNumberShared(aSlot.Value)) return true;
  aSlot.Value = aLeaf.NumberShared(aSlot.Null);
  if (aLeaf.CleanNumberAfterRead()) return true;
  aSlot.Clean = false;
  return false;
}

inline void TqvBinOpNode::ReadLeaf(TqvExprValue& aLeaf, ProgramSlot& aSlot) {
  if (aLeaf.CleanNumberShared(aSlot.Value)) {
    aSlot.Null = false;
    aSlot.Clean = true;
  } else {
    aSlot.Value = aLeaf.NumberShared(aSlot.Null);
    aSlot.Clean = aLeaf.CleanNumberAfterRead();
  }
}

bool TqvBinOpNode::RunProgram() {
  ProgramSlot stack[kProgramStack];
  ProgramSlot* top = stack;
  // Re-entrant: a call read on the way may read this tree again, so the
  // stack is this read's own, and the program is kept until the read ends.
  const RunGuard guard(mProgramRuns);
  // The usual case, on numbers alone: every operand read so far was a
  // clean number (CleanNumberAfterRead) and every operator's flags were
  // clean already (RawFlagsClean), so each operator stores only its number.
  // The first step that is not so, and every step after it, takes the
  // operator's full steps (RunSteps).
  for (const Step* step = mProgram.data();; ++step) {
    const std::uint8_t code = step->Code;
    if (code == kLeafCode) {
      if (!ReadLeafClean(*step->Node, *top)) {
        MarkClean(stack, top);
        return RunSteps(step + 1, stack, top + 1, false);
      }
      ++top;
      continue;
    }
    auto& node = static_cast<TqvBinOpNode&>(*step->Node);
    if (code & kRightLeafBit) {
      if (!ReadLeafClean(*node.RSide(), *top)) {
        MarkClean(stack, top);
        return RunSteps(step, stack, top + 1, true);
      }
      ++top;
    }
    // Both operands are on the stack, clean.
    double result;
    switch (code & ~kRightLeafBit) {
      case static_cast<std::uint8_t>(K::NumPlus): result = top[-2].Value + top[-1].Value; break;
      case static_cast<std::uint8_t>(K::NumMinus): result = top[-2].Value - top[-1].Value; break;
      case static_cast<std::uint8_t>(K::NumMult): result = top[-2].Value * top[-1].Value; break;
      case static_cast<std::uint8_t>(K::NumDiv):
        if (top[-1].Value == 0.0) [[unlikely]] goto full;
        result = top[-2].Value / top[-1].Value;
        break;
      default: goto full;
    }
    if (!node.RawFlagsClean(TqvExprType::Num)) [[unlikely]] goto full;
    node.StoreCleanNumber(result);
    // The last step is this node: its read ends here.
    if (&node == this) return true;
    --top;
    top[-1].Value = result;
    continue;
  full:
    MarkClean(stack, top);
    return RunSteps(step, stack, top, (code & kRightLeafBit) != 0);
  }
}

void TqvBinOpNode::MarkClean(ProgramSlot* aFrom, ProgramSlot* aTo) {
  for (ProgramSlot* slot = aFrom; slot != aTo; ++slot) {
    slot->Null = false;
    slot->Clean = true;
  }
}

bool TqvBinOpNode::RunSteps(const Step* aStep, ProgramSlot* aStack, ProgramSlot* aTop, bool aRightLeafRead) {
  ProgramSlot* top = aTop;
  bool rightLeafRead = aRightLeafRead;
  for (const Step* step = aStep;; ++step) {
    const std::uint8_t code = step->Code;
    if (code == kLeafCode) {
      ReadLeaf(*step->Node, *top++);
      continue;
    }
    auto& node = static_cast<TqvBinOpNode&>(*step->Node);
    if ((code & kRightLeafBit) && !rightLeafRead) ReadLeaf(*node.RSide(), *top++);
    rightLeafRead = false;
    top -= 2;
    Q_ASSERT(top >= aStack);
    ProgramSlot& left = top[0];
    const ProgramSlot& right = top[1];
    const K kind = static_cast<K>(code & ~kRightLeafBit);
    // The operands' nodes are the operator's own: the program holds each
    // sub-tree's steps right where its operator reads that side.
    const bool ok = FinishStep(kind, node, *node.LSide(), left.Value, left.Null, *node.RSide(), right.Value,
                               right.Null);
    if (&node == this) return ok;
    left.Value = node.NumberAfterRead(ok, left.Null);
    left.Clean = node.CleanNumberAfterRead();
    ++top;
  }
}

template <K Kind>
bool TqvBinOpNode::EvalDate(TqvExprValue& aValue) {
  auto& node = static_cast<TqvBinOpNode&>(aValue);
  bool leftNull = false;
  bool rightNull = false;
  // Never nullptr: a lost operand is replaced (ReferencedValueDestroyed).
  TqvExprValue* leftSide = node.LSide();
  TqvExprValue* rightSide = node.RSide();
  const bool shared = node.OperandsShareScope();
  const double left = shared ? leftSide->DateTimeShared(leftNull) : leftSide->DateTimeFrom(node, leftNull);
  const double right = shared ? rightSide->DateTimeShared(rightNull) : rightSide->DateTimeFrom(node, rightNull);
  if (node.ErrorWasSet(*leftSide, *rightSide)) return false;
  node.SetBoolean(Compare<Kind>(leftNull || rightNull, left, right));
  return node.RawHasNoError();
}

template <K Kind>
bool TqvBinOpNode::EvalBoolean(TqvExprValue& aValue) {
  auto& node = static_cast<TqvBinOpNode&>(aValue);
  bool leftNull = false;
  bool rightNull = false;
  // Never nullptr: a lost operand is replaced (ReferencedValueDestroyed).
  TqvExprValue* leftSide = node.LSide();
  TqvExprValue* rightSide = node.RSide();
  const bool shared = node.OperandsShareScope();
  const bool left = shared ? leftSide->BooleanShared(leftNull) : leftSide->BooleanFrom(node, leftNull);
  const bool right = shared ? rightSide->BooleanShared(rightNull) : rightSide->BooleanFrom(node, rightNull);
  if (node.ErrorWasSet(*leftSide, *rightSide)) return false;
  const bool anyNull = leftNull || rightNull;
  if constexpr (Kind == K::BoolAnd) {
    node.SetBoolean(!anyNull && left && right);
  } else if constexpr (Kind == K::BoolOr) {
    // A null side gives the other side's value; both null give false.
    node.SetBoolean((!leftNull && left) || (!rightNull && right));
  } else if constexpr (Kind == K::BoolEQ) {
    node.SetBoolean(!anyNull && left == right);
  } else if constexpr (Kind == K::BoolNEQ) {
    node.SetBoolean(anyNull || left != right);
  } else {
    static_assert(Kind == K::BoolXOr);
    node.SetBoolean(!anyNull && left != right);
  }
  return node.RawHasNoError();
}

bool TqvBinOpNode::EvalString(TqvExprValue& aValue) {
  auto& node = static_cast<TqvBinOpNode&>(aValue);
  bool leftNull = false;
  bool rightNull = false;
  // Never nullptr: a lost operand is replaced (ReferencedValueDestroyed).
  TqvExprValue* leftSide = node.LSide();
  TqvExprValue* rightSide = node.RSide();
  const QString left = leftSide->GetExprString(leftNull);
  const QString right = rightSide->GetExprString(rightNull);
  if (node.ErrorWasSet(*leftSide, *rightSide)) return false;
  const bool anyNull = leftNull || rightNull;
  const K kind = node.mKind;
  if (kind == K::StrCONCAT) {
    const TqvExprType type = leftSide->TypeAfterRead();
    if (leftNull && rightNull) {
      node.SetExprValue(QString(), true, type);
    } else {
      node.SetExprValue((leftNull ? QString() : left) + (rightNull ? QString() : right), false, type);
    }
    return node.RawHasNoError();
  }
  if (kind == K::StrLIKE) {
    node.SetBoolean(!anyNull && LikeMatches(left, right));
    return node.RawHasNoError();
  }
  const int order = anyNull ? 0 : UpperCase(left).compare(UpperCase(right));
  switch (kind) {
    case K::StrEQ: node.SetBoolean(!anyNull && order == 0); break;
    case K::StrNEQ: node.SetBoolean(anyNull || order != 0); break;
    case K::StrGT: node.SetBoolean(!anyNull && order > 0); break;
    case K::StrLT: node.SetBoolean(!anyNull && order < 0); break;
    default: Q_UNREACHABLE();
  }
  return node.RawHasNoError();
}

EvalProc EvalProcOf(K aKind) {
  switch (aKind) {
    case K::NumPlus: return &TqvBinOpNode::EvalNumber<K::NumPlus>;
    case K::NumMinus: return &TqvBinOpNode::EvalNumber<K::NumMinus>;
    case K::NumMult: return &TqvBinOpNode::EvalNumber<K::NumMult>;
    case K::NumDiv: return &TqvBinOpNode::EvalNumber<K::NumDiv>;
    case K::NumGT: return &TqvBinOpNode::EvalNumber<K::NumGT>;
    case K::NumLT: return &TqvBinOpNode::EvalNumber<K::NumLT>;
    case K::NumEQ: return &TqvBinOpNode::EvalNumber<K::NumEQ>;
    case K::NumNEQ: return &TqvBinOpNode::EvalNumber<K::NumNEQ>;
    case K::NumGTEQ: return &TqvBinOpNode::EvalNumber<K::NumGTEQ>;
    case K::NumLTEQ: return &TqvBinOpNode::EvalNumber<K::NumLTEQ>;
    case K::DateGT: return &TqvBinOpNode::EvalDate<K::DateGT>;
    case K::DateLT: return &TqvBinOpNode::EvalDate<K::DateLT>;
    case K::DateEQ: return &TqvBinOpNode::EvalDate<K::DateEQ>;
    case K::DateNEQ: return &TqvBinOpNode::EvalDate<K::DateNEQ>;
    case K::DateGTEQ: return &TqvBinOpNode::EvalDate<K::DateGTEQ>;
    case K::DateLTEQ: return &TqvBinOpNode::EvalDate<K::DateLTEQ>;
    case K::BoolAnd: return &TqvBinOpNode::EvalBoolean<K::BoolAnd>;
    case K::BoolOr: return &TqvBinOpNode::EvalBoolean<K::BoolOr>;
    case K::BoolEQ: return &TqvBinOpNode::EvalBoolean<K::BoolEQ>;
    case K::BoolNEQ: return &TqvBinOpNode::EvalBoolean<K::BoolNEQ>;
    case K::BoolXOr: return &TqvBinOpNode::EvalBoolean<K::BoolXOr>;
    case K::StrCONCAT: case K::StrEQ: case K::StrNEQ: case K::StrGT: case K::StrLT: case K::StrLIKE:
      return &TqvBinOpNode::EvalString;
  }
  Q_UNREACHABLE();
}

}  // namespace

std::unique_ptr<TqvExprBinOp> MakeBinOp(TqvBinOpKind aKind, std::unique_ptr<TqvExprValue> aLeft,
                                        QChar aOp, std::unique_ptr<TqvExprValue> aRight,
                                        TqvExprEnvironmentBase* aEnvironment) {
  return std::make_unique<TqvBinOpNode>(aKind, std::move(aLeft), aOp, std::move(aRight), aEnvironment);
}

bool LikeMatches(const QString& aText, const QString& aPattern) {
  const QChar wildcard = QLatin1Char('%');
  const bool leading = aPattern.startsWith(wildcard);
  const bool trailing = aPattern.endsWith(wildcard);
  const QString text = UpperCase(aText);
  const QString core = UpperCase(aPattern).remove(wildcard);
  // An empty text is never found, so an empty core matches nothing.
  if (core.isEmpty()) return false;
  if (leading && trailing) return text.contains(core);
  if (trailing) return text.startsWith(core);
  if (leading) return text.endsWith(core);
  return false;
}
