#include "DEZip.h"

#include <platform/zip/Zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const QString& aCause) { throw EqvZip(QStringLiteral("ZipFolderToFile failed. ") + aCause); }

// Creates aPath empty, readable and writable by its owner only (an older
// file of that name is emptied and narrowed). libzip writes an archive into
// a file of the mode of the one it replaces, so the records inside are
// never readable by others, not even while the archive is written.
void CreatePrivateFile(const QString& aPath) {
  const int fd = ::open(QFile::encodeName(aPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
  if (fd < 0) Fail(QStringLiteral("Cannot create %1: %2").arg(aPath, QString::fromLocal8Bit(std::strerror(errno))));
  const bool narrowed = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  ::close(fd);
  if (!narrowed) Fail(QStringLiteral("Cannot restrict %1 to its owner").arg(aPath));
}

}  // namespace

int ZipFolderToFile(const QString& aFileName, const QString& aFolder, const QString& aPassword) {
  const QDir folder(aFolder);
  if (!folder.exists()) Fail(QStringLiteral("Folder not found: ") + aFolder);
  const QString target = QFileInfo(aFileName).absoluteFilePath();
  const QString partial = target + QStringLiteral(".partial");
  QFile::remove(partial);
  CreatePrivateFile(partial);
  QList<zipfile::TArchiveEntry> entries;
  QDirIterator it(aFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).absoluteFilePath() == target || QFileInfo(path).absoluteFilePath() == partial) continue;
    const QString relative = folder.relativeFilePath(path);
    if (relative.compare(QStringLiteral("Settings.xml"), Qt::CaseInsensitive) == 0) continue;
    entries.append({path, relative});
  }
  const int count = static_cast<int>(entries.size());
  try {
    const QString failure = zipfile::WriteArchive(partial, entries, aPassword);
    if (!failure.isEmpty()) Fail(failure);
  } catch (const zipfile::EZipModule& error) {
    QFile::remove(partial);
    Fail(error.Message());
  } catch (...) {
    QFile::remove(partial);
    throw;
  }
  // An archive of no files is never written by libzip; make an empty one.
  if (count == 0) {
    CreatePrivateFile(partial);
    QFile empty(partial);
    if (!empty.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(empty.errorString());
    static const char kEndOfCentralDirectory[22] = {'P', 'K', 5, 6};
    empty.write(kEndOfCentralDirectory, sizeof kEndOfCentralDirectory);
    empty.close();
  }
  if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
    QFile::remove(partial);
    Fail(QStringLiteral("Cannot replace ") + target);
  }
  return count;
}
