#include "DataProtect.h"

#include <platform/cryptolibs/CryptoCore.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/FdCloser.h>

#include <QFile>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dataprotect {

namespace {

[[noreturn]] void KeyError(const QString& aReason) {
  throw EDataProtect(QStringLiteral("Data-protection key \"%1\" %2").arg(KeyFileName(), aReason));
}

// Reads the key through a descriptor opened without following a link, and
// checks that descriptor, so what is checked is what is read. nullopt when
// there is no key file.
std::optional<qvcrypto::Key256> ReadKey() {
  const QByteArray native = QFile::encodeName(KeyFileName());
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (error == ELOOP) KeyError(QStringLiteral("is a symbolic link"));
    KeyError(QStringLiteral("cannot be opened: ") + SystemErrorText(error));
  }
  const FdCloser closer(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) KeyError(QStringLiteral("cannot be examined: ") + SystemErrorText(errno));
  if (!S_ISREG(st.st_mode)) KeyError(QStringLiteral("is not a regular file"));
  if (st.st_uid != ::geteuid()) KeyError(QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid));
  // A key others could read may have been copied; one they could write may
  // have been replaced. Either way it no longer protects anything.
  if ((st.st_mode & 077) != 0)
    KeyError(QStringLiteral("is open to other users (mode %1)").arg(st.st_mode & 0777, 4, 8, QChar(u'0')));
  qvcrypto::Key256 key{};
  if (st.st_size != static_cast<off_t>(key.size())) KeyError(QStringLiteral("does not hold a key"));
  std::size_t done = 0;
  while (done < key.size()) {
    const ssize_t n = ::read(fd, key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) KeyError(QStringLiteral("cannot be read"));
    done += static_cast<std::size_t>(n);
  }
  return key;
}

// Writes a new random key to a private file beside the key's name and links
// it there: link() never replaces, so when two processes race, one link
// wins and the other reads the winner's complete key.
qvcrypto::Key256 CreateKey() {
  const QString name = KeyFileName();
  try {
    folders::EnsurePrivateFolder(name.left(name.lastIndexOf(u'/')));
  } catch (const EFolderError& e) {
    KeyError(QStringLiteral("cannot be made: ") + e.Message());
  }
  qvcrypto::Key256 key{};
  if (::getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size()))
    KeyError(QStringLiteral("cannot be made: no random bytes"));
  const QByteArray temp = QFile::encodeName(name + QStringLiteral(".%1.tmp").arg(::getpid()));
  ::unlink(temp.constData());
  const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) KeyError(QStringLiteral("cannot be created: ") + SystemErrorText(errno));
  bool written = false;
  {
    const FdCloser closer(fd);
    written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  }
  const int linked = written ? ::link(temp.constData(), QFile::encodeName(name).constData()) : -1;
  const int error = errno;
  ::unlink(temp.constData());
  if (!written) KeyError(QStringLiteral("cannot be written"));
  if (linked != 0 && error != EEXIST) KeyError(QStringLiteral("cannot be created: ") + SystemErrorText(error));
  const auto stored = ReadKey();
  if (!stored) KeyError(QStringLiteral("vanished while it was created"));
  return *stored;
}

}  // namespace

QString KeyFileName() {
  return folders::UserAppDataFolder() + QStringLiteral("/QvPrism/keys/dataprotect.key");
}

bool IsProtected(const QString& aStored) {
  return aStored.startsWith(kProtectedPrefix);
}

QString Protect(const QString& aClear) {
  auto key = ReadKey();
  if (!key) key = CreateKey();
  const auto sealed = qvcrypto::Seal(*key, aClear.toStdString());
  if (!sealed) throw EDataProtect(QStringLiteral("The value could not be protected"));
  return kProtectedPrefix + QString::fromStdString(*sealed);
}

QString Unprotect(const QString& aStored) {
  if (!IsProtected(aStored)) return aStored;
  const auto key = ReadKey();
  if (!key)
    KeyError(QStringLiteral("is missing: the value was protected for another user or on another machine"));
  const auto plain = qvcrypto::Open(*key, aStored.mid(kProtectedPrefix.size()).toStdString());
  if (!plain)
    throw EDataProtect(QStringLiteral(
        "The protected value cannot be opened: it was protected for another user or on another "
        "machine, or it was altered"));
  return QString::fromStdString(*plain);
}

}  // namespace dataprotect
