/*
 * Lets a user edit a connection string as separate driver, host, port, database and options boxes,
 * test it, and compose it back. EditConnectionString sets the order of calls: build the editor
 * with the registered ODBC drivers, hand it the login and password, fill the boxes from
 * ParseConnectionParts, keep the string's own password items, run it modally, then read
 * ConnectionString. The kept password items are held in mKept, apart from the boxes, and are
 * appended after the composed parts. TestConnection and TestConnectionString open and close a real
 * connection and return an error text, or an empty string on success.
 */
#include "ConnectionStringEditor.h"

#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>

TConnectionStringEditor::TConnectionStringEditor(const QStringList& aDrivers, QWidget* aParent)
    : QDialog(aParent) {
  setObjectName(QStringLiteral("ConnectionStringEditor"));
  setWindowTitle(QStringLiteral("Connection string"));
  auto* form = new QFormLayout(this);
  uxDriver = new QComboBox(this);
  uxDriver->setObjectName(QStringLiteral("DriverCB"));
  uxDriver->setEditable(false);
  uxDriver->addItems(aDrivers);
  uxHost = new QLineEdit(this);
  uxHost->setObjectName(QStringLiteral("HostEd"));
  uxPort = new QLineEdit(this);
  uxPort->setObjectName(QStringLiteral("PortEd"));
  uxDatabase = new QLineEdit(this);
  uxDatabase->setObjectName(QStringLiteral("DatabaseEd"));
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  browse->setObjectName(QStringLiteral("BrowseDatabaseBut"));
  browse->setToolTip(QStringLiteral("Choose a database file"));
  auto* databaseRow = new QHBoxLayout;
  databaseRow->addWidget(uxDatabase, 1);
  databaseRow->addWidget(browse);
  uxOptions = new QLineEdit(this);
  uxOptions->setObjectName(QStringLiteral("OptionsEd"));
  uxOptions->setToolTip(QStringLiteral("Further items, Key=Value;... (no password: it has its own box)"));
  form->addRow(QStringLiteral("Driver:"), uxDriver);
  form->addRow(QStringLiteral("Host:"), uxHost);
  form->addRow(QStringLiteral("Port:"), uxPort);
  form->addRow(QStringLiteral("Database or file:"), databaseRow);
  form->addRow(QStringLiteral("Options:"), uxOptions);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("ButtonBox"));
  auto* test = buttons->addButton(QStringLiteral("Test connection"), QDialogButtonBox::ActionRole);
  test->setObjectName(QStringLiteral("TestConnectionBut"));
  connect(test, &QPushButton::clicked, this, [this] { Guarded([this] { TestConnection(); }, this); });
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseFile(); }, this); });
  resize(460, sizeHint().height());
}

// MatchFixedString makes findText an exact, case-insensitive match, so "sqlite3" selects an
// existing "SQLite3" item instead of adding a second one.
void TConnectionStringEditor::SetParts(const TConnectionStringParts& aParts) {
  // A driver not registered here is still shown, so the string is not
  // silently changed; the connection check refuses it when it is used.
  if (!aParts.Driver.isEmpty() && uxDriver->findText(aParts.Driver, Qt::MatchFixedString) < 0)
    uxDriver->addItem(aParts.Driver);
  // An empty driver sets index -1, so nothing is selected and Parts reads an empty driver back.
  uxDriver->setCurrentIndex(aParts.Driver.isEmpty()
                                ? -1
                                : uxDriver->findText(aParts.Driver, Qt::MatchFixedString));
  uxHost->setText(aParts.Host);
  uxPort->setText(aParts.Port);
  uxDatabase->setText(aParts.Database);
  uxOptions->setText(aParts.Options);
}

// The braced list fills TConnectionStringParts in field order, so the order here must stay Driver,
// Host, Port, Database, Options.
TConnectionStringParts TConnectionStringEditor::Parts() const {
  return {uxDriver->currentText(), uxHost->text(), uxPort->text(), uxDatabase->text(),
          uxOptions->text()};
}

void TConnectionStringEditor::SetCredentials(const QString& aLogin, const QString& aPassword) {
  mLogin = aLogin;
  mPassword = aPassword;
}

void TConnectionStringEditor::TestConnection() {
  // Tests the full string, including the kept password items, with the credentials given through
  // SetCredentials.
  const QString failure = TestConnectionString(ConnectionString(), mLogin, mPassword);
  if (failure.isEmpty())
    Prompts().MessageDlg(QStringLiteral("Test connection succeeded."), TMsgDlgType::mtInformation, mbOK, this);
  else
    Prompts().MessageDlg(QStringLiteral("Test connection failed: ") + failure, TMsgDlgType::mtError, mbOK, this);
}

QString TestConnectionString(const QString& aConnectionString, const QString& aLogin, const QString& aPassword,
                             int aLoginTimeout) {
  try {
    TADOConnection connection;
    // The timeout is set before the string and before Open, so it governs the login attempt.
    connection.SetConnectionTimeout(aLoginTimeout);
    connection.SetConnectionString(aConnectionString);
    // Empty boxes test the string's own login, as the programs open it:
    // empty credentials would take the place of its Uid and Pwd.
    if (aLogin.isEmpty() && aPassword.isEmpty())
      connection.Open();
    else
      connection.Open(aLogin, aPassword);
    connection.Close();
    return QString();
  } catch (const std::exception& error) {
    // The error text goes through MaskConnectionString, and the separately given password is
    // replaced as well, so neither password is shown in the message.
    QString text = MaskConnectionString(ExceptionDisplayText(error));
    if (!aPassword.isEmpty()) text.replace(aPassword, QStringLiteral("********"));
    // An empty return means success, so a failure with no message text still gets a non-empty
    // description.
    return text.isEmpty() ? QStringLiteral("the connection could not be opened") : text;
  }
}

void TConnectionStringEditor::BrowseFile() {
  const QString file = Prompts().OpenFileName(
      QStringLiteral("Database file"), uxDatabase->text(),
      QStringLiteral("Database files (*.db *.sqlite *.sqlite3 *.mdb *.accdb);;All files (*)"), this);
  // A cancelled file dialog returns an empty name, which leaves the box as it was.
  if (!file.isEmpty()) uxDatabase->setText(file);
}

namespace {

// The string's own password items, in ODBC form: the editor never shows
// them and gives them back after what it composed.
QList<TConnectionStringItem> OwnPasswordItems(const QString& aConnectionString) {
  QList<TConnectionStringItem> kept;
  try {
    // The syntax is chosen per string, so an OLE DB string is split by OLE DB rules and any other
    // string by ODBC rules.
    const bool oleDb = IsOleDbConnectionString(aConnectionString);
    for (TConnectionStringItem item : ParseConnectionString(
             aConnectionString, oleDb ? TConnectionStringSyntax::OleDb : TConnectionStringSyntax::Odbc)) {
      if (!IsPasswordKey(item.Key)) continue;
      // Kept items are later composed in ODBC syntax, so an OLE DB Password item is renamed:
      // Password=x becomes PWD=x.
      if (oleDb && item.Key.trimmed().compare(u"Password", Qt::CaseInsensitive) == 0) item.Key = QStringLiteral("PWD");
      kept.append(item);
    }
  } catch (const std::exception&) {
    // A string that does not parse starts the editor empty (reported there).
  }
  return kept;
}

}  // namespace

void TConnectionStringEditor::KeepPasswordItems(const QList<TConnectionStringItem>& aItems) { mKept = aItems; }

// With composed "A=1" and kept PWD=s the result is "A=1;PWD=s"; with nothing composed it is just
// "PWD=s".
QString TConnectionStringEditor::ConnectionString() const {
  const QString composed = ComposeConnectionParts(Parts());
  if (mKept.isEmpty()) return composed;
  const QString kept = ComposeOdbcConnectionString(mKept);
  return composed.isEmpty() ? kept : composed + u';' + kept;
}

bool EditConnectionString(QString& aConnectionString, QWidget* aParent, const QString& aLogin,
                          const QString& aPassword) {
  TConnectionStringEditor editor(RegisteredOdbcDrivers(), aParent);
  editor.SetCredentials(aLogin, aPassword);
  try {
    // A string that does not parse is reported here once, and the editor still opens with empty
    // boxes.
    editor.SetParts(ParseConnectionParts(aConnectionString));
  } catch (const std::exception& error) {
    ShowException(error, aParent);
  }
  // OwnPasswordItems catches its own parse failure and returns nothing, so the same bad string is
  // not reported a second time.
  editor.KeepPasswordItems(OwnPasswordItems(aConnectionString));
  // Cancelling leaves aConnectionString untouched and returns false.
  if (RunModal(editor) != QDialog::Accepted) return false;
  try {
    // The caller's string is assigned only if composing succeeds, so a failure leaves the original
    // value in place.
    aConnectionString = editor.ConnectionString();
  } catch (const std::exception& error) {
    ShowException(error, aParent);
    return false;
  }
  return true;
}
