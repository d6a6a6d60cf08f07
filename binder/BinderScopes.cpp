/*
 * Scoped steps are pushed in a constructor and undone in the destructor. Every undo goes through
 * Undo, which catches whatever it raises and hands it to LogUndoFailure, so no destructor throws
 * while another exception unwinds. A null progress pointer makes a range or status object do
 * nothing.
 */
#include "BinderScopes.h"

#include "Int2NodeMapper.h"

#include <foundation/qvProgress.h>

#include <QtGlobal>

#include <exception>

namespace int2node {

namespace {

// Runs one undo step; what it raises is logged, never passed on.
template <typename F>
void Undo(const char* aWhat, F&& aStep) noexcept {
  try {
    aStep();
  } catch (const std::exception& error) {
    LogUndoFailure(aWhat, QString::fromUtf8(error.what()));
  } catch (...) {
    LogUndoFailure(aWhat, QStringLiteral("unknown exception"));
  }
}

}  // namespace

void LogUndoFailure(const char* aWhat, const QString& aError) {
  qWarning("%s failed while leaving a block: %s", aWhat, qUtf8Printable(aError));
}

TProgressRange::TProgressRange(TqvProgress* aProgress, const QString& aName, double aStart, double aEnd)
    : mProgress(aProgress) {
  // The range starts with its current value at aStart.
  if (mProgress) mProgress->PushRange(aName, aStart, aEnd, aStart);
}

TProgressRange::~TProgressRange() {
  if (mProgress) Undo("PopRange", [this] { mProgress->PopRange(); });
}

TProgressStatus::TProgressStatus(TqvProgress* aProgress, const QString& aStatus) : mProgress(aProgress) {
  if (mProgress) mProgress->PushStatus(aStatus);
}

TProgressStatus::~TProgressStatus() {
  if (mProgress) Undo("PopStatus", [this] { mProgress->PopStatus(); });
}

// When AllocAllConnections raises, the object is never built, so its destructor never calls
// FreeAllConnections.
TConnectionLease::TConnectionLease(TInt2NodeMapper& aMapper) : mMapper(aMapper) { mMapper.AllocAllConnections(); }

TConnectionLease::~TConnectionLease() {
  Undo("FreeAllConnections", [this] { mMapper.FreeAllConnections(); });
}

}  // namespace int2node
