#include <foundation/qvWinProcess.h>

#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

class WinProcessTest : public ::testing::Test {
protected:
  WinProcessTest()
      : mFolder(QFileInfo(testenv::NewFolder(u"process"_s)).canonicalFilePath()),
        mStartIn(mFolder + u"/start in"_s),
        mHelper(mFolder + u"/my programs/helper"_s),
        mRecord(mFolder + u"/helper.record"_s) {
    QDir().mkpath(mStartIn);
    WriteScript(mHelper, RecorderBody(mRecord, 7));
  }

  // The chain's elements, outermost first, as "class: text".
  static QStringList Chain(const EqvException& aError) {
    QStringList elements;
    for (const QString& part : aError.Message().split(u'\r')) {
      const qsizetype classStart = part.indexOf(u"class=\""_s);
      const QString name = classStart < 0 ? QString() : part.mid(classStart + 7, part.indexOf(u'"', classStart + 7) - classStart - 7);
      const qsizetype textStart = part.indexOf(u'>') + 1;
      elements.append(name + u": "_s + part.mid(textStart, part.lastIndexOf(u"</except>"_s) - textStart));
    }
    return elements;
  }

  QString mFolder;
  QString mStartIn;
  QString mHelper;
  QString mRecord;
};

// A program path with blanks starts, gets its parameters split by the
// Windows rules (no shell involved) and runs in the start-in folder; waiting
// gives its exit code.
TEST_F(WinProcessTest, WaitedProgramGetsItsArgumentsFolderAndExitCode) {
  std::unique_ptr<TqvWinProcess> process =
      qvCreateProcessObject(mHelper, u"\"a b\" c\\\"d $(id) ''"_s, mStartIn, true, SW_SHOW);
  EXPECT_EQ(ReadRecord(mRecord), (QStringList{mStartIn, u"a b"_s, u"c\"d"_s, u"$(id)"_s, u"''"_s}));
  EXPECT_EQ(process->ExitCode(), 7u);
  EXPECT_GT(process->ProcessId(), 0);
}

TEST_F(WinProcessTest, SignalEndIsAnExitCodeAbove128) {
  WriteScript(mHelper, u"kill -9 $$\n"_s);
  EXPECT_EQ(qvCreateProcessObject(mHelper, QString(), mStartIn, true, SW_SHOW)->ExitCode(), 137u);
}

// A program not waited for runs on by itself; it has no exit code to read.
TEST_F(WinProcessTest, UnwaitedProgramRunsDetachedWithoutExitCode) {
  std::unique_ptr<TqvWinProcess> process = qvCreateProcessObject(mHelper, u"x"_s, mStartIn, false, SW_SHOW);
  try {
    process->ExitCode();
    ADD_FAILURE() << "no error";
  } catch (const EqvException& e) {
    EXPECT_EQ(Chain(e), QStringList{u"EqvException: Process must be executed as WaitOnClose to have an exit code"_s});
  }
  ASSERT_TRUE(WaitForFile(mRecord));
  EXPECT_EQ(ReadRecord(mRecord), (QStringList{mStartIn, u"x"_s}));
}

TEST_F(WinProcessTest, NoExitCodeBeforeARun) {
  TqvWinProcess process;
  EXPECT_EQ(process.StartIn(), u"/"_s);
  EXPECT_THROW(process.ExitCode(), EqvException);
}

TEST_F(WinProcessTest, FailuresAreChainedWithTheSystemsReason) {
  TqvWinProcess process;
  process.SetName(mFolder + u"/missing program"_s);
  process.SetWaitForClose(true);
  try {
    process.DoCreateProcess();
    ADD_FAILURE() << "no error";
  } catch (const EqvWinProcess& e) {
    EXPECT_EQ(Chain(e), (QStringList{u"EqvWinProcess: DoCreateProcess"_s,
                                     u"EqvException: &#34;"_s + mFolder + u"/missing program&#34;: No such file or directory"_s}));
  }
  try {
    qvCreateProcessObject(mHelper, QString(), mFolder + u"/missing folder"_s, true, SW_SHOW);
    ADD_FAILURE() << "no error";
  } catch (const EqvWinProcess& e) {
    const QStringList chain = Chain(e);
    ASSERT_EQ(chain.size(), 3);
    EXPECT_EQ(chain.at(0), u"EqvWinProcess: qvCreateProcessObject"_s);
    EXPECT_EQ(chain.at(1), u"EqvWinProcess: DoCreateProcess"_s);
    EXPECT_TRUE(chain.at(2).contains(u"missing folder"_s)) << chain.at(2).toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(mRecord));
}

TEST_F(WinProcessTest, RunProgramFindsBareNamesOnPath) {
  StubPath stubs;
  stubs.AddRecorder(u"qvtest-helper"_s);
  EXPECT_TRUE(qvRunProgram(u"qvtest-helper"_s, u"p"_s, mStartIn, true));
  EXPECT_EQ(ReadRecord(stubs.Record(u"qvtest-helper"_s)), (QStringList{mStartIn, u"p"_s}));
  EXPECT_THROW(qvRunProgram(u"qvtest-no-such-helper"_s, QString(), mStartIn, true), EqvWinProcess);
}

// The shell routines answer false instead of raising, and start xdg-open
// only for what has a program of its own.
TEST_F(WinProcessTest, ShellExecOpensOnlyWhatItCan) {
  GenericDesktop desktop;
  ScopedEnv data("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s));
  ScopedEnv config("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s));
  StubPath stubs;
  stubs.AddRecorder(u"xdg-open"_s);
  WriteScript(mFolder + u"/viewer"_s, u"exit 0\n"_s);
  Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, mFolder + u"/viewer"_s);
  QFile doc(mFolder + u"/doc.txt"_s);
  doc.open(QIODevice::WriteOnly);
  doc.write("text\n");
  doc.close();
  QStringList opened;
  shell::SetStartDetachedHookForTesting([&](const QString&, const QStringList& aArguments, const QString&) {
    opened += aArguments;
    return true;
  });
  EXPECT_TRUE(qvShellExec(mFolder + u"/doc.txt"_s, u"open"_s));
  EXPECT_TRUE(qvShellExec(mFolder + u"/doc.txt"_s, QString()));
  EXPECT_FALSE(qvShellExec(mFolder + u"/doc.txt"_s, u"print"_s));
  EXPECT_FALSE(qvShellExec(mFolder + u"/missing.txt"_s, u"open"_s));
  EXPECT_FALSE(qvShellExec(mHelper, u"open"_s)) << "a script has no program of its own here";
  EXPECT_FALSE(qvShellExec_OpenFolder(mFolder + u"/doc.txt"_s));
  EXPECT_TRUE(qvShellExec_OpenBrowser(u"https://example.org/"_s));
  shell::SetStartDetachedHookForTesting({});
  EXPECT_EQ(opened, (QStringList{mFolder + u"/doc.txt"_s, mFolder + u"/doc.txt"_s, u"https://example.org/"_s}));
}

}  // namespace
