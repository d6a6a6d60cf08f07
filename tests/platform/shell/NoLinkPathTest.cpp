#include <platform/shell/NoLinkPath.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>
#include <ostream>

#include <cstdio>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

void WriteFile(const QString& aPath, const QByteArray& aText = "x\n") {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(aText);
}

quint64 Inode(const QString& aPath) {
  struct stat st {};
  ::stat(QFile::encodeName(aPath).constData(), &st);
  return st.st_ino;
}

// Each test runs once with openat2 and once with the component walk that
// stands in where the kernel lacks it: both must give the same answers.
class NoLinkPathTest : public ::testing::TestWithParam<bool> {
protected:
  NoLinkPathTest() : mRoot(QFileInfo(testenv::NewFolder(u"nolink"_s)).canonicalFilePath()) {
    shell::SetComponentWalkForTesting(GetParam());
    // allowed/sub/r.txt and outside/r.txt, with links of both kinds beside.
    WriteFile(mRoot + u"/allowed/sub/r.txt"_s);
    WriteFile(mRoot + u"/outside/r.txt"_s, "secret\n");
    QFile::link(u"../outside"_s, mRoot + u"/allowed/linkdir"_s);
    QFile::link(u"../outside/r.txt"_s, mRoot + u"/allowed/link.txt"_s);
  }
  ~NoLinkPathTest() override { shell::SetComponentWalkForTesting(false); }

  QString mRoot;
};

TEST_P(NoLinkPathTest, OnlyALinkFreePathToARegularFileIsChecked) {
  struct Case {
    const char* name;
    QString path;
    QString why;  // empty: checked
  };
  const Case cases[] = {
      {"regular file", mRoot + u"/allowed/sub/r.txt"_s, QString()},
      {"double slashes", mRoot + u"//allowed//sub/r.txt"_s, QString()},
      {"link as the file", mRoot + u"/allowed/link.txt"_s, u"symbolic link"_s},
      {"link as a folder", mRoot + u"/allowed/linkdir/r.txt"_s, u"symbolic link"_s},
      {"missing", mRoot + u"/allowed/sub/none.txt"_s, u"does not exist"_s},
      {"file as a folder", mRoot + u"/allowed/sub/r.txt/x"_s, u"not a folder"_s},
      {"folder at the end", mRoot + u"/allowed/sub"_s, u"is not a regular file"_s},
      {"relative", u"allowed/sub/r.txt"_s, u"is not an absolute path"_s},
      {"dot-dot", mRoot + u"/allowed/sub/../sub/r.txt"_s, u"holds \".\" or \"..\""_s},
      {"dot", mRoot + u"/allowed/./sub/r.txt"_s, u"holds \".\" or \"..\""_s},
      {"root", u"/"_s, u"is not a regular file"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString why;
    const std::optional<shell::TCheckedFile> checked = shell::CheckWithoutLinks(c.path, &why);
    if (c.why.isEmpty()) {
      ASSERT_TRUE(checked) << why.toStdString();
      EXPECT_EQ(checked->Path, c.path);
      EXPECT_EQ(checked->Inode, Inode(mRoot + u"/allowed/sub/r.txt"_s));
    } else {
      EXPECT_FALSE(checked);
      EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
  }
}

// The last check before a start: the same path must still lead, link-free,
// to the very file that was checked.
TEST_P(NoLinkPathTest, ASwapAfterTheCheckIsSeen) {
  const QString file = mRoot + u"/allowed/sub/r.txt"_s;
  struct Case {
    const char* name;
    std::function<void()> swap;  // none: unchanged
    QString why;
  };
  const Case cases[] = {
      {"unchanged", {}, QString()},
      {"file swapped for a link",
       [&] {
         QFile::rename(file, file + u".real"_s);
         QFile::link(u"../../outside/r.txt"_s, file);
       },
       u"symbolic link"_s},
      {"folder swapped for a link",
       [&] {
         QFile::rename(mRoot + u"/allowed/sub"_s, mRoot + u"/allowed/sub.real"_s);
         QFile::link(u"../outside"_s, mRoot + u"/allowed/sub"_s);
       },
       u"symbolic link"_s},
      {"another regular file renamed over it",
       [&] {
         WriteFile(file + u".new"_s, "other\n");
         ::rename(QFile::encodeName(file + u".new"_s).constData(), QFile::encodeName(file).constData());
       },
       u"is another file now"_s},
      {"removed", [&] { QFile::remove(file); }, u"does not exist"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tree as it began.
    QFile::remove(mRoot + u"/allowed/sub"_s);
    if (QFileInfo::exists(mRoot + u"/allowed/sub.real"_s))
      QFile::rename(mRoot + u"/allowed/sub.real"_s, mRoot + u"/allowed/sub"_s);
    QFile::remove(file);
    WriteFile(file);
    QString why;
    const std::optional<shell::TCheckedFile> checked = shell::CheckWithoutLinks(file, &why);
    ASSERT_TRUE(checked) << why.toStdString();
    if (c.swap) c.swap();
    EXPECT_EQ(shell::StillTheCheckedFile(*checked, &why), c.why.isEmpty());
    if (!c.why.isEmpty()) {
      EXPECT_TRUE(why.startsWith(u"the file changed after it was checked: "_s)) << why.toStdString();
      EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, NoLinkPathTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& aInfo) {
                           return aInfo.param ? std::string("ComponentWalk") : std::string("Openat2");
                         });

}  // namespace
