#pragma once

// Streets spelled in more than one way (capitals and small letters, ASCII or
// not) through the junction binder's window: the grid, the crash lists and
// the database agree after every step, whether the crashes query compares
// names ignoring case (as the sample configs do: SQLite's UPPER folds ASCII
// letters only) or exactly. The program runs under LANG=C, where the names
// outside ASCII must still reach the database as written.

#include "BinderScenario.h"

#include <binder/ui/SettingsFormU.h>
#include <tests/support/ScopedSystemLocale.h>

#include <QSet>

namespace binderapp {

// The sample crashes query with its names compared exactly.
inline void CompareNamesExactly(TMapperSettings& aSettings) {
  TStringList& sql = aSettings.Queries(CrashesQuery).SQL();
  for (int i = 0; i < sql.Count(); ++i) {
    QString line = sql.Strings(i);
    line.replace(u"UPPER(c.primary_street)"_s, u"c.primary_street"_s)
        .replace(u"UPPER(c.cross_street)"_s, u"c.cross_street"_s)
        .replace(u"UPPER('%s')"_s, u"'%s'"_s);
    sql.SetStrings(i, line);
  }
}

// Every case id the two crash lists show for every intersection the list
// can show (all filters open), each intersection selected in turn.
inline QSet<QString> CrashesReachable(TBinderApp& aApp) {
  QSet<QString> reached;
  const TIntersectionListModel& model = aApp.Form().IntersectionsModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    aApp.SelectIntersection(model.Caption(row));
    for (const TCrashListModel* list : {&aApp.Form().UnMatchedCrashesModel(), &aApp.Form().MatchedCrashesModel()})
      for (int i = 0; i < list->Count(); ++i) reached.insert(list->Crash(i).CaseId);
  }
  return reached;
}

inline QSet<QString> AllCaseIds(bindertest::TBinderDb& aDb) {
  TADODataSet data(&aDb.Direct());
  data.SetCommandText(u"SELECT case_id FROM crashes"_s);
  data.Open();
  QSet<QString> ids;
  for (; !data.Eof(); data.Next()) ids.insert(data.Fields(0).AsString());
  return ids;
}

// No intersection without crashes stays listed (a full reload would not
// list it), and the statistics count none.
inline void ExpectNoEmptyIntersections(TBinderApp& aApp) {
  const TInt2NodeMapper& mapper = aApp.Form().Mapper();
  for (int i = 0; i < mapper.IntCount(); ++i) {
    const TIntItem& item = mapper.Intersection(i);
    EXPECT_GT(item.MatchedCount + item.UnMatchedCount, 0) << item.IntName().toStdString();
  }
  for (const QString& row : aApp.Rows()) EXPECT_FALSE(row.endsWith(u"|0|0"_s)) << row.toStdString();
}

// A picture of the main window for a person to look at (QV_SCREENSHOT_DIR).
inline void SaveShot(TBinderApp& aApp, const QString& aName) {
  const QString path = testenv::ScreenshotPath(aName);
  if (!path.isEmpty()) aApp.Form().grab().save(path);
}

inline void RunSpellingsScenario(bindertest::TBinderDb& aDb, bool aExactNames) {
  const testenv::ScopedSystemLocale scoped{u"C"_s};
  ASSERT_TRUE(scoped.Active);
  const QString shot = aExactNames ? u"binder-exact-"_s : u"binder-upper-"_s;
  bindertest::AddSpellingRows(aDb);
  TBinderApp app(aDb, u"ConfigA.xml"_s);
  if (aExactNames) {
    TMapperSettings settings;
    settings.LoadFromXML(MapperConfigFileName());
    CompareNamesExactly(settings);
    settings.SaveToXML(MapperConfigFileName());
  }
  app.Start();
  app.ApplySettings([](QWidget& aDialog) { Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true); });
  // Every intersection the list has is shown.
  app.Control<QCheckBox>(u"Include0UnMatchedCrashesChk"_s).click();
  app.Control<QCheckBox>(u"uxHideSingleStreets"_s).click();
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, false);
  // The node street names test finds the streets of the new node.
  WhenModal(u"SettingsForm"_s, [](QWidget& aDialog) {
    Click(aDialog, u"NodeStreetsTestBut"_s);
    Click(aDialog, u"CancelBut"_s);
  });
  Click(app.Form(), u"SettingsBut"_s);
  EXPECT_EQ(app.Prompts().Texts().last(), u"Test failed with errors: \n107: \"ZZZ ST\"\nZZZ ST: 107"_s);
  const QString alvagen = u"ÄLVÄGEN & BJÖRKVÄGEN"_s;
  ASSERT_GE(app.Form().IntersectionsModel().RowOfCaption(alvagen), 0) << app.Rows().join(u'\n').toStdString();
  // The filter ignores case as the list does: a final sigma finds the
  // capital sigma, the micro sign the capital mu; each pair is one row.
  for (const auto& [filter, unmatched] : {std::pair(u"οδος"_s, 3), std::pair(u"µυλου,oak"_s, 2)}) {
    app.Control<QLineEdit>(u"IntListFilterEd"_s).setText(filter);
    const QStringList rows = app.Rows();
    ASSERT_EQ(rows.size(), 1) << filter.toStdString() << '\n' << rows.join(u'\n').toStdString();
    EXPECT_TRUE(rows[0].endsWith(u"|%1|0"_s.arg(unmatched))) << rows[0].toStdString();
  }
  app.Control<QLineEdit>(u"IntListFilterEd"_s).clear();

  // A click lists the crashes of both spellings and keeps the figures.
  app.SelectIntersection(alvagen);
  const TCrashListModel& unmatched = app.Form().UnMatchedCrashesModel();
  ASSERT_EQ(unmatched.Count(), 2) << app.Rows().join(u'\n').toStdString();
  EXPECT_EQ(QSet<QString>({unmatched.Crash(0).CaseId, unmatched.Crash(1).CaseId}),
            QSet<QString>({u"C-16"_s, u"C-17"_s}));
  SaveShot(app, shot + u"1-clicked.png"_s);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, false);
  // The three spellings of ELM ST & CEDAR LN: two unmatched, one matched.
  const QString elm = app.Form().Mapper().Intersection(app.Form().Mapper().IndexOfInt(u"ELM ST & CEDAR LN"_s)).IntName();
  app.SelectIntersection(elm);
  EXPECT_EQ(app.Form().UnMatchedCrashesModel().Count(), 2);
  EXPECT_EQ(app.Form().MatchedCrashesModel().Count(), 1);
  ExpectGridTotalsOfDatabase(app, false);
  EXPECT_EQ(CrashesReachable(app), AllCaseIds(aDb));

  // The small-letter crash by hand to the node of the capitals.
  app.SelectIntersection(alvagen);
  auto& crashesLB = app.Control<QListView>(u"UnMatchedCrashesLB"_s);
  int small = unmatched.Crash(0).CaseId == u"C-17"_s ? 0 : 1;
  QTest::mouseClick(crashesLB.viewport(), Qt::LeftButton, {}, crashesLB.visualRect(unmatched.index(small)).center());
  EXPECT_EQ(app.Control<QLineEdit>(u"NodeIdEd"_s).text(), u"108"_s);
  app.Answer(u"Assign these ( 1 ) crashes  to node # 108?"_s, mrYes);
  Click(app.Form(), u"AssignBut"_s);
  EXPECT_EQ(app.Prompts().Texts().last(), u"1 crashes mapped to ÄLVÄGEN / BJÖRKVÄGEN."_s);
  EXPECT_EQ(app.NodeOf(u"C-17"_s, false), 108);
  EXPECT_EQ(app.Scalar(u"SELECT primary_street_id FROM crashes WHERE case_id = 'C-17'"_s), 60);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, false);
  app.SelectIntersection(alvagen);
  EXPECT_EQ(app.Form().UnMatchedCrashesModel().Count(), 1);
  EXPECT_EQ(app.Form().MatchedCrashesModel().Count(), 1);
  ExpectGridTotalsOfDatabase(app, false);

  // Auto-map, the unmatched crashes only; then all of them again.
  for (const TModalResult remapAll : {mrNo, mrYes}) {
    SCOPED_TRACE(remapAll == mrYes ? "re-map all" : "unmatched only");
    app.Answer(u"This process will iterate all the crashes"_s, mrYes);
    app.Answer(u"You may choose to remap all crashes"_s, remapAll);
    app.RunProcess(1);
    EXPECT_TRUE(app.Prompts().Texts().last().startsWith(u"Process complete. "_s))
        << app.Prompts().Texts().last().toStdString();
    EXPECT_EQ(app.NodeOf(u"C-16"_s, false), 108);
    // Unmatched only: C-01, C-02, C-06, C-O'1, C-10, C-12, C-16 and the
    // Greek spellings C-31 to C-35 (final sigma, micro sign), each counted
    // once.
    if (remapAll == mrNo) {
      EXPECT_TRUE(app.Prompts().Texts().last().startsWith(u"Process complete. 12 crashes mapped"_s))
          << app.Prompts().Texts().last().toStdString();
      for (const QString& caseId : {u"C-31"_s, u"C-32"_s, u"C-33"_s}) EXPECT_EQ(app.NodeOf(caseId, false), 113);
      for (const QString& caseId : {u"C-34"_s, u"C-35"_s}) EXPECT_EQ(app.NodeOf(caseId, false), 114);
    }
    SaveShot(app, shot + (remapAll == mrYes ? u"3-remapped.png"_s : u"2-automapped.png"_s));
    ExpectStatsShown(app);
    ExpectGridTotalsOfDatabase(app, false);
    ExpectNoEmptyIntersections(app);
    EXPECT_EQ(CrashesReachable(app), AllCaseIds(aDb));
    ExpectGridTotalsOfDatabase(app, false);
  }

  // The merge, then a restart from the cache.
  app.Answer(u"This process will identify all duplicate streets"_s, mrYes);
  app.RunProcess(0);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, false);
  ExpectNoEmptyIntersections(app);
  EXPECT_EQ(CrashesReachable(app), AllCaseIds(aDb));
  const QStringList rows = app.Rows();
  ASSERT_TRUE(app.Exit(true));
  app.Finish();
  app.Start();
  app.Control<QCheckBox>(u"Include0UnMatchedCrashesChk"_s).click();
  app.Control<QCheckBox>(u"uxHideSingleStreets"_s).click();
  EXPECT_EQ(app.Rows(), rows);
  ExpectGridTotalsOfDatabase(app, false);
  EXPECT_EQ(CrashesReachable(app), AllCaseIds(aDb));
  app.SelectIntersection(alvagen);
  SaveShot(app, shot + u"4-restarted.png"_s);
  EXPECT_EQ(app.Rows(), rows);
  ExpectStatsShown(app);
  ExpectGridTotalsOfDatabase(app, false);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

}  // namespace binderapp
