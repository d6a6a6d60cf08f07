#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fakeserver {

// The threads that answer a server's connections, started as connections
// need them: a job that finds no idle worker starts one, up to aMaxWorkers;
// beyond that, jobs wait in order for the first free worker. A worker, once
// started, stays until Shutdown. Most servers answer one client at a time
// and so run one or two workers; starting every worker with each server
// cost a test more than its requests did (a thread's start and end are dear
// under the sanitizers), and a server of many clients still gets them all.
class TWorkerPool {
public:
  explicit TWorkerPool(std::size_t aMaxWorkers);
  // Shuts down first when Shutdown was not called.
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Not after Shutdown.
  void Enqueue(std::function<void()> aJob);
  // Runs the jobs still queued, then joins every worker.
  void Shutdown();
  // The workers started so far (none once shut down).
  std::size_t Workers() const;
  // Of those, the ones waiting for a job.
  std::size_t IdleWorkers() const;

private:
  void Work();

  const std::size_t mMaxWorkers;
  mutable std::mutex mMutex;
  std::condition_variable mReady;
  std::deque<std::function<void()>> mJobs;
  std::vector<std::thread> mThreads;
  std::size_t mIdle = 0;  // workers waiting for a job
  bool mShutdown = false;
};

}  // namespace fakeserver
