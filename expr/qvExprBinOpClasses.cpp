// The 27 evaluation classes of the operators, as one node type driven by a
// table: each kind has its class name, its operator text, its operand reader
// and its null rule. Every read recomputes; both operands are always read.

#include "qvExprBinOpClasses.h"

#include <platform/rtl/StrUtils.h>

#include <array>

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
  }

  QString ClassName() const override { return QString::fromLatin1(Info(mKind).ClassName); }
  QString OpStr() const override { return QString::fromUtf16(Info(mKind).OpText); }

  template <K Kind>
  static bool EvalNumber(TqvExprValue& aValue);
  template <K Kind>
  static bool EvalDate(TqvExprValue& aValue);
  template <K Kind>
  static bool EvalBoolean(TqvExprValue& aValue);
  static bool EvalString(TqvExprValue& aValue);

protected:
  bool InternalEval() override { return mEval(*this); }

private:
  void SetBoolean(bool aValue) { StoreNumber(aValue ? 1.0 : 0.0, false, TqvExprType::Bool); }

  K mKind;
  EvalProc mEval;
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
  bool leftNull = false;
  bool rightNull = false;
  // Never nullptr: a lost operand is replaced (ReferencedValueDestroyed).
  TqvExprValue* leftSide = node.LSide();
  TqvExprValue* rightSide = node.RSide();
  const bool shared = node.OperandsShareScope();
  const double left = shared ? leftSide->NumberShared(leftNull) : leftSide->NumberFrom(node, leftNull);
  const double right = shared ? rightSide->NumberShared(rightNull) : rightSide->NumberFrom(node, rightNull);
  if (node.ErrorWasSet(*leftSide, *rightSide)) return false;
  const bool anyNull = leftNull || rightNull;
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
      node.SetError(true, QStringLiteral("Divide by zero"));
    } else {
      node.StoreNumber(left / right, false, TqvExprType::Num);
    }
  } else {
    node.SetBoolean(Compare<Kind>(anyNull, left, right));
  }
  // Only a division can fail once the operands are clean.
  return Kind != K::NumDiv || node.RawHasNoError();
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
