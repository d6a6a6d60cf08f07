#pragma once

// Street names spelled in more than one way against the fixture database:
// the crashes of every spelling an intersection merged, the figures after
// auto-map, and non-ASCII names under any locale; included by the SQLite and
// the PostgreSQL test programs.

#include "Int2NodeWritesFixture.h"

#include <tests/support/ScopedSystemLocale.h>

#include <QRegularExpression>
#include <QSet>

namespace bindertest {

class Int2NodeSpellingsDb : public Int2NodeWritesDb {};

// The crashes query compared with the intersection list: the list merges
// spellings that differ in case (Unicode case folding), while a crashes
// query may compare names exactly, or fold only ASCII letters (SQLite's
// UPPER). Each spelling the list merged is asked for, so auto-map reaches
// every crash it counts; what the query does not return under any spelling
// is logged with the number missing.
TEST_P(Int2NodeSpellingsDb, AutoMapReachesTheCrashesOfEverySpelling) {
  if (!mDb.Ready()) return;
  AddSpellingRows(mDb);
  const QString exactly =
      "SELECT c.case_id AS CaseId, c.crash_date AS CrashDate, c.node_id AS NodeId,\n"
      "c.primary_street AS PrimaryStreet, c.cross_street AS CrossStreet,\n"
      "c.primary_street_id AS PrimaryStreetId, c.cross_street_id AS CrossStreetId, c.dir1 AS Dir1, c.dir2 AS Dir2\n"
      "FROM crashes c\n"
      "WHERE %s AND ((c.primary_street = '%s' AND c.cross_street = '%s') OR (c.cross_street = '%s' AND "
      "c.primary_street = '%s'))EXTRA\n"
      "ORDER BY c.case_id";
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact ? "names compared exactly" : "names compared with UPPER");
    mDb.LoadConfig("ConfigA.xml", mSettings);
    if (exact) mSettings.Queries(CrashesQuery).SQL().SetText(QString(exactly).replace("EXTRA", ""));
    auto mapper = LoadedWith(mSettings);
    const TIntItem& elm = Int(*mapper, "ELM ST & CEDAR LN");
    ASSERT_EQ(std::make_pair(elm.MatchedCount, elm.UnMatchedCount), std::make_pair(1, 2));
    const TIntItem& alvagen = Int(*mapper, "\u00e4lv\u00e4gen & bj\u00f6rkv\u00e4gen");
    ASSERT_EQ(std::make_pair(alvagen.MatchedCount, alvagen.UnMatchedCount), std::make_pair(0, 2));
    EXPECT_EQ(mapper->AllocCrashesFromInt(alvagen, TNodeQueryType::NullOnly).size(), 2u);
    EXPECT_EQ(mapper->AllocCrashesFromInt(elm, TNodeQueryType::All).size(), 3u);
    TLog log;
    bool cancelled = false;
    mapper->AutoAssignPerfectMatches(false, log.Stream, nullptr, cancelled);
    EXPECT_EQ(Rows("SELECT case_id, node_id FROM crashes WHERE case_id IN ('C-10', 'C-12', 'C-16', 'C-17') "
                   "ORDER BY case_id"),
              (QStringList{"C-10|104", "C-12|104", "C-16|108", "C-17|108"}));
    // Spellings that fold alike (the list shows one intersection) map to
    // its node, the final sigma and the micro sign included.
    EXPECT_EQ(Rows("SELECT case_id, node_id FROM crashes WHERE case_id IN ('C-31', 'C-32', 'C-33', 'C-34', 'C-35') "
                   "ORDER BY case_id"),
              (QStringList{"C-31|113", "C-32|113", "C-33|113", "C-34|114", "C-35|114"}))
        << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Lines().filter("not returned").isEmpty()) << log.Lines().join('\n').toStdString();
    EXPECT_EQ(mapper->Stats().Total(MatchedCrashes), Rows("SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL").value(0).toInt());
    EXPECT_EQ(mapper->Stats().Total(Crashes), Rows("SELECT COUNT(*) FROM crashes").value(0).toInt());
    ExpectInvariant(*mapper);
    mapper->FreeAllConnections();
    mapper.reset();
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 12, cross_street_id = 13 WHERE case_id = 'C-10'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 12, cross_street_id = 8 WHERE case_id = 'C-12'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 60, cross_street_id = 61 WHERE case_id = 'C-16'");
    mDb.Exec("UPDATE crashes SET node_id = NULL, primary_street_id = 62, cross_street_id = 63 WHERE case_id = 'C-17'");
    mDb.Exec("UPDATE crashes SET node_id = NULL WHERE case_id IN ('C-31', 'C-32', 'C-33', 'C-34', 'C-35')");
  }

  // A crash the query cannot return by any spelling is logged, counted.
  mSettings.Queries(CrashesQuery).SQL().SetText(QString(exactly).replace("EXTRA", " AND c.case_id <> 'C-10'"));
  auto mapper = LoadedWith(mSettings);
  TLog log;
  bool cancelled = false;
  mapper->AutoAssignPerfectMatches(false, log.Stream, nullptr, cancelled);
  EXPECT_EQ(log.Lines().filter("not returned").join('\n'),
            "\"Elm St & CEDAR LN\": 2 crashes counted, 1 returned by the crashes query (asked with 3 spelling(s) of "
            "the names); 1 not returned by it, which its figures no longer count once they are read again")
      << log.Lines().join('\n').toStdString();
  EXPECT_EQ(Rows("SELECT node_id FROM crashes WHERE case_id = 'C-10'"), QStringList{""});
  ExpectInvariant(*mapper);
}

// After auto-map no intersection without crashes stays listed (a full
// reload would not list it) or counted, and the answer counts each crash
// written once, also when a crash moved to an intersection visited later
// and written there again.
TEST_P(Int2NodeSpellingsDb, AutoMapCountsEachCrashOnceAndDropsEmptiedIntersections) {
  if (!mDb.Ready()) return;
  auto names = [](const TInt2NodeMapper& aMapper) {
    QStringList rows;
    for (int i = 0; i < aMapper.IntCount(); ++i) {
      const TIntItem& item = aMapper.Intersection(i);
      rows << QStringLiteral("%1|%2|%3").arg(item.IntName().toCaseFolded()).arg(item.MatchedCount).arg(item.UnMatchedCount);
    }
    return rows;
  };
  for (const bool reMapAll : {false, true}) {
    for (const bool batches : {true, false}) {
      SCOPED_TRACE(std::string(reMapAll ? "re-map all" : "unmatched only") + (batches ? ", batches" : ", list by list"));
      TBinderDb db(GetParam());
      AddSpellingRows(db);
      TMapperSettings settings;
      db.LoadConfig("ConfigA.xml", settings);
      NamesByStreetId(settings);
      // Another connection string for the look-up: no batches.
      if (!batches) settings.Queries(LookupStreetIdQuery).SetConnectionString(db.ConnectionString + ";");
      auto mapper = LoadedWith(settings);
      const QStringList before = RowsIn(db, "SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes");
      TLog log;
      bool cancelled = false;
      QSet<QString> updated;
      int result = 0;
      {
        TFault record("none");
        result = mapper->AutoAssignPerfectMatches(reMapAll, log.Stream, nullptr, cancelled);
        const QRegularExpression caseId("^UPDATE crashes .* WHERE case_id = '(.*)'$");
        for (const QString& command : record.Executed) {
          const QRegularExpressionMatch match = caseId.match(command);
          if (match.hasMatch()) updated.insert(match.captured(1).replace("''", "'"));
        }
      }
      // No list is taken back after its updates ran (ZZ & 1ST AVE fails
      // before: ZZZ ST has no street id).
      EXPECT_TRUE(log.Lines().filter("Failed. ").isEmpty()) << log.Lines().join('\n').toStdString();
      EXPECT_GT(result, 0);
      EXPECT_EQ(result, static_cast<int>(updated.size())) << log.Lines().join('\n').toStdString();
      if (!reMapAll) {
        const QStringList after = RowsIn(db, "SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes");
        EXPECT_EQ(result, static_cast<int>(QSet<QString>(after.begin(), after.end())
                                               .subtract(QSet<QString>(before.begin(), before.end()))
                                               .size()));
      }
      for (int i = 0; i < mapper->IntCount(); ++i) {
        const TIntItem& item = mapper->Intersection(i);
        EXPECT_GT(item.MatchedCount + item.UnMatchedCount, 0) << item.IntName().toStdString();
      }
      EXPECT_EQ(mapper->Stats().Total(Crashes), RowsIn(db, "SELECT COUNT(*) FROM crashes").value(0).toInt());
      EXPECT_EQ(mapper->Stats().Total(MatchedCrashes),
                RowsIn(db, "SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL").value(0).toInt());
      ExpectInvariant(*mapper);
      // A full reload lists the same intersections with the same figures.
      mapper->FreeAllConnections();
      const auto reloaded = LoadedWith(settings);
      reloaded->FreeAllConnections();
      EXPECT_EQ(names(*mapper), names(*reloaded));
      EXPECT_TRUE(mapper->Stats() == reloaded->Stats());
    }
  }
}

// The street-id look-up and the node-street test find non-ASCII names
// whatever the process's locale: under LANG=C (as under LANG unset, or a
// locale that is not installed) as under C.UTF-8. The connections are
// opened under the locale, as a program started with it opens them.
TEST_P(Int2NodeSpellingsDb, StreetIdLookUpFindsNonAsciiNamesUnderEveryLocale) {
  if (!mDb.Ready()) return;
  AddSpellingRows(mDb);
  mDb.Exec("INSERT INTO streets VALUES (51, 'ZZZ ST')");
  mDb.LoadConfig("ConfigA.xml", mSettings);
  for (const char* locale : {"C", "C.UTF-8"}) {
    const testenv::ScopedSystemLocale scoped{QString::fromLatin1(locale)};
    ASSERT_TRUE(scoped.Active) << locale;
    SCOPED_TRACE(locale);
    TInt2NodeMapper mapper(mSettings);
    mapper.AllocAllConnections();
    EXPECT_EQ(mapper.FindStreetId("bj\u00f6rkv\u00e4gen"), 63);
    EXPECT_EQ(mapper.FindStreetId("\u00c4LV\u00c4GEN"), 60);
    EXPECT_EQ(mapper.FindStreetId("\u00c4LV\u00c4GEN X"), -1);
    mapper.FreeAllConnections();
    QStringList report;
    bool cancelled = false;
    EXPECT_TRUE(mapper.TestNodeStreets(report, nullptr, cancelled)) << report.join('\n').toStdString();
  }
}

}  // namespace bindertest
