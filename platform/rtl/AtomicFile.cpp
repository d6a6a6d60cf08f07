#include <platform/rtl/AtomicFile.h>

#include <platform/rtl/Exception.h>
#include <platform/rtl/FdCloser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gFaultMutex;
std::function<bool(const QString&)> gFault;

bool FaultInjected(const QString& aFileName) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  return gFault && gFault(aFileName);
}

constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kSuffixLength = 6;

// 0, or the errno of the failed write.
int WriteAll(int aFd, const QByteArray& aBytes) {
  qsizetype done = 0;
  while (done < aBytes.size()) {
    const ssize_t count = ::write(aFd, aBytes.constData() + done, static_cast<size_t>(aBytes.size() - done));
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += count;
  }
  return 0;
}

// A new temporary file beside the target (O_EXCL: never an existing file or
// link); its descriptor, or -1 with errno set.
int CreateTemporary(const QString& aFolder, const QString& aTargetName, unsigned aMode, QByteArray& aPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString suffix;
    for (int i = 0; i < kSuffixLength; ++i)
      suffix += QLatin1Char(kNameCharacters[QRandomGenerator::global()->bounded(int(sizeof kNameCharacters - 1))]);
    aPath = QFile::encodeName(aFolder + QStringLiteral("/.") + aTargetName + u'.' + suffix);
    const int fd = ::open(aPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, aMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

namespace {

// The one mechanism: aWriteContent fills the temporary's descriptor and
// returns 0 or the errno of its failure; whatever it raises passes through
// after the temporary is removed.
std::optional<TAtomicWriteFailure> ReplaceWith(const QString& aFileName, const std::function<int(int aFd)>& aWriteContent,
                                               const TAtomicWriteOptions& aOptions) {
  const QFileInfo info(aFileName);
  const QString folder = info.path();
  const QByteArray native = QFile::encodeName(aFileName);

  std::optional<unsigned> mode = aOptions.Mode;
  if (!mode) {
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  }
  QByteArray temporary;
  const int fd = CreateTemporary(folder, info.fileName(), mode ? 0600 : 0666, temporary);
  if (fd < 0) return TAtomicWriteFailure{QStringLiteral("create a temporary file for"), errno};

  bool renamed = false;
  try {
    std::optional<TAtomicWriteFailure> failure;
    {
      FdCloser closer(fd);
      if (aOptions.BeforeStep) aOptions.BeforeStep("write");
      if (const int error = aWriteContent(fd))
        failure = TAtomicWriteFailure{QStringLiteral("write"), error};
      else if (mode && ::fchmod(fd, *mode) != 0)
        failure = TAtomicWriteFailure{QStringLiteral("set the mode of"), errno};
      else if (aOptions.Durable && ::fsync(fd) != 0)
        failure = TAtomicWriteFailure{QStringLiteral("write"), errno};
    }
    if (!failure) {
      if (aOptions.BeforeStep) aOptions.BeforeStep("rename");
      if (::rename(temporary.constData(), native.constData()) == 0)
        renamed = true;
      else
        failure = TAtomicWriteFailure{QStringLiteral("replace"), errno};
    }
    if (failure) {
      ::unlink(temporary.constData());
      return failure;
    }
  } catch (...) {
    if (!renamed) ::unlink(temporary.constData());
    throw;
  }
  if (!aOptions.Durable) return std::nullopt;
  // Makes the rename itself durable.
  const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return std::nullopt;
}

}  // namespace

std::optional<TAtomicWriteFailure> ReplaceFileAtomically(const QString& aFileName, const QByteArray& aData,
                                                         const TAtomicWriteOptions& aOptions) {
  return ReplaceWith(aFileName, [&aData](int aFd) { return WriteAll(aFd, aData); }, aOptions);
}

bool IsAtomicTemporaryName(const QString& aName, const QString& aTargetName) {
  const QString prefix = u'.' + aTargetName + u'.';
  if (aName.size() != prefix.size() + kSuffixLength || !aName.startsWith(prefix)) return false;
  for (qsizetype i = prefix.size(); i < aName.size(); ++i) {
    const char16_t c = aName.at(i).unicode();
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return false;
  }
  return true;
}

int RemoveAtomicLeftovers(const QString& aFileName) {
  const QFileInfo info(aFileName);
  const QString target = info.fileName();
  int removed = 0;
  const QStringList names =
      QDir(info.path()).entryList({u'.' + target + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString& name : names) {
    if (!IsAtomicTemporaryName(name, target)) continue;
    const QByteArray path = QFile::encodeName(info.path() + u'/' + name);
    struct stat st {};
    // Only regular files: a link or anything else of that name is not ours.
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0) ++removed;
  }
  return removed;
}

namespace {

// A link is followed, so a configuration file kept elsewhere and linked
// here stays where it is.
QString FollowedTarget(const QString& aFileName) {
  const QFileInfo info(aFileName);
  if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) return info.canonicalFilePath();
  return aFileName;
}

[[noreturn]] void RaiseCreateError(const QString& aFileName, const QString& aReason) {
  throw EFileStreamError(QStringLiteral("Cannot create file \"%1\". %2").arg(aFileName, aReason));
}

void WriteThroughSeam(const QString& aFileName, const std::function<int(int aFd)>& aWriteContent,
                      bool aDurable = true) {
  TAtomicWriteOptions options;
  options.Durable = aDurable;
  options.BeforeStep = [&aFileName](const char* aStep) {
    if (QByteArrayView(aStep) == "rename" && FaultInjected(aFileName))
      RaiseCreateError(aFileName, QStringLiteral("Injected write failure"));
  };
  if (const auto failure = ReplaceWith(FollowedTarget(aFileName), aWriteContent, options))
    RaiseCreateError(aFileName, SystemErrorText(failure->Errno));
}

}  // namespace

void WriteFileAtomically(const QString& aFileName, const QByteArray& aData) {
  WriteThroughSeam(aFileName, [&aData](int aFd) { return WriteAll(aFd, aData); });
}

void WriteFileAtomically(const QString& aFileName, const std::function<void(QIODevice& aFile)>& aWrite) {
  WriteThroughSeam(aFileName, [&aWrite](int aFd) {
    QFile file;
    // The descriptor stays the mechanism's: it closes it after the fsync.
    if (!file.open(aFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return EIO;
    aWrite(file);
    if (!file.flush() || file.error() != QFileDevice::NoError) return errno != 0 ? errno : EIO;
    return 0;
  });
}

void WriteCacheFileAtomically(const QString& aFileName, const QByteArray& aData) {
  WriteThroughSeam(aFileName, [&aData](int aFd) { return WriteAll(aFd, aData); }, false);
}

void SetAtomicWriteFaultForTesting(std::function<bool(const QString& aFileName)> aFault) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFault = std::move(aFault);
}
