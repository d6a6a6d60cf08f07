#include "BinderScenario.h"

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

class BinderEndToEndTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BinderEndToEndTest, WholeWorkflowOnSqlite) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::RunScenario(db, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Configs, BinderEndToEndTest, ::testing::Values("ConfigA.xml", "ConfigB.xml"));

}  // namespace

namespace {

// A query that does not run is reported at start-up; a cache that does not
// load is reported, and the lists stay as far as it got.
TEST(BinderStartupTest, BrokenQueryAndBrokenCacheAreReported) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  TMapperSettings settings;
  settings.LoadFromXML(MapperConfigFileName());
  settings.Queries(IntCountQuery).SQL().Clear();
  settings.Queries(IntCountQuery).SQL().Add(u"SELECT nothing FROM nowhere WHERE %s"_s);
  settings.SaveToXML(MapperConfigFileName());
  QFile cache(TMainForm::CacheFileName());
  ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
  cache.write("<qvroot><TNodeItem Number=\"x\" Name=\"A\" Streets=\"\"/></qvroot>");
  cache.close();
  app.Start();
  const QStringList texts = app.Prompts().Texts();
  ASSERT_EQ(texts.size(), 2) << texts.join(u'\n').toStdString();
  EXPECT_TRUE(texts[0].startsWith(u"Failed to load cache from prior session.  "_s)) << texts[0].toStdString();
  EXPECT_EQ(texts[1],
            u"Errors exist in the configuration settings.  Please select \"Settings\" before proceeding."_s);
  // The engine set the unreadable file aside; the partial lists are never
  // saved as the cache.
  const QFileInfoList aside = QDir(QFileInfo(cache.fileName()).path()).entryInfoList({u"IntCache*bad*.xml"_s});
  ASSERT_EQ(aside.size(), 1);
  ASSERT_TRUE(app.Exit(true));
  EXPECT_FALSE(QFile::exists(cache.fileName()));
}

}  // namespace

namespace {

// What the user does during a long operation is recorded, not acted on
// from the engine's half-built lists: the list is refilled once at the end.
// And counts re-read on selection carry into the statistics.
TEST(BinderBusyTest, FilterDuringReloadAndRecountOnSelection) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  auto fullReset = [](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  };
  app.ApplySettings(fullReset);
  const QStringList before = app.Rows();
  ASSERT_GT(before.size(), 3);

  // The progress display runs at every change (the clock moves a second a
  // call); the first display while busy types into the filter.
  bool typed = false;
  bool busyThen = false;
  bool closedThen = true;
  QStringList rowsThen;
  double now = 46000;
  TScopedClock clock([&] {
    now += 1.0 / 86400;
    if (!typed && app.Form().Busy()) {
      typed = true;
      busyThen = true;
      app.Control<QLineEdit>(u"IntListFilterEd"_s).setText(u"MAIN,1ST"_s);
      rowsThen = app.Rows();
      closedThen = app.Form().close();
    }
    return DateTimeToQDateTime(now);
  });
  app.ApplySettings(fullReset);
  ASSERT_TRUE(typed);
  EXPECT_TRUE(busyThen);
  EXPECT_EQ(rowsThen, before);
  EXPECT_FALSE(closedThen);
  EXPECT_TRUE(app.Prompts().Texts().contains(u"Please wait for processing to complete"_s));
  EXPECT_TRUE(app.Form().isVisible());
  for (const QString& row : app.Rows()) EXPECT_TRUE(row.contains(u"MAIN"_s) && row.contains(u"1ST"_s));
  app.Control<QLineEdit>(u"IntListFilterEd"_s).clear();

  // Someone maps C-07 outside the binder; selecting its intersection shows
  // the new counts and the statistics follow.
  const int matched = app.Form().Mapper().Stats().Total(MatchedCrashes);
  db.Exec(u"UPDATE crashes SET node_id = 103 WHERE case_id = 'C-07'"_s);
  app.Control<QCheckBox>(u"Include0UnMatchedCrashesChk"_s).click();
  app.SelectIntersection(u"OAK AVE & MAIN ST"_s);
  const int row = app.Form().IntersectionsModel().RowOfCaption(u"OAK AVE & MAIN ST"_s);
  EXPECT_EQ(app.Form().IntersectionsModel().UnMatched(row), 0);
  EXPECT_EQ(app.Form().IntersectionsModel().Matched(row), 1);
  EXPECT_EQ(app.Form().Mapper().Stats().Total(MatchedCrashes), matched + 1);
  binderapp::ExpectStatsShown(app);
}

}  // namespace
