#include <foundation/qvFilesSearch.h>

#include <platform/rtl/StringList.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

void WriteBytes(const QString& aPath, const QByteArray& aBytes) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(aBytes);
}

QStringList Sorted(QStringList aList) {
  std::sort(aList.begin(), aList.end());
  return aList;
}

// root/a.txt  root/B.TXT  root/.hidden.txt  root/other.pdf  root/fifo.txt (a pipe)
// root/link.txt -> a.txt  root/loop -> root  root/out -> outside (a folder)
// root/sub/c.txt  root/sub/deep/d.txt  outside/e.txt
class FilesSearchTest : public ::testing::Test {
protected:
  FilesSearchTest() : mRoot(QFileInfo(testenv::NewFolder(u"search"_s)).canonicalFilePath() + u"/root"_s) {
    WriteBytes(mRoot + u"/a.txt"_s, "12345");
    WriteBytes(mRoot + u"/B.TXT"_s, "b");
    WriteBytes(mRoot + u"/.hidden.txt"_s, "h");
    WriteBytes(mRoot + u"/other.pdf"_s, "p");
    WriteBytes(mRoot + u"/sub/c.txt"_s, "c");
    WriteBytes(mRoot + u"/sub/deep/d.txt"_s, "d");
    WriteBytes(mRoot + u"/../outside/e.txt"_s, "e");
    ::mkfifo(QFile::encodeName(mRoot + u"/fifo.txt"_s).constData(), 0600);
    QFile::link(mRoot + u"/a.txt"_s, mRoot + u"/link.txt"_s);
    QFile::link(mRoot, mRoot + u"/loop"_s);
    QFile::link(mRoot + u"/../outside"_s, mRoot + u"/out"_s);
  }

  QStringList List(const QString& aMask, int aAttributes, bool aRecurse) {
    TStringList list;
    bool abort = true;
    qvListFiles(mRoot, aMask, aAttributes, &list, nullptr, abort, aRecurse, {}, {});
    EXPECT_FALSE(abort);
    return list.ToStringList();
  }
  QString P(const QString& aName) const { return mRoot + u'/' + aName; }

  QString mRoot;
};

TEST_F(FilesSearchTest, AttributesChooseWhichSpecialFilesAreListed) {
  EXPECT_EQ(Sorted(List(u"*.txt"_s, 0, false)), (QStringList{P(u"B.TXT"_s), P(u"a.txt"_s)}));
  EXPECT_EQ(Sorted(List(u"*.txt"_s, faAnyFile, false)),
            (QStringList{P(u".hidden.txt"_s), P(u"B.TXT"_s), P(u"a.txt"_s), P(u"fifo.txt"_s), P(u"link.txt"_s)}));
  EXPECT_EQ(Sorted(List(u"*.txt"_s, faSymLink, false)), (QStringList{P(u"B.TXT"_s), P(u"a.txt"_s), P(u"link.txt"_s)}));
}

// Recursion never leaves the folder through a link and ends on a link back
// to itself; sub-folders come before the files of their parent.
TEST_F(FilesSearchTest, RecursionStaysInsideAndGoesDepthFirst) {
  const QStringList found = List(u"*.txt"_s, 0, true);
  EXPECT_EQ(Sorted(found), (QStringList{P(u"B.TXT"_s), P(u"a.txt"_s), P(u"sub/c.txt"_s), P(u"sub/deep/d.txt"_s)}));
  EXPECT_LT(found.indexOf(P(u"sub/deep/d.txt"_s)), found.indexOf(P(u"sub/c.txt"_s)));
  EXPECT_LT(found.indexOf(P(u"sub/c.txt"_s)), found.indexOf(P(u"a.txt"_s)));
}

TEST_F(FilesSearchTest, CallbacksSeeEntriesAndCanAbortEverything) {
  QStringList folders;
  QList<TSearchRec> files;
  bool abort = false;
  qvListFiles(mRoot, u"*"_s, faAnyFile, nullptr, nullptr, abort, true,
              [&](const QString& aFolder, const TSearchRec& aRec, void*, bool&) {
                if (aFolder == mRoot) files.append(aRec);
              },
              [&](const QString& aFolder, const TSearchRec& aRec, void*, bool&) {
                folders.append(aFolder + u'/' + aRec.Name);
              });
  EXPECT_EQ(Sorted(folders), (QStringList{P(u"sub"_s), P(u"sub/deep"_s)}));
  const auto find = [&](const QString& aName) {
    return *std::find_if(files.begin(), files.end(), [&](const TSearchRec& r) { return r.Name == aName; });
  };
  EXPECT_EQ(find(u"a.txt"_s).Size, 5);
  EXPECT_TRUE(find(u"a.txt"_s).IsRegular);
  EXPECT_EQ(find(u"link.txt"_s).Attr & faSymLink, faSymLink);
  EXPECT_FALSE(find(u"link.txt"_s).IsRegular);
  EXPECT_EQ(find(u"loop"_s).Attr & faSymLink, faSymLink) << "a link to a folder is listed as a link";
  EXPECT_EQ(find(u".hidden.txt"_s).Attr & faHidden, faHidden);
  EXPECT_EQ(find(u"fifo.txt"_s).Attr & faSysFile, faSysFile);

  int calls = 0;
  TStringList list;
  int userData = 7;
  qvListFiles(mRoot, u"*.txt"_s, 0, &list, &userData, abort, true,
              [&](const QString&, const TSearchRec&, void* aUserData, bool& aAbort) {
                EXPECT_EQ(aUserData, &userData);
                ++calls;
                aAbort = true;
              },
              {});
  EXPECT_TRUE(abort);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(list.Count(), 1) << "the search stopped after the first file, sub-folders included";
}

// A sub-folder whose name is not valid UTF-8 (a Latin-1 name copied from
// an old share) has no exact QString form; it must still be searched.
TEST_F(FilesSearchTest, RecursionEntersFoldersWhoseNamesAreNotUtf8) {
  const QByteArray folder = QFile::encodeName(mRoot) + "/caf\xE9";
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  {
    const QByteArray path = folder + "/f.txt";
    FILE* out = std::fopen(path.constData(), "w");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
  }
  int found = 0;
  bool abort = false;
  qvListFiles(mRoot, u"f.txt"_s, 0, nullptr, nullptr, abort, true,
              [&found](const QString&, const TSearchRec&, void*, bool&) { ++found; }, {});
  EXPECT_EQ(found, 1);
}

TEST_F(FilesSearchTest, MissingFolderListsNothing) {
  TStringList list;
  bool abort = false;
  qvListFiles(mRoot + u"/missing"_s, u"*"_s, faAnyFile, &list, nullptr, abort, true, {}, {});
  EXPECT_EQ(list.Count(), 0);
}

TEST(FilesSearchMaskTest, WildcardsMatchWholeNamesIgnoringCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"a.txt", "*.txt", true},      {"A.TXT", "*.txt", true},    {"a.txt.bak", "*.txt", false},
      {"a.txtx", "*.txt", false},    {"a", "*.*", true},          {"a.b", "*.*", true},
      {"abc", "a?c", true},          {"ac", "a?c", false},        {"report-1.pdf", "report*.pdf", true},
      {"x[1].txt", "x[1].txt", true}, {"x1.txt", "x[1].txt", false}, {"a.txt", "sub/*.txt", false},
      {"", "*", true},               {"aaa", "*a*a*a*", true},   {"aa", "*a*a*a*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
    EXPECT_EQ(qvMatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches);
  }
}

}  // namespace
