#pragma once

#include <platform/rtl/Exception.h>

#include <QList>
#include <QString>

// ZIP archives for the few places that write or read one (the debug
// archive, a version inside an installer archive). libzip and the
// libraries it pulls in (bzip2, OpenSSL's libcrypto) live in a module of
// their own, QvDlls/libqvZip.so beside the programs, loaded on the first
// call: a program pays for them only once it touches an archive, not at
// every start.

namespace zipfile {

// The module is missing or cannot be loaded; the message names the file.
QV_RTL_EXCEPTION(EZipModule, Exception)

struct TArchiveEntry {
  QString File;  // the file whose contents go in
  QString Name;  // its name inside the archive (UTF-8 there, '/' between folders)
};

// Writes aArchive afresh (an existing file is truncated) holding aEntries
// in order, each encrypted with AES-256 under aPassword when that is not
// empty. An empty list writes nothing (libzip makes no archive of no
// entries). Answers an empty text, or libzip's description of what failed
// (the archive is then left unfinished, for the caller to remove).
// Raises EZipModule only.
QString WriteArchive(const QString& aArchive, const QList<TArchiveEntry>& aEntries, const QString& aPassword);

// What ExtractEntry found.
enum class TExtract { Done, NoSuchEntry, CannotOpen, CannotRead, CannotWrite };

struct TExtractResult {
  TExtract Outcome = TExtract::Done;
  QString Reason;  // libzip's or the file's description of a failure
};

// Copies the entry aName of aArchive (names compared ignoring ASCII case)
// into the file aTarget (its folder made when missing). Raises EZipModule
// only.
TExtractResult ExtractEntry(const QString& aArchive, const QString& aName, const QString& aTarget);

// Where the module is looked for: QVPRISM_ZIP_MODULE when set (a file),
// else QvDlls/libqvZip.so in the folder of the running program.
QString ModulePath();

// Whether the module has been loaded in this process.
bool ModuleLoaded();

}  // namespace zipfile
