#pragma once

#include "BinderAppFixture.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>

namespace binderapp {

// The statistics grid's Total row against COUNT queries of the database.
inline void ExpectGridTotalsOfDatabase(TBinderApp& aApp, bool aNodeTable) {
  const TStatsGridModel& grid = aApp.Form().StatsModel();
  auto cell = [&grid](int aColumn) { return grid.data(grid.index(4, aColumn)).toString().toInt(); };
  const int crashes = aApp.Scalar(u"SELECT COUNT(*) FROM crashes"_s);
  const int matched = aApp.Scalar(aNodeTable ? u"SELECT COUNT(*) FROM crash_nodes WHERE node_id IS NOT NULL"_s
                                             : u"SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL"_s);
  EXPECT_EQ(cell(3), crashes) << "Total";
  EXPECT_EQ(cell(2), matched) << "Matched";
  EXPECT_EQ(cell(1), crashes - matched) << "Unmatched";
}

// The whole workflow on one database and config: start without a cache,
// load through the settings, filter, sort, assign by hand, auto-map, merge,
// exit saving and start again, exit without saving.
inline void RunScenario(bindertest::TBinderDb& aDb, const QString& aConfig) {
  const bool nodeTable = aConfig == u"ConfigB.xml"_s;
  TBinderApp app(aDb, aConfig);
  app.Start();

  // No cache: nothing listed, the note shows, and the queries pass.
  EXPECT_EQ(app.Form().IntersectionsModel().rowCount(), 0);
  EXPECT_FALSE(app.Control<QTreeView>(u"IntersectionsLV"_s).isVisible());
  EXPECT_TRUE(app.Control<QLabel>(u"NoIntersectionsLbl"_s).isVisible());
  EXPECT_FALSE(app.Prompts().Texts().join(u'\n').contains(u"Errors exist"_s)) << app.Prompts().Texts().join(u'\n').toStdString();

  // "Clear all cache data" loads everything.
  app.ApplySettings([](QWidget& aDialog) { Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true); });
  EXPECT_TRUE(app.Prompts().Texts().last().startsWith(u"Full reset selected."_s)) << app.Prompts().Texts().last().toStdString();
  EXPECT_GT(app.Form().IntersectionsModel().rowCount(), 3);
  EXPECT_GT(app.Form().Mapper().NodeCount(), 0);
  ExpectStatsShown(app);
  EXPECT_TRUE(QFile::exists(TMainForm::CacheFileName()));

  // Both words of the filter, case ignored.
  QTest::keyClicks(&app.Control<QLineEdit>(u"IntListFilterEd"_s), u"MAIN,1ST"_s);
  ASSERT_GT(app.Form().IntersectionsModel().rowCount(), 0);
  for (const QString& row : app.Rows()) {
    EXPECT_TRUE(row.contains(u"MAIN"_s) && row.contains(u"1ST"_s)) << row.toStdString();
  }
  app.Control<QLineEdit>(u"IntListFilterEd"_s).clear();

  // A count column clicked twice sorts descending, ties by caption.
  app.ClickHeader(TIntersectionListModel::ColUnMatched);
  app.ClickHeader(TIntersectionListModel::ColUnMatched);
  const TIntersectionListModel& model = app.Form().IntersectionsModel();
  ASSERT_FALSE(model.Ascending());
  for (int row = 1; row < model.rowCount(); ++row) {
    EXPECT_GE(model.UnMatched(row - 1), model.UnMatched(row));
    if (model.UnMatched(row - 1) == model.UnMatched(row)) {
      EXPECT_LT(model.Caption(row - 1).compare(model.Caption(row), Qt::CaseInsensitive), 0);
    }
  }
  app.ClickHeader(TIntersectionListModel::ColIntersection);
  app.ClickHeader(TIntersectionListModel::ColIntersection);
  ASSERT_TRUE(model.Ascending());

  // MAIN ST & OAK AVE by hand to node 103.
  app.SelectIntersection(u"OAK AVE & MAIN ST"_s);
  EXPECT_EQ(app.Form().UnMatchedCrashesModel().Count(), 1);
  EXPECT_EQ(app.Control<QLineEdit>(u"NodeSearchEd"_s).text(), u"OAK AVE & MAIN ST"_s);
  const TNodeListModel& nodes = app.Form().NodesModel();
  int node103 = -1;
  for (int row = 0; row < nodes.Count(); ++row)
    if (nodes.Number(row) == 103) node103 = row;
  ASSERT_GE(node103, 0);
  auto& nodesLB = app.Control<QListView>(u"NodesLB"_s);
  QTest::mouseClick(nodesLB.viewport(), Qt::LeftButton, {}, nodesLB.visualRect(nodes.index(node103)).center());
  EXPECT_EQ(app.Control<QLineEdit>(u"NodeIdEd"_s).text(), u"103"_s);
  // The addresses of the crash, the node and the map, values encoded.
  auto& crashesLB = app.Control<QListView>(u"UnMatchedCrashesLB"_s);
  // A double click as the window system delivers it: a press and release,
  // then the double-click event (QTest's double click sends only that).
  QFile image(app.Images + u"/C-07.tif"_s);
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.close();
  const QPoint crashAt = crashesLB.visualRect(app.Form().UnMatchedCrashesModel().index(0)).center();
  QTest::mouseClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  QTest::mouseDClick(crashesLB.viewport(), Qt::LeftButton, {}, crashAt);
  QTest::mouseDClick(nodesLB.viewport(), Qt::LeftButton, {}, nodesLB.visualRect(nodes.index(node103)).center());
  Click(app.Form(), u"GISMapBut"_s);
  ASSERT_GE(app.Opened.size(), 3) << app.Opened.join(u' ').toStdString();
  EXPECT_EQ(app.Opened.mid(app.Opened.size() - 3),
            (QStringList{u"file://"_s + app.Images + u"/C-07.tif"_s, u"https://gis.example.org/node/103"_s,
                         u"https://maps.example.org/search?q=OAK%20AVE%20%26%20MAIN%20ST"_s}));
  EXPECT_EQ(app.Control<QLineEdit>(u"NodeIdEd"_s).text(), u"103"_s);
  app.Answer(u"Assign these ( 1 ) crashes  to node # 103?"_s, mrYes);
  Click(app.Form(), u"AssignBut"_s);
  EXPECT_EQ(app.Prompts().Texts().last(), u"1 crashes mapped to MAIN ST / OAK AVE."_s);
  EXPECT_EQ(app.NodeOf(u"C-07"_s, nodeTable), 103);
  if (!nodeTable) {
    EXPECT_EQ(app.Scalar(u"SELECT primary_street_id FROM crashes WHERE case_id = 'C-07'"_s), 1);
    EXPECT_EQ(app.Scalar(u"SELECT cross_street_id FROM crashes WHERE case_id = 'C-07'"_s), 5);
  }
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, nodeTable);

  // C-01 alone to the node of the other spelling: assigning overwrites what
  // the crash holds, so a stray Enter cancels; Yes writes it, and the grid
  // keeps the database's figures when its intersection is read again.
  app.SelectIntersection(u"MAIN ST & 1ST AVE"_s);
  const TCrashListModel& unmatched = app.Form().UnMatchedCrashesModel();
  ASSERT_EQ(unmatched.Count(), 2);
  ASSERT_EQ(unmatched.Crash(0).CaseId, u"C-01"_s);
  QTest::mouseClick(crashesLB.viewport(), Qt::LeftButton, {}, crashesLB.visualRect(unmatched.index(0)).center());
  EXPECT_EQ(app.Control<QLineEdit>(u"NodeIdEd"_s).text(), u"100"_s);
  app.Prompts().Add({u"Assign these ( 1 ) crashes  to node # 100?"_s, mrNone, {}, true});
  Click(app.Form(), u"AssignBut"_s);
  EXPECT_EQ(app.Prompts().Shown().back().Default, mbCancel);
  EXPECT_EQ(app.NodeOf(u"C-01"_s, nodeTable), -1);
  app.Answer(u"Assign these ( 1 ) crashes  to node # 100?"_s, mrYes);
  Click(app.Form(), u"AssignBut"_s);
  EXPECT_EQ(app.Prompts().Texts().last(), u"1 crashes mapped to N MAIN ST / 1ST AVE."_s);
  EXPECT_EQ(app.NodeOf(u"C-01"_s, nodeTable), 100);
  EXPECT_EQ(app.NodeOf(u"C-02"_s, nodeTable), -1);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, nodeTable);
  app.SelectIntersection(u"MAIN ST & 1ST AVE"_s);
  ExpectGridTotalsOfDatabase(app, nodeTable);

  // Auto-map through "Clean data ...": every crash the database now holds a
  // node for is counted as matched.
  // Re-mapping all would overwrite every hand assignment: Enter says No.
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Prompts().Add({u"You may choose to remap all crashes"_s, mrNone, {}, true});
  const int openedBefore = app.Opened.size();
  app.RunProcess(1);
  EXPECT_TRUE(app.Prompts().Texts().last().startsWith(u"Process complete. "_s)) << app.Prompts().Texts().last().toStdString();
  for (const TShownPrompt& shown : app.Prompts().Shown()) {
    if (shown.Text.contains(u"remap all crashes"_s) || shown.Text.contains(u"Proceed to run"_s)) {
      EXPECT_EQ(shown.Default, mbNo) << shown.Text.toStdString();
    }
  }
  EXPECT_EQ(app.NodeOf(u"C-07"_s, nodeTable), 103) << "the hand assignment stays";
  EXPECT_EQ(app.Opened.size(), openedBefore + 1);
  ExpectStatsShown(app);
  const QString matchedSql = nodeTable ? u"SELECT COUNT(*) FROM crash_nodes WHERE node_id IS NOT NULL"_s
                                       : u"SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL"_s;
  EXPECT_EQ(app.Form().Mapper().Stats().Total(MatchedCrashes), app.Scalar(matchedSql));
  EXPECT_EQ(app.Form().Mapper().Stats().Total(Crashes), app.Scalar(u"SELECT COUNT(*) FROM crashes"_s));
  ExpectGridTotalsOfDatabase(app, nodeTable);

  // Merge: the case variants of ELM ST and CEDAR LN go; PINE RD (three
  // times) stays.
  app.Answer(u"This process will identify all duplicate streets"_s, mrYes);
  app.RunProcess(0);
  EXPECT_EQ(app.Opened.size(), openedBefore + 2);
  // The outcome shows in the window too: what merged, what was rolled back
  // and why, what was refused and why.
  const TShownPrompt& outcome = app.Prompts().Shown().back();
  EXPECT_EQ(outcome.Type, TMsgDlgType::mtWarning);
  EXPECT_TRUE(outcome.Text.startsWith(u"Merged 1 of 4 duplicate street names ("_s)) << outcome.Text.toStdString();
  EXPECT_TRUE(outcome.Text.contains(u" records changed).\nMerged: elm st\n"
                                    u"Rolled back (nothing changed for these names):\n  \"ash way\": "_s))
      << outcome.Text.toStdString();
  EXPECT_TRUE(outcome.Text.contains(u"\n  \"cedar ln\": "_s)) << outcome.Text.toStdString();
  EXPECT_TRUE(outcome.Text.contains(u"Not merged:\n  \"pine rd\": 3 streets have this name"_s))
      << outcome.Text.toStdString();
  EXPECT_EQ(app.Scalar(u"SELECT COUNT(*) FROM streets WHERE street_id = 12"_s), 0);
  EXPECT_EQ(app.Scalar(u"SELECT COUNT(*) FROM crashes WHERE primary_street_id = 12 OR cross_street_id = 12"_s), 0);
  EXPECT_EQ(app.Scalar(u"SELECT COUNT(*) FROM streets WHERE street_name = 'PINE RD'"_s), 3);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, nodeTable);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();

  // Exit saving, start again: the same lists and statistics.
  const QStringList rows = app.Rows();
  TInt2NodeStats stats;
  stats.CopyFrom(app.Form().Mapper().Stats());
  ASSERT_TRUE(app.Exit(true));
  app.Finish();
  app.Start();
  EXPECT_EQ(app.Rows(), rows);
  EXPECT_TRUE(app.Form().Mapper().Stats() == stats);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, nodeTable);

  // A change saved during the run is undone by an exit without saving.
  const QString asLoaded = app.Form().MapperSettings().SearchNodeURL;
  app.ApplySettings([](QWidget& aDialog) {
    Child<QPlainTextEdit>(aDialog, u"SearchNodeURLMemo"_s).setPlainText(u"https://other.example.org/%s"_s);
  });
  TMapperSettings saved;
  saved.LoadFromXML(MapperConfigFileName());
  EXPECT_EQ(saved.SearchNodeURL, u"https://other.example.org/%s"_s);
  ASSERT_TRUE(app.Exit(false));
  TMapperSettings restored;
  restored.LoadFromXML(MapperConfigFileName());
  EXPECT_EQ(restored.SearchNodeURL, asLoaded);
  EXPECT_EQ(restored.Queries(IntCountQuery).Password(), aDb.Password);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

}  // namespace binderapp
