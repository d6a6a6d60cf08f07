#pragma once

// Every crash counted once and reachable, whatever the spelling: one table
// of data that used to break the figures (names that sort in opposite
// orders, a pair the server folds and the list does not, NULL and empty
// streets, CHAR(n) columns), each run through reload, clicks, a hand
// assignment, both auto-maps, the merge and a restart from the cache. After
// every step: the statistics equal the database's three figures, every
// intersection's counts are what its crashes query lists (what a click
// shows), the list equals a fresh reload's, and every crash of the database
// is listed under exactly one intersection. Included by the SQLite and the
// PostgreSQL test programs.

#include "Int2NodeWritesFixture.h"

#include <tests/support/TestEnv.h>

#include <QHash>

#include <array>

namespace bindertest {

struct TInvariantRow {
  const char* Name;
  // Run after the fixture; PgOnly on PostgreSQL alone.
  std::vector<const char*> Setup;
  std::vector<const char*> PgOnly;
  // The intersection whose unmatched crashes are assigned by hand, the
  // node they go to, and whether the assignment writes them (a crash
  // without a cross street has no street id to write: the list fails).
  const char* Assign;
  int Node;
  bool Written = true;
};

inline const std::vector<TInvariantRow>& InvariantRows() {
  // 'i' sorts after 'O' and 'I' before it: the crash's spelling and the
  // node's put the two names in opposite orders.
  static const std::vector<const char*> istiklal = {
      "INSERT INTO streets VALUES (80, 'ISTIKLAL')",
      "INSERT INTO gis_nodes VALUES (110, 'ISTIKLAL / OAK AVE', 'ISTIKLAL / OAK AVE')",
      "INSERT INTO crashes VALUES ('C-20', '2024-08-01 08:00:00', NULL, 'istiklal', 'OAK AVE', 80, 5, 'N', 'E')",
  };
  auto with = [](std::vector<const char*> aFirst, std::initializer_list<const char*> aMore) {
    aFirst.insert(aFirst.end(), aMore);
    return aFirst;
  };
  static const std::vector<TInvariantRow> rows = {
      {"names that sort in opposite orders", istiklal, {}, "istiklal & OAK AVE", 110},
      // PostgreSQL's upper('ıstıklal') is 'ISTIKLAL'; case folding keeps the
      // dotless i apart, so the list holds two intersections.
      {"a pair the server folds and the list does not",
       with(istiklal,
            {"INSERT INTO crashes VALUES ('C-21', '2024-08-02 08:00:00', NULL, '\xc4\xb1st\xc4\xb1klal', 'OAK AVE', "
             "80, 5, 'S', 'W')"}),
       {},
       "istiklal & OAK AVE",
       110},
      {"NULL and empty streets",
       {"INSERT INTO streets VALUES (82, 'TOWER RD')",
        "INSERT INTO gis_nodes VALUES (111, 'TOWER RD / ELM ST', 'TOWER RD / ELM ST')",
        "INSERT INTO crashes VALUES ('C-22', '2024-08-03 08:00:00', NULL, 'TOWER RD', NULL, 82, NULL, 'N', 'E')",
        "INSERT INTO crashes VALUES ('C-23', '2024-08-04 08:00:00', NULL, 'TOWER RD', '', 82, NULL, 'S', 'W')"},
       {},
       "TOWER RD & ",
       111,
       false},
      // On PostgreSQL the names are padded to the column's width; 'TOWER RD '
      // and 'TOWER RD' are one value there (SQLite keeps them apart).
      {"CHAR(n) columns",
       {"INSERT INTO streets VALUES (82, 'TOWER RD')",
        "INSERT INTO gis_nodes VALUES (112, 'TOWER RD / OAK AVE', 'TOWER RD / OAK AVE')",
        "INSERT INTO crashes VALUES ('C-24', '2024-08-05 08:00:00', NULL, 'TOWER RD ', 'OAK AVE', 82, 5, 'N', 'E')",
        "INSERT INTO crashes VALUES ('C-25', '2024-08-06 08:00:00', NULL, 'TOWER RD', 'OAK AVE', 82, 5, 'S', 'W')"},
       {"ALTER TABLE crashes ALTER COLUMN primary_street TYPE CHAR(30), ALTER COLUMN cross_street TYPE CHAR(30), "
        "ALTER COLUMN case_id TYPE CHAR(12)",
        "ALTER TABLE gis_nodes ALTER COLUMN node_name TYPE CHAR(120), ALTER COLUMN streets TYPE CHAR(200)"},
       "TOWER RD & OAK AVE",
       112},
  };
  return rows;
}

class Int2NodeInvariantDb : public ::testing::TestWithParam<TDbKind> {
protected:
  static QStringList RowsOf(const TBinderDb& aDb, const QString& aSql) {
    TADOConnection connection;
    aDb.Connect(connection);
    TADODataSet data(&connection);
    data.SetCursorLocation(adUseClient);
    data.SetParamCheck(false);
    data.SetCommandText(aSql);
    data.Open();
    QStringList rows;
    for (; !data.Eof(); data.Next()) {
      QStringList cells;
      for (int i = 0; i < data.FieldCount(); ++i) cells << data.Fields(i).AsString();
      rows << cells.join(u'|');
    }
    return rows;
  }
  static std::unique_ptr<TInt2NodeMapper> Reloaded(const TMapperSettings& aSettings) {
    auto mapper = std::make_unique<TInt2NodeMapper>(aSettings);
    mapper->AllocAllConnections();
    bool cancelled = false;
    mapper->ReFillAllNodesList(nullptr, cancelled);
    mapper->ReFillAllIntsList(false, nullptr, cancelled);
    return mapper;
  }
  // What the window does for a click on each intersection in turn: its
  // crashes read, its counts set from them.
  static void ClickEach(TInt2NodeMapper& aMapper) {
    for (int i = 0; i < aMapper.IntCount(); ++i) {
      TIntItem& item = aMapper.Intersection(i);
      const auto unmatched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NullOnly);
      const auto matched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NonNullOnly);
      aMapper.UpdateIntCrashCounts(item, static_cast<int>(matched.size()), static_cast<int>(unmatched.size()));
    }
  }
  // Each intersection as "name|matched|unmatched", case ignored, sorted.
  static QStringList Figures(const TInt2NodeMapper& aMapper) {
    QStringList rows;
    for (int i = 0; i < aMapper.IntCount(); ++i) {
      const TIntItem& item = aMapper.Intersection(i);
      rows << QStringLiteral("%1|%2|%3")
                  .arg(item.IntName().toCaseFolded())
                  .arg(item.MatchedCount)
                  .arg(item.UnMatchedCount);
    }
    rows.sort();
    return rows;
  }

  static void ExpectHolds(TInt2NodeMapper& aMapper, const TBinderDb& aDb, const TMapperSettings& aSettings,
                          const char* aStep) {
    SCOPED_TRACE(aStep);
    QString why;
    EXPECT_TRUE(CheckStatsInvariant(aMapper, &why)) << why.toStdString();
    const QString database =
        RowsOf(aDb, QStringLiteral("SELECT SUM(CASE WHEN node_id IS NULL THEN 1 ELSE 0 END), "
                                   "SUM(CASE WHEN node_id IS NOT NULL THEN 1 ELSE 0 END), COUNT(*) FROM crashes"))
            .value(0);
    const TInt2NodeStats& stats = aMapper.Stats();
    EXPECT_EQ(QStringLiteral("%1|%2|%3")
                  .arg(stats.Total(UnMatchedCrashes))
                  .arg(stats.Total(MatchedCrashes))
                  .arg(stats.Total(Crashes))
                  .toStdString(),
              database.toStdString())
        << "the grid's unmatched|matched|total against the database's";

    const bool open = aMapper.ConnectionsOpen();
    if (!open) aMapper.AllocAllConnections();
    QHash<QString, int> listed;
    for (int i = 0; i < aMapper.IntCount(); ++i) {
      const TIntItem& item = aMapper.Intersection(i);
      const auto unmatched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NullOnly);
      const auto matched = aMapper.AllocCrashesFromInt(item, TNodeQueryType::NonNullOnly);
      EXPECT_EQ(std::make_pair(item.MatchedCount, item.UnMatchedCount),
                std::make_pair(static_cast<int>(matched.size()), static_cast<int>(unmatched.size())))
          << "what a click on \"" << item.IntName().toStdString() << "\" lists";
      for (const auto* crashes : {&unmatched, &matched})
        for (const auto& crash : *crashes) ++listed[crash->CaseId];
    }
    if (!open) aMapper.FreeAllConnections();
    for (QString caseId : RowsOf(aDb, QStringLiteral("SELECT case_id FROM crashes"))) {
      // A CHAR(n) key comes back padded from a query of its own.
      while (caseId.endsWith(u' ')) caseId.chop(1);
      EXPECT_EQ(listed.value(caseId), 1) << "crash " << caseId.toStdString() << " listed under that many";
      listed.remove(caseId);
    }
    EXPECT_TRUE(listed.isEmpty()) << QStringList(listed.keys()).join(u' ').toStdString();

    const auto fresh = Reloaded(aSettings);
    fresh->FreeAllConnections();
    EXPECT_EQ(Figures(aMapper).join(u'\n').toStdString(), Figures(*fresh).join(u'\n').toStdString())
        << "the list against a fresh reload's";
  }
};

TEST_P(Int2NodeInvariantDb, EveryCrashCountedOnceAndReachableAfterEveryStep) {
  for (const TInvariantRow& row : InvariantRows()) {
    SCOPED_TRACE(row.Name);
    TBinderDb db(GetParam());
    if (!db.Ready()) return;
    for (const char* sql : row.Setup) db.Exec(QString::fromUtf8(sql));
    if (db.IsPg())
      for (const char* sql : row.PgOnly) db.Exec(QString::fromUtf8(sql));
    TMapperSettings settings;
    db.LoadConfig(QStringLiteral("ConfigA.xml"), settings);

    auto mapper = Reloaded(settings);
    // Two lists to a batch: auto-map commits several times on this fixture.
    mapper->SetAutoMapBatchWritesForTesting(2);
    ExpectHolds(*mapper, db, settings, "reload");
    ClickEach(*mapper);
    ExpectHolds(*mapper, db, settings, "click on every intersection");

    {
      const int index = mapper->IndexOfInt(QString::fromUtf8(row.Assign));
      ASSERT_GE(index, 0) << row.Assign;
      TIntItem& item = mapper->Intersection(index);
      const auto crashes = mapper->AllocCrashesFromInt(item, TNodeQueryType::NullOnly);
      ASSERT_FALSE(crashes.empty());
      const TNodeItem* node = nullptr;
      for (int i = 0; i < mapper->NodeCount(); ++i)
        if (mapper->Node(i).Number == row.Node) node = &mapper->Node(i);
      ASSERT_NE(node, nullptr);
      TTrimmedStreetsCache cache;
      TLog log;
      EXPECT_EQ(mapper->AssignListOfCrashes(crashes, *node, item, cache, log.Stream),
                row.Written ? static_cast<int>(crashes.size()) : 0)
          << log.Lines().join(u'\n').toStdString();
      ExpectHolds(*mapper, db, settings, "hand assignment");
    }

    TLog log;
    bool cancelled = false;
    mapper->AutoAssignPerfectMatches(false, log.Stream, nullptr, cancelled);
    ExpectHolds(*mapper, db, settings, "auto-map");
    mapper->AutoAssignPerfectMatches(true, log.Stream, nullptr, cancelled);
    ExpectHolds(*mapper, db, settings, "auto-map re-mapping all");
    EXPECT_TRUE(log.Lines().filter(QStringLiteral("not returned")).isEmpty()) << log.Lines().join(u'\n').toStdString();

    // The merge as the window runs it: the lists read again when it changed
    // anything.
    if (mapper->RemoveDuplicateStreets(log.Stream, nullptr, cancelled) > 0) {
      mapper->ReFillAllNodesList(nullptr, cancelled);
      mapper->ReFillAllIntsList(true, nullptr, cancelled);
    }
    ExpectHolds(*mapper, db, settings, "merge");

    const QString cacheFile = testenv::NewFolder(QStringLiteral("cache")) + QStringLiteral("/IntCache.xml");
    mapper->SaveCache(cacheFile, nullptr, cancelled);
    mapper->FreeAllConnections();
    TInt2NodeMapper restarted(settings);
    restarted.LoadCache(cacheFile, nullptr, cancelled);
    ExpectHolds(restarted, db, settings, "restart from the cache");
    restarted.AllocAllConnections();
    ClickEach(restarted);
    restarted.FreeAllConnections();
    ExpectHolds(restarted, db, settings, "click on every intersection after the restart");
  }
}

}  // namespace bindertest
