#include "ProjectKeeper.h"

#include "ConnectionParams.h"
#include "QueryScopeSettings.h"

#include <foundation/qvFiles.h>
#include <platform/rtl/AtomicFile.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

// What each way does, by state. "Nothing to keep" is a project with no
// tab whose scratch pad is as it was read and whose file this window has
// neither read nor written: then nothing is written, and a way out goes on
// (a temporary file is removed). A project with no tab is otherwise
// written like any other, its Pages empty.
//
//   state \ way   Write (no question)   Save                       Close / New / Open
//   Opened        write                 write                      write
//   changed on    not saved, said in    ChangedOnDisk: Yes writes  as Save; Cancel stays
//   disk          the tabs              over it, No (default)
//                                       saves under another name,
//                                       Cancel nothing
//   read-only     not saved, said in    ReplaceReadOnly: Yes       as Save; Cancel stays
//   file          the tabs              writes over it (it stays
//                                       read-only), No (default)
//                                       saves under another name,
//                                       Cancel nothing
//   link leading  as Temporary: its saves go to a temporary file from then on, the
//   out of the    link's target is never written
//   working folder
//   Temporary     write the temporary   told, then a name: the     NameTemporary: Yes (default)
//                 file                  file there; no name writes asks a name and writes there,
//                                       the temporary file         No removes the temporary file,
//                                                                  Cancel (or no name) stays
//   Unreadable    not saved, said in    ReplaceUnreadable: Yes     ReplaceUnreadable: Yes copies
//                 the tabs              copies it aside and        and writes, No leaves it and
//                                       writes; No (default) not   goes on, Cancel (default)
//                                                                  stays
//
// A write on a way out first asks about characters a project file cannot
// hold (DroppedCharacters: OK writes without them, Cancel (default) stays),
// and a failed one asks SaveFailed: Yes (default) asks another name and
// writes there, No goes on without the work, Cancel stays. A failed write
// on Save or Write is told; the window stays either way. Any file chosen
// on the way that is read-only is asked about as above.

namespace {

using KA = TProjectAnswer;
using KQ = TProjectQuestionKind;

// A path made absolute with its folder's links resolved (the file itself
// may not exist yet), so that one file has one name.
QString KeeperCanonicalName(const QString& aFile) {
  const QFileInfo info(aFile);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

bool KeeperSameFile(const QString& aFirst, const QString& aSecond) {
  return !aFirst.isEmpty() && !aSecond.isEmpty() && KeeperCanonicalName(aFirst) == KeeperCanonicalName(aSecond);
}

void RemoveTemporaryFiles(const QString& aFile) {
  QFile::remove(aFile);
  QFile::remove(aFile + QStringLiteral(".bak"));
}

// aFile lies in aFolder by its name (links not followed).
bool NamedInside(const QString& aFile, const QString& aFolder) {
  if (aFile.isEmpty() || aFolder.isEmpty()) return false;
  const QString folder = QDir::cleanPath(QFileInfo(aFolder).absoluteFilePath());
  return QDir::cleanPath(QFileInfo(aFile).absoluteFilePath()).startsWith(folder + u'/');
}

QString StayText(bool aLeaving) {
  return aLeaving ? QStringLiteral("Cancel returns to the window.") : QStringLiteral("Cancel saves nothing.");
}

}  // namespace

TProjectKeeper::TProjectKeeper(QString aWorkingDir, QString aTempDir)
    : mWorkingDir(std::move(aWorkingDir)), mTempDir(std::move(aTempDir)) {}

TProjectKeeper::~TProjectKeeper() = default;

QString TProjectKeeper::FileToReopen() const { return mKind == TProjectKind::Temporary ? mOrigin : mFile; }

TProjectKeeper::TStamp TProjectKeeper::StampOf(const QString& aFile) {
  TStamp stamp;
  // Only a regular file holds anyone's work; a folder in its place makes
  // the write fail, which a way out asks about.
  if (!QFileInfo(aFile).isFile()) return stamp;
  stamp.Exists = true;
  // Too large to be read as a project: not read to be hashed either.
  if (const QFileInfo info(aFile); info.size() > kMaxProjectFileSize) {
    stamp.Hash = QByteArray::number(info.size()) + ':' +
                 QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return stamp;
  }
  QFile file(aFile);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (file.open(QIODevice::ReadOnly) && hash.addData(&file)) stamp.Hash = hash.result();
  return stamp;
}

bool TProjectKeeper::ChangedOnDisk() const {
  if (mKind != TProjectKind::Opened || mFile.isEmpty()) return false;
  const TStamp now = StampOf(mFile);
  if (!now.Exists) return false;
  return !mStamp.Exists || now.Hash != mStamp.Hash;
}

QString TProjectKeeper::OpenPreset() const {
  return IsInsideFolder(mFile, mWorkingDir) ? mFile : mWorkingDir + QStringLiteral("/untitled.qsas");
}

QString TProjectKeeper::FreeProjectName(const QString& aFolder, const QString& aBaseName, const QString& aAvoid) {
  const QString base = aFolder + u'/' + (aBaseName.isEmpty() ? QStringLiteral("untitled") : aBaseName);
  QString name = base + QStringLiteral(".qsas");
  for (int i = 2; QFileInfo::exists(name) || KeeperSameFile(name, aAvoid); ++i)
    name = base + QStringLiteral("-%1.qsas").arg(i);
  return name;
}

QString TProjectKeeper::WrittenFile(const QString& aFile) {
  if (aFile.isEmpty()) return aFile;
  QString file = QFileInfo(aFile).absoluteFilePath();
  // A chain of links, each target taken relative to its link's folder; a
  // loop stops where it is (the write then fails and says so).
  for (int hop = 0; hop < 40; ++hop) {
    const QFileInfo info(file);
    if (!info.isSymLink()) break;
    file = info.symLinkTarget();
  }
  return KeeperCanonicalName(file);
}

bool TProjectKeeper::IsReadOnlyFile(const QString& aFile) {
  const QByteArray path = QFile::encodeName(aFile);
  struct stat status {};
  if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  // What chmod a-w or 444 clears; root ignores it when writing, so the bit
  // itself decides.
  if ((status.st_mode & S_IWUSR) == 0) return true;
  // Another user's file this process may not write (root may write any).
  return ::geteuid() != 0 && ::access(path.constData(), W_OK) != 0 && errno == EACCES;
}

QString TProjectKeeper::NamePreset() const {
  const QString folder = mWorkingDir.isEmpty() ? QFileInfo(mFile).path() : mWorkingDir;
  return FreeProjectName(folder, mOrigin.isEmpty() ? QString() : QFileInfo(mOrigin).completeBaseName());
}

void TProjectKeeper::Take(const QString& aFile, TProjectKind aKind, const QString& aOrigin) {
  mLock.reset();
  mFile = aFile;
  mKind = aKind;
  mOrigin = aOrigin;
  mStamp = StampOf(aFile);
  mFileIsOurs = false;
}

void TProjectKeeper::TakeTemporaryCopy(const QString& aOrigin) {
  Take(qvGetTempFileName(QStringLiteral("TempProject"), QStringLiteral("qsas"), false, mTempDir),
       TProjectKind::Temporary, aOrigin);
  Lock(mFile);
}

bool TProjectKeeper::LinkLeadsOut(const QString& aFile) const {
  return NamedInside(aFile, mWorkingDir) && !IsInsideFolder(WrittenFile(aFile), mWorkingDir);
}

QString TProjectKeeper::LockName(const QString& aTempDir, const QString& aFile) {
  const QString key =
      QString::fromLatin1(QCryptographicHash::hash(KeeperCanonicalName(aFile).toUtf8(), QCryptographicHash::Sha1).toHex());
  return aTempDir + QStringLiteral("/ProjectLocks/") + key + QStringLiteral(".lock");
}

QString TProjectKeeper::Lock(const QString& aFile) {
  mLock.reset();
  if (aFile.isEmpty() || mTempDir.isEmpty()) return QString();
  if (!QDir().mkpath(mTempDir + QStringLiteral("/ProjectLocks"))) return QString();
  auto lock = std::make_unique<QLockFile>(LockName(mTempDir, aFile));
  // A window may keep its project for days: only a lock whose process is
  // gone is stale.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    mLock = std::move(lock);
    return QString();
  }
  if (lock->error() != QLockFile::LockFailedError) return QString();
  qint64 pid = 0;
  QString host, application;
  if (!lock->getLockInfo(&pid, &host, &application)) return QStringLiteral("another process");
  return QStringLiteral("process %1 on %2").arg(pid).arg(host);
}

void TProjectKeeper::StartNew(const QString& aFile) {
  if (mKind == TProjectKind::Temporary && IsInsideFolder(mFile, mTempDir) && !KeeperSameFile(aFile, mFile))
    RemoveTemporaryFiles(mFile);
  Take(aFile, TProjectKind::Opened, QString());
  Lock(aFile);
}

TProjectRead TProjectKeeper::Read(const QString& aFile) {
  TProjectRead read;
  // Stamped before it is parsed: a save by someone else in between shows
  // as a change, never the other way round.
  Take(aFile, TProjectKind::Opened, QString());
  if (!QFileInfo::exists(aFile)) {
    // A link from the working folder to a file still to be made: that file
    // is outside, and is never made through the link.
    if (LinkLeadsOut(aFile)) {
      TakeTemporaryCopy(WrittenFile(aFile));
      return read;
    }
    read.OpenElsewhere = Lock(aFile);
    return read;
  }
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  try {
    // A larger file would take the window's memory and minutes before it
    // shows: it is held as unreadable.
    if (const qint64 size = QFileInfo(aFile).size(); size > kMaxProjectFileSize)
      throw EQueryScopeProject(QStringLiteral("The project file %1 is %2 MB, more than the %3 MB a project file may "
                                              "hold, so it is not opened.")
                                   .arg(WrittenFile(aFile), QString::number(double(size) / (1 << 20), 'f', 1),
                                        QString::number(kMaxProjectFileSize >> 20)));
    TqvXmlDom::Load(document, aFile, true);
    CheckProjectDocument(document);
  } catch (const std::exception&) {
    read.Failure = std::current_exception();
    mKind = TProjectKind::Unreadable;
    read.OpenElsewhere = Lock(aFile);
    return read;
  }
  if (IsInsideFolder(aFile, mTempDir)) {
    // A temporary project kept from an earlier run: edited where it is.
    mKind = TProjectKind::Temporary;
    read.OpenElsewhere = Lock(aFile);
  } else if (!IsInsideFolder(aFile, mWorkingDir)) {
    // Another user's project (or a link leading there): edited as a copy,
    // the original never written.
    read.CopiedFrom = WrittenFile(aFile);
    TakeTemporaryCopy(read.CopiedFrom);
  } else {
    read.OpenElsewhere = Lock(aFile);
  }
  mFileIsOurs = true;
  try {
    // An older file may hold a connection string's password in the clear:
    // the backup holds it encrypted, as the next save will.
    SealProjectConnectionStrings(document);
    TqvXmlDom::Save(document, mFile + QStringLiteral(".bak"), false, TFileAccess::Private);
  } catch (const std::exception&) {
    read.BackupFailure = std::current_exception();
  }
  read.Document = document;
  return read;
}

QStringList TProjectKeeper::LeftTemporaries() const {
  QStringList left;
  if (mTempDir.isEmpty()) return left;
  const QFileInfoList files =
      QDir(mTempDir).entryInfoList({QStringLiteral("TempProject*.qsas")}, QDir::Files | QDir::Hidden, QDir::Time);
  for (const QFileInfo& file : files) {
    const QString name = file.absoluteFilePath();
    if (KeeperSameFile(name, mFile)) continue;
    // A window that holds it keeps its lock; the lock of a process that is
    // gone is taken over.
    QLockFile lock(LockName(mTempDir, name));
    lock.setStaleLockTime(0);
    if (!QDir().mkpath(mTempDir + QStringLiteral("/ProjectLocks")) || !lock.tryLock(0)) continue;
    lock.unlock();
    left.append(name);
  }
  return left;
}

void TProjectKeeper::RemoveLeftTemporary(const QString& aFile) { RemoveTemporaryFiles(aFile); }

bool TProjectKeeper::Leaving(TProjectWay aWay) const {
  return aWay == TProjectWay::Close || aWay == TProjectWay::New || aWay == TProjectWay::Open;
}

bool TProjectKeeper::NothingToKeep(TProjectWay aWay, const TProjectSource& aSource) const {
  if (aSource.Tabs > 0 || aSource.ScratchPadEdited || aWay == TProjectWay::Save) return false;
  return mKind != TProjectKind::Opened || !mFileIsOurs;
}

TProjectSaveResult TProjectKeeper::Save(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource) {
  if (mFile.isEmpty()) return {};
  // The project's file became a link out of the working folder (or was
  // named as one, or could not be read through one): what it leads to is
  // another user's file, kept as such.
  if (mKind != TProjectKind::Temporary && LinkLeadsOut(mFile)) TakeTemporaryCopy(WrittenFile(mFile));
  switch (mKind) {
    case TProjectKind::Temporary:
      return SaveTemporary(aWay, aUser, aSource);
    case TProjectKind::Unreadable:
      return SaveUnreadable(aWay, aUser, aSource);
    case TProjectKind::Opened:
      break;
  }
  return SaveOpened(aWay, aUser, aSource);
}

TProjectSaveResult TProjectKeeper::SaveAs(const QString& aFile, TProjectUser& aUser, const TProjectSource& aSource) {
  if (aFile.isEmpty()) return {};
  if (KeeperSameFile(aFile, mFile)) return Save(TProjectWay::Save, aUser, aSource);
  return WriteTo(aFile, TProjectWay::Save, aUser, aSource);
}

TProjectSaveResult TProjectKeeper::SaveOpened(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource) {
  TProjectSaveResult result;
  if (NothingToKeep(aWay, aSource)) return result;
  if (!ChangedOnDisk()) return WriteTo(mFile, aWay, aUser, aSource);
  if (aWay == TProjectWay::Write) {
    result.NotSaved = QStringLiteral("Not saved: the project file %1 has changed on disk since this window read it "
                                     "(another window or program saved it), so nothing is saved over it. "
                                     "\"Save project\" asks what to do.")
                          .arg(WrittenFile(mFile));
    return result;
  }
  const TProjectAnswer answer = aUser.Ask(
      {KQ::ChangedOnDisk,
       QStringLiteral("The project file %1 has changed on disk since this window read it: another window or program "
                      "has saved it.\n\nReplace it with the tabs open here? Yes replaces it, and what the other one "
                      "saved is lost. No saves these tabs under another name and keeps both. %2")
           .arg(WrittenFile(mFile), StayText(Leaving(aWay))),
       {KA::Yes, KA::No, KA::Cancel},
       KA::No});
  if (answer == KA::Yes) return WriteTo(mFile, aWay, aUser, aSource);
  if (answer == KA::No) {
    const QString written = WrittenFile(mFile);
    const QString chosen =
        aUser.ChooseFile(FreeProjectName(QFileInfo(written).path(), QFileInfo(written).completeBaseName()));
    if (!chosen.isEmpty()) return WriteTo(chosen, aWay, aUser, aSource);
  }
  result.GoOn = false;
  return result;
}

TProjectSaveResult TProjectKeeper::SaveTemporary(TProjectWay aWay, TProjectUser& aUser,
                                                 const TProjectSource& aSource) {
  TProjectSaveResult result;
  if (NothingToKeep(aWay, aSource)) {
    // Nothing of the user's is in it any more.
    if (Leaving(aWay) && IsInsideFolder(mFile, mTempDir)) RemoveTemporaryFiles(mFile);
    return result;
  }
  if (aWay == TProjectWay::Write) return WriteTo(mFile, aWay, aUser, aSource);
  if (aWay == TProjectWay::Save) {
    aUser.Tell(mFile + QStringLiteral(" is a temporary project.  To save this project, please select a name an save.") +
               QStringLiteral(" Until then its changes are kept in the temporary file."));
    const QString chosen = aUser.ChooseFile(NamePreset());
    // No name: the temporary file keeps the work, as the message says, and
    // the next save asks again.
    return WriteTo(chosen.isEmpty() ? mFile : chosen, aWay, aUser, aSource);
  }
  const QString what = mOrigin.isEmpty()
                           ? QStringLiteral("%1 is a temporary project.").arg(mFile)
                           : QStringLiteral("This project is a temporary copy (%1) of %2, which is not in your working "
                                            "folder.")
                                 .arg(mFile, mOrigin);
  const TProjectAnswer answer = aUser.Ask(
      {KQ::NameTemporary,
       what + QStringLiteral("\n\nSave it to your working folder? Yes chooses a name there. No removes the "
                             "temporary copy, and the changes made to it are lost. Cancel returns to the window."),
       {KA::Yes, KA::No, KA::Cancel},
       KA::Yes});
  if (answer == KA::No) {
    if (IsInsideFolder(mFile, mTempDir)) RemoveTemporaryFiles(mFile);
    return result;
  }
  if (answer == KA::Yes) {
    const QString chosen = aUser.ChooseFile(NamePreset());
    if (!chosen.isEmpty()) return WriteTo(chosen, aWay, aUser, aSource);
  }
  result.GoOn = false;
  return result;
}

TProjectSaveResult TProjectKeeper::SaveUnreadable(TProjectWay aWay, TProjectUser& aUser,
                                                  const TProjectSource& aSource) {
  TProjectSaveResult result;
  if (NothingToKeep(aWay, aSource)) return result;
  if (aWay == TProjectWay::Write) {
    result.NotSaved = QStringLiteral("Not saved: the project file %1 could not be read when it was opened, so nothing "
                                     "is saved over it. \"Save project as\" keeps these tabs under another name.")
                          .arg(WrittenFile(mFile));
    return result;
  }
  const QString copy = NextFreeNumberedName(WrittenFile(mFile) + QStringLiteral(".unreadable"));
  const bool leaving = Leaving(aWay);
  const QString question =
      QStringLiteral("The project file %1 could not be read when it was opened, so nothing has been saved over it."
                     "\n\nReplace it with the tabs open now? A copy of the unreadable file is kept beside it, named "
                     "%2. ")
          .arg(WrittenFile(mFile), QFileInfo(copy).fileName()) +
      (leaving ? QStringLiteral("No leaves the file as it is and drops these tabs. Cancel returns to the window, "
                                "where \"Save project as\" keeps them under another name.")
               : QStringLiteral("No leaves the file as it is, and these tabs unsaved."));
  const TProjectAnswer answer =
      leaving ? aUser.Ask({KQ::ReplaceUnreadable, question, {KA::Yes, KA::No, KA::Cancel}, KA::Cancel})
              : aUser.Ask({KQ::ReplaceUnreadable, question, {KA::Yes, KA::No}, KA::No});
  if (answer == KA::No) return result;
  if (answer != KA::Yes) {
    result.GoOn = false;
    return result;
  }
  // The copy is whole on disk before anything replaces the file.
  try {
    if (QFileInfo::exists(mFile)) CopyFileAtomically(mFile, copy, TFileAccess::Private);
  } catch (const std::exception& error) {
    aUser.Tell(QStringLiteral("The unreadable project file could not be copied to %1, so it is not replaced: %2")
                   .arg(copy, aUser.ErrorText(error).trimmed()));
    result.GoOn = false;
    return result;
  }
  mKind = TProjectKind::Opened;
  mStamp = StampOf(mFile);
  return WriteTo(mFile, aWay, aUser, aSource);
}

TProjectSaveResult TProjectKeeper::WriteTo(const QString& aFile, TProjectWay aWay, TProjectUser& aUser,
                                           const TProjectSource& aSource) {
  TProjectSaveResult result;
  const bool leaving = Leaving(aWay);
  bool droppedAsked = false;
  QString target = aFile;
  // A read-only file the user said Yes to: written, and read-only again.
  QString keptReadOnly;
  for (;;) {
    if (!KeeperSameFile(target, keptReadOnly) && IsReadOnlyFile(target)) {
      const QString chosen = ConfirmReadOnly(target, aWay, aUser, result);
      if (chosen.isEmpty()) return result;
      if (KeeperSameFile(chosen, target)) keptReadOnly = target;
      target = chosen;
      continue;
    }
    try {
      const TProject project = aSource.Build();
      std::vector<TProjectWriteNote> notes;
      const TqvXmlDocument document = ProjectToDocument(project, &notes);
      // Once the window is gone the characters are gone: the user hears of
      // them first.
      if (leaving && !notes.empty() && !droppedAsked) {
        droppedAsked = true;
        QStringList lines;
        for (const TProjectWriteNote& note : notes)
          lines.append(note.Page >= 0 && size_t(note.Page) < project.Pages.size()
                           ? QStringLiteral("Tab \"%1\": %2").arg(project.Pages[size_t(note.Page)].Name, note.Text)
                           : QStringLiteral("Project defaults: %1").arg(note.Text));
        if (aUser.Ask({KQ::DroppedCharacters,
                       lines.join(u'\n') +
                           QStringLiteral("\n\nOK saves the project without these characters and goes on. Cancel "
                                          "returns to the window, where they can still be copied elsewhere."),
                       {KA::Ok, KA::Cancel},
                       KA::Cancel}) != KA::Ok) {
          result.GoOn = false;
          return result;
        }
      }
      // It holds the connections' passwords.
      TqvXmlDom::Save(document, target, false, TFileAccess::Private);
      if (KeeperSameFile(target, keptReadOnly))
        QFile::setPermissions(WrittenFile(target), QFileDevice::ReadOwner);
      result.Notes = notes;
      result.Written = target;
      break;
    } catch (const std::exception& error) {
      const QString failed = QStringLiteral("Failed to save (%1).  Exception: %2")
                                 .arg(WrittenFile(target), aUser.ErrorText(error).trimmed());
      if (!leaving) {
        aUser.Tell(failed);
        return result;
      }
      const TProjectAnswer answer = aUser.Ask(
          {KQ::SaveFailed,
           failed + QStringLiteral("\n\nSave the project under another name? Yes chooses another file. No goes on "
                                   "without saving, and the changes are lost. Cancel returns to the window."),
           {KA::Yes, KA::No, KA::Cancel},
           KA::Yes});
      if (answer == KA::No) return result;
      const QString folder = mWorkingDir.isEmpty() ? QFileInfo(target).path() : mWorkingDir;
      const QString chosen =
          answer == KA::Yes ? aUser.ChooseFile(FreeProjectName(folder, QFileInfo(target).completeBaseName(), target))
                            : QString();
      if (chosen.isEmpty()) {
        result.GoOn = false;
        return result;
      }
      target = chosen;
    }
  }
  if (!KeeperSameFile(target, mFile)) {
    // The work lives in the new file now: a temporary copy has done its job.
    const bool wasTemporary = mKind == TProjectKind::Temporary && IsInsideFolder(mFile, mTempDir);
    const QString old = mFile;
    Take(target, TProjectKind::Opened, QString());
    Lock(target);
    if (wasTemporary) RemoveTemporaryFiles(old);
  }
  mStamp = StampOf(target);
  mFileIsOurs = true;
  return result;
}

QString TProjectKeeper::ConfirmReadOnly(const QString& aTarget, TProjectWay aWay, TProjectUser& aUser,
                                        TProjectSaveResult& aResult) {
  const QString written = WrittenFile(aTarget);
  if (aWay == TProjectWay::Write) {
    aResult.NotSaved = QStringLiteral("Not saved: the project file %1 is read-only, so nothing is saved over it. "
                                      "\"Save project\" asks what to do.")
                           .arg(written);
    return QString();
  }
  const TProjectAnswer answer = aUser.Ask(
      {KQ::ReplaceReadOnly,
       QStringLiteral("The project file %1 is read-only: it was made so that it is not written over.\n\nReplace it "
                      "anyway? Yes replaces it, and it stays read-only. No saves these tabs under another name and "
                      "leaves it as it is. %2")
           .arg(written, StayText(Leaving(aWay))),
       {KA::Yes, KA::No, KA::Cancel},
       KA::No});
  if (answer == KA::Yes) return aTarget;
  const QString chosen =
      answer == KA::No
          ? aUser.ChooseFile(FreeProjectName(QFileInfo(written).path(), QFileInfo(written).completeBaseName()))
          : QString();
  if (chosen.isEmpty()) aResult.GoOn = false;
  return chosen;
}
