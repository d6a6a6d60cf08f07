/*
 * Builds the connection-settings dialog in code and moves a TConnectionParams into and out of its
 * boxes. The three combo boxes are filled with display names and read back by their current text,
 * so values pass through SetParams and Params only by those names. Test opens a separate
 * connection from the boxes' current values rather than from Params. It reports either the
 * server's version lines or the HTML failure text that ConnectionFailedText builds from the
 * exception chain.
 */
#include "ConnectionSettingsFormU.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <platform/adodbgui/ConnectionStringBox.h>
#include <platform/adodbgui/ConnectionStringEditor.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/StringList.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

// The object name lets findChild look the edit up by name; the parent widget owns it.
QLineEdit* Edit(QWidget* aParent, const QString& aName) {
  auto* edit = new QLineEdit(aParent);
  edit->setObjectName(aName);
  return edit;
}

// Matches the whole text without regard to case (MatchFixedString); a text no entry has gives
// index -1, which leaves the box with no current entry and an empty currentText.
void SelectText(QComboBox* aBox, const QString& aText) {
  aBox->setCurrentIndex(aBox->findText(aText, Qt::MatchFixedString));
}

}  // namespace

QString ConnectionFailedText(const std::exception& aError) {
  // The chain's plain form is "Class: text\r\n " per link; each link becomes
  // "<br/><b>Class</b>: text" with both parts escaped, so a message quoting
  // outside text (a server's reply, a connection string) shows as written.
  const QString plain = ExceptionSimpleFormat(&aError, false);
  const QStringList links = plain.split(QStringLiteral("\r\n "), Qt::SkipEmptyParts);
  QString html;
  // Only a text that ends with the separator is read as a chain of "Class: text" links; otherwise
  // the piece is escaped whole. For example, "EOleException: Login failed\r\n " gives
  // "<br/><b>EOleException</b>: Login failed", while "Login failed: bad user" gives "<br/>Login
  // failed: bad user".
  const bool chained = plain.endsWith(QStringLiteral("\r\n "));
  for (const QString& link : links) {
    // The class ends at the first ": ", so any later colon stays in the text part; a link without
    // one is escaped whole.
    const qsizetype colon = chained ? link.indexOf(QStringLiteral(": ")) : -1;
    if (colon < 0) {
      html += QStringLiteral("<br/>") + link.toHtmlEscaped();
      continue;
    }
    html += QStringLiteral("<br/><b>") + link.left(colon).toHtmlEscaped() + QStringLiteral("</b>: ") +
            link.mid(colon + 2).toHtmlEscaped();
  }
  // The carriage return separates the plain title from the HTML body, which always starts with the
  // "<br/>" of its first link.
  return QStringLiteral("Connection failed\r") + html;
}

TConnectionSettingsForm::TConnectionSettingsForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("ConnectionSettingsForm"));
  setWindowTitle(QStringLiteral("Edit connection settings"));
  auto* layout = new QVBoxLayout(this);

  auto* stringRow = new QHBoxLayout;
  stringRow->addWidget(new QLabel(QStringLiteral("Connection String:"), this));
  uxConnectionString = Edit(this, QStringLiteral("uxConnectionString"));
  stringRow->addWidget(uxConnectionString, 1);
  BuildConnectionStringBut = new QPushButton(QStringLiteral("..."), this);
  BuildConnectionStringBut->setObjectName(QStringLiteral("BuildConnectionStringBut"));
  stringRow->addWidget(BuildConnectionStringBut);
  layout->addLayout(stringRow);

  auto* server = new QGroupBox(QStringLiteral("Server settings:"), this);
  auto* serverLayout = new QFormLayout(server);
  uxServerType = new QComboBox(server);
  uxServerType->setObjectName(QStringLiteral("uxServerType"));
  // One entry per server type from sqlServerTypeFirst to sqlServerTypeLast; values are read back
  // by name through ServerTypeFromName, not by index.
  for (int type = sqlServerTypeFirst; type <= sqlServerTypeLast; ++type)
    uxServerType->addItem(ServerTypeName(type));
  serverLayout->addRow(QStringLiteral("Server type:"), uxServerType);
  TimeoutEd = Edit(server, QStringLiteral("TimeoutEd"));
  serverLayout->addRow(QStringLiteral("Timeout"), TimeoutEd);
  UseTransactionCheckbox = new QCheckBox(QStringLiteral("Use transactions"), server);
  UseTransactionCheckbox->setObjectName(QStringLiteral("UseTransactionCheckbox"));
  serverLayout->addRow(UseTransactionCheckbox);
  layout->addWidget(server);

  auto* cursor = new QGroupBox(QStringLiteral("Cursor:"), this);
  auto* cursorLayout = new QFormLayout(cursor);
  uxCursorType = new QComboBox(cursor);
  uxCursorType->setObjectName(QStringLiteral("uxCursorType"));
  // SetCursorType selects these by the text of sqlCursorTypeNames, ignoring case; a name that is
  // not among them leaves the box with no entry.
  uxCursorType->addItems({QStringLiteral("Firehose"), QStringLiteral("Static")});
  cursorLayout->addRow(QStringLiteral("Type:"), uxCursorType);
  uxCursorLocation = new QComboBox(cursor);
  uxCursorLocation->setObjectName(QStringLiteral("uxCursorLocation"));
  // Selected by SetCursorLocation through sqlCursorLocationNames in the same way.
  uxCursorLocation->addItems({QStringLiteral("Client"), QStringLiteral("Server")});
  cursorLayout->addRow(QStringLiteral("Location:"), uxCursorLocation);
  layout->addWidget(cursor);

  auto* login = new QGroupBox(QStringLiteral("Login information:"), this);
  auto* loginLayout = new QFormLayout(login);
  LoginEd = Edit(login, QStringLiteral("LoginEd"));
  PasswordEd = Edit(login, QStringLiteral("PasswordEd"));
  // Echo mode only hides the typed characters; text() still answers the password in plain form.
  PasswordEd->setEchoMode(QLineEdit::Password);
  RoleEd = Edit(login, QStringLiteral("RoleEd"));
  RolePasswordEd = Edit(login, QStringLiteral("RolePasswordEd"));
  RolePasswordEd->setEchoMode(QLineEdit::Password);
  loginLayout->addRow(QStringLiteral("Login:"), LoginEd);
  loginLayout->addRow(QStringLiteral("Password:"), PasswordEd);
  loginLayout->addRow(QStringLiteral("Role:"), RoleEd);
  loginLayout->addRow(QStringLiteral("Password:"), RolePasswordEd);
  layout->addWidget(login);

  auto* buttons = new QDialogButtonBox(this);
  TestBut = buttons->addButton(QStringLiteral("Test"), QDialogButtonBox::ActionRole);
  TestBut->setObjectName(QStringLiteral("TestBut"));
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBut"));
  // Only the accept and reject roles close the dialog; Test has ActionRole and emits neither, so
  // the form stays open after a test.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(TestBut, &QPushButton::clicked, this, [this] { Guarded([this] { TestButClick(); }, this); });
  connect(BuildConnectionStringBut, &QPushButton::clicked, this,
          [this] { Guarded([this] { BuildConnectionStringButClick(); }, this); });

  // The form's own starting values; callers set what they have.
  SetServerType(sqlServerTypeMS2019);
  SetCursorType(sqlCursorTypeStatic);
  SetCursorLocation(sqlCursorLocationClient);
  LoginEd->setText(QStringLiteral("admin"));
  TimeoutEd->setText(QStringLiteral("30"));
  UseTransactionCheckbox->setChecked(false);
  // Sized after every row is laid out, so the height from sizeHint covers all of them; the width
  // is fixed at 520.
  resize(520, sizeHint().height());
}

// Blanks at either end are dropped before the number is read: " 45 " gives 45, while "45s" or an
// empty box gives aDefault. Params falls back to 30 and the test connection to 90.
int TConnectionSettingsForm::TimeoutValue(int aDefault) const {
  bool ok = false;
  const int value = TimeoutEd->text().trimmed().toInt(&ok);
  return ok ? value : aDefault;
}

int TConnectionSettingsForm::ServerTypeValue() const {
  return ServerTypeFromName(uxServerType->currentText());
}
int TConnectionSettingsForm::CursorTypeValue() const {
  return CursorTypeFromName(uxCursorType->currentText());
}
int TConnectionSettingsForm::CursorLocationValue() const {
  return CursorLocationFromName(uxCursorLocation->currentText());
}

void TConnectionSettingsForm::SetServerType(int aServerType) {
  SelectText(uxServerType, ServerTypeName(aServerType));
}
void TConnectionSettingsForm::SetCursorType(int aCursorType) {
  // A value out of range keeps the box's current entry; SetServerType makes no such check.
  if (aCursorType >= sqlCursorTypeFirst && aCursorType <= SqlCursorTypeLast)
    SelectText(uxCursorType, sqlCursorTypeNames.at(aCursorType).toString());
}
void TConnectionSettingsForm::SetCursorLocation(int aCursorLocation) {
  if (aCursorLocation >= sqlCursorLocationFirst && aCursorLocation <= sqlCursorLocationLast)
    SelectText(uxCursorLocation, sqlCursorLocationNames.at(aCursorLocation).toString());
}

void TConnectionSettingsForm::SetParams(const TConnectionParams& aParams) {
  SetConnectionStringBox(*uxConnectionString, aParams.ConnectionString);
  SetServerType(aParams.ServerType);
  SetCursorType(aParams.CursorType);
  SetCursorLocation(aParams.CursorLocation);
  LoginEd->setText(aParams.Login);
  PasswordEd->setText(aParams.Password);
  RoleEd->setText(aParams.Role);
  RolePasswordEd->setText(aParams.RolePassword);
  TimeoutEd->setText(QString::number(aParams.Timeout));
  UseTransactionCheckbox->setChecked(aParams.UseTransactions);
}

TConnectionParams TConnectionSettingsForm::Params() const {
  TConnectionParams p;
  // Read through ConnectionStringBoxText, the counterpart of the SetConnectionStringBox call in
  // SetParams, rather than through the edit's raw text.
  p.ConnectionString = ConnectionStringBoxText(*uxConnectionString);
  p.ServerType = ServerTypeValue();
  p.CursorType = CursorTypeValue();
  p.CursorLocation = CursorLocationValue();
  p.Login = LoginEd->text();
  p.Password = PasswordEd->text();
  p.Role = RoleEd->text();
  p.RolePassword = RolePasswordEd->text();
  p.Timeout = TimeoutValue(30);
  p.UseTransactions = UseTransactionCheckbox->isChecked();
  return p;
}

// Any std::exception from building, opening, querying or closing the connection, or from showing
// the result, is caught below and shown as an error instead of leaving the method.
void TConnectionSettingsForm::TestButClick() {
  try {
    // The driver never prompts: without a password the server's refusal
    // is what the user sees.
    TqvConnection connection(ConnectionStringBoxText(*uxConnectionString), TimeoutValue(90), ServerTypeValue(),
                             CursorTypeValue(), CursorLocationValue(), LoginEd->text(),
                             PasswordEd->text(), RoleEd->text(), RolePasswordEd->text(), false,
                             nullptr, false, false);
    // Uses the boxes' current values; a test stores nothing back into the form's parameters.
    connection.Open();
    TStringList versions;
    connection.PopulateVersions(versions);
    connection.Close();
    // One version per line of the message; the message is shown after Close, so the connection is
    // not held open while it waits.
    Prompts().ShowMessage(versions.ToStringList().join(u'\n'), this);
  } catch (const std::exception& error) {
    // The text is "Connection failed", a carriage return, then the escaped HTML chain.
    Prompts().MessageDlg(ConnectionFailedText(error), TMsgDlgType::mtError, mbOK, this);
  }
}

void TConnectionSettingsForm::BuildConnectionStringButClick() {
  QString text = ConnectionStringBoxText(*uxConnectionString);
  // The editor works on a copy, and the box changes only when EditConnectionString answers true,
  // so a cancelled edit leaves the box as it was.
  if (EditConnectionString(text, this)) SetConnectionStringBox(*uxConnectionString, text);
}
