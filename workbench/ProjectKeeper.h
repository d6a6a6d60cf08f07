#pragma once

#include "QueryScopeProject.h"

#include <foundation/qvXmlDom.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QLockFile;

// The open project's file and the rules of saving it and of leaving it:
// where a save goes, when it may write over the file, what the user is
// asked first, and whether a way out (closing the window, a new project,
// another project) may go on. The window only builds the project from its
// tabs, asks the user what this model asks, and passes the answers on.
//
// States (Kind):
//   Opened      the file was read, or does not exist yet (a new project);
//               saves go to it. When the file on disk no longer holds what
//               this window read or last wrote there (another window or
//               program saved it), it has changed on disk, and a save asks
//               first. A file the user made read-only is asked about too.
//   Temporary   the project was read from outside the working folder (a
//               symbolic link that leads out of it counts as outside): its
//               saves go to a TempProject file in the suite temporary folder
//               until the user names a file in the working folder; every way
//               out offers that. (A TempProject file opened again is taken as
//               it is, not copied once more.) The window holding it keeps a
//               lock on it, so a TempProject that nobody holds was left by a
//               run that did not end (LeftTemporaries).
//   Unreadable  the file could not be read (or is larger than a project
//               file may be): it is held, nothing is written over it unless
//               the user says Yes, and a copy of it is kept beside it first
//               (<name>.unreadable, -2, -3, ...).
//
// Invariants:
//  1. Nothing is written over a file that changed on disk since this window
//     read or wrote it, nor over a held unreadable file, without the user's
//     Yes to exactly that.
//  2. The only copy of unsaved work is never removed: a temporary file goes
//     only once its tabs are written elsewhere, or the user said No to
//     keeping them.
//  3. A way out goes on only when the work is written or the user chose to
//     drop it; the default answer of every question (Enter) keeps the work
//     and, on a way out, the window.
//  4. A failed write leaves the old file as it was (atomic write); the file
//     this window names stays the one it was.
//  5. A project with no tab is written like any other (its Pages empty), so
//     that deleted tabs and the scratch pad are kept as the user left them;
//     only when there is nothing to keep (no tab, the scratch pad as it was,
//     and no file written or read yet) is nothing written.
//  6. Every question and message names the file a write really replaces:
//     symbolic links are followed (WrittenFile).
//
// Another window of the program on the same file is noticed through a lock
// file in the suite temporary folder: the second one is told when it reads
// the project. The lock is a courtesy; invariant 1 is what keeps the work.

enum class TProjectKind { Opened, Temporary, Unreadable };

// The ways a project is saved or left.
enum class TProjectWay {
  Write,  // before a run (the tabs' save callback): no question; what keeps
          // the file from being written is returned as NotSaved
  Save,   // the Save project command
  Close,  // the window closes
  New,    // New project replaces the tabs
  Open,   // another project replaces the tabs (open, recent, other user)
};

enum class TProjectAnswer { Yes, No, Cancel, Ok };

enum class TProjectQuestionKind {
  NameTemporary,      // a temporary project is left: keep it under a name?
  ReplaceUnreadable,  // write over the held unreadable file?
  ChangedOnDisk,      // write over a file another window or program changed?
  DroppedCharacters,  // leave characters a project file cannot hold behind?
  SaveFailed,         // the write failed while leaving: save elsewhere?
  ReplaceReadOnly,    // write over a file the user made read-only?
};

struct TProjectQuestion {
  TProjectQuestionKind Kind = TProjectQuestionKind::SaveFailed;
  QString Text;                    // plain text
  QList<TProjectAnswer> Answers;   // the buttons
  TProjectAnswer Default = TProjectAnswer::Cancel;  // what Enter answers
};

// What the model needs of the user (the window's dialogs; a script in
// tests).
class TProjectUser {
public:
  virtual ~TProjectUser() = default;
  virtual TProjectAnswer Ask(const TProjectQuestion& aQuestion) = 0;
  // The project save dialog preset with aPreset; "" when cancelled.
  virtual QString ChooseFile(const QString& aPreset) = 0;
  // A message with OK only.
  virtual void Tell(const QString& aText) = 0;
  // How an error reads for the user.
  virtual QString ErrorText(const std::exception& aError) = 0;
};

// The project as the window holds it, built only when it is to be written.
struct TProjectSource {
  int Tabs = 0;
  std::function<TProject()> Build;
  // The scratch pad holds something else than the project was read or
  // started with.
  bool ScratchPadEdited = false;
};

struct TProjectSaveResult {
  bool GoOn = true;  // a way out may go on (always true for Write and Save)
  QString Written;   // the file written; "" when nothing was
  std::vector<TProjectWriteNote> Notes;  // what the written file left out
  QString NotSaved;  // Write: why nothing was written ("" when it was, or
                     // when there was nothing to write)
};

struct TProjectRead {
  TqvXmlDocument Document;     // nil: the file does not exist or did not read
  std::exception_ptr Failure;  // why it did not read (the file is held)
  QString CopiedFrom;          // read from outside the working folder: its
                               // saves go to a temporary file
  std::exception_ptr BackupFailure;  // why the .bak could not be written
  QString OpenElsewhere;       // another window has the file open: which
};

class TProjectKeeper {
public:
  // aWorkingDir: the user's working folder (may be empty: then every file
  // counts as outside it); aTempDir: the suite temporary folder.
  TProjectKeeper(QString aWorkingDir, QString aTempDir);
  ~TProjectKeeper();
  TProjectKeeper(const TProjectKeeper&) = delete;
  TProjectKeeper& operator=(const TProjectKeeper&) = delete;

  // Where saves go; "" when no project is named.
  const QString& File() const { return mFile; }
  TProjectKind Kind() const { return mKind; }
  // The file a temporary project was copied from ("" when unknown).
  const QString& Origin() const { return mOrigin; }
  // What the next start opens: the file, or for a temporary project the
  // one it was copied from (a temporary file is never named there).
  QString FileToReopen() const;
  // True when the file on disk holds something else than this window read
  // or last wrote there (a file that is gone, or a folder in its place,
  // holds nothing of anyone's: false). Opened projects only.
  bool ChangedOnDisk() const;
  // The open dialog's preset: the file when it is in the working folder,
  // else the working folder's untitled.qsas.
  QString OpenPreset() const;

  // Names a project without reading anything (start-up before the load, New
  // project): Opened, nothing written until the next save.
  void StartNew(const QString& aFile);
  // Reads aFile (see TProjectRead); the backup <file>.bak is written beside
  // where the saves will go.
  TProjectRead Read(const QString& aFile);

  // Saves by aWay (see the rules at the top of ProjectKeeper.cpp).
  TProjectSaveResult Save(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource);
  // Save project as: aFile (chosen by the user) becomes the project's file
  // once written; a failed write keeps the old one. The current file itself
  // is an ordinary Save.
  TProjectSaveResult SaveAs(const QString& aFile, TProjectUser& aUser, const TProjectSource& aSource);

  // A free name "<base>.qsas", "<base>-2.qsas", ... in aFolder, other than
  // aAvoid (a file whose write just failed).
  static QString FreeProjectName(const QString& aFolder, const QString& aBaseName,
                                 const QString& aAvoid = QString());

  // The file a write to aFile replaces: symbolic links followed, also one
  // whose target does not exist yet (a write creates it), made absolute.
  static QString WrittenFile(const QString& aFile);
  // True when the user (or a program) made aFile read-only: its owner may
  // not write it, or this process may not. Decided from the mode bits, so
  // it holds for root too, who could write it all the same.
  static bool IsReadOnlyFile(const QString& aFile);
  // The largest project file that is read (bytes): far above what the
  // program writes (a large project is a few hundred KB), and what the
  // window holds in memory at about 5 (long lines) to 14 (a scratch pad of
  // short lines) times the file's size.
  static constexpr qint64 kMaxProjectFileSize = qint64(32) << 20;

  // TempProject files in the suite temporary folder that no window holds:
  // left by runs that did not end, newest first. The project's own file is
  // never among them.
  QStringList LeftTemporaries() const;
  // Removes one of them with its backup (the user said so).
  static void RemoveLeftTemporary(const QString& aFile);

private:
  struct TStamp {
    bool Exists = false;
    QByteArray Hash;
  };
  static TStamp StampOf(const QString& aFile);
  void Take(const QString& aFile, TProjectKind aKind, const QString& aOrigin);
  // A new TempProject file becomes the project, a copy of aOrigin (which
  // is never written), locked as this window's.
  void TakeTemporaryCopy(const QString& aOrigin);
  // aFile is named in the working folder, but a symbolic link takes its
  // writes out of it: the file it leads to is another user's.
  bool LinkLeadsOut(const QString& aFile) const;
  static QString LockName(const QString& aTempDir, const QString& aFile);
  QString Lock(const QString& aFile);
  void RemoveTemporary();
  bool Leaving(TProjectWay aWay) const;
  TProjectSaveResult SaveTemporary(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource);
  TProjectSaveResult SaveUnreadable(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource);
  TProjectSaveResult SaveOpened(TProjectWay aWay, TProjectUser& aUser, const TProjectSource& aSource);
  // Writes to aFile; on a way out asks about dropped characters first and,
  // when the write fails, whether to save elsewhere. A file other than the
  // current one becomes the project's file once written.
  TProjectSaveResult WriteTo(const QString& aFile, TProjectWay aWay, TProjectUser& aUser,
                             const TProjectSource& aSource);
  QString NamePreset() const;
  // Asks about a read-only aTarget before a write (Write: not saved, said
  // in NotSaved). Answers the file to write (aTarget, or the other name the
  // user chose), or "" with aResult filled when nothing is to be written.
  QString ConfirmReadOnly(const QString& aTarget, TProjectWay aWay, TProjectUser& aUser, TProjectSaveResult& aResult);
  // Nothing of the user's would be lost by not writing.
  bool NothingToKeep(TProjectWay aWay, const TProjectSource& aSource) const;

  QString mWorkingDir;
  QString mTempDir;
  QString mFile;
  QString mOrigin;
  TProjectKind mKind = TProjectKind::Opened;
  TStamp mStamp;
  // The file holds this project: this keeper read it or wrote it.
  bool mFileIsOurs = false;
  std::unique_ptr<QLockFile> mLock;
};
