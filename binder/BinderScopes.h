#pragma once

// The binder's scoped steps: a progress range or status line pushed for one
// block, and the engine's connections held for one block. Each undoes its
// step on every way out of the block. Undoing never raises: a destructor
// may run while an exception unwinds, where a second one ends the program,
// so a failure there (an unbalanced progress stack, a progress callback
// that fails) is written to the program's log and dropped.

#include <QString>

class TInt2NodeMapper;
class TqvProgress;

namespace int2node {

// Writes "<aWhat> failed while leaving a block: <aError>" to the program's
// log (Qt's warning channel: standard error, or the journal).
void LogUndoFailure(const char* aWhat, const QString& aError);

// Pushes a range on a progress object (none when aProgress is null) and
// pops it when the block ends.
class TProgressRange {
public:
  TProgressRange(TqvProgress* aProgress, const QString& aName, double aStart, double aEnd);
  ~TProgressRange();
  TProgressRange(const TProgressRange&) = delete;
  TProgressRange& operator=(const TProgressRange&) = delete;

private:
  TqvProgress* mProgress;
};

// Pushes a status line and pops it when the block ends.
class TProgressStatus {
public:
  TProgressStatus(TqvProgress* aProgress, const QString& aStatus);
  ~TProgressStatus();
  TProgressStatus(const TProgressStatus&) = delete;
  TProgressStatus& operator=(const TProgressStatus&) = delete;

private:
  TqvProgress* mProgress;
};

// Opens the engine's six connections (AllocAllConnections, which raises and
// leaves none open on failure) and closes them when the block ends.
class TConnectionLease {
public:
  explicit TConnectionLease(TInt2NodeMapper& aMapper);
  ~TConnectionLease();
  TConnectionLease(const TConnectionLease&) = delete;
  TConnectionLease& operator=(const TConnectionLease&) = delete;

private:
  TInt2NodeMapper& mMapper;
};

}  // namespace int2node
