// Every Yes/No question hvEntryDesk asks, with the answer Enter gives. A
// question whose Yes throws work away, writes over what the user had or
// risks the stored records answers No to Enter; one whose Yes only goes on
// (opens, logs in again) answers Yes. The questions are reached through the
// real windows against the fake server and each is answered as Enter does;
// a question the table does not name fails the test, so a new one must be
// given its answer here.

#include "DEMainFormFixture.h"

#include <dataentry/DECore.h>
#include <dataentry/ui/ValidationRulesFormU.h>

#include <platform/gui/ScriptedPrompts.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <tests/support/QtPrinters.h>

namespace {

using detest::FillLogin;
using fakeserver::TRecordedRequest;

struct TQuestion {
  const char* Name;
  QString Text;       // part of the question
  TMsgDlgBtn Enter;   // the button Enter chooses
};

// In the order the walk below meets them.
const TQuestion kQuestions[] = {
    {"a server newer than this client", QStringLiteral("Proceed with outdated version?"), mbNo},
    {"replace a settings file that could not be read",
     QStringLiteral("could not be read when the program started, so the settings of this session are not being saved"),
     mbNo},
    {"New on a key that exists", QStringLiteral("This record already exists in the database. Would you like to edit it?"),
     mbYes},
    {"paste over the typed fields",
     QStringLiteral("Would you like to paste the record in the clipboard, overwriting any currently entered fields?"),
     mbNo},
    {"delete the record", QStringLiteral("Are you sure you want to delete the current record?"), mbNo},
    {"discard the changes", QStringLiteral("Are you sure you want to discard changes to this record?"), mbNo},
    {"close with a record open", QStringLiteral("Closing the application now will lose any unsaved information."), mbNo},
    {"revert the rule editor", QStringLiteral("Are you sure you want to discard all changes ?"), mbNo},
    {"log in again after the session ended", QStringLiteral("The server has ended your session"), mbYes},
    {"Edit on a key that does not exist",
     QStringLiteral("This record does not exist. Would you like to create a new record?"), mbYes},
};

class DEQuestionsTest : public detest::TMainFormFixture {};

TEST_F(DEQuestionsTest, EveryQuestionWithTheAnswerEnterGives) {
  // Every question is answered as Enter answers it.
  std::vector<TScriptedAnswer> script;
  for (const TQuestion& question : kQuestions) script.push_back({question.Text, mrNone, {}, true});
  TScriptedPromptService prompts(script);
  TScopedPromptService scope(prompts);

  // The login dialog alone, against a server that expects a newer client:
  // Enter leaves Login disabled.
  mServer->SetRawHandler([](const TRecordedRequest& aRequest, fakeserver::TRawReply& aReply) {
    if (aRequest.Function != QStringLiteral("VersionNHExt")) return false;
    aReply.ContentType = QStringLiteral("text/xml");
    aReply.Body = QByteArrayLiteral("<qvroot><Response><Error/><Version>2.0.4.0</Version></Response></qvroot>");
    return true;
  });
  {
    TDESettings settings;
    settings.HVOPath = mServer->BaseURL();
    TLoginForm login;
    login.LoadEdits(settings);
    EXPECT_FALSE(login.LoginBut->isEnabled());
  }
  mServer->SetRawHandler({});

  // The window, in design mode, with a settings file that cannot be read.
  TDESettings demo;
  demo.HVOPath = mServer->BaseURL();
  demo.UserGroup = detest::kGroup;
  demo.User = detest::kLogin;
  demo.EncryptionKey = detest::kEncryptionKey;
  demo.InDesignMode = true;
  SaveDESettingsFile(demo, mHvdeml);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(DESettingsFileName()).path()));
  {
    QFile unreadable(DESettingsFileName());
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("<qvroot><DESettings>");
  }
  int loginShown = 0, chooserShown = 0;
  RunForms([&](QDialog& aDialog) -> int {
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown <= 2 ? FillLogin(aDialog) : int(QDialog::Rejected);
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      const int step = chooserShown++;
      if (step > 1) return nrLogout;
      chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"))
          ->setText(step == 0 ? QStringLiteral("2024-000101") : QStringLiteral("2099-000001"));
      return step == 0 ? nrNew : nrEdit;
    }
    return int(QDialog::Accepted);
  });
  TMainForm form;
  Start(form);
  // Enter kept the unreadable file; Enter opened the record that exists.
  EXPECT_EQ(QFile(DESettingsFileName()).size(), qint64(20));
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  auto* officer = form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"));
  ASSERT_NE(officer, nullptr);

  // Enter keeps the record and what was typed at every question that would
  // lose it.
  form.uxCopyRecord->click();
  officer->setText(QStringLiteral("Dep. A. Quill"));
  form.uxPasteRecord->click();
  EXPECT_EQ(officer->text(), QStringLiteral("Dep. A. Quill"));
  form.DeleteRecordBut->click();
  form.DiscardRecordBut->click();
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
  form.uxValidationRulesBut->click();
  TValidationRulesForm* editor = form.ValidationRulesForm();
  ASSERT_NE(editor, nullptr);
  const int rules = editor->ValidationRulesLB->count();
  editor->uxDeleteRule->click();
  editor->uxRevert->click();
  EXPECT_EQ(editor->ValidationRulesLB->count(), rules - 1);
  editor->close();

  // Enter logs in again and saves when the server has ended the session,
  // and opens a new record on a key that does not exist.
  {
    TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
    QString error;
    ASSERT_TRUE(rest.Logout(form.Core().Handle(), false, error)) << error.toStdString();
  }
  form.SaveRecordBut->click();
  EXPECT_EQ(loginShown, 2);
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 2);
  EXPECT_EQ(chooserShown, 2);
  EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(form.DiscardRecordBut->text(), QStringLiteral("&Discard Changes"));

  // Each question of the table was asked once, with its Enter answer, and
  // no question was asked that the table does not name.
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(prompts.Remaining(), 0);
  for (const TQuestion& question : kQuestions) {
    SCOPED_TRACE(question.Name);
    int asked = 0;
    for (const TShownPrompt& shown : prompts.Shown()) {
      if (shown.Kind != TShownPrompt::TKind::Question || !shown.Text.contains(question.Text)) continue;
      ++asked;
      EXPECT_EQ(shown.Default, question.Enter) << shown.Text.toStdString();
      EXPECT_EQ(shown.Answer, question.Enter == mbYes ? mrYes : mrNo);
    }
    EXPECT_EQ(asked, 1);
  }
  for (const TShownPrompt& shown : prompts.Shown()) {
    if (shown.Kind != TShownPrompt::TKind::Question) continue;
    bool named = false;
    for (const TQuestion& question : kQuestions) named = named || shown.Text.contains(question.Text);
    EXPECT_TRUE(named) << "a question the table does not name: " << shown.Text.toStdString();
  }
}

}  // namespace
