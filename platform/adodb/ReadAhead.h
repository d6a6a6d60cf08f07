#pragma once

// Private to platform/adodb, like OdbcPrivate.h.

#include "OdbcPrivate.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace odbc {

// Runs the next read of a server-side result on a thread of its own while
// the caller walks the rows read before: the driver's work and the server's
// turn around a cursor then overlap the caller's, where otherwise each
// waits for the other. At most one read is in flight per connection: it is
// registered as the connection's ReadAhead until it is settled, and every
// other use of the connection settles it first (WaitForAsync), so the
// handles are never used from two threads at once. What the read reports
// (info messages, the errors of a failure) is kept, as ExecuteAsync keeps
// it, and handed over on the caller's thread by Finish, where the read
// would have run without this.
class TReadAhead {
public:
  explicit TReadAhead(TADOConnection::Impl& aConnection);
  // Waits for a read in flight and drops what it found.
  ~TReadAhead();
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // Settles whatever else runs on the connection (its handlers may run
  // here), then starts aRead on the worker. Nothing may be started while a
  // read is held (HasRead).
  void Start(std::function<void()> aRead);
  // A read started and not yet finished, in flight or settled.
  bool HasRead() const { return mStarted; }
  // The read still holds the connection: nothing else may use its handles.
  bool InFlight() const { return mRegistered; }
  // Waits for the read in flight; what it found stays for Finish.
  void Settle();
  // Settles, then reports as the read would have on this thread: its info
  // messages to OnInfoMessage and, when it failed, its errors to Errors and
  // its exception raised here.
  void Finish();
  // Settles and forgets the read and what it reported.
  void Drop();

private:
  void Run();

  TADOConnection::Impl& mConnection;
  bool mStarted = false;     // caller's thread only
  bool mRegistered = false;  // caller's thread only: mConnection.ReadAhead is this
  std::mutex mLock;
  std::condition_variable mWake;
  std::function<void()> mRead;  // under mLock: the read to run, until it ends
  bool mStop = false;           // under mLock
  // Written by the worker while a read runs, read after Settle.
  TADOConnection::Impl::TAsyncOutcome mOutcome;
  std::exception_ptr mError;
  std::thread mThread;  // started with the first read
};

}  // namespace odbc
