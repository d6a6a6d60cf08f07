// While a query runs on PostgreSQL, blocked on a lock that another session
// holds until the run is seen waiting for it, every command of the menus,
// the tool bar, the tab bar and the running tab is given at every pump of
// its status log: each is disabled or refused with a plain word, and the
// run's result, the tabs and the program come through.

#include "BusyWindowFixture.h"

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class MainUnitBusyPgTest : public BusyWindowTest {};

// Holds an advisory lock in a session of its own, on a thread of its own
// (the window's thread is inside the run), and lets it go once the run's
// session waits for it.
class TLockHolder {
public:
  explicit TLockHolder(qint64 aKey) : mKey(aKey) {
    std::promise<void> held;
    std::future<void> heldFuture = held.get_future();
    mThread = std::thread([this, held = std::move(held)]() mutable {
      bool told = false;
      try {
        TADOConnection session;
        session.SetConnectionString(odbctest::PgConnectionString());
        session.Open();
        session.Execute(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(mKey));
        held.set_value();
        told = true;
        // Polled: the server tells no one that a session started waiting.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!mSeenWaiting && std::chrono::steady_clock::now() < until) {
          TADODataSet waiting(&session);
          waiting.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' "
                                                "AND objid = %1 AND NOT granted")
                                     .arg(mKey));
          waiting.Open();
          mSeenWaiting = waiting.Fields(0).AsInteger() > 0;
          if (!mSeenWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        session.Execute(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(mKey));
      } catch (const std::exception& error) {
        mError = QString::fromUtf8(error.what());
        if (!told) held.set_value();
      }
    });
    heldFuture.wait();
  }
  ~TLockHolder() { Join(); }
  void Join() {
    if (mThread.joinable()) mThread.join();
  }
  bool SeenWaiting() const { return mSeenWaiting; }
  QString Error() const { return mError; }

private:
  qint64 mKey;
  std::atomic<bool> mSeenWaiting{false};
  QString mError;
  std::thread mThread;
};

TEST_F(MainUnitBusyPgTest, NoCommandReachesARunningTab) {
  if (!odbctest::HavePostgres()) return;
  odbctest::InstallDrivers();
  const qint64 key = QRandomGenerator::global()->bounded(1, 1 << 30);
  TQueryScopeMainForm& form =
      StartOnTwoTabs(odbctest::PgConnectionString(), 20,
                     u"SELECT 'slow' AS s FROM (SELECT pg_advisory_xact_lock(%1)) AS waited"_s.arg(key));
  TLockHolder lock(key);
  ASSERT_TRUE(lock.Error().isEmpty()) << lock.Error().toStdString();
  RunWhileCommanding(form);
  lock.Join();
  EXPECT_TRUE(lock.SeenWaiting()) << "the run never waited on the lock";
  EXPECT_TRUE(lock.Error().isEmpty()) << lock.Error().toStdString();
  ExpectEveryCommandRefusedOrDisabled();
  ExpectResultIntact(form);
  ExpectCommandsBackAndProgramAlive(form);
}

}  // namespace
