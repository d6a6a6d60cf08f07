#include "ReadAhead.h"

namespace odbc {

TReadAhead::TReadAhead(TADOConnection::Impl& aConnection) : mConnection(aConnection) {}

TReadAhead::~TReadAhead() {
  Drop();
  if (!mThread.joinable()) return;
  {
    std::lock_guard lock(mLock);
    mStop = true;
  }
  mWake.notify_all();
  mThread.join();
}

void TReadAhead::Start(std::function<void()> aRead) {
  Q_ASSERT(!mStarted);
  mConnection.Self.WaitForAsync();
  mOutcome = TADOConnection::Impl::TAsyncOutcome();
  mError = nullptr;
  if (!mThread.joinable()) mThread = std::thread([this] { Run(); });
  {
    std::lock_guard lock(mLock);
    mRead = std::move(aRead);
  }
  mStarted = true;
  mRegistered = true;
  mConnection.ReadAhead = this;
  mWake.notify_all();
}

void TReadAhead::Run() {
  TADOConnection::Impl::WorkerConnection = &mConnection;
  TADOConnection::Impl::WorkerOutcome = &mOutcome;
  std::unique_lock lock(mLock);
  for (;;) {
    mWake.wait(lock, [this] { return mStop || mRead; });
    if (mStop) return;
    lock.unlock();
    try {
      mRead();
    } catch (...) {
      mError = std::current_exception();
    }
    lock.lock();
    mRead = nullptr;
    mWake.notify_all();
  }
}

void TReadAhead::Settle() {
  if (!mRegistered) return;
  {
    std::unique_lock lock(mLock);
    mWake.wait(lock, [this] { return !mRead; });
  }
  mRegistered = false;
  if (mConnection.ReadAhead == this) mConnection.ReadAhead = nullptr;
}

void TReadAhead::Finish() {
  Settle();
  if (!mStarted) return;
  mStarted = false;
  const TADOConnection::Impl::TAsyncOutcome outcome = std::move(mOutcome);
  mOutcome = TADOConnection::Impl::TAsyncOutcome();
  std::exception_ptr error = std::exchange(mError, nullptr);
  TADOConnection& self = mConnection.Self;
  for (const TADOErrors& messages : outcome.InfoMessages)
    if (self.OnInfoMessage) self.OnInfoMessage(self, messages);
  if (outcome.Errors) mConnection.Errors = *outcome.Errors;
  if (error) std::rethrow_exception(error);
}

void TReadAhead::Drop() {
  Settle();
  mStarted = false;
  mOutcome = TADOConnection::Impl::TAsyncOutcome();
  mError = nullptr;
}

}  // namespace odbc
