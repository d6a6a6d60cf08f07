#include <launcher/hvAllowedLists.h>

#include <platform/registry/Registry.h>
#include <platform/registry/RegistryStore.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/KilledChild.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>
#include <string>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

const QString kFoldersKey = u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders"_s;
const QString kExtensionsKey = u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedExtensions"_s;
const QString kProgramsKey = u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedPrograms"_s;

class AllowedListsTest : public ::testing::Test {
protected:
  AllowedListsTest() : mRegistryRoot("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s)) {}

  static void WriteValues(const QString& aKey, const QList<std::pair<QString, QString>>& aValues) {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(aKey, true));
    for (const auto& [name, value] : aValues) registry.WriteString(name, value);
  }
  static QStringList ValueNames(const QString& aKey) {
    TRegistry registry;
    return registry.OpenKey(aKey, false) ? registry.GetValueNames() : QStringList();
  }
  static QString Value(const QString& aKey, const QString& aName) {
    TRegistry registry;
    return registry.OpenKey(aKey, false) ? registry.ReadString(aName) : QString();
  }

  stubtools::ScopedEnv mRegistryRoot;
};

// Lists provisioned by hand may have gaps: every numbered value is read in
// numeric order (Folder10 after Folder9), blanks skipped, and the next save
// renumbers them without losing one.
TEST_F(AllowedListsTest, LoadReadsEveryNumberedValueAcrossGaps) {
  WriteValues(kFoldersKey, {{u"Folder10"_s, u"/ten"_s}, {u"Folder0"_s, u"/Data/Crashes"_s}, {u"folder2"_s, u"/two"_s},
                            {u"Folder9"_s, u"/nine"_s}, {u"FolderX"_s, u"/not-numbered"_s}});
  WriteValues(kExtensionsKey, {{u"Extension0"_s, u".PDF"_s}, {u"Extension1"_s, u"  "_s}, {u"Extension5"_s, u".txt"_s}});
  WriteValues(kProgramsKey, {{u"Program3"_s, u"/opt/Viewer/bin/View"_s}});
  ThvAllowedLists lists;
  lists.Load();
  EXPECT_EQ(lists.Folders(), (QStringList{u"/Data/Crashes"_s, u"/two"_s, u"/nine"_s, u"/ten"_s}))
      << "folders keep their case";
  EXPECT_EQ(lists.Extensions(), (QStringList{u".pdf"_s, u".txt"_s}));
  EXPECT_EQ(lists.Programs(), QStringList{u"/opt/Viewer/bin/View"_s});
  EXPECT_TRUE(lists.Warnings().isEmpty());

  lists.Save();
  EXPECT_EQ(ValueNames(kFoldersKey),
            (QStringList{u"Folder0"_s, u"folder2"_s, u"FolderX"_s, u"Folder1"_s, u"Folder3"_s}));
  EXPECT_EQ(Value(kFoldersKey, u"Folder2"_s), u"/nine"_s);
  EXPECT_EQ(ValueNames(kExtensionsKey), (QStringList{u"Extension0"_s, u"Extension1"_s}));
  ThvAllowedLists reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.Folders(), lists.Folders());
  EXPECT_EQ(reloaded.Extensions(), lists.Extensions());
  EXPECT_EQ(reloaded.Programs(), lists.Programs());
}

// One value of the wrong type is skipped and named; the rest load, and a
// save neither deletes nor overwrites it (it deleted every value before).
TEST_F(AllowedListsTest, ValueOfTheWrongTypeIsSkippedAndKept) {
  WriteValues(kFoldersKey, {{u"Folder0"_s, u"/a"_s}, {u"Folder2"_s, u"/c"_s}});
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kFoldersKey, false));
    registry.WriteInteger(u"Folder1"_s, 7);
  }
  WriteValues(kExtensionsKey, {{u"Extension0"_s, u".pdf"_s}});
  ThvAllowedLists lists;
  lists.Load();
  EXPECT_FALSE(lists.ReadOnly());
  EXPECT_EQ(lists.Folders(), (QStringList{u"/a"_s, u"/c"_s}));
  EXPECT_EQ(lists.Extensions(), QStringList{u".pdf"_s});
  ASSERT_EQ(lists.Warnings().size(), 1);
  EXPECT_TRUE(lists.Warnings().first().contains(u"\"Folder1\""_s)) << lists.Warnings().first().toStdString();

  lists.SetFolders({u"/a"_s, u"/b"_s, u"/c"_s});
  lists.Save();
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kFoldersKey, false));
  EXPECT_EQ(registry.ReadInteger(u"Folder1"_s), 7) << "the value it did not load is untouched";
  EXPECT_EQ(registry.ReadString(u"Folder0"_s), u"/a"_s);
  EXPECT_EQ(registry.ReadString(u"Folder2"_s), u"/b"_s);
  EXPECT_EQ(registry.ReadString(u"Folder3"_s), u"/c"_s);
  EXPECT_EQ(ValueNames(kExtensionsKey), QStringList{u"Extension0"_s});
  ThvAllowedLists reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.Folders(), (QStringList{u"/a"_s, u"/b"_s, u"/c"_s}));
}

// Lists that failed to load are read-only: saving them would replace the
// stored lists with the part read before the failure.
TEST_F(AllowedListsTest, ListsThatFailedToLoadAreNeverSaved) {
  WriteValues(kExtensionsKey, {{u"Extension0"_s, u".pdf"_s}, {u"Extension1"_s, u".txt"_s}});
  WriteValues(kProgramsKey, {{u"Program0"_s, u"/usr/bin/true"_s}});
  ThvAllowedLists lists;
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "lock") throw ERegistryException(u"injected"_s);
  });
  EXPECT_THROW(lists.Load(), EhvAllowedLists);  // the folders key cannot be created
  SetRegistryFaultHookForTesting({});
  EXPECT_TRUE(lists.ReadOnly());
  lists.AddExtension(u"exe"_s);
  EXPECT_THROW(lists.Save(), EhvAllowedLists);
  EXPECT_EQ(ValueNames(kExtensionsKey), (QStringList{u"Extension0"_s, u"Extension1"_s}));
  EXPECT_EQ(ValueNames(kProgramsKey), QStringList{u"Program0"_s});
  lists.Load();
  EXPECT_FALSE(lists.ReadOnly());
  EXPECT_EQ(lists.Extensions(), (QStringList{u".pdf"_s, u".txt"_s}));
}

// The registry's own reason reaches the message, not just "failed".
TEST_F(AllowedListsTest, KeyErrorsCarryTheRegistrysReason) {
  const QString file = testenv::NewFolder(u"root-file"_s) + u"/root"_s;
  QFile root(file);
  ASSERT_TRUE(root.open(QIODevice::WriteOnly));
  root.close();
  stubtools::ScopedEnv registryRoot("QVPRISM_REGISTRY_ROOT", file);
  ThvAllowedLists lists;
  try {
    lists.Load();
    FAIL() << "loaded";
  } catch (const EhvAllowedLists& e) {
    EXPECT_TRUE(e.Message().contains(u"Failed to open AllowedFolders key (Cannot lock registry file"_s))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(u"Not a directory"_s)) << e.Message().toStdString();
  }
}

TEST_F(AllowedListsTest, LoadCreatesMissingKeys) {
  ThvAllowedLists lists;
  lists.Load();
  EXPECT_TRUE(lists.Folders().isEmpty());
  TRegistry registry;
  EXPECT_TRUE(registry.KeyExists(kFoldersKey));
  EXPECT_TRUE(registry.KeyExists(kExtensionsKey));
  EXPECT_TRUE(registry.KeyExists(kProgramsKey));
}

// Blank lines the user left in a list are skipped and the rest renumbered;
// the numbered values loaded before and no longer needed go, other values
// of the key stay.
TEST_F(AllowedListsTest, SaveSkipsBlankLinesAndRenumbers) {
  WriteValues(kFoldersKey, {{u"Folder0"_s, u"/old"_s}, {u"Folder5"_s, u"/stale"_s}, {u"Other"_s, u"x"_s}});
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({u"/a"_s, QString(), u"  "_s, u"/b"_s, QString()});
  lists.SetExtensions({QString(), u".txt"_s});
  lists.SetPrograms({});
  lists.Save();
  EXPECT_EQ(ValueNames(kFoldersKey), (QStringList{u"Folder0"_s, u"Other"_s, u"Folder1"_s}));
  EXPECT_EQ(Value(kFoldersKey, u"Folder1"_s), u"/b"_s);
  EXPECT_EQ(ValueNames(kExtensionsKey), QStringList{u"Extension0"_s});
  EXPECT_TRUE(ValueNames(kProgramsKey).isEmpty());
  ThvAllowedLists reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.Folders(), (QStringList{u"/a"_s, u"/b"_s}));
  EXPECT_EQ(reloaded.Extensions(), QStringList{u".txt"_s});
}

// Folders are compared as the file system resolves them, whole and with
// their case; text that merely looks similar is never enough.
TEST_F(AllowedListsTest, FoldersCompareCanonicallyAndWhole) {
  const QString root = QFileInfo(testenv::NewFolder(u"folders"_s)).canonicalFilePath();
  QDir().mkpath(root + u"/data/sub"_s);
  QDir().mkpath(root + u"/dataX"_s);
  QDir().mkpath(root + u"/other"_s);
  QFile::link(root + u"/data"_s, root + u"/link-to-data"_s);
  QFile::link(root + u"/other"_s, root + u"/data/escape"_s);
  ThvAllowedLists lists;
  lists.SetFolders({root + u"/link-to-data/"_s});  // an allowed entry is canonicalised too
  struct Case {
    const char* name;
    QString requested;
    QString canonical;
    bool allowed;
  };
  const Case cases[] = {
      {"the folder itself", root + u"/data"_s, root + u"/data"_s, true},
      {"through dot-dot back in", root + u"/data/sub/.."_s, root + u"/data"_s, true},
      {"text prefix", root + u"/dataX"_s, root + u"/dataX"_s, false},
      {"sub-folder", root + u"/data/sub"_s, root + u"/data/sub"_s, false},
      {"dot-dot out", root + u"/data/../other"_s, root + u"/other"_s, false},
      {"symbolic link out", root + u"/data/escape"_s, root + u"/other"_s, false},
      {"case variant (does not exist)", root + u"/DATA"_s, QString(), false},
      {"relative", u"data"_s, QString(), false},
      {"missing", root + u"/missing"_s, QString(), false},
      {"a file", QFileInfo(testenv::SourceDir() + u"/CMakeLists.txt"_s).absoluteFilePath(), QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalFolder(c.requested), c.canonical);
    EXPECT_EQ(lists.FolderAllowed(CanonicalFolder(c.requested)), c.allowed);
  }
  EXPECT_TRUE(InsideFolder(root + u"/data/sub/../sub"_s, root + u"/data"_s));
  EXPECT_FALSE(InsideFolder(root + u"/data/escape"_s, root + u"/data"_s));
  EXPECT_FALSE(InsideFolder(root + u"/dataX"_s, root + u"/data"_s));
  EXPECT_FALSE(InsideFolder(root + u"/data"_s, root + u"/data"_s));
}

TEST_F(AllowedListsTest, MasksAndExtensions) {
  struct Case {
    const char* mask;
    bool refused;
    const char* extension;
    bool offerable;
  };
  const Case cases[] = {
      {"*.pdf", false, "pdf", true},
      {"Report*.PDF", false, "pdf", true},
      {"*.*", false, "*", false},
      {"*", false, "", false},
      {"report", false, "", false},
      {"*.p?f", false, "p?f", false},
      {"*.[pP]df", false, "[pp]df", false},
      {"sub/*.pdf", true, "pdf", true},
      {"sub\\*.pdf", true, "pdf", true},
      {"..pdf", true, "pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    const QString mask = QString::fromUtf8(c.mask);
    EXPECT_EQ(MaskRefused(mask), c.refused);
    EXPECT_EQ(ExtensionOf(mask), QString::fromUtf8(c.extension));
    EXPECT_EQ(ExtensionOfferable(ExtensionOf(mask)), c.offerable);
  }
  EXPECT_TRUE(MaskRefused(u"a\0b.pdf"_s));
  for (const QString& typed : {u"txt"_s, u"TXT"_s, u".Txt"_s, u"*.txt"_s, u"  .txt "_s, u"..txt"_s})
    EXPECT_EQ(NormalizedExtension(typed), u".txt"_s) << typed.toStdString();
  EXPECT_EQ(NormalizedExtension(u"  "_s), QString());
  EXPECT_EQ(NormalizedExtension(u"."_s), QString());
  ThvAllowedLists lists;
  lists.SetExtensions({u".PDF"_s});
  lists.AddExtension(u"TXT"_s);
  EXPECT_EQ(lists.Extensions().last(), u".txt"_s);
  EXPECT_TRUE(lists.ExtensionAllowed(u"pdf"_s));
  EXPECT_TRUE(lists.ExtensionAllowed(u"Txt"_s));
  EXPECT_FALSE(lists.ExtensionAllowed(u"exe"_s));
  EXPECT_FALSE(lists.ExtensionAllowed(QString()));
}

// A requested name matches whole path components only, with its case, and
// the last matching entry wins.
TEST_F(AllowedListsTest, ProgramsMatchWholeTrailingComponents) {
  ThvAllowedLists lists;
  lists.SetPrograms({u"/opt/a/bin/viewer"_s, u"/usr/bin/myviewer"_s, u"/opt/b/bin/viewer"_s, u"/opt/b/Tool"_s});
  struct Case {
    const char* exe;
    const char* expected;
  };
  const Case cases[] = {
      {"viewer", "/opt/b/bin/viewer"},
      {"bin/viewer", "/opt/b/bin/viewer"},
      {"a/bin/viewer", "/opt/a/bin/viewer"},
      {"/usr/bin/myviewer", "/usr/bin/myviewer"},
      {"iewer", ""},
      {"tool", ""},
      {"Tool", "/opt/b/Tool"},
      {"", ""},
      {"../b/Tool", ""},
      {"b/../b/Tool", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe);
    EXPECT_EQ(lists.MatchProgram(QString::fromUtf8(c.exe)), QString::fromUtf8(c.expected));
  }
  EXPECT_TRUE(ExeRefused(QString()));
  EXPECT_TRUE(ExeRefused(u"x/../y"_s));
  EXPECT_FALSE(ExeRefused(u"viewer"_s));
}

TEST_F(AllowedListsTest, OnlyRegularExecutablesMayRun) {
  const QString folder = testenv::NewFolder(u"exec"_s);
  stubtools::WriteScript(folder + u"/tool"_s, u"exit 0\n"_s);
  QFile plain(folder + u"/plain"_s);
  plain.open(QIODevice::WriteOnly);
  plain.close();
  QFile::link(folder + u"/tool"_s, folder + u"/tool-link"_s);
  EXPECT_TRUE(IsRegularExecutable(folder + u"/tool"_s));
  EXPECT_TRUE(IsRegularExecutable(folder + u"/tool-link"_s));
  EXPECT_FALSE(IsRegularExecutable(folder + u"/plain"_s));
  EXPECT_FALSE(IsRegularExecutable(folder));
  EXPECT_FALSE(IsRegularExecutable(folder + u"/missing"_s));
  EXPECT_FALSE(IsRegularExecutable(QString()));
}

// Two sets of lists that differ in every list and in every list's length,
// so that any mix of the two shows.
struct TListSet {
  QStringList Folders, Extensions, Programs;
};
const TListSet kOldLists{{u"/data/old/1"_s, u"/data/old/2"_s, u"/data/old/3"_s},
                         {u".pdf"_s, u".txt"_s},
                         {u"/usr/bin/old-viewer"_s}};
const TListSet kNewLists{{u"/data/new/1"_s},
                         {u".csv"_s, u".xml"_s, u".png"_s, u".doc"_s},
                         {u"/usr/bin/new-viewer"_s, u"/usr/bin/new-editor"_s}};

void SaveLists(ThvAllowedLists& aLists, const TListSet& aSet) {
  aLists.SetFolders(aSet.Folders);
  aLists.SetExtensions(aSet.Extensions);
  aLists.SetPrograms(aSet.Programs);
  aLists.Save();
}

// Runs only in the child processes of the test below: saves the two sets
// in turn until the kill timer fires.
TEST(AllowedListsChild, DISABLED_SaveUntilKilled) {
  const stubtools::ScopedEnv root("QVPRISM_REGISTRY_ROOT", QString::fromLocal8Bit(qgetenv("QV_CHILD_REGISTRY_ROOT")));
  ThvAllowedLists lists;
  lists.Load();
  testenv::ArmKillTimer();
  for (int i = 0; i < 100000; ++i) SaveLists(lists, i % 2 == 0 ? kNewLists : kOldLists);
}

// The three lists are saved as one: a program killed at any moment of a
// save leaves all of them as they were or all of them as saved, never the
// new folders beside the old extensions (or half a list).
TEST_F(AllowedListsTest, ASaveKilledAtAnyMomentLeavesTheOldListsOrTheNew) {
  const QString root = QString::fromLocal8Bit(qgetenv("QVPRISM_REGISTRY_ROOT"));
  {
    ThvAllowedLists lists;
    lists.Load();
    SaveLists(lists, kOldLists);
  }
  QProcessEnvironment environment;
  environment.insert(u"QV_CHILD_REGISTRY_ROOT"_s, root);
  int sawOld = 0;
  int sawNew = 0;
  for (int kill = 0; kill < 20; ++kill) {
    const int delay = testenv::RandomKillDelay(40000);
    SCOPED_TRACE(testing::Message() << "kill " << kill << " after " << delay << " us");
    const QString problem = testenv::RunChildTest(u"AllowedListsChild.DISABLED_SaveUntilKilled"_s, environment, delay);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ThvAllowedLists read;
    read.Load();
    const TListSet found{read.Folders(), read.Extensions(), read.Programs()};
    const bool isOld = found.Folders == kOldLists.Folders && found.Extensions == kOldLists.Extensions &&
                       found.Programs == kOldLists.Programs;
    const bool isNew = found.Folders == kNewLists.Folders && found.Extensions == kNewLists.Extensions &&
                       found.Programs == kNewLists.Programs;
    sawOld += isOld;
    sawNew += isNew;
    EXPECT_TRUE(isOld || isNew) << "folders " << found.Folders.join(u' ').toStdString() << "; extensions "
                                << found.Extensions.join(u' ').toStdString() << "; programs "
                                << found.Programs.join(u' ').toStdString();
  }
  // Some kill came after at least one whole save.
  EXPECT_GT(sawNew, 0) << sawOld;
}

}  // namespace
