#include <foundation/qvDLLInt.h>

#include "CryptoLibFixture.h"

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvEventLog.h>
#include <foundation/zoZozarazizeDInt.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

using cryptolib::CopyWithVersion;
using cryptolib::Legacy;
using cryptolib::Zo;

const QString kName = QStringLiteral("libZoZozarazizeD.so");

void Copy(const QString& aSource, const QString& aTarget) {
  cryptolib::WriteBytes(aTarget, cryptolib::ReadBytes(aSource));
}

// A private program folder (prog/ with prog/QvDlls/) so that the search
// never finds the build's own copies; events go to memory.
class qvDLLIntTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(mProgram + "/QvDlls");
    TqvDLLInt::SetProgramFolderForTesting(mProgram);
    SetEventSinkForTesting(mEvents);
  }
  void TearDown() override {
    TqvDLLInt::SetProgramFolderForTesting(QString());
    SetEventSinkForTesting(nullptr);
  }

  QString mProgram = testenv::NewFolder("prog");
  std::shared_ptr<TMemoryEventSink> mEvents = std::make_shared<TMemoryEventSink>();
  TzoZozarazizeD mBinding;
};

TEST_F(qvDLLIntTest, CandidatesFollowTheSearchOrder) {
  const QString common = QString::fromLocal8Bit(qgetenv("QVPRISM_PROGRAM_FILES"));
  const QStringList candidates = TqvDLLInt::CandidatePaths(QStringLiteral("/opt/x/lib/libA.so"));
  ASSERT_EQ(candidates.size(), 5);
  EXPECT_EQ(candidates.mid(0, 4),
            (QStringList{"/opt/x/lib/libA.so", mProgram + "/libA.so", mProgram + "/QvDlls/libA.so",
                         "/opt/x/lib/QvDlls/libA.so"}));
  EXPECT_TRUE(candidates[4].startsWith(common)) << candidates[4].toStdString();
  EXPECT_TRUE(candidates[4].endsWith(QStringLiteral("/libA.so")));
}

TEST_F(qvDLLIntTest, SkipsTheWrongVersionAndLoadsTheRequiredOne) {
  CopyWithVersion(Zo(), mProgram + "/" + kName, {1, 0, 3, 9});
  Copy(Zo(), mProgram + "/QvDlls/" + kName);
  mBinding.Initialize(kName, qvZoZozarazizeDVersion);
  ASSERT_TRUE(mBinding.ReadyForUse());
  EXPECT_EQ(mBinding.DLLPath(), mProgram + "/QvDlls/" + kName);
  QString error;
  const QString sealed = mBinding.QvRijndaelEncrypt(QStringLiteral("text"), QStringLiteral("k"), error);
  EXPECT_TRUE(error.isEmpty());
  EXPECT_EQ(mBinding.QvRijndaelDecrypt(sealed, QStringLiteral("k"), error), QStringLiteral("text"));
}

TEST_F(qvDLLIntTest, WithoutARequiredVersionTheFirstExistingIsLoaded) {
  CopyWithVersion(Zo(), mProgram + "/" + kName, {1, 0, 3, 9});
  Copy(Zo(), mProgram + "/QvDlls/" + kName);
  mBinding.Initialize(kName, QString());
  EXPECT_EQ(mBinding.DLLPath(), mProgram + "/" + kName);
}

TEST_F(qvDLLIntTest, TheSearchGoesOnPastUnusableCandidates) {
  const struct {
    const char* Name;
    std::function<void(const QString&)> Plant;  // makes the first candidate unusable
    QString Version = qvZoZozarazizeDVersion;
  } cases[] = {
      {"version cannot be read", [](const QString& f) { cryptolib::WriteBytes(f, "not a library"); }},
      {"exports missing", [](const QString& f) { CopyWithVersion(Legacy(), f, {1, 0, 4, 0}); }},
      {"writable by others", [](const QString& f) { Copy(Zo(), f); ::chmod(QFile::encodeName(f), 0666); }},
      // No version asked for: the corrupt file reaches dlopen, which refuses it.
      {"dlopen fails", [](const QString& f) { cryptolib::WriteBytes(f, "not a library"); }, QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString folder = testenv::NewFolder("first");
    const QString first = folder + "/" + kName;
    c.Plant(first);
    Copy(Zo(), mProgram + "/QvDlls/" + kName);
    TzoZozarazizeD binding;
    binding.Initialize(first, c.Version);
    EXPECT_EQ(binding.DLLPath(), mProgram + "/QvDlls/" + kName);
    EXPECT_TRUE(binding.ReadyForUse());
  }
}

TEST_F(qvDLLIntTest, NothingAcceptableRaisesAndReportsTheCandidates) {
  // Right version, but in a folder anyone may write to.
  Copy(Zo(), mProgram + "/QvDlls/" + kName);
  ::chmod(QFile::encodeName(mProgram + "/QvDlls"), 0777);
  // A relative path would be looked up in the current folder: never loaded.
  const QString cwd = QDir::currentPath();
  const QString here = testenv::NewFolder("cwd");
  Copy(Zo(), here + "/" + kName);
  QDir::setCurrent(here);
  try {
    mBinding.Initialize(kName, qvZoZozarazizeDVersion);
    ADD_FAILURE() << "loaded " << mBinding.DLLPath().toStdString();
  } catch (const EqvDLLInt& e) {
    EXPECT_TRUE(e.Message().contains(
        QStringLiteral("&#34;libZoZozarazizeD.so&#34; (v1.0.4.0) not found in any specified locations")))
        << e.Message().toStdString();
  }
  QDir::setCurrent(cwd);
  ::chmod(QFile::encodeName(mProgram + "/QvDlls"), 0755);
  EXPECT_FALSE(mBinding.ReadyForUse());
  const auto events = mEvents->Events();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].EventType, EVENTLOG_INFORMATION_TYPE);
  EXPECT_EQ(events[0].Category, 5);
  EXPECT_EQ(events[0].EventId, 257u);
  const QString text = events[0].Strings.value(0);
  EXPECT_TRUE(text.startsWith(QStringLiteral("TqvDLLInt.Initialize failed. Paths attempted: (libZoZozarazizeD.so,")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral(") Version: 1.0.4.0. TqvDLLInt.Initialize")));
}

TEST_F(qvDLLIntTest, LoadedOnceAndBrokenFilesRaise) {
  Copy(Zo(), mProgram + "/" + kName);
  mBinding.Initialize(kName, QString());
  try {
    mBinding.Initialize(kName, QString());
    ADD_FAILURE() << "no error";
  } catch (const EqvDLLInt& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Initialize called on &#34;libZoZozarazizeD.so&#34; and FHandle &#60;&#62; 0")))
        << e.Message().toStdString();
  }
  TzoZozarazizeD other;
  cryptolib::WriteBytes(mProgram + "/QvDlls/broken.so", "not a library");
  try {
    other.Initialize(mProgram + "/QvDlls/broken.so", QString());
    ADD_FAILURE() << "no error";
  } catch (const EqvDLLInt& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("LoadDLL LoadLibrary(&#34;") + mProgram + "/QvDlls/broken.so&#34;) returned 0"))
        << e.Message().toStdString();
  }
  EXPECT_FALSE(other.ReadyForUse());
}

TEST_F(qvDLLIntTest, UnboundEntryPointsRaise) {
  QString error;
  try {
    mBinding.QvRijndaelEncrypt(QStringLiteral("a"), QStringLiteral("k"), error);
    ADD_FAILURE() << "no error";
  } catch (const EzoZozarazizeD& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Function F_QvRijndaelEncrypt not linked")));
  }
  ThvLegacyEncryptU legacy;
  EXPECT_THROW(legacy.LegacyEncryptFromHV3(QStringLiteral("a"), true), EhvLegacyEncryptU);
}

TEST_F(qvDLLIntTest, LegacyBindingRoundTrip) {
  Copy(Legacy(), mProgram + "/QvDlls/" + qvHvLegacyEncryptFileName);
  ThvLegacyEncryptU legacy;
  legacy.Initialize(qvHvLegacyEncryptFileName, QString());
  const QString sealed = legacy.LegacyEncryptFromHV3(QStringLiteral("old value"), true);
  EXPECT_NE(sealed, QStringLiteral("old value"));
  EXPECT_EQ(legacy.LegacyEncryptFromHV3(sealed, false), QStringLiteral("old value"));
  EXPECT_THROW(legacy.LegacyEncryptFromHV3(QStringLiteral("never sealed"), false), EhvLegacyEncryptU);
}

}  // namespace
