// Design note: the value node.
//
// A node holds one typed value (type, text, number, null flag), an error text
// and the list of its parents ("referencers"). The tree points down through
// owned children (operator operands, call parameters) and up through the
// referencer lists; a registered function is not owned by its calls but has
// them as parents.
//
// States of a node and what moves it:
//   literal      - constructors and SetExprValue*; never computed, so reading
//                  it changes nothing.
//   computed     - an operator or a call after InternalEval. Operators keep
//                  no result between reads. A call sets IsEvaluated and serves
//                  its result until Invalidate clears the flag.
//   erroneous    - SetError stores the first error, makes the node null and
//                  passes the same text to every parent (a parent that
//                  already has an error keeps its own and stops the walk).
//   invalidated  - Invalidate clears the evaluated flag, the null flag and the
//                  error, then invalidates every parent: everything that
//                  depends on a changed node recomputes at its next read.
//                  The walk passes operator nodes with one parent by
//                  without touching them (they cache nothing); their flags
//                  read as cleared until they are written again (lazy
//                  flags, invariant 6).
//
// Invariants:
//   1. A node is in the referencer list of every node it refers to, once per
//      reference; it leaves those lists before it is freed.
//   2. A node freed while parents still list it detaches them: each parent
//      forgets its pointer (ReferencedValueDestroyed) and carries an error.
//   3. One invalidation walk (TqvExprInvalidationWalk) visits a node at most
//      once; a node computed during the walk may be visited again.
//   4. Volatile functions are invalidated once per top-level read (Eval opens
//      an evaluation scope of the environment), never in the middle of a
//      computation, so an error set during a read survives that read. The
//      invalidation is done node by node when a dependent node is first read
//      or changed in the epoch (CatchUpVolatile); until then its flags read
//      as invalidated.
//   5. mVolatileSources counts the node's entries on the volatile list plus
//      the referencer links from children whose count is not 0; every link
//      added or removed, and every change of a child between 0 and not 0,
//      adjusts it.
//   6. Every node an invalidation visits takes the walk's number as
//      mChangedAt (the walks of a thread are numbered upwards; tWalk.Stamp
//      is the last). A node with lazy flags (an operator node of the
//      engine's own, without handler, parent of its operands only) is passed
//      by when it has one parent; its flags hold as of mFlagsAt, and read as
//      cleared exactly when a node below it, reached through operator nodes,
//      changed after mFlagsAt. Every walk that would have climbed through it
//      visited such a node: the first node of a walk is always visited, and
//      so is every node whose parent is not lazy. A node tests or partly
//      writes its flags only after CatchUp, which applies that clearing; an
//      operator's read writes them anew (FlagsCurrentNow). So the flags seen
//      are those the full climb would have left; an operator read by a
//      handler in the middle of a walk counts as read after that walk, as a
//      node the walk had already visited does.
//   7. Where a climb lands above a node's run of lazy parents (mClimbTo) is
//      kept with the shape counter (sShape) it was found under; every change
//      of a parent link, handler, laziness or an operator's shared
//      environment anywhere moves the counter.
//   8. A function call's flags hold as of mFlagsAt too, and read as cleared
//      when its bound function was visited by an invalidation after that
//      (mCallChangedAt). So an invalidation of a function passes by the
//      calls whose visit would do nothing but clear their flags (a call
//      without handler under lazy operator nodes up to the top of the
//      tree): the function is the node that walk visited below them. A
//      call tests or partly writes its flags only after CatchUp, and its
//      computation starts with one. Changes of a function from before the
//      call was bound to it never count (mCallBoundAt).

#include "qvExprValue.h"

#include "qvExprBinOp.h"
#include "qvExprEnvironmentBase.h"
#include "qvExprFunc.h"

#include <foundation/qvDateTime.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>

#include <QLatin1String>

#include <algorithm>
#include <typeinfo>

namespace {

constexpr QChar kNewLine = u'\n';

}  // namespace

bool TqvExprReferencerList::RemoveFirst(TqvExprValue* aValue) {
  const qsizetype index = mItems.indexOf(aValue);
  if (index < 0) return false;
  mItems.removeAt(index);
  return true;
}

QString TqvExprReferencerList::DebugValues(int aIndent) const {
  QString result;
  const QString indent(aIndent, QLatin1Char(' '));
  for (int i = 0; i < Count(); ++i) {
    TqvExprValue* value = mItems.at(i);
    result += indent +
              Format(QStringLiteral("[%d] %s \"%s\" [%p] \"%s\" %g"),
                     {i, value->ClassName(), value->ValueName(), static_cast<const void*>(value),
                      value->InternalExprStringValue(), value->InternalNumberValue()}) +
              kNewLine;
  }
  return result;
}

TqvExprValue::TqvExprValue(TqvExprEnvironmentBase* aEnvironment) { Reset(aEnvironment); }

TqvExprValue::TqvExprValue(TqvExprType aType, TqvExprEnvironmentBase* aEnvironment) {
  Reset(aEnvironment);
  FExprType = aType;
}

TqvExprValue::TqvExprValue(TqvExprValue* aSource) {
  Reset(aSource ? aSource->FEnvironment : nullptr);
  if (aSource) FOnDestroy = aSource->FOnDestroy;
  SetExprValue(aSource);
}

TqvExprValue::TqvExprValue(double aNumber, bool aIsNull, TqvExprEnvironmentBase* aEnvironment,
                           TqvExprType aType) {
  Reset(aEnvironment);
  SetExprValue(aNumber, aIsNull, aType);
}

TqvExprValue::TqvExprValue(const QString& aString, bool aIsNull,
                           TqvExprEnvironmentBase* aEnvironment, TqvExprType aType) {
  Reset(aEnvironment);
  SetExprValue(aString, aIsNull, aType);
}

TqvExprValue::TqvExprValue(bool aBoolean, bool aIsNull, TqvExprEnvironmentBase* aEnvironment) {
  Reset(aEnvironment);
  SetExprValue(aBoolean, aIsNull, TqvExprType::Bool);
}

TqvExprValue::~TqvExprValue() {
  FireOnDestroy();
  DetachReferencers(QStringLiteral("Referenced value was destroyed"));
  if (mHandlerEnvironment) mHandlerEnvironment->RemoveHandlerNode(this);
}

const QString& TqvExprValue::NoText() {
  static const QString empty;
  return empty;
}

void TqvExprValue::Classify() {
  const std::type_info& type = typeid(*this);
  if (type == typeid(TqvExprValue) || type == typeid(TqvExprNamedValue) || type == typeid(TqvExprFunction)) {
    SetEvalKind(EvalKind::Plain, &PlainEval);
  } else if (type == typeid(TqvExprFunctionCall)) {
    SetEvalKind(EvalKind::Call, &CallEval);
  } else {
    SetEvalKind(EvalKind::Other, &VirtualEval);
  }
}

bool TqvExprValue::ClassifyAndEval(TqvExprValue& aNode) {
  aNode.Classify();
  return aNode.mEvalProc(aNode);
}

bool TqvExprValue::PlainEval(TqvExprValue& /*aNode*/) { return true; }

bool TqvExprValue::VirtualEval(TqvExprValue& aNode) { return aNode.InternalEval(); }

void TqvExprValue::CatchUpDependent() {
  if (VolatilePending()) ApplyVolatileInvalidation();
}

bool TqvExprValue::EvalOutOfLine() { return Eval(); }

void TqvExprValue::ApplyVolatileInvalidation() {
  mVolatileEpoch = FEnvironment->VolatileEpoch();
  FIsEvaluated = false;
  FIsNull = false;
  FErrorString.clear();
  // Cleared flags hold whatever passed the node by.
  mFlagsAt = tWalk.Stamp;
  if (FOnInvalidate) FOnInvalidate(this);
}

void TqvExprValue::AddVolatileSource() {
  if (mVolatileSources++ != 0) return;
  // Starts depending now: the epoch's invalidation, if any, is behind it.
  mVolatileEpoch = FEnvironment ? FEnvironment->VolatileEpoch() : 0;
  SyncHandlerRegistration();
  for (TqvExprValue* parent : FReferencers.Items()) parent->AddVolatileSource();
}

void TqvExprValue::RemoveVolatileSource() {
  Q_ASSERT(mVolatileSources > 0);
  // An invalidation still owed is done before the node stops depending.
  if (mVolatileSources == 1) CatchUpVolatile();
  if (--mVolatileSources != 0) return;
  SyncHandlerRegistration();
  for (TqvExprValue* parent : FReferencers.Items()) parent->RemoveVolatileSource();
}

void TqvExprValue::SetOnInvalidate(TqvExprNotifyEvent aHandler) {
  FOnInvalidate = std::move(aHandler);
  UpdateSoleParent();
  UpdateLazyFlags();
  SyncHandlerRegistration();
}

constinit thread_local TqvExprValue::WalkState TqvExprValue::tWalk;
// Starts at 1, so that a node's 0 never matches.
std::atomic<std::uint64_t> TqvExprValue::sShape{1};

void TqvExprValue::UpdateLazyFlags() {
  const bool lazy = mEvalKind == EvalKind::BinOp && !FOnInvalidate && !mNeverLazy;
  if (lazy == mLazyFlags) return;
  // Leaving: from now on every invalidation visits the node, so what passed
  // it by so far must show first. Entering: the flags hold as of now.
  if (mLazyFlags) CatchUp();
  mLazyFlags = lazy;
  mFlagsAt = tWalk.Stamp;
  ShapeChanged();
}

void TqvExprValue::SetForeignChild() {
  mNeverLazy = true;
  UpdateLazyFlags();
}

bool TqvExprValue::ChangedBelow(std::uint64_t aSince) const {
  Q_ASSERT(mEvalKind == EvalKind::BinOp);
  const auto& node = static_cast<const TqvExprBinOp&>(*this);
  for (const TqvExprValue* side : {node.LSide(), node.RSide()}) {
    if (!side) continue;
    if (side->mChangedAt > aSince) return true;
    // A call passed by when its function changed.
    if (side->CallChangedAfter(aSince)) return true;
    // An invalidation may have passed this operand by too; whatever it
    // visited lies further down.
    if (side->mEvalKind == EvalKind::BinOp && side->ChangedBelow(aSince)) return true;
  }
  return false;
}

void TqvExprValue::CatchUpPassedBy() {
  // Clearing flags that are not set changes nothing, so the walk below is
  // needed only when one is set.
  if ((FIsEvaluated || FIsNull || !FErrorString.isEmpty()) && ChangedBelow(mFlagsAt)) {
    FIsEvaluated = false;
    FIsNull = false;
    FErrorString.clear();
  }
  mFlagsAt = tWalk.Stamp;
}

void TqvExprValue::CatchUpCall() {
  FIsEvaluated = false;
  FIsNull = false;
  FErrorString.clear();
  mFlagsAt = tWalk.Stamp;
}

void TqvExprValue::SyncHandlerRegistration() {
  // Only a dependent node with a handler needs catching up at each epoch's
  // start; registering just those keeps the epoch's start cheap.
  TqvExprEnvironmentBase* wanted = FOnInvalidate && mVolatileSources != 0 ? FEnvironment : nullptr;
  if (wanted == mHandlerEnvironment) return;
  if (mHandlerEnvironment) mHandlerEnvironment->RemoveHandlerNode(this);
  mHandlerEnvironment = wanted;
  if (mHandlerEnvironment) mHandlerEnvironment->AddHandlerNode(this);
}

std::unique_ptr<TqvExprValue> TqvExprValue::CreateRaw(const QString& aString,
                                                      TqvExprEnvironmentBase* aEnvironment) {
  auto value = std::make_unique<TqvExprValue>(aEnvironment);
  value->SetExprValueRaw(aString);
  return value;
}

std::unique_ptr<TqvExprValue> TqvExprValue::CreateIN(const QString& aString,
                                                     TqvExprEnvironmentBase* aEnvironment,
                                                     TqvExprType aType) {
  auto value = std::make_unique<TqvExprValue>(aEnvironment);
  value->SetExprValueIN(aString, aType);
  return value;
}

void TqvExprValue::Reset(TqvExprEnvironmentBase* aEnvironment) {
  FExprType = TqvExprType::NA;
  FStringValue.clear();
  FNumberValue = 0.0;
  FErrorString.clear();
  FIsEvaluated = false;
  FIsNull = false;
  FEnvironment = aEnvironment;
  mVolatileEpoch = aEnvironment ? aEnvironment->VolatileEpoch() : 0;
  mFlagsAt = tWalk.Stamp;
}

void TqvExprValue::DetachReferencers(const QString& aMessage) {
  if (FReferencers.Count() == 0) return;
  // Each parent removes nothing from our list itself, so take the list.
  const QList<TqvExprValue*> parents = FReferencers.Items();
  FReferencers = TqvExprReferencerList();
  UpdateSoleParent();
  for (TqvExprValue* parent : parents) {
    if (mVolatileSources != 0) parent->RemoveVolatileSource();
    parent->ReferencedValueDestroyed(this);
    parent->SetError(true, aMessage);
  }
}

void TqvExprValue::FireOnDestroy() {
  if (!FOnDestroy) return;
  const TqvExprNotifyEvent handler = std::move(FOnDestroy);
  FOnDestroy = nullptr;
  handler(this);
}

void TqvExprValue::ReferencedValueDestroyed(TqvExprValue* /*aValue*/) {}

void TqvExprValue::SetIsNull(bool aValue) {
  if (aValue) CatchUp();
  FIsNull = aValue;
  if (aValue) {
    FStringValue.clear();
    FNumberValue = 0.0;
  }
}

QString TqvExprValue::GetExprString(bool& aIsNull) {
  QString result = GetExprStringIN();
  aIsNull = FIsNull;
  return result;
}

int TqvExprValue::GetExprinteger(bool& aIsNull) {
  const int result = GetExprIntegerIN();
  aIsNull = FIsNull;
  return result;
}

bool TqvExprValue::GetExprBoolean(bool& aIsNull) {
  const bool result = GetExprBooleanIN();
  aIsNull = FIsNull;
  return result;
}

bool TqvExprValue::Invalidate() {
  // Inside an open walk (a parent reached from below, a volatile list) the
  // node joins it; only the outermost call opens one.
  const TqvExprInvalidationWalk walk;
  InvalidateInWalk(tWalk.Current);
  return true;
}

void TqvExprValue::InvalidateInWalk(std::uint64_t aWalk) { Climb(aWalk); }

// InvalidateInWalk, inline where a node's parents are invalidated one by
// one: a function's calls are the usual parents there, and each of their
// climbs ends at once (their operators are passed by), so a call per
// parent would cost as much as the climb.
inline void TqvExprValue::Climb(std::uint64_t aWalk) {
  TqvExprValue* node = this;
  // A chain of nodes with one parent each and no handler (the usual shape
  // of a tree) is climbed in this loop; anything else recurses per parent.
  for (;;) {
    // Reached before in this walk: it and everything above it are
    // invalidated.
    if (node->mInvalidatedInWalk == aWalk) return;
    node->mInvalidatedInWalk = aWalk;
    // The epoch's own invalidation comes first (its handler call included).
    node->CatchUpVolatile();
    node->FIsEvaluated = false;
    node->FIsNull = false;
    node->FErrorString.clear();
    node->mChangedAt = aWalk;
    node->mFlagsAt = aWalk;
    TqvExprValue* parent = node->mSoleParent;
    if (!parent) break;
    // A function's one call, with nothing above it to visit.
    if (parent->PassableCallOf(node)) return;
    // Operator nodes with one parent are passed by: they cache nothing, and
    // their flags read as cleared until they are computed again.
    if (parent->mLazyFlags) {
      if (node->mClimbShape != sShape.load(std::memory_order_relaxed)) node->ResolveClimb();
      parent = node->mClimbTo;
      if (!parent) return;
    }
    if (parent->mEvalKind >= EvalKind::Unknown) {
      if (parent->mEvalKind == EvalKind::Unknown) parent->Classify();
      if (parent->mEvalKind == EvalKind::Other) {
        parent->Invalidate();
        return;
      }
    }
    node = parent;
  }
  if (node->FReferencers.Count() != 0 || node->FOnInvalidate) {
    // A function whose calls all sit directly under lazy operator nodes.
    if (!node->FOnInvalidate && node->ParentsPassable()) return;
    node->InvalidateAbove(aWalk);
  }
}

void TqvExprValue::ResolveParentsPassable() {
  const QList<TqvExprValue*>& parents = FReferencers.Items();
  mParentsPassable = !parents.isEmpty() && std::all_of(parents.begin(), parents.end(), [this](TqvExprValue* aParent) {
    return aParent->PassableCallOf(this);
  });
  mPassableShape = sShape.load(std::memory_order_relaxed);
}

void TqvExprValue::ResolveClimb() {
  TqvExprValue* parent = mSoleParent;
  while (parent && parent->mLazyFlags) {
    if (TqvExprValue* above = parent->mSoleParent) {
      parent = above;
    } else {
      // The top of the tree, or several parents: then it is visited.
      if (parent->FReferencers.Count() == 0) parent = nullptr;
      break;
    }
  }
  mClimbTo = parent;
  mClimbShape = sShape.load(std::memory_order_relaxed);
}

void TqvExprValue::InvalidateAbove(std::uint64_t aWalk) {
  // A handler may change the tree; walk a snapshot. The usual few parents
  // are copied to the stack, so that no shared count is raised and dropped
  // at every node.
  const QList<TqvExprValue*>& items = FReferencers.Items();
  const qsizetype count = items.size();
  constexpr qsizetype kOnStack = 8;
  if (count <= kOnStack) {
    TqvExprValue* parents[kOnStack];
    CopyFewNodes(items.constData(), count, parents);
    for (qsizetype i = 0; i < count; ++i) {
      TqvExprValue* parent = parents[i];
      if (parent->mEvalKind == EvalKind::Call) {
        if (parent->PassableCallOf(this)) continue;
        parent->Climb(aWalk);
      } else {
        parent->InvalidateParent(aWalk);
      }
    }
  } else {
    const QList<TqvExprValue*> parents = items;
    for (TqvExprValue* parent : parents) parent->InvalidateParent(aWalk);
  }
  if (FOnInvalidate) FOnInvalidate(this);
}

bool TqvExprValue::Validate(QString& /*aMessage*/) { return true; }

void TqvExprValue::SetExprValueIN(const QString& aString, TqvExprType aType) {
  FIsNull = false;
  FExprType = aType;
  switch (aType) {
    case TqvExprType::Num:
      FNumberValue = StrToFloat(aString);
      break;
    case TqvExprType::Date:
      FNumberValue = qvStrToDateTime(aString, FormatSettingsOf(FEnvironment));
      break;
    case TqvExprType::Bool:
      FNumberValue = StrToBool(aString) ? 1.0 : 0.0;
      break;
    case TqvExprType::Str:
    case TqvExprType::XML:
    case TqvExprType::NA:
    case TqvExprType::Unknown:
      FStringValue = aString;
      break;
  }
}

void TqvExprValue::SetExprValue(const QString& aString, bool aIsNull, TqvExprType aType) {
  SetExprValueIN(aString, aType);
  SetIsNull(aIsNull);
}

void TqvExprValue::SetExprValue(TqvExprValue* aSource) {
  if (!aSource) {
    SetIsNull(true);
    return;
  }
  aSource->Eval();
  CatchUp();
  if (FEnvironment != aSource->FEnvironment) {
    // Another environment has its own epochs: start in step with it. An
    // operator above no longer shares its environment with this operand.
    FEnvironment = aSource->FEnvironment;
    for (TqvExprValue* parent : FReferencers.Items()) parent->mOperandsShareEnvironment = false;
    ShapeChanged();
    mVolatileEpoch = FEnvironment ? FEnvironment->VolatileEpoch() : 0;
    SyncHandlerRegistration();
  }
  FExprType = aSource->FExprType;
  FNumberValue = aSource->FNumberValue;
  FStringValue = aSource->FStringValue;
  FErrorString = aSource->FErrorString;
  FIsNull = aSource->FIsNull;
}

bool TqvExprValue::SetError(bool aIsError, const QString& aMessage) {
  if (!aIsError) return aIsError;
  CatchUp();
  if (!FErrorString.isEmpty()) return aIsError;
  FErrorString = aMessage;
  FIsNull = true;
  const QList<TqvExprValue*> parents = FReferencers.Items();
  for (TqvExprValue* parent : parents) parent->SetError(aIsError, aMessage);
  return aIsError;
}

QString TqvExprValue::NumberToText() const { return Format(QStringLiteral("%g"), {FNumberValue}); }

QString TqvExprValue::GetExprStringIN() {
  if (!Eval()) return FStringValue;
  switch (FExprType) {
    case TqvExprType::Num:
      return NumberToText();
    case TqvExprType::Date:
      return qvDateToStr(FormatSettingsOf(FEnvironment), true, FNumberValue);
    case TqvExprType::Bool:
      return BoolToStr(FNumberValue != 0.0, true);
    case TqvExprType::NA:
    case TqvExprType::Str:
    case TqvExprType::XML:
    case TqvExprType::Unknown:
      break;
  }
  return FStringValue;
}

int TqvExprValue::GetExprIntegerIN() {
  if (!Eval()) return 0;
  if (FExprType != TqvExprType::Num) SetTypeExpectedError(TqvExprType::Num);
  // Both bounds are refused, so every accepted value rounds into int.
  if (!(FNumberValue > -2147483648.0 && FNumberValue < 2147483647.0)) {
    SetError(true, QStringLiteral("Integer range check"));
    return 0;
  }
  return static_cast<int>(Round(FNumberValue));
}

void TqvExprValue::SetTypeExpectedError(TqvExprType aExpected) {
  switch (aExpected) {
    case TqvExprType::Num:
      SetError(true, QStringLiteral("Type Expected _Num"));
      return;
    case TqvExprType::Date:
      SetError(true, QStringLiteral("Type Expected _Date"));
      return;
    case TqvExprType::Bool:
      SetError(true, QStringLiteral("Type Expected _Bool"));
      return;
    default:
      break;
  }
  Q_UNREACHABLE();
}

bool TqvExprValue::ExprTypeIs(TqvExprType aType) const {
  if (FExprType == aType) return true;
  const TqvExprType type = GetExprType();
  return type == aType || type == TqvExprType::Unknown;
}

void TqvExprValue::RemoveReferencer(TqvExprValue* aValue) {
  if (FReferencers.RemoveFirst(aValue)) {
    UpdateSoleParent();
    if (mVolatileSources != 0) aValue->RemoveVolatileSource();
    return;
  }
  QString parentText;
  try {
    parentText = aValue->DebugContent(2, 0);
  } catch (...) {
    parentText = QStringLiteral("Referencer pointer invalid");
  }
  throw EqvExprValue(Format(QStringLiteral("TqvExprValue[%p].RemoveReferencer([%p]) not found."),
                            {static_cast<const void*>(this), static_cast<const void*>(aValue)}) +
                     kNewLine + DebugContent(2, 0) + kNewLine + parentText);
}

QString TqvExprValue::DebugValueText() const {
  switch (FExprType) {
    case TqvExprType::Str:
    case TqvExprType::XML:
      return QLatin1Char('"') + FStringValue + QLatin1Char('"');
    case TqvExprType::Num:
      return Format(QStringLiteral("%.2f"), {FNumberValue});
    case TqvExprType::Date:
      return DateTimeToStr(FNumberValue, FormatSettingsOf(FEnvironment));
    case TqvExprType::Bool:
      return BoolToStr(FNumberValue != 0.0, true);
    case TqvExprType::NA:
    case TqvExprType::Unknown:
      break;
  }
  return Format(QStringLiteral("\"%s\" %g"), {FStringValue, FNumberValue});
}

void TqvExprValue::DebugReferencers(QString& aOut, int aIndent) const {
  aOut += QString(aIndent, QLatin1Char(' '));
  aOut += Format(QStringLiteral("Referencers (%d): "), {FReferencers.Count()});
  aOut += kNewLine;
  aOut += FReferencers.DebugValues(aIndent + 3);
}

QString TqvExprValue::DebugContent(int aDebugStyle, int aIndent) {
  QString out;
  DebugAppend(out, aDebugStyle, aIndent);
  return out;
}

void TqvExprValue::DebugAppend(QString& aOut, int aDebugStyle, int aIndent) {
  switch (aDebugStyle) {
    case 0:
      aOut += DebugValueText();
      return;
    case 1:
      aOut += Format(QStringLiteral("[ %p: %s ]"), {static_cast<const void*>(this), DebugValueText()});
      return;
    default:
      break;
  }
  const QString indent(aIndent, QLatin1Char(' '));
  aOut += indent;
  aOut += Format(QStringLiteral("%s \"%s\" [%p]"), {ClassName(), ValueName(), static_cast<const void*>(this)});
  aOut += kNewLine;
  aOut += indent + QLatin1Char(' ') + ExprTypeNames(FExprType) + QStringLiteral(" = ") + DebugValueText();
  aOut += kNewLine;
  DebugReferencers(aOut, aIndent);
}

std::unique_ptr<TqvExprNamedValue> TqvExprNamedValue::CreateRaw(
    const QString& aName, const QString& aString, TqvExprEnvironmentBase* aEnvironment) {
  auto value = std::make_unique<TqvExprNamedValue>(aName, aEnvironment);
  value->SetExprValueRaw(aString);
  return value;
}

std::unique_ptr<TqvExprNamedValue> TqvExprNamedValue::CreateIN(
    const QString& aName, const QString& aString, TqvExprEnvironmentBase* aEnvironment,
    TqvExprType aType) {
  auto value = std::make_unique<TqvExprNamedValue>(aName, aEnvironment);
  value->SetExprValueIN(aString, aType);
  return value;
}
