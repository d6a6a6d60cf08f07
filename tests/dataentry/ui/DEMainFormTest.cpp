/*
 * Tests the window-placement and debug-archive helpers directly, then the program's start, then
 * the main window driven end to end against the in-process fake server. Each window case follows
 * the same steps. A scripted prompt service answers message boxes by their text, and RunForms
 * sends every modal dialog to a step that fills and answers it, often a TWorkflow. Start runs the
 * login loop until a record is open or the window has closed. The case then reads the widgets, the
 * requests the server recorded and the RecordProcessing folders. Faults and raw handlers set on
 * the server are cleared inside the case, because later checks in the same case talk to that
 * server.
 */
#include <dataentry/ui/DEControl.h>
#include <dataentry/DECore.h>
#include <dataentry/DEEntryFieldFactory.h>
#include <dataentry/ui/DEEntryFieldTypes.h>
#include <dataentry/DELogFile.h>
#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/ui/DEStart.h>
#include <dataentry/DEZip.h>
#include <dataentry/ui/LoginFormU.h>
#include <dataentry/ui/MainFormU.h>
#include <dataentry/ui/MessageFormU.h>
#include <dataentry/ui/NewRecordFormU.h>

#include "DEMainFormFixture.h"
#include <tests/dataentry/DataEntryTestSupport.h>

#include <platform/gui/FormPlacement.h>
#include <platform/registry/Registry.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <testing/fakeserver/FakeServer.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <zip.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

using fakeserver::TFakeServer;
using fakeserver::TRecordedRequest;

// ---- placement ----

TEST(FormPlacementTest, PlacesAndRescuesWindows) {
  // One 1920 x 1080 primary screen with a 40-pixel panel at the bottom.
  const TScreenLayout screens{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
  // Where a rescued 400×300 form goes: the bottom-right corner of the work area. That is left
  // 1920−400 = 1520 and top 1040−300 = 740, just above the 40-pixel panel.
  const QRect corner(1920 - 400, 1040 - 300, 400, 300);
  struct TCase {
    const char* Name;
    QRect Bounds;  // left, top, width, height as stored
    QRect Expected;
  };
  // Stored bounds are kept only when they have a size and touch the desktop. A zero width, a
  // negative height, or bounds wholly beyond any edge send the form to the corner. A window only
  // partly off the left edge stays where it was.
  const TCase cases[] = {
      {"kept as stored", QRect(100, 50, 800, 600), QRect(100, 50, 800, 600)},
      {"width 0: the primary corner", QRect(100, 50, 0, 600), corner},
      {"height -1: the primary corner", QRect(100, 50, 400, -1), corner},
      {"left of a monitor that is gone, right", QRect(2500, 50, 400, 300), corner},
      {"above the desktop", QRect(100, -20, 400, 300), corner},
      {"below the desktop", QRect(100, 1200, 400, 300), corner},
      {"left of the desktop, meeting nothing", QRect(-900, 100, 400, 300), corner},
      {"partly left of the desktop stays", QRect(-100, 100, 400, 300), QRect(-100, 100, 400, 300)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QRect form(0, 0, 400, 300);
    EXPECT_EQ(SetFormBounds(form, c.Bounds.left(), c.Bounds.top(), c.Bounds.width(), c.Bounds.height(), screens),
              c.Expected);
  }
  // The corner of a monitor at x 1920 that is 1280 wide and 1024 high: left 1920+1280−100 = 3100
  // and top 1024−50 = 974. The rect keeps its 100×50 size, and its own position 5,5 is ignored.
  EXPECT_EQ(PlaceFormAtMonitorCorner(QRect(5, 5, 100, 50), QRect(1920, 0, 1280, 1024)), QRect(3100, 974, 100, 50));
}

// ---- the debug archive ----

QStringList ZipNames(const QString& aFile) {
  int error = 0;
  // Opened read-only through libzip. An unreadable archive gives a single marker name instead of
  // failing, so the comparison below shows the problem in its failure message.
  zip_t* archive = zip_open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &error);
  if (!archive) return {QStringLiteral("<cannot open>")};
  QStringList names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names.append(QString::fromUtf8(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)));
  zip_close(archive);
  // Sorted, so the comparisons do not depend on the order in which entries were stored.
  names.sort();
  return names;
}

// Makes the parent folders first. An ASSERT in a void helper returns only from this helper, so the
// calling test carries on after a failed open.
void WriteFile(const QString& aFile, const QByteArray& aText) {
  QDir().mkpath(QFileInfo(aFile).path());
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aText);
}

// The archive stores paths relative to the zipped folder and leaves Settings.xml out, so three
// files give a count of 2. It replaces a target that is not an archive and leaves no ".partial"
// file behind.
TEST(ZipFolderToFileTest, RelativeNamesNoSettingsAndReplaces) {
  const QString folder = testenv::NewFolder(QStringLiteral("zipsource"));
  WriteFile(folder + QStringLiteral("/stat20241214.log"), "a");
  WriteFile(folder + QStringLiteral("/Settings.xml"), "<secret/>");
  WriteFile(folder + QStringLiteral("/RecordProcessing/Fail/DERecord.xml"), "<x/>");
  const QString target = testenv::NewFolder(QStringLiteral("zipout")) + QStringLiteral("/debug.zip");
  WriteFile(target, "an older file that is not an archive");
  EXPECT_EQ(ZipFolderToFile(target, folder, QString()), 2);
  EXPECT_EQ(ZipNames(target), (QStringList{QStringLiteral("RecordProcessing/Fail/DERecord.xml"), QStringLiteral("stat20241214.log")}));
  EXPECT_FALSE(QFile::exists(target + QStringLiteral(".partial")));
  // A failure leaves the old archive.
  EXPECT_THROW(ZipFolderToFile(target, folder + QStringLiteral("/missing"), QString()), EqvZip);
  EXPECT_EQ(ZipNames(target).size(), 2);
}

// The debug archive holds the record documents, which are kept 0600: the
// archive is no wider, whether it is new, replaces a file others could
// read, or holds no file at all.
TEST(ZipFolderToFileTest, TheArchiveIsReadableByItsOwnerOnly) {
  // Three cases: a new archive, a replaced file first made 0644, and an empty folder that gives an
  // archive of no entries. Every case must end with mode exactly 0600.
  struct TCase {
    const char* Name;
    bool WithRecords;
    bool OlderFile;
  };
  const TCase cases[] = {
      {"a new archive", true, false},
      {"over a file of mode 0644", true, true},
      {"an archive of no file", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString folder = testenv::NewFolder(QStringLiteral("zipprivate"));
    if (c.WithRecords) WriteFile(folder + QStringLiteral("/RecordProcessing/Success/DERecord.xml"), "<x/>");
    const QString target = testenv::NewFolder(QStringLiteral("zipdocs")) + QStringLiteral("/hvEntryDeskDebug.zip");
    if (c.OlderFile) {
      WriteFile(target, "older");
      ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                    QFile::ReadOther));
    }
    ZipFolderToFile(target, folder, QString());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The 07777 mask keeps the permission bits plus setuid, setgid and sticky, so any of those
    // would also fail the comparison.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ZipNames(target).size(), c.WithRecords ? 1 : 0);
  }
}

// ---- start-up ----

TEST(EntryDeskStartTest, MissingLibrariesGiveOneMessageAndExitCodeOne) {
  // While the scope lives, prompts go to the scripted service, so the error is recorded as a shown
  // prompt and no dialog appears.
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  bool mainFormMade = false;
  TEntryDeskStart start;
  start.Arguments = {QStringLiteral("notes.txt")};
  // A newly made, empty folder for the libraries. The start must stop before the main window is
  // made, return 1 and show exactly one message.
  start.LibraryFolder = testenv::NewFolder(QStringLiteral("nolibs"));
  start.OnMainForm = [&](TMainForm&) { mainFormMade = true; };
  start.RunLoop = false;
  EXPECT_EQ(RunEntryDesk(start), 1);
  EXPECT_FALSE(mainFormMade);
  ASSERT_EQ(prompts.Shown().size(), 1u);
  const QStringList lines = prompts.Shown().front().Text.split(QLatin1Char('\n'));
  // The libraries themselves are still found where the suite installs them
  // (the loader's search order); the folder's missing files and settings
  // are what is reported, in that order.
  ASSERT_GE(lines.size(), 3);
  // Compared exactly, trailing spaces included.
  EXPECT_EQ(lines.mid(0, 2), (QStringList{QStringLiteral("Encryption DLL not found "), QStringLiteral("Legacy Encryption DLL not found ")}));
  EXPECT_TRUE(lines.mid(2).join(QLatin1Char(' ')).contains(QStringLiteral("QvCrypto.conf"))) << lines.join(QLatin1Char('|')).toStdString();
}

// The program's start guards every text field against Alt+letter (a slip
// of the finger must not replace a selected value): no test that installs
// the guard itself can tell whether the start still does. A start without
// the message loop, then a focused line edit with its text selected: Alt+C
// leaves it, Ctrl+Alt+C still types.
TEST(EntryDeskStartTest, TheStartGuardsTextFieldsAgainstAltLetters) {
  // A guard left by an earlier test of this process would hide the start's.
  delete QCoreApplication::instance()->findChild<QObject*>(QStringLiteral("DEAltCharacterGuard"),
                                                          Qt::FindDirectChildrenOnly);
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  bool mainFormMade = false;
  TEntryDeskStart start;
  start.OnMainForm = [&](TMainForm&) { mainFormMade = true; };
  start.RunLoop = false;
  // The start runs with no message loop and must return 0 after making the main window. What it
  // installed on the application is then still in place for the field below.
  ASSERT_EQ(RunEntryDesk(start), 0) << prompts.Texts().join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(mainFormMade);

  // A plain line edit made after the start and not by the window, so the guard has to act across
  // the whole application.
  QLineEdit field;
  field.setText(QStringLiteral("2024-000101"));
  field.show();
  field.activateWindow();
  // Key events go to the active window, so typing waits until the field's window is active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
  field.setFocus(Qt::TabFocusReason);
  field.selectAll();
  // With the text selected, a bare Alt+C would replace it. The guard swallows it, so the text
  // stays. Ctrl+Alt+C passes and replaces the selection with "c".
  QTest::keyClick(&field, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(field.text(), QStringLiteral("2024-000101"));
  QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(field.text(), QStringLiteral("c"));
}

// ---- the window against the fake server ----

class DEMainFormTest : public detest::TMainFormFixture {};

using detest::DBValueOf;
using detest::FillLogin;
using detest::TWorkflow;

// The login dialog is only read and then cancelled. The test checks what the demo .hvdeml put in
// its edits and group list. Rejecting it ends the login loop with no Login request and the window
// hidden.
TEST_F(DEMainFormTest, DemoSettingsFillTheLoginDialog) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  QStringList groups;
  RunForms([&](QDialog& aDialog) {
    auto& login = dynamic_cast<TLoginForm&>(aDialog);
    EXPECT_EQ(login.HaldenPrismPathEd->text(), mServer->BaseURL());
    EXPECT_EQ(login.LoginEd->text(), detest::kLogin);
    EXPECT_EQ(login.EncryptionKeyEd->text(), detest::kEncryptionKey);
    EXPECT_TRUE(login.LoginBut->isEnabled());
    for (int i = 0; i < login.UserGroupCB->count(); ++i) groups.append(login.UserGroupCB->itemText(i));
    EXPECT_EQ(login.UserGroupCB->currentText(), detest::kGroup);
    return int(QDialog::Rejected);
  });
  Start(form);
  // The server's own groups ("." and "_") stay hidden.
  EXPECT_EQ(groups, (QStringList{QStringLiteral("Velmor County"), QStringLiteral("Brinsley Township")}));
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(Count(QStringLiteral("Login")), 0);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The shell verb lives only while the program runs (from the time its
// login dialog is up), and only a .hvdeml argument is read as settings: the
// same document under another name is not.
TEST_F(DEMainFormTest, VerbWhileRunningAndOnlyHvdemlArgumentsRead) {
  // A byte-for-byte copy of the demo settings under a .xml name. It shows that the extension alone
  // decides whether an argument is read as settings.
  const QString other = QFileInfo(mHvdeml).absolutePath() + QStringLiteral("/demo.xml");
  ASSERT_TRUE(QFile::copy(mHvdeml, other));
  TRegistry reg;
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  const QString verbKey = QStringLiteral("\\hvEntryDeskfile\\shell\\hvEntryDesk command\\command");
  // Reads the verb's default value. It is empty when the key cannot be opened, and the key is
  // closed after each read.
  const auto command = [&] {
    const QString value = reg.OpenKey(verbKey, false) ? reg.ReadString(QString()) : QString();
    reg.CloseKey();
    return value;
  };
  {
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TMainForm form;
    form.FormCreate({other});
    EXPECT_NE(form.Core().Settings().HVOPath, mServer->BaseURL());
    EXPECT_TRUE(form.Core().Settings().User.isEmpty());
    QString whileUp;
    // Runs while the dialog is modal. The verb is written off the window's thread, so this step
    // polls for up to 10 seconds instead of reading once.
    RunForms([&](QDialog&) {
      // Written once the dialog is up, off the window's thread.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !command().isEmpty(); }, 10000));
      whileUp = command();
      return int(QDialog::Rejected);
    });
    form.show();
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
    // The program path followed by a quoted "%1", the placeholder for the opened file.
    EXPECT_EQ(whileUp, QCoreApplication::applicationFilePath() + QStringLiteral(" \"%1\""));
  }
  // Checked once the form's scope has ended: after the window is gone the verb key no longer
  // exists.
  EXPECT_FALSE(reg.KeyExists(verbKey));
  {
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TMainForm form;
    form.FormCreate({mHvdeml});
    EXPECT_EQ(form.Core().Settings().User, detest::kLogin);
    EXPECT_EQ(form.Core().Settings().HVOPath, mServer->BaseURL());
  }
  // This window was never shown, and the verb key is still absent.
  EXPECT_FALSE(reg.KeyExists(verbKey));
}

// Reads the sample's own demo.hvdeml, not the fixture's. It names a fixed local server address and
// the sample group, user and key, and stores no password.
TEST_F(DEMainFormTest, DemoHvdemlLoadsToTheSampleGroupsKey) {
  TDESettings settings;
  LoadDESettingsFile(detest::SampleFolder() + QStringLiteral("/demo.hvdeml"), settings);
  EXPECT_EQ(settings.HVOPath, QStringLiteral("http://127.0.0.1:18080"));
  EXPECT_EQ(settings.UserGroup, detest::kGroup);
  EXPECT_EQ(settings.User, detest::kLogin);
  EXPECT_EQ(settings.EncryptionKey, detest::kEncryptionKey);
  EXPECT_TRUE(settings.Password.isEmpty());
}

TEST_F(DEMainFormTest, VersionCheckTable) {
  struct TCase {
    const char* Name;
    QString ServerVersion;
    bool Fails;
    std::vector<TScriptedAnswer> Script;
    bool LoginEnabled;
    int Questions;
  };
  const TCase cases[] = {
      {"equal", QStringLiteral("2.0.3.4"), false, {}, true, 0},
      {"lower", QStringLiteral("2.0.2.9"), false, {}, true, 0},
      {"higher, accepted", QStringLiteral("2.0.4.0"), false, {{QStringLiteral("Proceed with outdated version?"), mrYes}}, true, 1},
      {"higher, refused", QStringLiteral("2.1.0.0"), false, {{QStringLiteral("Proceed with outdated version?"), mrNo}}, false, 1},
      {"failed check", QString(), true, {}, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The handler holds the case by reference, so it is replaced on every round and cleared after
    // the loop. Requests to any other function get false back.
    mServer->SetRawHandler([&c](const TRecordedRequest& aRequest, fakeserver::TRawReply& aReply) {
      if (aRequest.Function != QStringLiteral("VersionNHExt")) return false;
      aReply.ContentType = QStringLiteral("text/xml");
      aReply.Body = c.Fails ? QByteArrayLiteral("<qvroot><Response><Error>version store offline</Error></Response></qvroot>")
                            : (QStringLiteral("<qvroot><Response><Error/><Version>%1</Version></Response></qvroot>")
                                   .arg(c.ServerVersion)
                                   .toUtf8());
      return true;
    });
    TScriptedPromptService prompts(c.Script);
    TScopedPromptService scope(prompts);
    TDESettings settings;
    settings.HVOPath = mServer->BaseURL();
    TLoginForm login;
    // LoadEdits with HVOPath set runs the version check, so the prompts and the Login button are
    // read right after it.
    login.LoadEdits(settings);
    EXPECT_EQ(login.LoginBut->isEnabled(), c.LoginEnabled);
    int questions = 0;
    for (const TShownPrompt& shown : prompts.Shown()) questions += shown.Kind == TShownPrompt::TKind::Question ? 1 : 0;
    EXPECT_EQ(questions, c.Questions);
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
    if (c.Fails) { EXPECT_TRUE(prompts.Texts().join(QLatin1Char('\n')).contains(QStringLiteral("version store offline"))); }
  }
  mServer->SetRawHandler({});
}

// Two different keys are typed. UnloadEdits shows the mismatch warning and still stores the first
// key.
TEST_F(DEMainFormTest, KeyMismatchWarnsAndStoresTheFirst) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TDESettings settings;
  TLoginForm login;
  login.LoadEdits(settings);
  login.EncryptionKeyEd->setText(QStringLiteral("first"));
  login.EncryptionKeyRepeatEd->setText(QStringLiteral("second"));
  login.UnloadEdits(settings);
  EXPECT_EQ(settings.EncryptionKey, QStringLiteral("first"));
  EXPECT_TRUE(prompts.Texts().contains(QStringLiteral("Encryption key does not match. Please retype the key")));
}

// The whole path through the windows. The first login is filled, the first chooser opens
// 2024-000101 for edit, a later chooser logs out, and the second login is cancelled, which closes
// the window and ends Start.
TEST_F(DEMainFormTest, EditSaveAndLogOutThroughTheWindows) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  int chooserShown = 0;
  int loginShown = 0;
  RunForms([&](QDialog& aDialog) -> int {
    // Only the first login is filled. The login shown after the logout is rejected, and that ends
    // the loop.
    if (dynamic_cast<TLoginForm*>(&aDialog)) return ++loginShown == 1 ? FillLogin(aDialog) : int(QDialog::Rejected);
    if (auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog)) {
      if (++chooserShown == 1) {
        auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"));
        EXPECT_NE(key, nullptr);
        if (!key) return nrLogout;
        key->setText(QStringLiteral("2024-000101"));
        return nrEdit;
      }
      return nrLogout;
    }
    return int(QDialog::Accepted);
  });
  Start(form);
  ASSERT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(chooserShown, 1);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Halden Prism Data Entry (Crash Report) [Velmor County]"));
  auto* officer = form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"));
  auto* distance = form.findChild<QLineEdit*>(QStringLiteral("DistanceFeetEd"));
  ASSERT_NE(officer, nullptr);
  ASSERT_NE(distance, nullptr);
  EXPECT_EQ(officer->text(), QStringLiteral("Dep. K. Marsh"));
  EXPECT_EQ(distance->text(), QStringLiteral("40"));
  EXPECT_TRUE(form.DeleteRecordBut->isVisibleTo(&form));
  EXPECT_EQ(form.DiscardRecordBut->text(), QStringLiteral("&Discard Changes"));
  // While a record is open the window refuses a plain close.
  EXPECT_FALSE(form.CanClose());
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform.png")); !shot.isEmpty())
    form.grab().save(shot);

  // Typed as a user would: into the focused edit, then Save (leaving the
  // edit runs its exit).
  distance->selectAll();
  // selectAll and then typing replaces 40 with 2640.
  QTest::keyClicks(distance, QStringLiteral("2640"));
  EXPECT_EQ(distance->text(), QStringLiteral("2640"));
  for (const auto& control : form.Controls().EntryEditsList())
    if (control->Name() == QStringLiteral("DistanceFeet")) control->ExitControl();
  form.SaveRecordBut->click();
  ASSERT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
  EXPECT_TRUE(sent.contains(QStringLiteral("2640"))) << sent.toStdString();
  EXPECT_TRUE(sent.contains(QStringLiteral("Dep. K. Marsh")));
  // DistanceMiles below follows from the typed value: 2640 feet is 0.5 miles.
  EXPECT_EQ(DBValueOf(sent, QStringLiteral("DistanceFeet")), QStringLiteral("2640"));
  // The hidden computed field goes out with its value.
  EXPECT_EQ(DBValueOf(sent, QStringLiteral("DistanceMiles")), QStringLiteral("0.5"));
  // The sent document is kept under RecordProcessing/Success, private.
  const QDir success(DEUserDataFolder() + QStringLiteral("/RecordProcessing/Success"));
  const QStringList logged = success.entryList(QDir::Files);
  ASSERT_EQ(logged.size(), 1);
  // 0x0077 covers the group and other bits of Qt's permission flags, so the sent document must be
  // readable by its owner only.
  EXPECT_EQ(QFile::permissions(success.filePath(logged.front())) & 0x0077, QFileDevice::Permissions());
  // Back at the chooser, then logged out and the window closed.
  EXPECT_EQ(chooserShown, 2);
  EXPECT_EQ(loginShown, 2);
  EXPECT_EQ(Count(QStringLiteral("Logout")), 1);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();

  // A fresh load returns the saved value.
  TDERest rest(mServer->BaseURL(), testenv::NewFolder(QStringLiteral("rest")));
  QString handle, error;
  ASSERT_TRUE(rest.Login(detest::kGroup, detest::kLogin, detest::EncryptedPassword(), handle, error)) << error.toStdString();
  // The sent document is passed in and LoadDERecord fills it from the server, so the reload shows
  // what the server stored.
  QString reload = sent;
  ASSERT_TRUE(rest.LoadDERecord(handle, detest::kGroup, detest::kLogin, reload, error)) << error.toStdString();
  EXPECT_TRUE(reload.contains(QStringLiteral("<DBValue>2640"))) << reload.toStdString();
}

}  // namespace

// New on an existing key and Edit on a missing key both ask first. No returns to the chooser with
// no controls built. Yes, or New on a missing key, opens the record. "&Discard Record" is the
// caption only for a new key. Delete shows only when an existing record was opened by New with
// Yes.
TEST_F(DEMainFormTest, NewOrEditOnTheWrongKindOfKeyAsksFirst) {
  struct TCase {
    const char* Name;
    QString Key;
    int Result;
    QString Question;
    TModalResult Answer;
    bool Opened;
    QString DiscardCaption;
    bool DeleteShown;
  };
  const TCase cases[] = {
      {"New on an existing key, No", QStringLiteral("2024-000101"), nrNew, QStringLiteral("already exists"), mrNo, false, {}, false},
      {"New on an existing key, Yes", QStringLiteral("2024-000101"), nrNew, QStringLiteral("already exists"), mrYes, true,
       QStringLiteral("&Discard Changes"), true},
      {"Edit on a missing key, No", QStringLiteral("2099-000001"), nrEdit, QStringLiteral("does not exist"), mrNo, false, {}, false},
      {"Edit on a missing key, Yes", QStringLiteral("2099-000001"), nrEdit, QStringLiteral("does not exist"), mrYes, true,
       QStringLiteral("&Discard Changes"), false},
      {"New on a missing key", QStringLiteral("2099-000002"), nrNew, QString(), mrNone, true, QStringLiteral("&Discard Record"), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TScriptedAnswer> script;
    // Only the cases that ask get a scripted answer. Remaining() being 0 then shows that the
    // question was asked.
    if (!c.Question.isEmpty()) script.push_back({c.Question, c.Answer});
    TScriptedPromptService prompts(script);
    TScopedPromptService scope(prompts);
    TWorkflow flow({{c.Key, c.Result}});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    {
      TMainForm form;
      Start(form);
      EXPECT_EQ(prompts.Remaining(), 0);
      EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
      if (c.Opened) {
        EXPECT_EQ(flow.ChooserShown, 1);
        EXPECT_TRUE(form.EntryPanel->isVisibleTo(&form));
        EXPECT_EQ(form.DiscardRecordBut->text(), c.DiscardCaption);
        EXPECT_EQ(form.DeleteRecordBut->isVisibleTo(&form), c.DeleteShown);
        EXPECT_FALSE(form.CanClose());
      } else {
        // Back to the chooser, no controls built; then logged out.
        EXPECT_EQ(flow.ChooserShown, 2);
        EXPECT_FALSE(form.EntryPanel->isVisibleTo(&form));
        EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd")), nullptr);
      }
    }
    mServer->ClearRequests();
  }
}

// The save fails with a server error. One message is shown and the record stays open with its
// values. The sent document goes to RecordProcessing/Fail, and the chooser is not shown again.
TEST_F(DEMainFormTest, AFailedSaveKeepsTheRecordAndLogsItAsFailed) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  // Set only after the record has loaded, so the load is unaffected. Cleared right after the
  // click, so the discard and logout below reach a working server.
  mServer->SetFault({fakeserver::TFaultKind::ErrorText, QStringLiteral("table crash.Crash is locked"), 0, QStringLiteral("SaveDERecord")});
  form.SaveRecordBut->click();
  mServer->SetFault({});
  ASSERT_EQ(mMessages.size(), 1);
  EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Save Record Failed: Failed to save record to database.")));
  EXPECT_TRUE(mMessages.front().contains(QStringLiteral("table crash.Crash is locked")));
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_FALSE(form.CanClose());
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), QStringLiteral("Dep. K. Marsh"));
  EXPECT_EQ(QDir(DEUserDataFolder() + QStringLiteral("/RecordProcessing/Fail")).entryList(QDir::Files).size(), 1);
  EXPECT_EQ(flow.ChooserShown, 1);

  // Closing now asks; No keeps the window.
  prompts.Add({QStringLiteral("Closing the application now will lose any unsaved information."), mrNo});
  form.close();
  EXPECT_TRUE(form.isVisible());
  // Discard goes back to the chooser (then Logout, login cancelled).
  prompts.Add({QStringLiteral("Are you sure you want to discard changes to this record?"), mrYes});
  // Discard with Yes frees the window, so CanClose is true. The user goes back to the chooser,
  // which logs out, and then the rejected login closes the window.
  form.DiscardRecordBut->click();
  EXPECT_TRUE(form.CanClose());
  EXPECT_EQ(flow.ChooserShown, 2);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// A server that labels its UTF-8 replies "charset=ISO-8859-1" (the XML
// declaration inside still says UTF-8): the officer "Dep. Işıkış" read as
// Latin-1 showed as "Dep. IÅ\u009FÄ±kÄ±Å\u009F" and a save after typing
// only in Narrative stored the garbled name. The reply is read by its own
// declaration: the name shows as stored and goes back unchanged.
TEST_F(DEMainFormTest, AReplyLabelledWithAnotherCharsetIsReadByItsDeclaration) {
  const QString officer = QString::fromUtf8("Dep. I\u015F\u0131k\u0131\u015F");
  // Edits a copy of the sample. The one Officer field of the record, checked to be unique, gets
  // the new name as UTF-8 bytes. The file is then truncated and rewritten.
  StartServer(SampleCopy([&officer](const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/records/crashes.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    const QByteArray before = "<Field Name=\"Officer\">Dep. K. Marsh</Field><Field Name=\"Narrative\">Rear-end";
    ASSERT_EQ(text.count(before), 1);
    text.replace(before, "<Field Name=\"Officer\">" + officer.toUtf8() + "</Field><Field Name=\"Narrative\">Rear-end");
    file.resize(0);
    file.write(text);
  }));
  // No function is named, so this charset label goes on every reply the server sends in this case,
  // the login included.
  mServer->SetFault({fakeserver::TFaultKind::HeaderCharset, QStringLiteral("ISO-8859-1"), 0, QString()});
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  // Two chooser steps. The first opens the record for edit. The chooser shown after the save
  // reopens the same key, this time loaded from what the server stored.
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}, {QStringLiteral("2024-000101"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), officer);
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform-header-charset.png")); !shot.isEmpty())
    form.grab().save(shot);

  auto* narrative = form.findChild<QPlainTextEdit*>(QStringLiteral("NarrativeMemo"));
  ASSERT_NE(narrative, nullptr);
  narrative->setFocus();
  // The cursor goes to the end so the typed words are appended and the Officer edit is never
  // touched. The save must still send the name exactly as it was loaded.
  narrative->moveCursor(QTextCursor::End);
  QTest::keyClicks(narrative, QStringLiteral(" Tow requested."));
  for (const auto& control : form.Controls().EntryEditsList())
    if (control->Name() == QStringLiteral("Narrative")) control->ExitControl();
  form.SaveRecordBut->click();
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1) << mMessages.join(QLatin1Char('\n')).toStdString();
  const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
  EXPECT_EQ(detest::DBValueOf(sent, QStringLiteral("Officer")), officer);
  EXPECT_TRUE(detest::DBValueOf(sent, QStringLiteral("Narrative")).endsWith(QStringLiteral(" Tow requested.")));
  // Loaded again from what the server stored.
  ASSERT_EQ(flow.ChooserShown, 2);
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), officer);
  mServer->SetFault({});
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// The same server with a declaration that names no encoding: the header's
// Latin-1 is then the only label, and the officer's name is valid UTF-8 as
// well (it showed as "Dep. IÅ\u009FÄ±kÄ±Å\u009F" and was saved back so).
// The record's load is refused, naming both; the replies that are plain
// ASCII (the login, the record's key check) keep working; nothing is sent
// for the record; once the server labels its replies right, the record
// opens with the name as stored.
TEST_F(DEMainFormTest, AReplyLabelledOnlyByItsHeaderIsRefusedWhenItReadsAsUtf8Too) {
  const QString officer = QString::fromUtf8("Dep. I\u015F\u0131k\u0131\u015F");
  StartServer(SampleCopy([&officer](const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/records/crashes.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray text = file.readAll();
    const QByteArray before = "<Field Name=\"Officer\">Dep. K. Marsh</Field><Field Name=\"Narrative\">Rear-end";
    ASSERT_EQ(text.count(before), 1);
    text.replace(before, "<Field Name=\"Officer\">" + officer.toUtf8() + "</Field><Field Name=\"Narrative\">Rear-end");
    file.resize(0);
    file.write(text);
  }));
  // The same header label, but the declaration names no encoding, so the header is the only label.
  fakeserver::TFault fault{fakeserver::TFaultKind::HeaderCharset, QStringLiteral("ISO-8859-1"), 0, QString()};
  fault.Declaration = QStringLiteral("<?xml version=\"1.0\"?>\r\n");
  mServer->SetFault(fault);
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TMainForm form;
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}, {QStringLiteral("2024-000101"), nrEdit}});
  TDERecordState stateAtRetry = TDERecordState::Loaded;
  bool saveLive = true;
  // The step runs before flow.Run counts the showing, so ChooserShown is 1 at the second chooser.
  // It records the state and whether Save is enabled, then clears the fault so the retry reads the
  // reply correctly.
  RunForms([&](QDialog& aDialog) {
    if (dynamic_cast<TNewRecordForm*>(&aDialog) && flow.ChooserShown == 1) {
      stateAtRetry = form.Workflow().State();
      saveLive = form.SaveRecordBut->isEnabled();
      if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform-header-only-charset.png"));
          !shot.isEmpty())
        form.grab().save(shot);
      mServer->SetFault({});
    }
    return flow.Run(aDialog);
  });
  Start(form);
  // Cleared again in case the second chooser never came.
  mServer->SetFault({});
  ASSERT_EQ(mMessages.size(), 1) << mMessages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(mMessages.front().startsWith(QStringLiteral("Load Record Failed: Failed to load Data Entry Record.")))
      << mMessages.front().toStdString();
  // The message gives the header's charset and says that the text is also valid UTF-8 and reads
  // differently in each.
  EXPECT_TRUE(mMessages.front().contains(
      QStringLiteral("header says it is iso-8859-1 and nothing in the reply names another encoding, but its text is "
                     "valid utf-8 too and reads differently in each.")))
      << mMessages.front().toStdString();
  EXPECT_EQ(stateAtRetry, TDERecordState::LoadFailed);
  EXPECT_FALSE(saveLive);
  EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
  ASSERT_EQ(flow.ChooserShown, 2);
  ASSERT_EQ(form.Workflow().State(), TDERecordState::Loaded);
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), officer);
  EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
}

// A record whose load failed was never seen: nothing may be sent for it.
// The user is back at the chooser with the key still typed; Save and
// Delete stay off, with the reason as their hint; a later load that works
// opens the record as usual. A reply holding a byte that is not UTF-8 (the
// narrative's "Rear-end" arriving as "Rear\xFF-end") is such a failure: it
// is neither shown nor, mended with a guessed character, saved back.
TEST_F(DEMainFormTest, AFailedLoadLeavesNothingToSend) {
  // Two faults on LoadDERecord: an error text, and a 0xFF byte put in after "Rear". Shown holds
  // the parts the first message must contain, in that order.
  const struct {
    const char* Name;
    fakeserver::TFault Fault;
    QStringList Shown;  // in the message, in this order
  } cases[] = {
      {"server error",
       {fakeserver::TFaultKind::ErrorText, QStringLiteral("Transient database error"), 0, QStringLiteral("LoadDERecord")},
       {QStringLiteral("Transient database error")}},
      {"byte that is not UTF-8",
       {fakeserver::TFaultKind::BadByte, QStringLiteral("Rear"), 0, QStringLiteral("LoadDERecord")},
       {QStringLiteral("The reply is not valid utf-8: byte 0xFF at offset "), QStringLiteral("/REST/4.0/LoadDERecord")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    mMessages.clear();
    mServer->ClearRequests();
    // The delete question is scripted only to notice whether it is asked. Remaining() still being
    // 1 at the end shows it never was.
    TScriptedPromptService prompts({{QStringLiteral("Are you sure you want to delete"), mrYes}});
    TScopedPromptService scope(prompts);
    mServer->SetFault(c.Fault);
    TMainForm form;
    int chooserShown = 0;
    QString keyAtRetry, hintAtRetry;
    bool saveLive = true, deleteLive = true, panelShown = true;
    TDERecordState stateAtRetry = TDERecordState::Loaded;
    RunForms([&](QDialog& aDialog) -> int {
      // The login is filled only before any chooser has been shown. A login after the logout is
      // rejected.
      if (dynamic_cast<TLoginForm*>(&aDialog)) return chooserShown == 0 ? FillLogin(aDialog) : int(QDialog::Rejected);
      auto* chooser = dynamic_cast<TNewRecordForm*>(&aDialog);
      if (!chooser) return int(QDialog::Accepted);
      auto* key = chooser->findChild<QLineEdit*>(QStringLiteral("CaseNumberEd"));
      if (!key) return nrLogout;
      // The first showing opens the record and the load fails. The second reads the window behind
      // the chooser, clicks Save and Delete (neither may send anything), clears the fault and
      // retries. Any later showing logs out.
      switch (++chooserShown) {
        case 1:
          key->setText(QStringLiteral("2024-000101"));
          return nrEdit;
        case 2:
          // What the window behind the chooser offers now.
          keyAtRetry = key->text();
          stateAtRetry = form.Workflow().State();
          saveLive = form.SaveRecordBut->isEnabled();
          deleteLive = form.DeleteRecordBut->isEnabled();
          panelShown = form.EntryPanel->isVisibleTo(&form);
          hintAtRetry = form.SaveRecordBut->toolTip();
          // Clicks reach nothing.
          form.SaveRecordBut->click();
          form.DeleteRecordBut->click();
          if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform-load-failed.png")); !shot.isEmpty())
            form.grab().save(shot);
          mServer->SetFault({});
          return nrEdit;
        default:
          return nrLogout;
      }
    });
    Start(form);
    mServer->SetFault({});
    ASSERT_GE(mMessages.size(), 1);
    const QString message = mMessages.front();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Load Record Failed: Failed to load Data Entry Record.")))
        << message.toStdString();
    // Each part is searched from where the previous one ended. The parts must appear in the listed
    // order, and a missing one does not move the start.
    qsizetype at = 0;
    for (const QString& part : c.Shown) {
      const qsizetype found = message.indexOf(part, at);
      EXPECT_GE(found, 0) << part.toStdString() << "\n in " << message.toStdString();
      if (found >= 0) at = found + part.size();
    }
    // The message holds no U+FFFD: the bad byte is reported, not replaced.
    EXPECT_FALSE(message.contains(QChar::ReplacementCharacter)) << message.toStdString();
    // The disabled Save's hint carries the first part of the reason.
    EXPECT_TRUE(hintAtRetry.contains(c.Shown.front())) << hintAtRetry.toStdString();
    EXPECT_EQ(stateAtRetry, TDERecordState::LoadFailed);
    EXPECT_FALSE(saveLive);
    EXPECT_FALSE(deleteLive);
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(keyAtRetry, QStringLiteral("2024-000101"));
    EXPECT_EQ(Count(QStringLiteral("SaveDERecord")), 0);
    // No Success folder was created, so nothing was logged as sent.
    EXPECT_FALSE(QDir(DEUserDataFolder() + QStringLiteral("/RecordProcessing/Success")).exists());
    // The second try loads the record: it is open, and Save and Delete are live.
    ASSERT_EQ(chooserShown, 2);
    ASSERT_EQ(form.Workflow().State(), TDERecordState::Loaded);
    ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form));
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), QStringLiteral("Dep. K. Marsh"));
    EXPECT_TRUE(form.SaveRecordBut->isEnabled());
    EXPECT_TRUE(form.DeleteRecordBut->isEnabled());
    // The delete question was never asked.
    EXPECT_EQ(prompts.Remaining(), 1);
    // Cleared at the end of each round, because the runner's step holds this round's locals by
    // reference.
    SetModalRunnerForTesting({});
  }
}

// In debug mode a record opened by New is copied to AsLoaded under its key;
// a key holding "/" or ".." must still name a file inside that folder.
TEST_F(DEMainFormTest, TheAsLoadedCopyStaysInItsFolderWhateverTheKey) {
  // Keys holding "..", "/" and an absolute path. Each one is added to the sample as a record, so
  // New finds it existing and asks.
  const QStringList keys{QStringLiteral("../../escape"), QStringLiteral("a/b"), QStringLiteral(".."),
                         QStringLiteral("/tmp/abs")};
  StartServer(SampleCopy([&keys](const QString& aFolder) {
    QFile file(aFolder + QStringLiteral("/records/crashes.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    QString added;
    for (const QString& key : keys)
      added += QStringLiteral("<Record Table=\"crash.Crash\"><Field Name=\"CaseNumber\">%1</Field>"
                              "<Field Name=\"Officer\">Dep. K. Marsh</Field></Record>")
                   .arg(key.toHtmlEscaped());
    // The new records go just before the closing Records tag, with each key XML-escaped.
    text.replace(QStringLiteral("</Records>"), added + QStringLiteral("</Records>"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }));
  // Home is the folder above the user data folder. Every .xml under it is listed once before the
  // loop and again after each key.
  const QString home = QDir(DEUserDataFolder() + QStringLiteral("/..")).absolutePath();
  const auto xmlFiles = [&home] {
    QStringList found;
    QDirIterator files(home, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) found.append(QDir(home).relativeFilePath(files.next()));
    return found;
  };
  const QStringList before = xmlFiles();
  for (const QString& key : keys) {
    SCOPED_TRACE(key.toStdString());
    QDir(DEUserDataFolder() + QStringLiteral("/RecordProcessing")).removeRecursively();
    // New on an existing key asks "already exists", and Yes opens the record.
    TScriptedPromptService prompts({{QStringLiteral("already exists"), mrYes}});
    TScopedPromptService scope(prompts);
    TWorkflow flow({{key, nrNew}});
    RunForms([&flow](QDialog& aDialog) {
      // Debug mode is ticked only on the first login. With it on, New copies the record to
      // AsLoaded.
      if (auto* login = dynamic_cast<TLoginForm*>(&aDialog); login && flow.LoginShown == 0) login->uxDebug->setChecked(true);
      return flow.Run(aDialog);
    });
    {
      TMainForm form;
      Start(form);
      ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("OfficerEd"))->text(), QStringLiteral("Dep. K. Marsh"));
    }
    const QDir asLoaded(DEUserDataFolder() + QStringLiteral("/RecordProcessing/AsLoaded"));
    EXPECT_EQ(asLoaded.entryList(QDir::Files).size(), 1) << asLoaded.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    // Nothing else appeared anywhere below the home folder.
    QStringList written = xmlFiles();
    // Files that existed before and the settings file are left out. Every other new .xml must be
    // inside AsLoaded.
    for (const QString& old : before) written.removeAll(old);
    written.removeAll(QDir(home).relativeFilePath(DESettingsFileName()));
    for (const QString& file : written)
      EXPECT_TRUE(file.contains(QStringLiteral("RecordProcessing/AsLoaded/"))) << file.toStdString();
    // The absolute key must not have written to the path it names.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/abs.xml")));
  }
}

// The entry panel covers its lowest control whole (a memo placed last), and
// the scroll box shows it the right way round: the handle at the top while
// the top of the form shows, the bottom reached at the bar's end.
TEST_F(DEMainFormTest, TheFormScrollsToItsLastControlTheRightWayRound) {
  // From the next login on, the sample user works on the Street Inventory definition, whose last
  // control is the Notes memo.
  UseDefinition(QStringLiteral("Street Inventory"));
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("101"), nrEdit}}, QStringLiteral("StreetIdEd"));
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  form.resize(form.width(), 300);
  Start(form);
  QCoreApplication::processEvents();
  ASSERT_TRUE(form.EntryPanel->isVisibleTo(&form)) << mMessages.join(QLatin1Char('\n')).toStdString();
  auto* notes = form.EntryPanel->findChild<QWidget*>(QStringLiteral("NotesMemo"));
  ASSERT_NE(notes, nullptr);
  // QRect::bottom() is top + height − 1, so the panel reaches the memo's lower edge only when its
  // height is at least bottom + 1.
  EXPECT_GE(form.EntryPanel->height(), notes->geometry().bottom() + 1);
  // A window too low for the form.
  form.resize(form.width(), 300);
  QCoreApplication::processEvents();
  QScrollBar* bar = form.ScrollBox1->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(form.EntryPanel->y(), 0);
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.upsideDown = bar->invertedAppearance();
  // The style computes the handle and groove rects from an option filled as the bar itself would
  // fill it. At value 0 the handle must start at the groove's top and end more than 4 pixels above
  // its bottom.
  const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
  // The handle is where the value says, and it is what stands out: a handle
  // drawn lighter than its groove reads as groove, and the groove below it as
  // the handle (which then runs backwards).
  ASSERT_LE(handle.top(), groove.top() + 1);
  ASSERT_LT(handle.bottom() + 4, groove.bottom());
  const QImage image = bar->grab().toImage();
  const int x = image.width() / 2;
  // Lightness is sampled at the bar's horizontal middle: once at the handle's centre and once
  // halfway between the handle's bottom and the groove's bottom. The handle must be more than 20
  // darker.
  const int handleShade = QColor(image.pixel(x, handle.center().y())).lightness();
  const int grooveShade = QColor(image.pixel(x, (handle.bottom() + groove.bottom()) / 2)).lightness();
  EXPECT_LT(handleShade + 20, grooveShade) << handleShade << " vs " << grooveShade;
  EXPECT_FALSE(bar->invertedAppearance());
  bar->setValue(bar->maximum());
  // At the maximum value the panel has moved up by exactly that many pixels, and the memo's lower
  // edge fits in the viewport.
  EXPECT_EQ(form.EntryPanel->y(), -bar->maximum());
  const QPoint bottom = notes->mapTo(form.ScrollBox1->viewport(), QPoint(0, notes->height()));
  EXPECT_LE(bottom.y(), form.ScrollBox1->viewport()->height());
  // Dragging the handle up shows a higher part of the form.
  {
    // The option is updated to the new value, so the computed handle rect is where the handle is
    // now drawn.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    const QRect atEnd = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // Press on the handle, move 30 pixels up and release there. The value falls below the maximum
    // and the panel follows it.
    QTest::mousePress(bar, Qt::LeftButton, {}, atEnd.center());
    QTest::mouseMove(bar, atEnd.center() - QPoint(0, 30));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, atEnd.center() - QPoint(0, 30));
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(form.EntryPanel->y(), -bar->value());
  }
  // The wheel towards the user moves down, away from the user up.
  bar->setValue(0);
  // Starting from 0, one wheel step down raises the value and moves the panel up. One step up
  // brings the value back to exactly 0.
  form.ScrollBox1MouseWheelDown();
  EXPECT_GT(bar->value(), 0);
  EXPECT_LT(form.EntryPanel->y(), 0);
  form.ScrollBox1MouseWheelUp();
  EXPECT_EQ(bar->value(), 0);
  if (const QString shot = testenv::ScreenshotPath(QStringLiteral("mainform-street-inventory.png")); !shot.isEmpty())
    form.grab().save(shot);
}

// Opens 2024-000117 and answers Yes to the delete question. The delete is sent as one SaveDERecord
// in which every DoWrite is False. The user then goes back to the chooser, which logs out.
TEST_F(DEMainFormTest, DeleteSendsEveryLocationWithDoWriteFalse) {
  TScriptedPromptService prompts({{QStringLiteral("Are you sure you want to delete the current record?"), mrYes}});
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000117"), nrEdit}});
  RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
  TMainForm form;
  Start(form);
  ASSERT_TRUE(form.DeleteRecordBut->isVisibleTo(&form));
  form.DeleteRecordBut->click();
  // Its Yes removes the record: Enter answers No.
  ASSERT_FALSE(prompts.Shown().empty());
  EXPECT_TRUE(prompts.Shown().front().Text.contains(QStringLiteral("permanently removed")));
  // No is the default button, so pressing Enter keeps the record.
  EXPECT_EQ(prompts.Shown().front().Default, mbNo);
  ASSERT_EQ(Count(QStringLiteral("SaveDERecord")), 1);
  const QString sent = Last(QStringLiteral("SaveDERecord")).Field(QStringLiteral("DEDefinition"));
  EXPECT_TRUE(sent.contains(QStringLiteral("<DoWrite>False</DoWrite>")));
  EXPECT_FALSE(sent.contains(QStringLiteral("<DoWrite>True</DoWrite>")));
  EXPECT_EQ(flow.ChooserShown, 2);
  EXPECT_TRUE(mMessages.isEmpty()) << mMessages.join(QLatin1Char('\n')).toStdString();
}
