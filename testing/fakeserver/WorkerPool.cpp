#include <testing/fakeserver/WorkerPool.h>

#include <algorithm>
#include <utility>

namespace fakeserver {

TWorkerPool::TWorkerPool(std::size_t aMaxWorkers) : mMaxWorkers(std::max<std::size_t>(1, aMaxWorkers)) {}

TWorkerPool::~TWorkerPool() { Shutdown(); }

void TWorkerPool::Enqueue(std::function<void()> aJob) {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mJobs.push_back(std::move(aJob));
    // Each idle worker takes one of the queued jobs; a job left over starts
    // a worker of its own while there is room for one.
    if (mJobs.size() > mIdle && mThreads.size() < mMaxWorkers) mThreads.emplace_back([this] { Work(); });
  }
  mReady.notify_one();
}

void TWorkerPool::Shutdown() {
  std::vector<std::thread> threads;
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    mShutdown = true;
    threads.swap(mThreads);
  }
  mReady.notify_all();
  for (std::thread& thread : threads) thread.join();
}

std::size_t TWorkerPool::Workers() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mThreads.size();
}

std::size_t TWorkerPool::IdleWorkers() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  return mIdle;
}

void TWorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    ++mIdle;
    mReady.wait(lock, [this] { return !mJobs.empty() || mShutdown; });
    --mIdle;
    if (mJobs.empty()) return;  // shut down, nothing left to run
    std::function<void()> job = std::move(mJobs.front());
    mJobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace fakeserver
