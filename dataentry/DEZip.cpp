#include "DEZip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

namespace {

[[noreturn]] void Fail(const QString& aCause) { throw EqvZip(QStringLiteral("ZipFolderToFile failed. ") + aCause); }

QString ZipError(zip_t* aArchive) { return QString::fromUtf8(zip_strerror(aArchive)); }

}  // namespace

int ZipFolderToFile(const QString& aFileName, const QString& aFolder, const QString& aPassword) {
  const QDir folder(aFolder);
  if (!folder.exists()) Fail(QStringLiteral("Folder not found: ") + aFolder);
  const QString target = QFileInfo(aFileName).absoluteFilePath();
  const QString partial = target + QStringLiteral(".partial");
  QFile::remove(partial);
  int errorCode = 0;
  zip_t* archive = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, errorCode);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    Fail(text);
  }
  int count = 0;
  try {
    QDirIterator it(aFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (QFileInfo(path).absoluteFilePath() == target || QFileInfo(path).absoluteFilePath() == partial) continue;
      const QString relative = folder.relativeFilePath(path);
      if (relative.compare(QStringLiteral("Settings.xml"), Qt::CaseInsensitive) == 0) continue;
      zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
      if (!source) Fail(ZipError(archive));
      const zip_int64_t index = zip_file_add(archive, relative.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) {
        zip_source_free(source);
        Fail(ZipError(archive));
      }
      if (!aPassword.isEmpty() &&
          zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, aPassword.toUtf8().constData()) < 0)
        Fail(ZipError(archive));
      ++count;
    }
    if (zip_close(archive) < 0) Fail(ZipError(archive));
    archive = nullptr;
  } catch (...) {
    if (archive) zip_discard(archive);
    QFile::remove(partial);
    throw;
  }
  // An archive of no files is never written by libzip; make an empty one.
  if (count == 0) {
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
