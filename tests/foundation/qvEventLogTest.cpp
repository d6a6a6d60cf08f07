#include <foundation/qvEventLog.h>

#include <foundation/qvExceptionsUtil.h>
#include <platform/registry/Registry.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <stdexcept>

namespace {

class qvEventLogTest : public ::testing::Test {
protected:
  void SetUp() override {
    qvEventLogInitialization();
    SetEventSinkForTesting(mSink);
  }
  void TearDown() override {
    SetEventSinkForTesting(nullptr);
    qvEventLogFinalization();
  }

  std::shared_ptr<TMemoryEventSink> mSink = std::make_shared<TMemoryEventSink>();
};

TEST_F(qvEventLogTest, LogStringRaisesTheIdentifierWithAnExceptionId) {
  const struct {
    const char* ExceptionId;
    int Type;
    std::uint32_t EventId;
    QStringList Strings;
  } cases[] = {
      {"", EVENTLOG_INFORMATION_TYPE, 257, {"the message"}},
      {"Unit.Method", EVENTLOG_ERROR_TYPE, 259, {"the message", "QvPrism", "Unit.Method"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ExceptionId);
    mSink->Clear();
    TqvEventLog::LogString(QStringLiteral("the message"), c.ExceptionId, qvEventIdMessage,
                           qvEventCategory, c.Type);
    const auto events = mSink->Events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].Source, QStringLiteral("QvPrism"));
    EXPECT_EQ(events[0].EventType, c.Type);
    EXPECT_EQ(events[0].Category, qvEventCategory);
    EXPECT_EQ(events[0].EventId, c.EventId);
    EXPECT_EQ(events[0].Strings, c.Strings);
  }
}

TEST_F(qvEventLogTest, LogExceptionWritesTheChainInnermostFirst) {
  const EqvEventLog inner(QStringLiteral("disk is full"));
  const EqvEventLog middle(QStringLiteral("writing the cache"), &inner);
  const EqvEventLog outer(QStringLiteral("saving the record"), &middle);
  TqvEventLog::LogException(QStringLiteral("Save failed"), outer, QString(), qvEventCategory);
  const auto events = mSink->Events();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].EventType, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(events[0].EventId, 258u);
  const QString text = events[0].Strings.value(0);
  EXPECT_EQ(text, QStringLiteral("Save failed: ") + ExceptionSimpleFormat(&outer, false));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Save failed: EqvEventLog: disk is full")))
      << text.toStdString();
  EXPECT_LT(text.indexOf(QStringLiteral("writing the cache")), text.indexOf(QStringLiteral("saving the record")));
}

TEST_F(qvEventLogTest, ReportingNeverRaises) {
  struct Throwing : TEventSink {
    void Write(const TEventRecord&) override { throw std::runtime_error("no log"); }
  };
  SetEventSinkForTesting(std::make_shared<Throwing>());
  EXPECT_NO_THROW(TqvEventLog::LogString("x", "id", qvEventIdMessage, qvEventCategory, EVENTLOG_ERROR_TYPE));
  EXPECT_NO_THROW(TqvEventLog::LogException("x", std::runtime_error("y"), "", qvEventCategory));
}

// Reads values of a key under HKEY_LOCAL_MACHINE.
class MachineKey {
public:
  explicit MachineKey(const QString& aPath) : mReg(KEY_READ) {
    mReg.SetRootKey(HKEY_LOCAL_MACHINE);
    mOpen = mReg.OpenKeyReadOnly(aPath);
  }
  bool Open() const { return mOpen; }
  TRegistry& Reg() { return mReg; }

private:
  TRegistry mReg;
  bool mOpen = false;
};

TEST_F(qvEventLogTest, RegistrationWritesTheSourceKeysOnce) {
  TqvEventLog log;
  log.CreateCustomEventLog();
  const QString base = QStringLiteral("System\\CurrentControlSet\\Services\\EventLog\\QvPrism");
  // The program itself is the message file, named by its real path.
  const QString library = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  ASSERT_EQ(library, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
  {
    MachineKey key(base);
    ASSERT_TRUE(key.Open());
    EXPECT_EQ(key.Reg().ReadString("DisplayNameFile"), library);
    EXPECT_EQ(key.Reg().GetDataType("DisplayNameFile"), TRegDataType::rdExpandString);
    EXPECT_EQ(key.Reg().ReadInteger("DisplayNameID"), 100);
    EXPECT_EQ(key.Reg().ReadString("File"), QStringLiteral("/dev/log"));
    EXPECT_EQ(key.Reg().ReadInteger("MaxSize"), 2097152);
    EXPECT_EQ(key.Reg().ReadString("PrimaryModule"), QStringLiteral("QvPrism"));
    EXPECT_EQ(key.Reg().ReadInteger("Retention"), 0);
  }
  {
    MachineKey key(base + QStringLiteral("\\QvPrism"));
    ASSERT_TRUE(key.Open());
    EXPECT_EQ(key.Reg().ReadString("EventMessageFile"), library);
    EXPECT_EQ(key.Reg().GetDataType("EventMessageFile"), TRegDataType::rdExpandString);
    EXPECT_EQ(key.Reg().ReadString("CategoryMessageFile"), library);
    EXPECT_EQ(key.Reg().ReadInteger("CategoryCount"), 16);
    EXPECT_EQ(key.Reg().ReadInteger("TypesSupported"), 7);
  }
  // A second run leaves existing keys as they are.
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(base + QStringLiteral("\\QvPrism"), false));
    reg.WriteInteger("CategoryCount", 3);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + base, false));
    reg.WriteInteger("MaxSize", 1);
  }
  log.CreateApplicationEventLog(QStringLiteral("QvPrism"));
  EXPECT_EQ(MachineKey(base + QStringLiteral("\\QvPrism")).Reg().ReadInteger("CategoryCount"), 3);
  EXPECT_EQ(MachineKey(base).Reg().ReadInteger("MaxSize"), 1);
}

TEST_F(qvEventLogTest, RegistrationWithoutAWritableRegistryRaisesWrapped) {
  const QByteArray saved = qgetenv("QVPRISM_REGISTRY_ROOT");
  const QString blocker = testenv::NewFolder("noreg") + "/file";
  QFile(blocker).open(QIODevice::WriteOnly);
  // A registry root below a plain file can be neither read nor created.
  qputenv("QVPRISM_REGISTRY_ROOT", (blocker + "/registry").toLocal8Bit());
  TqvEventLog log;
  EXPECT_NO_THROW(log.CreateBaseEventLog());
  try {
    log.CreateApplicationEventLog(QStringLiteral("QvPrism"));
    ADD_FAILURE() << "no error";
  } catch (const EqvEventLog& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral(">CreateApplicationEventLog<"))) << e.Message().toStdString();
  }
  qputenv("QVPRISM_REGISTRY_ROOT", saved);
}

}  // namespace
