#pragma once

#include <platform/rtl/TObject.h>

#include <QList>
#include <QString>

#include <memory>

class TStringList;
class TqvExprValue;
class TqvLocaleInfo;
struct TFormatSettings;

// The part of an evaluation context every value node may refer to: a name,
// the locale whose format settings govern dates, the volatile functions and
// the evaluation epoch.
//
// Epoch: a read of a node that is not nested inside another read of the same
// environment begins a new epoch, and only then are the volatile functions
// invalidated. Invalidating them at every node instead would clear errors
// and cached results of a computation that is half done.
//
// That invalidation is lazy: beginning an epoch only counts it. Every node
// that depends on a volatile function knows it (a count kept as referencer
// links come and go) and catches up with the epoch's invalidation the first
// time it is read or touched in that epoch; its flags read as invalidated
// until then. So a read of a tree without volatile calls costs nothing for
// the volatile functions of other trees, and a tree with them recomputes
// exactly the calls above them. Nodes with an invalidation handler are
// caught up at the epoch's start, so the handler fires when it always did.
class TqvExprEnvironmentBase : public TObject {
public:
  // aLocaleInfo is not owned and must outlive the environment; nullptr uses
  // the process-wide format settings.
  TqvExprEnvironmentBase(const QString& aName, TqvLocaleInfo* aLocaleInfo);
  ~TqvExprEnvironmentBase() override;
  TqvExprEnvironmentBase(const TqvExprEnvironmentBase&) = delete;
  TqvExprEnvironmentBase& operator=(const TqvExprEnvironmentBase&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvExprEnvironmentBase"); }

  const QString& Name() const { return FName; }
  TqvLocaleInfo* LocaleInfo() const { return FLocaleInfo; }
  // For callers' use; the engine does not read it.
  TStringList& Strings() { return *FStrings; }
  const QList<TqvExprValue*>& VolatileFunctions() const { return FVolatileFunctions; }
  // The locale's format settings (the process-wide ones without a locale).
  const TFormatSettings& FormatSettings() const;

  // No check for duplicates.
  void AddToVolatileFunctionList(TqvExprValue* aValue);
  // Removes the first occurrence, if any.
  void RemoveFromVolatileFunctionList(TqvExprValue* aValue);
  // Nothing here; the full environment invalidates its volatile list.
  virtual void InvalidateVolatileFunctions() {}

  // Counts top-level reads (for diagnostics and tests).
  quint64 EvaluationEpoch() const { return mEpoch; }
  // The epoch whose volatile invalidation a dependent node must have had: the
  // read epoch when this environment recomputes volatile functions at each
  // read, else 0 (never behind).
  quint64 VolatileEpoch() const { return mVolatileAtEachRead ? mEpoch : 0; }
  bool Evaluating() const { return mEvalDepth > 0; }

  // Marks one read; the outermost starts an epoch. Use EvaluationScope.
  // Nested reads are the common case and stay inline.
  void BeginEvaluation() {
    // Counted before the invalidation so that a handler reading a value
    // while it runs does not start another epoch.
    if (mEvalDepth++ > 0) return;
    ++mEpoch;
    if (mVolatileAtEachRead && !mHandlerNodes.isEmpty()) [[unlikely]] CatchUpHandlerNodes();
  }
  void EndEvaluation() { --mEvalDepth; }

  class EvaluationScope {
  public:
    explicit EvaluationScope(TqvExprEnvironmentBase* aEnvironment) : mEnvironment(aEnvironment) {
      if (mEnvironment) mEnvironment->BeginEvaluation();
    }
    ~EvaluationScope() {
      if (mEnvironment) mEnvironment->EndEvaluation();
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

  private:
    TqvExprEnvironmentBase* mEnvironment;
  };

  // A node with an invalidation handler that may depend on a volatile
  // function; caught up at each epoch's start. Managed by the nodes.
  void AddHandlerNode(TqvExprValue* aValue) { mHandlerNodes.append(aValue); }
  void RemoveHandlerNode(TqvExprValue* aValue) { mHandlerNodes.removeOne(aValue); }

protected:
  // Set by environments whose InvalidateVolatileFunctions is real.
  bool mVolatileAtEachRead = false;

private:
  // At the outermost read: the nodes with an invalidation handler catch up
  // with the new epoch's volatile invalidation (for the others it is done
  // lazily, see above).
  void CatchUpHandlerNodes();

  QString FName;
  TqvLocaleInfo* FLocaleInfo;
  std::unique_ptr<TStringList> FStrings;
  QList<TqvExprValue*> FVolatileFunctions;
  QList<TqvExprValue*> mHandlerNodes;
  int mEvalDepth = 0;
  quint64 mEpoch = 0;
};

// aEnvironment's format settings, or the process-wide ones for nullptr.
const TFormatSettings& FormatSettingsOf(const TqvExprEnvironmentBase* aEnvironment);
