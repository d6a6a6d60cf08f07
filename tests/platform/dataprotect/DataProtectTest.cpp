#include <platform/dataprotect/DataProtect.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace dataprotect;

// Each test gets its own user: its own application-data folder, so its own key.
class DataProtectTest : public ::testing::Test {
protected:
  DataProtectTest()
      : mAppData(testenv::NewFolder(QStringLiteral("appdata"))),
        mEnv("QVPRISM_APPDATA", mAppData) {}

  static QString Reason(const QString& aStored) {
    try {
      Unprotect(aStored);
    } catch (const EDataProtect& e) {
      return e.Message();
    }
    return QStringLiteral("<opened>");
  }

  QString mAppData;
  testenv::ScopedEnv mEnv;
};

TEST_F(DataProtectTest, RoundTripCreatesAPrivateKey) {
  for (const QString& clear : {QString(), QStringLiteral("s3cr\u00e9t 'pw'"), QStringLiteral("prot1:")}) {
    const QString stored = Protect(clear);
    EXPECT_TRUE(stored.startsWith("prot1:"));
    if (!clear.isEmpty()) {
      EXPECT_FALSE(stored.mid(6).contains(clear));
    }
    EXPECT_EQ(Unprotect(stored), clear);
  }
  EXPECT_NE(Protect("x"), Protect("x"));  // a fresh nonce each time
  EXPECT_EQ(KeyFileName(), mAppData + "/QvPrism/keys/dataprotect.key");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(KeyFileName()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(QFile::encodeName(mAppData + "/QvPrism/keys").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DataProtectTest, ClearValuesPassThrough) {
  EXPECT_EQ(Unprotect("plain password"), "plain password");
  EXPECT_EQ(Unprotect("Prot1:abc"), "Prot1:abc");
  EXPECT_FALSE(QFile::exists(KeyFileName()));  // reading never makes a key
}

TEST_F(DataProtectTest, TamperedOrForeignValuesGiveAClearError) {
  const QString stored = Protect("password");
  QString tampered = stored;
  tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
  EXPECT_TRUE(Reason(tampered).contains("another user")) << Reason(tampered).toStdString();
  EXPECT_TRUE(Reason("prot1:not base64!").contains("cannot be opened"));

  {
    // Another user: another application-data folder, so first no key at all,
    // then a key of its own.
    testenv::ScopedEnv other("QVPRISM_APPDATA", testenv::NewFolder(QStringLiteral("other")));
    EXPECT_TRUE(Reason(stored).contains("is missing")) << Reason(stored).toStdString();
    Protect("its own");
    EXPECT_TRUE(Reason(stored).contains("another user")) << Reason(stored).toStdString();
  }
  EXPECT_EQ(Unprotect(stored), "password");
}

TEST_F(DataProtectTest, KeyFileThatIsALinkOrOpenToOthersIsRefused) {
  const QString stored = Protect("password");
  const QString key = KeyFileName();
  const QByteArray native = QFile::encodeName(key);

  ASSERT_EQ(::chmod(native.constData(), 0644), 0);
  EXPECT_TRUE(Reason(stored).contains("mode 0644")) << Reason(stored).toStdString();
  EXPECT_THROW(Protect("again"), EDataProtect);

  ASSERT_EQ(::chmod(native.constData(), 0600), 0);
  const QString elsewhere = testenv::NewFolder(QStringLiteral("elsewhere")) + "/key";
  ASSERT_TRUE(QFile::rename(key, elsewhere));
  ASSERT_TRUE(QFile::link(elsewhere, key));
  EXPECT_TRUE(Reason(stored).contains("symbolic link")) << Reason(stored).toStdString();
  EXPECT_THROW(Protect("again"), EDataProtect);
  EXPECT_TRUE(QFileInfo(key).isSymLink());  // refused, never replaced
}

TEST_F(DataProtectTest, KeyFolderThatIsNotPrivateIsRefused) {
  const QString elsewhere = testenv::NewFolder(QStringLiteral("elsewhere-keys"));
  ASSERT_TRUE(QDir().mkpath(mAppData + "/QvPrism"));
  ASSERT_TRUE(QFile::link(elsewhere, mAppData + "/QvPrism/keys"));
  try {
    Protect("password");
    FAIL() << "protected";
  } catch (const EDataProtect& e) {
    EXPECT_TRUE(e.Message().contains("symbolic link")) << e.Message().toStdString();
  }
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

TEST_F(DataProtectTest, TwoProcessesCreatingTheKeyEndWithOne) {
  int start[2];
  int result[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(result), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    if (::read(start[0], &go, 1) != 1) ::_exit(2);
    QByteArray sealed;
    try {
      sealed = Protect("from the child").toUtf8();
    } catch (...) {
      ::_exit(3);
    }
    const bool ok = ::write(result[1], sealed.constData(), sealed.size()) == sealed.size();
    ::_exit(ok ? 0 : 4);
  }
  ::close(result[1]);
  ASSERT_EQ(::write(start[1], "g", 1), 1);  // both race from here
  const QString mine = Protect("from the parent");
  QByteArray theirs;
  char buffer[256];
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, n);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Unprotect(QString::fromUtf8(theirs)), "from the child");
  EXPECT_EQ(Unprotect(mine), "from the parent");
  EXPECT_EQ(QDir(mAppData + "/QvPrism/keys").entryList(QDir::Files | QDir::Hidden), QStringList{"dataprotect.key"});
  ::close(start[0]);
  ::close(start[1]);
  ::close(result[0]);
}

}  // namespace
