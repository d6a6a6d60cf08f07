#include <foundation/qvDebug.h>

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

void WriteFile(const QString& aName, const QByteArray& aBytes) {
  QFile file(aName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aBytes);
}

TEST(qvDebug, BackupRenamesAnExistingLogAside) {
  qvDebugInitialization();
  EXPECT_EQ(qvDebugLogFileName(), QString());
  qvDebugLogFileBackup();  // no name: nothing to do

  const QString folder = testenv::NewFolder(QStringLiteral("debug"));
  const QString log = folder + QStringLiteral("/DEDebug.txt");
  qvSetDebugLogFileName(log);
  EXPECT_EQ(qvDebugLogFileName(), log);
  qvDebugLogFileBackup();  // no file yet
  EXPECT_TRUE(QDir(folder).isEmpty());

  TScopedClock clock(EncodeDate(2024, 1, 2) + EncodeTime(9, 5, 0, 0));
  WriteFile(log, "first run");
  qvDebugLogFileBackup();
  EXPECT_FALSE(QFile::exists(log));
  QFile backup(folder + QStringLiteral("/DEDebug_0905.txt"));
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  EXPECT_EQ(backup.readAll(), QByteArray("first run"));

  // A second backup in the same minute takes a random suffix and keeps the first.
  WriteFile(log, "second run");
  qvDebugLogFileBackup();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
  EXPECT_FALSE(QFile::exists(log));

  qvDebugFinalization();
  EXPECT_EQ(qvDebugLogFileName(), QString());
}

}  // namespace
