// The record workflow's states without a window: which steps each state
// allows, what Save and Delete may do there, and that a refused step
// changes nothing. The window's buttons follow these answers.

#include <dataentry/DERecordWorkflow.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>


namespace {

using TStep = std::function<void(TDERecordWorkflow&)>;

// Each step wraps one workflow call so that cases can list them as data. kLoadedExisting and
// kLoadedNew differ only in LoadSucceeded's flag, which the table shows decides whether CanDelete
// can turn true.
const TStep kLoad = [](TDERecordWorkflow& aFlow) { aFlow.BeginLoad(); };
const TStep kLoadedExisting = [](TDERecordWorkflow& aFlow) { aFlow.LoadSucceeded(true); };
const TStep kLoadedNew = [](TDERecordWorkflow& aFlow) { aFlow.LoadSucceeded(false); };
// ObserverAndReason checks that Reason holds this same text after a failed load.
const TStep kLoadFails = [](TDERecordWorkflow& aFlow) { aFlow.LoadFailed(QStringLiteral("Transient database error")); };
const TStep kAbandon = [](TDERecordWorkflow& aFlow) { aFlow.LoadAbandoned(); };
// Save and Delete share BeginSend; true selects delete, which ObserverAndReason shows passing
// through Deleting instead of Saving.
const TStep kSave = [](TDERecordWorkflow& aFlow) { aFlow.BeginSend(false); };
const TStep kDelete = [](TDERecordWorkflow& aFlow) { aFlow.BeginSend(true); };
const TStep kSent = [](TDERecordWorkflow& aFlow) { aFlow.SendSucceeded(); };
const TStep kSendFails = [](TDERecordWorkflow& aFlow) { aFlow.SendFailed(); };
const TStep kDiscard = [](TDERecordWorkflow& aFlow) { aFlow.Discard(); };
const TStep kReset = [](TDERecordWorkflow& aFlow) { aFlow.Reset(); };

// Each case walks the steps that must succeed, then tries one that must be
// refused (or none), and checks where it stands.
TEST(DERecordWorkflowTest, StateTable) {
  struct TCase {
    const char* Name;
    std::vector<TStep> Steps;
    // An empty std::function tests false, so a case with {} here skips the whole refusal block.
    TStep Refused;  // empty: none
    TDERecordState State;
    // The expected answers after all steps and any refusal. Every case expecting both true also
    // expects an empty Reason, and any other pair a non-empty one.
    bool CanSave, CanDelete;
  };
  const TCase cases[] = {
      {"at first nothing can be sent", {}, kSave, TDERecordState::NoRecord, false, false},
      {"an existing record loads", {kLoad, kLoadedExisting}, {}, TDERecordState::Loaded, true, true},
      {"a new record has nothing to delete", {kLoad, kLoadedNew}, kDelete, TDERecordState::Loaded, true, false},
      {"a failed load cannot be saved", {kLoad, kLoadFails}, kSave, TDERecordState::LoadFailed, false, false},
      {"a failed load cannot be deleted", {kLoad, kLoadFails}, kDelete, TDERecordState::LoadFailed, false, false},
      {"a failed load has no send to finish", {kLoad, kLoadFails}, kSent, TDERecordState::LoadFailed, false, false},
      {"after a failed load the user tries again", {kLoad, kLoadFails, kLoad, kLoadedExisting}, {}, TDERecordState::Loaded,
       true, true},
      {"no load while loading", {kLoad}, kLoad, TDERecordState::Loading, false, false},
      {"no save while loading", {kLoad}, kSave, TDERecordState::Loading, false, false},
      {"a refused offer to edit leaves no record", {kLoad, kAbandon}, kSave, TDERecordState::NoRecord, false, false},
      {"no second send while saving", {kLoad, kLoadedExisting, kSave}, kDelete, TDERecordState::Saving, false, false},
      {"a failed save keeps the record open", {kLoad, kLoadedExisting, kSave, kSendFails}, {}, TDERecordState::Loaded,
       true, true},
      {"a failed delete keeps the record open", {kLoad, kLoadedExisting, kDelete, kSendFails}, {}, TDERecordState::Loaded,
       true, true},
      {"a save closes the record", {kLoad, kLoadedExisting, kSave, kSent}, kDelete, TDERecordState::NoRecord, false, false},
      {"a discard closes the record", {kLoad, kLoadedExisting, kDiscard}, kDiscard, TDERecordState::NoRecord, false,
       false},
      {"a reset closes any state", {kLoad, kLoadFails, kReset}, kSendFails, TDERecordState::NoRecord, false, false},
      {"a load needs no record open", {kLoad, kLoadedExisting}, kLoad, TDERecordState::Loaded, true, true},
  };
  // A fresh workflow for each case, so no state leaks between rows; the trace labels any failure
  // with the case name.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDERecordWorkflow flow;
    // ASSERT_NO_THROW returns from the test body, so a throwing setup step stops this case and
    // every case after it.
    for (const TStep& step : c.Steps) ASSERT_NO_THROW(step(flow));
    if (c.Refused) {
      int changes = 0;
      // The observer is attached only after setup, so it counts just what the refused call
      // notifies. The refused call must throw EDERecordWorkflow and leave both the state and the
      // count as they were.
      flow.OnChanged = [&changes] { ++changes; };
      const TDERecordState before = flow.State();
      EXPECT_THROW(c.Refused(flow), EDERecordWorkflow);
      EXPECT_EQ(flow.State(), before);
      EXPECT_EQ(changes, 0);
    }
    // The state name makes a mismatch readable in the output instead of a bare enum value.
    EXPECT_EQ(flow.State(), c.State) << RecordStateName(flow.State()).toStdString();
    EXPECT_EQ(flow.CanSave(), c.CanSave);
    EXPECT_EQ(flow.CanDelete(), c.CanDelete);
    // A refusal always has a reason to show.
    EXPECT_EQ(flow.Reason().isEmpty(), c.CanSave && c.CanDelete);
  }
}

// The window learns of every change; a failed load keeps the server's
// reason for the user until the next load.
TEST(DERecordWorkflowTest, ObserverAndReason) {
  TDERecordWorkflow flow;
  std::vector<TDERecordState> seen;
  // Records the state at each notification. Six calls give exactly six entries, so each accepted
  // step notifies once, after its state change.
  flow.OnChanged = [&] { seen.push_back(flow.State()); };
  flow.BeginLoad();
  flow.LoadFailed(QStringLiteral("Transient database error"));
  EXPECT_TRUE(flow.Reason().contains(QStringLiteral("Transient database error"))) << flow.Reason().toStdString();
  // A new load drops the earlier failure's reason at once, before the load finishes.
  flow.BeginLoad();
  EXPECT_FALSE(flow.Reason().contains(QStringLiteral("Transient database error")));
  flow.LoadSucceeded(true);
  flow.BeginSend(true);
  flow.SendSucceeded();
  // A delete passes through Deleting, and its success ends in NoRecord, just as a save does.
  EXPECT_EQ(seen, (std::vector<TDERecordState>{TDERecordState::Loading, TDERecordState::LoadFailed,
                                               TDERecordState::Loading, TDERecordState::Loaded,
                                               TDERecordState::Deleting, TDERecordState::NoRecord}));
  // The next record starts without the last one's existence.
  flow.BeginLoad();
  flow.LoadSucceeded(false);
  // The new record was loaded with LoadSucceeded(false), so nothing carried over from the deleted
  // record can make it deletable.
  EXPECT_FALSE(flow.CanDelete());
}

}  // namespace
