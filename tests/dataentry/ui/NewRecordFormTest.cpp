// The record chooser's key check: an empty key, a key that does not
// convert to its field's type, or one that breaks the field's limits, is
// refused with a plain message before any server call, whether the user
// clicks Edit or New, and also when the window is asked to load it. Leaving
// the key says the same; keys with Alt never type into it.

#include "DEMainFormFixture.h"

#include <dataentry/DECore.h>
#include <dataentry/hvDEDefinitionExpr.h>

#include <platform/gui/ScriptedPrompts.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

using detest::FillLogin;

class NewRecordFormTest : public detest::TMainFormFixture {};

TEST_F(NewRecordFormTest, AKeyItsFieldRefusesNeverReachesTheServer) {
  UseDefinition(QStringLiteral("Street Inventory"));
  enum class TWay { EditButton, NewButton, LoadAsked };
  struct TCase {
    const char* Name;
    QString Key;
    TWay Way;
    QString Message;  // how the message starts; empty: accepted
  };
  const TCase cases[] = {
      {"letters and dashes in a whole number", QStringLiteral("2024-000140"), TWay::EditButton,
       QStringLiteral("Street id: \"2024-000140\" is not a whole number.")},
      {"a fraction", QStringLiteral("140.5x"), TWay::NewButton, QStringLiteral("Street id: \"140.5x\" is not a whole number.")},
      {"below the minimum", QStringLiteral("0"), TWay::EditButton,
       QStringLiteral("Street id: The value in this field is \"0\".  It must be at least 1.")},
      {"above the maximum", QStringLiteral("100000"), TWay::NewButton,
       QStringLiteral("Street id: The value in this field is \"100000\". It may not be more than")},
      {"asked to load without the button", QStringLiteral("2024-000140"), TWay::LoadAsked,
       QStringLiteral("Street id: \"2024-000140\" is not a whole number.")},
      {"an empty key", QString(), TWay::EditButton, QStringLiteral("Street id: the key has no value.")},
      {"a key of blanks", QStringLiteral("   "), TWay::NewButton, QStringLiteral("Street id: the key has no value.")},
      {"an empty key asked to load", QString(), TWay::LoadAsked, QStringLiteral("Street id: the key has no value.")},
      {"a key in range opens the record", QStringLiteral("101"), TWay::EditButton, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    mServer->ClearRequests();
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    int chooserShown = 0, loginShown = 0;
    int answered = -1;
    bool focusOnKey = false;
    RunForms([&](QDialog& aDialog) -> int {
      if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
      auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
      if (!chooser || ++chooserShown > 1) return chooser ? int(nrLogout) : int(QDialog::Accepted);
      auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("StreetIdEd"));
      EXPECT_NE(key, nullptr);
      if (!key) return nrLogout;
      key->setText(c.Key);
      if (c.Way == TWay::LoadAsked) return nrEdit;
      // The chooser is shown for real so that the refused key can take the focus.
      chooser->show();
      chooser->activateWindow();
      chooser->setResult(0);
      QTest::mouseClick(c.Way == TWay::EditButton ? chooser->EditRecordBut : chooser->NewRecordBut, Qt::LeftButton);
      answered = chooser->result();
      focusOnKey = chooser->focusWidget() == key;
      chooser->hide();
      return answered == 0 ? int(nrLogout) : answered;
    });
    {
      TMainForm form;
      Start(form);
    }
    if (c.Message.isEmpty()) {
      EXPECT_EQ(answered, nrEdit);
      EXPECT_EQ(Count(QStringLiteral("LoadDERecord")), 1);
      EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
      continue;
    }
    EXPECT_EQ(Count(QStringLiteral("LoadDERecord")), 0);
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
    ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(prompts.Shown().front().Text.startsWith(c.Message)) << prompts.Shown().front().Text.toStdString();
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
    if (c.Way != TWay::LoadAsked) {
      // The chooser stays up with the focus in the key.
      EXPECT_EQ(answered, 0);
      EXPECT_TRUE(focusOnKey);
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
  }
}

// Back in the chooser after a failed load, with the key selected: the main
// window's Alt+S, Alt+L and Alt+D (habit after a failed load) do not type
// over the key, while plain letters still do; leaving a key the chooser
// refuses says what Edit Record says, without the main window's advice to
// press Alt-D, and keeps the focus in the key.
TEST_F(NewRecordFormTest, TheChoosersKeyTakesNoAltKeysAndLeavesWithEditRecordsWords) {
  UseDefinition(QStringLiteral("Street Inventory"));
  mServer->SetFault({fakeserver::TFaultKind::ErrorText, QStringLiteral("Transient database error"), 0,
                     QStringLiteral("LoadDERecord")});
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  int chooserShown = 0, loginShown = 0;
  QString afterAltKeys, afterLetter;
  QStringList leaving;
  QList<bool> focusKept;
  // A developer's look at the windows: QV_SCREENSHOT_DIR=/tmp ctest -R NewRecordFormTest.
  const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
  RunForms([&](QDialog& aDialog) -> int {
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
    auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
    if (!chooser) {
      if (!shots.isEmpty() && dynamic_cast<TMessageForm*>(&aDialog)) {
        aDialog.show();
        aDialog.grab().save(shots + QStringLiteral("/chooser-message-%1.png").arg(mMessages.size()));
        aDialog.hide();
      }
      return QDialog::Accepted;
    }
    auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("StreetIdEd"));
    EXPECT_NE(key, nullptr);
    if (!key || ++chooserShown > 2) return nrLogout;
    if (chooserShown == 1) {
      key->setText(QStringLiteral("101"));
      return nrEdit;  // the load fails
    }
    mServer->SetFault({});
    chooser->show();
    chooser->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(chooser));
    if (!shots.isEmpty()) chooser->grab().save(shots + QStringLiteral("/chooser-after-failed-load.png"));
    key->setFocus(Qt::OtherFocusReason);
    key->selectAll();
    for (Qt::Key letter : {Qt::Key_S, Qt::Key_L, Qt::Key_D}) QTest::keyClick(key, letter, Qt::AltModifier);
    afterAltKeys = key->text();
    key->end(false);
    QTest::keyClick(key, Qt::Key_A);
    afterLetter = key->text();
    const int before = static_cast<int>(mMessages.size());
    for (const QString& typed : {QStringLiteral("12a"), QStringLiteral("0")}) {
      key->setText(typed);
      QTest::keyClick(key, Qt::Key_Tab);
      focusKept.append(QApplication::focusWidget() == key);
    }
    leaving = mMessages.mid(before);
    if (!shots.isEmpty()) chooser->grab().save(shots + QStringLiteral("/chooser-after-refused-key.png"));
    chooser->hide();
    return nrLogout;
  });
  {
    TMainForm form;
    Start(form);
  }
  EXPECT_EQ(chooserShown, 2);
  EXPECT_EQ(afterAltKeys, QStringLiteral("101"));
  EXPECT_EQ(afterLetter, QStringLiteral("101a"));
  EXPECT_EQ(leaving, (QStringList{QStringLiteral("Error leaving control: Street id: \"12a\" is not a whole number. | "),
                                  QStringLiteral("Error leaving control: Street id: The value in this field is \"0\".  "
                                                 "It must be at least 1. | ")}));
  EXPECT_EQ(focusKept, (QList<bool>{true, true}));
  EXPECT_EQ(Count(QStringLiteral("LoadDERecord")), 1);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
