#pragma once

// The engine's writes against the fixture database: assignments and
// auto-map, the configuration tests and the duplicate-street merge; included
// by the SQLite and the PostgreSQL test programs. Every case checks the
// database by direct SQL and the statistics by a recount.

#include "Int2NodeWritesFixture.h"

#include <tests/support/ScopedLocale.h>

#include <QHash>
#include <QRegularExpression>

namespace bindertest {

// --- assignments ---

struct TAssignCase {
  const char* Name;
  const char* Config;
  const char* Intersection;
  // The crashes: the intersection's unmatched ones, with made-up ones put
  // in before the index given.
  std::vector<std::pair<int, std::function<std::unique_ptr<TCrashItem>()>>> Extra;
  int Node;
  const char* FaultStep;  // "" for none
  const char* FaultCommand;
  int Result;
  const char* CheckSql;
  QStringList Rows;  // CheckSql's rows after the call
  QStringList Log;
  // Counts after the call: the source's and the target's (matched, unmatched).
  std::pair<int, int> Source;
  const char* Target;  // "" when the source is the target
  std::pair<int, int> TargetCounts;
  std::function<void(TMapperSettings&)> Adjust = {};  // a change to the config
};

TEST_P(Int2NodeWritesDb, AssignListOfCrashes) {
  if (!mDb.Ready()) return;
  const char* oneil = "SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes "
                      "WHERE case_id IN ('C-06', 'C-O''1') ORDER BY case_id";
  const char* mainFirst = "SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes "
                          "WHERE case_id IN ('C-01', 'C-02') ORDER BY case_id";
  const QStringList oneilBefore = {"C-06||5|4", "C-O'1||4|5"};
  const QStringList oneilLog = {
      "Mapping crash with CaseId: \"C-06\" TO \"O'NEIL ST / OAK AVE\"",
      "Preparing to map CaseId: \"C-06\" TO node 101 [5 & 4]",
      "Mapping crash with CaseId: \"C-O'1\" TO \"O'NEIL ST / OAK AVE\"",
      "Preparing to map CaseId: \"C-O'1\" TO node 101 [4 & 5]",
  };
  const std::vector<TAssignCase> cases = {
      {"update", "ConfigA.xml", "OAK AVE & O'NEIL ST", {}, 101, "", "", 2, oneil, {"C-06|101|5|4", "C-O'1|101|4|5"},
       oneilLog, {2, 0}, "", {}},
      {"no row updated: the insert, case id first", "ConfigB.xml", "OAK AVE & O'NEIL ST", {}, 101, "", "", 2,
       "SELECT case_id, node_id FROM crash_nodes WHERE case_id IN ('C-06', 'C-O''1') ORDER BY case_id",
       {"C-06|101", "C-O'1|101"},
       {"Mapping crash with CaseId: \"C-06\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-06\" TO node 101",
        "Preparing to INSERT mapping for CaseId: \"C-06\" = 101",
        "Mapping crash with CaseId: \"C-O'1\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-O'1\" TO node 101",
        "Preparing to INSERT mapping for CaseId: \"C-O'1\" = 101"},
       // Node only: the crashes stay at their intersection.
       {2, 0}, "", {}},
      {"no row updated and no insert query", "ConfigA.xml", "OAK AVE & O'NEIL ST",
       {{0, [] { return Crash("C-99", "O'NEIL ST", "OAK AVE"); }}}, 101, "", "", 0, oneil, oneilBefore,
       {"Mapping crash with CaseId: \"C-99\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-99\" TO node 101 [4 & 5]",
        "Failed. NodeAndStreets: EInt2NodeMapper: No rows affected and no insert query defined",
        "FAILED: EInt2NodeMapper: No rows affected and no insert query defined",
        "Mapping crash with CaseId: \"C-06\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-06\" TO node 101 [5 & 4]",
        "Mapping crash with CaseId: \"C-O'1\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-O'1\" TO node 101 [4 & 5]"},
       {0, 2}, "", {}},
      {"one failing crash among three", "ConfigA.xml", "MAIN ST & 1ST AVE",
       {{1, [] { return Crash("X-1", "ELM ST", "1ST AVE"); }}}, 100, "", "", 0, mainFirst,
       {"C-01||1|3", "C-02||3|1"},
       {"Mapping crash with CaseId: \"C-01\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-01\" TO node 100 [2 & 3]",
        "Mapping crash with CaseId: \"X-1\" TO \"N MAIN ST / 1ST AVE\"",
        // ELM ST is in the streets table: it matches no street of the node.
        "FAILED: EInt2NodeMapper: The primary street \"ELM ST\" matches none of the streets of node "
        "\"N MAIN ST / 1ST AVE\" (\"N MAIN ST\", \"1ST AVE\")",
        "Mapping crash with CaseId: \"C-02\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-02\" TO node 100 [3 & 2]"},
       {1, 2}, "N MAIN ST & 1ST AVE", {1, 0}},
      // The update writes ids only: the crashes keep their names, and with
      // them their intersection, as the database counts them.
      {"the node's spellings, names kept: the crashes stay", "ConfigA.xml", "MAIN ST & 1ST AVE", {}, 100, "", "", 2,
       mainFirst, {"C-01|100|2|3", "C-02|100|3|2"},
       {"Mapping crash with CaseId: \"C-01\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-01\" TO node 100 [2 & 3]",
        "Mapping crash with CaseId: \"C-02\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-02\" TO node 100 [3 & 2]"},
       {3, 0}, "N MAIN ST & 1ST AVE", {1, 0}},
      {"the node's spellings, names read by id: the crashes move", "ConfigA.xml", "MAIN ST & 1ST AVE", {}, 100, "",
       "", 2, mainFirst, {"C-01|100|2|3", "C-02|100|3|2"},
       {"Mapping crash with CaseId: \"C-01\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-01\" TO node 100 [2 & 3]",
        "Mapping crash with CaseId: \"C-02\" TO \"N MAIN ST / 1ST AVE\"",
        "Preparing to map CaseId: \"C-02\" TO node 100 [3 & 2]"},
       {1, 0}, "N MAIN ST & 1ST AVE", {3, 0}, NamesByStreetId},
      {"BEGIN fails", "ConfigA.xml", "OAK AVE & O'NEIL ST", {}, 101, "BeginTrans", "", 0, oneil, oneilBefore,
       {"FAILED: injected BeginTrans failure"}, {0, 2}, "", {}},
      {"COMMIT fails", "ConfigA.xml", "OAK AVE & O'NEIL ST", {}, 101, "CommitTrans", "", 0, oneil, oneilBefore,
       oneilLog + QStringList{"FAILED: injected CommitTrans failure"}, {0, 2}, "", {}},
      {"a command fails", "ConfigA.xml", "OAK AVE & O'NEIL ST", {}, 101, "Execute", "C-06", 0, oneil, oneilBefore,
       {"Mapping crash with CaseId: \"C-06\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-06\" TO node 101 [5 & 4]",
        "Failed. NodeAndStreets: injected Execute failure",
        "FAILED: injected Execute failure",
        "Mapping crash with CaseId: \"C-O'1\" TO \"O'NEIL ST / OAK AVE\"",
        "Preparing to map CaseId: \"C-O'1\" TO node 101 [4 & 5]"},
       {0, 2}, "", {}},
  };
  for (const TAssignCase& c : cases) {
    SCOPED_TRACE(c.Name);
    mDb.LoadConfig(QString::fromLatin1(c.Config), mSettings);
    if (c.Adjust) c.Adjust(mSettings);
    auto mapper = LoadedWith(mSettings);
    const QStringList before = Snapshot();
    const TInt2NodeStats statsBefore = mapper->Stats();
    TIntItem& source = Int(*mapper, QString::fromLatin1(c.Intersection));
    auto crashes = mapper->AllocCrashesFromInt(source, TNodeQueryType::NullOnly);
    for (const auto& [at, make] : c.Extra) crashes.insert(crashes.begin() + at, make());
    TLog log;
    TTrimmedStreetsCache cache;
    int result = -1;
    {
      std::unique_ptr<TFault> fault;
      if (*c.FaultStep) fault = std::make_unique<TFault>(c.FaultStep, QString::fromLatin1(c.FaultCommand));
      result = mapper->AssignListOfCrashes(crashes, NodeNumbered(*mapper, c.Node), source, cache, log.Stream);
      if (fault) {
        EXPECT_EQ(fault->Hits, 1);
        // A failed BEGIN runs nothing.
        if (QString::fromLatin1(c.FaultStep) == "BeginTrans") {
          EXPECT_TRUE(fault->Executed.isEmpty());
        }
      }
    }
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(Rows(QString::fromLatin1(c.CheckSql)), c.Rows);
    EXPECT_EQ(log.Lines(), c.Log);
    const TIntItem& after = Int(*mapper, QString::fromLatin1(c.Intersection));
    EXPECT_EQ(std::make_pair(after.MatchedCount, after.UnMatchedCount), c.Source);
    if (*c.Target) {
      const TIntItem& target = Int(*mapper, QString::fromLatin1(c.Target));
      EXPECT_EQ(std::make_pair(target.MatchedCount, target.UnMatchedCount), c.TargetCounts);
    }
    if (c.Result == 0) {
      EXPECT_EQ(Snapshot(), before);
      EXPECT_TRUE(mapper->Stats() == statsBefore);
    }
    ExpectInvariant(*mapper);
    if (QString::fromLatin1(c.Config) == "ConfigA.xml") {
      // The same connections take the next list, of other crashes: it is
      // written, and nothing of the list before (a transaction left open
      // would carry that list's writes into this COMMIT, or refuse BEGIN).
      const bool fromOak = QString::fromLatin1(c.Intersection) == "OAK AVE & O'NEIL ST";
      TIntItem& next = Int(*mapper, fromOak ? "MAIN ST & 1ST AVE" : "OAK AVE & O'NEIL ST");
      const auto nextCrashes = mapper->AllocCrashesFromInt(next, TNodeQueryType::NullOnly);
      TLog nextLog;
      EXPECT_EQ(mapper->AssignListOfCrashes(nextCrashes, NodeNumbered(*mapper, fromOak ? 100 : 101), next, cache,
                                            nextLog.Stream),
                2)
          << nextLog.Lines().join(u'\n').toStdString();
      mapper->FreeAllConnections();
      const QStringList nextRows = fromOak ? QStringList{"C-01|100|2|3", "C-02|100|3|2"}
                                           : QStringList{"C-06|101|5|4", "C-O'1|101|4|5"};
      EXPECT_EQ(Rows(QString::fromLatin1(fromOak ? mainFirst : oneil)), nextRows);
      EXPECT_EQ(Rows(QString::fromLatin1(c.CheckSql)), c.Rows);
      ExpectInvariant(*mapper);
    }
    mapper->FreeAllConnections();
    // Undo for the next case: a fresh fixture per case would be slow.
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 5, cross_street_id = 4 WHERE case_id = 'C-06'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 4, cross_street_id = 5 WHERE case_id = 'C-O''1'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 1, cross_street_id = 3 WHERE case_id = 'C-01'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 3, cross_street_id = 1 WHERE case_id = 'C-02'");
    mDb.Exec("DELETE FROM crash_nodes WHERE case_id IN ('C-06', 'C-O''1')");
  }
}

TEST_P(Int2NodeWritesDb, TheNodeIdAndStreetIdsAreChecked) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded("ConfigB.xml");
  TLog log;
  auto failure = [&](int aNode, int aPrimary, bool aNodeOnly) {
    try {
      mapper->InternalUpdateNodeAndStreets("C-01", aNode, aPrimary, 3, aNodeOnly, log.Stream);
    } catch (const EInt2NodeMapper& e) {
      return ExceptionSimpleFormat(&e, false).trimmed();
    }
    return QString();
  };
  EXPECT_EQ(failure(-1, 2, true),
            "EInt2NodeMapper: InternalUpdateNodeAndStreets( \"C-01\", -1 [, 2, 3] ) received a -1 for node");
  EXPECT_EQ(failure(100, -1, false),
            "EInt2NodeMapper: InternalUpdateNodeAndStreets( \"C-01\", 100, -1, 3 ) received a -1 for a street");
  EXPECT_TRUE(log.Lines().isEmpty());
  // Node only: the street ids are not asked for; no row to update, so the
  // insert runs, case id first.
  EXPECT_EQ(mapper->InternalUpdateNodeAndStreets("C-07", 103, -1, -1, true, log.Stream), 1);
  EXPECT_EQ(Rows("SELECT case_id, node_id FROM crash_nodes WHERE case_id = 'C-07'"), QStringList{"C-07|103"});
  EXPECT_EQ(log.Lines(), (QStringList{"Preparing to map CaseId: \"C-07\" TO node 103",
                                      "Preparing to INSERT mapping for CaseId: \"C-07\" = 103"}));
}

// --- auto-map ---

TEST_P(Int2NodeWritesDb, AutoMapWritesEveryPerfectMatch) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded();
  TLog log;
  TqvProgress progress(QStringLiteral("auto"), QString());
  bool cancelled = false;
  EXPECT_EQ(mapper->AutoAssignPerfectMatches(false, log.Stream, &progress, cancelled), 6);
  EXPECT_EQ(progress.RangeCount(), 0);
  // C-10 and C-12 spell ELM ST and CEDAR LN in another case: the list
  // merges them into one intersection, and the sample's crashes query
  // finds them the same way.
  EXPECT_EQ(Rows("SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes ORDER BY case_id"),
            (QStringList{"C-01|100|2|3", "C-02|100|3|2", "C-03|100|1|3", "C-04|100|2|3", "C-06|101|5|4",
                         "C-07||1|5", "C-08||30|20", "C-09||20|30", "C-10|104|7|8", "C-11|104|7|8",
                         "C-12|104|7|8", "C-13||40|5", "C-14||50|3", "C-15|102|31|5", "C-O'1|101|4|5"}));
  const QStringList lines = log.Lines();
  // MAIN ST & 1ST AVE keeps its crashes (the update writes street ids, not
  // names); two potential nodes leave OAK AVE & MAIN ST alone; ZZ fails and
  // is rolled back.
  EXPECT_EQ(std::make_pair(Int(*mapper, "MAIN ST & 1ST AVE").MatchedCount, Int(*mapper, "MAIN ST & 1ST AVE").UnMatchedCount),
            std::make_pair(3, 0));
  EXPECT_EQ(Int(*mapper, "N MAIN ST & 1ST AVE").MatchedCount, 1);
  EXPECT_EQ(std::make_pair(Int(*mapper, "ELM ST & CEDAR LN").MatchedCount, Int(*mapper, "ELM ST & CEDAR LN").UnMatchedCount),
            std::make_pair(3, 0));
  EXPECT_EQ(Int(*mapper, "OAK AVE & O'NEIL ST").MatchedCount, 2);
  EXPECT_EQ(Int(*mapper, "OAK AVE & MAIN ST").UnMatchedCount, 1);
  EXPECT_EQ(Int(*mapper, "ZZ & 1ST AVE").UnMatchedCount, 1);
  EXPECT_TRUE(lines.contains("Mapping crash with CaseId: \"C-O'1\" TO \"O'NEIL ST / OAK AVE\""));
  EXPECT_FALSE(lines.join('\n').contains("C-07"));
  const qsizetype zz = lines.indexOf("Mapping crash with CaseId: \"C-14\" TO \"ZZZ ST / 1ST AVE\"");
  ASSERT_GE(zz, 0);
  EXPECT_EQ(lines.mid(zz + 1),
            (QStringList{"\"ZZZ ST\" Matches, but not found in streets table.",
                         "FAILED: EInt2NodeMapper: Not in streets table (primary street): \"ZZZ ST\", the street of "
                         "node \"ZZZ ST / 1ST AVE\" that \"ZZ\" matches"}));
  ExpectInvariant(*mapper);
}

TEST_P(Int2NodeWritesDb, ReMapAllCountsEveryCrashOnceAsMatched) {
  if (!mDb.Ready()) return;
  // One crash of the pair has its node already.
  mDb.Exec("UPDATE crashes SET node_id = 101 WHERE case_id = 'C-06'");
  auto mapper = Loaded();
  ASSERT_EQ(std::make_pair(Int(*mapper, "OAK AVE & O'NEIL ST").MatchedCount,
                           Int(*mapper, "OAK AVE & O'NEIL ST").UnMatchedCount),
            std::make_pair(1, 1));
  TLog log;
  bool cancelled = false;
  mapper->AutoAssignPerfectMatches(true, log.Stream, nullptr, cancelled);
  const TIntItem& item = Int(*mapper, "OAK AVE & O'NEIL ST");
  EXPECT_EQ(std::make_pair(item.MatchedCount, item.UnMatchedCount), std::make_pair(2, 0));
  EXPECT_EQ(Rows("SELECT case_id, node_id FROM crashes WHERE case_id IN ('C-06', 'C-O''1') ORDER BY case_id"),
            (QStringList{"C-06|101", "C-O'1|101"}));
  // Each crash is written once.
  for (const QString& caseId : QStringList{"C-01", "C-02", "C-03", "C-06", "C-O'1"}) {
    EXPECT_EQ(log.Lines().filter("Mapping crash with CaseId: \"" + caseId + "\"").size(), 1) << caseId.toStdString();
  }
  ExpectInvariant(*mapper);
}

TEST_P(Int2NodeWritesDb, AutoMapVisitsEachStartingIntersectionOnce) {
  if (!mDb.Ready()) return;
  // Names read by street id: PINE CT & OAK AVE maps to the node's E PINE
  // CT, and its crash moves to the new intersection OAK AVE & E PINE CT,
  // which sorts before it; re-mapping all, a second visit would write C-20
  // again.
  mDb.Exec("INSERT INTO streets VALUES (60, 'PINE CT')");
  mDb.Exec("INSERT INTO streets VALUES (61, 'E PINE CT')");
  mDb.Exec("INSERT INTO gis_nodes VALUES (109, 'E PINE CT / OAK AVE', 'E PINE CT / OAK AVE')");
  mDb.Exec("INSERT INTO crashes VALUES ('C-20', NULL, NULL, 'PINE CT', 'OAK AVE', 60, 5, 'N', 'S')");
  mDb.LoadConfig("ConfigA.xml", mSettings);
  NamesByStreetId(mSettings);
  auto mapper = LoadedWith(mSettings);
  ASSERT_EQ(Int(*mapper, "PINE CT & OAK AVE").UnMatchedCount, 1);
  ASSERT_LT(mapper->IndexOfInt("OAK AVE & MAIN ST"), mapper->IndexOfInt("PINE CT & OAK AVE"));

  TLog log;
  bool cancelled = false;
  mapper->AutoAssignPerfectMatches(true, log.Stream, nullptr, cancelled);
  const int created = mapper->IndexOfInt("OAK AVE & E PINE CT");
  ASSERT_GE(created, 0);
  EXPECT_EQ(log.Lines().filter("Mapping crash with CaseId: \"C-20\"").size(), 1) << log.Lines().join('\n').toStdString();
  EXPECT_EQ(mapper->Intersection(created).MatchedCount, 1);
  // Emptied, the intersection leaves the list, as a full reload would not
  // list it.
  EXPECT_EQ(mapper->IndexOfInt("PINE CT & OAK AVE"), -1);
  EXPECT_EQ(Rows("SELECT node_id, primary_street_id FROM crashes WHERE case_id = 'C-20'"), QStringList{"109|61"});
  ExpectInvariant(*mapper);
}

// The three ways the sample's configurations write: names kept in the
// crashes table, names read through the street ids, a node table of its own.
struct TWritingConfig {
  const char* Name;
  const char* Config;
  std::function<void(TMapperSettings&)> Adjust;
  const char* MatchedSql;
  bool ListFails;  // auto-map's ZZ list fails (its street is not in the streets table)
};

inline const std::vector<TWritingConfig>& WritingConfigs() {
  static const std::vector<TWritingConfig> configs = {
      {"names kept", "ConfigA.xml", {}, "SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL", true},
      {"names read by id", "ConfigA.xml", NamesByStreetId, "SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL",
       true},
      {"node table", "ConfigB.xml", {}, "SELECT COUNT(*) FROM crash_nodes WHERE node_id IS NOT NULL", false},
  };
  return configs;
}

// Where it can, auto-map lets its lists share transactions, each list under
// a savepoint. What it writes, the counts and the statistics are those of
// one transaction per list (the crashes query then reads on a connection
// of its own), with or without re-mapping, also when the shared
// transaction is lost (its COMMIT refused once, a savepoint step failing,
// among them the one that takes the failing ZZ list back): its lists are
// then written again, one transaction each. Without a fault the log is the
// same line for line. A crashes query that fails ends the run alike, what
// was written before it kept. Whatever happened, the statistics end as the
// database counts: the totals as COUNT queries give them, each bucket as a
// fresh load counts it; every transaction begins with the totals the
// database holds (those of the last COMMIT or ROLLBACK, with small batches
// too); with names kept, read through the street ids, and
// with a node table of its own.
TEST_P(Int2NodeWritesDb, AutoMapBatchesWriteWhatOneTransactionPerListWrites) {
  if (!mDb.Ready()) return;
  const auto& configs = WritingConfigs();
  struct TOutcome {
    int Result = 0;
    bool Raised = false;
    QStringList Tables;
    QStringList Counts;
    QStringList Log;
    QStringList Executed;
    int Commits = 0;
    // Where a transaction began with statistics other than the database's.
    QStringList Stale;
  };
  // aFault: the step ("CommitTrans" or a command's start) refused, the
  // first aTimes times (only commands that also hold aHolding). aBatchWrites:
  // crashes per shared transaction, 0 for the engine's own figure.
  // The buckets of a fresh load, by configuration and tables: they follow
  // from the rows alone, and most runs end with the rows of another.
  QHash<QString, std::vector<std::array<int, 3>>> freshBuckets;
  auto run = [&freshBuckets](const TWritingConfig& aConfig, bool aBatched, bool aReMapAll, const QString& aFault,
                             const QRegularExpression& aHolding = {}, int aTimes = 1, int aBatchWrites = 0) {
    TBinderDb db(GetParam());
    TMapperSettings settings;
    db.LoadConfig(QString::fromLatin1(aConfig.Config), settings);
    if (aConfig.Adjust) aConfig.Adjust(settings);
    // The same database under another connection string: the engine cannot
    // tell, so it writes one transaction per list.
    if (!aBatched) settings.Queries(CrashesQuery).SetConnectionString(db.ConnectionString + QStringLiteral(";"));
    auto mapper = LoadedWith(settings);
    if (aBatchWrites > 0) mapper->SetAutoMapBatchWritesForTesting(aBatchWrites);
    TOutcome outcome;
    int refused = 0;
    bool checking = false;
    SetAdoFaultHookForTesting([&](const char* aStep, const QString& aCommand) {
      if (checking) return;
      if (QByteArrayView(aStep) == "Execute") outcome.Executed << aCommand;
      if (QByteArrayView(aStep) == "CommitTrans") ++outcome.Commits;
      if (QByteArrayView(aStep) == "BeginTrans") {
        // Every COMMIT or ROLLBACK before it was followed by the reads that
        // bring the statistics to what the database holds.
        checking = true;
        const int crashes = RowsIn(db, QStringLiteral("SELECT COUNT(*) FROM crashes")).value(0).toInt();
        const int matched = RowsIn(db, QString::fromLatin1(aConfig.MatchedSql)).value(0).toInt();
        checking = false;
        const TInt2NodeStats& stats = mapper->Stats();
        if (stats.Total(Crashes) != crashes || stats.Total(MatchedCrashes) != matched) {
          outcome.Stale << QStringLiteral("%1/%2 crashes/matched, the database %3/%4")
                               .arg(stats.Total(Crashes)).arg(stats.Total(MatchedCrashes)).arg(crashes).arg(matched);
        }
      }
      const bool hit = aFault == QString::fromLatin1(aStep) ||
                       (!aFault.isEmpty() && aCommand.startsWith(aFault) && aCommand.contains(aHolding));
      if (hit && refused++ < aTimes) throw EADOError(QStringLiteral("injected failure"));
    });
    TLog log;
    bool cancelled = false;
    try {
      outcome.Result = mapper->AutoAssignPerfectMatches(aReMapAll, log.Stream, nullptr, cancelled);
    } catch (const EADOError&) {
      outcome.Raised = true;
    }
    SetAdoFaultHookForTesting({});
    EXPECT_EQ(refused > 0, !aFault.isEmpty());
    outcome.Tables = SnapshotOf(db);
    for (int i = 0; i < mapper->IntCount(); ++i) {
      const TIntItem& item = mapper->Intersection(i);
      outcome.Counts << QStringLiteral("%1|%2|%3|%4").arg(item.IntName()).arg(item.PotentialNodes)
                            .arg(item.MatchedCount).arg(item.UnMatchedCount);
    }
    const TInt2NodeStatsTexts stats = Int2NodeStatsTexts(mapper->Stats());
    for (const auto& row : stats.Grid) outcome.Counts << QStringList(row.begin(), row.end()).join(u'|');
    ExpectInvariant(*mapper);
    const TInt2NodeStats& have = mapper->Stats();
    EXPECT_EQ(have.Total(Crashes), RowsIn(db, QStringLiteral("SELECT COUNT(*) FROM crashes")).value(0).toInt());
    EXPECT_EQ(have.Total(MatchedCrashes), RowsIn(db, QString::fromLatin1(aConfig.MatchedSql)).value(0).toInt());
    const QString tables = QString::fromLatin1(aConfig.Name) + u'\n' + outcome.Tables.join(u'\n');
    if (!freshBuckets.contains(tables)) {
      const auto fresh = LoadedWith(settings);
      for (const TInt2NodeCountType type : {MatchedCrashes, UnMatchedCrashes, Crashes}) {
        const TInt2NodeCount& want = fresh->Stats().Counts(type);
        freshBuckets[tables].push_back({want.With0Nodes, want.With1Node, want.WithnNodes});
      }
    }
    int index = 0;
    for (const TInt2NodeCountType type : {MatchedCrashes, UnMatchedCrashes, Crashes}) {
      const TInt2NodeCount& got = have.Counts(type);
      EXPECT_EQ((std::array<int, 3>{got.With0Nodes, got.With1Node, got.WithnNodes}), freshBuckets[tables][index++])
          << "count type " << type;
    }
    outcome.Log = log.Lines();
    return outcome;
  };
  for (const auto& [config, reMapAll] : {std::pair(configs[0], false), std::pair(configs[0], true),
                                         std::pair(configs[1], false), std::pair(configs[2], false)}) {
    SCOPED_TRACE(config.Name);
    SCOPED_TRACE(reMapAll ? "re-map all" : "unmatched only");
    const TOutcome expected = run(config, false, reMapAll, {});
    EXPECT_TRUE(expected.Executed.filter(QStringLiteral("SAVEPOINT")).isEmpty());
    EXPECT_EQ(expected.Stale, QStringList());
    ASSERT_GT(expected.Result, 0);
    // The counts read after a COMMIT come in statements that count what
    // the crashes query returns; one refused, the rows are read instead.
    const QString countsRead = QStringLiteral("SELECT 0, 1, qv_c.PrimaryStreet, qv_c.CrossStreet, COUNT(*) FROM (");
    for (const char* fault : {"", "CommitTrans", "SAVEPOINT", "RELEASE SAVEPOINT", "ROLLBACK TO SAVEPOINT",
                              "SELECT 0, 1, qv_c.PrimaryStreet, qv_c.CrossStreet, COUNT(*) FROM ("}) {
      SCOPED_TRACE(fault);
      if (!config.ListFails && QByteArrayView(fault) == "ROLLBACK TO SAVEPOINT") continue;
      const TOutcome batched = run(config, true, reMapAll, QString::fromLatin1(fault));
      EXPECT_FALSE(batched.Executed.filter(QStringLiteral("SAVEPOINT")).isEmpty());
      // One batch on the sample: its counts in one statement, or (refused)
      // in none after it.
      const bool countsInOneStatement = *fault == 0 || QString::fromLatin1(fault) == countsRead;
      EXPECT_EQ(batched.Executed.filter(countsRead).size(), countsInOneStatement ? 1 : 0);
      EXPECT_EQ(batched.Stale, QStringList());
      EXPECT_EQ(batched.Result, expected.Result);
      EXPECT_EQ(batched.Tables, expected.Tables);
      EXPECT_EQ(batched.Counts, expected.Counts);
      if (*fault == 0 || QString::fromLatin1(fault) == countsRead) {
        EXPECT_EQ(batched.Log, expected.Log);
      } else {
        EXPECT_EQ(batched.Log.filter(QStringLiteral("injected failure")).size(), 1) << batched.Log.join('\n').toStdString();
      }
    }
    // Batches of a few crashes: a batch's counts are read after its COMMIT,
    // also those of an intersection only its first lists touched, before
    // the next batch begins; the first COMMIT refused, its lists are written
    // again one transaction each and the next batches share theirs again.
    for (const char* fault : {"", "CommitTrans"}) {
      SCOPED_TRACE(fault);
      const TOutcome small = run(config, true, reMapAll, QString::fromLatin1(fault), {}, 1, 3);
      EXPECT_EQ(small.Stale, QStringList());
      EXPECT_EQ(small.Result, expected.Result);
      EXPECT_EQ(small.Tables, expected.Tables);
      EXPECT_EQ(small.Counts, expected.Counts);
      if (*fault == 0) {
        EXPECT_EQ(small.Log, expected.Log);
        // Several batches, one of them with several lists.
        EXPECT_GE(small.Commits, 2);
        EXPECT_GT(small.Executed.filter(QRegularExpression(QStringLiteral("^SAVEPOINT "))).size(), small.Commits);
      }
    }
    // The batch lost and the first list written again lost too: that list
    // stays unwritten, and the counts of what the batch touched are read
    // again (the statistics end as the database counts them, checked in run).
    const TOutcome twice = run(config, true, reMapAll, QStringLiteral("CommitTrans"), {}, 2);
    EXPECT_EQ(twice.Stale, QStringList());
    EXPECT_EQ(twice.Log.filter(QStringLiteral("injected failure")).size(), 2) << twice.Log.join('\n').toStdString();
    EXPECT_NE(twice.Tables, expected.Tables);
    EXPECT_LT(twice.Result, expected.Result);
    // The list read of O'NEIL ST & OAK AVE, after lists that were written
    // (the name quoted in the text, or a parameter's value after it).
    const QString crashesQuery = QStringLiteral("SELECT c.case_id");
    const QRegularExpression oneil(QStringLiteral("'O''NEIL ST'|\\nO'NEIL ST(\\n|$)"));
    const TOutcome stopped = run(config, false, reMapAll, crashesQuery, oneil);
    const TOutcome batched = run(config, true, reMapAll, crashesQuery, oneil);
    EXPECT_TRUE(stopped.Raised && batched.Raised);
    EXPECT_NE(stopped.Tables, expected.Tables);
    EXPECT_EQ(batched.Tables, stopped.Tables);
    EXPECT_EQ(batched.Counts, stopped.Counts);
    EXPECT_EQ(batched.Log, stopped.Log);
  }
}

TEST_P(Int2NodeWritesDb, ARecountThatChangesTheBucketMovesTheStatistics) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded();
  // Node 103 goes: OAK AVE & MAIN ST keeps its count of 2 until auto-map
  // recounts it to 1 (MAINLAND RD / OAK AVE) and writes its crash.
  mDb.Exec("DELETE FROM gis_nodes WHERE node_id = 103");
  bool cancelled = false;
  mapper->ReFillAllNodesList(nullptr, cancelled);
  // One intersection nobody counted yet.
  auto fresh = std::make_unique<TIntItem>("FOO ST", "BAR AVE");
  fresh->UnMatchedCount = 1;
  mapper->AddIntersection(std::move(fresh));
  TLog log;
  mapper->AutoAssignPerfectMatches(false, log.Stream, nullptr, cancelled);
  EXPECT_EQ(Int(*mapper, "OAK AVE & MAIN ST").PotentialNodes, 1);
  EXPECT_EQ(Int(*mapper, "FOO ST & BAR AVE").PotentialNodes, 0);
  EXPECT_EQ(Rows("SELECT node_id, primary_street_id FROM crashes WHERE case_id = 'C-07'"), QStringList{"102|31"});
  ExpectInvariant(*mapper);
  EXPECT_EQ(mapper->Stats().Counts(Intersections).WithnNodes, 0);
}

// The statistics against the database after each step of a session, on
// the same engine: every crash bucket as a fresh load from the database
// counts it (the count query's own buckets), and the totals as COUNT
// queries give them; then once more after a restart from the saved cache.
TEST_P(Int2NodeWritesDb, StatisticsEqualTheDatabaseAfterEveryStep) {
  if (!mDb.Ready()) return;
  const auto& configs = WritingConfigs();
  // What the window does when an intersection is clicked: its crashes read
  // again, its counts set from them.
  auto reread = [](TInt2NodeMapper& aMapper, const QString& aName) {
    TIntItem& item = Int(aMapper, aName);
    const auto unmatched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NullOnly);
    const auto matched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NonNullOnly);
    aMapper.UpdateIntCrashCounts(item, static_cast<int>(matched.size()), static_cast<int>(unmatched.size()));
  };
  for (const TWritingConfig& config : configs) {
    SCOPED_TRACE(config.Name);
    mDb.LoadConfig(QString::fromLatin1(config.Config), mSettings);
    if (config.Adjust) config.Adjust(mSettings);
    auto expectDatabase = [&](const TInt2NodeMapper& aMapper, const char* aStep) {
      SCOPED_TRACE(aStep);
      ExpectInvariant(aMapper);
      EXPECT_EQ(aMapper.Stats().Total(Crashes), Rows("SELECT COUNT(*) FROM crashes").value(0).toInt());
      EXPECT_EQ(aMapper.Stats().Total(MatchedCrashes), Rows(QString::fromLatin1(config.MatchedSql)).value(0).toInt());
      const auto fresh = LoadedWith(mSettings);
      for (const TInt2NodeCountType type : {MatchedCrashes, UnMatchedCrashes, Crashes}) {
        const TInt2NodeCount& have = aMapper.Stats().Counts(type);
        const TInt2NodeCount& want = fresh->Stats().Counts(type);
        EXPECT_EQ((std::array<int, 3>{have.With0Nodes, have.With1Node, have.WithnNodes}),
                  (std::array<int, 3>{want.With0Nodes, want.With1Node, want.WithnNodes}))
            << "count type " << type;
      }
    };
    auto mapper = LoadedWith(mSettings);
    expectDatabase(*mapper, "loaded");
    TTrimmedStreetsCache cache;
    TLog log;
    {
      // C-01 alone by hand to N MAIN ST / 1ST AVE, then the window's re-read.
      TIntItem& source = Int(*mapper, "MAIN ST & 1ST AVE");
      auto crashes = mapper->AllocCrashesFromInt(source, TNodeQueryType::NullOnly);
      ASSERT_EQ(crashes.size(), 2u);
      ASSERT_EQ(crashes.front()->CaseId, "C-01");
      crashes.pop_back();
      ASSERT_EQ(mapper->AssignListOfCrashes(crashes, NodeNumbered(*mapper, 100), source, cache, log.Stream), 1)
          << log.Lines().join('\n').toStdString();
      expectDatabase(*mapper, "C-01 assigned by hand");
      reread(*mapper, "MAIN ST & 1ST AVE");
      expectDatabase(*mapper, "its intersection read again");
    }
    reread(*mapper, "ELM ST & CEDAR LN");
    expectDatabase(*mapper, "an intersection of three spellings read again");
    bool cancelled = false;
    mapper->AutoAssignPerfectMatches(false, log.Stream, nullptr, cancelled);
    expectDatabase(*mapper, "auto-map");
    mapper->AutoAssignPerfectMatches(true, log.Stream, nullptr, cancelled);
    expectDatabase(*mapper, "re-map all");
    reread(*mapper, "N MAIN ST & 1ST AVE");
    expectDatabase(*mapper, "the node's spelling read again");

    const QString cacheFile = testenv::NewFolder(QStringLiteral("cache")) + "/IntCache.xml";
    mapper->SaveCache(cacheFile, nullptr, cancelled);
    mapper->FreeAllConnections();
    TInt2NodeMapper restarted(mSettings);
    restarted.LoadCache(cacheFile, nullptr, cancelled);
    expectDatabase(restarted, "restarted from the cache");
    EXPECT_TRUE(restarted.Stats() == mapper->Stats());
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 1, cross_street_id = 3 WHERE case_id IN ('C-01', 'C-03')");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 3, cross_street_id = 1 WHERE case_id = 'C-02'");
    mDb.Exec("UPDATE crashes SET node_id = 100, primary_street_id = 2, cross_street_id = 3 WHERE case_id = 'C-04'");
    mDb.Exec("UPDATE crashes SET node_id = 100 WHERE case_id = 'C-03'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 5, cross_street_id = 4 WHERE case_id = 'C-06'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 4, cross_street_id = 5 WHERE case_id = 'C-O''1'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 12, cross_street_id = 13 WHERE case_id = 'C-10'");
    mDb.Exec("UPDATE crashes SET node_id = 104, primary_street_id = 7, cross_street_id = 8 WHERE case_id = 'C-11'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 12, cross_street_id = 8 WHERE case_id = 'C-12'");
    mDb.Exec("UPDATE crashes SET node_id = 102, primary_street_id = 31, cross_street_id = 5 WHERE case_id = 'C-15'");
    mDb.Exec("DELETE FROM crash_nodes WHERE case_id NOT IN ('C-03', 'C-04', 'C-11', 'C-15')");
    mDb.Exec("UPDATE crash_nodes SET node_id = 100 WHERE case_id IN ('C-03', 'C-04')");
    mDb.Exec("UPDATE crash_nodes SET node_id = 104 WHERE case_id = 'C-11'");
    mDb.Exec("UPDATE crash_nodes SET node_id = 102 WHERE case_id = 'C-15'");
  }
}

// --- configuration tests ---

TEST_P(Int2NodeWritesDb, TestGeneralSettingsReportsEveryStep) {
  if (!mDb.Ready()) return;
  // The remembered values come out as O'NEIL ST and C-O'1: one crash of
  // that pair has a node and sorts first among the matched intersections.
  mDb.Exec("UPDATE crashes SET node_id = 101 WHERE case_id = 'C-06'");
  mDb.LoadConfig("ConfigA.xml", mSettings);
  mSettings.Queries(IntCountQuery).SQL().SetText(
      "SELECT primary_street AS PrimaryStreet, cross_street AS CrossStreet,\n"
      "primary_street_id AS PrimaryStreetID, cross_street_id AS CrossStreetID, COUNT(*) AS CrashCount\n"
      "FROM crashes WHERE %s\n"
      "GROUP BY primary_street, cross_street, primary_street_id, cross_street_id\n"
      "ORDER BY primary_street DESC");
  mSettings.Queries(LookupStreetIdQuery).SQL().SetText("SELECT street_id AS StreetId FROM streets WHERE street_name = '%s'");
  // The report is read on screen: its dates take the user's form, here
  // month-first US with a 12-hour clock.
  const testenv::ScopedLocale locale{QStringLiteral("en_US")};
  const QStringList before = Snapshot();
  TInt2NodeMapper mapper(mSettings);
  QStringList report;
  TqvProgress progress(QStringLiteral("test"), QString());
  EXPECT_TRUE(mapper.TestGeneralSettings(report, &progress)) << report.join('\n').toStdString();
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(progress.RangeCount(), 0);
  const QStringList expected = {
      "Testing Intersections (NodeIsNull)...", "  Transaction started", "   Success!  10 rows",
      "   PrimaryStreet = ZZ", "   PrimaryStreetID = 50", "   CrossStreet = 1ST AVE", "   CrossStreetID = 3",
      "   CrashCount = 1", "  Transaction rolled back.  Database unchanged",
      "Testing Intersections (NodeIsNotNull)...", "  Transaction started", "   Success!  5 rows",
      "   PrimaryStreet = OAK AVE", "   PrimaryStreetID = 5", "   CrossStreet = O'NEIL ST", "   CrossStreetID = 4",
      "   CrashCount = 1", "  Transaction rolled back.  Database unchanged",
      "Testing Crashes (not null node)...", "  Transaction started", "   Success!  1 rows", "   CaseId = C-06",
      "   CrashDate = 3/2/2024 6:45:00 PM", "   NodeId = 101", "   PrimaryStreet = OAK AVE",
      "   CrossStreet = O'NEIL ST", "   PrimaryStreetId = 5", "   CrossStreetId = 4", "   Dir1 = W", "   Dir2 = N",
      "  Transaction rolled back.  Database unchanged",
      "Testing Crashes (null node)...", "  Transaction started", "   Success!  1 rows", "   CaseId = C-O'1",
      "   CrashDate = 3/1/2024 7:15:00 AM", "   NodeId = ", "   PrimaryStreet = O'NEIL ST", "   CrossStreet = OAK AVE",
      "   PrimaryStreetId = 4", "   CrossStreetId = 5", "   Dir1 = E", "   Dir2 = S",
      "  Transaction rolled back.  Database unchanged",
      "Testing Lookup Street Id...", "  Transaction started", "   Success!  1 rows", "   StreetId = 4",
      "  Transaction rolled back.  Database unchanged",
      "Testing Update Crash (with node and streets)...", "  Transaction started", "   Success!  1 rows affected",
      "  Transaction rolled back.  Database unchanged",
      "Testing Nodes...", "  Transaction started", "   Success!  8 rows", "   NodeId = 100",
      "   NodeName = N MAIN ST / 1ST AVE", "   Streets = N MAIN ST / 1ST AVE",
      "  Transaction rolled back.  Database unchanged",
      "Testing DeleteDuplicateStreets AllStreets...", "  Transaction started", "   Success!  18 rows",
      "   StreetId = 1", "   StreetName = MAIN ST", "  Transaction rolled back.  Database unchanged",
      "Testing DeleteDuplicateStreets Update Primary streets...", "  Transaction started",
      "   Success!  3 rows affected", "  Transaction rolled back.  Database unchanged",
      "Testing DeleteDuplicateStreets Update Cross streets...", "  Transaction started",
      "   Success!  1 rows affected", "  Transaction rolled back.  Database unchanged",
  };
  EXPECT_EQ(report, expected) << report.join('\n').toStdString();
}

// One step's lines in a report: from its "Testing" line to the next.
inline QStringList StepLines(const QStringList& aReport, const QString& aName) {
  const qsizetype start = aReport.indexOf("Testing " + aName + "...");
  if (start < 0) return {};
  qsizetype end = start + 1;
  while (end < aReport.size() && !aReport[end].startsWith("Testing ")) ++end;
  return aReport.mid(start, end - start);
}

TEST_P(Int2NodeWritesDb, TestGeneralSettingsFailures) {
  if (!mDb.Ready()) return;
  struct Case {
    const char* name;
    std::function<void(TMapperSettings&)> change;
    const char* step;
    QStringList lines;  // the step's lines after "Testing ..."
    std::function<void()> fault;
  };
  const QString rolledBack = "  Transaction rolled back.  Database unchanged";
  const std::vector<Case> cases = {
      {"fewer places than values", [](TMapperSettings& s) { s.Queries(LookupStreetIdQuery).SQL().SetText("SELECT 1 AS StreetId FROM streets"); },
       "Lookup Street Id", {"  Transaction started", "   Failed! EInt2NodeMapper: Too few parameters", rolledBack}},
      {"45 rows: the 31st is shown", [](TMapperSettings& s) {
         s.Queries(IntCountQuery).SQL().SetText(
             "SELECT 'ST ' || CAST(n AS VARCHAR(10)) AS PrimaryStreet, n AS PrimaryStreetID, 'AVE' AS CrossStreet,\n"
             "n AS CrossStreetID, n AS CrashCount FROM rows45 WHERE %s ORDER BY n");
         s.NodeIsNullCond = "n > 0";
       },
       "Intersections (NodeIsNull)",
       {"  Transaction started", "   Success!  45 rows", "   PrimaryStreet = ST 31", "   PrimaryStreetID = 31",
        "   CrossStreet = AVE", "   CrossStreetID = 31", "   CrashCount = 31", rolledBack}},
      {"a condition holding a comma goes whole", [](TMapperSettings& s) { s.NodeIsNullCond = "node_id IS NULL AND case_id IN ('C-13', 'C-14')"; },
       "Intersections (NodeIsNull)",
       {"  Transaction started", "   Success!  2 rows", "   PrimaryStreet = DOMAIN ST", "   PrimaryStreetID = 40",
        "   CrossStreet = OAK AVE", "   CrossStreetID = 5", "   CrashCount = 1", rolledBack}},
      {"a remembered value that is no integer", [](TMapperSettings& s) {
         s.Queries(IntCountQuery).SQL().SetText(
             "SELECT 'A' AS PrimaryStreet, 'x' AS PrimaryStreetID, 'B' AS CrossStreet, 4 AS CrossStreetID,\n"
             "1 AS CrashCount FROM streets WHERE %s");
         s.NodeIsNullCond = "street_id = 1";
         s.NodeIsNotNullCond = "1 = 0";
       },
       "Update Crash (with node and streets)",
       {"  Transaction started",
        "   Failed! EInt2NodeMapper: The value \"x\" of PrimaryStreetId is not an integer", rolledBack}},
      {"no intersection rows", [](TMapperSettings& s) { s.NodeIsNullCond = "1 = 0"; s.NodeIsNotNullCond = "1 = 0"; },
       "Lookup Street Id", {"  Transaction started", "   Success!  0 rows", "   StreetId = ", rolledBack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mDb.LoadConfig("ConfigA.xml", mSettings);
    mSettings.Queries(LookupStreetIdQuery).SQL().SetText("SELECT street_id AS StreetId FROM streets WHERE street_name = '%s'");
    c.change(mSettings);
    TInt2NodeMapper mapper(mSettings);
    QStringList report;
    const QStringList before = Snapshot();
    const bool passed = mapper.TestGeneralSettings(report, nullptr);
    const QStringList step = StepLines(report, c.step);
    ASSERT_FALSE(step.isEmpty()) << report.join('\n').toStdString();
    EXPECT_EQ(step.mid(1), c.lines) << report.join('\n').toStdString();
    EXPECT_EQ(passed, !report.join('\n').contains("Failed!"));
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_P(Int2NodeWritesDb, TestGeneralSettingsWhenBeginFails) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  TInt2NodeMapper mapper(mSettings);
  QStringList report;
  TFault fault("BeginTrans");
  EXPECT_FALSE(mapper.TestGeneralSettings(report, nullptr));
  EXPECT_EQ(fault.Hits, 10);
  EXPECT_TRUE(fault.Executed.filter(QRegularExpression("^(?!SHOW )")).isEmpty()) << fault.Executed.join('\n').toStdString();
  EXPECT_EQ(StepLines(report, "Nodes"), (QStringList{"Testing Nodes...", "   Failed! injected BeginTrans failure"}));
  EXPECT_FALSE(report.contains("  Transaction rolled back.  Database unchanged"));
}

TEST_P(Int2NodeWritesDb, TestNodeStreetsReportsStreetsWithoutId) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  TInt2NodeMapper mapper(mSettings);
  QStringList report;
  bool cancelled = false;
  EXPECT_FALSE(mapper.TestNodeStreets(report, nullptr, cancelled));
  EXPECT_EQ(report, (QStringList{"107: \"ZZZ ST\"", "ZZZ ST: 107"}));
  EXPECT_EQ(mapper.NodeCount(), 7);

  // With ZZZ ST known, every node's streets have ids.
  mDb.Exec("INSERT INTO streets VALUES (51, 'ZZZ ST')");
  report.clear();
  EXPECT_TRUE(mapper.TestNodeStreets(report, nullptr, cancelled));
  EXPECT_TRUE(report.isEmpty()) << report.join('\n').toStdString();

  // A failure is a report line.
  mSettings.Queries(NodesQuery).SQL().SetText("SELECT nope FROM nowhere");
  TInt2NodeMapper broken(mSettings);
  report.clear();
  EXPECT_FALSE(broken.TestNodeStreets(report, nullptr, cancelled));
  ASSERT_EQ(report.size(), 1);
  EXPECT_TRUE(report[0].startsWith("Failed: ")) << report[0].toStdString();
}

// --- the duplicate-street merge ---

TEST_P(Int2NodeWritesDb, RemoveDuplicateStreetsMergesPairsOneTransactionEach) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  TInt2NodeMapper mapper(mSettings);
  TLog log;
  TqvProgress progress(QStringLiteral("merge"), QString());
  bool cancelled = false;
  TMergeOutcome outcome;
  EXPECT_EQ(mapper.RemoveDuplicateStreets(log.Stream, &progress, cancelled, &outcome), 3);
  EXPECT_EQ(progress.RangeCount(), 0);
  // The outcome the window shows: one of four names merged.
  EXPECT_EQ(outcome.Duplicates, 4);
  EXPECT_EQ(outcome.Changed, 3);
  EXPECT_EQ(outcome.Merged, QStringList{"elm st"});
  ASSERT_EQ(outcome.RolledBack.size(), 2u);
  EXPECT_EQ(outcome.RolledBack[0].Name, "ash way");
  EXPECT_EQ(outcome.RolledBack[1].Name, "cedar ln");
  EXPECT_FALSE(outcome.RolledBack[1].Reason.isEmpty());
  ASSERT_EQ(outcome.Refused.size(), 1u);
  EXPECT_EQ(outcome.Refused[0].Name, "pine rd");
  EXPECT_TRUE(outcome.Refused[0].Reason.startsWith("3 streets")) << outcome.Refused[0].Reason.toStdString();
  const QStringList lines = log.Lines();
  ASSERT_GE(lines.size(), 20) << lines.join("\n").toStdString();
  EXPECT_EQ(lines.mid(0, 4), (QStringList{"Removing duplicate streets", "Found 18 total street records",
                                          "Found 13 unique street names", "Found 4 duplicate street names"}));
  // The key checked at COMMIT: the COMMIT fails, for real, on both servers.
  EXPECT_EQ(lines.mid(4, 4), (QStringList{"Merging instances of street named: \"ash way\"",
                                          "Changing all crash records primary street from 15 to 9",
                                          "Changing all crash records cross street from 15 to 9",
                                          "Deleting street from the database: 15 \"ash way\""}));
  EXPECT_TRUE(lines[8].startsWith("Rolled back: ")) << lines[8].toStdString();
  // The key checked at once: the delete fails, both updates go back.
  EXPECT_EQ(lines.mid(9, 4), (QStringList{"Merging instances of street named: \"cedar ln\"",
                                          "Changing all crash records primary street from 13 to 8",
                                          "Changing all crash records cross street from 13 to 8",
                                          "Deleting street from the database: 13 \"cedar ln\""}));
  EXPECT_TRUE(lines[13].startsWith("Rolled back: ")) << lines[13].toStdString();
  EXPECT_EQ(lines.mid(14), (QStringList{"Merging instances of street named: \"elm st\"",
                                        "Changing all crash records primary street from 12 to 7",
                                        "Changing all crash records cross street from 12 to 7",
                                        "Deleting street from the database: 12 \"elm st\"", "Committed",
                                        "Merging instances of street named: \"pine rd\"",
                                        "FAILED to merging instances of street named: \"pine rd\" because there were 3 instances",
                                        "Done removing duplicate streets"}));
  EXPECT_EQ(Rows("SELECT street_id FROM streets WHERE street_id IN (7, 8, 9, 12, 13, 15, 20, 21, 22) ORDER BY street_id"),
            (QStringList{"7", "8", "9", "13", "15", "20", "21", "22"}));
  EXPECT_EQ(Rows("SELECT case_id, primary_street_id, cross_street_id FROM crashes WHERE case_id IN ('C-10', 'C-12') "
                 "ORDER BY case_id"),
            (QStringList{"C-10|7|13", "C-12|7|8"}));

  // Run again: the failing pairs fail again, nothing else is left.
  TLog again;
  EXPECT_EQ(mapper.RemoveDuplicateStreets(again.Stream, nullptr, cancelled), 0);
  EXPECT_TRUE(again.Lines().contains("Found 3 duplicate street names"));
}

TEST_P(Int2NodeWritesDb, RemoveDuplicateStreetsSkipsSameIdsAndUnnamedStreets) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  mSettings.DuplicateStreetsSettings().SetStreetsTableName("streets_dups");
  TInt2NodeMapper mapper(mSettings);
  const QStringList before = Snapshot();
  TLog log;
  bool cancelled = false;
  EXPECT_EQ(mapper.RemoveDuplicateStreets(log.Stream, nullptr, cancelled), 0);
  EXPECT_EQ(log.Lines(), (QStringList{"Removing duplicate streets", "Found 6 total street records",
                                      "Skipped 3 street records without a name", "Found 2 unique street names",
                                      "Found 1 duplicate street names", "Merging instances of street named: \"oak ave\"",
                                      "Skipped street named: \"oak ave\" because both instances have id 5",
                                      "Done removing duplicate streets"}));
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(Int2NodeWritesDb, RemoveDuplicateStreetsWithoutDuplicatesOrWithAFailedBegin) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  TInt2NodeMapper mapper(mSettings);
  const QStringList before = Snapshot();
  {
    TFault fault("BeginTrans");
    TLog log;
    bool cancelled = false;
    EXPECT_EQ(mapper.RemoveDuplicateStreets(log.Stream, nullptr, cancelled), 0);
    EXPECT_EQ(fault.Hits, 3);
    EXPECT_EQ(log.Lines().filter("Not merged, no transaction could be started: injected BeginTrans failure").size(), 3);
    EXPECT_TRUE(log.Lines().filter("Changing all").isEmpty());
  }
  EXPECT_EQ(Snapshot(), before);

  mDb.Exec("DELETE FROM street_notes");
  mDb.Exec("DELETE FROM street_refs");
  mDb.Exec("DELETE FROM streets WHERE street_id IN (12, 13, 15, 21, 22)");
  TLog log;
  bool cancelled = false;
  EXPECT_EQ(mapper.RemoveDuplicateStreets(log.Stream, nullptr, cancelled), 0);
  EXPECT_EQ(log.Lines(), (QStringList{"Removing duplicate streets", "Found 13 total street records",
                                      "Found 13 unique street names", "Found 0 duplicate street names",
                                      "Done removing duplicate streets"}));
}

}  // namespace bindertest
