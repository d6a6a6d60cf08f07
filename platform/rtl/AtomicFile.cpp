#include <platform/rtl/AtomicFile.h>

#include <platform/rtl/Exception.h>
#include <platform/rtl/FdCloser.h>
#include <platform/rtl/RegularFile.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <mutex>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gFaultMutex;
std::function<bool(const QString&)> gFault;

bool FaultInjected(const QString& aFileName) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  return gFault && gFault(aFileName);
}

std::function<void(const QString&, const QString&)> gObserver;
std::function<bool(const QString&)> gFullDisk;

bool FullDiskInjected(const QString& aFileName) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  return gFullDisk && gFullDisk(aFileName);
}

void ObserveTemporary(const QString& aFileName, const QByteArray& aTemporary) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  if (gObserver) gObserver(aFileName, QFile::decodeName(aTemporary));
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

// Temporaries that writers of this process hold now. Their flock already
// keeps other processes' cleaners off; the list keeps this process's own
// cleaners off too where flock is emulated by per-process locks (NFS).
class TLiveTemporaries {
public:
  void Add(const QByteArray& aPath) {
    std::lock_guard<std::mutex> lock(mMutex);
    mPaths.insert(aPath);
  }
  void Remove(const QByteArray& aPath) {
    std::lock_guard<std::mutex> lock(mMutex);
    mPaths.erase(aPath);
  }
  bool Contains(const QByteArray& aPath) {
    std::lock_guard<std::mutex> lock(mMutex);
    return mPaths.count(aPath) != 0;
  }

private:
  std::mutex mMutex;
  std::set<QByteArray> mPaths;
};

TLiveTemporaries& LiveTemporaries() {
  static TLiveTemporaries live;
  return live;
}

bool SameFile(const struct stat& aLeft, const struct stat& aRight) {
  return aLeft.st_dev == aRight.st_dev && aLeft.st_ino == aRight.st_ino;
}

// A temporary being written: created beside the target with O_EXCL (never an
// existing file or link) and locked until it is renamed or removed, which
// tells every cleaner (RemoveAtomicLeftovers) that its writer is alive.
class TTemporary {
public:
  ~TTemporary() {
    if (mFd < 0) return;
    if (!mRenamed) ::unlink(mPath.constData());
    ::close(mFd);  // releases the lock, after the rename or removal
    LiveTemporaries().Remove(mPath);
  }

  // The descriptor, or -1 with errno set.
  int Create(const QString& aFolder, const QString& aTargetName, unsigned aMode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      QString suffix;
      for (int i = 0; i < kSuffixLength; ++i)
        suffix += QLatin1Char(kNameCharacters[QRandomGenerator::global()->bounded(int(sizeof kNameCharacters - 1))]);
      mPath = QFile::encodeName(aFolder + QStringLiteral("/.") + aTargetName + u'.' + suffix);
      const int fd = ::open(mPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, aMode);
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return -1;
      }
      LiveTemporaries().Add(mPath);
      // Where flock is not supported, no cleaner can lock the file either,
      // so it is left alone all the same.
      while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      // A cleaner may have taken the lock between the open and the flock
      // and removed the file: then start again under a new name.
      struct stat opened {};
      struct stat named {};
      if (::fstat(fd, &opened) == 0 && ::lstat(mPath.constData(), &named) == 0 && SameFile(opened, named)) {
        mFd = fd;
        return fd;
      }
      ::close(fd);
      LiveTemporaries().Remove(mPath);
    }
    errno = EEXIST;
    return -1;
  }

  const QByteArray& Path() const { return mPath; }

  // 0, or the errno of the failed rename.
  int RenameTo(const QByteArray& aTarget) {
    if (::rename(mPath.constData(), aTarget.constData()) != 0) return errno;
    mRenamed = true;
    return 0;
  }

private:
  QByteArray mPath;
  int mFd = -1;
  bool mRenamed = false;
};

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

  // Each write of a file clears what killed writes of it left, so no more
  // than one killed write's copy is ever left beside it.
  RemoveAtomicLeftovers(aFileName);
  std::optional<unsigned> mode = aOptions.Mode;
  if (!mode) {
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
  }
  {
    TTemporary temporary;
    const int fd = temporary.Create(folder, info.fileName(), mode ? 0600 : 0666);
    if (fd < 0) return TAtomicWriteFailure{QStringLiteral("create a temporary file for"), errno};
    ObserveTemporary(aFileName, temporary.Path());

    if (aOptions.BeforeStep) aOptions.BeforeStep("write");
    // The content goes to /dev/full instead when a test says the disk is
    // full: every write fails there as on a full disk.
    const int fullDisk = FullDiskInjected(aFileName) ? ::open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    const FdCloser fullDiskCloser(fullDisk);
    if (const int error = aWriteContent(fullDisk >= 0 ? fullDisk : fd))
      return TAtomicWriteFailure{QStringLiteral("write"), error};
    if (mode && ::fchmod(fd, *mode) != 0) return TAtomicWriteFailure{QStringLiteral("set the mode of"), errno};
    if (aOptions.Durable && ::fsync(fd) != 0) return TAtomicWriteFailure{QStringLiteral("write"), errno};
    if (aOptions.BeforeStep) aOptions.BeforeStep("rename");
    if (const int error = temporary.RenameTo(native)) return TAtomicWriteFailure{QStringLiteral("replace"), error};
  }  // closed: its lock is not held on the new file any longer than needed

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
  const QByteArray folder = QFile::encodeName(info.path());
  const QByteArray prefix = '.' + QFile::encodeName(target) + '.';
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // The byte test first: a folder may hold thousands of other files.
    if (!QByteArrayView(entry->d_name).startsWith(prefix) ||
        !IsAtomicTemporaryName(QFile::decodeName(entry->d_name), target))
      continue;
    const QByteArray path = folder + '/' + entry->d_name;
    if (LiveTemporaries().Contains(path)) continue;
    // Read-write: where flock is emulated by record locks (NFS), an
    // exclusive lock needs a descriptor open for writing.
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    FdCloser closer(fd);
    struct stat opened {};
    // Only regular files: a link or anything else of that name is not ours.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    // Locked: its writer is still at work.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    // The name may since have been renamed over the target by its writer.
    struct stat named {};
    if (::lstat(path.constData(), &named) == 0 && SameFile(opened, named) && ::unlink(path.constData()) == 0)
      ++removed;
  }
  ::closedir(dir);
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

void WriteThroughSeam(const QString& aFileName, TFileAccess aAccess, const std::function<int(int aFd)>& aWriteContent,
                      bool aDurable = true) {
  TAtomicWriteOptions options;
  if (aAccess == TFileAccess::Private) options.Mode = 0600;
  options.Durable = aDurable;
  options.BeforeStep = [&aFileName](const char* aStep) {
    if (QByteArrayView(aStep) == "rename" && FaultInjected(aFileName))
      RaiseCreateError(aFileName, QStringLiteral("Injected write failure"));
  };
  if (const auto failure = ReplaceWith(FollowedTarget(aFileName), aWriteContent, options))
    RaiseCreateError(aFileName, SystemErrorText(failure->Errno));
}

}  // namespace

void WriteFileAtomically(const QString& aFileName, const QByteArray& aData, TFileAccess aAccess) {
  WriteThroughSeam(aFileName, aAccess, [&aData](int aFd) { return WriteAll(aFd, aData); });
}

void CopyFileAtomically(const QString& aSource, const QString& aTarget, qint64 aMaxBytes, TFileAccess aAccess) {
  const auto cannotOpen = [&aSource](QString aReason) {
    if (!aReason.isEmpty()) aReason[0] = aReason[0].toUpper();
    return EFileStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(aSource, aReason));
  };
  QFile source;
  QString reason;
  if (!OpenRegularFile(source, aSource, reason)) throw cannotOpen(reason);
  // Whole MiB, rounded up ("16 MiB").
  const QString tooLarge = QStringLiteral("it is larger than %1 MiB, more than a file of its kind ever holds")
                               .arg((aMaxBytes + (qint64(1) << 20) - 1) >> 20);
  if (source.size() > aMaxBytes) throw cannotOpen(tooLarge);
  WriteFileAtomically(
      aTarget,
      [&](QIODevice& aFile) {
        char piece[65536];
        qint64 copied = 0;
        for (;;) {
          const qint64 count = source.read(piece, sizeof piece);
          if (count < 0) throw cannotOpen(source.errorString());
          if (count == 0) return;
          copied += count;
          if (copied > aMaxBytes) throw cannotOpen(tooLarge);
          // A refused write fails the copy with its reason once this returns.
          if (aFile.write(piece, count) != count) return;
        }
      },
      aAccess);
}

namespace {

// An unbuffered file whose every write is taken whole or fails with the
// reason. A disk that fills up takes part of a write and refuses only the
// next one: a writer that does not look at what write() returns would have
// the part that fitted saved as the whole file. (A buffered file flushed in
// part fails too, but with no reason: "Unknown error".)
class TWholeWriteFile : public QFile {
protected:
  qint64 writeData(const char* aData, qint64 aLength) override {
    qint64 done = 0;
    while (done < aLength) {
      // The refused write sets the error, with the reason ("No space left
      // on device", "File too large").
      const qint64 written = QFile::writeData(aData + done, aLength - done);
      if (written <= 0) return -1;
      done += written;
    }
    return done;
  }
};

}  // namespace

void WriteFileAtomically(const QString& aFileName, const std::function<void(QIODevice& aFile)>& aWrite,
                         TFileAccess aAccess) {
  WriteThroughSeam(aFileName, aAccess, [&aWrite](int aFd) {
    TWholeWriteFile file;
    // The descriptor stays the mechanism's: it closes it after the fsync.
    if (!file.open(aFd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) return EIO;
    aWrite(file);
    if (!file.flush() || file.error() != QFileDevice::NoError) return errno != 0 ? errno : EIO;
    return 0;
  });
}

void WriteCacheFileAtomically(const QString& aFileName, const QByteArray& aData) {
  WriteThroughSeam(aFileName, TFileAccess::Inherit, [&aData](int aFd) { return WriteAll(aFd, aData); }, false);
}

void SetAtomicWriteFaultForTesting(std::function<bool(const QString& aFileName)> aFault) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFault = std::move(aFault);
}

void SetAtomicTemporaryObserverForTesting(std::function<void(const QString& aFileName, const QString& aTemporary)> aObserver) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gObserver = std::move(aObserver);
}

void SetAtomicFullDiskForTesting(std::function<bool(const QString& aFileName)> aFull) {
  std::lock_guard<std::mutex> lock(gFaultMutex);
  gFullDisk = std::move(aFull);
}
