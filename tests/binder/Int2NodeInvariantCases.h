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

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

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
  // Crashes and the node each holds once auto-map has run.
  std::vector<std::pair<const char*, int>> AutoMapped = {};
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
      // Spellings that case folding joins and lower-casing keeps apart: the
      // final sigma (lower-cased it stays a final sigma), the micro sign
      // (a mu once folded). The list shows each pair as one intersection,
      // and every spelling maps to its node, by hand and by auto-map.
      {"names that fold alike and lower apart",
       {"INSERT INTO streets VALUES (84, '\xce\x9f\xce\x94\xce\x9f\xce\xa3')",
        "INSERT INTO streets VALUES (85, '\xce\x9c\xce\xa5\xce\x9b\xce\x9f\xce\xa5')",
        "INSERT INTO gis_nodes VALUES (113, '\xce\x9f\xce\x94\xce\x9f\xce\xa3 / OAK AVE', "
        "'\xce\x9f\xce\x94\xce\x9f\xce\xa3 / OAK AVE')",
        "INSERT INTO gis_nodes VALUES (114, '\xce\x9c\xce\xa5\xce\x9b\xce\x9f\xce\xa5 / OAK AVE', "
        "'\xce\x9c\xce\xa5\xce\x9b\xce\x9f\xce\xa5 / OAK AVE')",
        "INSERT INTO crashes VALUES ('C-26', '2024-08-07 08:00:00', NULL, '\xce\x9f\xce\x94\xce\x9f\xce\xa3', "
        "'OAK AVE', 84, 5, 'N', 'E')",
        "INSERT INTO crashes VALUES ('C-27', '2024-08-08 08:00:00', NULL, '\xce\xbf\xce\xb4\xce\xbf\xcf\x82', "
        "'OAK AVE', 84, 5, 'S', 'W')",
        "INSERT INTO crashes VALUES ('C-28', '2024-08-09 08:00:00', NULL, '\xce\xbf\xce\xb4\xce\xbf\xcf\x83', "
        "'oak ave', 84, 5, 'E', 'N')",
        "INSERT INTO crashes VALUES ('C-29', '2024-08-10 08:00:00', NULL, '\xce\x9c\xce\xa5\xce\x9b\xce\x9f\xce\xa5', "
        "'OAK AVE', 85, 5, 'N', 'E')",
        "INSERT INTO crashes VALUES ('C-30', '2024-08-11 08:00:00', NULL, '\xc2\xb5\xcf\x85\xce\xbb\xce\xbf\xcf\x85', "
        "'OAK AVE', 85, 5, 'S', 'W')"},
       {},
       "\xce\xbf\xce\xb4\xce\xbf\xcf\x82 & OAK AVE",
       113,
       true,
       {{"C-26", 113}, {"C-27", 113}, {"C-28", 113}, {"C-29", 114}, {"C-30", 114}}},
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
  static QString ReadText(const QString& aFile) {
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  static void WriteText(const QString& aFile, const QString& aText) {
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aText.toUtf8());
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
  // Each intersection as "name|matched|unmatched", case and the order of
  // its two names ignored, sorted.
  static QStringList Figures(const TInt2NodeMapper& aMapper) {
    QStringList rows;
    for (int i = 0; i < aMapper.IntCount(); ++i) {
      const TIntItem& item = aMapper.Intersection(i);
      rows << QStringLiteral("%1|%2|%3")
                  .arg(TIntItem::CalcIntName(item.Street1Name.toCaseFolded(), item.Street2Name.toCaseFolded(), false))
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
    for (const auto& [caseId, node] : row.AutoMapped) {
      EXPECT_EQ(RowsOf(db, QStringLiteral("SELECT node_id FROM crashes WHERE case_id = '%1'").arg(QLatin1StringView(caseId))),
                QStringList{QString::number(node)})
          << caseId << " after auto-map\n"
          << log.Lines().join(u'\n').toStdString();
    }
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

// A cache written before an intersection had one key for every spelling and
// order may hold two rows (or more) of one intersection, their figures
// summing to the database's: that version's key was the name in its order,
// folded, and "elm st" sorts after "OAK AVE" where "Elm St" sorts before it
// ("älvägen" after "ÅSEN", "ÄLVÄGEN" before it). Every row counts: the
// figures after the load are the file's sums and the database's, every
// crash is reachable (a spelling the server does not fold included: SQLite's
// UPPER leaves "ä"), a save and a restart keep them, and the potential
// nodes of a merged intersection are counted again.
struct TOldCacheCase {
  const char* Name;
  // The rows written in place of the fresh cache's rows of the same
  // intersections: elements as the earlier version wrote them.
  const char* Rows;
  // The rows go at the end of the file (else where the first row of their
  // intersections stood).
  bool AtTheEnd = false;
};

TEST_P(Int2NodeInvariantDb, OldCacheRowsOfOneIntersectionKeepTheirFigures) {
  static const char* const setup[] = {
      "INSERT INTO streets VALUES (66, 'ÅSEN')",
      "INSERT INTO streets VALUES (67, 'ÄLVÄGEN')",
      "INSERT INTO crashes VALUES ('C-40', '2024-09-01 08:00:00', NULL, 'OAK AVE', 'elm st', 5, 12, 'N', 'E')",
      "INSERT INTO crashes VALUES ('C-41', '2024-09-02 08:00:00', NULL, 'OAK AVE', 'Elm St', 5, 12, 'S', 'W')",
      "INSERT INTO crashes VALUES ('C-42', '2024-09-03 08:00:00', 104, 'OAK AVE', 'Elm St', 5, 12, 'E', 'N')",
      "INSERT INTO crashes VALUES ('C-43', '2024-09-04 08:00:00', NULL, 'OAK AVE', 'ELM ST', 5, 7, 'W', 'S')",
      "INSERT INTO crashes VALUES ('C-44', '2024-09-05 08:00:00', NULL, 'ÄLVÄGEN', 'ÅSEN', 67, 66, 'N', 'E')",
      "INSERT INTO crashes VALUES ('C-45', '2024-09-06 08:00:00', NULL, 'ÅSEN', 'älvägen', 66, 67, 'S', 'W')",
  };
  const std::vector<TOldCacheCase> cases = {
      {"names that differ in case",
       R"(<TIntItem S1Name="OAK AVE" S2Name="elm st" S1ID="5" S2ID="12" PotentialNodes="0" MatchedCrashes="0" )"
       R"(UnMatchedCrashes="1"/><TIntItem S1Name="OAK AVE" S2Name="Elm St" S1ID="5" S2ID="12" PotentialNodes="1" )"
       R"(MatchedCrashes="1" UnMatchedCrashes="2"/><TIntSpelling S1Name="OAK AVE" S2Name="ELM ST"/>)"},
      {"names in the other order, rows too, spellings listed under them",
       R"(<TIntItem S1Name="Elm St" S2Name="OAK AVE" S1ID="12" S2ID="5" PotentialNodes="0" MatchedCrashes="1" )"
       R"(UnMatchedCrashes="1"/><TIntSpelling S1Name="ELM ST" S2Name="OAK AVE"/>)"
       R"(<TIntItem S1Name="elm st" S2Name="OAK AVE" S1ID="12" S2ID="5" PotentialNodes="2" MatchedCrashes="0" )"
       R"(UnMatchedCrashes="2"/><TIntSpelling S1Name="OAK AVE" S2Name="Elm St"/>)"},
      {"a spelling the server does not fold, its rows apart",
       R"(<TIntItem S1Name="ÄLVÄGEN" S2Name="ÅSEN" S1ID="67" S2ID="66" PotentialNodes="0" MatchedCrashes="0" )"
       R"(UnMatchedCrashes="1"/><TIntItem S1Name="OAK AVE" S2Name="elm st" S1ID="5" S2ID="12" PotentialNodes="0" )"
       R"(MatchedCrashes="1" UnMatchedCrashes="3"/><TIntSpelling S1Name="OAK AVE" S2Name="Elm St"/>)"
       R"(<TIntSpelling S1Name="OAK AVE" S2Name="ELM ST"/>)"
       R"(<TIntItem S1Name="ÅSEN" S2Name="älvägen" S1ID="66" S2ID="67" PotentialNodes="0" MatchedCrashes="0" )"
       R"(UnMatchedCrashes="1"/>)",
       true},
  };
  // A fresh cache's row of an intersection, with the spellings listed
  // under it.
  const QRegularExpression element(
      QStringLiteral(R"re(<TIntItem S1Name="([^"]*)" S2Name="([^"]*)"[^>]*/>(<TIntSpelling[^>]*/>)*)re"));
  auto pair = [](const QString& a, const QString& b) {
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    return x < y ? std::make_pair(x, y) : std::make_pair(y, x);
  };
  for (const TOldCacheCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBinderDb db(GetParam());
    if (!db.Ready()) return;
    for (const char* sql : setup) db.Exec(QString::fromUtf8(sql));
    TMapperSettings settings;
    db.LoadConfig(QStringLiteral("ConfigA.xml"), settings);
    const QString cacheFile = testenv::NewFolder(QStringLiteral("oldcache")) + QStringLiteral("/IntCache.xml");
    bool cancelled = false;
    const auto fresh = Reloaded(settings);
    fresh->FreeAllConnections();
    fresh->SaveCache(cacheFile, nullptr, cancelled);

    const QString rows = QString::fromUtf8(c.Rows);
    std::set<std::pair<QString, QString>> keys;
    for (auto match = element.globalMatch(rows); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      keys.insert(pair(m.captured(1), m.captured(2)));
    }
    const QString text = ReadText(cacheFile);
    QString old;
    qsizetype at = 0;
    bool placed = c.AtTheEnd;
    for (auto match = element.globalMatch(text); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      old += text.mid(at, m.capturedStart() - at);
      at = m.capturedEnd();
      if (!keys.contains(pair(m.captured(1), m.captured(2)))) {
        old += m.captured(0);
      } else if (!placed) {
        old += rows;
        placed = true;
      }
    }
    old += text.mid(at);
    if (c.AtTheEnd) old.replace(QStringLiteral("</qvroot>"), rows + QStringLiteral("</qvroot>"));
    ASSERT_TRUE(placed);
    ASSERT_NE(old, text);
    WriteText(cacheFile, old);

    int fileMatched = 0;
    int fileUnMatched = 0;
    const QRegularExpression counts(QStringLiteral(R"re(<TIntItem [^>]*MatchedCrashes="(\d+)" UnMatchedCrashes="(\d+)")re"));
    for (auto match = counts.globalMatch(old); match.hasNext();) {
      const QRegularExpressionMatch m = match.next();
      fileMatched += m.captured(1).toInt();
      fileUnMatched += m.captured(2).toInt();
    }
    TInt2NodeMapper loaded(settings);
    loaded.LoadCache(cacheFile, nullptr, cancelled);
    EXPECT_EQ(QStringLiteral("%1|%2").arg(loaded.Stats().Total(UnMatchedCrashes)).arg(loaded.Stats().Total(MatchedCrashes)),
              QStringLiteral("%1|%2").arg(fileUnMatched).arg(fileMatched))
        << "the grid's unmatched|matched against the file's sums";
    ExpectHolds(loaded, db, settings, "loaded");
    for (const auto& [street1, street2] : keys) {
      const int index = loaded.IndexOfInt(street1, street2);
      const int freshIndex = fresh->IndexOfInt(street1, street2);
      ASSERT_GE(index, 0);
      ASSERT_GE(freshIndex, 0);
      EXPECT_EQ(loaded.Intersection(index).PotentialNodes, fresh->Intersection(freshIndex).PotentialNodes)
          << street1.toStdString() << " & " << street2.toStdString();
    }
    loaded.SaveCache(cacheFile, nullptr, cancelled);
    TInt2NodeMapper restarted(settings);
    restarted.LoadCache(cacheFile, nullptr, cancelled);
    ExpectHolds(restarted, db, settings, "saved and loaded again");
    EXPECT_TRUE(restarted.Stats() == loaded.Stats());
  }
}

}  // namespace bindertest
