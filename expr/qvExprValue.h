#pragma once

#include <expr/qvExprEnvironmentBase.h>
#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QList>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TqvExprValue;

QV_DECLARE_EXCEPTION(EqvExprValue, EqvException)

// The type of an expression value, one byte, ordinals fixed (stored
// definitions and debug texts rely on them). The enumerators drop the
// leading underscore of the type's stored names ("_Num") because such
// identifiers are reserved in C++; messages still spell "_Num".
enum class TqvExprType : std::uint8_t { NA, Num, Str, XML, Date, Bool, Unknown };

inline constexpr int ExprTypeCount = 7;

// "NA", "Number", "String", "XML", "Date", "Boolean", "Unknown".
QString ExprTypeNames(TqvExprType aType);
// "NA", "n", "s", "x", "d", "b", "Unknown" (NA and Unknown never match a
// single validate letter).
QString ExprTypeLetters(TqvExprType aType);

// The type whose name equals aName ignoring case; the last match wins; no
// match gives Unknown ("Num" is no name: Unknown).
TqvExprType StrToExprType(const QString& aName);
// "n" "s" "x" "d" "b" in either case; anything else gives Unknown, which a
// validate string reads as "any type".
TqvExprType LetterToExprType(const QString& aLetter);
// Blanks become "_", every character outside the identifier set becomes "~".
QString MakeIdentifierName(const QString& aText);
// Maps a data-set field type, given by its ordinal (0 ftUnknown ... 51
// ftSingle), onto an expression type; ordinals outside give Unknown.
TqvExprType FieldTypeToExprType(int aFieldType);

using TqvExprNotifyEvent = std::function<void(TqvExprValue*)>;

// The parents of a node: every node that uses it as operand, parameter or
// called function. Not owning; the same parent may stand twice.
class TqvExprReferencerList {
public:
  int Count() const { return static_cast<int>(mItems.size()); }
  TqvExprValue* getReferencer(int aIndex) const { return mItems.at(aIndex); }
  const QList<TqvExprValue*>& Items() const { return mItems; }
  void Add(TqvExprValue* aValue) { mItems.append(aValue); }
  // Removes the first occurrence; false when aValue is not listed.
  bool RemoveFirst(TqvExprValue* aValue);
  // One line per entry, indented by aIndent blanks.
  QString DebugValues(int aIndent) const;

private:
  QList<TqvExprValue*> mItems;
};

// One node of an expression tree: typed, null-aware, and carrying an error
// as a state rather than an exception. See the design note in
// qvExprValue.cpp for the caching and invalidation rules.
class TqvExprValue : public TObject {
  friend class TqvExprInvalidationWalk;

public:
  explicit TqvExprValue(TqvExprEnvironmentBase* aEnvironment);
  // An empty value without environment.
  explicit TqvExprValue(std::nullptr_t) : TqvExprValue(static_cast<TqvExprEnvironmentBase*>(nullptr)) {}
  TqvExprValue(TqvExprType aType, TqvExprEnvironmentBase* aEnvironment);
  // Copies aSource after evaluating it; takes its environment and OnDestroy
  // handler (not OnInvalidate).
  explicit TqvExprValue(TqvExprValue* aSource);
  TqvExprValue(double aNumber, bool aIsNull, TqvExprEnvironmentBase* aEnvironment,
               TqvExprType aType);
  TqvExprValue(const QString& aString, bool aIsNull, TqvExprEnvironmentBase* aEnvironment,
               TqvExprType aType);
  TqvExprValue(bool aBoolean, bool aIsNull, TqvExprEnvironmentBase* aEnvironment);
  // A C string would silently pick the Boolean constructor.
  TqvExprValue(const char*, bool, TqvExprEnvironmentBase*) = delete;
  TqvExprValue(const TqvExprValue&) = delete;
  TqvExprValue& operator=(const TqvExprValue&) = delete;
  // Fires OnDestroy, then detaches every parent that still refers to this
  // node: each parent forgets it and carries an error.
  ~TqvExprValue() override;

  // The text stored raw, type NA.
  static std::unique_ptr<TqvExprValue> CreateRaw(const QString& aString,
                                                 TqvExprEnvironmentBase* aEnvironment);
  // SetExprValueIN(aString, aType): may raise a conversion error.
  static std::unique_ptr<TqvExprValue> CreateIN(const QString& aString,
                                                TqvExprEnvironmentBase* aEnvironment,
                                                TqvExprType aType);

  QString ClassName() const override { return QStringLiteral("TqvExprValue"); }

  // Properties.
  QString ExprStringIN() { return GetExprStringIN(); }
  const TqvExprNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TqvExprNotifyEvent aHandler) { FOnDestroy = std::move(aHandler); }
  const TqvExprNotifyEvent& OnInvalidate() const { return FOnInvalidate; }
  void SetOnInvalidate(TqvExprNotifyEvent aHandler);
  const TqvExprReferencerList& Referencers() const { return FReferencers; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }
  // The stored text without evaluating.
  const QString& InternalExprStringValue() const { return FStringValue; }
  // The flags read as invalidated while the node is behind with a volatile
  // invalidation (see qvExprEnvironmentBase.h) or, for an operator node, with
  // an invalidation that passed it by (see the design note).
  const QString& ErrorString() const { return HasNoError() ? NoText() : FErrorString; }
  void SetErrorString(const QString& aValue) {
    CatchUp();
    FErrorString = aValue;
  }
  TqvExprType ExprType() const { return GetExprType(); }
  bool IsEvaluated() const { return FIsEvaluated && !FlagsBehind(); }
  bool HasError() const { return !HasNoError(); }
  bool HasNoError() const { return FErrorString.isEmpty() || FlagsBehind(); }
  bool IsNull() const { return FIsNull && !FlagsBehind(); }
  // The null flag as stored: false means IsNull is false.
  bool IsNullRaw() const { return FIsNull; }

  // Virtual operations.
  // True also empties the text and sets the number to 0.
  virtual void SetIsNull(bool aValue);
  virtual void SetExprType(TqvExprType aValue) { FExprType = aValue; }
  virtual TqvExprType GetExprType() const { return FExprType; }
  virtual QString ValueName() const { return {}; }
  virtual QString GetExprString(bool& aIsNull);
  virtual int GetExprinteger(bool& aIsNull);
  virtual bool GetExprBoolean(bool& aIsNull);
  // Clears the evaluated flag, the null flag and the error, invalidates every
  // parent, then fires OnInvalidate.
  virtual bool Invalidate();
  // Style 0: the content; 1: "[ address: content ]"; 2: several lines,
  // indented by aIndent blanks. For people and logs only.
  virtual QString DebugContent(int aDebugStyle, int aIndent);
  // DebugContent appended to aOut; subclasses override this one, so that a
  // tree's text is built in one buffer.
  virtual void DebugAppend(QString& aOut, int aDebugStyle, int aIndent);
  virtual bool Validate(QString& aMessage);
  virtual QString OpStr() const { return {}; }

  // Whether operator nodes made from now on may be passed by invalidations
  // (lazy flags, the default). Off gives the plain walk that visits every
  // node, for tests that compare the two.
  static void SetOperatorFlagsLazy(bool aValue) { sOperatorFlagsLazy = aValue; }

  // Brings the value up to date. A read that is not nested in another read
  // starts a new evaluation epoch of the environment (volatile functions are
  // invalidated once, before anything is computed). False when the node has
  // an error afterwards.
  bool Eval();

  // Setting a value: none of these evaluates or touches parents.
  void SetExprValueRaw(const QString& aString) { FStringValue = aString; }
  void SetExprValueIN(int aNumber, TqvExprType aType) { SetNumberIN(aNumber, aType); }
  void SetExprValueIN(double aNumber, TqvExprType aType) { SetNumberIN(aNumber, aType); }
  void SetExprValueIN(bool aBoolean, TqvExprType aType) { SetNumberIN(aBoolean ? 1.0 : 0.0, aType); }
  // Num: platform text-to-float (process-wide settings); Date: the
  // environment's settings; Bool: the true/false words. An unreadable text
  // raises the conversion error.
  void SetExprValueIN(const QString& aString, TqvExprType aType);
  void SetExprValueIN(const char*, TqvExprType) = delete;
  void SetExprValue(int aNumber, bool aIsNull, TqvExprType aType) {
    SetNumberIN(aNumber, aType);
    FinishIsNull(aIsNull);
  }
  void SetExprValue(double aNumber, bool aIsNull, TqvExprType aType) {
    SetNumberIN(aNumber, aType);
    FinishIsNull(aIsNull);
  }
  void SetExprValue(const QString& aString, bool aIsNull, TqvExprType aType);
  void SetExprValue(bool aBoolean, bool aIsNull, TqvExprType aType) {
    SetNumberIN(aBoolean ? 1.0 : 0.0, aType);
    FinishIsNull(aIsNull);
  }
  void SetExprValue(const char*, bool, TqvExprType) = delete;
  // nullptr: null, type kept. Otherwise evaluates aSource and copies its
  // environment, type, number, text, error and null flag. The evaluated flag
  // stays this node's own: a call that copies a child's value still caches
  // it.
  void SetExprValue(TqvExprValue* aSource);
  void ClearError() { FErrorString.clear(); }
  // Records the first error and passes it to every parent; a node that
  // already has an error keeps it. Returns aIsError.
  bool SetError(bool aIsError, const QString& aMessage);

  // Reading: each evaluates first; on failure gives 0, false or the raw text.
  QString GetExprStringIN();
  // "Type Expected _Num" when not Num; "Integer range check" (and 0) outside
  // -2147483648 < n < 2147483647; rounds halves to even.
  int GetExprIntegerIN();
  double GetExprDoubleIN();
  double GetExprDateTimeIN();
  bool GetExprBooleanIN();
  double GetExprDouble(bool& aIsNull);
  double GetExprDateTime(bool& aIsNull);
  TqvExprType GetExprTypeRaw() const { return FExprType; }
  // Stored type equals aType, or the virtual type is aType or Unknown.
  bool ExprTypeIs(TqvExprType aType) const;

  void AddReferencer(TqvExprValue* aValue) {
    // An operator made a parent of anything but its own operands cannot
    // find that child when it asks whether an invalidation passed it by.
    if (aValue->mEvalKind == EvalKind::BinOp) [[unlikely]] aValue->SetForeignChild();
    FReferencers.Add(aValue);
    UpdateSoleParent();
    if (mVolatileSources != 0) aValue->AddVolatileSource();
  }
  // Raises EqvExprValue when aValue is not a parent.
  void RemoveReferencer(TqvExprValue* aValue);

  // The held number without evaluating (diagnostics, subclasses).
  double InternalNumberValue() const { return FNumberValue; }

  // A read from inside the evaluation of aParent: when both share the
  // environment and its read is open, no scope is needed, and the node is
  // evaluated through its evaluation procedure (no virtual call). False when
  // the node has an error.
  bool EvalFrom(const TqvExprValue& aParent) {
    const TqvExprEnvironmentBase* environment = FEnvironment;
    if (environment != aParent.FEnvironment || !environment || !environment->Evaluating()) [[unlikely]] {
      return EvalOutOfLine();
    }
    CatchUpVolatile();
    if (mEvalKind == EvalKind::Plain) return true;
    // A call serving its cached result (its InternalEval's first test).
    if (mEvalKind == EvalKind::Call && FIsEvaluated && FErrorString.isEmpty() && !CallFunctionChanged()) return true;
    return mEvalProc(*this);
  }
  // Typed readers for a parent's evaluation (EvalFrom, then as
  // GetExprDouble and its kin).
  double NumberFrom(const TqvExprValue& aParent, bool& aIsNull) {
    const double result = EvalFrom(aParent) ? TypedNumber(TqvExprType::Num) : 0.0;
    aIsNull = FIsNull;
    return result;
  }
  double DateTimeFrom(const TqvExprValue& aParent, bool& aIsNull) {
    const double result = EvalFrom(aParent) ? TypedNumber(TqvExprType::Date) : 0.0;
    aIsNull = FIsNull;
    return result;
  }
  bool BooleanFrom(const TqvExprValue& aParent, bool& aIsNull) {
    const bool result = EvalFrom(aParent) && TypedNumber(TqvExprType::Bool) != 0.0;
    aIsNull = FIsNull;
    return result;
  }
  // An operand's read by an operator node whose operands share its scope
  // (see OperandsShareScope): no scope and no volatile catch-up to do.
  bool EvalSharedOperand() {
    if (mEvalKind == EvalKind::Plain) return true;
    if (mEvalKind == EvalKind::Call && FIsEvaluated && FErrorString.isEmpty() && !CallFunctionChanged()) return true;
    return mEvalProc(*this);
  }
  double NumberShared(bool& aIsNull) { return NumberAfterRead(EvalSharedOperand(), aIsNull); }
  // The second half of NumberShared, for a node whose read (returning
  // aReadOk) the caller did itself.
  double NumberAfterRead(bool aReadOk, bool& aIsNull) {
    const double result = aReadOk ? TypedNumber(TqvExprType::Num) : 0.0;
    aIsNull = FIsNull;
    return result;
  }
  double DateTimeShared(bool& aIsNull) {
    const double result = EvalSharedOperand() ? TypedNumber(TqvExprType::Date) : 0.0;
    aIsNull = FIsNull;
    return result;
  }
  bool BooleanShared(bool& aIsNull) {
    const bool result = EvalSharedOperand() && TypedNumber(TqvExprType::Bool) != 0.0;
    aIsNull = FIsNull;
    return result;
  }
  // NumberShared's usual case in one test: a literal, or a call serving its
  // cached result, that holds a number without null or error. Then aValue
  // is what NumberShared gives and the read changes nothing; otherwise
  // false, and nothing is read.
  bool CleanNumberShared(double& aValue) const {
    if ((mEvalKind == EvalKind::Plain || (mEvalKind == EvalKind::Call && FIsEvaluated && !CallFunctionChanged())) &&
        !FIsNull && FErrorString.isEmpty() && FExprType == TqvExprType::Num) {
      aValue = FNumberValue;
      return true;
    }
    return false;
  }
  // After NumberShared: a number without null or error, whose type
  // (TypeAfterRead) is the stored one, Num.
  bool CleanNumberAfterRead() const {
    return !FIsNull && FErrorString.isEmpty() && mEvalKind < EvalKind::Unknown;
  }
  // No error, without the volatile check: for a node just read through
  // EvalFrom or Eval (which caught it up).
  bool RawHasNoError() const { return FErrorString.isEmpty(); }
  // GetExprType without a virtual call for the engine's own classes (none
  // of which overrides it).
  TqvExprType TypeAfterRead() const {
    return mEvalKind == EvalKind::Other || mEvalKind == EvalKind::Unknown ? GetExprType() : FExprType;
  }

protected:
  // What a nested read or an invalidation walk may do without a virtual
  // call, decided once per node from its exact class: Plain holds a value
  // (InternalEval does nothing), Call is a function call, BinOp an operator
  // node; Other goes through the virtual operations.
  // Unknown and Other last: "Unknown or Other" is one comparison.
  enum class EvalKind : std::uint8_t { Plain, Call, BinOp, Unknown, Other };
  // Computes the node as InternalEval does, called directly by a parent's
  // read.
  using EvalProc = bool (*)(TqvExprValue& aNode);
  // Operator nodes set their kind and procedure when they are made (after
  // they became their operands' parent).
  void SetEvalKind(EvalKind aKind, EvalProc aProc) {
    mEvalKind = aKind;
    mEvalProc = aProc;
    if (!sOperatorFlagsLazy) mNeverLazy = true;
    UpdateLazyFlags();
  }
  // An operator node whose operands were made on its own environment: while
  // its evaluation runs, that environment's read is open, so the operands
  // need no scope of their own. Cleared when an operand moves to another
  // environment or is lost.
  void SetOperandsShareEnvironment(bool aValue) {
    mOperandsShareEnvironment = aValue;
    ShapeChanged();
  }
  // Moves whenever a parent link, handler, laziness or an operator's shared
  // environment changes anywhere: what is derived from a tree's shape holds
  // while it stays.
  static std::uint64_t ShapeStamp() { return sShape.load(std::memory_order_relaxed); }
  // True when the operands can be read with EvalSharedOperand: they share
  // the scope, and this node depends on no volatile function, so neither do
  // they (a dependent operand makes its parent dependent).
  bool OperandsShareScope() const { return mOperandsShareEnvironment && mVolatileSources == 0; }
  // The flags as stored (lazy or not) are those of a clean read giving
  // aType: not null, no error. Such a read then needs to store only its
  // number (StoreNumber(number, false, aType) would change nothing else
  // that anyone can see).
  bool RawFlagsClean(TqvExprType aType) const { return !FIsNull && FErrorString.isEmpty() && FExprType == aType; }
  // StoreNumber(aNumber, false, Num) for a node whose RawFlagsClean(Num)
  // holds: only the number changes.
  void StoreCleanNumber(double aNumber) {
    Q_ASSERT(RawFlagsClean(TqvExprType::Num));
    FNumberValue = aNumber;
  }
  // SetExprValue(number, null, type) for classes that keep the base
  // SetIsNull.
  void StoreNumber(double aNumber, bool aIsNull, TqvExprType aType) {
    FExprType = aType;
    if (aIsNull) {
      CatchUp();
      FIsNull = true;
      FNumberValue = 0.0;
      FStringValue.clear();
    } else {
      FIsNull = false;
      FNumberValue = aNumber;
    }
  }

  // Computes the value; the base holds a literal and has nothing to do.
  virtual bool InternalEval() { return true; }
  // A node this one refers to (operand, parameter, called function) is
  // being destroyed by someone else: forget every pointer to it. The caller
  // then sets the error.
  virtual void ReferencedValueDestroyed(TqvExprValue* aValue);
  // Detaches every remaining parent with aMessage as their error. Derived
  // destructors call it first when they can name themselves better.
  void DetachReferencers(const QString& aMessage);
  // Fires OnDestroy once; derived destructors call it before their own work
  // so that the handler still sees the whole node.
  void FireOnDestroy();
  // A call's computation begins: evaluated, no error, and the null flag
  // cleared when an invalidation passed the call by (else it stays until
  // the implementation sets a value, as before). As SetIsEvaluated(true)
  // and ClearError, after the catch-up that its flags are owed.
  void BeginCallComputation() {
    CatchUpVolatile();
    const std::uint64_t changedAt = *mCallChangedAt;
    if (changedAt > mFlagsAt) {
      FIsNull = false;
      // The visit that passed the call by would have left this.
      mFlagsAt = changedAt;
    }
    mInvalidatedInWalk = 0;
    FIsEvaluated = true;
    FErrorString.clear();
  }
  // A call's function was invalidated after the call's flags were written
  // (see CallBehind).
  bool CallPassedBy() const { return CallFunctionChanged(); }
  // The evaluated flag as stored.
  bool IsEvaluatedRaw() const { return FIsEvaluated; }
  // A node computed again may be invalidated again within the same walk.
  void SetIsEvaluated(bool aValue) {
    if (aValue) {
      CatchUpVolatile();
      mInvalidatedInWalk = 0;
    }
    FIsEvaluated = aValue;
  }
  // An operator node's read, once both operands were read without error:
  // its flags are about to be written afresh, so they are current from now
  // on whatever an earlier invalidation left behind.
  void FlagsCurrentNow() { mFlagsAt = tWalk.Stamp; }
  // Before an operator node's flags are tested or partly written: clears
  // them when an invalidation passed the node by since they were written.
  void CatchUp() {
    CatchUpVolatile();
    if (mLazyFlags && mFlagsAt != tWalk.Stamp) [[unlikely]] CatchUpPassedBy();
    if (CallBehind()) [[unlikely]] CatchUpCall();
  }
  // A function call's bound function (nullptr: none). Catches the flags up
  // with the function bound so far first; changes of aFunction from before
  // the binding never reach the call.
  void BindCallFunction(const TqvExprValue* aFunction) {
    CatchUp();
    mCallChangedAt = aFunction ? &aFunction->mChangedAt : &sNeverChanged;
    mCallBoundAt = tWalk.Stamp;
    mFlagsAt = tWalk.Stamp;
  }
  // The content part of DebugContent.
  QString DebugValueText() const;
  // The "Referencers (n): " block of style 2.
  void DebugReferencers(QString& aOut, int aIndent) const;

private:
  friend class TqvExprEnvironmentBase;

  void Reset(TqvExprEnvironmentBase* aEnvironment);
  static const QString& NoText();
  // The number after a successful evaluation, with the error of a wrong
  // type (as the readers).
  double TypedNumber(TqvExprType aExpected) {
    if (FExprType != aExpected) SetTypeExpectedError(aExpected);
    return FNumberValue;
  }
  void Classify();
  // The procedures Classify picks; the first read of a node classifies it.
  static bool ClassifyAndEval(TqvExprValue& aNode);
  static bool PlainEval(TqvExprValue& aNode);
  // Defined with the call's evaluation.
  static bool CallEval(TqvExprValue& aNode);
  static bool VirtualEval(TqvExprValue& aNode);
  // Invalidates a parent inside an open walk: directly for the classes that
  // keep the base Invalidate, through the virtual one otherwise.
  void InvalidateParent(std::uint64_t aWalk) {
    if (mEvalKind == EvalKind::Unknown) Classify();
    if (mEvalKind == EvalKind::Other) {
      Invalidate();
    } else {
      InvalidateInWalk(aWalk);
    }
  }
  // The climb's next step: the one parent of a node that has exactly one
  // and no invalidation handler, else nullptr. Kept with the referencer
  // list and the handler.
  void UpdateSoleParent() {
    mSoleParent = FReferencers.Count() == 1 && !FOnInvalidate ? FReferencers.Items().constFirst() : nullptr;
    ShapeChanged();
  }
  // The climb above a node passes lazy operator nodes by (see the design
  // note); where it lands is kept per node (mClimbTo) and holds while no
  // parent link, handler or laziness anywhere changes (sShape).
  static void ShapeChanged() { sShape.fetch_add(1, std::memory_order_relaxed); }
  // Sets mClimbTo: the first node above the sole parent's run of lazy
  // nodes with one parent each, or nullptr when that run ends at the top.
  void ResolveClimb();
  // The rest of a climb from a node with no sole parent: every parent, then
  // the node's handler.
  void InvalidateAbove(std::uint64_t aWalk);

  // This thread's invalidation walks (see the design note in
  // qvExprValue.cpp): every node a walk visits takes the walk's number as
  // mChangedAt; an operator node's flags hold as of mFlagsAt.
  struct WalkState {
    // The last walk number handed out.
    std::uint64_t Stamp = 0;
    // The open walk's number (0: none).
    std::uint64_t Current = 0;
  };
  static constinit thread_local WalkState tWalk;
  static std::atomic<std::uint64_t> sShape;
  static inline bool sOperatorFlagsLazy = true;
  static constexpr std::uint64_t sNeverChanged = 0;
  // The flags of a node read as cleared: it is behind with a volatile
  // invalidation, or an invalidation passed it by.
  bool FlagsBehind() const {
    return VolatilePending() || (mLazyFlags && mFlagsAt != tWalk.Stamp && ChangedBelow(mFlagsAt)) || CallBehind();
  }
  // A function call's function was invalidated after the call's flags were
  // written: an invalidation passed the call by (invariant 8 of the design
  // note). CallFunctionChanged for a node known to be a call.
  bool CallFunctionChanged() const { return *mCallChangedAt > mFlagsAt; }
  bool CallBehind() const { return mEvalKind == EvalKind::Call && CallFunctionChanged(); }
  // CatchUp's part for a call that CallBehind: clears the flags as the
  // visit that passed it by would have.
  void CatchUpCall();
  // True when the function's change after aSince reached this call (a
  // visit, or a pass that stands for one).
  bool CallChangedAfter(std::uint64_t aSince) const {
    return mEvalKind == EvalKind::Call && *mCallChangedAt > aSince && *mCallChangedAt > mCallBoundAt;
  }
  // A call that an invalidation of aFrom, its bound function, may pass by:
  // the visit would only clear the call's flags, as the climb above it runs
  // through lazy operator nodes only and ends at the top of the tree (no
  // handler, no further parent).
  bool PassableCallOf(const TqvExprValue* aFrom) {
    if (mEvalKind != EvalKind::Call || mCallChangedAt != &aFrom->mChangedAt) return false;
    const TqvExprValue* parent = mSoleParent;
    if (!parent || !parent->mLazyFlags) return false;
    if (mClimbShape != sShape.load(std::memory_order_relaxed)) ResolveClimb();
    return mClimbTo == nullptr;
  }
  // Every parent is a call this node's invalidation may pass by (kept with
  // the shape counter, as mClimbTo).
  bool ParentsPassable() {
    if (mPassableShape != sShape.load(std::memory_order_relaxed)) ResolveParentsPassable();
    return mParentsPassable;
  }
  void ResolveParentsPassable();
  // True when a node below this operator node, reached through operator
  // nodes only, was visited by an invalidation after aSince.
  bool ChangedBelow(std::uint64_t aSince) const;
  // CatchUp's slow part: mFlagsAt is behind the stamp.
  void CatchUpPassedBy();
  // Whether invalidations may pass this node by: an operator node of the
  // engine's own, without an invalidation handler, whose children are
  // exactly its operands. Its flags are caught up first when that ends.
  void UpdateLazyFlags();
  void SetForeignChild();

  // Volatile dependence (see qvExprEnvironmentBase.h): the node is on the
  // volatile list, or refers to a node that depends on one.
  bool VolatilePending() const {
    return mVolatileSources != 0 && FEnvironment && mVolatileEpoch != FEnvironment->VolatileEpoch();
  }
  // Does the epoch's volatile invalidation if the node is behind with it.
  void CatchUpVolatile() {
    if (mVolatileSources != 0) [[unlikely]] CatchUpDependent();
  }
  // CatchUpVolatile for a node that depends on a volatile function; out of
  // line, so that the readers stay small.
  void CatchUpDependent();
  // Eval, kept out of the inline readers.
  bool EvalOutOfLine();
  void ApplyVolatileInvalidation();
  // One more (one fewer) reason to depend: an entry on the volatile list or
  // a referencer link from a dependent child. Passed on to the parents when
  // the node starts (stops) depending.
  void AddVolatileSource();
  void RemoveVolatileSource();
  void SyncHandlerRegistration();
  QString NumberToText() const;
  // SetIsNull after SetNumberIN, which left the node not null: the base
  // SetIsNull(false) has nothing more to do, so the engine's own classes
  // (none of which overrides it) skip the virtual call then.
  void FinishIsNull(bool aIsNull) {
    if (aIsNull || mEvalKind == EvalKind::Other || mEvalKind == EvalKind::Unknown) SetIsNull(aIsNull);
  }
  void SetNumberIN(double aNumber, TqvExprType aType) {
    FIsNull = false;
    FExprType = aType;
    FNumberValue = aNumber;
  }
  // Invalidate inside the open walk aWalk.
  void InvalidateInWalk(std::uint64_t aWalk);
  // InvalidateInWalk's body, inlined where the parents of a node are
  // invalidated one by one.
  [[gnu::always_inline]] void Climb(std::uint64_t aWalk);
  // "Type Expected _Num" and its kin; kept out of the inline readers.
  void SetTypeExpectedError(TqvExprType aExpected);

  TqvExprType FExprType = TqvExprType::NA;
  QString FStringValue;
  double FNumberValue = 0.0;
  QString FErrorString;
  bool FIsNull = false;
  TqvExprEnvironmentBase* FEnvironment = nullptr;
  TqvExprNotifyEvent FOnDestroy;
  TqvExprNotifyEvent FOnInvalidate;
  TqvExprReferencerList FReferencers;
  TqvExprValue* mSoleParent = nullptr;
  TqvExprValue* mClimbTo = nullptr;
  // The sShape mClimbTo holds for (0: never).
  std::uint64_t mClimbShape = 0;
  bool FIsEvaluated = false;
  EvalKind mEvalKind = EvalKind::Unknown;
  bool mOperandsShareEnvironment = false;
  EvalProc mEvalProc = &ClassifyAndEval;
  // Own entries on the volatile list plus links from dependent children.
  std::uint32_t mVolatileSources = 0;
  // The volatile epoch of the environment this node has caught up with.
  quint64 mVolatileEpoch = 0;
  // Where this node's invalidation handler is registered (see
  // TqvExprEnvironmentBase::AddHandlerNode).
  TqvExprEnvironmentBase* mHandlerEnvironment = nullptr;
  // The invalidation walk that last reached this node (0: none).
  std::uint64_t mInvalidatedInWalk = 0;
  // The stamp of the last invalidation that visited this node.
  std::uint64_t mChangedAt = 0;
  // For a node with lazy flags, and for a call: the stamp as of which they
  // hold.
  std::uint64_t mFlagsAt = 0;
  // A call's bound function's mChangedAt (sNeverChanged: none), and the
  // stamp of the binding.
  const std::uint64_t* mCallChangedAt = &sNeverChanged;
  std::uint64_t mCallBoundAt = 0;
  // ParentsPassable, and the sShape it holds for (0: never).
  std::uint64_t mPassableShape = 0;
  bool mParentsPassable = false;
  // Invalidations pass this node by (UpdateLazyFlags).
  bool mLazyFlags = false;
  // Never passed by: a parent of something other than its operands
  // (SetForeignChild), or made while operator flags were not lazy.
  bool mNeverLazy = false;
};

// The readers are inline: every node of a tree reads its operands through
// them at every evaluation.
inline bool TqvExprValue::Eval() {
  TqvExprEnvironmentBase::EvaluationScope scope(FEnvironment);
  CatchUpVolatile();
  return mEvalProc(*this);
}

inline double TqvExprValue::GetExprDoubleIN() {
  if (!Eval()) return 0.0;
  if (FExprType != TqvExprType::Num) SetTypeExpectedError(TqvExprType::Num);
  return FNumberValue;
}

inline double TqvExprValue::GetExprDateTimeIN() {
  if (!Eval()) return 0.0;
  if (FExprType != TqvExprType::Date) SetTypeExpectedError(TqvExprType::Date);
  return FNumberValue;
}

inline bool TqvExprValue::GetExprBooleanIN() {
  if (!Eval()) return false;
  if (FExprType != TqvExprType::Bool) SetTypeExpectedError(TqvExprType::Bool);
  return FNumberValue != 0.0;
}

inline double TqvExprValue::GetExprDouble(bool& aIsNull) {
  const double result = GetExprDoubleIN();
  aIsNull = FIsNull;
  return result;
}

inline double TqvExprValue::GetExprDateTime(bool& aIsNull) {
  const double result = GetExprDateTimeIN();
  aIsNull = FIsNull;
  return result;
}

// Copies aCount node pointers, at most 16, for a snapshot on the stack. Word
// by word: the block copy a compiler makes of a plain loop takes longer to
// start than the few words it moves.
inline void CopyFewNodes(TqvExprValue* const* aSource, qsizetype aCount, TqvExprValue** aTarget) {
  Q_ASSERT(aCount <= 16);
  switch (aCount) {
    case 16: aTarget[15] = aSource[15]; [[fallthrough]];
    case 15: aTarget[14] = aSource[14]; [[fallthrough]];
    case 14: aTarget[13] = aSource[13]; [[fallthrough]];
    case 13: aTarget[12] = aSource[12]; [[fallthrough]];
    case 12: aTarget[11] = aSource[11]; [[fallthrough]];
    case 11: aTarget[10] = aSource[10]; [[fallthrough]];
    case 10: aTarget[9] = aSource[9]; [[fallthrough]];
    case 9: aTarget[8] = aSource[8]; [[fallthrough]];
    case 8: aTarget[7] = aSource[7]; [[fallthrough]];
    case 7: aTarget[6] = aSource[6]; [[fallthrough]];
    case 6: aTarget[5] = aSource[5]; [[fallthrough]];
    case 5: aTarget[4] = aSource[4]; [[fallthrough]];
    case 4: aTarget[3] = aSource[3]; [[fallthrough]];
    case 3: aTarget[2] = aSource[2]; [[fallthrough]];
    case 2: aTarget[1] = aSource[1]; [[fallthrough]];
    case 1: aTarget[0] = aSource[0]; [[fallthrough]];
    default: break;
  }
}

// One invalidation walk: while it is open, Invalidate stops at a node that
// it already invalidated, so a walk costs each node once however many paths
// lead to it (a thousand volatile calls under one root climb the root's
// ancestors once, not a thousand times). Every Invalidate opens one; nested
// walks join the outermost. Per thread.
class TqvExprInvalidationWalk {
public:
  TqvExprInvalidationWalk() : mOpened(TqvExprValue::tWalk.Current == 0) {
    if (mOpened) TqvExprValue::tWalk.Current = ++TqvExprValue::tWalk.Stamp;
  }
  ~TqvExprInvalidationWalk() {
    if (mOpened) TqvExprValue::tWalk.Current = 0;
  }
  TqvExprInvalidationWalk(const TqvExprInvalidationWalk&) = delete;
  TqvExprInvalidationWalk& operator=(const TqvExprInvalidationWalk&) = delete;
  // The open walk's number, never 0.
  static std::uint64_t Current() { return TqvExprValue::tWalk.Current; }

private:
  bool mOpened;
};

// A value with a name (parameter 0 of calls, constants' values).
class TqvExprNamedValue : public TqvExprValue {
public:
  TqvExprNamedValue(const QString& aName, TqvExprEnvironmentBase* aEnvironment)
      : TqvExprValue(aEnvironment), FName(aName) {}
  TqvExprNamedValue(const QString& aName, TqvExprType aType,
                    TqvExprEnvironmentBase* aEnvironment)
      : TqvExprValue(aType, aEnvironment), FName(aName) {}
  TqvExprNamedValue(const QString& aName, TqvExprValue* aSource)
      : TqvExprValue(aSource), FName(aName) {}
  TqvExprNamedValue(const QString& aName, double aNumber, bool aIsNull,
                    TqvExprEnvironmentBase* aEnvironment, TqvExprType aType)
      : TqvExprValue(aNumber, aIsNull, aEnvironment, aType), FName(aName) {}
  TqvExprNamedValue(const QString& aName, const QString& aString, bool aIsNull,
                    TqvExprEnvironmentBase* aEnvironment, TqvExprType aType)
      : TqvExprValue(aString, aIsNull, aEnvironment, aType), FName(aName) {}
  TqvExprNamedValue(const QString& aName, bool aBoolean, bool aIsNull,
                    TqvExprEnvironmentBase* aEnvironment)
      : TqvExprValue(aBoolean, aIsNull, aEnvironment), FName(aName) {}
  TqvExprNamedValue(const QString&, const char*, bool, TqvExprEnvironmentBase*) = delete;

  static std::unique_ptr<TqvExprNamedValue> CreateRaw(const QString& aName,
                                                      const QString& aString,
                                                      TqvExprEnvironmentBase* aEnvironment);
  static std::unique_ptr<TqvExprNamedValue> CreateIN(const QString& aName,
                                                     const QString& aString,
                                                     TqvExprEnvironmentBase* aEnvironment,
                                                     TqvExprType aType);

  QString ClassName() const override { return QStringLiteral("TqvExprNamedValue"); }
  QString ValueName() const override { return FName; }

private:
  QString FName;
};
