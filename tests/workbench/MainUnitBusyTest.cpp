// While a query runs on SQLite (a long recursive CTE), every command of the
// menus, the tool bar, the tab bar and the running tab is given at every
// pump of its status log: each is disabled or refused with a plain word,
// and the run's result, the tabs and the program come through. A log line
// written with no work running pumps the same way and refuses the same.

#include "BusyWindowFixture.h"

#include <workbench/QueryLog.h>
#include <workbench/ui/QueryFrameU.h>

#include <QAction>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class MainUnitBusyTest : public BusyWindowTest {};

TEST_F(MainUnitBusyTest, NoCommandReachesARunningTab) {
  odbctest::InstallDrivers();
  const QString database = odbctest::NewSqliteFile();
  TQueryScopeMainForm& form = StartOnTwoTabs(
      odbctest::SqliteConnectionString(database), 21,
      u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500000)\n"
      "SELECT 'slow' AS s, COUNT(*) AS n FROM c"_s);
  RunWhileCommanding(form);
  ExpectEveryCommandRefusedOrDisabled();
  ExpectResultIntact(form);
  ExpectCommandsBackAndProgramAlive(form);
}

// The tab bar alone: another tab chosen during the run would close the
// connection the run reads from, and its result would be lost.
TEST_F(MainUnitBusyTest, AnotherTabChosenDuringTheRunKeepsItsResult) {
  odbctest::InstallDrivers();
  mTabBarOnly = true;
  TQueryScopeMainForm& form = StartOnTwoTabs(odbctest::SqliteConnectionString(odbctest::NewSqliteFile()), 21,
                                             u"SELECT 'slow' AS s"_s);
  RunWhileCommanding(form);
  ExpectEveryCommandRefusedOrDisabled();
  ExpectResultIntact(form);
}

// A log line written with no work running pumps events too: a command
// that arrives in that pump is refused like one that arrives during a run,
// so a command never runs inside a log line of the tab.
TEST_F(MainUnitBusyTest, ACommandArrivingInALogLinesPumpIsRefused) {
  odbctest::InstallDrivers();
  TQueryScopeMainForm& form = StartOnTwoTabs(odbctest::SqliteConnectionString(odbctest::NewSqliteFile()), 21,
                                             u"SELECT 'slow' AS s"_s);
  TQueryFrame* tab = form.ActiveQueryFrame();
  const size_t shown = mPrompts.Shown().size();
  bool arrived = false;
  QTimer::singleShot(0, &form, [&] {
    arrived = true;
    form.findChild<QAction*>(u"New1"_s)->trigger();
  });
  tab->LogStatus(u"a line"_s, false, clGreen);
  ASSERT_TRUE(arrived) << "the command did not arrive in the pump";
  ASSERT_EQ(mPrompts.Shown().size(), shown + 1) << mPrompts.Texts().join(u'|').toStdString();
  EXPECT_EQ(mPrompts.Shown().back().Text, u"Query tab \"Slow\" is busy; wait until its current work has finished."_s);
  EXPECT_EQ(form.QueryFrameCount(), 2);
  EXPECT_EQ(form.ActiveQueryFrame(), tab);
  EXPECT_EQ(form.CurrentAppState(), mProject);
}

}  // namespace
