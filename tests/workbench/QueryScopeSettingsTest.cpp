/*
 * Tests the workbench settings layer through its free functions. It covers window placement kept
 * inside a screen area, the choice of start project from arguments, settings and working folder,
 * folder containment by whole path components, the recent-projects list and its captions, and
 * reading and writing the settings file. Table tests run each case under SCOPED_TRACE so a failure
 * names its case. File tests work in fresh folders from testenv::NewFolder and compare the bytes
 * read back. The last test installs a fault in atomic writes and must clear it so later writes in
 * the process succeed.
 */
#include <workbench/QueryScopeSettings.h>

#include <platform/rtl/AtomicFile.h>
#include <tests/support/FileKinds.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// Creates the parent folder first, so a case can name a file in a folder that does not exist yet.
// The ASSERT_TRUE ends only this helper on failure, not the calling test.
void WriteText(const QString& aFile, const QByteArray& aText) {
  QDir().mkpath(QFileInfo(aFile).path());
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aText);
}

// Gives empty bytes for a file that cannot be opened, so a comparison with expected text fails
// instead of throwing.
QByteArray ReadText(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The window must end up on the screen whatever the settings file says:
// a file written on a larger screen must not open a window out of reach.
TEST(QueryScopeSettingsTest, PlacementTable) {
  // Worked through the cases: "too wide" shrinks width 5000 to 1920 and moves left 300 to 0. "ends
  // past the right" ends at 1500+800=2300, so left moves to 1920-800=1120, and top 900+600=1500
  // moves to 1040-600=440.
  const QRect area(0, 0, 1920, 1040);
  struct Case {
    const char* name;
    int left, top, width, height;
    QString state;
    QRect expected;
    TWindowPlacementState expectedState;
  };
  // The state text is matched with letter case: "maximized" and an empty state both give Normal. A
  // maximized or minimized window keeps its geometry as given.
  const Case cases[] = {
      {"fits", 100, 50, 800, 600, u"Normal"_s, {100, 50, 800, 600}, TWindowPlacementState::Normal},
      {"too wide", 300, 0, 5000, 600, {}, {0, 0, 1920, 600}, TWindowPlacementState::Normal},
      {"ends past the right", 1500, 900, 800, 600, {}, {1120, 440, 800, 600}, TWindowPlacementState::Normal},
      {"negative left", -40, -5, 640, 480, {}, {0, 0, 640, 480}, TWindowPlacementState::Normal},
      {"maximized", 1, 1, 640, 480, u"Maximized"_s, {1, 1, 640, 480}, TWindowPlacementState::Maximized},
      {"minimized", 1, 1, 640, 480, u"Minimized"_s, {1, 1, 640, 480}, TWindowPlacementState::Minimized},
      {"lower case is normal", 1, 1, 640, 480, u"maximized"_s, {1, 1, 640, 480}, TWindowPlacementState::Normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh default config per case, so no field set by an earlier case carries over.
    TQueryScopeCfg cfg;
    cfg.Left = c.left;
    cfg.Top = c.top;
    cfg.Width = c.width;
    cfg.Height = c.height;
    cfg.State = c.state;
    const TWindowPlacement placement = PlaceWindow(cfg, area);
    EXPECT_EQ(placement.Geometry, c.expected);
    EXPECT_EQ(placement.State, c.expectedState);
  }
}

TEST(QueryScopeSettingsTest, StartProjectTable) {
  const QString folder = testenv::NewFolder(u"args"_s);
  const QString capitals = folder + u"/X.QSAS"_s;
  const QString other = folder + u"/notes.txt"_s;
  WriteText(capitals, "x");
  WriteText(other, "x");
  // Named projects that are no regular file are taken all the same: the
  // window then says it cannot open them, instead of opening another.
  const QString pipe = folder + u"/pipe.qsas"_s;
  const QString zero = folder + u"/zero.qsas"_s;
  const QString inFolder = folder + u"/folder.qsas"_s;
  // Pipe, device link and folder each carry the .qsas name, so only their kind differs from a
  // regular project file.
  ASSERT_TRUE(testenv::MakeFileOfKind(pipe, testenv::TFileKind::NamedPipe, {}));
  ASSERT_TRUE(testenv::MakeFileOfKind(zero, testenv::TFileKind::DeviceLink, {}));
  ASSERT_TRUE(testenv::MakeFileOfKind(inFolder, testenv::TFileKind::Folder, {}));
  // This folder is never created; the "default" case shows it only being joined with
  // QueryScope.qsas.
  const QString working = u"/w/alice"_s;
  struct Case {
    const char* name;
    QStringList arguments;
    QString fromCfg;
    QString working;
    QString expected;
  };
  // The order the cases fix: a /CurrentAppState= argument (its name in any letter case) beats the
  // first argument. An existing .qsas argument (extension in any case) beats the settings project.
  // A missing file or another extension falls through to the settings project, then to the default
  // in the working folder, and to empty when there is no working folder.
  const Case cases[] = {
      {"named beats the first argument", {capitals, u"/CurrentAppState=/p/named.qsas"_s}, {}, working,
       u"/p/named.qsas"_s},
      {"named ignores case of its name", {u"/currentappstate=/p/n.qsas"_s}, u"/cfg.qsas"_s, working,
       u"/p/n.qsas"_s},
      {"extension in capitals taken", {capitals}, u"/cfg.qsas"_s, working, capitals},
      {"missing file ignored", {folder + u"/gone.qsas"_s}, {}, working, working + u"/QueryScope.qsas"_s},
      {"a named pipe taken", {pipe}, u"/cfg.qsas"_s, working, pipe},
      {"a link to a device taken", {zero}, u"/cfg.qsas"_s, working, zero},
      {"a folder taken", {inFolder}, u"/cfg.qsas"_s, working, inFolder},
      {"other extension ignored", {other}, u"/cfg.qsas"_s, working, u"/cfg.qsas"_s},
      {"settings file's project", {}, u"/cfg.qsas"_s, working, u"/cfg.qsas"_s},
      {"default", {}, {}, working, working + u"/QueryScope.qsas"_s},
      {"no working folder, no default", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseStartProject(c.arguments, c.fromCfg, c.working), c.expected);
  }
}

// "Inside" decides whether a project is edited in place or as a temporary
// copy; a prefix match on text would count a neighbour's folder as ours.
TEST(QueryScopeSettingsTest, InsideFolderByWholeComponents) {
  // The root is resolved through links, so the link cases compare against paths without link
  // components of the test folder's own.
  const QString root = QFileInfo(testenv::NewFolder(u"inside"_s)).canonicalFilePath();
  QDir().mkpath(root + u"/p/alice/sub"_s);
  QDir().mkpath(root + u"/p/alice2"_s);
  QDir().mkpath(root + u"/elsewhere"_s);
  // One link reaches alice from outside; the next is inside alice but points to a folder outside
  // it.
  ASSERT_TRUE(QFile::link(root + u"/p/alice"_s, root + u"/link-to-alice"_s));
  ASSERT_TRUE(QFile::link(root + u"/elsewhere"_s, root + u"/p/alice/escape"_s));
  const QString alice = root + u"/p/alice"_s;
  struct Case {
    const char* name;
    QString path;
    QString folder;
    bool inside;
  };
  // The cases show paths judged after resolving links and "..". The folder itself is not inside
  // itself, and an empty folder holds nothing.
  const Case cases[] = {
      {"file inside", alice + u"/x.qsas"_s, alice, true},
      {"deeper", alice + u"/sub/x.qsas"_s, alice, true},
      {"neighbour with the same prefix", root + u"/p/alice2/x.qsas"_s, alice, false},
      {"the folder itself", alice, alice, false},
      {"dot-dot out", alice + u"/../alice2/x.qsas"_s, alice, false},
      {"through a link to the folder", root + u"/link-to-alice/x.qsas"_s, alice, true},
      {"a link inside pointing out", alice + u"/escape/x.qsas"_s, alice, false},
      {"folder given through a link", alice + u"/x.qsas"_s, root + u"/link-to-alice"_s, true},
      {"empty folder", alice + u"/x.qsas"_s, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside);
  }
}

TEST(QueryScopeSettingsTest, RecentListKeepsTheNewestTwenty) {
  QStringList list;
  // 21 additions against a cap of 20: the newest goes first, and p0, the oldest, is dropped.
  for (int i = 0; i < 21; ++i) AddToMRUList(list, u"/w/p%1.qsas"_s.arg(i));
  ASSERT_EQ(list.size(), kMaxMRU);
  EXPECT_EQ(list.first(), u"/w/p20.qsas"_s);
  EXPECT_EQ(list.last(), u"/w/p1.qsas"_s);
  // Re-adding an entry moves it to the front without a duplicate and without changing the size.
  AddToMRUList(list, u"/w/p5.qsas"_s);
  EXPECT_EQ(list.size(), kMaxMRU);
  EXPECT_EQ(list.first(), u"/w/p5.qsas"_s);
  EXPECT_EQ(list.count(u"/w/p5.qsas"_s), 1);
  // The caption keeps the last three path components.
  EXPECT_EQ(RecentCaption(u"/home/a/Docs/QvQueryScopeProjects/alice/x.qsas"_s),
            u"QvQueryScopeProjects/alice/x.qsas"_s);
}

TEST(QueryScopeSettingsTest, FileRoundTripWithTwentyRecentProjects) {
  const QString working = testenv::NewFolder(u"cfg"_s);
  TQueryScopeCfg cfg;
  cfg.CurrentAppState = working + u"/a.qsas"_s;
  cfg.Left = 10;
  cfg.Top = 20;
  cfg.Width = 900;
  cfg.Height = 700;
  cfg.State = u"Maximized"_s;
  // 21 entries are added, so the file should hold MRU0 to MRU19 and no MRU20.
  for (int i = 0; i < 21; ++i) AddToMRUList(cfg.MRU, u"/w/p%1.qsas"_s.arg(i));
  cfg.AvailableCategories = u"Crashes,\"Street names\""_s;
  cfg.AccessTargetFile = u"/w/copy.sqlite"_s;  // the template keeps its default: no line
  // Written under the name QvQueryScope.cfg in the working folder.
  WriteQueryScopeCfg(working, cfg);
  const QByteArray text = ReadText(working + u"/QvQueryScope.cfg"_s);
  EXPECT_TRUE(text.contains("AccessTargetFile=/w/copy.sqlite"));
  EXPECT_FALSE(text.contains("AccessTemplateFile"));
  EXPECT_TRUE(text.contains("MRU0=/w/p20.qsas"));
  EXPECT_TRUE(text.contains("MRU19=/w/p1.qsas"));
  EXPECT_FALSE(text.contains("MRU20"));
  // Equality needs every field back unchanged, including the categories text with its embedded
  // quotes.
  EXPECT_EQ(ReadQueryScopeCfg(working), cfg);
}

// The older file name is read when the current one is missing, and never
// written; values that are not numbers take their defaults.
TEST(QueryScopeSettingsTest, LegacyFileIsReadOnly) {
  const QString working = testenv::NewFolder(u"legacy"_s);
  // Only the older name exists. "abc" and an empty Width fall back to 1 and 640. MRU1 is absent,
  // yet MRU2 is still read and the list closes the gap to two entries.
  WriteText(working + u"/QueryScope.cfg"_s, "Left=abc\nTop=7\nWidth=\nMRU0=/w/a.qsas\nMRU2=/w/c.qsas\n");
  const TQueryScopeCfg cfg = ReadQueryScopeCfg(working);
  EXPECT_EQ(cfg.Left, 1);
  EXPECT_EQ(cfg.Top, 7);
  EXPECT_EQ(cfg.Width, 640);
  EXPECT_EQ(cfg.MRU, (QStringList{u"/w/a.qsas"_s, u"/w/c.qsas"_s}));
  // The write goes to the current name; the older file's bytes stay exactly as written.
  WriteQueryScopeCfg(working, cfg);
  EXPECT_EQ(ReadText(working + u"/QueryScope.cfg"_s),
            QByteArray("Left=abc\nTop=7\nWidth=\nMRU0=/w/a.qsas\nMRU2=/w/c.qsas\n"));
  EXPECT_TRUE(QFileInfo::exists(working + u"/QvQueryScope.cfg"_s));
}

TEST(QueryScopeSettingsTest, FailedWriteKeepsTheOldFile) {
  const QString working = testenv::NewFolder(u"fault"_s);
  TQueryScopeCfg cfg;
  cfg.Left = 5;
  WriteQueryScopeCfg(working, cfg);
  const QByteArray before = ReadText(working + u"/QvQueryScope.cfg"_s);
  // The hook fails every atomic write whatever the path, so the second write throws.
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  cfg.Left = 6;
  EXPECT_ANY_THROW(WriteQueryScopeCfg(working, cfg));
  // Cleared before the checks so later tests in this process can write again.
  SetAtomicWriteFaultForTesting({});
  // The file still holds the bytes of the first write, with Left 5.
  EXPECT_EQ(ReadText(working + u"/QvQueryScope.cfg"_s), before);
}

}  // namespace
