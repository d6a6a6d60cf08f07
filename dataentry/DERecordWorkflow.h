#pragma once

#include <foundation/qvExceptions.h>

#include <QString>

#include <functional>

QV_DECLARE_EXCEPTION(EDERecordWorkflow, EqvException)

// Where the main window stands with the record it shows. Only a record
// that was loaded from the server may be sent back: a save or delete of a
// record whose load failed would send the key with every other field empty.
enum class TDERecordState {
  NoRecord,    // logged out, or the record chooser is up
  Loading,     // LoadDERecord is under way
  LoadFailed,  // the server refused the load: nothing may be sent
  Loaded,      // the entry form shows the record
  Saving,      // SaveDERecord with the record is under way
  Deleting,    // SaveDERecord with every write flag false is under way
};

// The name of a state, for messages and test output.
QString RecordStateName(TDERecordState aState);

// The record workflow's state, kept apart from the window that shows it.
// Each method is one step of the workflow; a step that does not fit the
// current state raises EDERecordWorkflow and leaves the state as it was
// (see the table atop DERecordWorkflow.cpp). OnChanged runs after every
// change of state, so that the window can enable its buttons.
class TDERecordWorkflow {
public:
  TDERecordState State() const { return mState; }
  // Whether the loaded record exists on the server (Delete needs one).
  bool Exists() const { return mExists; }

  bool CanSave() const { return mState == TDERecordState::Loaded; }
  bool CanDelete() const { return mState == TDERecordState::Loaded && mExists; }
  bool CanDiscard() const { return mState == TDERecordState::Loaded; }
  // Why Save and Delete are refused now; empty while they are allowed.
  QString Reason() const;

  // NoRecord or LoadFailed -> Loading.
  void BeginLoad();
  // Loading -> Loaded; aExists: the server holds the record.
  void LoadSucceeded(bool aExists);
  // Loading -> LoadFailed, keeping the server's reason.
  void LoadFailed(const QString& aReason);
  // Loading -> NoRecord: the user chose not to open what was loaded.
  void LoadAbandoned();
  // Loaded -> Saving or Deleting (aDelete).
  void BeginSend(bool aDelete);
  // Saving or Deleting -> NoRecord.
  void SendSucceeded();
  // Saving or Deleting -> Loaded: the record stays open with its values.
  void SendFailed();
  // Loaded -> NoRecord.
  void Discard();
  // Any state -> NoRecord (logout, a failure while building the form).
  void Reset();

  std::function<void()> OnChanged;

private:
  void Move(TDERecordState aTo);
  void Require(bool aAllowed, const char* aStep) const;

  TDERecordState mState = TDERecordState::NoRecord;
  bool mExists = false;
  QString mLoadError;
};
