#include "qvFolderEntries.h"

#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::vector<TqvFolderEntry> qvReadFolderEntries(int aFolderFd) {
  std::vector<TqvFolderEntry> entries;
  // fdopendir takes over the descriptor it is given: list through a copy.
  const int listFd = ::dup(aFolderFd);
  if (listFd < 0) return entries;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return entries;
  }
  while (const dirent* item = ::readdir(dir)) {
    if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
    TqvFolderEntry entry;
    entry.Raw = QByteArray(item->d_name);
    if (::fstatat(aFolderFd, item->d_name, &entry.St, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  return entries;
}

int qvOpenSubFolderNoFollow(int aParentFd, const QByteArray& aName) {
  return ::openat(aParentFd, aName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
