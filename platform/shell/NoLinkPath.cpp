#include "NoLinkPath.h"

#include <platform/rtl/Exception.h>
#include <platform/rtl/FdCloser.h>

#include <QFile>
#include <QStringList>

#include <atomic>

#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace shell {
namespace {

std::atomic<bool> gWalkForTesting{false};

QString Quoted(const QString& aPath) { return u'"' + aPath + u'"'; }

// Why a resolution that refuses links failed, from its errno.
QString ResolveFailure(const QString& aPath, int aErrno) {
  switch (aErrno) {
    case ELOOP: return Quoted(aPath) + QStringLiteral(" has a symbolic link in its path");
    case ENOENT: return Quoted(aPath) + QStringLiteral(" does not exist");
    case ENOTDIR: return QStringLiteral("a part of ") + Quoted(aPath) + QStringLiteral(" is not a folder");
    default: return Quoted(aPath) + QStringLiteral(": ") + SystemErrorText(aErrno);
  }
}

// openat2 refusing every link, magic ones (/proc/self/fd/...) included. -1
// with errno ENOSYS where the kernel (or a sandbox) does not offer it.
int OpenNoLinks(const QByteArray& aPath) {
  if (gWalkForTesting) {
    errno = ENOSYS;
    return -1;
  }
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, aPath.constData(), &how, sizeof how);
  // A sandbox may answer EPERM for a system call it does not know.
  if (fd < 0 && (errno == E2BIG || errno == EINVAL || errno == EPERM)) errno = ENOSYS;
  return static_cast<int>(fd);
}

// The same resolution one component at a time: each is opened relative to
// the folder before it with O_NOFOLLOW and looked at through its descriptor,
// so a component swapped for a link after it was looked at is never
// followed: the next step starts from the folder already open.
int OpenByComponents(const QStringList& aParts, QString* aWhy) {
  int folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    if (aWhy) *aWhy = ResolveFailure(QStringLiteral("/"), errno);
    return -1;
  }
  QString walked;
  for (qsizetype i = 0; i < aParts.size(); ++i) {
    FdCloser previous(folder);
    walked += u'/' + aParts.at(i);
    const int next = ::openat(folder, QFile::encodeName(aParts.at(i)).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (aWhy) *aWhy = ResolveFailure(walked, errno);
      return -1;
    }
    struct stat st {};
    const bool last = i + 1 == aParts.size();
    QString problem;
    if (::fstat(next, &st) != 0) problem = ResolveFailure(walked, errno);
    else if (S_ISLNK(st.st_mode)) problem = Quoted(walked) + QStringLiteral(" is a symbolic link");
    else if (!last && !S_ISDIR(st.st_mode)) problem = Quoted(walked) + QStringLiteral(" is not a folder");
    if (!problem.isEmpty()) {
      ::close(next);
      if (aWhy) *aWhy = problem;
      return -1;
    }
    folder = next;
  }
  return folder;
}

}  // namespace

std::optional<TCheckedFile> CheckWithoutLinks(const QString& aPath, QString* aWhy) {
  auto fail = [aWhy](const QString& aReason) {
    if (aWhy) *aWhy = aReason;
    return std::nullopt;
  };
  if (!aPath.startsWith(u'/') || aPath.contains(QChar(0)))
    return fail(Quoted(aPath) + QStringLiteral(" is not an absolute path"));
  const QStringList parts = aPath.split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return fail(Quoted(aPath) + QStringLiteral(" is not a regular file"));
  for (const QString& part : parts)
    if (part == QStringLiteral(".") || part == QStringLiteral(".."))
      return fail(Quoted(aPath) + QStringLiteral(" holds \".\" or \"..\""));
  const QByteArray encoded = QFile::encodeName(aPath);
  int fd = OpenNoLinks(encoded);
  QString why;
  if (fd < 0 && errno == ENOSYS) {
    fd = OpenByComponents(parts, &why);
  } else if (fd < 0) {
    why = ResolveFailure(aPath, errno);
  }
  if (fd < 0) return fail(why);
  FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(ResolveFailure(aPath, errno));
  if (!S_ISREG(st.st_mode)) return fail(Quoted(aPath) + QStringLiteral(" is not a regular file"));
  return TCheckedFile{aPath, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

bool StillTheCheckedFile(const TCheckedFile& aChecked, QString* aWhy) {
  QString why;
  const std::optional<TCheckedFile> now = CheckWithoutLinks(aChecked.Path, &why);
  if (now && now->Device == aChecked.Device && now->Inode == aChecked.Inode) return true;
  if (aWhy)
    *aWhy = QStringLiteral("the file changed after it was checked: ") +
            (now ? Quoted(aChecked.Path) + QStringLiteral(" is another file now") : why);
  return false;
}

void SetComponentWalkForTesting(bool aWalk) { gWalkForTesting = aWalk; }

}  // namespace shell
