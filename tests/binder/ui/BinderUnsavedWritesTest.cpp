// A run that ends between a write and the cache's save (a kill, a crash of
// the program): the next start does not show the cache's figures as the
// database's, it reads them again and says so.

#include "BinderAppFixture.h"

#include <binder/CacheStaleMark.h>

#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// The grid's total row as "unmatched|matched|total".
QString GridTotals(binderapp::TBinderApp& aApp) {
  const TStatsGridModel& grid = aApp.Form().StatsModel();
  QStringList cells;
  for (int column = 1; column <= 3; ++column) cells << grid.data(grid.index(4, column)).toString();
  return cells.join(u'|');
}

QString DatabaseTotals(binderapp::TBinderApp& aApp) {
  return u"%1|%2|%3"_s.arg(aApp.Scalar(u"SELECT COUNT(*) FROM crashes WHERE node_id IS NULL"_s))
      .arg(aApp.Scalar(u"SELECT COUNT(*) FROM crashes WHERE node_id IS NOT NULL"_s))
      .arg(aApp.Scalar(u"SELECT COUNT(*) FROM crashes"_s));
}

}  // namespace

// Auto-map ends right after its first committed batch (one list to a
// batch): the database keeps that list, the cache on the disk is the one
// from before auto-map, and the mark says it is behind. The next start
// reads the figures again: the grid equals the database, the user is told,
// and the saved cache carries no mark any more.
TEST(BinderUnsavedWritesTest, AutoMapEndedAfterItsFirstCommitIsReadAgainAtTheNextStart) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings([](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  });
  const QString before = DatabaseTotals(app);
  ASSERT_EQ(GridTotals(app), before);
  const QString cache = TMainForm::CacheFileName();
  ASSERT_TRUE(QFile::exists(cache));
  EXPECT_FALSE(CacheMarkedStale(cache));

  int commits = 0;
  app.Form().Mapper().SetAutoMapBatchWritesForTesting(1);
  app.Form().Mapper().SetAfterBatchCommitForTesting([&commits] {
    ++commits;
    throw EqvException(u"ended for the test"_s);
  });
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrNo);
  app.RunProcess(1);
  ASSERT_EQ(commits, 1);
  const QString written = DatabaseTotals(app);
  ASSERT_NE(written, before) << "the first batch wrote nothing";
  QString what;
  EXPECT_TRUE(CacheMarkedStale(cache, &what));
  EXPECT_EQ(what, u"Auto-map by node"_s);

  // Killed: no exit, no save.
  app.Finish();
  const qsizetype shown = app.Prompts().Texts().size();
  app.Start();
  EXPECT_EQ(GridTotals(app), written);
  const QStringList said = app.Prompts().Texts().mid(shown);
  ASSERT_FALSE(said.isEmpty());
  EXPECT_EQ(said.first(), u"The last run ended while crashes were being written (Auto-map by node), before the "
                          u"intersection cache was saved.  The crash figures have been read again from the "
                          u"database."_s);
  EXPECT_FALSE(CacheMarkedStale(cache));
  binderapp::ExpectStatsShown(app);

  // The next start is an ordinary one again, on the figures just saved.
  app.Finish();
  const qsizetype again = app.Prompts().Texts().size();
  app.Start();
  EXPECT_EQ(GridTotals(app), written);
  EXPECT_FALSE(app.Prompts().Texts().mid(again).join(u'\n').contains(u"The last run ended"_s));
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// A hand assignment marks the cache until it is saved (at exit): killed
// before, the next start reads the figures again; an ordinary exit saves the
// cache and leaves no mark.
TEST(BinderUnsavedWritesTest, AHandAssignmentKeepsTheMarkUntilTheCacheIsSaved) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings([](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  });
  const QString cache = TMainForm::CacheFileName();
  app.SelectIntersection(u"OAK AVE & O'NEIL ST"_s);
  app.Answer(u"Assign these"_s, mrYes);
  binderapp::Click(app.Form(), u"AssignBut"_s);
  const QString written = DatabaseTotals(app);
  EXPECT_EQ(GridTotals(app), written);
  EXPECT_TRUE(CacheMarkedStale(cache));

  app.Finish();
  app.Start();
  EXPECT_EQ(GridTotals(app), written);
  EXPECT_FALSE(CacheMarkedStale(cache));

  app.SelectIntersection(u"OAK AVE & MAIN ST"_s);
  app.Answer(u"Assign these"_s, mrYes);
  binderapp::Click(app.Form(), u"AssignBut"_s);
  EXPECT_TRUE(CacheMarkedStale(cache));
  ASSERT_TRUE(app.Exit(true));
  EXPECT_FALSE(CacheMarkedStale(cache));
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}
