// While a query runs on SQLite (a long recursive CTE), every command of the
// menus, the tool bar, the tab bar and the running tab is given at every
// pump of its status log: each is disabled or refused with a plain word,
// and the run's result, the tabs and the program come through.

#include "BusyWindowFixture.h"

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

}  // namespace
