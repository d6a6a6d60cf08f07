#include "DERecordWorkflow.h"

// Design note. The states and the step behind each move:
//
//   NoRecord  --BeginLoad-->      Loading
//   LoadFailed--BeginLoad-->      Loading      (the user tries again)
//   Loading   --LoadSucceeded-->  Loaded
//   Loading   --LoadFailed-->     LoadFailed
//   Loading   --LoadAbandoned-->  NoRecord     (answered No to "edit it?")
//   Loaded    --BeginSend-->      Saving | Deleting
//   Saving    --SendSucceeded-->  NoRecord
//   Saving    --SendFailed-->     Loaded
//   Loaded    --Discard-->        NoRecord
//   any       --Reset-->          NoRecord
//
// Invariants:
//  1. Only Loaded lets a record be sent (CanSave, CanDelete, BeginSend).
//  2. Delete needs a record the server holds (mExists), set only by
//     LoadSucceeded and cleared on leaving Loaded for NoRecord.
//  3. A refused step changes nothing and OnChanged does not run.

QString RecordStateName(TDERecordState aState) {
  switch (aState) {
    case TDERecordState::NoRecord: return QStringLiteral("no record");
    case TDERecordState::Loading: return QStringLiteral("loading");
    case TDERecordState::LoadFailed: return QStringLiteral("load failed");
    case TDERecordState::Loaded: return QStringLiteral("loaded");
    case TDERecordState::Saving: return QStringLiteral("saving");
    case TDERecordState::Deleting: return QStringLiteral("deleting");
  }
  return QString();
}

QString TDERecordWorkflow::Reason() const {
  switch (mState) {
    case TDERecordState::NoRecord: return QStringLiteral("No record is open.");
    case TDERecordState::Loading: return QStringLiteral("The record is still loading.");
    case TDERecordState::LoadFailed:
      return QStringLiteral("The record could not be loaded, so nothing can be saved or deleted for it: ") + mLoadError;
    case TDERecordState::Loaded: return mExists ? QString() : QStringLiteral("The record is new: there is nothing to delete.");
    case TDERecordState::Saving:
    case TDERecordState::Deleting: return QStringLiteral("The record is being sent.");
  }
  return QString();
}

void TDERecordWorkflow::Require(bool aAllowed, const char* aStep) const {
  if (!aAllowed)
    throw EDERecordWorkflow(QStringLiteral("%1 is not possible while the record is %2.")
                                .arg(QLatin1String(aStep), RecordStateName(mState)));
}

void TDERecordWorkflow::Move(TDERecordState aTo) {
  mState = aTo;
  if (aTo == TDERecordState::NoRecord) mExists = false;
  if (aTo != TDERecordState::LoadFailed) mLoadError.clear();
  if (OnChanged) OnChanged();
}

void TDERecordWorkflow::BeginLoad() {
  Require(mState == TDERecordState::NoRecord || mState == TDERecordState::LoadFailed, "Loading a record");
  Move(TDERecordState::Loading);
}

void TDERecordWorkflow::LoadSucceeded(bool aExists) {
  Require(mState == TDERecordState::Loading, "Opening the loaded record");
  mExists = aExists;
  Move(TDERecordState::Loaded);
}

void TDERecordWorkflow::LoadFailed(const QString& aReason) {
  Require(mState == TDERecordState::Loading, "Failing a load");
  mLoadError = aReason;
  Move(TDERecordState::LoadFailed);
}

void TDERecordWorkflow::LoadAbandoned() {
  Require(mState == TDERecordState::Loading, "Abandoning a load");
  Move(TDERecordState::NoRecord);
}

void TDERecordWorkflow::BeginSend(bool aDelete) {
  Require(aDelete ? CanDelete() : CanSave(), aDelete ? "Deleting the record" : "Saving the record");
  Move(aDelete ? TDERecordState::Deleting : TDERecordState::Saving);
}

void TDERecordWorkflow::SendSucceeded() {
  Require(mState == TDERecordState::Saving || mState == TDERecordState::Deleting, "Finishing a send");
  Move(TDERecordState::NoRecord);
}

void TDERecordWorkflow::SendFailed() {
  Require(mState == TDERecordState::Saving || mState == TDERecordState::Deleting, "Failing a send");
  Move(TDERecordState::Loaded);
}

void TDERecordWorkflow::Discard() {
  Require(mState == TDERecordState::Loaded, "Discarding the record");
  Move(TDERecordState::NoRecord);
}

void TDERecordWorkflow::Reset() { Move(TDERecordState::NoRecord); }
