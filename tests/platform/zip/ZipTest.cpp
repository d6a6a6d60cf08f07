// The ZIP layer over its module: archives written with and without a
// password read back entry by entry, failures come back as outcomes with
// libzip's reason, and a missing module is named until it is there.

#include <platform/zip/Zip.h>
#include <platform/zip/ZipModule.h>

#include <tests/support/OtherBuildModule.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString WriteFile(const QString& aPath, const QByteArray& aBytes) {
  QDir().mkpath(QFileInfo(aPath).path());
  QFile file(aPath);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(aBytes);
  return aPath;
}

QByteArray ReadFile(const QString& aPath) {
  QFile file(aPath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Needs a process where no archive was touched yet (ctest runs each unit
// alone, and this case comes first in it).
TEST(ZipTest, AMissingModuleIsNamedUntilItIsThere) {
  if (zipfile::ModuleLoaded()) GTEST_SKIP() << "the module was loaded earlier in this process";
  const QString folder = testenv::NewFolder(QStringLiteral("zipmissing"));
  const QString source = WriteFile(folder + QStringLiteral("/a.txt"), "alpha");
  const QString missing = folder + QStringLiteral("/nomodule/libqvZip.so");
  // A module of another build (newer or older interface) is refused the
  // same way, and the real one still loads after it.
  const QString newer = otherbuild::ModulePath(otherbuild::TBuild::Newer);
  const QString older = otherbuild::ModulePath(otherbuild::TBuild::Older);
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Newer, zipfile::module::kEntryPoint));
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Older, zipfile::module::kEntryPoint));
  const struct {
    const char* name;
    QString path;
    QString error;
  } unusable[] = {
      {"missing", missing, QStringLiteral("The ZIP module %1 is missing").arg(missing)},
      {"newer build", newer, QStringLiteral("%1 is not the ZIP module of this build").arg(newer)},
      {"older build", older, QStringLiteral("%1 is not the ZIP module of this build").arg(older)},
  };
  for (const auto& u : unusable) {
    SCOPED_TRACE(u.name);
    const testenv::ScopedEnv chosen("QVPRISM_ZIP_MODULE", u.path);
    EXPECT_EQ(zipfile::ModulePath(), u.path);
    try {
      zipfile::WriteArchive(folder + QStringLiteral("/a.zip"), {{source, QStringLiteral("a.txt")}}, QString());
      ADD_FAILURE() << "no error without the module";
    } catch (const zipfile::EZipModule& e) {
      EXPECT_EQ(e.Message(), u.error);
    }
    EXPECT_FALSE(zipfile::ModuleLoaded());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a.zip")));
  }
  const testenv::ScopedEnv unset("QVPRISM_ZIP_MODULE", std::nullopt);
  EXPECT_EQ(zipfile::ModulePath(),
            QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/QvDlls/libqvZip.so"));
  EXPECT_EQ(zipfile::WriteArchive(folder + QStringLiteral("/a.zip"), {{source, QStringLiteral("a.txt")}}, QString()),
            QString());
  EXPECT_TRUE(zipfile::ModuleLoaded());
}

TEST(ZipTest, EntriesReadBackByNameIgnoringCaseAndAPasswordEncryptsThem) {
  const QString folder = testenv::NewFolder(QStringLiteral("ziproundtrip"));
  const QString plain = WriteFile(folder + QStringLiteral("/in/Status.log"), "a line\n");
  const QString nested = WriteFile(folder + QStringLiteral("/in/sub/Straße.xml"), "<x/>");
  const QList<zipfile::TArchiveEntry> entries{{plain, QStringLiteral("Status.log")},
                                              {nested, QStringLiteral("sub/Straße.xml")}};
  const QString open = folder + QStringLiteral("/open.zip");
  const QString sealed = folder + QStringLiteral("/sealed.zip");
  ASSERT_EQ(zipfile::WriteArchive(open, entries, QString()), QString());
  ASSERT_EQ(zipfile::WriteArchive(sealed, entries, QStringLiteral("s3cret")), QString());

  const QString out = folder + QStringLiteral("/out/deeper/status.log");
  zipfile::TExtractResult result = zipfile::ExtractEntry(open, QStringLiteral("STATUS.LOG"), out);
  EXPECT_EQ(result.Outcome, zipfile::TExtract::Done) << result.Reason.toStdString();
  EXPECT_EQ(ReadFile(out), QByteArray("a line\n"));
  result = zipfile::ExtractEntry(open, QStringLiteral("sub/straße.xml"), folder + QStringLiteral("/out/s.xml"));
  EXPECT_EQ(result.Outcome, zipfile::TExtract::Done) << result.Reason.toStdString();
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/out/s.xml")), QByteArray("<x/>"));

  const struct {
    const char* Name;
    QString Archive;
    QString Entry;
    zipfile::TExtract Expected;
  } cases[] = {
      {"no such entry", open, QStringLiteral("other.txt"), zipfile::TExtract::NoSuchEntry},
      {"encrypted, no password to read it", sealed, QStringLiteral("Status.log"), zipfile::TExtract::CannotRead},
      {"not an archive", plain, QStringLiteral("Status.log"), zipfile::TExtract::CannotOpen},
      {"no file", folder + QStringLiteral("/gone.zip"), QStringLiteral("Status.log"), zipfile::TExtract::CannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString target = folder + QStringLiteral("/fail/") + QLatin1String(c.Name);
    result = zipfile::ExtractEntry(c.Archive, c.Entry, target);
    EXPECT_EQ(result.Outcome, c.Expected);
    EXPECT_EQ(result.Reason.isEmpty(), c.Expected == zipfile::TExtract::NoSuchEntry) << result.Reason.toStdString();
  }
  // A disk that is full when the entry is written: every write fails.
  result = zipfile::ExtractEntry(open, QStringLiteral("Status.log"), QStringLiteral("/dev/full"));
  EXPECT_EQ(result.Outcome, zipfile::TExtract::CannotWrite);
  EXPECT_FALSE(result.Reason.isEmpty());
}

TEST(ZipTest, AFileThatCannotBeReadFailsTheArchiveWithLibzipsReason) {
  const QString folder = testenv::NewFolder(QStringLiteral("zipunreadable"));
  const QString archive = folder + QStringLiteral("/a.zip");
  const QString failure = zipfile::WriteArchive(
      archive, {{folder + QStringLiteral("/gone.txt"), QStringLiteral("gone.txt")}}, QString());
  EXPECT_FALSE(failure.isEmpty());
}

}  // namespace
