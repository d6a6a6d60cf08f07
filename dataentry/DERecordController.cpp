#include "DERecordController.h"

// Design note: the record workflow.
//
// Session states (TDESessionState) and record states (TDERecordState,
// kept by TDERecordWorkflow, see DERecordWorkflow.cpp):
//
//   LoggedOut --Login-->  LoggingIn --ok--> LoggedIn (record NoRecord)
//                                   --fails--> LoggedOut
//   LoggedIn  --Logout--> LoggedOut (a refused logout keeps LoggedIn)
//   NoRecord | LoadFailed --OpenRecord--> Loading --> Loaded | LoadFailed
//                                                 --> NoRecord (abandoned)
//   Loaded --Save | Delete--> Saving | Deleting --> NoRecord (sent)
//                                               --> Loaded (failed)
//   Loaded --Discard--> NoRecord
//
// Invariants:
//  1. Nothing is sent for a record that was not loaded: Save and Delete
//     need Loaded, and a save rule that stops the save leaves Loaded
//     without any server call.
//  2. Every document that reaches SaveDERecord is logged: written to the
//     record log's Pending folder before it is sent (DERecordLog.h), then
//     moved to Success only when the server took it. A send whose reply
//     never arrived is settled by loading the record again
//     (SettleLostReply): Success when
//     the server holds what was sent, Fail when it still holds the record
//     as loaded, Unknown when it holds neither or cannot be asked. Only
//     Success closes the record; otherwise the user's values stay open.
//  3. A sent record is gone from the core (ClearDef) before the window
//     shows the chooser again.
//  4. A new login under an open record (OfferNewSession) changes only the
//     session's handle: the definition, its values and the record state
//     stay, and the record is sent again under the new handle.
//  5. StateChanged runs after every change of either state, so the
//     window's buttons never lag behind.

#include "DECore.h"
#include "DERest.h"
#include "DESaveOutcome.h"
#include "DESettings.h"
#include "hvDEDefinitionExpr.h"
#include "hvDEEntryFieldExpr.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>
#include <platform/rtl/StringList.h>

#include <QFile>
#include <QRegularExpression>

#include <optional>
#include <utility>

namespace {

const QString kWelcome = QStringLiteral("Welcome to data entry, please log in.");

QString OneText(const std::exception& aException) { return ExceptionSimpleFormat(&aException, false).trimmed(); }

}  // namespace

QString SessionStateName(TDESessionState aState) {
  switch (aState) {
    case TDESessionState::LoggedOut: return QStringLiteral("logged out");
    case TDESessionState::LoggingIn: return QStringLiteral("logging in");
    case TDESessionState::LoggedIn: return QStringLiteral("logged in");
  }
  return QString();
}

TDERecordController::TDERecordController(TDECore& aCore, TDERecordView& aView) : mCore(aCore), mView(aView) {
  mFlow.OnChanged = [this] { Notify(); };
}

void TDERecordController::Notify() { mView.StateChanged(); }

void TDERecordController::SetSession(TDESessionState aState) {
  mSession = aState;
  Notify();
}

bool TDERecordController::Allowed(TDERecordAction aAction) const {
  const TDERecordState state = mFlow.State();
  const bool chooser =
      mSession == TDESessionState::LoggedIn && (state == TDERecordState::NoRecord || state == TDERecordState::LoadFailed);
  switch (aAction) {
    case TDERecordAction::Login: return mSession == TDESessionState::LoggedOut;
    case TDERecordAction::Logout:
    case TDERecordAction::Load: return chooser;
    case TDERecordAction::Save: return mFlow.CanSave();
    case TDERecordAction::Delete: return mFlow.CanDelete();
    case TDERecordAction::Discard: return mFlow.CanDiscard();
  }
  return false;
}

// ---- login and logout ----

TDELoginResult TDERecordController::Login() {
  SetSession(TDESessionState::LoggingIn);
  mView.SetStatus(QStringLiteral("Logging into server..."), true);
  TDESettings& settings = mCore.Settings();
  try {
    mCore.LoginUser();
    OfferToReplaceHeldSettings();
    SaveSettingsOrWarn();
    settings.ShowPriorSessionCheck = false;
    settings.ClosePriorSession = false;
    mView.SetStatus(QStringLiteral("Loading Lookups..."), true);
    mCore.LoadLookups();
    mFlow.Reset();
    SetSession(TDESessionState::LoggedIn);
    mView.SetStatus(QStringLiteral("Ready"), false);
    return TDELoginResult::LoggedIn;
  } catch (const EPriorSession& error) {
    SetSession(TDESessionState::LoggedOut);
    mView.SetStatus(kWelcome, false);
    // The login dialog offers to close the earlier session next time.
    settings.ShowPriorSessionCheck = true;
    mView.ShowException(QStringLiteral("Login Failed"),
                        QStringLiteral("User already logged in. Please close the prior session."), OneText(error));
    return TDELoginResult::PriorSession;
  } catch (const std::exception& error) {
    SetSession(TDESessionState::LoggedOut);
    mView.SetStatus(kWelcome, false);
    settings.ShowPriorSessionCheck = false;
    mView.ShowException(QStringLiteral("Login Failed"), QStringLiteral("Failed to login user. "), OneText(error));
    return TDELoginResult::Failed;
  }
}

void TDERecordController::OfferToReplaceHeldSettings() {
  if (!mCore.SettingsFileHeld()) return;
  // Yes writes over what the user had: a stray Enter must not.
  if (!mView.Ask(QStringLiteral("The settings file %1 could not be read when the program started, so the settings of "
                                "this session are not being saved.\n\nReplace it with the settings of this login? A copy "
                                "of the unreadable file is kept beside it, named Settings.xml.unreadable.")
                     .arg(DESettingsFileName()),
                 true))
    return;
  try {
    mCore.ReleaseSettingsFile();
  } catch (const std::exception& error) {
    mView.ShowError(QString(), &error);
  }
}

void TDERecordController::SaveSettingsOrWarn() {
  try {
    mCore.SaveSettings();
  } catch (const std::exception& error) {
    // The session needs no settings file: an unwritable folder costs only
    // what the next start would have read back.
    WarnLocalFiles(QStringLiteral("The settings could not be saved, so the next start will not remember this login."),
                   DEPlainCause(error));
  }
}

void TDERecordController::WarnLocalFiles(const QString& aWhat, const QString& aCause) {
  if (std::exchange(mLocalFilesWarned, true)) return;
  mView.ShowWarning(
      aWhat + QStringLiteral(" You can go on working: records are opened and saved on the server as usual.\n\n") +
      aCause +
      QStringLiteral("\n\nWhile the folder %1 cannot be written, this computer keeps no settings, no status log and no "
                     "copies of the records you send. This is said once in this session.")
          .arg(DEUserDataPath()));
}

void TDERecordController::TellUnsettledRecords() {
  const QStringList files = RecoverUnsettledRecords();
  if (files.isEmpty()) return;
  const QString what =
      files.size() == 1
          ? QStringLiteral("When the program ended last time, a record was being sent and the server had not answered, "
                           "so it is not known whether the server stored it. What was sent is kept in this file:")
          : QStringLiteral("When the program ended last time, %1 records were being sent and the server had not "
                           "answered, so it is not known whether the server stored them. What was sent is kept in "
                           "these files:")
                .arg(files.size());
  mView.ShowNote(what + QStringLiteral("\n\n") + files.join(QLatin1Char('\n')) +
                 QStringLiteral("\n\nAfter you log in, open the record to see what the server holds; the file holds "
                                "what was typed."));
}

bool TDERecordController::Logout() {
  try {
    mCore.LogoutUser();
  } catch (const std::exception& error) {
    // The session stays; the user is back at the record chooser.
    mView.ShowError(QString(), &error);
    return false;
  }
  mFlow.Reset();
  mView.SetStatus(kWelcome, false);
  SetSession(TDESessionState::LoggedOut);
  return true;
}

// ---- loading a record ----

QString TDERecordController::DefinitionXML(bool aIndent) const {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  const TqvXmlNode root = TqvXmlDom::addNode(document.AsNode(), QStringLiteral("qvroot"));
  mCore.DEDef()->SaveToXML(root, true);
  return TqvXmlDom::NodeXML(root, aIndent);
}

namespace {

void UnloadField(ThvDEEntryField& aEntryField, QStringList& aErrors) {
  ThvDEEntryFieldExpr* field = aEntryField.AsExprField();
  if (!field || field->OnlyRead() || !field->ExpressionValue()) return;
  try {
    field->UnloadToDBValue();
  } catch (const std::exception& error) {
    aErrors.append(field->Name() + QStringLiteral(": ") + OneText(error));
  }
}

}  // namespace

void TDERecordController::UnloadUpdateLocs(QStringList& aErrors) const {
  if (!mCore.DEDef()) return;
  const ThvDELocs& locs = mCore.DEDef()->UpdateLocs();
  for (int i = 0; i < locs.Count(); ++i) {
    const ThvDEUniqueFields& keys = locs.getUpdateLoc(i)->UniqueFields();
    for (int k = 0; k < keys.Count(); ++k) UnloadField(*keys.getEntryField(k), aErrors);
  }
}

void TDERecordController::UnloadEntryFields(QStringList& aErrors) const {
  if (!mCore.DEDef()) return;
  const ThvDEEntryFields& fields = mCore.DEDef()->EntryFields();
  for (int i = 0; i < fields.Count(); ++i) UnloadField(*fields.getEntryField(i), aErrors);
}

TDEOpenResult TDERecordController::OpenRecord(bool aNew) {
  if (!mCore.DEDef()) {
    mView.SetStatus(QStringLiteral("Ready"), false);
    return TDEOpenResult::NotOpened;
  }
  QStringList errors;
  UnloadUpdateLocs(errors);
  if (!errors.isEmpty()) {
    mView.ShowException(QStringLiteral("Failed to Unload Update Locs"),
                        QStringLiteral("An error occured while attempting to unload the UpdateLocs."),
                        errors.join(QLatin1Char('\n')));
    return TDEOpenResult::NotOpened;
  }
  QString xml = DefinitionXML(false);
  mView.SetStatus(QStringLiteral("Loading Record..."), true);
  mFlow.BeginLoad();
  // A failed load leaves nothing that may be sent.
  const auto loadFailed = [this](const QString& aError) {
    mFlow.LoadFailed(aError);
    mView.ShowException(QStringLiteral("Load Record Failed"), QStringLiteral("Failed to load Data Entry Record."), aError);
    return TDEOpenResult::LoadFailed;
  };
  TqvXmlDocument document = TqvXmlDom::createDocument();
  try {
    QString error;
    if (!mCore.Rest()->LoadDERecord(mCore.Handle(), mCore.Settings().UserGroup, mCore.Settings().User, xml, error))
      return loadFailed(error);
    document = DEResultDocument(xml, QStringLiteral("LoadDERecord"), QStringLiteral("DEDefinition"));
    mCore.DEDef()->LoadFromXML(document.DocumentElement(), true);
  } catch (const std::exception& error) {
    return loadFailed(OneText(error));
  }
  const bool exists = mCore.DEDef()->General().AsLoadedChecksum() != 0;
  const auto abandon = [this] {
    mFlow.LoadAbandoned();
    mView.SetStatus(QStringLiteral("Ready"), false);
    return TDEOpenResult::Abandoned;
  };
  if (aNew && exists) {
    if (!mView.Ask(QStringLiteral("This record already exists in the database. Would you like to edit it?"), false))
      return abandon();
    if (mCore.Settings().InDebug) WriteAsLoaded(document);
  } else if (!aNew && !exists) {
    if (!mView.Ask(QStringLiteral("This record does not exist. Would you like to create a new record?"), false))
      return abandon();
  }
  mFlow.LoadSucceeded(exists);
  return TDEOpenResult::Opened;
}

void TDERecordController::WriteAsLoaded(const TqvXmlDocument& aDocument) const {
  try {
    const QString folder = DEUserDataFolder() + QStringLiteral("/RecordProcessing");
    folders::EnsurePrivateFolder(folder);
    folders::EnsurePrivateFolder(folder + QStringLiteral("/AsLoaded"));
    QString key;
    const ThvDELocs& locs = mCore.DEDef()->UpdateLocs();
    if (locs.Count() > 0 && locs.getUpdateLoc(0)->UniqueFields().Count() > 0)
      key = locs.getUpdateLoc(0)->UniqueFields().getEntryField(0)->DBValue();
    // The key comes from the user: it must name a file in that folder.
    const QString file = folder + QStringLiteral("/AsLoaded/") + CleanFileName(key) + QStringLiteral(".xml");
    TqvXmlDom::Save(aDocument, file, mCore.Settings().FormatXML);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
  } catch (const std::exception&) {
    // A debug copy only.
  }
}

// ---- save, delete, discard ----

bool TDERecordController::PopulatedFieldsStop() {
  mCore.DEDef()->EvaluateDoWrite(mCore.FunctionLists());
  const ThvDELocs& locs = mCore.DEDef()->UpdateLocs();
  const ThvDEEntryFields& fields = mCore.DEDef()->EntryFields();
  for (int i = 0; i < locs.Count(); ++i) {
    const ThvDEUpdateLoc& loc = *locs.getUpdateLoc(i);
    if (loc.DoWrite()) continue;
    TStringList populated;
    for (int f = 0; f < fields.Count(); ++f) {
      const ThvDEEntryField& field = *fields.getEntryField(f);
      if (field.UpdateLocName() == loc.Name() && !field.DBValue().isEmpty())
        populated.Add(field.PromptText() + QLatin1Char(' ') + field.FieldName());
    }
    if (populated.Count() == 0) continue;
    QStringList quoted;
    for (int p = 0; p < populated.Count(); ++p) quoted.append(QLatin1Char('"') + populated.Strings(p) + QLatin1Char('"'));
    mView.ShowException(QStringLiteral("Populated fields cannot be saved."),
                        QStringLiteral("The criteria that triggers writing the %1 record returns false, but one or more %1 "
                                       "fields have been populated.")
                            .arg(loc.Name()),
                        QStringLiteral("The populated fields are: %1.%2Do write Criteria: (%3)")
                            .arg(quoted.join(QLatin1Char(',')), QStringLiteral("\n\n"), loc.DoWriteExpression()));
    return true;
  }
  return false;
}

TDESendResult TDERecordController::Save() {
  if (!mCore.DEDef()) return TDESendResult::Stopped;
  if (!mFlow.CanSave()) {
    mView.ShowError(mFlow.Reason(), nullptr);
    return TDESendResult::Stopped;
  }
  QStringList errors;
  UnloadUpdateLocs(errors);
  UnloadEntryFields(errors);
  // A value its own field's check refuses blocks the save as the focused
  // field's exit check does, whichever field holds it.
  mView.AddRefusedValues(errors);
  if (!errors.isEmpty()) {
    mView.ShowException(QStringLiteral("Error Unloading Edits"),
                        QStringLiteral("The Following errors occured while unloading the edits. You must correct these "
                                       "fields to save."),
                        errors.join(QLatin1Char('\n')));
    mView.SaveErrorsShown(errors);
    return TDESendResult::Stopped;
  }
  try {
    if (PopulatedFieldsStop()) return TDESendResult::Stopped;
    if (!mView.ConfirmValidation()) {
      mView.SetStatus(QStringLiteral("Ready"), false);
      return TDESendResult::Stopped;
    }
  } catch (const std::exception& error) {
    mView.ShowException(QStringLiteral("Error"), QStringLiteral("Error during save record."), OneText(error));
    return TDESendResult::Stopped;
  }
  mFlow.BeginSend(false);
  return Send(false);
}

TDESendResult TDERecordController::Delete() {
  if (!mCore.DEDef()) return TDESendResult::Stopped;
  if (!mFlow.CanDelete()) {
    mView.ShowError(mFlow.Reason(), nullptr);
    return TDESendResult::Stopped;
  }
  if (!mView.Ask(QStringLiteral("Are you sure you want to delete the current record? All information for this record "
                                "will be permanently removed from the database."),
                 true))
    return TDESendResult::Stopped;
  const ThvDELocs& locs = mCore.DEDef()->UpdateLocs();
  for (int i = 0; i < locs.Count(); ++i) locs.getUpdateLoc(i)->SetDoWrite(false);
  mFlow.BeginSend(true);
  return Send(true);
}

TDESendResult TDERecordController::Send(bool aDelete) {
  // The document first. Writing it fails on a value that XML cannot carry
  // (a control character pasted into a field): then nothing is sent and
  // there is no document for the record log (invariant 2 holds, as nothing
  // reached the server).
  QString xml;
  try {
    xml = DefinitionXML(true);
  } catch (const std::exception& error) {
    mFlow.SendFailed();
    mView.ShowException(QStringLiteral("Error"),
                        aDelete ? QStringLiteral("Error during delete record.") : QStringLiteral("Error during save record."),
                        OneText(error));
    return TDESendResult::Failed;
  }
  // Kept before it leaves: a program killed while it waits for the answer
  // leaves the document in the record log's Pending folder, where the next
  // start finds it. A copy that cannot be written does not stop the send
  // (the data folder may be read-only); the log's write at the answer then
  // says so.
  try {
    mPending = std::make_unique<TDERecordLogEntry>(xml, mCore.Settings().FormatXML);
  } catch (const std::exception&) {
    mPending.reset();
  }
  // The call itself never raises (TDERest). A refusal is the server's own
  // answer: nothing was stored, and when the server no longer knows the
  // session, a new login is offered. Anything else (a transport failure, a
  // cut or foreign reply) leaves open whether it was stored.
  QString reply = xml, error;
  if (!mCore.Rest()->SaveDERecord(mCore.Handle(), mCore.Settings().UserGroup, mCore.Settings().User, reply, error)) {
    // No answer is no refusal: the server may have stored it all the same.
    if (!mCore.Rest()->LastCallAnswered()) return SettleLostReply(xml, aDelete, error);
    mFlow.SendFailed();
    LogRecord(xml, TDERecordLog::Fail);
    if (mCore.SessionEnded()) return OfferNewSession(aDelete, error);
    if (aDelete)
      mView.ShowException(QStringLiteral("Delete record failed"), QStringLiteral("Saving blank record failed."), error);
    else
      mView.ShowException(QStringLiteral("Save Record Failed"), QStringLiteral("Failed to save record to database."),
                          error);
    return TDESendResult::Failed;
  }
  LogRecord(xml, TDERecordLog::Success);
  mFlow.SendSucceeded();
  mView.SetStatus(QStringLiteral("Ready"), false);
  mCore.ClearDef();
  return TDESendResult::Sent;
}

TDESendResult TDERecordController::SettleLostReply(const QString& aXML, bool aDelete, const QString& aError) {
  mView.SetStatus(QStringLiteral("Checking what the server holds..."), true);
  std::optional<TDESaveOutcome> outcome;
  QString checkError;
  try {
    QString stored = aXML;
    if (mCore.Rest()->LoadDERecord(mCore.Handle(), mCore.Settings().UserGroup, mCore.Settings().User, stored,
                                   checkError)) {
      TqvXmlDocument sent = TqvXmlDom::createDocument();
      TqvXmlDom::LoadXML(sent, aXML);
      outcome = DESaveOutcome(sent, DEResultDocument(stored, QStringLiteral("LoadDERecord"), QStringLiteral("DEDefinition")));
    }
  } catch (const std::exception& error) {
    checkError = OneText(error);
  }
  mView.SetStatus(QStringLiteral("Ready"), false);
  const QString lost = aDelete ? QStringLiteral("The server's answer to the delete was lost")
                               : QStringLiteral("The server's answer to the save was lost");
  if (outcome == TDESaveOutcome::Stored) {
    LogRecord(aXML, TDERecordLog::Success);
    mFlow.SendSucceeded();
    // Read over the record it speaks of; the chooser follows.
    mView.ShowNote(lost + (aDelete ? QStringLiteral(". The record was checked afterwards: it is deleted.")
                                   : QStringLiteral(". The record was checked afterwards: the server holds it as you "
                                                    "saved it.")));
    mCore.ClearDef();
    return TDESendResult::Sent;
  }
  mFlow.SendFailed();
  const QString title = aDelete ? QStringLiteral("Delete record failed") : QStringLiteral("Save Record Failed");
  QString message;
  if (outcome == TDESaveOutcome::NotStored) {
    LogRecord(aXML, TDERecordLog::Fail);
    message = lost + (aDelete ? QStringLiteral(", and the record is still on the server: it was not deleted. ")
                              : QStringLiteral(", and the server still holds the record as you loaded it: your "
                                               "changes were not saved. "));
    message += aDelete ? QStringLiteral("The record stays open; delete it again if you still mean to.")
                       : QStringLiteral("The record stays open with your values: save it again.");
  } else {
    LogRecord(aXML, TDERecordLog::Unknown);
    message = lost + (outcome == TDESaveOutcome::Changed
                          ? QStringLiteral(", and the record on the server now differs both from what you loaded and "
                                           "from what you sent: someone else may have changed it. ")
                          : QStringLiteral(", and what the server holds could not be checked. "));
    message += QStringLiteral("The record stays open with your values; find out what the server holds before "
                              "sending it again.");
  }
  const QString details = checkError.isEmpty() ? aError : aError + QLatin1Char('\n') + checkError;
  mView.ShowException(title, message, details);
  return TDESendResult::Failed;
}

TDESendResult TDERecordController::OfferNewSession(bool aDelete, const QString& aError) {
  const QString question =
      QStringLiteral("The server has ended your session:\n%1\n\nThe record was not %2 and is still open with your "
                     "values. Log in again and %3 it now?")
          .arg(aError, aDelete ? QStringLiteral("deleted") : QStringLiteral("saved"),
               aDelete ? QStringLiteral("delete") : QStringLiteral("save"));
  // Nothing is being saved while the user decides.
  mView.SetStatus(QStringLiteral("Ready"), false);
  if (!mView.Ask(question, false) || !RenewSession()) return TDESendResult::Failed;
  mFlow.BeginSend(aDelete);
  return Send(aDelete);
}

bool TDERecordController::RenewSession() {
  TDESettings& settings = mCore.Settings();
  while (mView.AskLogin()) {
    mView.SetStatus(QStringLiteral("Logging into server..."), true);
    try {
      mCore.RenewSession();
      settings.ShowPriorSessionCheck = false;
      settings.ClosePriorSession = false;
      mView.SetStatus(QStringLiteral("Ready"), false);
      return true;
    } catch (const EPriorSession& error) {
      settings.ShowPriorSessionCheck = true;
      mView.ShowException(QStringLiteral("Login Failed"),
                          QStringLiteral("User already logged in. Please close the prior session."), OneText(error));
    } catch (const std::exception& error) {
      mView.ShowException(QStringLiteral("Login Failed"), QStringLiteral("Failed to login user. "), OneText(error));
    }
  }
  return false;
}

bool TDERecordController::Discard() {
  if (!mView.Ask(QStringLiteral("Are you sure you want to discard changes to this record?"), true)) return false;
  if (mFlow.CanDiscard())
    mFlow.Discard();
  else
    mFlow.Reset();
  mCore.ClearDef();
  return true;
}

// ---- the record log ----

void TDERecordController::LogRecord(const QString& aXML, TDERecordLog aLog) {
  const std::unique_ptr<TDERecordLogEntry> pending = std::move(mPending);
  const bool indent = mCore.Settings().FormatXML;
  try {
    if (pending) {
      try {
        pending->Settle(aLog);
        return;
      } catch (const std::exception&) {
        // Written anew below; the copy in Pending goes once that worked.
      }
    }
    WriteRecordLog(aXML, indent, aLog);
    if (pending) QFile::remove(pending->FileName());
  } catch (const std::exception& error) {
    // A copy left in Pending would be named at the next start as a record
    // whose fate is unknown: for a stored one that is false (the user is
    // told below), for any other it keeps what was typed.
    if (pending && aLog == TDERecordLog::Success) QFile::remove(pending->FileName());
    WarnLocalFiles(aLog == TDERecordLog::Success
                       ? QStringLiteral("The record is saved on the server, but its copy in the record log on this "
                                        "computer could not be written.")
                       : QStringLiteral("The copy of the record in the record log on this computer could not be "
                                        "written."),
                   DEPlainCause(error));
  }
}

QString DEPlainCause(const std::exception& aException) {
  // Innermost cause first, one "Class: text" entry per line.
  const QString chain = ExceptionSimpleFormat(&aException, false).trimmed();
  const QString innermost = chain.section(QStringLiteral("\r\n"), 0, 0).trimmed();
  static const QRegularExpression className(QStringLiteral("^[A-Z][A-Za-z0-9_]*: "));
  const QString text = dynamic_cast<const EqvException*>(&aException) ? QString(innermost).remove(className) : chain;
  return text.isEmpty() ? chain : text;
}
