/*
 * Tests the connection settings form: the defaults a fresh form shows, how a password inside the
 * connection string is masked on screen and put back in Params, the Test button against an SQLite
 * file, and the HTML escaping of a failed test's text. Every message box goes to the fixture's
 * scripted prompt service, and the tests read what it recorded.
 */
#include <workbench/ui/ConnectionSettingsFormU.h>
#include <workbench/ui/QueryFrameU.h>

#include <workbench/ConnectionParams.h>

#include "WorkbenchFixture.h"

#include <foundation/qvExceptions.h>
#include <tests/support/OdbcTestEnv.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

TEST_F(WorkbenchTest, NewConnectionFormShowsItsOwnDefaults) {
  TConnectionSettingsForm form;
  EXPECT_EQ(form.windowTitle(), u"Edit connection settings"_s);
  // The server type list has 23 entries, and entry 0 is "unknown".
  EXPECT_EQ(form.uxServerType->count(), 23);
  EXPECT_EQ(form.uxServerType->itemText(0), u"unknown"_s);
  EXPECT_EQ(form.uxServerType->currentText(), u"MSSQL2019"_s);
  EXPECT_EQ(form.uxCursorType->currentText(), u"Static"_s);
  EXPECT_EQ(form.uxCursorLocation->currentText(), u"Client"_s);
  EXPECT_EQ(form.LoginEd->text(), u"admin"_s);
  EXPECT_EQ(form.TimeoutEd->text(), u"30"_s);
  EXPECT_FALSE(form.UseTransactionCheckbox->isChecked());
  EXPECT_EQ(form.PasswordEd->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.RolePasswordEd->echoMode(), QLineEdit::Password);
  // "9O" ends in a letter O, not a zero, so it is not a number; the test expects the value to
  // equal the 90 passed in.
  form.TimeoutEd->setText(u"9O"_s);
  EXPECT_EQ(form.TimeoutValue(90), 90);
  form.SetServerType(21);
  EXPECT_EQ(form.ServerTypeValue(), 21);
}

// A connection string holding its own password shows it masked; what the
// user leaves masked keeps its value, a password typed over it is taken.
TEST_F(WorkbenchTest, TheConnectionStringsOwnPasswordShowsMasked) {
  TConnectionSettingsForm form;
  TConnectionParams params;
  params.ConnectionString = u"Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=S3cretPwd-4711"_s;
  form.SetParams(params);
  // Only the value after Pwd= is masked; the rest of the string shows as it is, and Params still
  // returns the real password.
  EXPECT_EQ(form.uxConnectionString->text(), u"Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=********"_s);
  EXPECT_EQ(form.Params().ConnectionString, params.ConnectionString);
  // Changing another part while the mask is left in place gives back the stored password in place
  // of the asterisks.
  form.uxConnectionString->setText(u"Driver={PostgreSQL Unicode};Server=db2;Uid=bob;Pwd=********"_s);
  EXPECT_EQ(form.Params().ConnectionString, u"Driver={PostgreSQL Unicode};Server=db2;Uid=bob;Pwd=S3cretPwd-4711"_s);
  form.uxConnectionString->setText(u"Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=typed-new"_s);
  EXPECT_EQ(form.Params().ConnectionString, u"Driver={PostgreSQL Unicode};Server=db;Uid=bob;Pwd=typed-new"_s);
}

// Test opens a connection to an SQLite file and lists its versions.
TEST_F(WorkbenchTest, TestButtonShowsTheVersions) {
  odbctest::InstallDrivers();
  TConnectionSettingsForm form;
  form.uxConnectionString->setText(odbctest::SqliteConnectionString(odbctest::NewSqliteFile()));
  form.SetServerType(21);
  // A timeout of letters must not stop the test: the one prompt is still an information box with
  // the versions.
  form.TimeoutEd->setText(u"letters"_s);
  form.TestBut->click();
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  EXPECT_EQ(mPrompts.Shown().at(0).Type, TMsgDlgType::mtInformation);
  EXPECT_TRUE(mPrompts.Texts().at(0).contains(u"ADO Version"_s)) << mPrompts.Texts().at(0).toStdString();
}

// The failure box renders the chain as HTML: whatever the chain quotes
// must show as text, not become markup.
TEST_F(WorkbenchTest, TestFailureIsEscaped) {
  odbctest::InstallDrivers();
  TConnectionSettingsForm form;
  // The driver name carries markup, and it comes back in the error chain the failure box shows.
  form.uxConnectionString->setText(u"Driver={<b>NoSuch</b>};Server=x"_s);
  form.TestBut->click();
  ASSERT_EQ(mPrompts.Shown().size(), 1u);
  const QString text = mPrompts.Texts().at(0);
  // The box text is the heading, then "\r<br/>", then the exception class in bold; the quoted name
  // must arrive as escaped entities.
  EXPECT_TRUE(text.startsWith(u"Connection failed\r<br/><b>"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"&lt;b&gt;NoSuch&lt;/b&gt;"_s)) << text.toStdString();
  EXPECT_FALSE(text.contains(u"<b>NoSuch"_s));

  // ConnectionFailedText called directly on one exception: its class name in bold, and its message
  // with "<" and ">" escaped.
  const EQueryFrame chained(u"outer <x>"_s);
  EXPECT_EQ(ConnectionFailedText(chained), u"Connection failed\r<br/><b>EQueryFrame</b>: outer &lt;x&gt;"_s);
}

}  // namespace
