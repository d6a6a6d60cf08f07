#include <platform/adodbgui/ConnectionStringEditor.h>

#include <platform/gui/ModalForms.h>
#include <platform/gui/ScriptedPrompts.h>
#include <tests/support/OdbcTestEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A loopback port that was free a moment ago: nobody listens on it.
quint16 ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return 1;
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

// "Test connection" opens what the fields say with the caller's login: an
// SQLite file opens; a port nobody listens on fails with the reason, and the
// password shows nowhere.
TEST(ConnectionStringEditorTest, TestConnectionOpensOrReports) {
  odbctest::InstallDrivers();
  const QString file = odbctest::NewSqliteFile();
  EXPECT_EQ(TestConnectionString(odbctest::SqliteConnectionString(file), QString(), QString()), QString());

  const quint16 port = ClosedPort();
  const QString refused = TestConnectionString(
      u"Driver={%1};Server=127.0.0.1;Port=%2;Database=none"_s.arg(odbctest::kPgDriver).arg(port), u"someone"_s,
      u"Pa55-secret"_s, 2);
  EXPECT_FALSE(refused.isEmpty());
  EXPECT_FALSE(refused.contains(u"Pa55-secret"_s)) << refused.toStdString();
}

// The dialog's button tells the result through the prompt service.
TEST(ConnectionStringEditorTest, ButtonShowsResult) {
  odbctest::InstallDrivers();
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TConnectionStringEditor editor({odbctest::kSqliteDriver});
  editor.SetParts({odbctest::kSqliteDriver, {}, {}, odbctest::NewSqliteFile(), {}});
  editor.findChild<QAbstractButton*>(u"TestConnectionBut"_s)->click();
  ASSERT_EQ(prompts.Texts(), QStringList{u"Test connection succeeded."_s});
  editor.SetParts({odbctest::kSqliteDriver, {}, {}, u"/no/such/folder/x.db"_s, {}});
  editor.findChild<QAbstractButton*>(u"TestConnectionBut"_s)->click();
  ASSERT_EQ(prompts.Shown().size(), 2u);
  EXPECT_TRUE(prompts.Texts().last().startsWith(u"Test connection failed: "_s)) << prompts.Texts().last().toStdString();
}

// The string's own password is never shown in the editor, and an edit of
// the other fields keeps it: OK gives it back after what was composed, and
// "Test connection" opens with it.
TEST(ConnectionStringEditorTest, TheStringsOwnPasswordIsKeptUnshown) {
  odbctest::InstallDrivers();
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  const QString file = odbctest::NewSqliteFile();
  QStringList shown;
  SetModalRunnerForTesting([&](QDialog& aDialog) {
    for (const QLineEdit* box : aDialog.findChildren<QLineEdit*>()) shown << box->text();
    aDialog.findChild<QLineEdit*>(u"OptionsEd"_s)->setText(u"Timeout=7"_s);
    aDialog.findChild<QAbstractButton*>(u"TestConnectionBut"_s)->click();
    return int(QDialog::Accepted);
  });
  QString text = u"Driver={%1};Database=%2;Pwd={S3cret;Pwd-4711}"_s.arg(odbctest::kSqliteDriver, file);
  const bool accepted = EditConnectionString(text);
  SetModalRunnerForTesting({});
  ASSERT_TRUE(accepted);
  EXPECT_EQ(text, u"Driver={%1};Database=%2;Timeout=7;Pwd={S3cret;Pwd-4711}"_s.arg(odbctest::kSqliteDriver, file));
  EXPECT_FALSE(shown.join(u'|').contains(u"S3cret"_s)) << shown.join(u'|').toStdString();
  EXPECT_EQ(prompts.Texts(), QStringList{u"Test connection succeeded."_s});
}

}  // namespace
