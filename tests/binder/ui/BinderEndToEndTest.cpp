#include "BinderScenario.h"

#include <foundation/qvEventLog.h>
#include <platform/registry/Registry.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>
#include <tests/support/TemporaryModes.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSet>

#include <algorithm>
#include <functional>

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

// Registering the event source writes (and syncs) the registry, which
// nothing reads while the binder runs: the window is up before it, and it
// is done once the event loop turns, by the end of the window's start.
TEST(BinderStartupTest, EventSourceIsRegisteredOnceTheWindowIsUp) {
  const testenv::ScopedEnv registryRoot("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s));
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  const QString services = u"\\System\\CurrentControlSet\\Services\\EventLog\\QvPrism"_s;
  TRegistry registry(KEY_READ);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  app.ShowWindow();
  EXPECT_TRUE(app.Form().isVisible());
  EXPECT_FALSE(registry.KeyExists(services)) << "the window waited for the registration";
  app.WaitForStartup();
  EXPECT_TRUE(gApplicationEventLogName.startsWith(u"hvo"_s)) << gApplicationEventLogName.toStdString();
  ASSERT_TRUE(registry.OpenKeyReadOnly(services + u'\\' + gApplicationEventLogName));
  EXPECT_EQ(registry.ReadInteger(u"TypesSupported"_s), 7);
}

// The window shows without the three dialogs; the first one opened makes
// them, and each works as before (the exit dialog here closes the window).
TEST(BinderStartupTest, DialogsAreMadeWhenFirstOpened) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  for (const QString& name : {u"SettingsForm"_s, u"ExitForm"_s, u"ProcessesForm"_s})
    EXPECT_EQ(app.Form().findChild<QWidget*>(name), nullptr) << name.toStdString();
  ASSERT_TRUE(app.Exit(false));
  for (const QString& name : {u"SettingsForm"_s, u"ExitForm"_s, u"ProcessesForm"_s})
    EXPECT_NE(app.Form().findChild<QWidget*>(name), nullptr) << name.toStdString();
}

}  // namespace

namespace {

// Calls aOnPaint each time aWidget paints, for the spy's lifetime.
class TPaintSpy : public QObject {
public:
  TPaintSpy(QWidget& aWidget, std::function<void()> aOnPaint) : mWidget(aWidget), mOnPaint(std::move(aOnPaint)) {
    mWidget.installEventFilter(this);
  }
  ~TPaintSpy() override { mWidget.removeEventFilter(this); }
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aWatched == &mWidget && aEvent->type() == QEvent::Paint) mOnPaint();
    return false;
  }

private:
  QWidget& mWidget;
  std::function<void()> mOnPaint;
};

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

// Long work shows its bar and a status text from its start to its end:
// every time the status label paints while the window is busy, from the
// first picture of the work to its last (the questions before it and the
// message after it show the window at rest), the label holds a status and
// the bar shows. The clock moves a second per reading, so every progress
// change is displayed and painted.
TEST(BinderBusyTest, BarAndStatusShowThroughoutLongWork) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  struct TSeen {
    QString Status;
    bool BarShown;
  };
  std::vector<TSeen> seen;
  auto& label = app.Control<QLabel>(u"ProgressLbl"_s);
  auto& bar = app.Control<QProgressBar>(u"ProgressBar"_s);
  TPaintSpy spy(label, [&] {
    if (app.Form().Busy()) seen.push_back({label.text(), bar.isVisible()});
  });
  double now = 46000;
  TScopedClock clock([&] {
    now += 1.0 / 86400;
    return DateTimeToQDateTime(now);
  });
  auto expectShownThroughout = [&](const char* aWork) {
    SCOPED_TRACE(aWork);
    auto atRest = [](const TSeen& aSeen) { return aSeen.Status == u"Ready"_s && !aSeen.BarShown; };
    while (!seen.empty() && atRest(seen.front())) seen.erase(seen.begin());
    while (!seen.empty() && atRest(seen.back())) seen.pop_back();
    EXPECT_GT(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(seen[i].BarShown) << "picture " << i << " of " << seen.size();
      EXPECT_FALSE(seen[i].Status.trimmed().isEmpty() || seen[i].Status == u"Ready"_s)
          << "picture " << i << ": \"" << seen[i].Status.toStdString() << '"';
    }
    EXPECT_EQ(label.text(), u"Ready"_s);
    EXPECT_FALSE(bar.isVisible());
    seen.clear();
  };
  app.ApplySettings([](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  });
  expectShownThroughout("the full reload");
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrYes);
  app.RunProcess(1);
  expectShownThroughout("auto-map");
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// During auto-map the bar shows how far the run has gone in crashes, as the
// grid's figures count them: one intersection that holds most of the
// crashes moves the bar while its list is written, and the bar never trails
// the share of the crashes to map that the grid counts as mapped (its
// "% done" rises with each COMMIT). The clock moves a second per reading,
// so every progress change is displayed.
TEST(BinderBusyTest, AutoMapBarFollowsTheCrashesTheGridCounts) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  // 300 more crashes at O'NEIL ST & OAK AVE, whose one node is 101.
  db.Exec(u"WITH RECURSIVE r (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 300) "
          u"INSERT INTO crashes SELECT 'M-' || n, '2024-10-01 08:00:00', NULL, 'O''NEIL ST', 'OAK AVE', 4, 5, 'N', 'E' "
          u"FROM r"_s);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings([](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  });
  ASSERT_EQ(app.Scalar(u"SELECT COUNT(*) FROM crashes"_s), 315);
  // A COMMIT every few lists: the grid's figures rise during the run.
  app.Form().Mapper().SetAutoMapBatchWritesForTesting(4);
  const TStatsGridModel& grid = app.Form().StatsModel();
  auto cell = [&grid](int aColumn) { return grid.data(grid.index(4, aColumn)).toString().toInt(); };
  const int matchedBefore = cell(2);
  const int toMap = cell(1);
  ASSERT_EQ(toMap, 311);
  QSet<QString> intersections;
  for (int i = 0; i < app.Form().Mapper().IntCount(); ++i) intersections.insert(app.Form().Mapper().Intersection(i).IntName());
  auto& label = app.Control<QLabel>(u"ProgressLbl"_s);
  auto& bar = app.Control<QProgressBar>(u"ProgressBar"_s);
  struct TSeen {
    int Bar;
    int Mapped;  // crashes the grid counts as mapped since the start
  };
  std::vector<TSeen> seen;
  // While auto-map shows an intersection (not the cache's save and the
  // list's refill after it).
  auto look = [&] {
    if (app.Form().Busy() && bar.isVisible() && intersections.contains(label.text()))
      seen.push_back({bar.value(), cell(2) - matchedBefore});
  };
  const QMetaObject::Connection barMoved = QObject::connect(&bar, &QProgressBar::valueChanged, look);
  const QMetaObject::Connection gridChanged = QObject::connect(&grid, &QAbstractItemModel::dataChanged, look);
  double now = 46000;
  TScopedClock clock([&] {
    now += 1.0 / 86400;
    return DateTimeToQDateTime(now);
  });
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrNo);
  app.RunProcess(1);
  QObject::disconnect(barMoved);
  QObject::disconnect(gridChanged);
  EXPECT_EQ(app.NodeOf(u"M-300"_s, false), 101);
  ASSERT_FALSE(seen.empty());
  int inside = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_GE(seen[i].Bar, seen[i - 1].Bar) << "the bar went back";
    }
    EXPECT_GE(seen[i].Bar, 100 * seen[i].Mapped / toMap)
        << "the bar at " << seen[i].Bar << "% while the grid counts " << seen[i].Mapped << " of " << toMap
        << " crashes mapped";
    if (seen[i].Bar > 0 && seen[i].Bar < 100) ++inside;
  }
  // Many pictures between the ends, figures of a COMMIT among them.
  EXPECT_GT(inside, 10);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const TSeen& aSeen) { return aSeen.Mapped > 0 && aSeen.Bar < 100; }));
  binderapp::ExpectGridTotalsOfDatabase(app, false);
}

}  // namespace

namespace {

QByteArray ReadBytes(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& aFileName, const QByteArray& aBytes) {
  QFile file(aFileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aBytes);
}

// The ways a good Config.xml becomes unreadable: one bad byte, a DOCTYPE
// (refused by the hardened parser), a copy cut short.
QList<std::pair<const char*, QByteArray>> Spoiled(const QByteArray& aGood) {
  QByteArray badByte = aGood;
  badByte[badByte.indexOf("<NodeIsNullCond>") + 16] = '\xff';
  return {{"one invalid UTF-8 byte", badByte},
          {"a DOCTYPE", "<?xml version=\"1.0\"?>\n<!DOCTYPE qvroot [<!ENTITY x \"y\">]>\n" +
                            aGood.mid(aGood.indexOf("<qvroot"))},
          {"cut short", aGood.left(aGood.size() / 2)}};
}

// A configuration that does not read is reported as one that will not be
// saved, and stays byte for byte whatever the exit dialog is answered; a
// copy is set aside.
TEST(BinderConfigTest, UnreadableConfigStaysAsItIsAtExit) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  for (const bool saveSettings : {true, false}) {
    for (int kind = 0; kind < 3; ++kind) {
      binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
      const auto [what, spoiled] = Spoiled(ReadBytes(MapperConfigFileName())).at(kind);
      SCOPED_TRACE(std::string(what) + (saveSettings ? ", exit saving" : ", exit without saving"));
      WriteBytes(MapperConfigFileName(), spoiled);
      QFile::setPermissions(MapperConfigFileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
      app.Start();
      const QString report = app.Prompts().Texts().value(0);
      EXPECT_TRUE(report.contains(u"could not be read"_s) && report.contains(u"It will not be saved"_s))
          << report.toStdString();
      ASSERT_TRUE(app.Exit(saveSettings));
      EXPECT_EQ(ReadBytes(MapperConfigFileName()), spoiled);
      const QFileInfo config(MapperConfigFileName());
      const QFileInfoList aside = QDir(config.path()).entryInfoList({u"Config*unreadable*.xml"_s}, QDir::Files);
      ASSERT_EQ(aside.size(), 1) << QDir(config.path()).entryList().join(u' ').toStdString();
      EXPECT_EQ(ReadBytes(aside[0].filePath()), spoiled);
      // The copy holds the database passwords: private whatever the
      // unreadable file's mode.
      EXPECT_EQ(testenv::FileMode(aside[0].filePath()), 0600u);
      EXPECT_TRUE(report.contains(aside[0].filePath())) << report.toStdString();
    }
  }
}

// A configuration that stays unreadable over several starts is set aside
// once per distinct content: the same bytes again name the copy already
// kept.
TEST(BinderConfigTest, OneCopyPerDistinctUnreadableContent) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  const auto spoiled = Spoiled(ReadBytes(MapperConfigFileName()));
  const QFileInfo config(MapperConfigFileName());
  auto copies = [&config] {
    return QDir(config.path()).entryInfoList({u"Config*unreadable*.xml"_s}, QDir::Files, QDir::Name);
  };
  QHash<int, QString> copyOf;  // spoiled kind -> the copy named at its first start
  for (const int kind : {0, 0, 1, 0, 1}) {
    SCOPED_TRACE(spoiled.at(kind).first);
    WriteBytes(MapperConfigFileName(), spoiled.at(kind).second);
    const qsizetype before = app.Prompts().Texts().size();
    app.Start();
    const QString report = app.Prompts().Texts().value(before);
    ASSERT_TRUE(app.Exit(false));
    app.Finish();
    QString named;
    for (const QFileInfo& copy : copies()) {
      if (report.contains(u'"' + copy.filePath() + u'"')) named = copy.filePath();
    }
    ASSERT_FALSE(named.isEmpty()) << report.toStdString();
    EXPECT_EQ(ReadBytes(named), spoiled.at(kind).second);
    if (copyOf.contains(kind)) {
      EXPECT_EQ(named, copyOf.value(kind));
    }
    copyOf.insert(kind, named);
  }
  EXPECT_EQ(copies().size(), 2);
}

// Only OK in the settings dialog, confirmed, replaces an unreadable
// configuration; an exit without saving then keeps what was saved.
TEST(BinderConfigTest, OnlyAConfirmedSaveReplacesAnUnreadableConfig) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  const QByteArray spoiled = Spoiled(ReadBytes(MapperConfigFileName())).value(0).second;
  WriteBytes(MapperConfigFileName(), spoiled);
  app.Start();
  auto newUrl = [](QWidget& aDialog) {
    binderapp::Child<QPlainTextEdit>(aDialog, u"SearchNodeURLMemo"_s).setPlainText(u"https://gis.example.org/n/%s"_s);
  };
  // Enter at the question keeps the file.
  app.Prompts().Add({u"Replace it with these settings?"_s, mrNone, {}, true});
  app.ApplySettings(newUrl);
  EXPECT_EQ(ReadBytes(MapperConfigFileName()), spoiled);
  app.Answer(u"Replace it with these settings?"_s, mrYes);
  app.ApplySettings(newUrl);
  TMapperSettings saved;
  saved.LoadFromXML(MapperConfigFileName());
  EXPECT_EQ(saved.SearchNodeURL, u"https://gis.example.org/n/%s"_s);
  ASSERT_TRUE(app.Exit(false));
  TMapperSettings kept;
  kept.LoadFromXML(MapperConfigFileName());
  EXPECT_EQ(kept.SearchNodeURL, u"https://gis.example.org/n/%s"_s);
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// With no program for text files, auto-map's process log is still written,
// and the message after the run names it and says that nothing opened it.
TEST(BinderStartupTest, ProcessLogNamedWhenNoProgramOpensIt) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  app.Start();
  app.ApplySettings([](QWidget& aDialog) {
    binderapp::Child<QCheckBox>(aDialog, u"ResetAllDataChk"_s).setChecked(true);
  });
  binderapp::TBinderApp::ForgetTextViewer();
  app.Answer(u"This process will iterate all the crashes"_s, mrYes);
  app.Answer(u"You may choose to remap all crashes"_s, mrNo);
  const int opened = app.Opened.size();
  app.RunProcess(1);
  EXPECT_EQ(app.Opened.size(), opened);
  const QStringList logs = QDir(TMainForm::LogsFolder()).entryList({u"Process*.log"_s}, QDir::Files);
  ASSERT_EQ(logs.size(), 1);
  const QString log = TMainForm::LogsFolder() + u'/' + logs[0];
  ASSERT_TRUE(app.WaitUntil([&app] { return app.Prompts().Texts().last().contains(u"was written"_s); }));
  const QString said = app.Prompts().Texts().last();
  EXPECT_TRUE(said.startsWith(u"\""_s + log +
                              u"\" was written, but no program opened it: the desktop has no program for its "
                              u"type (text/"_s))
      << said.toStdString();
  EXPECT_TRUE(app.Prompts().Problems().isEmpty()) << app.Prompts().Problems().join(u'\n').toStdString();
}

// An entity bomb as the cache (a few hundred bytes whose entities would
// expand to gigabytes) is refused at its document type declaration like any
// other unreadable cache: the message shows, the lists start empty and the
// window is ready for work.
TEST(BinderStartupTest, EntityBombCacheIsReportedAndTheWindowGoesOn) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE qvroot [\n<!ENTITY e0 \"lolololol\">\n";
  for (int level = 1; level <= 10; ++level) {
    bomb += "<!ENTITY e" + QByteArray::number(level) + " \"";
    for (int i = 0; i < 10; ++i) bomb += "&e" + QByteArray::number(level - 1) + ';';
    bomb += "\">\n";
  }
  bomb += "]>\n<qvroot><TNodeItem Number=\"1\" Name=\"&e10;\" Streets=\"&e10;\"/>"
          "<TIntItem S1Name=\"&e10;\" S2Name=\"&e10;\" PotentialNodes=\"1\"/></qvroot>\n";
  WriteBytes(TMainForm::CacheFileName(), bomb);
  app.Start();
  const QStringList texts = app.Prompts().Texts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts[0].startsWith(u"Failed to load cache from prior session.  "_s)) << texts[0].toStdString();
  EXPECT_TRUE(texts[0].contains(u"document type declaration"_s)) << texts[0].toStdString();
  EXPECT_FALSE(texts.join(u'\n').contains(u"lolol"_s));
  EXPECT_TRUE(app.Form().isVisible());
  EXPECT_EQ(app.Form().IntersectionsModel().rowCount(), 0);
  EXPECT_EQ(app.Form().Mapper().IntCount(), 0);
  binderapp::ExpectStatsShown(app);
}

// A cache whose counts add up past the int range does not load: the window
// then lists nothing and its statistics say so, instead of wrapped totals
// beside an empty list.
TEST(BinderStartupTest, CacheThatDoesNotLoadLeavesNothingCounted) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  binderapp::TBinderApp app(db, u"ConfigA.xml"_s);
  WriteBytes(TMainForm::CacheFileName(),
             "<qvroot><TNodeItem Number=\"1\" Name=\"A ST / B ST\" Streets=\"A ST / B ST\"/>"
             "<TIntItem S1Name=\"A ST\" S2Name=\"B ST\" PotentialNodes=\"1\" MatchedCrashes=\"2147483647\"/>"
             "<TIntItem S1Name=\"C ST\" S2Name=\"D ST\" PotentialNodes=\"1\" MatchedCrashes=\"1\"/>"
             "<TIntItem S1Name=\"E ST\" S2Name=\"F ST\" MatchedCrashes=\"1\"/></qvroot>");
  app.Start();
  EXPECT_TRUE(app.Prompts().Texts().value(0).startsWith(u"Failed to load cache from prior session.  "_s))
      << app.Prompts().Texts().value(0).toStdString();
  EXPECT_EQ(app.Form().IntersectionsModel().rowCount(), 0);
  EXPECT_EQ(app.Form().Mapper().IntCount(), 0);
  EXPECT_TRUE(app.Form().Mapper().Stats() == TInt2NodeStats());
  binderapp::ExpectStatsShown(app);
  EXPECT_EQ(app.Form().StatsModel().data(app.Form().StatsModel().index(4, 3)).toString(), u"0"_s);
}

}  // namespace
