#include "qvFilesSearch.h"

#include <foundation/qvFolderEntries.h>

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FdCloser.h>
#include <platform/rtl/StringList.h>

#include <QDateTime>
#include <QFile>

#include <set>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The search walks folders through file descriptors: each sub-folder is
// opened relative to its parent's descriptor with O_NOFOLLOW, so a folder
// swapped for a symbolic link between listing and opening is refused rather
// than followed.

namespace {

struct Entry {
  TSearchRec rec;
  QByteArray raw;  // the name as the file system holds it; rec.Name may not encode back to it
  bool isFolder = false;
};

struct SearchState {
  QString mask;
  int attributes = 0;
  TStrings* list = nullptr;
  void* userData = nullptr;
  bool recurse = false;
  const TqvListFilesCallback* fileCallback = nullptr;
  const TqvListFilesCallback* folderCallback = nullptr;
  std::set<std::pair<dev_t, ino_t>> visited;
};

int AttributesOf(const struct stat& aStat, const QString& aName, int aFolderFd,
                 const QByteArray& aRawName) {
  int attr = 0;
  if (aName.startsWith(u'.')) attr |= faHidden;
  if (S_ISDIR(aStat.st_mode)) attr |= faDirectory;
  else if (S_ISLNK(aStat.st_mode)) attr |= faSymLink;
  else if (!S_ISREG(aStat.st_mode)) attr |= faSysFile;
  if (!S_ISLNK(aStat.st_mode) && ::faccessat(aFolderFd, aRawName.constData(), W_OK, 0) != 0)
    attr |= faReadOnly;
  return attr;
}

// The entries of an open folder (its descriptor stays open), with the
// search's view of each.
std::vector<Entry> ReadEntries(int aFolderFd) {
  std::vector<Entry> entries;
  for (const TqvFolderEntry& item : qvReadFolderEntries(aFolderFd)) {
    Entry entry;
    entry.rec.Name = QFile::decodeName(item.Raw);
    entry.rec.Attr = AttributesOf(item.St, entry.rec.Name, aFolderFd, item.Raw);
    entry.rec.Size = item.St.st_size;
    entry.rec.Time = QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(item.St.st_mtime));
    entry.rec.IsRegular = S_ISREG(item.St.st_mode);
    entry.raw = item.Raw;
    entry.isFolder = S_ISDIR(item.St.st_mode);
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool Listed(const TSearchRec& aRec, int aAttributes) {
  const int special = aRec.Attr & (faHidden | faSymLink | faSysFile);
  return (special & ~aAttributes) == 0;
}

void Search(SearchState& aState, int aFolderFd, const QString& aFolder, bool& aAbort) {
  const std::vector<Entry> entries = ReadEntries(aFolderFd);
  if (aState.recurse) {
    for (const Entry& entry : entries) {
      if (aAbort) return;
      if (!entry.isFolder) continue;
      const int subFd = qvOpenSubFolderNoFollow(aFolderFd, entry.raw);
      if (subFd < 0) continue;
      FdCloser closer(subFd);
      struct stat st {};
      if (::fstat(subFd, &st) != 0 || !aState.visited.insert({st.st_dev, st.st_ino}).second) continue;
      if (*aState.folderCallback) (*aState.folderCallback)(aFolder, entry.rec, aState.userData, aAbort);
      if (aAbort) return;
      Search(aState, subFd, aFolder + u'/' + entry.rec.Name, aAbort);
    }
  }
  for (const Entry& entry : entries) {
    if (aAbort) return;
    if (entry.isFolder || !Listed(entry.rec, aState.attributes) ||
        !qvMatchesMask(entry.rec.Name, aState.mask))
      continue;
    if (aState.list) aState.list->Add(aFolder + u'/' + entry.rec.Name);
    if (*aState.fileCallback) (*aState.fileCallback)(aFolder, entry.rec, aState.userData, aAbort);
  }
}

}  // namespace

bool qvMatchesMask(const QString& aName, const QString& aMask) {
  if (aMask.contains(u'/')) return false;
  const QString mask = aMask == QStringLiteral("*.*") ? QStringLiteral("*") : aMask;
  // Iterative wildcard match with one back-tracking point (the last "*").
  qsizetype n = 0, m = 0, starM = -1, starN = 0;
  while (n < aName.size()) {
    if (m < mask.size() && mask.at(m) == u'*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() &&
               (mask.at(m) == u'?' ||
                QStringView(mask).mid(m, 1).compare(QStringView(aName).mid(n, 1),
                                                    Qt::CaseInsensitive) == 0)) {
      ++m;
      ++n;
    } else if (starM >= 0) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask.at(m) == u'*') ++m;
  return m == mask.size();
}

void qvListFiles(const QString& aFolder, const QString& aMask, int aAttributes, TStrings* aList,
                 void* aUserData, bool& aAbort, bool aRecurse,
                 const TqvListFilesCallback& aFileCallback,
                 const TqvListFilesCallback& aFolderCallback) {
  aAbort = false;
  QString folder = aFolder;
  while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  FdCloser closer(fd);
  SearchState state;
  state.mask = aMask;
  state.attributes = aAttributes;
  state.list = aList;
  state.userData = aUserData;
  state.recurse = aRecurse;
  state.fileCallback = &aFileCallback;
  state.folderCallback = &aFolderCallback;
  struct stat st {};
  if (::fstat(fd, &st) == 0) state.visited.insert({st.st_dev, st.st_ino});
  Search(state, fd, folder == QStringLiteral("/") ? QString() : folder, aAbort);
}
