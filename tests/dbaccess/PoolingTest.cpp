#include <dbaccess/Pooling.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>
#include <set>
#include <thread>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// A pooled object that knows whether a borrower holds it and whether it has
// been destroyed, so tests can prove no borrower ever holds a dead object.
class TPooled : public TObject {
public:
  explicit TPooled(int aId) : Id(aId) {}
  int Id;
  std::atomic<bool> Held{false};
};

// Counts what the pool makes and destroys; a destroy of a held object is a
// fault the tests look for.
struct Events {
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> destroyedWhileHeld{0};
  int failCreateAt = -1;  // the create call (0-based) that raises

  void Attach(TObjectPool& aPool) {
    aPool.SetOnCreateObject([this](TObjectPool&, std::unique_ptr<TObject>& aObject) {
      const int n = created.load();
      if (n == failCreateAt) throw Exception(QStringLiteral("cannot make"));
      aObject = std::make_unique<TPooled>(n);
      ++created;
    });
    aPool.SetOnDestroyObject([this](TObjectPool&, std::unique_ptr<TObject>& aObject) {
      if (static_cast<TPooled*>(aObject.get())->Held) ++destroyedWhileHeld;
      ++destroyed;
    });
  }
};

template <typename E>
QString MessageOf(const std::function<void()>& aAction) {
  try {
    aAction();
  } catch (const E& e) {
    return e.Message();
  }
  return QStringLiteral("(no exception)");
}

TEST(ObjectPool, StartNeedsBothEventsAndLeavesPoolInactiveWithoutThem) {
  TObjectPool pool;
  Events events;
  pool.SetOnCreateObject([&](TObjectPool&, std::unique_ptr<TObject>& o) {
    o = std::make_unique<TPooled>(0);
    ++events.created;
  });
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Start(true); }),
            QStringLiteral("There must be an OnDestroyObject event before calling Start"));
  EXPECT_FALSE(pool.Active());
  EXPECT_EQ(events.created, 0);

  TObjectPool noCreate;
  noCreate.SetOnDestroyObject([](TObjectPool&, std::unique_ptr<TObject>&) {});
  EXPECT_EQ(MessageOf<Exception>([&] { noCreate.Start(true); }),
            QStringLiteral("There must be an OnCreateObject event before calling Start"));
  EXPECT_FALSE(noCreate.Active());
}

TEST(ObjectPool, StartOnActivePoolIsRefusedAndMakesNothing) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.Start(true);
  TObject* lent = pool.Acquire();
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Start(false); }),
            QStringLiteral("Cannot start an object pool that is already active"));
  EXPECT_EQ(events.created, 20);
  EXPECT_EQ(events.destroyed, 0);
  EXPECT_EQ(pool.UsageCount(), 1);
  EXPECT_TRUE(pool.RaiseExceptions());
  pool.Release(lent);
}

TEST(ObjectPool, FailedCreateDuringStartDestroysWhatWasMade) {
  TObjectPool pool;
  Events events;
  events.failCreateAt = 3;
  events.Attach(pool);
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Start(true); }), QStringLiteral("cannot make"));
  EXPECT_FALSE(pool.Active());
  EXPECT_EQ(events.created, 3);
  EXPECT_EQ(events.destroyed, 3);
}

TEST(ObjectPool, AcquireBeforeStartAborts) {
  TObjectPool pool;
  EXPECT_EQ(MessageOf<EAbort>([&] { pool.Acquire(); }),
            QStringLiteral("Cannot acquire an object before calling Start"));
  pool.SetRaiseExceptions(false);
  EXPECT_EQ(pool.Acquire(), nullptr);
}

TEST(ObjectPool, LendsLowestFreeObjectAndCountsLoans) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.SetPoolSize(3);
  pool.Start(true);
  auto* a = static_cast<TPooled*>(pool.Acquire());
  auto* b = static_cast<TPooled*>(pool.Acquire());
  auto* c = static_cast<TPooled*>(pool.Acquire());
  EXPECT_EQ(a->Id, 0);
  EXPECT_EQ(b->Id, 1);
  EXPECT_EQ(c->Id, 2);
  EXPECT_EQ(pool.UsageCount(), 3);
  pool.Release(b);
  EXPECT_EQ(pool.UsageCount(), 2);
  EXPECT_EQ(pool.Acquire(), b);
  // Giving the same loan back twice counts once.
  pool.Release(a);
  pool.Release(a);
  EXPECT_EQ(pool.UsageCount(), 2);
  pool.Release(b);
  pool.Release(c);
}

TEST(ObjectPool, ExhaustionWithAndWithoutAutoGrow) {
  struct Case {
    const char* name;
    bool autoGrow;
    int objectsLent;  // before the first failure
  };
  // The growth limit lets the pool hold GrowToSize + 1 objects.
  for (const Case c : {Case{"fixed", false, 20}, Case{"auto grow", true, 21}}) {
    SCOPED_TRACE(c.name);
    TObjectPool pool;
    Events events;
    events.Attach(pool);
    pool.SetAutoGrow(c.autoGrow);
    pool.Start(false);
    std::set<TObject*> lent;
    for (int i = 0; i < c.objectsLent; ++i) lent.insert(pool.Acquire());
    EXPECT_EQ(lent.size(), static_cast<std::size_t>(c.objectsLent));
    EXPECT_EQ(lent.count(nullptr), 0u);
    EXPECT_EQ(pool.Acquire(), nullptr);
    EXPECT_EQ(pool.UsageCount(), c.objectsLent);
    EXPECT_EQ(pool.PoolSize(), c.objectsLent);
    EXPECT_EQ(events.created, c.objectsLent);

    pool.SetRaiseExceptions(true);
    EXPECT_EQ(MessageOf<Exception>([&] { pool.Acquire(); }),
              QStringLiteral("There are no available objects in the pool"));
    EXPECT_EQ(pool.UsageCount(), c.objectsLent);
    for (TObject* o : lent) pool.Release(o);
  }
}

TEST(ObjectPool, ReleaseFailures) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  TPooled stranger(99);
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Release(&stranger); }),
            QStringLiteral("Cannot release an object before calling Start"));

  pool.SetPoolSize(2);
  pool.Start(true);
  TObject* lent = pool.Acquire();
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Release(&stranger); }),
            QStringLiteral("Cannot release an object that is not in the pool"));
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Release(nullptr); }),
            QStringLiteral("Cannot release an object before calling Start"));
  EXPECT_EQ(pool.UsageCount(), 1);

  pool.SetRaiseExceptions(false);
  pool.Release(&stranger);
  pool.Release(nullptr);
  EXPECT_EQ(pool.UsageCount(), 1);
  pool.Release(lent);
  EXPECT_EQ(pool.UsageCount(), 0);
}

TEST(ObjectPool, StopWithNothingLentDestroysAllAndPoolCanRestart) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.Start(false);
  pool.Release(pool.Acquire());
  pool.Stop();
  EXPECT_FALSE(pool.Active());
  EXPECT_EQ(events.destroyed, 20);
  EXPECT_TRUE(pool.RaiseExceptions());

  pool.Start(true);
  EXPECT_EQ(events.created, 40);
  TObject* lent = pool.Acquire();
  EXPECT_NE(lent, nullptr);
  pool.Release(lent);
}

TEST(ObjectPool, ObjectLentAtStopIsDestroyedWhenItComesBack) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.SetPoolSize(3);
  pool.SetStopWaitMs(0);
  pool.Start(true);
  auto* held = static_cast<TPooled*>(pool.Acquire());
  held->Held = true;

  pool.Stop();
  EXPECT_FALSE(pool.Active());
  EXPECT_EQ(events.destroyed, 2);
  EXPECT_EQ(pool.UsageCount(), 0);
  // The borrower still holds a live object, even across a restart.
  pool.Start(true);
  EXPECT_EQ(held->Id, 0);
  EXPECT_EQ(pool.UsageCount(), 0);

  held->Held = false;
  pool.Release(held);
  EXPECT_EQ(events.destroyed, 3);
  EXPECT_EQ(events.destroyedWhileHeld, 0);
  EXPECT_EQ(pool.UsageCount(), 0);
  // Its slot is gone: a second release is a foreign object now.
  EXPECT_EQ(MessageOf<Exception>([&] { pool.Release(held); }),
            QStringLiteral("Cannot release an object that is not in the pool"));
}

TEST(ObjectPool, StopWaitsForAnObjectReturnedMeanwhile) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.SetPoolSize(2);
  pool.Start(true);
  TObject* lent = pool.Acquire();

  // The borrower gives its object back only once Stop has begun waiting
  // (Stop ends lending and starts waiting in one locked step).
  std::thread borrower([&] {
    while (pool.Active()) std::this_thread::yield();
    pool.Release(lent);
  });
  pool.Stop();
  borrower.join();
  EXPECT_EQ(events.destroyed, 2);
  EXPECT_EQ(pool.UsageCount(), 0);
}

TEST(ObjectPool, EightThreadsNeverShareAnObject) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.SetPoolSize(4);
  pool.SetAutoGrow(true);
  pool.SetGrowToSize(6);
  pool.Start(false);

  std::atomic<int> shared{0};
  std::atomic<int> loans{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto* o = static_cast<TPooled*>(pool.Acquire());
        if (!o) continue;
        if (o->Held.exchange(true)) ++shared;
        ++loans;
        o->Held = false;
        pool.Release(o);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 0);
  EXPECT_GT(loans, 0);
  EXPECT_EQ(pool.UsageCount(), 0);
  EXPECT_LE(events.created, 7);
  pool.Stop();
  EXPECT_EQ(events.destroyed, events.created.load());
}

TEST(ObjectPool, StopUnderEightBorrowersNeverDestroysAHeldObject) {
  TObjectPool pool;
  Events events;
  events.Attach(pool);
  pool.SetPoolSize(4);
  pool.SetStopWaitMs(0);
  pool.Start(false);

  std::atomic<int> loans{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (;;) {
        TPooled* o = nullptr;
        try {
          o = static_cast<TPooled*>(pool.Acquire());
        } catch (const EAbort&) {
          return;  // the pool stopped
        }
        if (!o) continue;
        o->Held = true;
        ++loans;
        o->Held = false;
        pool.Release(o);
      }
    });
  }
  while (loans < 1000) std::this_thread::yield();
  pool.Stop();
  for (auto& t : threads) t.join();
  EXPECT_EQ(events.destroyedWhileHeld, 0);
  EXPECT_EQ(events.created, 4);
  EXPECT_EQ(events.destroyed, 4);
}

}  // namespace
