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

class TqvBinOpNode;

// The evaluation of one kind; chosen once when the node is made, so that a
// read runs the kind's code without a dispatch on the kind.
using EvalProc = bool (*)(TqvBinOpNode& aNode);

EvalProc EvalProcOf(K aKind);

class TqvBinOpNode final : public TqvExprBinOp {
public:
  TqvBinOpNode(K aKind, std::unique_ptr<TqvExprValue> aLeft, QChar aOp,
               std::unique_ptr<TqvExprValue> aRight, TqvExprEnvironmentBase* aEnvironment)
      : TqvExprBinOp(std::move(aLeft), aOp, std::move(aRight), aEnvironment),
        mKind(aKind),
        mEval(EvalProcOf(aKind)) {
    SetEvalKind(EvalKind::BinOp);
  }

  QString ClassName() const override { return QString::fromLatin1(Info(mKind).ClassName); }
  QString OpStr() const override { return QString::fromUtf16(Info(mKind).OpText); }

  template <K Kind>
  static bool EvalNumber(TqvBinOpNode& aNode);
  template <K Kind>
  static bool EvalDate(TqvBinOpNode& aNode);
  template <K Kind>
  static bool EvalBoolean(TqvBinOpNode& aNode);
  static bool EvalString(TqvBinOpNode& aNode);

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
bool TqvBinOpNode::EvalNumber(TqvBinOpNode& aNode) {
  bool leftNull = false;
  bool rightNull = false;
  TqvExprValue* leftSide = aNode.LSide();
  TqvExprValue* rightSide = aNode.RSide();
  // A side freed behind the node's back (a bug) leaves its error on it.
  if (!leftSide || !rightSide) return false;
  const double left = leftSide->NumberFrom(aNode, leftNull);
  const double right = rightSide->NumberFrom(aNode, rightNull);
  if (aNode.ErrorWasSet()) return false;
  const bool anyNull = leftNull || rightNull;
  if constexpr (Kind == K::NumPlus) {
    aNode.StoreNumber(left + right, anyNull, leftSide->GetExprType());
  } else if constexpr (Kind == K::NumMinus) {
    aNode.StoreNumber(left - right, anyNull, leftSide->GetExprType());
  } else if constexpr (Kind == K::NumMult) {
    aNode.StoreNumber(left * right, anyNull, TqvExprType::Num);
  } else if constexpr (Kind == K::NumDiv) {
    if (anyNull) {
      aNode.StoreNumber(0.0, true, TqvExprType::Num);
    } else if (right == 0.0) {
      aNode.SetError(true, QStringLiteral("Divide by zero"));
    } else {
      aNode.StoreNumber(left / right, false, TqvExprType::Num);
    }
  } else {
    aNode.SetBoolean(Compare<Kind>(anyNull, left, right));
  }
  return aNode.HasNoError();
}

template <K Kind>
bool TqvBinOpNode::EvalDate(TqvBinOpNode& aNode) {
  bool leftNull = false;
  bool rightNull = false;
  TqvExprValue* leftSide = aNode.LSide();
  TqvExprValue* rightSide = aNode.RSide();
  // A side freed behind the node's back (a bug) leaves its error on it.
  if (!leftSide || !rightSide) return false;
  const double left = leftSide->DateTimeFrom(aNode, leftNull);
  const double right = rightSide->DateTimeFrom(aNode, rightNull);
  if (aNode.ErrorWasSet()) return false;
  aNode.SetBoolean(Compare<Kind>(leftNull || rightNull, left, right));
  return aNode.HasNoError();
}

template <K Kind>
bool TqvBinOpNode::EvalBoolean(TqvBinOpNode& aNode) {
  bool leftNull = false;
  bool rightNull = false;
  TqvExprValue* leftSide = aNode.LSide();
  TqvExprValue* rightSide = aNode.RSide();
  // A side freed behind the node's back (a bug) leaves its error on it.
  if (!leftSide || !rightSide) return false;
  const bool left = leftSide->BooleanFrom(aNode, leftNull);
  const bool right = rightSide->BooleanFrom(aNode, rightNull);
  if (aNode.ErrorWasSet()) return false;
  const bool anyNull = leftNull || rightNull;
  if constexpr (Kind == K::BoolAnd) {
    aNode.SetBoolean(!anyNull && left && right);
  } else if constexpr (Kind == K::BoolOr) {
    // A null side gives the other side's value; both null give false.
    aNode.SetBoolean((!leftNull && left) || (!rightNull && right));
  } else if constexpr (Kind == K::BoolEQ) {
    aNode.SetBoolean(!anyNull && left == right);
  } else if constexpr (Kind == K::BoolNEQ) {
    aNode.SetBoolean(anyNull || left != right);
  } else {
    static_assert(Kind == K::BoolXOr);
    aNode.SetBoolean(!anyNull && left != right);
  }
  return aNode.HasNoError();
}

bool TqvBinOpNode::EvalString(TqvBinOpNode& aNode) {
  bool leftNull = false;
  bool rightNull = false;
  TqvExprValue* leftSide = aNode.LSide();
  TqvExprValue* rightSide = aNode.RSide();
  // A side freed behind the node's back (a bug) leaves its error on it.
  if (!leftSide || !rightSide) return false;
  const QString left = leftSide->GetExprString(leftNull);
  const QString right = rightSide->GetExprString(rightNull);
  if (aNode.ErrorWasSet()) return false;
  const bool anyNull = leftNull || rightNull;
  const K kind = aNode.mKind;
  if (kind == K::StrCONCAT) {
    const TqvExprType type = leftSide->GetExprType();
    if (leftNull && rightNull) {
      aNode.SetExprValue(QString(), true, type);
    } else {
      aNode.SetExprValue((leftNull ? QString() : left) + (rightNull ? QString() : right), false, type);
    }
    return aNode.HasNoError();
  }
  if (kind == K::StrLIKE) {
    aNode.SetBoolean(!anyNull && LikeMatches(left, right));
    return aNode.HasNoError();
  }
  const int order = anyNull ? 0 : UpperCase(left).compare(UpperCase(right));
  switch (kind) {
    case K::StrEQ: aNode.SetBoolean(!anyNull && order == 0); break;
    case K::StrNEQ: aNode.SetBoolean(anyNull || order != 0); break;
    case K::StrGT: aNode.SetBoolean(!anyNull && order > 0); break;
    case K::StrLT: aNode.SetBoolean(!anyNull && order < 0); break;
    default: Q_UNREACHABLE();
  }
  return aNode.HasNoError();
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
