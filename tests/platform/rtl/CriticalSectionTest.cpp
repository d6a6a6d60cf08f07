/*
 * Checks the recursive critical section. The owning thread may enter repeatedly through Acquire,
 * Enter or TryEnter and must leave as many times. Other threads stay out until every entry has
 * been left, and a thread waiting to enter sees the owner's writes. The section also works with
 * std::lock_guard.
 */
#include <platform/rtl/CriticalSection.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

// Runs aWork on another thread and returns its result.
template <typename F>
auto OnOtherThread(F aWork) {
  // launch::async forces a separate thread, so the lambda runs on a thread that does not own the
  // section. get blocks until it finishes.
  return std::async(std::launch::async, aWork).get();
}

}  // namespace

TEST(CriticalSection, OwnerReentersAndMustLeaveAsOften) {
  TCriticalSection section;
  section.Acquire();
  section.Enter();
  EXPECT_TRUE(section.TryEnter());
  EXPECT_TRUE(section.HeldByCurrentThread());
  section.Release();
  section.Leave();
  // Two of the three entries have been left, so the section is still held and another thread's
  // TryEnter fails.
  EXPECT_TRUE(section.HeldByCurrentThread());
  EXPECT_FALSE(OnOtherThread([&] { return section.TryEnter(); }));
  section.Release();
  EXPECT_FALSE(section.HeldByCurrentThread());
  // The thread that enters leaves again, so the section is not left owned by a finished thread.
  EXPECT_TRUE(OnOtherThread([&] {
    const bool entered = section.TryEnter();
    if (entered) {
      section.Leave();
    }
    return entered;
  }));
}

TEST(CriticalSection, ThreadWaitingToEnterRunsAfterTheOwnerLeaves) {
  TCriticalSection section;
  int shared = 0;
  std::promise<void> started;
  std::thread waiter;
  {
    TCriticalSectionGuard guard(section);
    waiter = std::thread([&] {
      started.set_value();
      TCriticalSectionGuard inner(section);
      shared *= 10;  // must see the owner's write
    });
    // Waiting for started ensures the waiter exists while the guard is held. Its own guard
    // therefore blocks until this scope ends, and it multiplies 7, giving 70 rather than 0.
    started.get_future().wait();
    shared = 7;
  }
  waiter.join();
  EXPECT_EQ(shared, 70);
}

TEST(CriticalSection, TwoThreadsNeverInterleaveInside) {
  TCriticalSection section;
  long counter = 0;
  const auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      // The same thread enters twice, once through std::lock_guard and once through the nested
      // guard. The read and write are split, so any overlap between the threads would lose
      // increments and miss the 2 × 20000 = 40000 total.
      std::lock_guard<TCriticalSection> lock(section);
      TCriticalSectionGuard nested(section);
      const long seen = counter;
      counter = seen + 1;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 40000);
}
