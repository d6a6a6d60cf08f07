// The main window when something under an open record goes wrong and the
// clerk must neither be told something false nor lose the typed work: a
// save whose answer is lost after the server stored it, a session that the
// server ends between Edit and Save, and a settings folder that cannot be
// written at login. Everything runs through the real windows against the
// in-process fake server.

#include "DEMainFormFixture.h"

#include <dataentry/DECore.h>
#include <dataentry/ui/DEControl.h>

#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/AtomicFile.h>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <tests/support/QtPrinters.h>

namespace {

using detest::DBValueOf;
using detest::FillLogin;
using fakeserver::TRecordedRequest;

class DERecoveryTest : public detest::TMainFormFixture {
protected:
  // Types aText into the record's distance field as a clerk would, and
  // leaves the field.
  static void TypeDistance(TMainForm& aForm, const QString& aText) {
    auto* distance = aForm.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
    ASSERT_NE(distance, nullptr);
    distance->setFocus();
    distance->selectAll();
    QTest::keyClicks(distance, aText);
    for (const auto& control : aForm.Controls().EntryEditsList())
      if (control->Name() == QStringLiteral("DistanceFeet")) control->ExitControl();
  }
  static QString Distance(TMainForm& aForm) {
    auto* distance = aForm.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
    return distance ? distance->text() : QString();
  }
  static int Logged(const QString& aOutcome) {
    return QDir(DEUserDataFolder() + QStringLiteral("/RecordProcessing/") + aOutcome).entryList(QDir::Files).size();
  }
  // The distance the server holds for the case, read under a session of
  // its own.
  QString StoredDistance(const QString& aCase) {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString handle, error;
    EXPECT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error))
        << error.toStdString();
    QString record = Last(QStringLiteral("LoadDERecord")).Field(QStringLiteral("DEDefinition"));
    EXPECT_TRUE(record.contains(aCase));
    EXPECT_TRUE(rest.LoadDERecord(handle, detest::kGroup, detest::kLogin, record, error)) << error.toStdString();
    rest.Logout(handle, false, error);
    return DBValueOf(record, QStringLiteral("DistanceFeet"));
  }
  static QStringList Notes(const TScriptedPromptService& aPrompts) {
    QStringList notes;
    for (const TShownPrompt& shown : aPrompts.Shown())
      if (shown.Type == TMsgDlgType::mtInformation) notes.append(shown.Text);
    return notes;
  }
};

// A save whose answer never arrives is settled by what the server holds.
// First the answer is a proxy's page and the server never saw the save: the
// clerk is told the changes were not saved, the record stays open with the
// typed value, and the document is logged under Fail. Then the connection
// is cut after the server stored the record: the record is read back, the
// clerk is told it is saved, the document is logged under Success and the
// chooser comes back (a retry would only have met "changed by someone
// else").
TEST_F(DERecoveryTest, ASaveWhoseReplyIsLostIsSettledByWhatTheServerHolds) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  detest::TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  TypeDistance(form, QStringLiteral("2640"));

  mServer->SetFault({fakeserver::TFaultKind::HtmlBody, QString(), 0, QStringLiteral("SaveDERecord")});
  form.SaveRecordBut->click();
  ASSERT_EQ(mMessages.size(), 1);
  EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral(
      "Save Record Failed: The server's answer to the save was lost, and the server still "
      "holds the record as you loaded it: your changes were not saved.")))
      << mMessages.front().toStdString();
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(Distance(form), QStringLiteral("2640"));
  EXPECT_FALSE(form.CanClose());
  EXPECT_EQ(Logged(QStringLiteral("Fail")), 1);
  EXPECT_EQ(Logged(QStringLiteral("Success")), 0);
  EXPECT_EQ(StoredDistance(QStringLiteral("2024-000101")), QStringLiteral("40"));
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("lost-reply-not-saved.png")); !shot.isEmpty())
    form.grab().save(shot);

  mServer->SetFault({fakeserver::TFaultKind::ReplyLostAfterStore, QString(), 0, QStringLiteral("SaveDERecord")});
  form.SaveRecordBut->click();
  mServer->SetFault({});
  EXPECT_EQ(mMessages.size(), 1) << mMessages.join(QLatin1Char('\n')).toStdString();
  const QStringList notes = Notes(prompts);
  ASSERT_EQ(notes.size(), 1);
  EXPECT_EQ(notes.front(), QStringLiteral("The server's answer to the save was lost. The "
                                          "record was checked afterwards: the server holds it as you saved it."));
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 2);
  EXPECT_EQ(Logged(QStringLiteral("Success")), 1);
  EXPECT_EQ(Logged(QStringLiteral("Fail")), 1);
  EXPECT_EQ(Logged(QStringLiteral("Unknown")), 0);
  // Back at the chooser (then logged out, the window closed).
  EXPECT_EQ(flow.ChooserShown, 2);
  EXPECT_TRUE(form.CanClose());
  EXPECT_EQ(StoredDistance(QStringLiteral("2024-000101")), QStringLiteral("2640"));
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The server ends the session between Edit and Save. The save offers to log
// in again from the record window; the login dialog comes up for the same
// user, and after it the record, with what was typed, is saved under the new
// session. Before, every retry failed the same way and the only escape was
// Copy, Discard, Logout, Login, Edit, Paste.
TEST_F(DERecoveryTest, ASessionThatEndsUnderAnOpenRecordOffersToLogInAgainAndSaves) {
  TScriptedPromptService prompts({{QStringLiteral("The server has ended your session"), mrNone, {}, true}});
  TScopedPromptService scope(prompts);
  int loginShown = 0, chooserShown = 0;
  QString keyAtSecondLogin;
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
      ++loginShown;
      if (loginShown == 2) keyAtSecondLogin = login->LoginEd->text();
      // The first login and the new session log in; the login after the
      // logout is cancelled, which closes the window.
      return loginShown <= 2 ? FillLogin(aDialog) : int(QDialog::Rejected);
    }
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      if (++chooserShown > 1) return nrLogout;
      chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"))->setText(QStringLiteral("2024-000101"));
      return nrEdit;
    }
    return int(QDialog::Accepted);
  });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  TypeDistance(form, QStringLiteral("2640"));
  const QString oldHandle = form.Core().Handle();
  {
    // The server forgets the session (as when it expires).
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString error;
    ASSERT_TRUE(rest.Logout(oldHandle, false, error)) << error.toStdString();
  }

  form.SaveRecordBut->click();
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_TRUE(prompts.Shown().front().Text.contains(QStringLiteral("Invalid session handle. Please log in again.")))
      << prompts.Shown().front().Text.toStdString();
  EXPECT_EQ(prompts.Remaining(), 0);
  EXPECT_EQ(loginShown, 3);
  EXPECT_EQ(keyAtSecondLogin, detest::kLogin);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 2);
  const TRecordedRequest retry = Last(QStringLiteral("SaveDERecord"));
  EXPECT_NE(retry.Field(QStringLiteral("Handle")), oldHandle);
  EXPECT_EQ(DBValueOf(retry.Field(QStringLiteral("DEDefinition")), QStringLiteral("DistanceFeet")),
            QStringLiteral("2640"));
  // The refused save is logged as failed, the one after the new login as
  // saved; then the chooser, the logout and the closed window.
  EXPECT_EQ(Logged(QStringLiteral("Fail")), 1);
  EXPECT_EQ(Logged(QStringLiteral("Success")), 1);
  EXPECT_EQ(chooserShown, 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(StoredDistance(QStringLiteral("2024-000101")), QStringLiteral("2640"));
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The new login under an open record must be the record's own user: a
// different login is refused with a message naming whose record it is, and
// the record stays open, unsent, for the right user's login.
TEST_F(DERecoveryTest, ANewLoginAsSomeoneElseIsRefusedAndTheRecordStays) {
  TScriptedPromptService prompts({{QStringLiteral("The server has ended your session"), mrYes}});
  TScopedPromptService scope(prompts);
  int loginShown = 0;
  detest::TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
      if (++loginShown == 1) return FillLogin(aDialog);
      if (loginShown > 2) return int(QDialog::Rejected);
      login->LoginEd->setText(QStringLiteral("asmith"));
      return FillLogin(aDialog);
    }
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  TypeDistance(form, QStringLiteral("2640"));
  {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString error;
    ASSERT_TRUE(rest.Logout(form.Core().Handle(), false, error)) << error.toStdString();
  }
  const int logins = Count(QStringLiteral("Login"));
  form.SaveRecordBut->click();
  EXPECT_EQ(loginShown, 2);
  EXPECT_EQ(Count(QStringLiteral("Login")), logins);
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  EXPECT_TRUE(prompts.Texts().join(QLatin1Char('\n')).contains(
      QStringLiteral("The open record belongs to jdoe of Velmor County on %1. Log in again as that user to save it.")
          .arg(mServer->BaseURL())))
      << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(Distance(form), QStringLiteral("2640"));
  EXPECT_EQ(form.Core().Settings().User, detest::kLogin);
  EXPECT_FALSE(form.CanClose());
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The settings folder cannot be written (the rename of Settings.xml fails,
// as it does for any user, root included, on a read-only folder): login
// goes on without saving the settings, with one plain warning for the whole
// run, not one at each login; closing the window says nothing more.
TEST_F(DERecoveryTest, AnUnwritableSettingsFolderCostsOneWarningAndNoLogin) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  const QString settingsFile = DESettingsFileName();
  int refusedWrites = 0;
  SetAtomicWriteFaultForTesting([&](const QString& aFileName) {
    const bool refuse = QFileInfo(aFileName).fileName() == QFileInfo(settingsFile).fileName();
    refusedWrites += refuse ? 1 : 0;
    return refuse;
  });
  int loginShown = 0, chooserShown = 0;
  RunForms([&](QDialog& aDialog) -> int {
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown <= 2 ? FillLogin(aDialog) : int(QDialog::Rejected);
    if (dynamic_cast<TNewRecordForm*>(&aDialog)) {
      ++chooserShown;
      return nrLogout;
    }
    return int(QDialog::Accepted);
  });
  {
    TMainForm form;
    Start(form);
    EXPECT_FALSE(form.isVisible());
  }
  SetAtomicWriteFaultForTesting({});
  // Two logins, each reaching the record chooser.
  EXPECT_EQ(Count(QStringLiteral("Login")), 2);
  EXPECT_EQ(chooserShown, 2);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  const QStringList texts = prompts.Texts();
  ASSERT_EQ(texts.size(), 1) << texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(texts.front().startsWith(QStringLiteral("The settings could not be saved, so the next start will not "
                                                      "remember this login. You can go on working")))
      << texts.front().toStdString();
  EXPECT_TRUE(texts.front().contains(QStringLiteral("Settings.xml"))) << texts.front().toStdString();
  EXPECT_EQ(prompts.Shown().front().Buttons, TMsgDlgButtons(mbOK));
  // Each login and the closing tried; nothing was written.
  EXPECT_EQ(refusedWrites, 3);
  EXPECT_FALSE(QFileInfo::exists(settingsFile));
}

}  // namespace
