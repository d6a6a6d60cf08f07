#pragma once

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

// One blocking call (a network request the user did not ask for, such as a
// server ping) on a thread of its own, so that the window it serves never
// waits for it. Its result comes back to a receiver object on the
// receiver's thread through the event loop; a receiver that is gone by then
// gets nothing.
//
// The work receives an abort flag. Destroying the TBackgroundCall (or
// the receiver that owns it going away) sets the flag and waits for the
// thread, so the work must pass the flag on to what blocks (see
// http::TRequest::Abort) and must not raise. The receiver must own the
// TBackgroundCall (or outlive it): a result posted to a receiver that is
// then destroyed is dropped with its other pending events.
class TBackgroundCall {
public:
  TBackgroundCall() = default;
  ~TBackgroundCall() { Stop(); }
  TBackgroundCall(const TBackgroundCall&) = delete;
  TBackgroundCall& operator=(const TBackgroundCall&) = delete;

  // Runs aWork on a new thread and then aDone(result) on aReceiver's thread.
  // Refused (false) while an earlier call still runs.
  template <typename TResult>
  bool Start(QObject* aReceiver, std::function<TResult(const std::atomic<bool>& aAbort)> aWork,
             std::function<void(const TResult&)> aDone) {
    if (mRunning) return false;
    if (mThread.joinable()) mThread.join();
    mAbort = false;
    mRunning = true;
    mThread = std::thread([this, receiver = aReceiver, work = std::move(aWork), done = std::move(aDone)] {
      TResult result = work(mAbort);
      // The flag drops first: a receiver that starts the next call as soon
      // as this result arrives must not be refused. The next Start joins
      // this thread, so its result cannot overtake this one.
      mRunning = false;
      if (!mAbort)
        QMetaObject::invokeMethod(receiver, [done, result] { done(result); }, Qt::QueuedConnection);
    });
    return true;
  }

  bool Running() const { return mRunning; }

  // Asks a running call to end and waits for its thread; its result is not
  // delivered.
  void Stop() {
    mAbort = true;
    if (mThread.joinable()) mThread.join();
  }

private:
  std::atomic<bool> mAbort{false};
  std::atomic<bool> mRunning{false};
  std::thread mThread;
};
