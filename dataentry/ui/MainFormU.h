#pragma once

#include <dataentry/DERecordController.h>
#include <dataentry/DESettings.h>

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class TDEControl;
class TDECore;
class TDECoreControls;
class TDEValidationRule;
class TBrowserForm;
class TLoginForm;
class TMessageForm;
class TNewRecordForm;
class TStringList;
class TValidationForm;
class TValidationRulesForm;
class TqvWinProcess;

// The entry panel of the main window; GridVisible draws the design grid.
class TEntryPanel : public QWidget {
public:
  explicit TEntryPanel(QWidget* aParent = nullptr);
  bool GridVisible = false;

protected:
  void paintEvent(QPaintEvent* aEvent) override;
};

// Colours of the server-state circle.
enum class TServerState { Unknown, Up, Down };

// The window of hvEntryDesk: the login loop, the record loop and the entry
// form of the loaded definition, the validation panel, the status line and
// the server ping. The record workflow itself (login, loading, the save
// rules, save, delete, discard, the record log) is the controller's; the
// window shows its dialogs, answers its questions and follows its states.
class TBackgroundCall;

class TMainForm : public QMainWindow, private TDERecordView {
public:
  explicit TMainForm(QWidget* aParent = nullptr);
  ~TMainForm() override;

  // The start-up steps after the library check (see DEStart.cpp): status
  // relay, shell verb, core, settings, status log, bounds, callbacks.
  void FormCreate(const QStringList& aArguments);

  QString SetStatus(const QString& aMessage, bool aShowPopup) override;
  QString SetStatus(const QString& aMessage);
  void ShowException(const QString& aTitle, const QString& aMessage, const QString& aException) override;
  void RefreshValidation();
  void LoginLoop();
  void RecordLoop();
  void SaveRecordButClick();
  void DeleteRecordButClick();
  void DiscardRecordButClick();
  // Starts a ping off the window's thread (none while one runs); its answer
  // sets the server-state circle and the next interval.
  void HVPingTimerTimer();
  bool PromptForValidation();
  // The core's show-browser callback: the browser window shown at the
  // bounds kept in the settings, on aUrl (MainFormWindows.cpp).
  void ShowBrowser(const QString& aUrl);
  // Opens the rule editor without blocking; refuses while it is visible.
  void uxValidationRulesButClick();
  // aLookupWarnings may be nullptr.
  void UnloadEdits(QStringList& aErrorList, TStringList* aLookupWarnings);

  TDECore& Core() const { return *mCore; }
  // Made when the window is first shown.
  TLoginForm* LoginForm() const { return mLoginForm; }
  // Made on first use after the window was first shown; nullptr until then.
  TNewRecordForm* NewRecordForm() const { return mNewRecordForm; }
  TMessageForm* MessageForm() const { return mMessageForm; }
  // nullptr until the first ShowBrowser.
  TBrowserForm* BrowserForm() const { return mBrowserForm; }
  // Made on first use; nullptr until then.
  TValidationForm* ValidationForm() const { return mValidationForm; }
  TValidationRulesForm* ValidationRulesForm() const { return mValidationRulesForm; }
  bool CanClose() const { return mCanClose; }
  TServerState ServerState() const { return mServerState; }
  // Where the record workflow stands: Save and Delete follow it. Made by
  // FormCreate.
  const TDERecordWorkflow& Workflow() const { return mController->Flow(); }
  TDERecordController& Controller() const { return *mController; }
  // The entry controls over the core (made by FormCreate).
  TDECoreControls& Controls() const { return *mControls; }
  // Runs once the login loop has started (tests wait on it).
  std::function<void()> OnLoginLoopStarted;
  // How long the ping waits on a server that sends nothing, and for its
  // whole answer (tests shorten them).
  int PingReadTimeoutMs = 15000;
  int PingDeadlineMs = 40000;
  // Runs each time a ping's answer has reached the window (tests wait on it).
  std::function<void()> OnPingAnswered;
  // Whether a ping is under way off the window's thread.
  bool PingRunning() const;

  QLabel* StatusLbl;
  QProgressBar* ProgressBar1;
  QLabel* ServerStatusShape;
  QLabel* CurXYLbl;
  QScrollArea* ScrollBox1;
  TEntryPanel* EntryPanel;
  QWidget* SavePanel;
  QPushButton* SaveRecordBut;
  QPushButton* DiscardRecordBut;
  QPushButton* DeleteRecordBut;
  QPushButton* uxLaunchViewer;
  QPushButton* uxCopyRecord;
  QPushButton* uxPasteRecord;
  QWidget* InfoPanel;
  QFrame* ValidationPanel;
  QListWidget* uxValidationStatus;
  QPushButton* uxValidationRulesBut;
  QFrame* StatusPopupPanel;
  QLabel* StatusPopupLbl;
  QTimer* HVPingTimer;

  // Main-window tools (MainFormTools.cpp).
  // The record to the clipboard, every field's raw text; unload errors stop it.
  void CopyButClick();
  // Asks, then sets the fields the clipboard's record names.
  void PasteButClick();
  void uxLaunchViewerClick();
  // Starts the viewer the definition names for the open record; its messages
  // go through the prompt service. A missing document is reported only with
  // aSayMissingDocument (the button): at record load it may come later.
  void StartViewer(bool aSayMissingDocument = false);
  // The running viewer; nullptr when none was started.
  TqvWinProcess* FileProcess() const { return mFileProcess.get(); }
  // Design mode only: the position over the entry panel in CurXYLbl.
  void EditPanelMouseMove(int aX, int aY);
  // One line down or up.
  void ScrollBox1MouseWheelDown();
  void ScrollBox1MouseWheelUp();
  // Files dropped on the window: each is only reported.
  void AcceptFiles(const QStringList& aPaths);
  // aBrowser (the browser window) may be nullptr.
  void RepositionWindowsMultiMon(QWidget* aBrowser);
  void RepositionWindowsSingleMon(QWidget* aBrowser);

protected:
  void showEvent(QShowEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

private:
  // TDERecordView: what the controller asks of the window.
  void StateChanged() override;
  void ShowError(const QString& aMessage, const std::exception* aCause) override;
  bool Ask(const QString& aQuestion, bool aDefaultNo) override;
  void AddRefusedValues(QStringList& aErrors) override;
  void SaveErrorsShown(const QStringList& aErrors) override;
  bool ConfirmValidation() override;
  void ShowNote(const QString& aMessage) override;
  void ShowWarning(const QString& aMessage) override;
  bool AskLogin() override;

  // False when the server refused the logout: the session stays.
  bool LogoutUser();
  // True when the record loop ends (a record is open or the load failed).
  bool OpenRecord(int aResult);
  void BuildEntryForm();
  // The fields' values unloaded by the controller; with aLookupWarnings
  // also one warning per visible lookup control whose value has no lookup.
  void UnloadEntryFields(QStringList& aErrorList, TStringList* aLookupWarnings);
  // One line "<prompt>: <message>" per visible, writable field whose control
  // refuses its value; answers the first such control (nullptr: none).
  TDEControl* AddValueErrors(QStringList& aErrorList) const;
  // The validation panel's rows become aLines.
  void ShowValidationLines(const QStringList& aLines);
  // After a save or discard: the chooser again.
  void RecordClosed();
  void SetSavePanelEnabled(bool aEnabled);
  void SetValidationColor(const QColor& aColor);
  void SetServerState(TServerState aState);
  TDEControl* FocusedControl() const;
  // A visible browser window: its bounds go to the settings, then it hides.
  void StoreBrowserBounds();
  // The rule editor's change notification: the core's rules are parsed
  // again and the validation panel refreshed.
  void ValidationRulesApplied();
  void ConnectTools();
  // What the login dialog does not wait for, started as soon as it is on
  // screen, each once: the shell verb's registration and the default key's
  // derivation.
  void LoginDialogUp();
  // Off the window's thread (see mShellVerb).
  void RegisterShellVerb();
  // Derives the default key off the window's thread, then lays the
  // start-up files' keys (when FormCreate left them encrypted).
  void StartKeyDerivation();
  // Lays the start-up files' keys over the settings (deriving the default
  // key here when that has not been done) and into the login dialog's key
  // fields; nothing when they were decrypted as read.
  void LayStartupKeys();
  // The record chooser and the message dialog, made on first use (only the
  // login dialog is needed before the first login).
  TNewRecordForm& NewRecordFormMade();
  // "Halden Prism Data Entry (<definition>) [<user group>]".
  void ShowCaption();
  TMessageForm& MessageFormMade();

  // The rule every lookup warning carries: it explains the line in the
  // validation dialog, and outlives the core's lists that point at it.
  std::unique_ptr<TDEValidationRule> mLookupWarningRule;
  std::unique_ptr<TDECore> mCore;
  std::unique_ptr<TDECoreControls> mControls;
  TLoginForm* mLoginForm = nullptr;
  TNewRecordForm* mNewRecordForm = nullptr;
  TMessageForm* mMessageForm = nullptr;
  TBrowserForm* mBrowserForm = nullptr;
  TValidationForm* mValidationForm = nullptr;
  TValidationRulesForm* mValidationRulesForm = nullptr;
  std::unique_ptr<TDERecordController> mController;
  TDESessionState mSession = TDESessionState::LoggedOut;
  // The control AddRefusedValues found first (the save focuses it).
  TDEControl* mFirstRefused = nullptr;
  // The save panel as the login state allows it; Save and Delete also
  // need the workflow's consent.
  bool mSavePanelEnabled = false;
  bool mCanClose = true;
  bool mDoValidation = false;
  bool mDialogsMade = false;
  TServerState mServerState = TServerState::Unknown;
  std::unique_ptr<TqvWinProcess> mFileProcess;
  // The start-up files' keys as stored, while the default key is not
  // derived yet (see FormCreate); laid once it is.
  std::optional<TDEStoredKeys> mStoredKeys;
  // The shell verb's registration, off the window's thread: its registry
  // writes are synced to disk one by one, and nothing before the login
  // dialog reads them. Waited for before the verb is removed.
  std::future<void> mShellVerb;
  bool mShellVerbStarted = false;
  // Waits off the window's thread for the default key, then lays the keys.
  std::unique_ptr<TBackgroundCall> mKeyWait;
  // Declared last: destroyed first, it stops a running ping before the rest
  // of the window goes.
  std::unique_ptr<TBackgroundCall> mPing;
};
