/*
 * Gives each test program one private temporary folder with fixed subfolders, and points HOME, the
 * XDG variables and the program's own folder variables into it. Init creates it, and Done destroys
 * the QTemporaryDir, which deletes the folder. Before Init and after Done, Root returns an empty
 * string.
 */
#include "TestEnv.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdlib>
#include <memory>

namespace testenv {
namespace {

// A function-local static, so the folder lives across all tests until Done resets it or the
// program exits.
std::unique_ptr<QTemporaryDir>& Holder() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

// The final 1 overwrites any value the variable already had.
void SetEnv(const char* aName, const QString& aValue) {
  ::setenv(aName, aValue.toLocal8Bit().constData(), 1);
}

}  // namespace

void Init() {
  auto& dir = Holder();
  // QTemporaryDir replaces XXXXXX with random characters, so units run as parallel processes get
  // separate roots.
  dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvtest-XXXXXX"));
  const QString root = dir->path();
  for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache",
                          "home/Documents", "registry", "tmp", "common", "programs"})
    QDir().mkpath(root + u'/' + QString::fromLatin1(sub));
  SetEnv("HOME", root + QStringLiteral("/home"));
  SetEnv("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
  SetEnv("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
  SetEnv("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
  SetEnv("XDG_DOCUMENTS_DIR", root + QStringLiteral("/home/Documents"));
  SetEnv("QVPRISM_REGISTRY_ROOT", root + QStringLiteral("/registry"));
  SetEnv("QVPRISM_TEMP_DIR", root + QStringLiteral("/tmp"));
  SetEnv("QVPRISM_COMMON_APPDATA", root + QStringLiteral("/common"));
  SetEnv("QVPRISM_PROGRAM_FILES", root + QStringLiteral("/programs"));
}

void Done() { Holder().reset(); }

QString Root() { return Holder() ? Holder()->path() : QString(); }

QString NewFolder(const QString& aName) {
  // The first eight hex digits of a fresh UUID keep repeated names apart, e.g. "cache" becomes
  // something like "cache-1a2b3c4d".
  const QString path = Root() + QStringLiteral("/t/") + aName + u'-' +
                       QUuid::createUuid().toString(QUuid::Id128).left(8);
  QDir().mkpath(path);
  return path;
}

QString SourceDir() {
  const char* dir = std::getenv("QV_SOURCE_DIR");
  // Falls back to "." when the variable is unset.
  return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

QString ScreenshotPath(const QString& aName) {
  const char* dir = std::getenv("QV_SCREENSHOT_DIR");
  // *dir treats a set but empty variable as unset.
  return dir && *dir ? QString::fromLocal8Bit(dir) + u'/' + aName : QString();
}

}  // namespace testenv
