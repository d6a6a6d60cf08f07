#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

// Who may read the file that an atomic write leaves.
enum class TFileAccess {
  // The mode of the file replaced; 0666 less the umask for a new file.
  Inherit,
  // 0600, whatever mode the file replaced had, and from the temporary's
  // creation on, before its first byte: for a file that holds a password or
  // a key, so that not even a write killed half-way leaves a copy others
  // can read.
  Private,
};

// Replaces the contents of aFileName with aData through a temporary file in
// the same folder that is then renamed over it, so no reader sees a partial
// file and a failed write leaves the old file as it was (and no temporary
// behind). Temporaries that killed writers of the same file left behind are
// removed first (RemoveAtomicLeftovers). A symbolic link is followed: its
// target is replaced. Raises EFileStreamError "Cannot create file "<name>".
// <reason>".
void WriteFileAtomically(const QString& aFileName, const QByteArray& aData,
                         TFileAccess aAccess = TFileAccess::Inherit);

// The same for a file too large to hold in memory: aWrite streams into the
// temporary file; the rename happens only when aWrite returns normally and
// every write reached the disk. Every write to the device is taken whole
// or fails with the reason (a disk that fills up part-way through a write),
// so a writer that does not check what write() returns still fails the
// save. Whatever aWrite raises passes through, and the old file stays.
void WriteFileAtomically(const QString& aFileName, const std::function<void(QIODevice& aFile)>& aWrite,
                         TFileAccess aAccess = TFileAccess::Inherit);

// Copies aSource to aTarget through WriteFileAtomically (a copy set aside
// before something replaces the original: whole or not there), a piece at a
// time. Only a regular file is read (OpenRegularFile: a link is followed, a
// named pipe, device or folder refused before a byte is read), and never
// more than aMaxBytes, the limit of its kind: a larger file is refused by
// its size, and one that grows past the limit while it is copied once that
// much has been read. Raises EFileStreamError "Cannot open file "<source>".
// <reason>" when aSource cannot be read or is refused; the target is then
// as it was.
void CopyFileAtomically(const QString& aSource, const QString& aTarget, qint64 aMaxBytes,
                        TFileAccess aAccess = TFileAccess::Inherit);

// The same for a copy that is fetched again when lost (a download cache):
// nothing is synced to disk, so a crash may leave the file empty or short
// (never part old, part new), which its reader must take as missing.
void WriteCacheFileAtomically(const QString& aFileName, const QByteArray& aData);

// Test seam: while set, every WriteFileAtomically asks it, with the target
// name, after the temporary file is written and before the rename; true
// makes that write fail there. An empty function removes the seam.
void SetAtomicWriteFaultForTesting(std::function<bool(const QString& aFileName)> aFault);

// Test seam: while set, every atomic write asks it with the target name;
// true sends that write's content to /dev/full, so that every write of it
// fails as on a full disk ("No space left on device").
void SetAtomicFullDiskForTesting(std::function<bool(const QString& aFileName)> aFull);

// Test seam: while set, every atomic write calls it with the target name and
// the path of its temporary just after creating the temporary, before its
// first byte (to see who could read it). An empty function removes it.
void SetAtomicTemporaryObserverForTesting(std::function<void(const QString& aFileName, const QString& aTemporary)> aObserver);

// --- the one mechanism behind every atomic write -----------------------------

struct TAtomicWriteOptions {
  // The new file's permission bits; unset: those of the file replaced, or
  // 0666 less the umask for a new file. The temporary is created 0600 when a
  // mode is given, so no other user can open it before it gets its mode.
  std::optional<unsigned> Mode;
  // Called with "write" just before the data is written and "rename" just
  // before the temporary replaces the file; an exception it throws fails that
  // step (the temporary is removed, the file is left as it was) and
  // propagates.
  std::function<void(const char* aStep)> BeforeStep;
  // False: neither the file nor the folder is synced to disk (see
  // WriteCacheFileAtomically); readers still never see a partial file.
  bool Durable = true;
};

// Why ReplaceFileAtomically failed: the step as a verb phrase ("create a
// temporary file for", "write", "set the mode of", "replace") and errno.
struct TAtomicWriteFailure {
  QString Step;
  int Errno = 0;
};

// Removes the leftovers of killed writers of aFileName (RemoveAtomicLeftovers),
// writes aData to a new temporary file beside it (created with O_EXCL and
// locked until it is renamed or removed), fsyncs it, renames it over
// aFileName and fsyncs the folder so the rename survives a crash. aFileName
// itself is replaced, never
// followed (a symbolic link there is replaced by the file). Returns the
// failure, after which aFileName is as it was and no temporary remains;
// nothing on success. A failed fsync of the folder is not reported: the
// new contents are already in place.
std::optional<TAtomicWriteFailure> ReplaceFileAtomically(const QString& aFileName, const QByteArray& aData,
                                                         const TAtomicWriteOptions& aOptions = {});

// Whether aName (without folder) is the name of a temporary that
// ReplaceFileAtomically makes for aTargetName: "." + target + "." and six
// letters or digits.
bool IsAtomicTemporaryName(const QString& aName, const QString& aTargetName);

// Removes the temporaries of aFileName that writers killed between creating
// and renaming them left behind (full copies of the file, secrets included);
// returns how many. Safe at any moment: a writer holds an exclusive flock on
// its temporary from creating it until it is renamed or removed, so a
// temporary that can be locked has no writer any more. Only regular files
// of the temporaries' name form are touched.
int RemoveAtomicLeftovers(const QString& aFileName);
