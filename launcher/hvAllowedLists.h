#pragma once

#include <foundation/qvExceptions.h>

#include <QSet>
#include <QString>
#include <QStringList>

// The launcher's three allowed lists and the rules that check a request
// against them. The launcher only opens files under allowed folders with
// allowed extensions and only starts allowed programs; the request file
// comes from outside, so every comparison here is made on what the file
// system says, never on the text alone:
//   - folders are compared as canonical absolute paths ("." and ".." and
//     symbolic links resolved), whole and case-sensitively, so "/data"
//     admits neither "/dataX" nor "/DATA" nor "/data/../etc";
//   - extensions are compared lower-cased with their leading dot;
//   - a program matches when it is the requested name or ends with "/" and
//     the requested name (whole path components, case-sensitively).
//
// Storage (HKEY_CURRENT_USER), one string value per line, numbered from 0
// (lists provisioned by hand may have gaps):
//   Software\QvPrism\hvFilePane\LocalFile\AllowedFolders     Folder0, Folder1 ...
//   Software\QvPrism\hvFilePane\LocalFile\AllowedExtensions  Extension0 ...
//   Software\QvPrism\hvFilePane\LocalFile\AllowedPrograms    Program0 ...

QV_DECLARE_EXCEPTION(EhvAllowedLists, EqvException)

class ThvAllowedLists {
public:
  const QStringList& Folders() const { return mFolders; }
  const QStringList& Extensions() const { return mExtensions; }
  const QStringList& Programs() const { return mPrograms; }
  void SetFolders(const QStringList& aLines) { mFolders = aLines; }
  // Each line in the one stored form (NormalizedExtension), each once;
  // lines empty after trimming are dropped.
  void SetExtensions(const QStringList& aLines);
  void SetPrograms(const QStringList& aLines) { mPrograms = aLines; }

  // Clears the lists and reads them, all three from one reading of the
  // registry (keys created when missing): every
  // value named Folder<N> (Extension<N>, Program<N>) in numeric order, gaps
  // in the numbering skipped, values empty after trimming skipped.
  // Extensions are put in their stored form (NormalizedExtension), folders
  // and programs kept as they are. A
  // value that is not a string is skipped and named in Warnings(). Raises
  // EhvAllowedLists "Failed to open AllowedFolders key (<registry's
  // reason>)" (or "Allowed Extensions", "AllowedPrograms") or the registry's
  // error; the lists read before the failure stay, and stay read-only.
  void Load();
  // Writes each list as it is, leaving out lines that are empty after
  // trimming and numbering the rest from 0, and removes the numbered values
  // of the last Load or Save that are no longer needed. A value it did not
  // load is never overwritten or removed: the numbering skips its name. All
  // three lists go in one update of the registry, so a reader, or a program
  // killed at any moment, finds them all as they were or all as saved.
  // Raises EhvAllowedLists while ReadOnly(), else ERegistryException with
  // the registry's reason (and the stored lists stay as they were).
  void Save();
  // After a Load that failed, until one succeeds: Save refuses, so lists
  // that were read only in part never replace the stored ones.
  bool ReadOnly() const { return mReadOnly; }
  // What the last Load skipped, one line per value.
  const QStringList& Warnings() const { return mWarnings; }

  // Whether a canonical folder is one of the allowed folders (each allowed
  // entry canonicalised now; an entry that no longer exists matches
  // nothing).
  bool FolderAllowed(const QString& aCanonicalFolder) const;
  // Whether aPath resolves to something below one of the allowed folders
  // (InsideFolder of each, canonicalised now).
  bool InsideAllowedFolder(const QString& aPath) const;
  // Whether "." + aExtension (lower-cased, without its dot) is allowed.
  bool ExtensionAllowed(const QString& aExtension) const;
  // The last allowed program that equals aExe or ends with "/" + aExe; ""
  // when none does or aExe is refused (ExeRefused).
  QString MatchProgram(const QString& aExe) const;

  void AddFolder(const QString& aFolder) { mFolders.append(aFolder); }
  // aExtension without its dot; stored lower-cased with it.
  void AddExtension(const QString& aExtension);
  void AddProgram(const QString& aProgram) { mPrograms.append(aProgram); }

private:
  QStringList mFolders;
  QStringList mExtensions;
  QStringList mPrograms;
  QStringList mWarnings;
  bool mReadOnly = false;
  // Per list (folders, extensions, programs): the lower-cased names of the
  // values this object loaded or wrote, the only ones Save may replace.
  QSet<QString> mLoadedNames[3];
};

// The canonical absolute path of an existing folder; "" for a relative path
// and for one that does not exist or is not a folder.
QString CanonicalFolder(const QString& aPath);

// Whether a file lies inside a canonical folder: its canonical path starts
// with the folder and "/".
bool InsideFolder(const QString& aFile, const QString& aCanonicalFolder);

// A mask that is never searched: one holding "/", "\", ".." or NUL.
bool MaskRefused(const QString& aMask);

// The text after the last "." of a mask or file name, ASCII lower-cased; ""
// when there is none.
QString ExtensionOf(const QString& aName);

// The one form an allowed extension is kept and compared in: trimmed, ASCII
// lower-cased, with one leading dot; a leading "*" goes ("*.PDF", "pdf" and
// ".pdf" all give ".pdf"). "" for a text that is empty after trimming.
QString NormalizedExtension(const QString& aLine);

// An extension that may be offered to the user for allowing: not empty and
// without any of "* ? [ ]" (so "*" and "*.*" can never be allowed).
bool ExtensionOfferable(const QString& aExtension);

// A requested program name that is refused without asking: empty, or
// holding ".." or NUL.
bool ExeRefused(const QString& aExe);

// Why a requested folder cannot be used, before anyone is asked: "it is
// empty", "it is an address ("file:"), not a folder path", "it is not an
// absolute path", "it contains "..""", "it does not exist", ...; "" when
// it is an existing absolute folder reached without "..".
QString FolderRefusal(const QString& aPath);

// Why a requested mask is never searched or offered: MaskRefused's
// characters ("it contains "..""), no extension, or a wildcard in its
// extension; "" when its extension may be offered.
QString MaskRefusal(const QString& aMask);

// Why a requested program name is refused without asking (ExeRefused); ""
// when it is not.
QString ExeRefusal(const QString& aExe);

// An existing regular file (symbolic links followed) that the user may
// execute.
bool IsRegularExecutable(const QString& aPath);
