#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/Encoding.h>

#include <QByteArray>
#include <QString>

#include <optional>

// Where the suite keeps its files and how it names them, the program's own
// file, file encodings and byte-order marks, and shell verbs.
// Paths use "/" and carry no trailing "/". The folders come from
// platform/folders (each overridable by an environment variable):
//   suite temporary folder    folders::TempFolder() + "/qvprism", private to the user
//   suite application data    user's or common app data + "/QvPrism/" + sub-folder
//   suite program folder      folders::ProgramFilesFolder() + "/QvPrism/" + sub-folder
// A sub-folder left empty is the running program's file name without extension.

QV_DECLARE_EXCEPTION(EqvFiles, EqvException)

// Unit initialisation: creates the "UniqueFileName" lock (the platform's
// random generator needs no seeding). Calling a routine first creates the
// lock too, so the order of initialisations cannot break it.
void qvFilesInitialization();
void qvFilesFinalization();

// --- folders and names ---

// The suite temporary folder, made private (mode 0700, owned by the user, not
// a symbolic link). A failure to create it is ignored; a folder that exists
// but is a link, not a folder or another user's raises EqvFiles, because
// files put there could be read or replaced by someone else.
QString qvGetTempPath();

// Creates (mode 0700) and returns a new folder in aParent (default: the suite
// temporary folder) named aPrefix + six upper-case hex digits of one random
// number + a counter from 1. EqvFiles "GetTempFolderName: too many temp
// folders in "<parent>"" after 9999 taken names; EqvFiles "Could't create
// temp folder "<folder>"" with the failure as prior.
QString qvGetTempFolderName(const QString& aPrefix, const QString& aParent = QString());

// A name in aFolder (default: the suite temporary folder) that is not taken:
// folder/CleanFileName(aName, periods replaced).aExt, else with "_hhnn" (the
// clock's hour and minute) added to the base, else further with
// "_XXXXXX" (random upper-case hex). With aStripXMLChars the characters
// < > & " ' are removed from the whole base. With aCreate the file is made
// empty with O_CREAT|O_EXCL, so no other thread or process can get the same
// name; a name taken meanwhile just moves on to the next candidate. I/O
// errors raise EInOutError (3 path not found, 5 access denied, 101 other).
// Without aCreate the name is only free at the moment of the check.
QString CreateUniqueFileName(const QString& aName, const QString& aExt, bool aStripXMLChars = false,
                             const QString& aFolder = QString(), bool aCreate = false);

// aFileName when no file has that name, else aFileName + "-2", "-3", ...:
// the first free one (for a copy set aside beside a file, never over an
// earlier copy). Free only at the moment of the check.
QString NextFreeNumberedName(const QString& aFileName);

// Trims aName, creates aFolder (default: the suite temporary folder) with its
// parents (EqvFiles "qvGetTempFileName failed to ForceDirectories"), then
// CreateUniqueFileName with creation of the empty file.
QString qvGetTempFileName(const QString& aName, const QString& aExt, bool aStripXMLChars = false,
                          const QString& aFolder = QString());

// A safe file name (no folder): trimmed; "\", ":", "/" and NUL, and with
// aReplacePeriods every ".", become "-"; then name and extension (split at
// the last ".") are trimmed and every character outside
// a-z A-Z 0-9 blank _ $ ! # % & ' ( ) - @ ^ { } [ ] ~ becomes "-". Never
// returns "." or "..": their periods become "-".
QString CleanFileName(const QString& aFileName, bool aReplacePeriods = false);

// The suite application-data folder for the sub-folder, created with its
// parents. EqvFiles "GetAppDataPath failed" when the base folder is unknown,
// "GetAppDataDir failed to ForceDirectories" when it cannot be created.
QString GetAppDataDir(const QString& aSubFolder = QString(), bool aAllUsers = false);

// The suite program folder for the sub-folder, created only with aCreate.
// EqvFiles "GetProgramFilesDir failed" / "GetProgramFilesDir failed to
// ForceDirectories".
QString GetProgramFilesDir(const QString& aSubFolder = QString(), bool aCreate = false);

// The full path of the running program (never shortened: Linux paths may be
// longer than 255 characters).
QString CurrentFileName();

// Copies aSource over aTarget through a temporary file beside the target and
// a rename, keeping the source's permission bits; true on success. A failed
// copy leaves the old target as it was.
bool qvCopyFile(const QString& aSource, const QString& aTarget);

// --- encodings ---

// The encoding of the byte-order mark in the first 50 bytes, else the
// system default, which has no preamble (ANSI stands for it here). Raises
// EqvFiles when the file cannot be read.
TEncoding GetFileEncoding(const QString& aFileName);
// The detected encoding has a non-empty preamble.
bool FileHasBOM(const QString& aFileName);
// True for the byte encodings (ANSI, ASCII, UTF-8), false for UTF-16.
bool EncodingCanConvertToUTF8(TEncoding aEncoding);
// UTF-8 for EF BB BF (aBOMLength 3), UTF-16 LE for FF FE (2), UTF-16 BE for
// FE FF (2), else nullopt (0).
std::optional<TEncoding> DetectEncodingFromBom(const QByteArray& aBytes, int& aBOMLength);

// A file without its byte-order mark: "" for a UTF-16 file (it cannot be
// read without one); aFileName itself when it has none; otherwise the bytes
// after the mark go to aOutFileName (returned) or, without one, replace
// aFileName (returned) through a unique "qvBOM.$$$" file in the suite
// temporary folder. Every failure raises EqvFiles "RemoveBOMIfPossible" with
// the cause as prior.
QString GetFileWithoutBOMIfPossible(const QString& aFileName, const QString& aOutFileName = QString());

// The first aCount characters (UTF-16 code units) of a text file, decoded by
// its byte-order mark, else aEncoding, else UTF-8; fewer when the file is
// shorter or its first 8192 bytes hold fewer; "" for aCount <= 0. Never
// raises: a failure gives "Fatal error obtaining first <aCount> chars".
QString ReadFirstCharacters(const QString& aFileName, int aCount,
                            std::optional<TEncoding> aEncoding = std::nullopt);

// --- shell verbs (registry root HKEY_CLASSES_ROOT) ---

// Writes ProgID\shell\aVerb\command = aCommand + " \"%1\"", where the ProgID
// is the default value of the key "." + aExt, set to aExt + "file" when
// empty. False when a key cannot be opened or the registry fails.
bool RegisterFileVerb(const QString& aExt, const QString& aVerb, const QString& aCommand);
// Deletes ProgID\shell\aVerb (ProgID read as above; the "." + aExt key is
// created when missing). False when the shell key cannot be opened or the
// registry fails; true when the extension has no ProgID (nothing to remove).
bool UnregisterFileVerb(const QString& aExt, const QString& aVerb);
