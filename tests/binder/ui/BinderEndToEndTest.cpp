#include "BinderScenario.h"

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
