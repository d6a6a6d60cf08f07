#include "qvFiles.h"

#include <platform/rtl/Exception.h>

#include <foundation/qvCriticalSection.h>
#include <foundation/qvStrings.h>
#include <platform/folders/Folders.h>
#include <platform/registry/Registry.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/StrUtils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TqvCriticalSection& UniqueFileNameLock() {
  static TqvCriticalSection lock(QStringLiteral("UniqueFileName"));
  return lock;
}

// The run-time table's code for an errno of a failed create.
int IoCode(int aErrno) {
  switch (aErrno) {
    case ENOENT:
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 101;
  }
}

QString RandomHex6() {
  return QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(16777215), 6, 16, QLatin1Char('0')).toUpper();
}

QString WithoutTrailingSlash(const QString& aFolder) {
  QString folder = aFolder;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  return folder;
}

QString ProgramBaseName() { return QFileInfo(folders::RunningProgramFile()).completeBaseName(); }

bool Exists(const QString& aPath) {
  struct stat st {};
  return ::lstat(QFile::encodeName(aPath).constData(), &st) == 0;
}

// True when the file was made; false when the name is taken (by a file, a
// folder or a dangling link). Other failures raise EInOutError.
bool CreateExclusive(const QString& aPath) {
  const int fd = ::open(QFile::encodeName(aPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (errno == EEXIST) return false;
  const int error = errno;
  throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(aPath, SystemErrorText(error)), IoCode(error));
}

QByteArray ReadBytes(const QString& aFileName, qint64 aMax = -1) {
  QFile file(aFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(aFileName, file.errorString()), 2);
  return aMax < 0 ? file.readAll() : file.read(aMax);
}

}  // namespace

void qvFilesInitialization() { UniqueFileNameLock(); }

void qvFilesFinalization() {}

// --- folders and names ---

QString qvGetTempPath() {
  const QString path = folders::TempFolder() + QStringLiteral("/qvprism");
  try {
    folders::EnsurePrivateFolder(path);
  } catch (const EFolderNotPrivate& e) {
    throw EqvFiles(QStringLiteral("qvGetTempPath: the temporary folder is not private"), &e);
  } catch (const EFolderError&) {
    // A folder that cannot be made is reported later by
    // whatever tries to use it.
  }
  return path;
}

QString qvGetTempFolderName(const QString& aPrefix, const QString& aParent) {
  const QString parent = aParent.isEmpty() ? qvGetTempPath() : WithoutTrailingSlash(aParent);
  const QString stem = parent + u'/' + aPrefix + RandomHex6();
  for (int counter = 1; counter <= 9999; ++counter) {
    const QString folder = stem + QString::number(counter);
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) return folder;
    const int error = errno;
    if (error == EEXIST) continue;
    const EInOutError cause(QStringLiteral("Cannot create folder \"%1\". %2").arg(folder, SystemErrorText(error)),
                            IoCode(error));
    throw EqvFiles(QStringLiteral("Could't create temp folder \"") + folder + u'"', &cause);
  }
  throw EqvFiles(QStringLiteral("GetTempFolderName: too many temp folders in \"") + parent + u'"');
}

QString NextFreeNumberedName(const QString& aFileName) {
  QString name = aFileName;
  for (int n = 2; QFileInfo::exists(name); ++n) name = aFileName + QStringLiteral("-%1").arg(n);
  return name;
}

QString CreateUniqueFileName(const QString& aName, const QString& aExt, bool aStripXMLChars,
                             const QString& aFolder, bool aCreate) {
  const QString folder = aFolder.isEmpty() ? qvGetTempPath() : WithoutTrailingSlash(aFolder);
  TCriticalSectionGuard guard(UniqueFileNameLock());
  QString base = folder + u'/' + CleanFileName(aName, true);
  if (aStripXMLChars) base.remove(QRegularExpression(QStringLiteral("[<>&\"']")));
  // With creation the O_EXCL open is the test, so a name another process
  // takes between a check and the create is simply passed over.
  const auto taken = [aCreate](const QString& aCandidate) {
    return aCreate ? !CreateExclusive(aCandidate) : Exists(aCandidate);
  };
  QString candidate = Format(QStringLiteral("%s.%s"), {base, aExt});
  if (!taken(candidate)) return candidate;
  base += u'_' + FormatDateTime(QStringLiteral("hhnn"), Now());
  candidate = Format(QStringLiteral("%s.%s"), {base, aExt});
  while (taken(candidate)) candidate = Format(QStringLiteral("%s_%s.%s"), {base, RandomHex6(), aExt});
  return candidate;
}

QString qvGetTempFileName(const QString& aName, const QString& aExt, bool aStripXMLChars, const QString& aFolder) {
  const QString folder = aFolder.isEmpty() ? qvGetTempPath() : aFolder;
  if (!QDir().mkpath(folder)) throw EqvFiles(QStringLiteral("qvGetTempFileName failed to ForceDirectories"));
  return CreateUniqueFileName(Trim(aName), aExt, aStripXMLChars, folder, true);
}

QString CleanFileName(const QString& aFileName, bool aReplacePeriods) {
  static const QString kAllowed =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _$!#%&'()-@^_{}[]~");
  QString text = Trim(aFileName);
  for (QChar& c : text)
    if (c == u'\\' || c == u':' || c == u'/' || c == QChar(0) || (aReplacePeriods && c == u'.')) c = u'-';
  const auto clean = [](const QString& aPart) {
    QString part = Trim(aPart);
    for (QChar& c : part)
      if (!kAllowed.contains(c)) c = u'-';
    return part;
  };
  const QString name = clean(qvExtractName(text));
  const QString ext = clean(qvExtractFileExt(text));
  QString result = ext.isEmpty() ? name : name + u'.' + ext;
  if (result == QStringLiteral(".") || result == QStringLiteral("..")) result.replace(u'.', u'-');
  return result;
}

QString GetAppDataDir(const QString& aSubFolder, bool aAllUsers) {
  const QString base = aAllUsers ? folders::CommonAppDataFolder() : folders::UserAppDataFolder();
  if (base.isEmpty()) throw EqvFiles(QStringLiteral("GetAppDataPath failed"));
  const QString folder =
      base + QStringLiteral("/QvPrism/") + (aSubFolder.isEmpty() ? ProgramBaseName() : aSubFolder);
  if (!QDir().mkpath(folder)) throw EqvFiles(QStringLiteral("GetAppDataDir failed to ForceDirectories"));
  return WithoutTrailingSlash(folder);
}

QString GetProgramFilesDir(const QString& aSubFolder, bool aCreate) {
  const QString base = folders::ProgramFilesFolder();
  if (base.isEmpty()) throw EqvFiles(QStringLiteral("GetProgramFilesDir failed"));
  const QString folder = WithoutTrailingSlash(base + QStringLiteral("/QvPrism/") +
                                              (aSubFolder.isEmpty() ? ProgramBaseName() : aSubFolder));
  if (aCreate && !QDir().mkpath(folder))
    throw EqvFiles(QStringLiteral("GetProgramFilesDir failed to ForceDirectories"));
  return folder;
}

QString CurrentFileName() { return folders::RunningProgramFile(); }

bool qvCopyFile(const QString& aSource, const QString& aTarget) {
  QFile source(aSource);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QFileInfo target(aTarget);
  QByteArray temporary = QFile::encodeName(target.path() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const qint64 count = source.read(buffer, sizeof buffer);
    if (count < 0) ok = false;
    if (count <= 0) break;
    for (qint64 done = 0; ok && done < count;) {
      const ssize_t written = ::write(fd, buffer + done, static_cast<size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) ok = false;
      else done += written;
    }
    if (!ok) break;
  }
  struct stat st {};
  if (ok && ::stat(QFile::encodeName(aSource).constData(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 0777) == 0;
  if (ok) ok = ::fsync(fd) == 0;
  ::close(fd);
  if (ok) ok = ::rename(temporary.constData(), QFile::encodeName(aTarget).constData()) == 0;
  if (!ok) ::unlink(temporary.constData());
  return ok;
}

// --- encodings ---

TEncoding GetFileEncoding(const QString& aFileName) {
  QByteArray head;
  try {
    head = ReadBytes(aFileName, 50);
  } catch (const std::exception& e) {
    throw EqvFiles(QStringLiteral("GetFileEncoding"), &e);
  }
  return DetectEncodingFromBOM(head).value_or(TEncoding::ANSI);
}

bool FileHasBOM(const QString& aFileName) { return !EncodingPreamble(GetFileEncoding(aFileName)).isEmpty(); }

bool EncodingCanConvertToUTF8(TEncoding aEncoding) {
  return aEncoding != TEncoding::Unicode && aEncoding != TEncoding::BigEndianUnicode;
}

std::optional<TEncoding> DetectEncodingFromBom(const QByteArray& aBytes, int& aBOMLength) {
  const std::optional<TEncoding> encoding = DetectEncodingFromBOM(aBytes);
  aBOMLength = encoding ? static_cast<int>(EncodingPreamble(*encoding).size()) : 0;
  return encoding;
}

QString GetFileWithoutBOMIfPossible(const QString& aFileName, const QString& aOutFileName) {
  try {
    const TEncoding encoding = GetFileEncoding(aFileName);
    if (!EncodingCanConvertToUTF8(encoding)) return QString();
    const qsizetype preamble = EncodingPreamble(encoding).size();
    if (preamble == 0) return aFileName;
    const QByteArray rest = ReadBytes(aFileName).mid(preamble);
    if (!aOutFileName.isEmpty()) {
      WriteFileAtomically(aOutFileName, rest);
      return aOutFileName;
    }
    // Rewritten in place: the atomic write keeps the file's permissions,
    // where a copy through a temporary file would give it the temporary's.
    WriteFileAtomically(aFileName, rest);
    return aFileName;
  } catch (const std::exception& e) {
    throw EqvFiles(QStringLiteral("RemoveBOMIfPossible"), &e);
  }
}

QString ReadFirstCharacters(const QString& aFileName, int aCount, std::optional<TEncoding> aEncoding) {
  if (aCount <= 0) return QString();
  try {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) throw EInOutError(file.errorString(), 2);
    const qint64 size = file.size();
    if (size == 0) return QString();
    qint64 buffer = std::min<qint64>(512, size);
    for (;;) {
      file.seek(0);
      const QByteArray bytes = file.read(buffer);
      int bomLength = 0;
      const std::optional<TEncoding> bom = DetectEncodingFromBom(bytes, bomLength);
      const QString text = DecodeText(bytes.mid(bomLength), bom ? *bom : aEncoding.value_or(TEncoding::UTF8));
      if (text.size() >= aCount) return text.left(aCount);
      if (buffer >= size || buffer > 8191) return text;
      buffer = std::min<qint64>(buffer * 2, 8192);
    }
  } catch (...) {
    return Format(QStringLiteral("Fatal error obtaining first %d chars"), {aCount});
  }
}

// --- shell verbs ---

bool RegisterFileVerb(const QString& aExt, const QString& aVerb, const QString& aCommand) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKey(QStringLiteral("\\.") + aExt, true)) return false;
    QString progId = reg.ReadString(QString());
    if (progId.isEmpty()) {
      progId = aExt + QStringLiteral("file");
      reg.WriteString(QString(), progId);
    }
    reg.CloseKey();
    if (!reg.OpenKey(u'\\' + progId + QStringLiteral("\\shell\\") + aVerb + QStringLiteral("\\command"), true))
      return false;
    reg.WriteString(QString(), aCommand + QStringLiteral(" \"%1\""));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool UnregisterFileVerb(const QString& aExt, const QString& aVerb) {
  try {
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (!reg.OpenKey(QStringLiteral("\\.") + aExt, true)) return false;
    const QString progId = reg.ReadString(QString());
    reg.CloseKey();
    // An empty ProgID names no class: there is no verb to remove.
    if (progId.isEmpty()) return true;
    if (!reg.OpenKey(u'\\' + progId + QStringLiteral("\\shell"), true)) return false;
    reg.DeleteKey(aVerb);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
