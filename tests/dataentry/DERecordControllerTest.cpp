// The record workflow without a window: a view that answers the
// controller's questions from a script, a session core and the in-process
// fake server over the sample data set, whose fault options make one call
// fail. Each case walks to a state, sends one event and checks the next
// state, the actions allowed there, the server calls and the record log.

#include <dataentry/DERecordController.h>

#include "DEFakeFields.h"
#include "DataEntryTestSupport.h"

#include <dataentry/DECore.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/hvDEDefinitionExpr.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLogFile.h>
#include <platform/rtl/AtomicFile.h>
#include <testing/fakeserver/FakeServer.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TFault;
using fakeserver::TFaultKind;

// Records what the controller shows and answers from its fields.
class TScriptedView : public TDERecordView {
public:
  void StateChanged() override { ++Changes; }
  QString SetStatus(const QString& aMessage, bool) override { return std::exchange(Status, aMessage); }
  void ShowException(const QString& aTitle, const QString& aMessage, const QString& aDetails) override {
    Shown.append(aTitle + QStringLiteral(": ") + aMessage + QStringLiteral(" | ") + aDetails);
  }
  void ShowError(const QString& aMessage, const std::exception* aCause) override {
    Shown.append(aCause ? aMessage + ExceptionSimpleFormat(aCause, false) : aMessage);
  }
  bool Ask(const QString& aQuestion, bool aDefaultNo) override {
    Questions.append(aQuestion);
    DefaultNo.append(aDefaultNo);
    return Yes;
  }
  void AddRefusedValues(QStringList& aErrors) override { aErrors.append(RefusedValues); }
  void SaveErrorsShown(const QStringList& aErrors) override { Listed = aErrors; }
  bool ConfirmValidation() override { return ValidationAgrees; }
  void ShowNote(const QString& aMessage) override { Notes.append(aMessage); }
  bool AskLogin() override {
    ++LoginsAsked;
    return LogInAgain;
  }

  bool Yes = true;
  bool LogInAgain = false;
  int LoginsAsked = 0;
  bool ValidationAgrees = true;
  QStringList RefusedValues;
  int Changes = 0;
  QString Status;
  QStringList Shown, Questions, Listed, Notes;
  QList<bool> DefaultNo;
};

enum class TEvent {
  Login,
  LoginRefused,  // the server refuses the login
  OpenExisting,  // Edit on 2024-000101
  OpenFailing,   // Edit on 2024-000101 with LoadDERecord failing
  OpenNewOnExisting,
  OpenMissing,   // Edit on a key the server does not hold
  Save,
  SaveRefusedByServer,
  SaveRefusedValue,     // a control refuses its value
  SaveValidationNo,     // the validation prompt says No
  Delete,
  Discard,
  Logout,
  LogoutRefused,
};

using TActions = std::set<TDERecordAction>;
const TActions kChooser{TDERecordAction::Logout, TDERecordAction::Load};
const TActions kOpenExisting{TDERecordAction::Save, TDERecordAction::Delete, TDERecordAction::Discard};
const TActions kOpenNew{TDERecordAction::Save, TDERecordAction::Discard};

class DERecordControllerTest : public ::testing::Test {
public:
  static void SetUpTestSuite() { sFacade = std::make_unique<detest::TEncryptionFacade>(); }
  static void TearDownTestSuite() { sFacade.reset(); }

  void SetUp() override {
    ThvDEEntryFieldFactory::RegisterDefaultEntryField(QStringLiteral("TFakeField"), [](TqvExprEnvironmentBase* aEnvironment) {
      return std::make_unique<detest::TFakeField>(aEnvironment);
    });
    gLogFile = std::make_unique<TqvLogFile>();
    gLogFile->SetLogFilePath(testenv::NewFolder(QStringLiteral("logs")), slDetail);
    QDir(DEUserDataFolder()).removeRecursively();
    StartServer(detest::SampleFolder());
  }
  void TearDown() override {
    mController.reset();
    mCore.reset();
    mServer.reset();
    gLogFile.reset();
    FinalizeEntryFieldFactory();
  }

  void StartServer(const QString& aDataFolder) {
    mController.reset();
    mCore.reset();
    mServer.reset();
    fakeserver::TFakeServerOptions options;
    options.DataFolder = aDataFolder;
    mServer = std::make_unique<TFakeServer>(options);
    mServer->Start();
    mCore = std::make_unique<TDECore>();
    TDESettings& settings = mCore->Settings();
    settings.HVOPath = mServer->BaseURL();
    settings.UserGroup = detest::kGroup;
    settings.User = detest::kLogin;
    settings.Password = detest::kPassword;
    settings.EncryptionKey = detest::kEncryptionKey;
    mController = std::make_unique<TDERecordController>(*mCore, mView);
  }

  // The chooser's part: the definition of the session, the key typed.
  void ChooseKey(const QString& aKey) {
    ASSERT_TRUE(mCore->VerifyDataEntryDefinitionExists());
    mCore->LoadDef();
    mCore->DEDef()->UpdateLocs().getUpdateLoc(0)->UniqueFields().getEntryField(0)->SetDBValue(aKey);
  }

  void Fail(const QString& aFunction) {
    mServer->SetFault({TFaultKind::ErrorText, QStringLiteral("Transient database error"), 0, aFunction});
  }

  void Send(TEvent aEvent) {
    mView.Yes = true;
    mView.ValidationAgrees = true;
    mView.RefusedValues.clear();
    switch (aEvent) {
      case TEvent::Login: mController->Login(); break;
      case TEvent::LoginRefused:
        Fail(QStringLiteral("Login"));
        mController->Login();
        break;
      case TEvent::OpenExisting:
        ChooseKey(QStringLiteral("2024-000101"));
        mController->OpenRecord(false);
        break;
      case TEvent::OpenFailing:
        ChooseKey(QStringLiteral("2024-000101"));
        Fail(QStringLiteral("LoadDERecord"));
        mController->OpenRecord(false);
        break;
      case TEvent::OpenNewOnExisting:
        ChooseKey(QStringLiteral("2024-000101"));
        mView.Yes = false;
        mController->OpenRecord(true);
        break;
      case TEvent::OpenMissing:
        ChooseKey(QStringLiteral("2024-999999"));
        mController->OpenRecord(false);
        break;
      case TEvent::Save: mController->Save(); break;
      case TEvent::SaveRefusedByServer:
        Fail(QStringLiteral("SaveDERecord"));
        mController->Save();
        break;
      case TEvent::SaveRefusedValue:
        mView.RefusedValues = QStringList{QStringLiteral("Severity: It may not be more than 5")};
        mController->Save();
        break;
      case TEvent::SaveValidationNo:
        mView.ValidationAgrees = false;
        mController->Save();
        break;
      case TEvent::Delete: mController->Delete(); break;
      case TEvent::Discard: mController->Discard(); break;
      case TEvent::Logout: mController->Logout(); break;
      case TEvent::LogoutRefused:
        Fail(QStringLiteral("Logout"));
        mController->Logout();
        break;
    }
    mServer->SetFault({});
  }

  int Count(const QString& aFunction) const {
    int count = 0;
    for (const auto& request : mServer->Requests()) count += request.Function == aFunction ? 1 : 0;
    return count;
  }
  static int Logged(const QString& aOutcome) {
    return QDir(DEUserDataFolder() + QStringLiteral("/RecordProcessing/") + aOutcome)
        .entryList(QDir::Files)
        .size();
  }
  TActions Allowed() const {
    TActions allowed;
    for (TDERecordAction action : {TDERecordAction::Login, TDERecordAction::Logout, TDERecordAction::Load,
                                   TDERecordAction::Save, TDERecordAction::Delete, TDERecordAction::Discard})
      if (mController->Allowed(action)) allowed.insert(action);
    return allowed;
  }

  static inline std::unique_ptr<detest::TEncryptionFacade> sFacade;
  std::unique_ptr<TFakeServer> mServer;
  std::unique_ptr<TDECore> mCore;
  TScriptedView mView;
  std::unique_ptr<TDERecordController> mController;
};

// State x event -> next state, allowed actions, what reached the server
// and the record log.
TEST_F(DERecordControllerTest, StateTable) {
  struct TCase {
    const char* Name;
    std::vector<TEvent> Before;
    TEvent Event;
    TDESessionState Session;
    TDERecordState State;
    TActions Allowed;
    int Saves;                  // SaveDERecord calls made by the event
    int Success, Fail;          // record log files after the event
  };
  using E = TEvent;
  using S = TDERecordState;
  const TDESessionState in = TDESessionState::LoggedIn, out = TDESessionState::LoggedOut;
  const TCase cases[] = {
      {"a login opens the chooser", {}, E::Login, in, S::NoRecord, kChooser, 0, 0, 0},
      {"a refused login stays logged out", {}, E::LoginRefused, out, S::NoRecord, {TDERecordAction::Login}, 0, 0, 0},
      {"an existing record opens", {E::Login}, E::OpenExisting, in, S::Loaded, kOpenExisting, 0, 0, 0},
      {"a failed load allows neither Save nor Delete", {E::Login}, E::OpenFailing, in, S::LoadFailed, kChooser, 0, 0, 0},
      {"after a failed load Save sends nothing", {E::Login, E::OpenFailing}, E::Save, in, S::LoadFailed, kChooser, 0, 0, 0},
      {"after a failed load Delete sends nothing", {E::Login, E::OpenFailing}, E::Delete, in, S::LoadFailed, kChooser, 0,
       0, 0},
      {"after a failed load the key loads again", {E::Login, E::OpenFailing}, E::OpenExisting, in, S::Loaded,
       kOpenExisting, 0, 0, 0},
      {"New on an existing key answered No opens nothing", {E::Login}, E::OpenNewOnExisting, in, S::NoRecord, kChooser,
       0, 0, 0},
      {"a missing key opens a new record with nothing to delete", {E::Login}, E::OpenMissing, in, S::Loaded, kOpenNew, 0,
       0, 0},
      {"a save sends and closes the record", {E::Login, E::OpenExisting}, E::Save, in, S::NoRecord, kChooser, 1, 1, 0},
      {"a save the server refuses keeps the record open", {E::Login, E::OpenExisting}, E::SaveRefusedByServer, in,
       S::Loaded, kOpenExisting, 1, 0, 1},
      {"a value a control refuses stops the save", {E::Login, E::OpenExisting}, E::SaveRefusedValue, in, S::Loaded,
       kOpenExisting, 0, 0, 0},
      {"the validation prompt's No stops the save", {E::Login, E::OpenExisting}, E::SaveValidationNo, in, S::Loaded,
       kOpenExisting, 0, 0, 0},
      {"a delete sends and closes the record", {E::Login, E::OpenExisting}, E::Delete, in, S::NoRecord, kChooser, 1, 1, 0},
      {"a new record cannot be deleted", {E::Login, E::OpenMissing}, E::Delete, in, S::Loaded, kOpenNew, 0, 0, 0},
      {"a discard closes the record unsent", {E::Login, E::OpenExisting}, E::Discard, in, S::NoRecord, kChooser, 0, 0, 0},
      {"a logout returns to the login", {E::Login}, E::Logout, out, S::NoRecord, {TDERecordAction::Login}, 0, 0, 0},
      {"a refused logout keeps the session", {E::Login}, E::LogoutRefused, in, S::NoRecord, kChooser, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    for (TEvent event : c.Before) Send(event);
    const int savesBefore = Count(QStringLiteral("SaveDERecord"));
    const int changesBefore = mView.Changes;
    const TDERecordState stateBefore = mController->State();
    Send(c.Event);
    EXPECT_EQ(mController->Session(), c.Session) << SessionStateName(mController->Session()).toStdString();
    EXPECT_EQ(mController->State(), c.State) << RecordStateName(mController->State()).toStdString();
    EXPECT_EQ(Allowed(), c.Allowed);
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")) - savesBefore, c.Saves);
    EXPECT_EQ(Logged(QStringLiteral("Success")), c.Success);
    EXPECT_EQ(Logged(QStringLiteral("Fail")), c.Fail);
    // The window hears of every change of state.
    if (mController->State() != stateBefore) {
      EXPECT_GT(mView.Changes, changesBefore);
    }
    // A refusal always has a reason to show.
    EXPECT_EQ(mController->Reason().isEmpty(), mController->CanSave() && mController->CanDelete());
  }
}

// A failed load says why, and the reason stays on Save and Delete; Delete
// and Discard ask with No as the default answer.
TEST_F(DERecordControllerTest, MessagesAndQuestions) {
  Send(TEvent::Login);
  Send(TEvent::OpenFailing);
  ASSERT_FALSE(mView.Shown.isEmpty());
  EXPECT_EQ(mView.Shown.last(),
            QStringLiteral("Load Record Failed: Failed to load Data Entry Record. | Transient database error"));
  EXPECT_TRUE(mController->Reason().contains(QStringLiteral("Transient database error")));
  Send(TEvent::Delete);
  EXPECT_TRUE(mView.Shown.last().startsWith(QStringLiteral("The record could not be loaded")))
      << mView.Shown.last().toStdString();
  EXPECT_TRUE(mView.Questions.isEmpty());

  Send(TEvent::OpenExisting);
  mView.Yes = false;
  EXPECT_EQ(mController->Delete(), TDESendResult::Stopped);
  EXPECT_FALSE(mController->Discard());
  EXPECT_EQ(mController->State(), TDERecordState::Loaded);
  ASSERT_EQ(mView.DefaultNo.size(), 2);
  EXPECT_TRUE(mView.Questions.at(0).startsWith(QStringLiteral("Are you sure you want to delete")));
  EXPECT_EQ(mView.DefaultNo, (QList<bool>{true, true}));
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);

  // A refused value is listed for the window and named in the message.
  Send(TEvent::SaveRefusedValue);
  EXPECT_EQ(mView.Listed, QStringList{QStringLiteral("Severity: It may not be more than 5")});
  EXPECT_TRUE(mView.Shown.last().startsWith(QStringLiteral("Error Unloading Edits: ")));
}

// A reply of many megabytes that carries no result where a document is
// expected (a portal's page wrapped as a server document, a reply cut
// short) says so and names the call, rather than reporting that an empty
// document is empty; nothing is opened.
TEST_F(DERecordControllerTest, AReplyWithoutItsResultSaysSo) {
  const QByteArray padding(10 * 1024 * 1024, 'x');
  // Replies of the functions in aFunctions carry a notice and no result.
  const auto withoutResult = [this, &padding](const QStringList& aFunctions) {
    mServer->SetRawHandler([aFunctions, padding](const fakeserver::TRecordedRequest& aRequest,
                                                 fakeserver::TRawReply& aReply) {
      if (!aFunctions.contains(aRequest.Function)) return false;
      aReply.ContentType = QStringLiteral("text/xml");
      aReply.Body = "<?xml version=\"1.0\"?><qvroot><Response><Error/><Notice>" + padding +
                    "</Notice></Response></qvroot>";
      return true;
    });
  };
  withoutResult({QStringLiteral("LoadLookups"), QStringLiteral("LoadDERecord")});
  EXPECT_EQ(mController->Login(), TDELoginResult::Failed);
  ASSERT_FALSE(mView.Shown.isEmpty());
  EXPECT_EQ(mView.Shown.last(), QStringLiteral("Login Failed: Failed to login user.  | EDERest: The server's reply to "
                                               "LoadLookups is not the one expected: it holds no LookupsList."));

  withoutResult({QStringLiteral("LoadDERecord")});
  // The session the failed login opened is still open on the server.
  mCore->Settings().ClosePriorSession = true;
  ASSERT_EQ(mController->Login(), TDELoginResult::LoggedIn) << mView.Shown.join(u'\n').toStdString();
  ChooseKey(QStringLiteral("2024-000101"));
  EXPECT_EQ(mController->OpenRecord(false), TDEOpenResult::LoadFailed);
  EXPECT_EQ(mController->State(), TDERecordState::LoadFailed);
  EXPECT_EQ(mView.Shown.last(), QStringLiteral("Load Record Failed: Failed to load Data Entry Record. | EDERest: The "
                                               "server's reply to LoadDERecord is not the one expected: it holds no "
                                               "DEDefinition."));
  mServer->SetRawHandler({});
}

// A session of the same user still open elsewhere refuses the login and
// makes the login dialog offer to close it; asked to, the next login
// closes it, and the offer goes away.
TEST_F(DERecordControllerTest, APriorSessionIsOfferedForClosing) {
  TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
  QString handle, error;
  ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
  EXPECT_EQ(mController->Login(), TDELoginResult::PriorSession);
  EXPECT_EQ(mController->Session(), TDESessionState::LoggedOut);
  EXPECT_TRUE(mCore->Settings().ShowPriorSessionCheck);
  ASSERT_FALSE(mView.Shown.isEmpty());
  EXPECT_TRUE(mView.Shown.last().startsWith(
      QStringLiteral("Login Failed: User already logged in. Please close the prior session. | ")))
      << mView.Shown.last().toStdString();
  EXPECT_EQ(mView.Status, QStringLiteral("Welcome to data entry, please log in."));

  mCore->Settings().ClosePriorSession = true;
  EXPECT_EQ(mController->Login(), TDELoginResult::LoggedIn);
  EXPECT_EQ(mController->Session(), TDESessionState::LoggedIn);
  EXPECT_FALSE(mCore->Settings().ShowPriorSessionCheck);
  EXPECT_FALSE(mCore->Settings().ClosePriorSession);
  EXPECT_FALSE(mServer->OpenHandles().contains(handle));
  EXPECT_EQ(mView.Status, QStringLiteral("Ready"));
}

// The failures of a send, each with its own words: a save or delete the
// server refuses keeps the record open and logs the document under Fail; a
// value that XML cannot carry (a control character pasted into a field)
// fails while the document is written, before any call, so nothing is sent
// and there is no document to log. A send whose answer never arrives (an
// HTTP error after the server ran it, a reply cut short, a proxy's page
// instead of the server's) is no refusal: the record is loaded again, and
// what the server holds decides what the user is told and where the
// document is logged.
TEST_F(DERecordControllerTest, FailuresOfTheSend) {
  struct TCase {
    const char* Name;
    bool Delete;
    TFaultKind Fault;  // None: a value XML cannot carry
    QString FaultOn;   // the function that fails; empty: every one
    TDESendResult Result;
    QString Shown;     // how the last message (or the note) starts
    int Saves, Success, Fail, Unknown;
  };
  const QString save = QStringLiteral("SaveDERecord");
  const TDESendResult failed = TDESendResult::Failed, sent = TDESendResult::Sent;
  const TCase cases[] = {
      {"a delete the server refuses", true, TFaultKind::ErrorText, save, failed,
       QStringLiteral("Delete record failed: Saving blank record failed. | Transient database error"), 1, 0, 1, 0},
      {"a save the server refuses", false, TFaultKind::ErrorText, save, failed,
       QStringLiteral("Save Record Failed: Failed to save record to database. | Transient database error"), 1, 0, 1, 0},
      {"a delete answered with an HTTP error after the server ran it", true, TFaultKind::Http500, save, sent,
       QStringLiteral("The server's answer to the delete was lost. The record was checked "
                      "afterwards: it is deleted."),
       1, 1, 0, 0},
      {"a save whose reply is cut after the server stored it", false, TFaultKind::ReplyLostAfterStore, save, sent,
       QStringLiteral("The server's answer to the save was lost. The record was checked "
                      "afterwards: the server holds it as you saved it."),
       1, 1, 0, 0},
      {"a save answered by a proxy's page, never stored", false, TFaultKind::HtmlBody, save, failed,
       QStringLiteral("Save Record Failed: The server's answer to the save was lost, and the "
                      "server still holds the record as you loaded it: your changes were not saved."),
       1, 0, 1, 0},
      {"a delete answered by a proxy's page, never run", true, TFaultKind::HtmlBody, save, failed,
       QStringLiteral("Delete record failed: The server's answer to the delete was lost, and "
                      "the record is still on the server: it was not deleted."),
       1, 0, 1, 0},
      {"a save whose reply is lost and whose record cannot be read again", false, TFaultKind::HtmlBody, QString(),
       failed,
       QStringLiteral("Save Record Failed: The server's answer to the save was lost, and what "
                      "the server holds could not be checked."),
       1, 0, 0, 1},
      {"a save of a value XML cannot carry", false, TFaultKind::None, save, failed,
       QStringLiteral("Error: Error during save record. | "), 0, 0, 0, 0},
      {"a delete of a value XML cannot carry", true, TFaultKind::None, save, failed,
       QStringLiteral("Error: Error during delete record. | "), 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Send(TEvent::Login);
    Send(TEvent::OpenExisting);
    ASSERT_EQ(mController->State(), TDERecordState::Loaded);
    // A value of the user's, so that "stored" and "as loaded" differ.
    if (!c.Delete) mCore->DEDef()->EntryFields().FindEntryField(QStringLiteral("Officer"))->SetDBValue(QStringLiteral("Dep. A. Quill"));
    if (c.Fault != TFaultKind::None)
      mServer->SetFault({c.Fault, QStringLiteral("Transient database error"), 0, c.FaultOn});
    else
      mCore->DEDef()->EntryFields().FindEntryField(QStringLiteral("Officer"))->SetDBValue(QStringLiteral("J\x01Doe"));
    EXPECT_EQ(c.Delete ? mController->Delete() : mController->Save(), c.Result);
    mServer->SetFault({});
    const QStringList shown = c.Result == sent ? mView.Notes : mView.Shown;
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().startsWith(c.Shown)) << shown.last().toStdString();
    if (c.Result == sent) {
      EXPECT_EQ(mController->State(), TDERecordState::NoRecord);
      EXPECT_EQ(mCore->DEDef(), nullptr);
    } else {
      EXPECT_EQ(mController->State(), TDERecordState::Loaded);
      ASSERT_NE(mCore->DEDef(), nullptr);
      if (!c.Delete && c.Fault != TFaultKind::None) {
        EXPECT_EQ(mCore->DEDef()->EntryFields().FindEntryField(QStringLiteral("Officer"))->DBValue(),
                  QStringLiteral("Dep. A. Quill"));
      }
    }
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), c.Saves);
    EXPECT_EQ(Logged(QStringLiteral("Success")), c.Success);
    EXPECT_EQ(Logged(QStringLiteral("Fail")), c.Fail);
    EXPECT_EQ(Logged(QStringLiteral("Unknown")), c.Unknown);
  }
}

// A save refused because the server ended the session asks whether to log
// in again (Enter: Yes). No, or a login dialog left without logging in,
// keeps the record open with its values; a new login sends it again under
// the new handle. A refusal that is not about the session asks nothing.
TEST_F(DERecordControllerTest, AnEndedSessionIsOfferedANewLoginThatSavesTheRecord) {
  Send(TEvent::Login);
  Send(TEvent::OpenExisting);
  ASSERT_EQ(mController->State(), TDERecordState::Loaded);
  Fail(QStringLiteral("SaveDERecord"));
  EXPECT_EQ(mController->Save(), TDESendResult::Failed);
  mServer->SetFault({});
  EXPECT_TRUE(mView.Questions.isEmpty()) << mView.Questions.join(QLatin1Char('\n')).toStdString();

  mCore->DEDef()->EntryFields().FindEntryField(QStringLiteral("Officer"))->SetDBValue(QStringLiteral("Dep. A. Quill"));
  const QString oldHandle = mCore->Handle();
  {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString error;
    ASSERT_TRUE(rest.Logout(oldHandle, false, error)) << error.toStdString();
  }
  mView.Yes = false;
  EXPECT_EQ(mController->Save(), TDESendResult::Failed);
  ASSERT_EQ(mView.Questions.size(), 1);
  EXPECT_TRUE(mView.Questions.last().startsWith(QStringLiteral(
      "The server has ended your session:\nInvalid session handle. Please log in again.\n\nThe record was not saved "
      "and is still open with your values. Log in again and save it now?")))
      << mView.Questions.last().toStdString();
  EXPECT_FALSE(mView.DefaultNo.last());
  EXPECT_EQ(mView.LoginsAsked, 0);
  mView.Yes = true;
  EXPECT_EQ(mController->Save(), TDESendResult::Failed);
  EXPECT_EQ(mView.LoginsAsked, 1);
  EXPECT_EQ(mController->State(), TDERecordState::Loaded);
  ASSERT_NE(mCore->DEDef(), nullptr);
  EXPECT_EQ(mCore->DEDef()->EntryFields().FindEntryField(QStringLiteral("Officer"))->DBValue(),
            QStringLiteral("Dep. A. Quill"));
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 3);

  mView.LogInAgain = true;
  EXPECT_EQ(mController->Save(), TDESendResult::Sent);
  EXPECT_EQ(mView.LoginsAsked, 2);
  EXPECT_EQ(mController->State(), TDERecordState::NoRecord);
  EXPECT_EQ(mController->Session(), TDESessionState::LoggedIn);
  EXPECT_NE(mCore->Handle(), oldHandle);
  EXPECT_TRUE(mServer->OpenHandles().contains(mCore->Handle()));
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 5);
  EXPECT_EQ(mServer->Requests().last().Function, QStringLiteral("SaveDERecord"));
  EXPECT_TRUE(mServer->Requests().last().Field(QStringLiteral("DEDefinition")).contains(QStringLiteral("Dep. A. Quill")));
  EXPECT_EQ(Logged(QStringLiteral("Fail")), 4);
  EXPECT_EQ(Logged(QStringLiteral("Success")), 1);
}

// The record log cannot be written: a file stands where its Success
// folder would be, or the disk is full. The save itself stands, and the
// user is told that the server holds the record and only the local copy is
// missing (it read as a failure, "Failed to log record", and a full disk
// left an empty DERecord.xml). No empty or partial file is left anywhere.
TEST_F(DERecordControllerTest, ARecordLogThatCannotBeWrittenSaysTheServerHoldsTheRecord) {
  for (const bool fullDisk : {false, true}) {
    SCOPED_TRACE(fullDisk ? "a full disk" : "a file in place of the folder");
    TearDown();
    SetUp();
    mView.Shown.clear();
    Send(TEvent::Login);
    Send(TEvent::OpenExisting);
    const QString base = DEUserDataFolder() + QStringLiteral("/RecordProcessing");
    ASSERT_TRUE(QDir().mkpath(base));
    if (fullDisk) {
      SetAtomicFullDiskForTesting([&](const QString& aFileName) { return aFileName.startsWith(base); });
    } else {
      QFile blocker(base + QStringLiteral("/Success"));
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const TDESendResult result = mController->Save();
    SetAtomicFullDiskForTesting({});
    EXPECT_EQ(result, TDESendResult::Sent);
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
    EXPECT_EQ(mController->State(), TDERecordState::NoRecord);
    ASSERT_EQ(mView.Shown.size(), 1) << mView.Shown.join(u'\n').toStdString();
    EXPECT_TRUE(mView.Shown.last().startsWith(
        QStringLiteral("The record is saved on the server, but its copy in the record log on this computer could "
                       "not be written.")))
        << mView.Shown.last().toStdString();
    EXPECT_FALSE(mView.Shown.last().contains(QStringLiteral("Failed"))) << mView.Shown.last().toStdString();
    EXPECT_TRUE(mView.Shown.last().contains(fullDisk ? QStringLiteral("No space left on device")
                                                     : QStringLiteral("Success")))
        << mView.Shown.last().toStdString();
    QDirIterator files(base, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QFileInfo file(files.next());
      if (file.fileName().endsWith(QStringLiteral(".lock"))) continue;
      EXPECT_TRUE(file.fileName() == QStringLiteral("Success") || file.size() > 0) << file.filePath().toStdString();
      // Nothing left in Pending claims that the answer is unknown.
      EXPECT_NE(file.dir().dirName(), QStringLiteral("Pending")) << file.filePath().toStdString();
    }
  }
}

// A key field whose value does not unload stops the load before any call,
// naming the field and the cause.
TEST_F(DERecordControllerTest, AKeyThatDoesNotUnloadStopsTheLoad) {
  Send(TEvent::Login);
  ChooseKey(QStringLiteral("2024-000101"));
  ThvDEEntryField* key = mCore->DEDef()->UpdateLocs().getUpdateLoc(0)->UniqueFields().getEntryField(0);
  key->SetExpression(QStringLiteral("Copy(\"2024-000101\", 1/0, 11)"));
  const TDEFunctionLists lists = mCore->FunctionLists();
  mCore->DEDef()->RegisterUpdateLocs(*lists.UpdateLocFields);
  mCore->DEDef()->ParseUpdateLocs(lists);
  EXPECT_EQ(mController->OpenRecord(false), TDEOpenResult::NotOpened);
  EXPECT_EQ(Count(QStringLiteral("LoadDERecord")), 0);
  EXPECT_EQ(mController->State(), TDERecordState::NoRecord);
  ASSERT_FALSE(mView.Shown.isEmpty());
  EXPECT_TRUE(mView.Shown.last().startsWith(QStringLiteral(
      "Failed to Unload Update Locs: An error occured while attempting to unload the UpdateLocs. | CaseNumber: ")))
      << mView.Shown.last().toStdString();
  EXPECT_TRUE(mView.Shown.last().contains(QStringLiteral("Divide by zero"))) << mView.Shown.last().toStdString();
}

// Delete sends the whole record with every write flag off; the log keeps
// the document sent.
TEST_F(DERecordControllerTest, DeleteSendsEveryWriteFlagOff) {
  Send(TEvent::Login);
  Send(TEvent::OpenExisting);
  Send(TEvent::Delete);
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  QString sent;
  for (const auto& request : mServer->Requests())
    if (request.Function == QStringLiteral("SaveDERecord")) sent = request.Field(QStringLiteral("DEDefinition"));
  EXPECT_TRUE(sent.contains(QStringLiteral("<DoWrite>False</DoWrite>")));
  EXPECT_FALSE(sent.contains(QStringLiteral("<DoWrite>True</DoWrite>")));
  EXPECT_TRUE(sent.contains(QStringLiteral("2024-000101")));
  EXPECT_EQ(mCore->DEDef(), nullptr);
}

// A location whose write condition is false but holds values stops the
// save before any call, naming its fields.
TEST_F(DERecordControllerTest, PopulatedLocationWithFalseConditionStopsSave) {
  const QString folder = testenv::NewFolder(QStringLiteral("sample"));
  const QDir source(detest::SampleFolder());
  QDirIterator files(detest::SampleFolder(), QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString from = files.next();
    const QString to = folder + QLatin1Char('/') + source.relativeFilePath(from);
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_TRUE(QFile::copy(from, to)) << from.toStdString();
  }
  const QString definition = folder + QStringLiteral("/objects/dataentrydefinition/Crash Report.xml");
  QFile file(definition);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(file.readAll());
  file.close();
  ASSERT_TRUE(text.contains(QStringLiteral("<DoWriteExpression>true</DoWriteExpression>")));
  text.replace(QStringLiteral("<DoWriteExpression>true</DoWriteExpression>"),
               QStringLiteral("<DoWriteExpression>false</DoWriteExpression>"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text.toUtf8());
  file.close();
  StartServer(folder);
  Send(TEvent::Login);
  Send(TEvent::OpenExisting);
  ASSERT_EQ(mController->State(), TDERecordState::Loaded);
  EXPECT_EQ(mController->Save(), TDESendResult::Stopped);
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
  EXPECT_EQ(mController->State(), TDERecordState::Loaded);
  ASSERT_FALSE(mView.Shown.isEmpty());
  EXPECT_TRUE(mView.Shown.last().startsWith(QStringLiteral("Populated fields cannot be saved.: The criteria that "
                                                           "triggers writing the Main record returns false")))
      << mView.Shown.last().toStdString();
  EXPECT_TRUE(mView.Shown.last().contains(QStringLiteral("\"Severity * Severity\""))) << mView.Shown.last().toStdString();
}

}  // namespace
