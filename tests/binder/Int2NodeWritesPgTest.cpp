#include "Int2NodeWritesCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, Int2NodeWritesDb, ::testing::Values(TDbKind::Postgres), odbctest::DbKindName);

// A statement the server refuses inside a list: the PostgreSQL driver
// rolls back only that statement, so the later crashes are written and
// logged as usual, and the list is still rolled back whole.
TEST(Int2NodeWritesPg, AFailedStatementAbortsTheRestOfTheList) {
  TBinderDb db(TDbKind::Postgres);
  if (!db.Ready()) return;
  TMapperSettings settings;
  db.LoadConfig("ConfigB.xml", settings);
  auto mapper = std::make_unique<TInt2NodeMapper>(settings);
  mapper->AllocAllConnections();
  bool cancelled = false;
  mapper->ReFillAllNodesList(nullptr, cancelled);
  mapper->ReFillAllIntsList(false, nullptr, cancelled);
  TIntItem& source = mapper->Intersection(mapper->IndexOfInt("OAK AVE & O'NEIL ST"));
  const TInt2NodeStats before = mapper->Stats();
  auto crashes = mapper->AllocCrashesFromInt(source, TNodeQueryType::NullOnly);
  // Too long for crash_nodes.case_id: its insert fails on the server.
  crashes.insert(crashes.begin(), Crash("C-0123456789012345678901", "O'NEIL ST", "OAK AVE"));
  TLog log;
  TTrimmedStreetsCache cache;
  EXPECT_EQ(mapper->AssignListOfCrashes(crashes, mapper->Node(mapper->IndexOfNode("O'NEIL ST / OAK AVE")), source,
                                        cache, log.Stream),
            0);
  const QStringList failures = log.Lines().filter("FAILED: ");
  ASSERT_EQ(failures.size(), 1) << log.Lines().join('\n').toStdString();
  EXPECT_TRUE(failures[0].contains("Insert mapping failed")) << failures[0].toStdString();
  EXPECT_EQ(log.Lines().filter("Preparing to INSERT mapping").size(), 3);
  EXPECT_TRUE(mapper->Stats() == before);
  EXPECT_EQ(source.UnMatchedCount, 2);
  TADOConnection connection;
  db.Connect(connection);
  TADODataSet rows(&connection);
  rows.SetCommandText("SELECT COUNT(*) AS n FROM crash_nodes");
  rows.Open();
  EXPECT_EQ(rows.FieldByName("n").AsInteger(), 4);
  QString why;
  EXPECT_TRUE(CheckStatsInvariant(*mapper, &why)) << why.toStdString();
}

// An update written as a DO block (or a CALL) leaves the PostgreSQL driver
// unable to tell how many rows it changed: it answers -1. The crash then
// fails without the insert being run on a guess (it could give the crash a
// second row), and its list writes nothing.
TEST_P(Int2NodeWritesDb, UnknownRowCountRunsNoInsert) {
  ASSERT_TRUE(mDb.Ready()) << "no PostgreSQL cluster (run through scripts/test)";
  {
    TADOConnection connection;
    mDb.Connect(connection);
    ASSERT_EQ(connection.Execute("DO $$ BEGIN UPDATE crash_nodes SET node_id = 1 WHERE case_id = 'none'; END $$"), -1);
  }
  mDb.LoadConfig("ConfigB.xml", mSettings);
  mSettings.Queries(UpdateCrashQuery).SQL().Clear();
  mSettings.Queries(UpdateCrashQuery).SQL().Add(
      "DO $$ BEGIN UPDATE crash_nodes SET node_id = %d WHERE case_id = '%s'; END $$");
  auto mapper = LoadedWith(mSettings);
  TIntItem& source = Int(*mapper, "OAK AVE & O'NEIL ST");
  const TInt2NodeStats before = mapper->Stats();
  const auto crashes = mapper->AllocCrashesFromInt(source, TNodeQueryType::NullOnly);
  ASSERT_EQ(crashes.size(), 2u);
  TLog log;
  TTrimmedStreetsCache cache;
  EXPECT_EQ(mapper->AssignListOfCrashes(crashes, NodeNumbered(*mapper, 101), source, cache, log.Stream), 0);
  mapper->FreeAllConnections();
  EXPECT_TRUE(Rows("SELECT case_id FROM crash_nodes WHERE case_id IN ('C-06', 'C-O''1')").isEmpty());
  EXPECT_TRUE(log.Lines().filter("INSERT").isEmpty()) << log.Lines().join('\n').toStdString();
  EXPECT_EQ(log.Lines()
                .filter("Failed. NodeOnly: EInt2NodeMapper: The driver cannot tell how many rows the update changed; "
                        "the insert was not run")
                .size(),
            2)
      << log.Lines().join('\n').toStdString();
  EXPECT_TRUE(mapper->Stats() == before);
  ExpectInvariant(*mapper);
}

}  // namespace bindertest
