#include "qvFolders.h"

#include <foundation/qvFolderEntries.h>

#include <platform/folders/Folders.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/FdCloser.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Design note: every step below the named folder works on open folder
// descriptors (openat, fstatat, unlinkat) and never follows a symbolic link.
// A path-based walk would re-resolve each name, so a sub-folder replaced by
// a link between listing and deleting could lead the purge out of the tree;
// with descriptors the folder being purged is the one that was opened.
// Invariant: nothing outside the named folder is ever unlinked or entered.

namespace {

using Entry = TqvFolderEntry;

QByteArray NativePath(const QString& aPath) { return QFile::encodeName(QDir::cleanPath(aPath)); }

// Whole days between the entry's modification time and now (either way).
qint64 AgeInDays(const struct stat& aSt, qint64 aNowMs) {
  const qint64 stampMs =
      static_cast<qint64>(aSt.st_mtim.tv_sec) * 1000 + aSt.st_mtim.tv_nsec / 1000000;
  return std::llabs(aNowMs - stampMs) / (24LL * 3600 * 1000);
}

bool OldEnough(const struct stat& aSt, int aWhenFilesDaysOld, qint64 aNowMs) {
  return aWhenFilesDaysOld <= 0 || AgeInDays(aSt, aNowMs) >= aWhenFilesDaysOld;
}

QString JoinPath(const QString& aRoot, const QByteArray& aName) {
  QString root = aRoot;
  while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
  if (root != QStringLiteral("/")) root += u'/';
  return root + QFile::decodeName(aName);
}

void PurgeAt(int aDirFd, int aWhenFilesDaysOld, qint64 aNowMs) {
  const std::vector<Entry> entries = qvReadFolderEntries(aDirFd);
  for (const Entry& entry : entries) {
    if (!S_ISDIR(entry.St.st_mode)) continue;
    const int childFd = qvOpenSubFolderNoFollow(aDirFd, entry.Raw);
    if (childFd < 0) continue;  // gone, swapped for a link, or unreadable
    {
      FdCloser closer(childFd);
      PurgeAt(childFd, aWhenFilesDaysOld, aNowMs);
    }
    // Fails while the sub-folder still holds entries, and on a link.
    ::unlinkat(aDirFd, entry.Raw.constData(), AT_REMOVEDIR);
  }

  std::vector<QByteArray> files;
  for (const Entry& entry : entries)
    if (!S_ISDIR(entry.St.st_mode) && OldEnough(entry.St, aWhenFilesDaysOld, aNowMs))
      files.push_back(entry.Raw);
  std::vector<QByteArray> remaining;
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    if (::unlinkat(aDirFd, it->constData(), 0) != 0 && errno != ENOENT) remaining.push_back(*it);
  if (remaining.empty()) return;
  // A file another process holds for a moment may go on a second try.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (const QByteArray& name : remaining) ::unlinkat(aDirFd, name.constData(), 0);
}

qint64 NowMs() { return ClockNow().toMSecsSinceEpoch(); }

}  // namespace

bool qvCriticalFolder(const QString& aDirectory) {
  if ((aDirectory.size() == 2 || aDirectory.size() == 3) && aDirectory[0] >= u'A' &&
      aDirectory[0] <= u'Z' && aDirectory[1] == u':' &&
      (aDirectory.size() == 2 || aDirectory[2] == u'\\' || aDirectory[2] == u'/'))
    return true;
  if (aDirectory == QStringLiteral("\\") || aDirectory == QStringLiteral("\\\\")) return true;
  if (aDirectory.isEmpty()) return false;
  const QString clean = QDir::cleanPath(aDirectory);
  if (clean == QStringLiteral(".") || clean == QStringLiteral("..")) return true;
  return QDir::cleanPath(QFileInfo(aDirectory).absoluteFilePath()) == QStringLiteral("/");
}

void qvGetSubDirList(const QString& aRootDir, TStrings& aSubDirList) {
  aSubDirList.Clear();
  const int dirFd = ::open(NativePath(aRootDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  FdCloser closer(dirFd);
  for (const Entry& entry : qvReadFolderEntries(dirFd))
    if (S_ISDIR(entry.St.st_mode)) aSubDirList.Add(JoinPath(aRootDir, entry.Raw));
}

void qvGetFileList(const QString& aRootDir, TStrings& aFileList, int aWhenFilesDaysOld) {
  aFileList.Clear();
  const int dirFd = ::open(NativePath(aRootDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  FdCloser closer(dirFd);
  const qint64 now = NowMs();
  for (const Entry& entry : qvReadFolderEntries(dirFd))
    if (!S_ISDIR(entry.St.st_mode) && OldEnough(entry.St, aWhenFilesDaysOld, now))
      aFileList.Add(JoinPath(aRootDir, entry.Raw));
}

bool qvRemoveDir(const QString& aDir) {
  if (aDir.isEmpty()) return true;
  const QByteArray path = NativePath(aDir);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  if (!S_ISDIR(st.st_mode)) return !S_ISLNK(st.st_mode);
  // rmdir refuses a folder that still holds entries.
  return ::rmdir(path.constData()) == 0;
}

void qvInternalPurgeDirectory(const QString& aDirectory, int aWhenFilesDaysOld) {
  const QByteArray path = NativePath(aDirectory);
  const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dirFd < 0) {
    const int error = errno;
    if (error == ENOENT) return;
    if (error == ELOOP)
      throw EqvFiles(QStringLiteral("Purge refused: \"%1\" is a symbolic link").arg(aDirectory));
    throw EqvFiles(QStringLiteral("Purge cannot open \"%1\": %2")
                       .arg(aDirectory, SystemErrorText(error)));
  }
  {
    FdCloser closer(dirFd);
    PurgeAt(dirFd, aWhenFilesDaysOld, NowMs());
  }
  ::rmdir(path.constData());
}

bool qvPurgeDirectory(const QString& aDirectory, int aWhenFilesDaysOld) {
  if (aDirectory.isEmpty() || aDirectory == QStringLiteral("\\") ||
      aDirectory == QStringLiteral("/") || qvCriticalFolder(aDirectory))
    throw EqvException(
        QStringLiteral("Assertion failed: IWDelTree attempts to delete \"%1\"").arg(aDirectory));
  try {
    qvInternalPurgeDirectory(aDirectory, aWhenFilesDaysOld);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

QString GetSimpleProgramFilesDir(const QString& aAppName) {
  QString folder = folders::ProgramFilesFolder();
  if (folder.isEmpty()) throw EqvFiles(QStringLiteral("GetProgramFilesDir failed"));
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  if (!aAppName.isEmpty()) folder += u'/' + aAppName;
  if (!QDir().mkpath(folder))
    throw EqvFiles(QStringLiteral("GetSimpleProgramFilesDir failed to ForceDirectories"));
  return folder;
}

QString GetWindowsDir() {
  const QString folder = folders::WindowsFolder();
  if (folder.isEmpty()) throw EqvException(QStringLiteral("GetWindowsDir failed"));
  return folder;
}
