// The login dialog on its own: Enter logs in from the Login page whatever
// page the user came back from; a group's missing or damaged logo and a
// missing server address are told without a box that takes the keys; the
// debug archive's suggested file can be taken as it is even where the
// documents folder does not exist yet.

#include "DEMainFormFixture.h"

#include <dataentry/hvEntryLocalCache.h>
#include <dataentry/ui/DEAltKeys.h>

#include <foundation/qvFiles.h>
#include <platform/gui/ScriptedPrompts.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

// Sets an environment variable for the scope.
class TScopedEnv {
public:
  TScopedEnv(const char* aName, const QString& aValue) : mName(aName), mOld(qgetenv(aName)), mHad(qEnvironmentVariableIsSet(aName)) {
    qputenv(aName, QFile::encodeName(aValue));
  }
  ~TScopedEnv() {
    if (mHad)
      qputenv(mName, mOld);
    else
      qunsetenv(mName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  const char* mName;
  QByteArray mOld;
  bool mHad;
};

// Against the fake server, so that the dialog's version check passes.
class LoginFormTest : public detest::TMainFormFixture {
public:
  TDESettings Settings() const {
    TDESettings settings;
    settings.HVOPath = mServer->BaseURL();
    return settings;
  }
};

// The Advanced page's buttons take the focus on a click; coming back from
// there, Enter must still log in rather than press whatever button the
// focus passed through.
TEST_F(LoginFormTest, EnterLogsInAfterBackToLogin) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings = Settings();
  TLoginForm login;
  login.LoadEdits(settings);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  for (QPushButton* visited : {login.uxAlignParent, login.BackToLoginBut}) {
    login.PageControl1->setCurrentIndex(1);
    visited->setFocus(Qt::MouseFocusReason);
  }
  QTest::mouseClick(login.BackToLoginBut, Qt::LeftButton);
  ASSERT_EQ(login.PageControl1->currentIndex(), 0);
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus, login.PasswordEd);
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_FALSE(login.isVisible());
  EXPECT_EQ(login.result(), QDialog::Accepted);
}

// The dialog is shown again after Exit (the new login under an open
// record): Exit kept the default from its click, and Enter in the password
// box closed the dialog without a login. Each showing starts with the login
// as the default.
TEST_F(LoginFormTest, EnterLogsInAtTheShowingAfterExit) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings = Settings();
  settings.User = detest::kLogin;
  TLoginForm login;
  login.LoadEdits(settings);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  QTest::mouseClick(login.uxExit, Qt::LeftButton);
  ASSERT_FALSE(login.isVisible());
  ASSERT_EQ(login.result(), QDialog::Rejected);

  login.LoadEdits(settings);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  EXPECT_TRUE(login.LoginBut->isDefault());
  EXPECT_FALSE(login.uxExit->isDefault());
  QWidget* focus = QApplication::focusWidget();
  ASSERT_EQ(focus, login.PasswordEd);
  QTest::keyClicks(focus, detest::kPassword);
  QTest::keyClick(focus, Qt::Key_Return);
  EXPECT_FALSE(login.isVisible());
  EXPECT_EQ(login.result(), QDialog::Accepted);
}

// Alt with a letter is a command: Alt+L ticks "Close prior session" and
// leaves the password as it was; Alt+C, which nothing claims, types nothing
// into whichever field has the focus (it replaced the selected password
// with "c"). Ctrl+Alt still types, as some keyboards make characters with it.
TEST_F(LoginFormTest, AltLettersAreCommandsAndNeverTypeIntoAField) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  InstallAltCharacterGuard(*QCoreApplication::instance());  // as the program's start does
  TDESettings settings = Settings();
  settings.ShowPriorSessionCheck = true;  // a session of this user is still open
  TLoginForm login;
  login.LoadEdits(settings);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  for (QLineEdit* field : {login.PasswordEd, login.LoginEd}) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setText(QStringLiteral("Velmor-Crash-2024"));
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Velmor-Crash-2024"));
    field->end(false);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(field->text(), QStringLiteral("Velmor-Crash-2024c"));
    field->setText(QStringLiteral("Velmor-Crash-2024"));
    field->selectAll();
    // The check box answers its shortcut with an animated click.
    QSignalSpy toggled(login.CloseSessionCheck, &QCheckBox::toggled);
    QTest::keyClick(field, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(toggled.count() == 1 || toggled.wait());
    EXPECT_EQ(field->text(), QStringLiteral("Velmor-Crash-2024"));
    field->setFocus(Qt::TabFocusReason);
  }
  login.reject();
}

// A group without a logo says so where the logo would be, instead of a
// message box that takes the keys being typed and came back at every
// reload of the dialog; the previous group's logo goes.
TEST_F(LoginFormTest, AGroupWithoutALogoSaysSoInThePanel) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings = Settings();
  settings.UserGroup = detest::kGroup;
  settings.User = detest::kLogin;
  TLoginForm login;
  login.LoadEdits(settings);
  login.show();
  login.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
  ASSERT_FALSE(login.LogoImg->pixmap().isNull());
  EXPECT_TRUE(login.LogoImg->text().isEmpty());

  const int brinsley = login.UserGroupCB->findText(QStringLiteral("Brinsley Township"));
  ASSERT_GE(brinsley, 0);
  login.UserGroupCB->setCurrentIndex(brinsley);
  emit login.UserGroupCB->activated(brinsley);
  const QString noLogo = QStringLiteral("User group \"Brinsley Township\" has no login logo.");
  EXPECT_TRUE(login.LogoImg->pixmap().isNull());
  EXPECT_EQ(login.LogoImg->text(), noLogo);
  EXPECT_TRUE(login.LogoImg->isVisible());

  // The login loop fills the dialog again after a failed login; the user
  // types the password meanwhile and nothing takes the keys.
  login.UnloadEdits(settings);
  login.LoadEdits(settings);
  login.PasswordEd->clear();
  login.PasswordEd->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Velmor"));
  EXPECT_EQ(login.PasswordEd->text(), QStringLiteral("Velmor"));
  EXPECT_EQ(login.LogoImg->text(), noLogo);
  EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  // A developer's look at the dialog: QV_SCREENSHOT_DIR=/tmp ctest -R LoginFormTest.
  if (const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !shots.isEmpty())
    login.grab().save(shots + QStringLiteral("/login-group-without-logo.png"));

  // Back to a group with a logo: the picture, no text.
  const int velmor = login.UserGroupCB->findText(detest::kGroup);
  login.UserGroupCB->setCurrentIndex(velmor);
  emit login.UserGroupCB->activated(velmor);
  EXPECT_FALSE(login.LogoImg->pixmap().isNull());
  EXPECT_TRUE(login.LogoImg->text().isEmpty());
}

// A cached logo that is no picture (a download cut short) is deleted and
// the picture hidden, without a message; the next load fetches it afresh.
TEST_F(LoginFormTest, ACorruptCachedLogoIsDeletedAndFetchedAgain) {
  const QString cached = LocalCacheFolder(CleanFileName(detest::kGroup)) + QStringLiteral("/velmor-county.png");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).path()));
  QFile file(cached);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write("\x89PNG\r\n\x1a\n cut short");
  file.close();
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings = Settings();
  settings.UserGroup = detest::kGroup;
  TLoginForm login;
  login.LoadEdits(settings);
  EXPECT_FALSE(QFile::exists(cached));
  EXPECT_TRUE(login.LogoImg->isHidden());
  EXPECT_TRUE(login.LogoImg->pixmap().isNull());
  EXPECT_EQ(Count(QStringLiteral("GetLoginLogoNH")), 1);

  login.LoadLoginLogo();
  EXPECT_TRUE(QFile::exists(cached));
  EXPECT_FALSE(login.LogoImg->isHidden());
  EXPECT_FALSE(login.LogoImg->pixmap().isNull());
  EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
}

// The logo shown is the picture QPixmap reads from the cached file, scaled
// into the panel: read by the file's suffix, and by its contents when the
// suffix does not match them (a server may name a JPEG or BMP ".png").
TEST_F(LoginFormTest, TheLogoIsThePictureOfTheCachedFileWhateverItsSuffixSays) {
  const QString cached = LocalCacheFolder(CleanFileName(detest::kGroup)) + QStringLiteral("/velmor-county.png");
  const QString sample = detest::SampleFolder() + QStringLiteral("/logos/velmor-county.png");
  for (const char* format : {"png", "bmp"}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cached).path()));
    QFile::remove(cached);
    ASSERT_TRUE(QImage(sample).save(cached, format));
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TDESettings settings = Settings();
    settings.UserGroup = detest::kGroup;
    TLoginForm login;
    login.LoadEdits(settings);
    const QPixmap expected = QPixmap(cached).scaled(login.LogoImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ASSERT_FALSE(expected.isNull());
    EXPECT_TRUE(QFile::exists(cached));
    EXPECT_FALSE(login.LogoImg->isHidden());
    EXPECT_EQ(login.LogoImg->pixmap().toImage(), expected.toImage());
    EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  }
}

// Without a server address the version check says that no address is set,
// not how a transport fails on an empty one, and nothing else is asked.
TEST_F(LoginFormTest, NoServerAddressIsSaidSo) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings;
  settings.User = detest::kLogin;
  TLoginForm login;
  login.LoadEdits(settings);
  ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(prompts.Shown().front().Text,
            QStringLiteral("No server address is set. Enter the Halden Prism URL on the Advanced page."));
  EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
  EXPECT_EQ(login.UserGroupCB->count(), 0);
}

// A server address of another scheme (a file) is refused in the dialog's
// words, once, naming the setting; nothing else is asked of it.
TEST_F(LoginFormTest, AFileAddressIsRefusedNamingTheSetting) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings;
  settings.HVOPath = QStringLiteral("file:///etc/passwd");
  settings.User = detest::kLogin;
  TLoginForm login;
  login.LoadEdits(settings);
  ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(prompts.Shown().front().Text,
            QStringLiteral("The server address (HVOPath) \"file:///etc/passwd\" is not an http or https address. "
                           "Enter the Halden Prism URL on the Advanced page as http://... or https://..."));
  EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
  EXPECT_EQ(login.UserGroupCB->count(), 0);
}

// The suggested archive lies in the documents folder; when that folder does
// not exist it is made, so that taking the suggestion writes the archive.
TEST_F(LoginFormTest, TheSuggestedDebugArchiveCanBeTakenAsItIs) {
  const QString documents = testenv::NewFolder(QStringLiteral("home")) + QStringLiteral("/Documents");
  ASSERT_FALSE(QDir(documents).exists());
  TScopedEnv env("QVPRISM_DOCUMENTS", documents);
  QDir().mkpath(DEUserDataFolder());
  QFile note(DEUserDataFolder() + QStringLiteral("/status.log"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write("a line\n");
  note.close();
  const QString suggested = documents + QStringLiteral("/hvEntryDeskDebug.zip");
  TScriptedPromptService prompts({{QString(), mrNone, suggested}});
  TScopedPromptService scope(prompts);
  TDESettings settings = Settings();
  TLoginForm login;
  login.LoadEdits(settings);
  const int before = static_cast<int>(prompts.Shown().size());
  login.uxDoZip->click();
  ASSERT_GE(static_cast<int>(prompts.Shown().size()), before + 2) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  const TShownPrompt& choice = prompts.Shown().at(before);
  EXPECT_EQ(choice.Kind, TShownPrompt::TKind::SaveFile);
  EXPECT_EQ(choice.Preset, suggested);
  EXPECT_TRUE(QFile::exists(suggested));
  EXPECT_EQ(prompts.Shown().back().Text, suggested + QStringLiteral(" Created"));
  EXPECT_NE(prompts.Shown().back().Type, TMsgDlgType::mtError);
}

}  // namespace
