#pragma once

#include <QByteArray>

#include <vector>

#include <sys/stat.h>

// One entry of a folder as the file system holds it: its raw name (which
// may not decode to text and back unchanged) and its status, examined
// without following a symbolic link.
struct TqvFolderEntry {
  QByteArray Raw;
  struct stat St {};
};

// The entries of an open folder ("." and ".." left out); aFolderFd stays
// open. An unreadable folder gives no entries; an entry that vanishes while
// being examined is left out. The folder walks of the suite list through
// this so that none of them follows a link it did not open itself.
std::vector<TqvFolderEntry> qvReadFolderEntries(int aFolderFd);

// Opens the sub-folder aName of an open folder without following a link at
// aName; -1 with errno set when that fails.
int qvOpenSubFolderNoFollow(int aParentFd, const QByteArray& aName);
