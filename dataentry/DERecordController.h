#pragma once

#include "DERecordLog.h"
#include "DERecordWorkflow.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

class TDECore;
class TqvXmlDocument;

// Whether a session with the server is open.
enum class TDESessionState {
  LoggedOut,  // the login dialog is up (or about to be)
  LoggingIn,  // the login and the lookups are under way
  LoggedIn,   // the record chooser or a record is up
};

QString SessionStateName(TDESessionState aState);

// What the user may ask for; Allowed() answers for the current state.
enum class TDERecordAction { Login, Logout, Load, Save, Delete, Discard };

enum class TDELoginResult { LoggedIn, PriorSession, Failed };

enum class TDEOpenResult {
  Opened,        // the record is loaded and may be shown
  NotOpened,     // no definition, or the key fields would not unload
  LoadFailed,    // the server refused the load (state LoadFailed)
  Abandoned,     // the user chose not to open what was loaded
};

enum class TDESendResult {
  Sent,     // the server took it: the record is closed
  Stopped,  // a rule, a question or the state stopped it before any call
  Failed,   // the server or the call failed: the record stays open
};

// What the record workflow needs of the window that shows it. The window
// observes the workflow through StateChanged and answers its questions;
// everything it is asked to show carries the workflow's own texts.
class TDERecordView {
public:
  virtual ~TDERecordView() = default;

  // The session or record state changed (the buttons follow it).
  virtual void StateChanged() = 0;
  // Returns the status text it replaced.
  virtual QString SetStatus(const QString& aMessage, bool aShowPopup) = 0;
  virtual void ShowException(const QString& aTitle, const QString& aMessage, const QString& aDetails) = 0;
  // A plain error with OK only: aMessage, then the cause's text as the
  // program shows exceptions (aCause may be nullptr).
  virtual void ShowError(const QString& aMessage, const std::exception* aCause) = 0;
  // A Yes/No question; true for Yes. aDefaultNo: Enter answers No.
  virtual bool Ask(const QString& aQuestion, bool aDefaultNo) = 0;
  // One line "<prompt>: <message>" per value an entry control refuses.
  virtual void AddRefusedValues(QStringList& aErrors) = 0;
  // A save stopped on these lines (already shown): the window lists them.
  virtual void SaveErrorsShown(const QStringList& aErrors) = 0;
  // The validation prompt before a save; true: go on.
  virtual bool ConfirmValidation() = 0;
  // A plain note with OK only (something went well after a scare).
  virtual void ShowNote(const QString& aMessage) = 0;
  // A plain warning with OK only (the work goes on).
  virtual void ShowWarning(const QString& aMessage) { ShowError(aMessage, nullptr); }
  // The login dialog again, for a new session of the user already logged
  // in (the server ended the old one): true when the user confirmed it for
  // that same server, group and login; the password typed is then in the
  // core's settings.
  virtual bool AskLogin() = 0;
};

// The record workflow of hvEntryDesk without its window: the login and
// logout, loading a record by its key, the rules that stop a save, save,
// delete and discard, and the record log. Server calls go through the
// core and block, as the window's do. See the design note in
// DERecordController.cpp.
class TDERecordController {
public:
  // Both must outlive the controller.
  TDERecordController(TDECore& aCore, TDERecordView& aView);
  TDERecordController(const TDERecordController&) = delete;
  TDERecordController& operator=(const TDERecordController&) = delete;

  TDESessionState Session() const { return mSession; }
  TDERecordState State() const { return mFlow.State(); }
  const TDERecordWorkflow& Flow() const { return mFlow; }
  bool CanSave() const { return mFlow.CanSave(); }
  bool CanDelete() const { return mFlow.CanDelete(); }
  // Why Save and Delete are refused; empty while they are allowed.
  QString Reason() const { return mFlow.Reason(); }
  bool Allowed(TDERecordAction aAction) const;

  // Logs in with the core's settings (the window has put the login
  // dialog's values there), saves the settings, loads the lookups.
  TDELoginResult Login();
  // False when the server refused: the session stays.
  bool Logout();

  // Unloads the key fields into the definition, loads the record of that
  // key and asks, for New on a key that exists or Edit on one that does
  // not, whether to open it anyway.
  TDEOpenResult OpenRecord(bool aNew);
  // The save rules, then the send: the state must be Loaded; no field may
  // fail to unload and no control may refuse its value; a location whose
  // write condition is false may hold no value; the validation prompt must
  // agree. A send whose answer is lost is settled by reading the record
  // back; one refused because the server ended the session offers a new
  // login and is sent again (the same for Delete).
  TDESendResult Save();
  // Asks (No by default), then sends the record with every write flag off.
  TDESendResult Delete();
  // Asks (No by default); Yes drops the record: true.
  bool Discard();
  // The definition with its values under a new "qvroot", as sent.
  QString DefinitionXML(bool aIndent) const;

  // The per-user data folder, or a file in it, cannot be used: aWhat (one
  // sentence) and aCause in plain words, with what goes on and what is not
  // kept. Shown once per run, whatever goes wrong first; later calls are
  // silent, as the first said it all.
  void WarnLocalFiles(const QString& aWhat, const QString& aCause);
  // Records a program that ended during a send left unsettled go to the
  // record log's Unknown folder, and the user is told where they are.
  void TellUnsettledRecords();

  // The fields' side of unloading: the value of every writable expression
  // field goes to its database value; one line "<name>: <error>" per field
  // that fails.
  void UnloadUpdateLocs(QStringList& aErrors) const;
  void UnloadEntryFields(QStringList& aErrors) const;

private:
  void Notify();
  void SetSession(TDESessionState aState);
  void OfferToReplaceHeldSettings();
  // The location whose write condition is false but holds values: the
  // message is shown and true returned.
  bool PopulatedFieldsStop();
  TDESendResult Send(bool aDelete);
  // The send of aXML got no answer (aError says why): loads the record
  // again to learn what the server holds, tells the user, and settles the
  // workflow and the record log by that.
  TDESendResult SettleLostReply(const QString& aXML, bool aDelete, const QString& aError);
  // The server refused the send because it ended the session: offers to
  // log in again, keeping the record, and sends it once more.
  TDESendResult OfferNewSession(bool aDelete, const QString& aError);
  // Logs in again until it works or the user gives up; true: a new session.
  bool RenewSession();
  // The settings to Settings.xml; a file that cannot be written is
  // reported once per run (WarnLocalFiles), and the session goes on
  // without it.
  void SaveSettingsOrWarn();
  // Settles the document sent (mPending, else a new file) as aLog; a
  // record log that cannot be written is reported by WarnLocalFiles.
  void LogRecord(const QString& aXML, TDERecordLog aLog);
  // Debug mode's copy of a loaded record, under its first key.
  void WriteAsLoaded(const TqvXmlDocument& aDocument) const;

  TDECore& mCore;
  TDERecordView& mView;
  TDERecordWorkflow mFlow;
  TDESessionState mSession = TDESessionState::LoggedOut;
  bool mLocalFilesWarned = false;
  // The document of the send under way, kept in the record log before it
  // left; nullptr when that could not be written.
  std::unique_ptr<TDERecordLogEntry> mPending;
};

// The innermost cause of aException in plain words: its own text, without
// the class names of the chain.
QString DEPlainCause(const std::exception& aException);
