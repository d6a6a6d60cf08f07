// The libzip half of platform/zip: built as QvDlls/libqvZip.so and loaded
// by the layer on its first call (in-step: zip-module-interface).

#include <platform/zip/ZipModule.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <memory>
#include <new>

namespace zipfile {
namespace {

// Turns the error code that zip_open reports through its out-parameter into libzip's text. The
// temporary zip_error_t is finalised only after its text has been copied into the QString.
QString OpenError(int aCode) {
  zip_error_t error;
  zip_error_init_with_code(&error, aCode);
  const QString text = QString::fromUtf8(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

QString ArchiveError(zip_t* aArchive) { return QString::fromUtf8(zip_strerror(aArchive)); }

// Stops at the first entry that fails and answers libzip's text for it; an empty answer means
// every entry was queued. Nothing is read or written here: libzip reads the files when zip_close
// runs.
QString AddEntries(zip_t* aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword) {
  for (const TArchiveEntry& entry : aEntries) {
    // Start 0 and length -1 take the whole file.
    zip_source_t* source = zip_source_file(aArchive, QFile::encodeName(entry.File).constData(), 0, -1);
    if (!source) return ArchiveError(aArchive);
    const zip_int64_t index =
        zip_file_add(aArchive, entry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The source is freed here only because zip_file_add failed; once it has been added, the
    // archive owns it.
    if (index < 0) {
      zip_source_free(source);
      return ArchiveError(aArchive);
    }
    // Encryption is set on each entry by the index zip_file_add answered, so all entries share
    // aPassword.
    if (!aPassword.isEmpty() && zip_file_set_encryption(aArchive, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256,
                                                        aPassword.toUtf8().constData()) < 0)
      return ArchiveError(aArchive);
  }
  return {};
}

QString ModuleWriteArchive(const QString& aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword) {
  try {
    int errorCode = 0;
    // ZIP_TRUNCATE empties an existing file rather than adding to it.
    zip_t* archive = zip_open(QFile::encodeName(aArchive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive) return OpenError(errorCode);
    // Discarded on every way out but a closed archive (a failed close
    // leaves it open), an allocation failure included.
    std::unique_ptr<zip_t, void (*)(zip_t*)> discard(archive, [](zip_t* a) { zip_discard(a); });
    if (QString failure = AddEntries(archive, aEntries, aPassword); !failure.isEmpty()) return failure;
    // A failed close leaves the archive open, so its error is read first and the guard then
    // discards it.
    if (zip_close(archive) < 0) return ArchiveError(archive);
    // zip_close has already freed the archive, so the guard must not discard it too.
    discard.release();
    return {};
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Out of memory");
  }
}

TExtractResult ModuleExtractEntry(const QString& aArchive, const QString& aName, const QString& aTarget) {
  try {
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(aArchive).constData(), ZIP_RDONLY, &errorCode);
    if (!archive) return {TExtract::CannotOpen, OpenError(errorCode)};
    // The archive is read-only, so discarding loses nothing; the guard frees it on every way out.
    const std::unique_ptr<zip_t, void (*)(zip_t*)> closer(archive, [](zip_t* a) { zip_discard(a); });
    const zip_int64_t index = zip_name_locate(archive, aName.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0) return {TExtract::NoSuchEntry, {}};
    zip_file_t* source = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!source) return {TExtract::CannotRead, ArchiveError(archive)};
    // Declared after the archive guard, so the entry is closed before the archive is discarded.
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> sourceCloser(source, zip_fclose);
    QDir().mkpath(QFileInfo(aTarget).path());
    QFile out(aTarget);
    if (!out.open(QIODevice::WriteOnly)) return {TExtract::CannotWrite, out.errorString()};
    // Copied in 64 KiB pieces: an entry of 150 KiB takes reads of 65536, 65536 and 22528 bytes,
    // and then a read of 0 ends the loop.
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(source, buffer, sizeof buffer)) > 0) {
      // A full disk must not leave a cut file standing as the entry.
      if (out.write(buffer, n) != n) return {TExtract::CannotWrite, out.errorString()};
    }
    // A negative read ends the loop as a read error, not as the end of the entry.
    if (n < 0) return {TExtract::CannotRead, QString::fromUtf8(zip_file_strerror(source))};
    if (!out.flush()) return {TExtract::CannotWrite, out.errorString()};
    return {};
  } catch (const std::bad_alloc&) {
    return {TExtract::CannotRead, QStringLiteral("Out of memory")};
  }
}

}  // namespace
}  // namespace zipfile

// The symbol named by module::kEntryPoint. Zip.cpp passes that name and kInterfaceVersion to
// rtl::OpenModule. The table is a function-local static, built once and kept for the life of the
// module.
extern "C" __attribute__((visibility("default"))) const zipfile::module::TInterface* qvZipInterface() {
  static const zipfile::module::TInterface kInterface{zipfile::module::kInterfaceVersion, &zipfile::ModuleWriteArchive,
                                                  &zipfile::ModuleExtractEntry};
  return &kInterface;
}
