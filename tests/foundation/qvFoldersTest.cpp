#include <foundation/qvFolders.h>

#include <foundation/qvExceptionsUtil.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/StringList.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// The purge reads its "now" from the process clock; pinning it makes file
// ages exact.
const QDateTime kNow(QDate(2024, 5, 10), QTime(12, 0, 0));

void WriteFile(const QString& aPath, const QDateTime& aStamp = kNow) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << aPath.toStdString();
  file.write("x");
  ASSERT_TRUE(file.flush());  // a later flush would stamp the file again
  ASSERT_TRUE(file.setFileTime(aStamp, QFileDevice::FileModificationTime));
}

void Link(const QString& aTarget, const QString& aLink) {
  ASSERT_EQ(::symlink(QFile::encodeName(aTarget).constData(), QFile::encodeName(aLink).constData()), 0);
}

bool Exists(const QString& aPath) { return QFileInfo(aPath).exists() || QFileInfo(aPath).isSymLink(); }

QStringList Sorted(const TStrings& aList) {
  QStringList list = aList.ToStringList();
  std::sort(list.begin(), list.end());
  return list;
}

QString PlainMessage(const std::exception& aError) { return ExceptionSimpleFormat(&aError, false); }

class FoldersTest : public ::testing::Test {
protected:
  FoldersTest()
      : mBase(QFileInfo(testenv::NewFolder(u"folders"_s)).canonicalFilePath()),
        mRoot(mBase + u"/root"_s),
        mClock([] { return kNow; }) {
    QDir().mkpath(mRoot);
  }

  QString mBase;
  QString mRoot;
  TScopedClock mClock;
};

TEST(qvFoldersCriticalTest, DriveRootsCurrentAndParentAndTheFileSystemRoot) {
  struct Case {
    QString path;
    bool critical;
  };
  const Case cases[] = {
      {u"C:\\"_s, true},  {u"C:"_s, true},        {u"Z:/"_s, true},     {u"c:"_s, false},
      {u"C:\\x"_s, false}, {u"."_s, true},         {u".."_s, true},      {u"./"_s, true},
      {u"/"_s, true},      {u"//"_s, true},        {u"/tmp/.."_s, true}, {u"/tmp"_s, false},
      {u"\\\\"_s, true},   {u""_s, false},         {u"data"_s, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(qvCriticalFolder(c.path), c.critical);
  }
}

TEST(qvFoldersCriticalTest, PurgeRefusesCriticalFoldersWithTheAssertionText) {
  for (const QString& path : {u""_s, u"/"_s, u"\\"_s, u"C:\\"_s, u"C:"_s, u"."_s, u"/usr/.."_s}) {
    SCOPED_TRACE(path.toStdString());
    try {
      qvPurgeDirectory(path, 0);
      FAIL() << "no exception";
    } catch (const EqvException& e) {
      EXPECT_EQ(e.ClassName(), u"EqvException"_s);
      EXPECT_TRUE(PlainMessage(e).contains(u"Assertion failed: IWDelTree attempts to delete \""_s + path + u'"'))
          << PlainMessage(e).toStdString();
    }
  }
}

TEST_F(FoldersTest, PurgeWithZeroDaysRemovesEverythingAndTheFolder) {
  WriteFile(mRoot + u"/a.txt"_s);
  WriteFile(mRoot + u"/.hidden"_s);
  WriteFile(mRoot + u"/sub/b.txt"_s);
  WriteFile(mRoot + u"/sub/deep/c.txt"_s, kNow.addYears(-2));
  QDir().mkpath(mRoot + u"/empty"_s);
  EXPECT_TRUE(qvPurgeDirectory(mRoot, 0));
  EXPECT_FALSE(Exists(mRoot));
  EXPECT_TRUE(QDir(mBase).exists());
}

TEST_F(FoldersTest, PurgeByAgeKeepsYoungFilesAndTheFoldersHoldingThem) {
  const QDateTime old = kNow.addDays(-3);
  const QDateTime young = kNow.addDays(-3).addSecs(1);  // 2 days, 23:59:59
  WriteFile(mRoot + u"/old.txt"_s, old);
  WriteFile(mRoot + u"/young.txt"_s, young);
  WriteFile(mRoot + u"/keep/old.txt"_s, old.addDays(-10));
  WriteFile(mRoot + u"/keep/young.txt"_s, young);
  WriteFile(mRoot + u"/gone/old.txt"_s, old);
  WriteFile(mRoot + u"/gone/deeper/old.txt"_s, old);
  QDir().mkpath(mRoot + u"/empty"_s);

  EXPECT_TRUE(qvPurgeDirectory(mRoot, 3));

  EXPECT_FALSE(Exists(mRoot + u"/old.txt"_s));
  EXPECT_TRUE(Exists(mRoot + u"/young.txt"_s));
  EXPECT_FALSE(Exists(mRoot + u"/keep/old.txt"_s));
  EXPECT_TRUE(Exists(mRoot + u"/keep/young.txt"_s));
  EXPECT_FALSE(Exists(mRoot + u"/gone"_s));
  EXPECT_FALSE(Exists(mRoot + u"/empty"_s));
}

TEST_F(FoldersTest, PurgeOfAMissingFolderSucceeds) {
  EXPECT_TRUE(qvPurgeDirectory(mRoot + u"/missing"_s, 0));
  EXPECT_TRUE(qvPurgeDirectory(mRoot + u"/missing/deeper/"_s, 3));
}

TEST_F(FoldersTest, PurgeRemovesLinksButNeverWhatTheyPointAt) {
  const QString outside = mBase + u"/outside"_s;
  WriteFile(outside + u"/precious.txt"_s);
  WriteFile(outside + u"/inner/precious.txt"_s);
  WriteFile(mRoot + u"/a.txt"_s);
  QDir().mkpath(mRoot + u"/sub"_s);
  Link(outside, mRoot + u"/dirlink"_s);
  Link(outside + u"/precious.txt"_s, mRoot + u"/sub/filelink"_s);
  Link(u"/"_s, mRoot + u"/rootlink"_s);

  EXPECT_TRUE(qvPurgeDirectory(mRoot, 0));

  EXPECT_FALSE(Exists(mRoot));
  EXPECT_TRUE(QFileInfo::exists(outside + u"/precious.txt"_s));
  EXPECT_TRUE(QFileInfo::exists(outside + u"/inner/precious.txt"_s));
}

TEST_F(FoldersTest, PurgeOfALinkedFolderFailsAndLeavesTheTarget) {
  const QString outside = mBase + u"/outside"_s;
  WriteFile(outside + u"/precious.txt"_s);
  const QString link = mBase + u"/link"_s;
  Link(outside, link);
  for (const QString& path : {link, link + u"/"_s}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(qvPurgeDirectory(path, 0));
    EXPECT_THROW(qvInternalPurgeDirectory(path, 0), EqvFiles);
    EXPECT_TRUE(QFileInfo::exists(outside + u"/precious.txt"_s));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
}

TEST_F(FoldersTest, PurgeOfAFileFails) {
  WriteFile(mRoot + u"/file.txt"_s);
  EXPECT_FALSE(qvPurgeDirectory(mRoot + u"/file.txt"_s, 0));
  EXPECT_TRUE(Exists(mRoot + u"/file.txt"_s));
}

TEST_F(FoldersTest, SubDirListHoldsOnlyRealSubFolders) {
  QDir().mkpath(mRoot + u"/one"_s);
  QDir().mkpath(mRoot + u"/.two"_s);
  WriteFile(mRoot + u"/one/file.txt"_s);
  WriteFile(mRoot + u"/file.txt"_s);
  Link(mRoot + u"/one"_s, mRoot + u"/linked"_s);
  TStringList list;
  list.Add(u"stale"_s);
  qvGetSubDirList(mRoot, list);
  EXPECT_EQ(Sorted(list), (QStringList{mRoot + u"/.two"_s, mRoot + u"/one"_s}));
  qvGetSubDirList(mRoot + u"/"_s, list);
  EXPECT_EQ(Sorted(list), (QStringList{mRoot + u"/.two"_s, mRoot + u"/one"_s}));
  qvGetSubDirList(mRoot + u"/missing"_s, list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FoldersTest, FileListFiltersByWholeDaysOfAge) {
  WriteFile(mRoot + u"/now.txt"_s);
  WriteFile(mRoot + u"/almost.txt"_s, kNow.addDays(-3).addSecs(1));
  WriteFile(mRoot + u"/three.txt"_s, kNow.addDays(-3));
  WriteFile(mRoot + u"/ancient.txt"_s, kNow.addYears(-5));
  QDir().mkpath(mRoot + u"/folder"_s);
  // An old link to a new file: the link's own time stamp decides its age.
  Link(mRoot + u"/now.txt"_s, mRoot + u"/link"_s);
  const timespec stamps[2] = {{kNow.addDays(-10).toSecsSinceEpoch(), 0},
                              {kNow.addDays(-10).toSecsSinceEpoch(), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(mRoot + u"/link"_s).constData(), stamps,
                        AT_SYMLINK_NOFOLLOW),
            0);
  struct Case {
    int days;
    QStringList expected;
  };
  const Case cases[] = {
      {0, {u"almost.txt"_s, u"ancient.txt"_s, u"link"_s, u"now.txt"_s, u"three.txt"_s}},
      {3, {u"ancient.txt"_s, u"link"_s, u"three.txt"_s}},
      {4, {u"ancient.txt"_s, u"link"_s}},
      {11, {u"ancient.txt"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    TStringList list;
    list.Add(u"stale"_s);
    qvGetFileList(mRoot, list, c.days);
    QStringList expected;
    for (const QString& name : c.expected) expected.append(mRoot + u'/' + name);
    EXPECT_EQ(Sorted(list), expected);
  }
}

TEST_F(FoldersTest, RemoveDirRemovesOnlyEmptyRealFolders) {
  QDir().mkpath(mRoot + u"/empty"_s);
  WriteFile(mRoot + u"/full/file.txt"_s);
  QDir().mkpath(mRoot + u"/target"_s);
  Link(mRoot + u"/target"_s, mRoot + u"/link"_s);
  WriteFile(mRoot + u"/plain.txt"_s);
  struct Case {
    QString path;
    bool result;
    bool remains;
  };
  const Case cases[] = {
      {u""_s, true, false},
      {mRoot + u"/missing"_s, true, false},
      {mRoot + u"/empty"_s, true, false},
      {mRoot + u"/full"_s, false, true},
      {mRoot + u"/link"_s, false, true},
      {mRoot + u"/plain.txt"_s, true, true},  // not a folder: there is no such folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(qvRemoveDir(c.path), c.result);
    if (!c.path.isEmpty()) {
      EXPECT_EQ(Exists(c.path), c.remains);
    }
  }
  EXPECT_TRUE(QDir(mRoot + u"/target"_s).exists());
}

TEST(qvFoldersSpecialTest, SimpleProgramFilesDirIsCreatedBelowThePrefix) {
  const QString prefix = testenv::Root() + u"/programs"_s;
  EXPECT_EQ(GetSimpleProgramFilesDir(QString()), prefix);
  const QString app = GetSimpleProgramFilesDir(u"Binder/Maps"_s);
  EXPECT_EQ(app, prefix + u"/Binder/Maps"_s);
  EXPECT_TRUE(QDir(app).exists());
}

TEST(qvFoldersSpecialTest, SimpleProgramFilesDirReportsAFolderThatCannotBeMade) {
  WriteFile(testenv::Root() + u"/programs/blocker"_s);
  try {
    GetSimpleProgramFilesDir(u"blocker/App"_s);
    FAIL() << "no exception";
  } catch (const EqvFiles& e) {
    EXPECT_TRUE(PlainMessage(e).contains(u"GetSimpleProgramFilesDir failed to ForceDirectories"_s));
  }
}

TEST(qvFoldersSpecialTest, WindowsDirFollowsTheFolderService) {
  const QString folder = testenv::NewFolder(u"windows"_s);
  ::setenv("QVPRISM_WINDOWS_DIR", QFile::encodeName(folder).constData(), 1);
  EXPECT_EQ(GetWindowsDir(), folder);
  ::unsetenv("QVPRISM_WINDOWS_DIR");
  EXPECT_FALSE(GetWindowsDir().isEmpty());
}

}  // namespace
