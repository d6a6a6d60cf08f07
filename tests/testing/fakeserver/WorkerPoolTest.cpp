// The fake server's pool of workers: none before the first connection, one
// more only for a job that finds every started worker busy, never more than
// its limit, and nothing queued lost at shutdown.

#include <testing/fakeserver/WorkerPool.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace {

using fakeserver::TWorkerPool;

// Jobs that count themselves in and wait until the test opens the gate.
class TGate {
public:
  void Pass() {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mStarted;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return mOpen; });
    ++mFinished;
    mChanged.notify_all();
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mChanged.notify_all();
  }
  // False when fewer than aCount jobs came in a minute (a hung pool, not a
  // slow machine).
  bool WaitStarted(int aCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::minutes(1), [&] { return mStarted >= aCount; });
  }
  bool WaitFinished(int aCount) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, std::chrono::minutes(1), [&] { return mFinished >= aCount; });
  }
  int Started() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mStarted;
  }
  int Finished() {
    const std::lock_guard<std::mutex> lock(mMutex);
    return mFinished;
  }

private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mOpen = false;
  int mStarted = 0;
  int mFinished = 0;
};

TEST(WorkerPoolTest, WorkersStartAsBusyJobsNeedThemUpToTheLimit) {
  TWorkerPool pool(3);
  EXPECT_EQ(pool.Workers(), 0u);
  TGate gate;
  // Five jobs that all hold their worker: three run, two wait their turn.
  for (int i = 0; i < 5; ++i) pool.Enqueue([&gate] { gate.Pass(); });
  ASSERT_TRUE(gate.WaitStarted(3));
  EXPECT_EQ(pool.Workers(), 3u);
  EXPECT_EQ(gate.Started(), 3);
  gate.Open();
  ASSERT_TRUE(gate.WaitFinished(5));
  EXPECT_EQ(pool.Workers(), 3u);
  pool.Shutdown();
  EXPECT_EQ(gate.Finished(), 5);
}

// Jobs one after another, each queued once the last one's worker waits
// again, as a window's requests come: the one worker runs them all.
TEST(WorkerPoolTest, AJobAtATimeNeedsOneWorker) {
  TWorkerPool pool(32);
  TGate gate;
  gate.Open();
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    pool.Enqueue([&gate] { gate.Pass(); });
    ASSERT_TRUE(gate.WaitFinished(i));
    // It is back waiting a moment after the job's end.
    while (pool.IdleWorkers() == 0) std::this_thread::yield();
    EXPECT_EQ(pool.Workers(), 1u);
  }
}

// Whether the shutdown comes before the queued jobs start or after, they
// all run before it returns; so does the destructor's.
TEST(WorkerPoolTest, ShutdownRunsTheQueuedJobsFirst) {
  for (const bool explicitShutdown : {true, false}) {
    SCOPED_TRACE(explicitShutdown ? "Shutdown" : "destructor");
    TGate gate;
    {
      TWorkerPool pool(1);
      for (int i = 0; i < 4; ++i) pool.Enqueue([&gate] { gate.Pass(); });
      ASSERT_TRUE(gate.WaitStarted(1));
      std::thread opener([&gate] { gate.Open(); });
      if (explicitShutdown) {
        pool.Shutdown();
        EXPECT_EQ(gate.Finished(), 4);
        EXPECT_EQ(pool.Workers(), 0u);
      }
      opener.join();
    }
    EXPECT_EQ(gate.Finished(), 4);
  }
}

}  // namespace
