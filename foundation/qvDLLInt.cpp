#include "qvDLLInt.h"

#include <foundation/qvEventLog.h>
#include <foundation/qvFiles.h>
#include <foundation/qvVersion.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/StringList.h>

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <mutex>
#include <vector>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gLock;
QString gProgramFolderForTesting;
QString gDllDirectory;

QString ProgramFolder() {
  {
    std::lock_guard guard(gLock);
    if (!gProgramFolderForTesting.isEmpty()) return gProgramFolderForTesting;
  }
  return QFileInfo(folders::RunningProgramFile()).absolutePath();
}

// A user private group: the owner's primary group, named like the owner and
// with no other members.
bool IsPrivateGroupOf(uid_t aUid, gid_t aGid) {
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* pwResult = nullptr;
  if (getpwuid_r(aUid, &pw, buffer.data(), buffer.size(), &pwResult) != 0 || !pwResult)
    return false;
  if (pw.pw_gid != aGid) return false;
  const QByteArray userName(pw.pw_name);
  std::vector<char> groupBuffer(16384);
  group gr{};
  group* grResult = nullptr;
  if (getgrgid_r(aGid, &gr, groupBuffer.data(), groupBuffer.size(), &grResult) != 0 || !grResult)
    return false;
  if (userName != gr.gr_name) return false;
  for (char** member = gr.gr_mem; member && *member; ++member)
    if (userName != *member) return false;
  return true;
}

}  // namespace

TqvDLLInt::~TqvDLLInt() { FreeDLL(); }

QStringList TqvDLLInt::CandidatePaths(const QString& aPath) {
  const QString path = QDir::fromNativeSeparators(aPath);
  const QFileInfo info(path);
  const QString name = info.fileName();
  const QString program = ProgramFolder();
  QString common;
  try {
    common = GetProgramFilesDir(QStringLiteral("Common"), false);
  } catch (const std::exception&) {
    // No program-files folder: that candidate drops out.
  }
  QStringList result{path, program + u'/' + name, program + QStringLiteral("/QvDlls/") + name,
                     info.path() + QStringLiteral("/QvDlls/") + name};
  if (!common.isEmpty()) result << common + u'/' + name;
  return result;
}

bool TqvDLLInt::WritableByOthers(const QString& aPath) {
  struct stat st {};
  if (::stat(QFile::encodeName(aPath).constData(), &st) != 0) return true;
  if (st.st_mode & S_IWOTH) return true;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return true;
  if ((st.st_mode & S_IWGRP) && !IsPrivateGroupOf(st.st_uid, st.st_gid)) return true;
  return false;
}

void TqvDLLInt::SetProgramFolderForTesting(const QString& aFolder) {
  std::lock_guard guard(gLock);
  gProgramFolderForTesting = aFolder;
}

void* TqvDLLInt::GetProcAddress(const char* aName) const {
  return FHandle ? ::dlsym(FHandle, aName) : nullptr;
}

void TqvDLLInt::Initialize(const QString& aPath, const QString& aRequiredVersion) {
  if (FHandle)
    throw EqvDLLInt(QStringLiteral("Initialize called on \"") + QFileInfo(aPath).fileName() +
                    QStringLiteral("\" and FHandle <> 0"));
  const QStringList candidates = CandidatePaths(aPath);
  std::exception_ptr loadFailure;
  for (const QString& candidate : candidates) {
    if (FHandle) break;
    // Only absolute paths: a relative one would be looked up from the
    // current folder, which anyone may have chosen.
    if (!QDir::isAbsolutePath(candidate)) continue;
    const QFileInfo info(candidate);
    if (!info.isFile()) continue;
    const QString file = info.canonicalFilePath();
    if (file.isEmpty() || WritableByOthers(file) || WritableByOthers(QFileInfo(file).path()))
      continue;
    if (!aRequiredVersion.isEmpty()) {
      QString version;
      try {
        version = TqvVersion::ProgramVersion(file);
      } catch (const std::exception&) {
        continue;  // unreadable: another version
      }
      if (version != aRequiredVersion) continue;
    }
    try {
      LoadDLL(file);
    } catch (const EqvDLLInt&) {
      // A file that is not a loadable library is one more unusable
      // candidate: the search goes on, and the failure is kept for the error.
      loadFailure = std::current_exception();
      qvSetDllDirectory(QString());
      continue;
    }
    try {
      LoadProcs();
    } catch (const EqvDLLInt&) {
      ClearProcs();
      FreeDLL();
    }
  }
  if (FHandle) return;
  TStringList attempted;
  attempted.AddStrings(candidates);
  TqvEventLog::LogString(
      Format(QStringLiteral("TqvDLLInt.Initialize failed. Paths attempted: (%s) Version: %s. "
                            "TqvDLLInt.Initialize"),
             {attempted.CommaText(), aRequiredVersion}),
      QString(), qvEventIdMessage, 5, EVENTLOG_INFORMATION_TYPE);
  const QString notFound = u'"' + QFileInfo(aPath).fileName() + QStringLiteral("\" (v") + aRequiredVersion +
                           QStringLiteral(") not found in any specified locations");
  if (!loadFailure) throw EqvDLLInt(notFound);
  try {
    std::rethrow_exception(loadFailure);
  } catch (const std::exception& prior) {
    throw EqvDLLInt(notFound, &prior);
  }
}

// Deep binding: the library and the libraries it brings (OpenSSL's
// libcrypto is the big one) find their symbols among themselves before
// the program's fifty libraries. Searched in the usual order, each of
// libcrypto's thousands of references to itself first missed in every one
// of those, which made this load ten times as costly as linking libcrypto
// at start. Nothing of the program interposes on them (no allocator of its
// own) and no C++ type crosses the libraries' C entry points. Sanitizer
// run-times refuse deep binding (they must see every allocation), so those
// builds bind the usual way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
#else
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND;
#endif

void TqvDLLInt::LoadDLL(const QString& aPath) {
  FDLLPath = aPath;
  qvSetDllDirectory(QFileInfo(aPath).path());
  FHandle = ::dlopen(QFile::encodeName(aPath).constData(), kOpenFlags);
  if (!FHandle) {
    const char* reason = ::dlerror();
    const Exception prior(QString::fromLocal8Bit(reason ? reason : "dlopen failed"));
    FDLLPath.clear();
    throw EqvDLLInt(QStringLiteral("LoadDLL LoadLibrary(\"") + aPath + QStringLiteral("\") returned 0"),
                    &prior);
  }
}

void TqvDLLInt::FreeDLL() {
  if (FHandle) ::dlclose(FHandle);
  FHandle = nullptr;
  FDLLPath.clear();
  // A subclass's references are cleared by its own ClearProcs before this
  // runs (the destructor) or right after (a failed LoadProcs).
}

bool qvSetDllDirectory(const QString& aDirectory) {
  std::lock_guard guard(gLock);
  gDllDirectory = aDirectory;
  return aDirectory.isEmpty() || QFileInfo(aDirectory).isDir();
}

QString qvDllDirectory() {
  std::lock_guard guard(gLock);
  return gDllDirectory;
}
