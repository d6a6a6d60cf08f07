#include <platform/folders/Folders.h>

#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdlib>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <tests/support/QtPrinters.h>

namespace {

using testenv::ScopedEnv;

unsigned ModeOf(const QString& aPath) {
  struct stat st {};
  return ::lstat(QFile::encodeName(aPath).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// "" when the folder was accepted, else the exception's class and message.
QString PrivateFolderError(const QString& aPath) {
  try {
    folders::EnsurePrivateFolder(aPath);
  } catch (const EFolderError& e) {
    return e.ClassName() + QStringLiteral(": ") + e.Message();
  }
  return QString();
}

// Every folder follows its own variable first; a relative value is ignored
// as the XDG rules say.
TEST(Folders, EachFolderFollowsItsVariable) {
  const struct {
    const char* variable;
    std::function<QString()> folder;
  } cases[] = {
      {"QVPRISM_APPDATA", folders::UserAppDataFolder},
      {"QVPRISM_COMMON_APPDATA", folders::CommonAppDataFolder},
      {"QVPRISM_DOCUMENTS", folders::DocumentsFolder},
      {"QVPRISM_PROGRAM_FILES", folders::ProgramFilesFolder},
      {"QVPRISM_WINDOWS_DIR", folders::WindowsFolder},
      {"QVPRISM_TEMP_DIR", folders::TempFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    {
      ScopedEnv env(c.variable, QStringLiteral("/some/where//deep/"));
      EXPECT_EQ(c.folder(), QStringLiteral("/some/where/deep"));
    }
    ScopedEnv env(c.variable, QStringLiteral("relative/path"));
    EXPECT_TRUE(QDir::isAbsolutePath(c.folder()));
    EXPECT_FALSE(c.folder().contains(QStringLiteral("relative/path")));
  }
}

TEST(Folders, DefaultsFollowTheXdgLayout) {
  const QString home = testenv::NewFolder(QStringLiteral("home"));
  ScopedEnv homeEnv("HOME", home);
  ScopedEnv appData("QVPRISM_APPDATA", std::nullopt);
  ScopedEnv documents("QVPRISM_DOCUMENTS", std::nullopt);
  ScopedEnv windows("QVPRISM_WINDOWS_DIR", std::nullopt);
  ScopedEnv temp("QVPRISM_TEMP_DIR", std::nullopt);
  ScopedEnv programs("QVPRISM_PROGRAM_FILES", std::nullopt);
  {
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    EXPECT_EQ(folders::UserAppDataFolder(), home + QStringLiteral("/.local/share"));
    EXPECT_EQ(folders::TempFolder(), home + QStringLiteral("/.cache/QvPrism/tmp"));
    EXPECT_EQ(folders::DocumentsFolder(), home + QStringLiteral("/Documents"));
  }
  ScopedEnv data("XDG_DATA_HOME", QStringLiteral("/xdg/data"));
  ScopedEnv cache("XDG_CACHE_HOME", QStringLiteral("/xdg/cache"));
  ScopedEnv docs("XDG_DOCUMENTS_DIR", QStringLiteral("/xdg/docs"));
  EXPECT_EQ(folders::UserAppDataFolder(), QStringLiteral("/xdg/data"));
  EXPECT_EQ(folders::TempFolder(), QStringLiteral("/xdg/cache/QvPrism/tmp"));
  EXPECT_EQ(folders::DocumentsFolder(), QStringLiteral("/xdg/docs"));
  EXPECT_EQ(folders::WindowsFolder(), QStringLiteral("/usr/share"));

  // The common folder is /var/lib when this user may write there, else the
  // per-user one.
  ScopedEnv common("QVPRISM_COMMON_APPDATA", std::nullopt);
  EXPECT_EQ(folders::CommonAppDataFolder(),
            ::access("/var/lib", W_OK) == 0 ? QStringLiteral("/var/lib") : QStringLiteral("/xdg/data"));

  // The test program lives in <build>/bin, so the prefix is <build>.
  const QString program = folders::RunningProgramFile();
  EXPECT_EQ(program, QCoreApplication::applicationFilePath());
  EXPECT_EQ(folders::ProgramFilesFolder(), QFileInfo(QFileInfo(program).path()).path());
}

TEST(Folders, EnsurePrivateFolderCreatesAndTightens) {
  const QString base = testenv::NewFolder(QStringLiteral("private"));
  const QString fresh = base + QStringLiteral("/new/deeper/leaf");
  EXPECT_EQ(PrivateFolderError(fresh), QString());
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_EQ(ModeOf(base + QStringLiteral("/new")), 0700u);

  const QString open = base + QStringLiteral("/open");
  ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0777), 0);
  ::chmod(QFile::encodeName(open).constData(), 0777);
  EXPECT_EQ(PrivateFolderError(open), QString());
  EXPECT_EQ(ModeOf(open), 0700u);
  EXPECT_EQ(PrivateFolderError(open), QString());  // twice is fine
}

// A folder someone else prepared must never be used: a link (even to a
// folder of ours), a file, or a folder of another user.
TEST(Folders, EnsurePrivateFolderRefusesWhatItDoesNotOwn) {
  const QString base = testenv::NewFolder(QStringLiteral("refuse"));
  const QString target = base + QStringLiteral("/target");
  ASSERT_TRUE(QDir().mkpath(target));
  ::chmod(QFile::encodeName(target).constData(), 0755);
  const QString link = base + QStringLiteral("/link");
  ASSERT_TRUE(QFile::link(target, link));
  EXPECT_EQ(PrivateFolderError(link),
            QStringLiteral("EFolderNotPrivate: Private folder \"") + link + QStringLiteral("\" is a symbolic link"));
  EXPECT_EQ(ModeOf(target), 0755u);  // the link's target was not touched

  const QString file = base + QStringLiteral("/file");
  QFile(file).open(QIODevice::WriteOnly);
  EXPECT_EQ(PrivateFolderError(file),
            QStringLiteral("EFolderNotPrivate: Private folder \"") + file + QStringLiteral("\" is not a folder"));

  QString foreign = QStringLiteral("/usr");
  if (::geteuid() == 0) {
    foreign = base + QStringLiteral("/foreign");
    ASSERT_TRUE(QDir().mkpath(foreign));
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    ::chmod(QFile::encodeName(foreign).constData(), 0777);
  }
  EXPECT_TRUE(PrivateFolderError(foreign).startsWith(QStringLiteral("EFolderNotPrivate: ")));
  EXPECT_TRUE(PrivateFolderError(foreign).contains(QStringLiteral("belongs to another user")));
  if (foreign != QStringLiteral("/usr")) {
    EXPECT_EQ(ModeOf(foreign), 0777u);
  }

  EXPECT_TRUE(PrivateFolderError(QStringLiteral("relative")).startsWith(QStringLiteral("EFolderError: ")));
  // A folder that cannot be made (its parent is a file) is an EFolderError,
  // not a refusal: callers may ignore it.
  EXPECT_TRUE(PrivateFolderError(file + QStringLiteral("/sub")).startsWith(QStringLiteral("EFolderError: ")));
}

TEST(Folders, MachineId) {
  const QString folder = testenv::NewFolder(QStringLiteral("machine"));
  const QString file = folder + QStringLiteral("/machine-id");
  const struct {
    const char* name;
    QByteArray contents;
    QString expected;
  } cases[] = {
      {"usual", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4")},
      {"upper case", "3D1219C7C4C5404AAA1F6D2A48ADFDA4", QStringLiteral("3d1219c7c4c5404aaa1f6d2a48adfda4")},
      {"too short", "3d1219c7", QString()},
      {"not hex", "3d1219c7c4c5404aaa1f6d2a48adfdzz\n", QString()},
      {"empty", "", QString()},
  };
  ScopedEnv env("QVPRISM_MACHINE_ID_FILE", file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(c.contents);
    out.close();
    EXPECT_EQ(folders::MachineId(), c.expected);
  }
  QFile::remove(file);
  EXPECT_EQ(folders::MachineId(), QString());
}

TEST(Folders, ComputerName) {
  {
    ScopedEnv env("QVPRISM_COMPUTER_NAME", QStringLiteral("CRASHDESK01"));
    EXPECT_EQ(folders::ComputerName(), QStringLiteral("CRASHDESK01"));
  }
  ScopedEnv env("QVPRISM_COMPUTER_NAME", std::nullopt);
  const QString host = QSysInfo::machineHostName();
  EXPECT_EQ(folders::ComputerName(), host.isEmpty() ? QStringLiteral("localhost") : host);
}

}  // namespace

// The name comes from the password database, not from $USER, which any
// process can set to another user's name.
TEST(Folders, UserNameIgnoresTheEnvironment) {
  testenv::ScopedEnv user("USER", QStringLiteral("someone-else"));
  testenv::ScopedEnv userName("UserName", QStringLiteral("someone-else"));
  const QString name = folders::UserName();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_NE(name, QStringLiteral("someone-else"));
}
