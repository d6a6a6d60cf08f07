#include <foundation/qvLogFile.h>

#include <foundation/qvEventLog.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

QStringList Lines(const QString& aFile) {
  QFile file(aFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

const QString kHeader = QStringLiteral(
    "LogVersion,SystemDateTime,StatusLevel,Message,PhysicalVirtualMemoryKb,"
    "AvailableVirtualMemoryKb,PhysicalMemoryKb,AvailableMemoryKb,MemoryLoad,MemSize,"
    "MillisecondsSinceLastEntry");

// A log in a fresh folder with the clock under the test's control and the
// events in memory.
class qvLogFileTest : public ::testing::Test {
protected:
  void SetUp() override { SetEventSinkForTesting(mEvents); }
  void TearDown() override { SetEventSinkForTesting(nullptr); }

  void SetClock(TDateTime aNow) { mNow = aNow; }
  QString Stat(const char* aDay) const { return mFolder + "/stat" + aDay + ".log"; }
  QString Sql(const char* aDay) const { return mFolder + "/sql" + aDay + ".log"; }
  bool EventWithIdText(const QString& aIdText) const {
    for (const auto& e : mEvents->Events())
      if (e.Strings.value(2) == aIdText) return true;
    return false;
  }

  TDateTime mNow = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
  TScopedClock mClock{[this] { return DateTimeToQDateTime(mNow); }};
  std::shared_ptr<TMemoryEventSink> mEvents = std::make_shared<TMemoryEventSink>();
  QString mFolder = testenv::NewFolder("logs") + "/daily";
  TqvLogFile mLog;
};

TEST_F(qvLogFileTest, SetLogFilePathOpensTodaysPairWithAHeader) {
  mLog.SetLogFilePath(mFolder, slInfo);
  EXPECT_EQ(mLog.StatusReportingLevel(), slInfo);
  EXPECT_EQ(mLog.StatLogFN(), Stat("20240305"));
  EXPECT_EQ(mLog.SQLLogFN(), Sql("20240305"));
  EXPECT_EQ(Lines(Stat("20240305")), QStringList{kHeader});
  EXPECT_TRUE(QFile::exists(Sql("20240305")));
  ASSERT_FALSE(mEvents->Events().isEmpty());
  EXPECT_EQ(mEvents->Events()[0].Strings.value(0),
            QStringLiteral("TqvLogFile.SetLogFilePath \"") + mFolder + u'"');

  // Again on the same day: appended after an empty line.
  mLog.SetLogFilePath(mFolder, slInfo);
  EXPECT_EQ(Lines(Stat("20240305")), (QStringList{kHeader, QString(), kHeader}));
}

TEST_F(qvLogFileTest, StatusLinesCarryTimeLevelMessageAndElapsedMilliseconds) {
  mLog.SetLogFilePath(mFolder, slImportant);
  QStringList seen;
  mLog.SetOnWriteStatusLogLine([&seen](TslLevel aLevel, const QString& aLine) {
    seen << TslLevelName(aLevel) + u'|' + aLine;
  });
  mLog.AddToStatusLog(slWarning, QStringLiteral("first"));
  SetClock(IncMilliSecond(mNow, 1500));
  mLog.AddToStatusLog(slImportant, QStringLiteral("a, \"quoted\" message"));
  mLog.AddToStatusLog(slInfo, QStringLiteral("below the level"));

  // The first line counts from the date origin: more than 32 bits.
  const QString originMs = QString::number(DateTimeToMSecs(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0)));
  const QStringList expected = {
      kHeader,
      QStringLiteral(",\"03/05/2024 10:00:00.000\",Warning,first,*,*,*,*,*,*,") + originMs,
      QStringLiteral(",\"03/05/2024 10:00:01.500\",Important,\"a, \"\"quoted\"\" message\",*,*,*,*,*,*,1500"),
  };
  EXPECT_EQ(Lines(Stat("20240305")), expected);
  EXPECT_EQ(seen, (QStringList{"Warning|" + expected[1], "Important|" + expected[2]}));
  EXPECT_EQ(mLog.EntryStartTime(), mNow);
}

TEST_F(qvLogFileTest, LevelNoneWritesNeitherLog) {
  mLog.SetLogFilePath(mFolder, slNone);
  int calls = 0;
  mLog.SetOnWriteStatusLogLine([&calls](TslLevel, const QString&) { ++calls; });
  mLog.SetOnWriteSqlLogLine([&calls](const QString&) { ++calls; });
  mLog.AddToStatusLog(slException, QStringLiteral("x"));
  mLog.AddToSQLLog(QStringLiteral("select 1"));
  EXPECT_EQ(Lines(Stat("20240305")), QStringList{kHeader});
  EXPECT_TRUE(Lines(Sql("20240305")).isEmpty());
  EXPECT_EQ(calls, 0);
}

TEST_F(qvLogFileTest, MidnightRollsBothLogsOver) {
  SetClock(EncodeDateTime(2024, 3, 5, 23, 59, 59, 900));
  mLog.SetLogFilePath(mFolder, slImportant);
  mLog.AddToStatusLog(slError, QStringLiteral("before"));
  mLog.AddToSQLLog(QStringLiteral("select 'before'"));
  SetClock(EncodeDateTime(2024, 3, 6, 0, 0, 0, 100));
  mLog.AddToSQLLog(QStringLiteral("select 'after'"));
  mLog.AddToStatusLog(slError, QStringLiteral("after"));

  EXPECT_EQ(Lines(Stat("20240305")).size(), 2);
  EXPECT_TRUE(Lines(Stat("20240305")).last().contains(QStringLiteral("before")));
  EXPECT_EQ(Lines(Sql("20240305")), QStringList{"select 'before'"});
  // The new day's status file holds no header.
  const QStringList today = Lines(Stat("20240306"));
  ASSERT_EQ(today.size(), 1);
  EXPECT_TRUE(today[0].startsWith(QStringLiteral(",\"03/06/2024 00:00:00.100\",Error,after,")));
  EXPECT_EQ(Lines(Sql("20240306")), QStringList{"select 'after'"});
  EXPECT_EQ(mLog.StatLogFN(), Stat("20240306"));
}

TEST_F(qvLogFileTest, ComposedMessages) {
  const struct {
    const char *Object, *Method, *Identifier, *Area, *Expected;
  } cases[] = {
      {"TForm", "Save", "R-17", "Disk", "[TForm.Save \"R-17\"] (Disk) done"},
      {"", "Save", "", "", "[Save] done"},
      {"TForm", "Save", "", "Net", "[TForm.Save] (Net) done"},
  };
  mLog.SetLogFilePath(mFolder, slDetail);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    QString line;
    mLog.SetOnWriteStatusLogLine([&line](TslLevel, const QString& aLine) { line = aLine; });
    mLog.AddToStatusLog(slInfo, c.Object, c.Method, c.Identifier, c.Area, QStringLiteral("done"));
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.Expected).replace("\"", "\"\""))) << line.toStdString();
  }
}

TEST_F(qvLogFileTest, ExceptionLinesAreFlattenedToOneLine) {
  mLog.SetLogFilePath(mFolder, slImportant);
  const EqvLogFile inner(QStringLiteral("inner\r\ncause"));
  const EqvLogFile outer(QStringLiteral("outer"), &inner);
  mLog.WriteExceptionToStatLog(QStringLiteral("While saving"), outer);
  const QStringList lines = Lines(Stat("20240305"));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].contains(QStringLiteral(",Exception,\"While saving EqvLogFile: inner"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QStringLiteral("EqvLogFile: outer")));
}

TEST_F(qvLogFileTest, SqlLogMasksPasswords) {
  mLog.SetLogFilePath(mFolder, slImportant);
  QString seen;
  mLog.SetOnWriteSqlLogLine([&seen](const QString& aLine) { seen = aLine; });
  mLog.AddToSQLLog(QStringLiteral("SET ROLE auditor IDENTIFIED BY \"s3cret!\""));
  EXPECT_EQ(Lines(Sql("20240305")), QStringList{"SET ROLE auditor IDENTIFIED BY ***"});
  EXPECT_EQ(seen, QStringLiteral("SET ROLE auditor IDENTIFIED BY ***"));
}

TEST(qvMaskSqlSecretsTest, EverySecretFormIsMasked) {
  const struct {
    const char *Sql, *Expected;
  } cases[] = {
      {"set role r identified by pw1", "set role r identified by ***"},
      {"SET ROLE r IDENTIFIED BY 'it''s'; SELECT 1", "SET ROLE r IDENTIFIED BY ***; SELECT 1"},
      {"Provider=SQLOLEDB;User ID=sa;Password=hunter2;Data Source=db",
       "Provider=SQLOLEDB;User ID=sa;Password=***;Data Source=db"},
      {"DRIVER={PostgreSQL};UID=u;PWD={a;b}}c};SERVER=h", "DRIVER={PostgreSQL};UID=u;PWD=***;SERVER=h"},
      {"uid=u; pwd = \"x;y\"", "uid=u; pwd = ***"},
      {"ALTER ROLE u WITH PASSWORD 'new one'", "ALTER ROLE u WITH PASSWORD ***"},
      // Escape-string and dollar-quoted constants, a quote inside included.
      {R"(ALTER ROLE u PASSWORD E'it\'s; secret' VALID UNTIL 'x')", "ALTER ROLE u PASSWORD *** VALID UNTIL 'x'"},
      {R"(alter role u password e'a''b\\' login)", "alter role u password *** login"},
      {"CREATE ROLE u PASSWORD $$se'cret; x$$ LOGIN", "CREATE ROLE u PASSWORD *** LOGIN"},
      {"CREATE ROLE u PASSWORD $pw$a$$b; $x$ c$pw$; SELECT 1", "CREATE ROLE u PASSWORD ***; SELECT 1"},
      {"ALTER ROLE u PASSWORD $p$cut off", "ALTER ROLE u PASSWORD ***"},
      {"ALTER USER u IDENTIFIED BY $$two words$$", "ALTER USER u IDENTIFIED BY ***"},
      {"select '$$' as a, $1 from t", "select '$$' as a, $1 from t"},
      {"select password_hash from users", "select password_hash from users"},
      {"select * from t where name = 'Password'", "select * from t where name = 'Password'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(qvMaskSqlSecrets(c.Sql), QString::fromUtf8(c.Expected));
  }
}

TEST_F(qvLogFileTest, AFailedOpeningIsRetriedAndRaisedOnce) {
  mLog.SetLogFilePath(mFolder, slImportant);
  // Tomorrow's status file cannot be opened: a folder holds its name.
  QDir().mkpath(Stat("20240306"));
  SetClock(EncodeDateTime(2024, 3, 6, 8, 0, 0, 0));
  try {
    mLog.AddToStatusLog(slError, QStringLiteral("lost 1"));
    ADD_FAILURE() << "no error";
  } catch (const EqvLogFile& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("InternalOpenLogs( &#34;") + Stat("20240306")))
        << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Status Log append ")));
  }
  EXPECT_TRUE(EventWithIdText(QStringLiteral("InternalOpenLogs")));
  EXPECT_NO_THROW(mLog.AddToStatusLog(slError, QStringLiteral("lost 2")));
  EXPECT_NO_THROW(mLog.AddToSQLLog(QStringLiteral("select 'lost'")));

  QDir().rmdir(Stat("20240306"));
  mLog.AddToStatusLog(slError, QStringLiteral("kept"));
  mLog.AddToSQLLog(QStringLiteral("select 'kept'"));
  const QStringList lines = Lines(Stat("20240306"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral(",kept,")));
  EXPECT_EQ(Lines(Sql("20240306")), QStringList{"select 'kept'"});
}

TEST_F(qvLogFileTest, SqlLogReportsItsFailuresWithoutTheStatement) {
  mLog.SetLogFilePath(mFolder, slImportant);
  QDir().mkpath(Sql("20240306"));
  SetClock(EncodeDateTime(2024, 3, 6, 8, 0, 0, 0));
  EXPECT_NO_THROW(mLog.AddToSQLLog(QStringLiteral("connect PWD=topsecret;")));
  ASSERT_TRUE(EventWithIdText(QStringLiteral("TqvLogFile.AddToSQLLog")));
  for (const auto& e : mEvents->Events())
    EXPECT_FALSE(e.Strings.join(u' ').contains(QStringLiteral("topsecret")));
}

TEST_F(qvLogFileTest, SetLogFilePathFailureKeepsTheLevel) {
  QDir().mkpath(mFolder + "/stat20240305.log");
  try {
    mLog.SetLogFilePath(mFolder, slDetail);
    ADD_FAILURE() << "no error";
  } catch (const EqvLogFile& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("SetLogFilePath(&#34;") + mFolder)) << e.Message().toStdString();
  }
  EXPECT_EQ(mLog.StatusReportingLevel(), slImportant);
  EXPECT_THROW(mLog.SetLogFilePath(QString(), slInfo), EqvLogFile);
}

class VersionedLog : public TqvLogFile {
protected:
  QString GetLogVersion() override { return QStringLiteral("5.0"); }
};

TEST(qvLogFileSubclassTest, SubclassChoosesTheVersionItem) {
  TScopedClock clock(EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
  VersionedLog log;
  QString line;
  log.SetOnWriteStatusLogLine([&line](TslLevel, const QString& aLine) { line = aLine; });
  // Before a folder is set nothing is written, but the callback runs.
  log.AddToStatusLog(slError, QStringLiteral("m"));
  EXPECT_TRUE(line.startsWith(QStringLiteral("5.0,\"03/05/2024 10:00:00.000\",Error,m,"))) << line.toStdString();
}

}  // namespace
