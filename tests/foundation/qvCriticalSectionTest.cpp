#include <foundation/qvCriticalSection.h>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <thread>

#include <tests/support/QtPrinters.h>

namespace {

TEST(qvCriticalSection, NamesAndLocking) {
  TqvCriticalSection lock(QStringLiteral("UniqueFileName"));
  EXPECT_EQ(lock.DebugName(), QStringLiteral("UniqueFileName"));
  EXPECT_EQ(lock.ClassName(), QStringLiteral("TqvCriticalSection"));
  const auto named = TqvCriticalSection::CreateFmt(QStringLiteral("qvHashTable:%s"), {QStringLiteral("TStreets")});
  EXPECT_EQ(named->DebugName(), QStringLiteral("qvHashTable:TStreets"));

  // Recursive for its holder, exclusive against other threads.
  lock.Acquire();
  lock.Acquire();
  bool other = true;
  std::thread([&] { other = lock.TryEnter(); }).join();
  EXPECT_FALSE(other);
  lock.Release();
  lock.Release();
  std::thread([&] {
    other = lock.TryEnter();
    if (other) lock.Release();
  }).join();
  EXPECT_TRUE(other);
}

TEST(qvCriticalSection, FileModeIsSavedAndRestored) {
  SetFileMode(2);
  TqvFileMode outer;
  outer.AcquireShareDenyWrite();
  EXPECT_EQ(FileMode(), 32);
  {
    TqvFileMode inner;
    inner.AcquireShareDenyNone();
    EXPECT_EQ(FileMode(), 64);
    inner.Release();
  }
  EXPECT_EQ(FileMode(), 32);
  outer.Release();
  EXPECT_EQ(FileMode(), 2);

  const struct {
    void (TqvFileMode::*acquire)();
    int mode;
  } cases[] = {{&TqvFileMode::AcquireShareCompat, 0},
               {&TqvFileMode::AcquireShareExclusive, 16},
               {&TqvFileMode::AcquireShareDenyWrite, 32},
               {&TqvFileMode::AcquireShareDenyRead, 48},
               {&TqvFileMode::AcquireShareDenyNone, 64}};
  for (const auto& c : cases) {
    TqvFileMode guard;
    (guard.*c.acquire)();
    EXPECT_EQ(FileMode(), c.mode);
    guard.Release();
    EXPECT_EQ(FileMode(), 2);
  }
}

}  // namespace
