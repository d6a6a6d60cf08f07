#include "qvExprBinOp.h"

#include "qvExprBinOpClasses.h"

#include <platform/rtl/Format.h>

#include <QtGlobal>

QString ExprOpText(QChar aOp) {
  switch (aOp.unicode()) {
    case ExprOp::NotEqual: return QStringLiteral("<>");
    case ExprOp::Like: return QStringLiteral("><");
    case ExprOp::GreaterEq: return QStringLiteral(">=");
    case ExprOp::LessEq: return QStringLiteral("<=");
    default: return QString(aOp);
  }
}

TqvExprBinOp::TqvExprBinOp(std::unique_ptr<TqvExprValue> aLeft, QChar aOp,
                           std::unique_ptr<TqvExprValue> aRight, TqvExprEnvironmentBase* aEnvironment)
    : TqvExprValue(TqvExprType::NA, aEnvironment),
      FlSide(std::move(aLeft)),
      FOperator(aOp),
      FrSide(std::move(aRight)) {
  if (FlSide) FlSide->AddReferencer(this);
  if (FrSide) FrSide->AddReferencer(this);
  SetOperandsShareEnvironment(aEnvironment && FlSide && FrSide && FlSide->Environment() == aEnvironment &&
                              FrSide->Environment() == aEnvironment);
}

TqvExprBinOp::~TqvExprBinOp() {
  FireOnDestroy();
  for (std::unique_ptr<TqvExprValue>* side : {&FlSide, &FrSide}) {
    if (!*side) continue;
    try {
      (*side)->RemoveReferencer(this);
    } catch (const std::exception& e) {
      qWarning("TqvExprBinOp.Destroy: %s", qUtf8Printable(ExceptionMessage(e)));
    }
    side->reset();
  }
}

bool TqvExprBinOp::CopySideError() {
  // An error the node kept from before an invalidation passed it by must
  // not hold back the operand's.
  CatchUp();
  for (TqvExprValue* side : {FlSide.get(), FrSide.get()}) {
    if (side && side->HasError()) {
      SetError(true, side->ErrorString());
      return true;
    }
  }
  ClearError();
  return false;
}

void TqvExprBinOp::ReferencedValueDestroyed(TqvExprValue* aValue) {
  // Operands are owned; only a bug frees one behind our back. Forget it so
  // that it is not freed twice; a null value of its type stands in for it,
  // so that reads need not test for a missing side.
  Q_ASSERT_X(false, "TqvExprBinOp", "operand freed by someone else");
  SetOperandsShareEnvironment(false);
  for (std::unique_ptr<TqvExprValue>* side : {&FlSide, &FrSide}) {
    if (side->get() != aValue) continue;
    (void)side->release();
    *side = std::make_unique<TqvExprValue>(aValue->GetExprTypeRaw(), Environment());
    (*side)->SetIsNull(true);
    (*side)->AddReferencer(this);
  }
}

void TqvExprBinOp::DebugAppend(QString& aOut, int aDebugStyle, int aIndent) {
  const auto side = [&aOut](TqvExprValue* aSide, int aStyle, int aSideIndent) {
    if (aSide) {
      aSide->DebugAppend(aOut, aStyle, aSideIndent);
    } else {
      aOut += QStringLiteral("nil");
    }
  };
  if (aDebugStyle == 0 || aDebugStyle == 1) {
    if (aDebugStyle == 1) aOut += Format(QStringLiteral("[ %p: "), {static_cast<const void*>(this)});
    aOut += QStringLiteral("( ");
    side(FlSide.get(), 0, 0);
    aOut += QLatin1Char(' ') + OpStr() + QLatin1Char(' ');
    side(FrSide.get(), 0, 0);
    aOut += QStringLiteral(" )");
    if (aDebugStyle == 1) aOut += QStringLiteral(" ]");
    return;
  }
  const QString indent(aIndent, QLatin1Char(' '));
  const QChar nl = QLatin1Char('\n');
  aOut += indent + Format(QStringLiteral("%s [%p]"), {ClassName(), static_cast<const void*>(this)}) + nl;
  DebugReferencers(aOut, aIndent);
  aOut += indent + QStringLiteral(" Operator: ") + OpStr() + nl;
  aOut += indent + QStringLiteral(" Left:") + nl;
  side(FlSide.get(), 2, aIndent + 3);
  aOut += indent + QStringLiteral(" Right:") + nl;
  side(FrSide.get(), 2, aIndent + 3);
}

namespace {

using T = TqvExprType;
using K = TqvBinOpKind;

bool IsComparison(QChar aOp) {
  switch (aOp.unicode()) {
    case u'=': case u'<': case u'>':
    case ExprOp::NotEqual: case ExprOp::Like: case ExprOp::GreaterEq: case ExprOp::LessEq:
      return true;
    default:
      return false;
  }
}

// Step 1: the provisional result type from the operator and operand types.
T ProvisionalType(QChar aOp, T L, T R) {
  const bool rNumOrUnknown = R == T::Num || R == T::Unknown;
  if (IsComparison(aOp)) return T::Bool;
  switch (aOp.unicode()) {
    case u'-': case u'#': case u'*': case u'/':
      if (L == T::Num && rNumOrUnknown) return T::Num;
      if (L == T::Date && (R == T::Date || R == T::Unknown)) return T::Date;
      if (L == T::Unknown) return R;
      return T::NA;
    case u'&': case u'|':
      if (L == T::Num && rNumOrUnknown) return T::Num;
      if (L == T::Bool && R == T::Bool) return T::Bool;
      if (L == T::Unknown) return R;
      return T::NA;
    case u'+':
      if (L == T::Num && rNumOrUnknown) return T::Num;
      if (L == T::Str && (R == T::Str || R == T::Unknown)) return T::Str;
      if (L == T::XML && R == T::XML) return T::XML;
      if (L == T::XML && R == T::Unknown) return T::Str;
      if (L == T::Date && R == T::Date) return T::Date;
      if (L == T::Date && R == T::Unknown) return T::Num;
      if (L == T::Unknown) return R;
      return T::NA;
    default:
      return T::NA;
  }
}

// The class of one of the six comparisons, for numbers or dates.
bool ComparisonKind(QChar aOp, bool aDate, K& aKind) {
  switch (aOp.unicode()) {
    case u'>': aKind = aDate ? K::DateGT : K::NumGT; return true;
    case u'<': aKind = aDate ? K::DateLT : K::NumLT; return true;
    case u'=': aKind = aDate ? K::DateEQ : K::NumEQ; return true;
    case ExprOp::NotEqual: aKind = aDate ? K::DateNEQ : K::NumNEQ; return true;
    case ExprOp::GreaterEq: aKind = aDate ? K::DateGTEQ : K::NumGTEQ; return true;
    case ExprOp::LessEq: aKind = aDate ? K::DateLTEQ : K::NumLTEQ; return true;
    default: return false;
  }
}

struct Decision {
  bool Ok = false;
  K Kind = K::NumPlus;
  T Type = T::NA;
  QString Message;
};

Decision Refuse(const QString& aMessage) { return Decision{false, K::NumPlus, T::NA, aMessage}; }
Decision Accept(K aKind, T aType) { return Decision{true, aKind, aType, {}}; }

// Step 2 for a Boolean result: the first case whose operands pass decides.
Decision DecideComparison(QChar aOp, const TqvExprValue& aLeft, const TqvExprValue& aRight) {
  const auto both = [&](T aType) { return aLeft.ExprTypeIs(aType) && aRight.ExprTypeIs(aType); };
  K kind = K::NumPlus;
  if (both(T::Num)) {
    if (ComparisonKind(aOp, false, kind)) return Accept(kind, T::Bool);
    return Refuse(QStringLiteral("Valid numeric comparisons are >,<,=,<>,<=,>="));
  }
  if (both(T::Date)) {
    if (ComparisonKind(aOp, true, kind)) return Accept(kind, T::Bool);
    return Refuse(QStringLiteral("Valid date comparisons are >,<,=,<>,<=,>="));
  }
  if (both(T::Str)) {
    switch (aOp.unicode()) {
      case u'>': return Accept(K::StrGT, T::Bool);
      case u'<': return Accept(K::StrLT, T::Bool);
      case u'=': return Accept(K::StrEQ, T::Bool);
      case ExprOp::NotEqual: return Accept(K::StrNEQ, T::Bool);
      case ExprOp::Like: return Accept(K::StrLIKE, T::Bool);
      default: return Refuse(QStringLiteral("Valid string comparisons are &, |, =, <>, ><"));
    }
  }
  if (both(T::XML)) {
    if (aOp == QLatin1Char('=')) return Accept(K::StrEQ, T::Bool);
    if (aOp == QChar(ExprOp::NotEqual)) return Accept(K::StrNEQ, T::Bool);
    return Refuse(QStringLiteral("Valid xml comparisons are =, <>"));
  }
  if (both(T::Bool)) {
    switch (aOp.unicode()) {
      case u'&': return Accept(K::BoolAnd, T::Bool);
      case u'|': return Accept(K::BoolOr, T::Bool);
      case u'=': return Accept(K::BoolEQ, T::Bool);
      case ExprOp::NotEqual: return Accept(K::BoolNEQ, T::Bool);
      default: return Refuse(QStringLiteral("Valid boolean comparisons are &,|,=,<>"));
    }
  }
  if (aLeft.ExprTypeIs(T::Unknown) || aRight.ExprTypeIs(T::Unknown)) {
    if (ComparisonKind(aOp, false, kind)) return Accept(kind, T::Bool);
    return Refuse(QStringLiteral("Valid \"unknown type\" comparisons are >,<,=,<>,<=,>="));
  }
  return Refuse(QStringLiteral("Must compare like types"));
}

Decision Decide(QChar aOp, const TqvExprValue& aLeft, const TqvExprValue& aRight) {
  const T provisional = ProvisionalType(aOp, aLeft.GetExprType(), aRight.GetExprType());
  const auto both = [&](T aType) { return aLeft.ExprTypeIs(aType) && aRight.ExprTypeIs(aType); };
  switch (provisional) {
    case T::NA:
      return Refuse(QStringLiteral("Type mismatch"));
    case T::Date:
      return Refuse(QStringLiteral("Please use date functions to perform math on dates"));
    case T::Num:
    case T::Unknown:
      switch (aOp.unicode()) {
        case u'+': return Accept(K::NumPlus, provisional);
        case u'-': return Accept(K::NumMinus, provisional);
        case u'*': return Accept(K::NumMult, provisional);
        case u'/': return Accept(K::NumDiv, provisional);
        case u'&': return Accept(K::BoolAnd, provisional);
        case u'|': return Accept(K::BoolOr, provisional);
        case u'#': return Accept(K::BoolXOr, provisional);
        default: return Refuse(QStringLiteral("Invalid numeric operator"));
      }
    case T::Str:
      if (!both(T::Str)) return Refuse(QStringLiteral("Strings must be compared with strings"));
      switch (aOp.unicode()) {
        case u'+': return Accept(K::StrCONCAT, T::Str);
        case u'=': return Accept(K::StrEQ, T::Bool);
        case ExprOp::NotEqual: return Accept(K::StrNEQ, T::Bool);
        case u'>': return Accept(K::StrGT, T::Bool);
        case u'<': return Accept(K::StrLT, T::Bool);
        default: return Refuse(QStringLiteral("Unknown string operator"));
      }
    case T::XML:
      if (!both(T::XML)) return Refuse(QStringLiteral("xml must be compared with xml"));
      switch (aOp.unicode()) {
        case u'+': return Accept(K::StrCONCAT, T::XML);
        case u'=': return Accept(K::StrEQ, T::Bool);
        case ExprOp::NotEqual: return Accept(K::StrNEQ, T::Bool);
        default: return Refuse(QStringLiteral("Unknown xml operator"));
      }
    case T::Bool:
      return DecideComparison(aOp, aLeft, aRight);
  }
  Q_UNREACHABLE();
}

}  // namespace

std::unique_ptr<TqvExprBinOp> CreateBinOp(std::unique_ptr<TqvExprValue>& aLeft, QChar aOperator,
                                          std::unique_ptr<TqvExprValue>& aRight,
                                          QString& aErrorMessage,
                                          TqvExprEnvironmentBase* aEnvironment) {
  if (!aErrorMessage.isEmpty() || !aLeft || !aRight) return nullptr;
  const Decision decision = Decide(aOperator, *aLeft, *aRight);
  if (!decision.Ok) {
    aErrorMessage = decision.Message;
    return nullptr;
  }
  auto node = MakeBinOp(decision.Kind, std::move(aLeft), aOperator, std::move(aRight), aEnvironment);
  node->SetExprType(decision.Type);
  return node;
}
