/*
 * Runs the built qvJunctionBinder program on a freshly made sample and checks that a file planted
 * beforehand in the folder ThvFiles names for the program is deleted at start-up. A
 * QFileSystemWatcher and a QEventLoop wait until either that file disappears or the process ends.
 * The program must still be running afterwards, so the deletion came from start-up and not from an
 * exit. It is then stopped.
 */
#include "BinderAppFixture.h"

#include <foundation/hvFilesAndURLs.h>
#include <platform/folders/Folders.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

using namespace Qt::StringLiterals;

namespace {

// The program itself on the sample: start-up purges the product's cache
// folder before the window opens.
TEST(JunctionBinderAppTest, ProgramStartsAndPurgesCacheFolder) {
  const QString program = QCoreApplication::applicationDirPath() + u"/qvJunctionBinder"_s;
  const QString cacheFolder = ThvFiles(program).InternalGetFolderName(23);
  ASSERT_FALSE(cacheFolder.isEmpty());
  ASSERT_TRUE(QDir().mkpath(cacheFolder));
  const QString planted = cacheFolder + u"/planted.tmp"_s;
  {
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  // The watcher is set up before the program starts, so a deletion made early in start-up is not
  // missed.
  QFileSystemWatcher watcher({cacheFolder});
  QEventLoop loop;
  QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&] {
    if (!QFile::exists(planted)) loop.quit();
  });

  const QString sample = testenv::NewFolder(u"sample"_s);
  QProcess make;
  // The sample is built by a script; its exit code and standard error are reported if it fails.
  make.start(testenv::SourceDir() + u"/testing/binder/make-sample"_s, {sample});
  ASSERT_TRUE(make.waitForFinished(60000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The offscreen platform lets the window open without a display.
  environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  environment.insert(u"XDG_DATA_HOME"_s, sample + u"/data"_s);
  environment.insert(u"QVPRISM_PROMPT_LOG"_s, sample + u"/prompts"_s);
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  // The loop also ends when the process finishes, so a crash cannot leave the test waiting
  // forever.
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  process.start(program, {});
  ASSERT_TRUE(process.waitForStarted(30000));
  // Waits only if the file is still there; if start-up already removed it, no further
  // directoryChanged would come to end the loop.
  if (QFile::exists(planted)) loop.exec();
  EXPECT_FALSE(QFile::exists(planted));
  EXPECT_EQ(process.state(), QProcess::Running);
  // Terminate first, then kill if the program has not ended within 30 seconds, so no process
  // outlives the test.
  process.terminate();
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
  }
}

}  // namespace
