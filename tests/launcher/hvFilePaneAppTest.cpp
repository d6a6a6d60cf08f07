#include <launcher/hvAllowedLists.h>

#include <platform/folders/Folders.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <ostream>

static void PrintTo(const QString& aText, std::ostream* aOut) { *aOut << '"' << aText.toStdString() << '"'; }

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

// The program itself, started the way the desktop starts it: with a request
// file and no one to answer questions. When it carries the request out it
// must end by itself, with exit code 0 and without showing a window (a
// window would keep it running and the wait below would fail).
class FilePaneAppTest : public ::testing::Test {
protected:
  FilePaneAppTest()
      : mRegistry("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s)),
        mData("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s)),
        mRoot(QFileInfo(testenv::NewFolder(u"tree"_s)).canonicalFilePath()) {
    WriteScript(mRoot + u"/bin/viewer"_s, u"exit 0\n"_s);
    Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, mRoot + u"/bin/viewer"_s);
  }

  QString Request(const QByteArray& aXml) {
    const QString path = testenv::NewFolder(u"requests"_s) + u"/request.hvfpml"_s;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(aXml);
    return path;
  }

  // Runs hvFilePane with the request; its exit code, or -1 when it did not
  // end on its own.
  int RunProgram(const QString& aRequest) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationDirPath() + u"/hvFilePane"_s, {aRequest});
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  GenericDesktop mDesktop;
  ScopedEnv mRegistry;
  ScopedEnv mData;
  ScopedEnv mConfig;
  StubPath mStubs;
  QString mRoot;
};

TEST_F(FilePaneAppTest, OneMatchIsOpenedThroughXdgOpen) {
  QDir().mkpath(mRoot + u"/data/sub"_s);
  QFile report(mRoot + u"/data/sub/report 1.txt"_s);
  report.open(QIODevice::WriteOnly);
  report.write("crash report\n");
  report.close();
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({mRoot + u"/data"_s});
  lists.SetExtensions({u".txt"_s});
  lists.Save();
  mStubs.AddRecorder(u"xdg-open"_s);
  const QString request = Request("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                                  mRoot.toUtf8() + "/data</Path></Paths><Specs><Spec>*.txt</Spec>\r\n"
                                  "</Specs></LocalFile></hvFilePane></qvroot>");
  EXPECT_EQ(RunProgram(request), 0);
  EXPECT_FALSE(QFileInfo::exists(request));
  ASSERT_TRUE(WaitForFile(mStubs.Record(u"xdg-open"_s)));
  const QStringList record = ReadRecord(mStubs.Record(u"xdg-open"_s));
  EXPECT_EQ(record.mid(1), QStringList{mRoot + u"/data/sub/report 1.txt"_s});
}

TEST_F(FilePaneAppTest, LocalExeStartsTheHelperInTheTemporaryFolder) {
  const QString helper = mRoot + u"/bin/helper"_s;
  WriteScript(helper, RecorderBody(mRoot + u"/helper.record"_s));
  ThvAllowedLists lists;
  lists.Load();
  lists.SetPrograms({helper});
  lists.Save();
  const QString request = Request("<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>helper</Exe>"
                                  "<Parameters>/open \"C:\\crash files\\r.pdf\" &amp; x</Parameters>"
                                  "</LocalExe></hvFilePane></qvroot>");
  EXPECT_EQ(RunProgram(request), 0);
  EXPECT_EQ(ReadRecord(mRoot + u"/helper.record"_s),
            (QStringList{QFileInfo(folders::TempFolder()).canonicalFilePath(), u"/open"_s,
                         u"C:\\crash files\\r.pdf"_s, u"&"_s, u"x"_s}));
  EXPECT_FALSE(QFileInfo::exists(request));
}

}  // namespace
