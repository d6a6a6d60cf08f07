#pragma once

#include <platform/rtl/AtomicFile.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

// What others could read of a file while it was being written: for as long
// as it lives, every atomic write of a file named one of aTargetNames
// records the permission bits of its temporary as it was created, before
// its first byte. Writes of other files pass unseen.
namespace testenv {

class TTemporaryModes {
public:
  explicit TTemporaryModes(const QStringList& aTargetNames) : mTargets(aTargetNames) {
    SetAtomicTemporaryObserverForTesting([this](const QString& aFileName, const QString& aTemporary) {
      if (!mTargets.contains(QFileInfo(aFileName).fileName())) return;
      struct stat st {};
      if (::lstat(QFile::encodeName(aTemporary).constData(), &st) == 0) mModes.append(st.st_mode & 07777);
    });
  }
  ~TTemporaryModes() { SetAtomicTemporaryObserverForTesting({}); }
  TTemporaryModes(const TTemporaryModes&) = delete;
  TTemporaryModes& operator=(const TTemporaryModes&) = delete;

  // One entry per temporary seen, in the order of the writes.
  const QList<unsigned>& Modes() const { return mModes; }

private:
  QStringList mTargets;
  QList<unsigned> mModes;
};

// The permission bits of a file; 0 when it does not exist.
inline unsigned FileMode(const QString& aFileName) {
  struct stat st {};
  return ::lstat(QFile::encodeName(aFileName).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the process's umask for one scope (a test of what a new file's mode
// is must not depend on the umask it was started with).
class TScopedUmask {
public:
  explicit TScopedUmask(mode_t aMask) : mSaved(::umask(aMask)) {}
  ~TScopedUmask() { ::umask(mSaved); }
  TScopedUmask(const TScopedUmask&) = delete;
  TScopedUmask& operator=(const TScopedUmask&) = delete;

private:
  mode_t mSaved;
};

}  // namespace testenv
