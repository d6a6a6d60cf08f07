#pragma once

#include <QString>

#include <optional>

// A path checked with no symbolic link followed anywhere in it, for handing a
// program exactly the file that was checked. Someone who may rename inside a
// folder can put a link in place of any component at any moment, so a path
// is resolved in one step that refuses links (openat2 with
// RESOLVE_NO_SYMLINKS where the kernel has it, else O_NOFOLLOW component by
// component from "/"), and the file it reaches is remembered by identity.

namespace shell {

// A regular file as it was checked: its absolute path (no link, "." or ".."
// in it) and the device and inode it led to then.
struct TCheckedFile {
  QString Path;
  quint64 Device = 0;
  quint64 Inode = 0;
};

// The regular file that aPath leads to with no link followed; nullopt, with
// aWhy saying why, for a relative path, one holding "." or "..", a link,
// a missing component or one that is not a folder, and a last component that
// is not a regular file.
std::optional<TCheckedFile> CheckWithoutLinks(const QString& aPath, QString* aWhy = nullptr);

// Whether aChecked's path still leads, with no link followed, to the very
// file that was checked (same device and inode); aWhy says what changed.
bool StillTheCheckedFile(const TCheckedFile& aChecked, QString* aWhy = nullptr);

// Test seam: with true, the component walk is used even where openat2 is
// available, so both ways are tested on one machine.
void SetComponentWalkForTesting(bool aWalk);

}  // namespace shell
