#pragma once

#include <platform/adodb/ConnectionString.h>
#include <platform/adodbgui/ConnectionStringParts.h>

#include <QDialog>

class QComboBox;
class QLineEdit;

// The connection-string editor: driver (the ODBC drivers registered),
// host, port, database or file (with a file chooser for file databases) and
// further options. It edits only the connection string; the login and
// password stay with their own boxes.
class TConnectionStringEditor : public QDialog {
public:
  // aDrivers: the driver names to offer (RegisteredOdbcDrivers()).
  TConnectionStringEditor(const QStringList& aDrivers, QWidget* aParent = nullptr);

  void SetParts(const TConnectionStringParts& aParts);
  TConnectionStringParts Parts() const;
  // The login and password "Test connection" uses; they never go into the
  // string.
  void SetCredentials(const QString& aLogin, const QString& aPassword);
  // The string's own password items: never shown, given back after the
  // composed string (and used by "Test connection").
  void KeepPasswordItems(const QList<TConnectionStringItem>& aItems);
  // ComposeConnectionParts of the fields, then the kept password items.
  // Raises EADOError when the options do not parse.
  QString ConnectionString() const;

private:
  void BrowseFile();
  void TestConnection();

  QString mLogin;
  QString mPassword;
  QList<TConnectionStringItem> mKept;

  QComboBox* uxDriver = nullptr;
  QLineEdit* uxHost = nullptr;
  QLineEdit* uxPort = nullptr;
  QLineEdit* uxDatabase = nullptr;
  QLineEdit* uxOptions = nullptr;
};

// Shows the editor for aConnectionString; on OK answers true and puts the
// composed string into it, the string's own password items kept as they
// were (never shown). A string that does not parse is reported and the
// editor starts empty; options that do not parse on OK are reported and
// the string stays as it was.
// aLogin and aPassword serve "Test connection" only.
bool EditConnectionString(QString& aConnectionString, QWidget* aParent = nullptr, const QString& aLogin = QString(),
                          const QString& aPassword = QString());

// Opens aConnectionString with aLogin and aPassword, or with the string's
// own login when both are empty (login time-out aLoginTimeout seconds), and
// closes it again. "" when that worked, else the
// failure's text with every password masked.
QString TestConnectionString(const QString& aConnectionString, const QString& aLogin, const QString& aPassword,
                             int aLoginTimeout = 5);
