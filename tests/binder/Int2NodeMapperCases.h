/*
 * Parameterized tests that load a TInt2NodeMapper from a config against the fixture database and
 * check its node and intersection lists, crash queries, street-id look-ups, settings reloads and
 * failed opens. The fixture builds a TBinderDb for the suite's database kind and keeps one
 * TMapperSettings, which Loaded fills from a config and hands to the engine. Each test returns
 * early when the database is not Ready. Loaded opens the connections, fills nodes and then
 * intersections, and closes them again, so a test that queries crashes or streets calls
 * AllocAllConnections itself and FreeAllConnections at its end. ExpectInvariant checks the
 * statistics after each change of state.
 */
#pragma once

// The engine against the fixture database; included by the SQLite and the
// PostgreSQL test programs, each instantiating it for its own server.

#include "BinderTestDb.h"

#include <binder/Int2NodeMapper.h>

#include <gtest/gtest.h>

#include <map>

namespace bindertest {

class Int2NodeMapperDb : public ::testing::TestWithParam<TDbKind> {
protected:
  // GetParam is usable in a TestWithParam fixture's constructor, so mDb is built for the kind the
  // suite was instantiated with.
  Int2NodeMapperDb() : mDb(GetParam()) {}

  // A loaded engine: nodes and intersections through ConfigA (or B).
  std::unique_ptr<TInt2NodeMapper> Loaded(const QString& aConfig = QStringLiteral("ConfigA.xml")) {
    // The config is written into the shared mSettings; later tests read mSettings back as the
    // settings from before any change, and loading ConfigB overwrites what ConfigA put there.
    mDb.LoadConfig(aConfig, mSettings);
    auto mapper = std::make_unique<TInt2NodeMapper>(mSettings);
    mapper->AllocAllConnections();
    bool cancelled = false;
    // A null progress pointer; the cancel flag starts false and is checked below, so a load that
    // stopped early fails the test.
    mapper->ReFillAllNodesList(nullptr, cancelled);
    mapper->ReFillAllIntsList(false, nullptr, cancelled);
    // The engine is returned with its connections closed, the state ChangeMapperSettings tests
    // later expect to see again.
    mapper->FreeAllConnections();
    // EXPECT rather than ASSERT: a cancelled load still returns its engine, so the caller's own
    // checks report what was loaded.
    EXPECT_FALSE(cancelled);
    return mapper;
  }

  static void ExpectInvariant(const TInt2NodeMapper& aMapper) {
    QString why;
    // The reason text from CheckStatsInvariant is shown only when the check fails.
    EXPECT_TRUE(CheckStatsInvariant(aMapper, &why)) << why.toStdString();
  }

  TBinderDb mDb;
  TMapperSettings mSettings;
};

// Expected figures for one intersection: crashes with a node, crashes without one, and how many
// nodes its street names match.
struct TExpectedInt {
  int Matched;
  int UnMatched;
  int Potential;
};

// The fixture's intersections as both configs load them.
inline std::map<QString, TExpectedInt> ExpectedInts() {
  // Worked example: "MAIN ST & 1ST AVE" has crashes C-01 to C-03; C-01 and C-02 have no node and
  // C-03 has one, giving 1 matched and 2 unmatched.
  return {
      {"MAIN ST & 1ST AVE", {1, 2, 1}},       // C-02 swapped adds to C-01
      {"N MAIN ST & 1ST AVE", {1, 0, 1}},     // only in the matched pass
      {"OAK AVE & O'NEIL ST", {0, 2, 1}},     // swapped pair
      {"OAK AVE & MAIN ST", {0, 1, 2}},       // MAIN starts MAINLAND
      {"PINE RD & A & B RD", {0, 2, 0}},      // swapped pair, "&" inside a name
      {"Elm St & CEDAR LN", {1, 2, 1}},       // spellings in other cases add up
      {"OAK AVE & DOMAIN ST", {0, 1, 0}},     // node 106 has no streets
      {"ZZ & 1ST AVE", {0, 1, 1}},            // ZZ starts ZZZ
      {"OAK AVE & MAINLAND RD", {1, 0, 1}},
  };
}

// Both configs must yield the same lists, so every check runs once per config under its own trace.
TEST_P(Int2NodeMapperDb, ConfigsLoadTheFixture) {
  if (!mDb.Ready()) return;
  for (const QString& config : {QStringLiteral("ConfigA.xml"), QStringLiteral("ConfigB.xml")}) {
    SCOPED_TRACE(config.toStdString());
    auto mapper = Loaded(config);
    // Later checks index into the lists, so an incomplete load stops this config at once.
    ASSERT_TRUE(mapper->ListsComplete());
    // Node 105 repeats the name of 104: the first stays.
    ASSERT_EQ(mapper->NodeCount(), 7);
    // The lower-case key finds node 104, so node look-up ignores case.
    EXPECT_EQ(mapper->Node(mapper->IndexOfNode("elm st / cedar ln")).Number, 104);
    const auto expected = ExpectedInts();
    // Equal sizes together with each name found below means no unexpected intersection was listed.
    ASSERT_EQ(mapper->IntCount(), static_cast<int>(expected.size()));
    for (const auto& [name, want] : expected) {
      SCOPED_TRACE(name.toStdString());
      const int index = mapper->IndexOfInt(name);
      // Intersection(-1) would index outside the list, hence ASSERT.
      ASSERT_GE(index, 0);
      const TIntItem& item = mapper->Intersection(index);
      EXPECT_EQ(item.IntName(), name);
      EXPECT_EQ(item.MatchedCount, want.Matched);
      EXPECT_EQ(item.UnMatchedCount, want.UnMatched);
      EXPECT_EQ(item.PotentialNodes, want.Potential);
    }
    // The lists are sorted ignoring case.
    for (int i = 1; i < mapper->IntCount(); ++i) {
      // Strictly less also proves no two listed names are equal when case is ignored.
      EXPECT_LT(QString::compare(mapper->Intersection(i - 1).IntName(), mapper->Intersection(i).IntName(),
                                 Qt::CaseInsensitive),
                0);
    }
    ExpectInvariant(*mapper);
    // The totals follow from the table: the matched and unmatched counts sum to 15; the
    // intersections with no potential node (PINE RD & A & B RD with 2, OAK AVE & DOMAIN ST with 1)
    // give 3.
    EXPECT_EQ(mapper->Stats().Total(Crashes), 15);
    EXPECT_EQ(mapper->Stats().Counts(Crashes).With0Nodes, 3);
    // Matched crashes at intersections with one potential node: MAIN ST, N MAIN ST, Elm St and OAK
    // AVE & MAINLAND RD have one each, giving 4; only OAK AVE & MAIN ST has more than one node.
    EXPECT_EQ(mapper->Stats().Counts(MatchedCrashes).With1Node, 4);
    EXPECT_EQ(mapper->Stats().Counts(Intersections).WithnNodes, 1);
  }
}

TEST_P(Int2NodeMapperDb, CrashesOfAnIntersection) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded();
  // Loaded closed the connections, and crash queries need them open.
  mapper->AllocAllConnections();
  auto caseIds = [&](const QString& aIntName, TNodeQueryType aType) {
    QStringList ids;
    // The ids are joined in the order they are returned, so the expected strings also fix the
    // order.
    for (const auto& crash : mapper->AllocCrashesFromInt(mapper->Intersection(mapper->IndexOfInt(aIntName)), aType))
      ids << crash->CaseId;
    return ids.join(u',');
  };
  // The names go whole into the query, "&" and all.
  EXPECT_EQ(caseIds("PINE RD & A & B RD", TNodeQueryType::All), "C-08,C-09");
  EXPECT_EQ(caseIds("MAIN ST & 1ST AVE", TNodeQueryType::All), "C-01,C-02,C-03");
  // NullOnly and NonNullOnly split the three crashes into the 2 unmatched and the 1 matched
  // counted in the table.
  EXPECT_EQ(caseIds("MAIN ST & 1ST AVE", TNodeQueryType::NullOnly), "C-01,C-02");
  EXPECT_EQ(caseIds("MAIN ST & 1ST AVE", TNodeQueryType::NonNullOnly), "C-03");
  // Quotes in both the street name and the case id must survive the query text.
  EXPECT_EQ(caseIds("OAK AVE & O'NEIL ST", TNodeQueryType::All), "C-06,C-O'1");
  // The name is given in lower case, so look-up by name ignores case.
  const auto crashes = mapper->AllocCrashesFromIntName("oak ave & mainland rd", TNodeQueryType::All);
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0]->NodeId, 102);
  EXPECT_EQ(crashes[0]->PrimaryStreetID, 31);
  EXPECT_EQ(crashes[0]->CrossStreetId, 5);
  EXPECT_EQ(crashes[0]->Dir1, "S");
  EXPECT_GT(crashes[0]->CrashDate, 0.0);
  // The list-box text holds case id, node, primary street, cross street and both directions,
  // separated by " |".
  EXPECT_EQ(crashes[0]->LBName(), "C-15 |102 | MAINLAND RD |OAK AVE |S |N");
  mapper->FreeAllConnections();
}

TEST_P(Int2NodeMapperDb, StreetIdsAndSpellings) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded();
  mapper->AllocAllConnections();
  // A street name on exactly one row returns that row's id.
  EXPECT_EQ(mapper->FindStreetId("O'NEIL ST"), 4);
  EXPECT_EQ(mapper->FindStreetId("PINE RD"), -1);  // three rows
  // A miss is not kept: the next call asks the database again.
  EXPECT_EQ(mapper->FindStreetId("BIRCH CT"), -1);
  // The row is added behind the engine's back to see whether the earlier miss was remembered.
  mDb.Exec("INSERT INTO streets VALUES (60, 'BIRCH CT')");
  EXPECT_EQ(mapper->FindStreetId("BIRCH CT"), 60);
  // A hit is kept.
  mDb.Exec("DELETE FROM streets WHERE street_id = 60");
  // Still 60 after the row is gone: the hit came from the engine, not the database.
  EXPECT_EQ(mapper->FindStreetId("BIRCH CT"), 60);

  struct Case {
    QString primary, cross, nodeStreets;
    int primaryId, crossId;
    QString primaryStr, crossStr, problems;
  };
  // Each row holds the inputs, the expected ids, the node's street spellings that matched and the
  // problem text.
  const std::vector<Case> cases = {
      {"MAIN ST", "1ST AVE", "N MAIN ST|1ST AVE", 2, 3, "N MAIN ST", "1ST AVE", ""},
      {"O'NEIL ST", "OAK AVE", "O'NEIL ST|OAK AVE", 4, 5, "O'NEIL ST", "OAK AVE", ""},
      // MAIN does not start a word of DOMAIN ST: no match, no problem line.
      {"MAIN ST", "OAK AVE", "DOMAIN ST|OAK AVE", -1, 5, "", "OAK AVE", ""},
      // An empty name matches nothing.
      {"  ", "OAK AVE", "MAIN ST|OAK AVE", -1, 5, "", "OAK AVE", ""},
      {"ZZ", "1ST AVE", "ZZZ ST|1ST AVE", -1, 3, "", "1ST AVE",
       "\"ZZZ ST\" Matches, but not found in streets table."},
  };
  // One cache is shared by all rows, the way a caller reuses it across many names.
  TTrimmedStreetsCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.primary + " / " + c.nodeStreets).toStdString());
    // The outputs start at 0 and empty, so a -1 or empty result shows the call wrote them.
    int primaryId = 0, crossId = 0;
    QString primaryStr, crossStr, problems;
    mapper->BestStreetNameMatches(c.primary, c.cross, c.nodeStreets, cache, primaryId, crossId, primaryStr,
                                  crossStr, problems);
    EXPECT_EQ(primaryId, c.primaryId);
    EXPECT_EQ(crossId, c.crossId);
    EXPECT_EQ(primaryStr, c.primaryStr);
    EXPECT_EQ(crossStr, c.crossStr);
    EXPECT_EQ(problems, c.problems);
  }
  int primaryId = 0, crossId = 0;
  QString primaryStr, crossStr, problems;
  // An empty node-streets string is expected to throw EInt2NodeMapper rather than report no match.
  EXPECT_THROW(mapper->BestStreetNameMatches("DOMAIN ST", "OAK AVE", "", cache, primaryId, crossId, primaryStr,
                                             crossStr, problems),
               EInt2NodeMapper);
  mapper->FreeAllConnections();
}

// Settings changes: which notes, which loaders (seen through rows added
// after the first load) and whether a kept PotentialNodes survives.
TEST_P(Int2NodeMapperDb, ChangeMapperSettingsReloadsWhatIsStale) {
  if (!mDb.Ready()) return;
  // The notes are compared character for character, so these texts must match the engine's
  // exactly; several notes are joined with newlines in the order listed.
  const QString kInts = "Definition of intersection list has been changed\" Cached intersection data has been re-loaded.";
  const QString kNodes = "Nodes query has been changed, the cached nodes list has re-filled.";
  const QString kStreets = "Lookup street id query has changed. Cached street ids have been re-filled.";
  const QString kCounts = "Node mapping settings have changed.  Node counts in intersection list have been re-loaded.";
  const QString kFull = "Full reset selected.  All data has been reloaded";
  struct Case {
    const char* what;
    std::function<void(TMapperSettings&)> change;
    QStringList notes;
    bool nodesReloaded, intsReloaded, countKept;
  };
  // Each case gives the expected notes, whether the node list and the intersection list were
  // reloaded, and whether the sentinel PotentialNodes survived.
  const std::vector<Case> cases = {
      {"crashes query", [](TMapperSettings& s) { s.Queries(CrashesQuery).SQL().Add("-- x"); }, {}, false, false, true},
      {"nothing", [](TMapperSettings&) {}, {}, false, false, true},
      {"nodes query", [](TMapperSettings& s) { s.Queries(NodesQuery).SQL().Add("-- x"); }, {kNodes}, true, false, false},
      {"int count query", [](TMapperSettings& s) { s.Queries(IntCountQuery).SQL().Add("-- x"); }, {kInts}, false, true, true},
      {"null condition", [](TMapperSettings& s) { s.NodeIsNullCond = "(node_id IS NULL)"; }, {kInts}, false, true, true},
      {"look-up query", [](TMapperSettings& s) { s.Queries(LookupStreetIdQuery).SQL().Add("-- x"); }, {kStreets}, false, false, true},
      {"suffixes", [](TMapperSettings& s) { s.StreetSuffixes().Add("BLVD"); }, {kCounts}, false, false, false},
      {"delimiter", [](TMapperSettings& s) { s.NodeStreetDelimiter = "/"; }, {kCounts}, false, false, false},
      {"full reset", [](TMapperSettings& s) { s.FullReset = true; }, {kFull}, true, true, false},
      {"ints and counts", [](TMapperSettings& s) {
         s.Queries(IntCountQuery).SQL().Add("-- x");
         s.StreetSuffixes().Add("BLVD");
       }, {kInts, kCounts}, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh engine for each case keeps one case's reload out of the next.
    auto mapper = Loaded();
    {
      // Matching has run once (the unchanged-settings case needs that).
      TTrimmedStreetsCache cache;
      mapper->TrimStreetSuffixes("MAIN ST", cache);
    }
    // Rows added after the load reveal what was reloaded: node 108 raises the node count from 7 to
    // 8 and OAK AVE & MAIN ST's potential nodes from 2 to 3, and crash C-16 creates the
    // intersection OAK AVE & BIRCH CT.
    mDb.Exec("INSERT INTO gis_nodes VALUES (108, 'OAK AVE / MAIN ST', 'OAK AVE / MAIN ST')");
    mDb.Exec("INSERT INTO crashes VALUES ('C-16', NULL, NULL, 'BIRCH CT', 'OAK AVE', 60, 5, 'N', 'S')");
    // A sentinel count in the same bucket as the true one (2).
    const int oakMain = mapper->IndexOfInt("OAK AVE & MAIN ST");
    // Intersection returns a writable item, so the sentinel can be planted directly.
    mapper->Intersection(oakMain).PotentialNodes = 5;

    TMapperSettings changed;
    // The change is made on a copy, so the engine's settings differ from it only by what c.change
    // alters.
    changed.CopyFrom(mapper->MapperSettings());
    c.change(changed);
    bool cancelled = false;
    // With no note the expected text is empty.
    EXPECT_EQ(mapper->ChangeMapperSettings(changed, nullptr, cancelled), c.notes.join('\n'));
    // A successful change clears FullReset on the settings passed in; compare the failed case,
    // which leaves it set.
    EXPECT_FALSE(changed.FullReset);
    EXPECT_FALSE(mapper->ConnectionsOpen());
    EXPECT_TRUE(mapper->ListsComplete());
    // The node list reloads only for the nodes query and full reset cases.
    EXPECT_EQ(mapper->NodeCount(), c.nodesReloaded ? 8 : 7);
    EXPECT_EQ(mapper->IndexOfInt("OAK AVE & BIRCH CT") >= 0, c.intsReloaded);
    const int potential = mapper->Intersection(mapper->IndexOfInt("OAK AVE & MAIN ST")).PotentialNodes;
    if (c.countKept) {
      EXPECT_EQ(potential, 5);
    } else {
      // Recounting without a node reload gives the old 2; after a node reload node 108 adds a
      // third match, giving 3.
      EXPECT_EQ(potential, c.nodesReloaded ? 3 : 2);
    }
    ExpectInvariant(*mapper);
    // Undoing the inserts lets the next case's fresh load see the original fixture.
    mDb.Exec("DELETE FROM gis_nodes WHERE node_id = 108");
    mDb.Exec("DELETE FROM crashes WHERE case_id = 'C-16'");
  }
}

TEST_P(Int2NodeMapperDb, FailedReloadKeepsTheOldSettings) {
  if (!mDb.Ready()) return;
  auto mapper = Loaded();
  TMapperSettings changed;
  changed.CopyFrom(mapper->MapperSettings());
  changed.FullReset = true;
  // A query against a missing table makes the node reload fail.
  changed.Queries(NodesQuery).SQL().SetText("SELECT nope FROM no_such_table");
  bool cancelled = false;
  EXPECT_THROW(mapper->ChangeMapperSettings(changed, nullptr, cancelled), EInt2NodeMapper);
  EXPECT_TRUE(changed.FullReset);  // the caller's request stays
  // The engine keeps its old nodes query after the failed change.
  EXPECT_TRUE(mapper->MapperSettings().Queries(NodesQuery).IsEqual(mSettings.Queries(NodesQuery)));
  // The failed reload leaves the lists marked incomplete instead of half-filled.
  EXPECT_FALSE(mapper->ListsComplete());
  EXPECT_FALSE(mapper->ConnectionsOpen());
  // A later good reload makes the lists whole again.
  changed.CopyFrom(mSettings);
  changed.FullReset = true;
  EXPECT_EQ(mapper->ChangeMapperSettings(changed, nullptr, cancelled),
            "Full reset selected.  All data has been reloaded");
  EXPECT_TRUE(mapper->ListsComplete());
  EXPECT_EQ(mapper->NodeCount(), 7);
  ExpectInvariant(*mapper);
}

TEST_P(Int2NodeMapperDb, FailedOpenNamesTheKindAndMasksThePassword) {
  if (!mDb.Ready()) return;
  mDb.LoadConfig("ConfigA.xml", mSettings);
  // An unknown driver cannot open, and the braced PWD value is the text that must stay out of the
  // message.
  mSettings.Queries(UpdateCrashQuery).SetConnectionString("Driver={No Such Driver};PWD={s3cret}");
  TInt2NodeMapper mapper(mSettings);
  try {
    mapper.AllocAllConnections();
    FAIL() << "opened";
  } catch (const EInt2NodeMapper& e) {
    // The message names the query kind whose connection failed.
    EXPECT_TRUE(e.Message().contains("UpdateCrashQuery")) << e.Message().toStdString();
    EXPECT_FALSE(e.Message().contains("s3cret"));
  }
  // A failed AllocAllConnections leaves no connection open.
  EXPECT_FALSE(mapper.ConnectionsOpen());
}

}  // namespace bindertest
