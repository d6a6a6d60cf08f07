#include <platform/shell/FileType.h>

#include <platform/rtl/AtomicFile.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <functional>
#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

QString ReadText(const QString& aPath) {
  QFile file(aPath);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class FileTypeTest : public ::testing::Test {
public:
  FileTypeTest()
      : mData("XDG_DATA_HOME", testenv::NewFolder(u"data"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config"_s)),
        mPrograms(QFileInfo(testenv::NewFolder(u"programs"_s)).canonicalFilePath()) {
    mType.Extension = u"qvtestdoc"_s;
    mType.MimeType = u"application/x-qvtest-doc"_s;
    mType.Comment = u"Test <document> & more"_s;
    mType.IsXml = true;
    mType.DesktopId = u"qvtest-opener.desktop"_s;
    mType.ProgramName = u"Test Opener"_s;
    mType.Program = mPrograms + u"/opener"_s;
    WriteScript(mType.Program, u"exit 0\n"_s);
  }

  QString DataHome() const { return qEnvironmentVariable("XDG_DATA_HOME"); }
  QString MimeApps() const { return qEnvironmentVariable("XDG_CONFIG_HOME") + u"/mimeapps.list"_s; }

  GenericDesktop mDesktop;
  ScopedEnv mData;
  ScopedEnv mConfig;
  QString mPrograms;
  shell::TFileTypeRegistration mType;
};

// After registering, the desktop's own tools know the type and its program.
TEST_F(FileTypeTest, RegisteredTypeIsKnownToTheDesktopTools) {
  ASSERT_NO_THROW(shell::RegisterFileType(mType));
  EXPECT_TRUE(QFileInfo::exists(DataHome() + u"/mime/packages/application-x-qvtest-doc.xml"_s));
  EXPECT_TRUE(ReadText(DataHome() + u"/mime/globs2"_s).contains(u"application/x-qvtest-doc:*.qvtestdoc"_s))
      << "update-mime-database ran";
  EXPECT_TRUE(ReadText(DataHome() + u"/applications/mimeinfo.cache"_s).contains(u"qvtest-opener.desktop"_s))
      << "update-desktop-database ran";
  EXPECT_EQ(shell::DefaultApplication(mType.MimeType), mType.DesktopId);
  EXPECT_EQ(shell::DesktopEntryProgram(shell::DesktopFilePath(mType.DesktopId)), mType.Program);
  const QString package = ReadText(DataHome() + u"/mime/packages/application-x-qvtest-doc.xml"_s);
  EXPECT_TRUE(package.contains(u"Test &lt;document&gt; &amp; more"_s)) << package.toStdString();
  EXPECT_TRUE(package.contains(u"<sub-class-of type=\"application/xml\"/>"_s));
}

// Registering again with nothing changed rewrites nothing and runs no
// updater (a program registers at every start); a changed entry runs only
// its own updater, and a missing cache runs its updater again.
TEST_F(FileTypeTest, RegisteringAgainRunsOnlyWhatChanged) {
  StubPath stubs;
  const QString log = testenv::NewFolder(u"log"_s) + u"/runs"_s;
  WriteScript(stubs.Folder() + u"/update-mime-database"_s, u"echo mime >> '"_s + log + u"'\ntouch \"$1/mime.cache\"\n"_s);
  WriteScript(stubs.Folder() + u"/update-desktop-database"_s,
              u"echo desktop >> '"_s + log + u"'\ntouch \"$1/mimeinfo.cache\"\n"_s);
  const auto runs = [&] {
    const QString text = ReadText(log);
    QFile::remove(log);
    return text.split(u'\n', Qt::SkipEmptyParts);
  };
  const QString desktop = DataHome() + u"/applications/qvtest-opener.desktop"_s;
  struct Step {
    const char* Name;
    std::function<void()> Arrange;
    QStringList Runs;
  };
  const Step steps[] = {
      {"first", [] {}, {u"mime"_s, u"desktop"_s}},
      {"unchanged", [] {}, {}},
      {"other program",
       [&] {
         mType.Program = mPrograms + u"/other"_s;
         WriteScript(mType.Program, u"exit 0\n"_s);
       },
       {u"desktop"_s}},
      {"other comment", [&] { mType.Comment = u"Another"_s; }, {u"mime"_s}},
      {"mime cache gone", [&] { QFile::remove(DataHome() + u"/mime/mime.cache"_s); }, {u"mime"_s}},
      {"desktop cache gone", [&] { QFile::remove(DataHome() + u"/applications/mimeinfo.cache"_s); },
       {u"desktop"_s}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Arrange();
    const QDateTime written = QFileInfo(desktop).lastModified();
    ASSERT_NO_THROW(shell::RegisterFileType(mType));
    EXPECT_EQ(runs(), step.Runs);
    if (step.Runs.isEmpty()) {
      EXPECT_EQ(QFileInfo(desktop).lastModified(), written);
    }
  }
  EXPECT_EQ(shell::DesktopEntryProgram(desktop), mPrograms + u"/other"_s);
}

// A program path with blanks and characters that mean something to the
// Exec key or to a shell still names exactly that program.
TEST_F(FileTypeTest, ExecLineNamesAnOddProgramPathExactly) {
  mType.Program = mPrograms + u"/my \"best\" $HOME `x` 100% \\ opener"_s;
  WriteScript(mType.Program, u"exit 0\n"_s);
  ASSERT_NO_THROW(shell::RegisterFileType(mType));
  EXPECT_EQ(shell::DesktopEntryProgram(DataHome() + u"/applications/qvtest-opener.desktop"_s), mType.Program);
}

// The user's other defaults and sections stay; registering twice leaves one
// line for the type.
TEST_F(FileTypeTest, MimeAppsListKeepsOtherEntries) {
  const QString before =
      u"[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\ntext/plain=editor.desktop\n"
      "application/x-qvtest-doc=old.desktop\n\n[Removed Associations]\ntext/html=bad.desktop;\n"_s;
  QDir().mkpath(QFileInfo(MimeApps()).absolutePath());
  WriteFileAtomically(MimeApps(), before.toUtf8());
  ASSERT_NO_THROW(shell::RegisterFileType(mType));
  ASSERT_NO_THROW(shell::RegisterFileType(mType));
  QString expected = before;
  expected.replace(u"application/x-qvtest-doc=old.desktop"_s, u"application/x-qvtest-doc=qvtest-opener.desktop"_s);
  EXPECT_EQ(ReadText(MimeApps()), expected);
}

TEST_F(FileTypeTest, MimeAppsListGetsTheGroupWhenItHasNone) {
  WriteFileAtomically(MimeApps(), "[Added Associations]\nimage/png=viewer.desktop;\n");
  ASSERT_NO_THROW(shell::RegisterFileType(mType));
  EXPECT_EQ(ReadText(MimeApps()), u"[Added Associations]\nimage/png=viewer.desktop;\n\n[Default Applications]\n"
                                  "application/x-qvtest-doc=qvtest-opener.desktop\n"_s);
}

// Any file that cannot be written and any tool that fails is a failure of the
// registration, named in the error.
TEST_F(FileTypeTest, EveryFailingStepFailsTheRegistration) {
  struct Case {
    const char* name;
    std::function<void(FileTypeTest&, StubPath&)> arrange;
    QString mentions;
  };
  const Case cases[] = {
      {"update-mime-database fails",
       [](FileTypeTest&, StubPath& aStubs) {
         WriteScript(aStubs.Folder() + u"/update-mime-database"_s, u"echo broken >&2\nexit 1\n"_s);
       },
       u"update-mime-database failed (exit code 1): broken"_s},
      {"update-desktop-database fails",
       [](FileTypeTest&, StubPath& aStubs) {
         WriteScript(aStubs.Folder() + u"/update-desktop-database"_s, u"exit 2\n"_s);
       },
       u"update-desktop-database failed (exit code 2)"_s},
      {"applications folder is a file",
       [](FileTypeTest& aTest, StubPath&) {
         QFile file(aTest.DataHome() + u"/applications"_s);
         file.open(QIODevice::WriteOnly);
       },
       u"cannot create"_s},
      {"desktop entry cannot be written",
       [](FileTypeTest&, StubPath&) {
         SetAtomicWriteFaultForTesting([](const QString& aFile) { return aFile.endsWith(u".desktop"_s); });
       },
       u"qvtest-opener.desktop"_s},
      {"relative program", [](FileTypeTest& aTest, StubPath&) { aTest.mType.Program = u"opener"_s; },
       u"bad program path"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv data("XDG_DATA_HOME", testenv::NewFolder(u"data"_s));
    StubPath stubs;
    const shell::TFileTypeRegistration saved = mType;
    c.arrange(*this, stubs);
    try {
      shell::RegisterFileType(mType);
      ADD_FAILURE() << "no failure";
    } catch (const EShellError& e) {
      EXPECT_TRUE(e.Message().contains(c.mentions)) << e.Message().toStdString();
    }
    SetAtomicWriteFaultForTesting({});
    mType = saved;
  }
}

}  // namespace
