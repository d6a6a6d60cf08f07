#pragma once

#include <launcher/hvAllowedLists.h>
#include <launcher/hvRequest.h>

#include <foundation/qvExceptions.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringListModel>

#include <functional>
#include <future>

class QWidget;

// The absolute canonical path of a program: an absolute path resolved, a
// bare name found on PATH and resolved; "" for a relative path with "/" and
// for one that does not exist.
QString CanonicalProgram(const QString& aProgram);

// What hvFilePane does with its command line: with one argument it carries
// out that request file, with none (or several) it registers the request
// file type. Every question and message goes through the current prompt
// service (platform/gui), so tests answer them from a script.

QV_DECLARE_EXCEPTION(EhvFilePane, EqvException)

// The request-file type as the desktop knows it.
extern const QString kRequestMimeType;      // application/x-qvprism-hvfpml
extern const QString kLauncherDesktopId;    // qvprism-hvfilepane.desktop

class ThvFilePaneCore {
public:
  ThvFilePaneCore();

  ThvAllowedLists& AllowedLists() { return mLists; }
  // The files found for a request (one full path per row), for the Files tab.
  QStringListModel& Files() { return mFiles; }

  // The program the registration makes the request files' opener; the
  // running program unless set.
  QString ProgramFile() const { return mProgramFile; }
  void SetProgramFile(const QString& aFile) { mProgramFile = aFile; }
  // The owner of the dialogs.
  void SetDialogParent(QWidget* aParent) { mDialogParent = aParent; }

  // Called whenever the allowed lists changed here (loaded or extended).
  std::function<void()> OnListsChanged;

  // Read and write the allowed lists; a failure is shown ("Failed to load
  // settings. (...)", "Failed to save settings. (...)") and otherwise
  // ignored.
  void LoadAllowedLists();
  void SaveAllowedLists();

  // Handles the arguments after the program name; true when the window
  // should show (a list to choose from, a message to read, or lists to
  // edit), false when the request was carried out. Never raises: a failure
  // is shown as "Error: " and the error chain, and the window shows.
  bool ProcessCommandLine(const QStringList& aArguments);

  // Keep the request's folders that are allowed or that the user allows now,
  // replaced by their canonical paths; a folder with a FolderRefusal, or
  // one that leads out through a symbolic link inside an allowed folder,
  // is dropped without a question. Each folder dropped adds a line to
  // *aRefused naming it and why ("The folder "data" was refused: it is not
  // an absolute path."), in request order. Saves the lists.
  void ConfirmFolders(QStringList& aList, QStringList* aRefused = nullptr);
  // Keep the masks whose extension is allowed or that the user allows now.
  // A mask with a MaskRefusal is dropped without a question; each mask
  // dropped adds a line to *aRefused as above. Saves the lists.
  void ConfirmExtensions(QStringList& aList, QStringList* aRefused = nullptr);
  // The allowed program for a requested name, asking the user to locate one
  // when none is allowed; "" when there is none that may run, and then
  // *aWhy says why. A refused name (ExeRefusal) gives "" without a
  // question. Saves the lists.
  QString ResolveAllowedProgram(const QString& aExe, QString* aWhy = nullptr);
  // The files of the request: each regular file (not a link) below each
  // folder (searched recursively, links never followed) that matches a mask,
  // has an allowed extension of its own and lies inside the folder; each
  // file once, by folder, then by the first mask it matches. Each folder is
  // listed once, whatever the number of masks. A symbolic link that matches
  // a mask is skipped and, with aSkippedLinks, its path added there.
  QStringList FindFiles(const QStringList& aFolders, const QStringList& aMasks,
                        QStringList* aSkippedLinks = nullptr) const;

  // Registers the request file type with the desktop; false when any file
  // or tool failed.
  bool RegisterFileType();

  // With aDefer (the program sets it), a start without a request does not
  // wait for the registration, whose desktop database updates are slow:
  // ProcessCommandLine starts it on a worker thread and returns, so the
  // window shows at once; its message (the same as without deferring) shows
  // when it ends, once the event loop turns, or at FinishRegistration.
  void SetDeferRegistration(bool aDefer) { mDeferRegistration = aDefer; }
  // True while a deferred registration runs or its message has not shown.
  bool RegistrationPending() const { return mRegistration.valid(); }
  // Waits for a deferred registration and shows its message unless shown.
  void FinishRegistration();

  // Opens the file with the desktop's program when it is a regular file
  // inside an allowed folder with an allowed extension (OpenAllowedFile);
  // shows "Failed to open "...": " and the reason (the opener's own message
  // when it fails) and answers false when it cannot.
  bool OpenFileWithShell(const QString& aFileName);

  // Test seam: called with the checked path after a file to open was
  // checked and before the last check that precedes the opener's start.
  void SetBeforeStartHookForTesting(std::function<void(const QString& aCheckedPath)> aHook) {
    mBeforeStart = std::move(aHook);
  }

private:
  // Decides the program (xdg-mime), then resolves the file once to its
  // canonical path, opens that path with no link followed anywhere in it
  // (shell::CheckWithoutLinks), checks it against the lists, and starts
  // xdg-open with exactly that path after checking once more that it still
  // leads, link-free, to the same file. A rename between that last check
  // and the opener's own open can still redirect it; every earlier one is
  // caught. "" when opened, else why not.
  QString OpenAllowedFile(const QString& aFileName) const;
  bool HandleRequest(const QString& aFileName);
  bool LocalFile();
  bool LocalExe();
  void ShowMessage(const QString& aText);
  // A message about a request that could not be carried out, with the
  // error icon.
  void ShowError(const QString& aText);
  bool AskYesNo(const QString& aText);
  void ListsChanged();
  void Register();
  void ShowRegistered(bool aRegistered);

  ThvAllowedLists mLists;
  ThvRequest mRequest;
  QStringListModel mFiles;
  QString mProgramFile;
  QWidget* mDialogParent = nullptr;
  std::function<void(const QString&)> mBeforeStart;
  bool mDeferRegistration = false;
  // Receives the worker's "done" in the thread of the core; declared before
  // the worker's result, so it outlives the wait for the worker.
  QObject mRegistrationEvents;
  // The deferred registration's outcome (true: registered); valid until
  // shown.
  std::future<bool> mRegistration;
};
