#include "Folders.h"

#include <platform/rtl/Exception.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folders {
namespace {

// An absolute path from the environment, cleaned; empty when the variable is
// unset, empty or relative (the XDG rule for relative values).
QString EnvPath(const char* aName) {
  const QByteArray value = qgetenv(aName);
  if (value.isEmpty()) return {};
  const QString path = QFile::decodeName(value);
  if (!QDir::isAbsolutePath(path)) return {};
  return QDir::cleanPath(path);
}

QString Home() { return QDir::cleanPath(QDir::homePath()); }

QString XdgOr(const char* aName, const QString& aDefaultBelowHome) {
  const QString path = EnvPath(aName);
  return path.isEmpty() ? Home() + u'/' + aDefaultBelowHome : path;
}

QString FolderText(const QString& aPath, const QString& aReason) {
  return QStringLiteral("Private folder \"") + aPath + QStringLiteral("\" ") + aReason;
}

EFolderError FolderError(const QString& aPath, const QString& aReason) {
  return EFolderError(FolderText(aPath, aReason));
}

EFolderNotPrivate NotPrivate(const QString& aPath, const QString& aReason) {
  return EFolderNotPrivate(FolderText(aPath, aReason));
}

// mkdir -p for the parents of a private folder; new levels get mode 0700,
// existing ones are left as they are.
void MakeParents(const QString& aPath) {
  const QString parent = QFileInfo(aPath).path();
  if (parent == aPath || parent.isEmpty() || parent == QStringLiteral("/")) return;
  struct stat st {};
  if (::stat(QFile::encodeName(parent).constData(), &st) == 0) return;
  MakeParents(parent);
  if (::mkdir(QFile::encodeName(parent).constData(), 0700) != 0 && errno != EEXIST)
    throw FolderError(aPath, QStringLiteral("cannot be created: ") + SystemErrorText(errno));
}

}  // namespace

QString UserAppDataFolder() {
  const QString path = EnvPath("QVPRISM_APPDATA");
  return path.isEmpty() ? XdgOr("XDG_DATA_HOME", QStringLiteral(".local/share")) : path;
}

QString CommonAppDataFolder() {
  const QString path = EnvPath("QVPRISM_COMMON_APPDATA");
  if (!path.isEmpty()) return path;
  if (::access("/var/lib", W_OK) == 0) return QStringLiteral("/var/lib");
  return UserAppDataFolder();
}

QString DocumentsFolder() {
  QString path = EnvPath("QVPRISM_DOCUMENTS");
  if (path.isEmpty()) path = EnvPath("XDG_DOCUMENTS_DIR");
  if (path.isEmpty()) {
    // Reads $XDG_CONFIG_HOME/user-dirs.dirs, else gives ~/Documents.
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    path = QDir::isAbsolutePath(standard) ? QDir::cleanPath(standard)
                                          : Home() + QStringLiteral("/Documents");
  }
  return path;
}

QString ProgramFilesFolder() {
  const QString path = EnvPath("QVPRISM_PROGRAM_FILES");
  if (!path.isEmpty()) return path;
  const QString programFolder = QFileInfo(RunningProgramFile()).path();
  if (QFileInfo(programFolder).fileName() == QStringLiteral("bin"))
    return QFileInfo(programFolder).path();
  return programFolder;
}

QString WindowsFolder() {
  const QString path = EnvPath("QVPRISM_WINDOWS_DIR");
  return path.isEmpty() ? QStringLiteral("/usr/share") : path;
}

QString TempFolder() {
  const QString path = EnvPath("QVPRISM_TEMP_DIR");
  return path.isEmpty() ? XdgOr("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/QvPrism/tmp")
                        : path;
}

std::function<int(const QString&)>& PrivateFolderFault() {
  static std::function<int(const QString&)> fault;
  return fault;
}

void SetPrivateFolderFaultForTesting(std::function<int(const QString& aPath)> aFault) {
  PrivateFolderFault() = std::move(aFault);
}

void EnsurePrivateFolder(const QString& aPath) {
  const QString path = QDir::cleanPath(aPath);
  if (!QDir::isAbsolutePath(path)) throw FolderError(aPath, QStringLiteral("is not an absolute path"));
  MakeParents(path);
  const QByteArray native = QFile::encodeName(path);
  const int fault = PrivateFolderFault() ? PrivateFolderFault()(path) : 0;
  if (fault != 0) {
    struct stat there {};
    throw FolderError(path, (::lstat(native.constData(), &there) == 0 ? QStringLiteral("cannot be made private: ")
                                                                       : QStringLiteral("cannot be created: ")) +
                                SystemErrorText(fault));
  }
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
    throw FolderError(path, QStringLiteral("cannot be created: ") + SystemErrorText(errno));
  struct stat link {};
  if (::lstat(native.constData(), &link) != 0)
    throw FolderError(path, QStringLiteral("cannot be examined: ") + SystemErrorText(errno));
  if (S_ISLNK(link.st_mode)) throw NotPrivate(path, QStringLiteral("is a symbolic link"));
  if (!S_ISDIR(link.st_mode)) throw NotPrivate(path, QStringLiteral("is not a folder"));
  // O_NOFOLLOW: should a link replace the folder after the lstat, the open
  // fails instead of following it, so the checks below are made on the folder.
  const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR)
      throw NotPrivate(path, QStringLiteral("was replaced while it was checked"));
    throw FolderError(path, QStringLiteral("cannot be opened: ") + SystemErrorText(error));
  }
  struct stat st {};
  QString problem;
  bool foreign = false;
  if (::fstat(fd, &st) != 0) {
    problem = QStringLiteral("cannot be examined: ") + SystemErrorText(errno);
  } else if (st.st_uid != ::geteuid()) {
    problem = QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid);
    foreign = true;
  } else if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
    problem = QStringLiteral("cannot be made private: ") + SystemErrorText(errno);
  }
  ::close(fd);
  if (foreign) throw NotPrivate(path, problem);
  if (!problem.isEmpty()) throw FolderError(path, problem);
}

QString RunningProgramFile() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString MachineId() {
  QStringList candidates;
  const QString configured = EnvPath("QVPRISM_MACHINE_ID_FILE");
  if (!configured.isEmpty())
    candidates << configured;
  else
    candidates << QStringLiteral("/etc/machine-id") << QStringLiteral("/var/lib/dbus/machine-id");
  for (const QString& name : candidates) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString id = QString::fromLatin1(file.readLine(64)).trimmed().toLower();
    const bool valid = id.size() == 32 && std::all_of(id.begin(), id.end(), [](QChar aChar) {
                         return (aChar >= u'0' && aChar <= u'9') || (aChar >= u'a' && aChar <= u'f');
                       });
    if (valid) return id;
  }
  return {};
}

QString UserName() {
  const uid_t uid = ::geteuid();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return QString::fromLocal8Bit(found->pw_name);
  return QString::number(uid);
}

QString ComputerName() {
  const QByteArray configured = qgetenv("QVPRISM_COMPUTER_NAME");
  if (!configured.isEmpty()) return QString::fromUtf8(configured);
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? QStringLiteral("localhost") : name;
}

}  // namespace folders
