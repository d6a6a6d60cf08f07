#include <platform/rtl/RegularFile.h>

#include <platform/rtl/Exception.h>

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString NotRegularReason(mode_t aMode) {
  const char* kind = S_ISFIFO(aMode)  ? "a named pipe"
                     : S_ISDIR(aMode) ? "a folder"
                     : S_ISCHR(aMode) || S_ISBLK(aMode) ? "a device"
                     : S_ISSOCK(aMode) ? "a socket"
                                       : "not a file";
  return QStringLiteral("it is %1, not a regular file").arg(QLatin1String(kind));
}

}  // namespace

bool OpenRegularFile(QFile& aFile, const QString& aFileName, QString& aReason) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer. O_NOCTTY: a
  // terminal named here never becomes the process's.
  int fd = -1;
  do {
    fd = ::open(QFile::encodeName(aFileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    aReason = SystemErrorText(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    aReason = SystemErrorText(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    aReason = NotRegularReason(st.st_mode);
    ::close(fd);
    return false;
  }
  // Reads of a regular file never block; the flag goes all the same, so the
  // descriptor reads as any other.
  if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (!aFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    aReason = aFile.errorString();
    ::close(fd);
    return false;
  }
  return true;
}
