// The main window when what surrounds it goes wrong: a settings file that
// cannot be read, a server that refuses, trickles or floods while the
// program starts, a date the field refuses; and the login dialog's
// new-version link and debug list. Everything runs through the real windows
// against the in-process fake server or a loopback server of the test's own.

#include "DEMainFormFixture.h"

#include <dataentry/DECore.h>
#include <dataentry/ui/DEControl.h>
#include <dataentry/qvHTTPClient.h>

#include <foundation/qvEncrypt.h>
#include <foundation/qvXmlDom.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/SlowHttpServer.h>
#include <tests/support/TemporaryModes.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

using detest::FillLogin;
using detest::TWorkflow;

QByteArray ReadAll(const QString& aFile) {
  QFile file(aFile);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& aFile, const QByteArray& aBytes) {
  QFile file(aFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aBytes);
}

class DEUnluckyStartTest : public detest::TMainFormFixture {
public:
  void SetUp() override {
    TMainFormFixture::SetUp();
    mSavedOptions = TqvHTTPClient::DefaultOptions();
  }
  void TearDown() override {
    TqvHTTPClient::DefaultOptions() = mSavedOptions;
    TMainFormFixture::TearDown();
  }

  // The .hvdeml now names aServerPath instead of the fake server.
  void PointAt(const QString& aServerPath) {
    TDESettings demo;
    LoadDESettingsFile(mHvdeml, demo);
    demo.HVOPath = aServerPath;
    SaveDESettingsFile(demo, mHvdeml);
  }

  TqvHTTPOptions mSavedOptions;
};

// ---- an unreadable settings file ----

// What the user had stays byte for byte: nothing of the session is written
// over it, at exit or after a login, unless the user says so after logging
// in; then a copy of it stays beside the new file. The message says that
// the settings will not be saved and quotes only a little of the file.
TEST_F(DEUnluckyStartTest, AnUnreadableSettingsFileStaysUntilTheUserReplacesIt) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    bool LogIn;
    TModalResult Replace;  // the answer to the question after the login
    QString Reason = QString();  // in the message, as plain text
  };
  const QByteArray nested = "<qvroot><DESettings><HVOPath>http://kept</HVOPath>" +
                            QByteArray("<x>").repeated(60000) + "</DESettings></qvroot>";
  const TCase cases[] = {
      {"cut short, closed at login", "<qvroot><DESettings><HVOPath>http://kept</HVOPath><User>j", false, mrNone},
      {"invalid UTF-8, kept after a login", "<qvroot><DESettings><User>\xC3\x28\xFF</User></DESettings></qvroot>",
       true, mrNo},
      {"an entity declaration, replaced after a login",
       "<!DOCTYPE qvroot [<!ENTITY e \"x\">]><qvroot><DESettings><User>&e;</User></DESettings></qvroot>", true,
       mrYes},
      {"nested too deep, closed at login", nested, false, mrNone,
       QStringLiteral("Elements are nested deeper than 256 levels")},
      {"a NUL byte, closed at login", QByteArray("<qvroot><DESettings>\0</DESettings></qvroot>", 43), false, mrNone,
       QStringLiteral("<qvroot><DESettings>\\x00</DESettings></qvroot>")},
      {"UTF-16 without a byte-order mark, closed at login",
       QByteArray("<\0q\0v\0r\0o\0o\0t\0/\0>\0", 18), false, mrNone, QStringLiteral("<\\x00q\\x00v")},
      {"an external DOCTYPE, closed at login",
       "<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\"><qvroot><DESettings><User>&e;</User></DESettings></qvroot>",
       false, mrNone, QStringLiteral("(DOCTYPE) is not accepted")},
      {"larger than any settings file, closed at login",
       "<qvroot><DESettings><User>" + QByteArray(kDESettingsMaxBytes, 'u') + "</User></DESettings></qvroot>", false,
       mrNone, QStringLiteral("The file is larger than 16 MiB")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(DEUserDataFolder()).removeRecursively();
    WriteAll(DESettingsFileName(), c.Bytes);
    std::vector<TScriptedAnswer> script;
    if (c.LogIn) script.push_back({QStringLiteral("Replace it with the settings of this login?"), c.Replace});
    TScriptedPromptService prompts(script);
    TScopedPromptService scope(prompts);
    TWorkflow flow(QList<QPair<QString, int>>{});
    RunForms([&](QDialog& aDialog) -> int {
      if (!c.LogIn && dynamic_cast<TLoginForm*>(&aDialog)) return QDialog::Rejected;
      return flow.Run(aDialog);
    });
    {
      TMainForm form;
      Start(form);
      EXPECT_FALSE(form.isVisible());
    }
    ASSERT_FALSE(prompts.Texts().isEmpty());
    const QString message = prompts.Texts().front();
    EXPECT_TRUE(message.startsWith(DESettingsFileName() + QStringLiteral(": "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("will not be saved"))) << message.toStdString();
    EXPECT_LT(message.size(), 1500) << message.left(3000).toStdString();
    EXPECT_TRUE(message.contains(c.Reason)) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("<except")) || message.contains(QStringLiteral("&#")))
        << message.toStdString();
    for (const QChar ch : message) EXPECT_TRUE(ch.unicode() >= 0x20 || ch == u'\r' || ch == u'\n');
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
    const QString copy = DESettingsFileName() + QStringLiteral(".unreadable");
    if (c.Replace == mrYes) {
      EXPECT_EQ(ReadAll(copy), c.Bytes);
      TDESettings saved;
      LoadDESettingsFile(DESettingsFileName(), saved);
      EXPECT_EQ(saved.HVOPath, mServer->BaseURL());
      EXPECT_EQ(saved.User, detest::kLogin);
    } else {
      EXPECT_EQ(ReadAll(DESettingsFileName()), c.Bytes);
      EXPECT_FALSE(QFileInfo::exists(copy));
    }
    if (c.LogIn) {
      EXPECT_EQ(Count(QStringLiteral("Login")), 1);
    }
    mServer->ClearRequests();
  }
}

// The question whose Yes writes over the user's file answers No to Enter.
// Each replacement keeps its own copy: the older copies stay as they are and
// the next one takes the next number. A copy holds the protected key, so it
// is private even where the unreadable file was not.
TEST_F(DEUnluckyStartTest, EnterKeepsAnUnreadableSettingsFileAndEachCopyGetsItsOwnNumber) {
  const testenv::TScopedUmask umask(022);
  const QString copy = DESettingsFileName() + QStringLiteral(".unreadable");
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    TScriptedAnswer Answer;
    QString NewCopy;  // the copy this replacement makes; empty: none
  };
  const TCase cases[] = {
      {"Enter on the question keeps the file", "<qvroot><DESettings><User>first",
       {QStringLiteral("Replace it with the settings of this login?"), mrNone, QString(), true}, QString()},
      {"a second unreadable file beside the first copy", "<qvroot><DESettings><User>second",
       {QStringLiteral("Replace it with the settings of this login?"), mrYes}, copy + QStringLiteral("-2")},
      {"a third", "<qvroot><DESettings><User>third",
       {QStringLiteral("Replace it with the settings of this login?"), mrYes}, copy + QStringLiteral("-3")},
  };
  QDir(DEUserDataFolder()).removeRecursively();
  QDir().mkpath(DEUserDataFolder());
  const QByteArray older = "<qvroot><DESettings><User>older";
  WriteAll(copy, older);
  QStringList copies{copy};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteAll(DESettingsFileName(), c.Bytes);
    TScriptedPromptService prompts({c.Answer});
    TScopedPromptService scope(prompts);
    TWorkflow flow(QList<QPair<QString, int>>{});
    RunForms([&flow](QDialog& aDialog) { return flow.Run(aDialog); });
    {
      TMainForm form;
      Start(form);
    }
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(prompts.Remaining(), 0);
    const auto question = std::find_if(prompts.Shown().begin(), prompts.Shown().end(), [](const TShownPrompt& aShown) {
      return aShown.Kind == TShownPrompt::TKind::Question;
    });
    ASSERT_NE(question, prompts.Shown().end());
    EXPECT_EQ(question->Default, mbNo);
    if (c.NewCopy.isEmpty()) {
      EXPECT_EQ(question->Answer, mrNo);
      EXPECT_EQ(ReadAll(DESettingsFileName()), c.Bytes);
    } else {
      EXPECT_EQ(ReadAll(c.NewCopy), c.Bytes);
      EXPECT_EQ(testenv::FileMode(c.NewCopy), 0600u);
      TDESettings saved;
      LoadDESettingsFile(DESettingsFileName(), saved);
      EXPECT_EQ(saved.User, detest::kLogin);
      copies.append(c.NewCopy);
    }
    // The older copies are untouched and no other copy was made.
    EXPECT_EQ(ReadAll(copy), older);
    QStringList found;
    for (const QString& name : QDir(DEUserDataFolder()).entryList({QStringLiteral("Settings.xml.*")}, QDir::Files))
      found.append(DEUserDataFolder() + QLatin1Char('/') + name);
    EXPECT_EQ(found, copies);
  }
}

// A key this machine cannot decrypt reads as empty, yet the file written at
// exit still holds it as it was stored.
TEST_F(DEUnluckyStartTest, AnUndecryptableKeySurvivesTheExit) {
  const QString foreign = QStringLiteral("bm90LWEtY2lwaGVyLXRleHQ=");
  WriteAll(DESettingsFileName(),
           QStringLiteral("<qvroot><DESettings><User>jdoe</User><EncryptionKey>%1</EncryptionKey></DESettings></qvroot>")
               .arg(foreign)
               .toUtf8());
  TDESettings none;
  SaveDESettingsFile(none, mHvdeml);  // nothing laid over it
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  QString shownKey = QStringLiteral("unset");
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) shownKey = login->EncryptionKeyEd->text();
    return QDialog::Rejected;
  });
  {
    TMainForm form;
    Start(form);
  }
  EXPECT_TRUE(shownKey.isEmpty());
  const TqvXmlDocument saved = TqvXmlDom::createDocument();
  TqvXmlDom::Load(saved, DESettingsFileName(), true);
  EXPECT_EQ(TqvXmlDom::selectString(saved, QStringLiteral("/qvroot/DESettings/EncryptionKey")), foreign);
  EXPECT_EQ(TqvXmlDom::selectString(saved, QStringLiteral("/qvroot/DESettings/User")), QStringLiteral("jdoe"));
}

// ---- a default key still being derived ----

// The default key not derived yet, as at a real start, and its derivation
// held under way until released.
class TDerivationGate {
public:
  TDerivationGate() {
    qvEncryptSetPreparationHookForTesting([opened = mOpened.get_future().share()] { opened.wait(); });
  }
  ~TDerivationGate() {
    Release();
    qvEncryptWaitForDefaultKey();
    qvEncryptSetPreparationHookForTesting({});
  }
  TDerivationGate(const TDerivationGate&) = delete;
  TDerivationGate& operator=(const TDerivationGate&) = delete;
  void Release() {
    if (mReleased) return;
    mReleased = true;
    mOpened.set_value();
  }

private:
  std::promise<void> mOpened;
  bool mReleased = false;
};

// The login dialog does not wait for the default key: it shows with the
// files' keys still encrypted, the key is derived once it is up, and its
// key fields fill then. Whatever comes first (the key arriving, a login, a
// page switch, the exit) sees the key as the files hold it, and a key the
// user typed meanwhile is not overwritten.
TEST_F(DEUnluckyStartTest, TheLoginDialogDoesNotWaitForTheKeyDerivation) {
  const QString foreign = QStringLiteral("bm90LWEtY2lwaGVyLXRleHQ=");
  const QString typed = QStringLiteral("typed meanwhile");
  struct TCase {
    const char* Name;
    bool ForeignSettingsKey;  // Settings.xml holds a key this machine cannot decrypt, the .hvdeml none
    std::function<int(TLoginForm& aLogin, TDerivationGate& aGate)> Step;  // the first login dialog
    QString SavedKey;         // the key of the Settings.xml written at exit, decrypted
    QString SavedElement;     // or its stored element
    int LoggedIn;             // times the record chooser showed
  };
  const TCase cases[] = {
      {"the key arrives in the dialog", false,
       [](TLoginForm& aLogin, TDerivationGate& aGate) {
         aGate.Release();
         EXPECT_TRUE(QTest::qWaitFor([&] { return aLogin.EncryptionKeyEd->text() == detest::kEncryptionKey; }, 10000));
         EXPECT_EQ(aLogin.EncryptionKeyRepeatEd->text(), detest::kEncryptionKey);
         return int(QDialog::Rejected);
       },
       detest::kEncryptionKey, QString(), 0},
      {"a login at once waits for it", false,
       [](TLoginForm& aLogin, TDerivationGate& aGate) {
         aGate.Release();
         return FillLogin(aLogin);
       },
       detest::kEncryptionKey, QString(), 1},
      {"a key typed meanwhile wins", false,
       [&typed](TLoginForm& aLogin, TDerivationGate& aGate) {
         QTest::keyClicks(aLogin.EncryptionKeyEd, typed);
         QTest::keyClicks(aLogin.EncryptionKeyRepeatEd, typed);
         aGate.Release();
         aLogin.PageControl1->setCurrentIndex(1);
         EXPECT_EQ(aLogin.EncryptionKeyEd->text(), typed);
         return int(QDialog::Rejected);
       },
       typed, QString(), 0},
      {"an undecryptable key survives", true,
       [](TLoginForm&, TDerivationGate& aGate) {
         aGate.Release();
         return int(QDialog::Rejected);
       },
       QString(), foreign, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QFile::remove(DESettingsFileName());
    StartServer(detest::SampleFolder());  // a fresh request log and .hvdeml
    if (c.ForeignSettingsKey) {
      WriteAll(DESettingsFileName(),
               QStringLiteral("<qvroot><DESettings><User>jdoe</User><EncryptionKey>%1</EncryptionKey></DESettings></qvroot>")
                   .arg(foreign)
                   .toUtf8());
      TDESettings demo;
      demo.HVOPath = mServer->BaseURL();
      SaveDESettingsFile(demo, mHvdeml);
    }
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    TDerivationGate gate;
    int loginShown = 0;
    int chooserShown = 0;
    RunForms([&](QDialog& aDialog) -> int {
      auto* login = dynamic_cast<TLoginForm*>(&aDialog);
      if (!login) {  // the record chooser after a login
        ++chooserShown;
        return nrLogout;
      }
      if (++loginShown > 1) return QDialog::Rejected;
      // Everything but the key is there when the dialog shows.
      EXPECT_EQ(login->LoginEd->text(), detest::kLogin);
      EXPECT_TRUE(login->EncryptionKeyEd->text().isEmpty());
      EXPECT_TRUE(login->LoginBut->isEnabled());
      return c.Step(*login, gate);
    });
    {
      auto form = std::make_unique<TMainForm>();
      // Destroyed before the form, which waits for the derivation.
      struct TReleaseFirst {
        TDerivationGate& Gate;
        ~TReleaseFirst() { Gate.Release(); }
      } releaseFirst{gate};
      Start(*form);
    }
    EXPECT_EQ(chooserShown, c.LoggedIn);
    if (!c.SavedElement.isEmpty()) {
      const TqvXmlDocument saved = TqvXmlDom::createDocument();
      TqvXmlDom::Load(saved, DESettingsFileName(), true);
      EXPECT_EQ(TqvXmlDom::selectString(saved, QStringLiteral("/qvroot/DESettings/EncryptionKey")), c.SavedElement);
    } else {
      TDESettings saved;
      LoadDESettingsFile(DESettingsFileName(), saved);
      EXPECT_EQ(saved.EncryptionKey, c.SavedKey);
    }
  }
}

// ---- a server that fails while the program starts ----

// However the server fails, the login dialog comes up in bounded time, the
// messages are plain text with the cause first, and nothing the server
// sends reaches the screen at more than a few kilobytes.
TEST_F(DEUnluckyStartTest, AServerThatFailsTricklesOrFloodsCannotHoldTheStart) {
  using TReply = testsupport::TSlowHttpServer::TReply;
  struct TCase {
    const char* Name;
    bool Refused;  // nothing listens
    TReply Reply;
    int DeadlineMs;  // of each server call
    QString FirstLine;  // how the first message begins
  };
  TReply trickle;
  trickle.Body = QByteArray(100000, ' ');
  trickle.PieceBytes = 1;
  trickle.PauseMs = 50;
  TReply flood;
  flood.Body = QByteArray(1 << 20, ' ');
  flood.RepeatBody = 65;
  TReply hugeError;
  hugeError.Body = "<qvroot><Response><Error>" + QByteArray(10 << 20, 'e') + "</Error></Response></qvroot>";
  TReply hugeVersion;
  hugeVersion.Body = "<qvroot><Response><Version>" + QByteArray(10 << 20, '9') + "</Version></Response></qvroot>";
  const TCase cases[] = {
      {"refused", true, {}, 60000, QStringLiteral("EHttpError: ")},
      {"trickling", false, trickle, 500, QStringLiteral("EHttpTimeout: The request took longer than 500 ms")},
      {"more than 64 MiB", false, flood, 60000,
       QStringLiteral("EHttpReplyTooLarge: The reply is larger than 67108864 bytes")},
      {"a 10 MB error text", false, hugeError, 60000, QStringLiteral("eeee")},
      {"a 10 MB version", false, hugeVersion, 60000, QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<testsupport::TSlowHttpServer> server;
    if (c.Refused) {
      PointAt(QStringLiteral("http://127.0.0.1:1"));
    } else {
      server = std::make_unique<testsupport::TSlowHttpServer>(c.Reply);
      ASSERT_NE(server->Port(), 0);
      PointAt(server->BaseURL());
    }
    // The server calls' own deadline, shortened; the size limit as shipped.
    TqvHTTPClient::DefaultOptions().DeadlineMs = c.DeadlineMs;
    TqvHTTPClient::DefaultOptions().ReadTimeoutMs = 5000;  // never reached by the trickle
    ASSERT_EQ(TqvHTTPClient::DefaultOptions().MaxReplyBytes, qint64(64) << 20);
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    QString versionText;
    bool loginShown = false;
    RunForms([&](QDialog& aDialog) -> int {
      if (auto* login = dynamic_cast<TLoginForm*>(&aDialog)) {
        loginShown = true;
        versionText = login->HVOVersionLbl->text();
      }
      return QDialog::Rejected;
    });
    {
      TMainForm form;
      Start(form);
    }
    EXPECT_TRUE(loginShown);
    EXPECT_LT(versionText.size(), 400) << versionText.left(500).toStdString();
    if (c.FirstLine.isEmpty()) {
      EXPECT_TRUE(versionText.contains(QStringLiteral("999..."))) << versionText.toStdString();
      continue;
    }
    ASSERT_FALSE(prompts.Texts().isEmpty());
    EXPECT_TRUE(prompts.Texts().front().startsWith(c.FirstLine)) << prompts.Texts().front().left(300).toStdString();
    for (const QString& text : prompts.Texts()) {
      EXPECT_FALSE(text.contains(QStringLiteral("<except"))) << text.left(300).toStdString();
      EXPECT_FALSE(text.contains(QStringLiteral("&#"))) << text.left(300).toStdString();
      EXPECT_LE(text.size(), kDEShownChars + 100);
    }
  }
}

// ---- a date the field refuses ----

TEST_F(DEUnluckyStartTest, ARefusedDateNamesTheFieldAndSaysWhyInPlainWords) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TWorkflow flow({{QStringLiteral("2024-000101"), nrEdit}});
  int headingPoints = 0;
  RunForms([&](QDialog& aDialog) -> int {
    if (auto* message = dynamic_cast<TMessageForm*>(&aDialog)) {
      headingPoints = message->MessageLabel->font().pointSize();
      if (const QString picture = testenv::ScreenshotPath(QStringLiteral("date-refused.png")); !picture.isEmpty())
        message->grab().save(picture);
    }
    return flow.Run(aDialog);
  });
  TMainForm form;
  Start(form);
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("CrashDateEd"));
  ASSERT_NE(edit, nullptr);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("13/45/2024"));
  QTest::keyClick(edit, Qt::Key_Tab);
  ASSERT_EQ(mMessages.size(), 1) << mMessages.join(QStringLiteral("\n----\n")).toStdString();
  EXPECT_EQ(mMessages.front(),
            QStringLiteral("Error leaving control: The control \"Main/Crash date *\" has an invalid value.\nIf you "
                           "would prefer to abandon your changes to this record, you may close this box and press "
                           "Alt-D. | Error message from the control: \"Could not determine date from entry\" "));
  EXPECT_LE(headingPoints, QApplication::font().pointSize() * 3 / 2);
  EXPECT_EQ(QApplication::focusWidget(), edit);
  prompts.Add({QStringLiteral("discard changes"), mrYes});
  form.DiscardRecordBut->click();
}

// ---- the login dialog's link and debug list ----

TEST_F(DEUnluckyStartTest, TheNewVersionLinkAndTheDebugListOpenWhatTheyShow) {
  stubtools::GenericDesktop desktop;
  stubtools::StubPath stubs;
  stubs.AddRecorder(QStringLiteral("xdg-open"));
  stubtools::Associate(QStringLiteral("inode/directory"), QStringLiteral("qvtest-files.desktop"),
                       stubs.AddRecorder(QStringLiteral("files")));
  QStringList opened;
  bool starts = true;
  shell::SetStartDetachedHookForTesting([&](const QString&, const QStringList& aArguments, const QString&) {
    opened += aArguments;
    return starts;
  });
  mServer->SetRawHandler([](const fakeserver::TRecordedRequest& aRequest, fakeserver::TRawReply& aReply) {
    if (aRequest.Function != QStringLiteral("VersionNHExt")) return false;
    aReply.ContentType = QStringLiteral("text/xml");
    aReply.Body = QByteArrayLiteral("<qvroot><Response><Version>9.0.0.0</Version></Response></qvroot>");
    return true;
  });
  TScriptedPromptService prompts(
      {{QStringLiteral("Proceed with outdated version?"), mrNo}, {QStringLiteral("Proceed with outdated version?"), mrNo}});
  TScopedPromptService scope(prompts);
  TInstallerSources sources;
  sources.DownloadPage = QStringLiteral("https://downloads.example.org/Installers/");
  sources.WebSite = QStringLiteral("https://www.example.org");
  TLoginForm login(nullptr, sources);
  TDESettings settings;
  settings.HVOPath = mServer->BaseURL();
  login.LoadEdits(settings);
  login.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));

  // The versions do not match: after a page switch the check runs again
  // and the red link shows, with a hand cursor.
  EXPECT_FALSE(login.uxNewVersionAvailable->isVisible());
  login.PageControl1->setCurrentIndex(1);
  login.PageControl1->setCurrentIndex(0);
  ASSERT_TRUE(login.uxNewVersionAvailable->isVisible());
  EXPECT_EQ(login.uxNewVersionAvailable->cursor().shape(), Qt::PointingHandCursor);
  if (const QString picture = testenv::ScreenshotPath(QStringLiteral("login-new-version.png")); !picture.isEmpty())
    login.grab().save(picture);
  QTest::mouseClick(login.uxNewVersionAvailable, Qt::LeftButton);
  EXPECT_EQ(opened, QStringList{sources.DownloadPage});
  // No browser: the user is told where to look.
  starts = false;
  QTest::mouseClick(login.uxNewVersionAvailable, Qt::LeftButton);
  EXPECT_TRUE(prompts.Texts().contains(QStringLiteral(
      "Failed to launch browser.  Please visit https://www.example.org to locate the Workbench Suite installer")))
      << prompts.Texts().join(QLatin1Char('\n')).toStdString();

  // The debug list: a folder opens as it is, the program's own line opens
  // its folder.
  starts = true;
  opened.clear();
  login.PageControl1->setCurrentIndex(1);
  const struct {
    int Row;
    QString Folder;
  } rows[] = {{2, DEUserDataFolder()}, {0, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath()}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Row);
    QListWidgetItem* item = login.uxDebugInfo->item(row.Row);
    ASSERT_NE(item, nullptr);
    const QRect rect = login.uxDebugInfo->visualItemRect(item);
    QTest::mouseClick(login.uxDebugInfo->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(login.uxDebugInfo->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_EQ(QFileInfo(opened.last()).canonicalFilePath(), QFileInfo(row.Folder).canonicalFilePath());
  }
  shell::SetStartDetachedHookForTesting({});
  mServer->SetRawHandler({});
}

}  // namespace
