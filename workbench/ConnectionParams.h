#pragma once

#include <foundation/qvXmlDom.h>

#include <QString>

#include <functional>

// What a query tab (or the project's defaults for new tabs) connects with:
// the connection string, the server type and cursors, the credentials and
// role, the command time-out and whether a run is one transaction. One
// value copied as a whole wherever the settings travel: the project file,
// the main window's defaults, each tab, the connection settings dialog.
struct TConnectionParams {
  QString ConnectionString;
  int ServerType = 0;      // server type values 0..22
  int CursorType = 1;      // 1 firehose, 2 static
  int CursorLocation = 1;  // 1 client, 2 server
  QString Login, Password;
  // The role is set after opening; its password is kept and stored, never
  // sent.
  QString Role, RolePassword;
  int Timeout = 30;  // seconds
  bool UseTransactions = true;
  bool operator==(const TConnectionParams&) const = default;
};

// The project file's form of the value: elements in the order ConnectionString,
// [ServerType, CursorType, CursorLocation,] Login, Password, Role,
// RolePassword, Timeout, UseTransactions under aParent. The project's
// defaults carry no server type or cursors (aWithKinds false); a page does.
// Passwords are written encrypted (TqvEncrypt) and never in the clear, the
// connection string's own password items as well (ProjectConnectionString);
// raises when encryption fails. Texts lose the characters XML 1.0 cannot
// hold (XmlStorableText), nothing else.
void WriteConnectionParams(const TqvXmlNode& aParent, const TConnectionParams& aParams, bool aWithKinds);

// Told of a value element whose text is not a valid value: the element, its
// text and what is used instead (the default, as the user would name it).
using TInvalidValue = std::function<void(const QString& aElement, const QString& aText, const QString& aUsed)>;

// selectInteger and selectBoolean of the value element aElement under
// aParent that also tell aInvalid (when set) of a text that is not a valid
// value; a missing or empty element gives aDefault without a word.
int ReadIntegerValue(const TqvXmlNode& aParent, const QString& aElement, int aDefault,
                     const TInvalidValue& aInvalid);
bool ReadBooleanValue(const TqvXmlNode& aParent, const QString& aElement, bool aDefault,
                      const TInvalidValue& aInvalid);

// Reads what WriteConnectionParams wrote; a missing element gives the
// default. The connection string comes back clear (ClearProjectConnectionString). A password neither decryption reads stays empty; a role password
// that does not decrypt is taken as stored (older files hold it in the
// clear). A value that is not valid gives its default and is told to
// aInvalid: with aWithKinds, a server type, cursor type or cursor location
// that is neither a number in range nor a known name (unknown server 0,
// Firehose, Client), and a time-out or transactions flag of the wrong type.
TConnectionParams ReadConnectionParams(const TqvXmlNode& aParent, bool aWithKinds,
                                       const TInvalidValue& aInvalid = {});

// The password of a stored value: TqvEncrypt::DeCrypt, else the legacy
// decryption (empty when that fails too).
QString DecryptProjectPassword(const QString& aStored);
// The role password of a stored value: DeCrypt, else the value as stored
// (older files hold it in the clear).
QString DecryptProjectRolePassword(const QString& aStored);

// A connection string as the project file holds it: the value of each of its
// password items (Pwd=, Password=, ...; IsPasswordKey) encrypted the way the
// Password element is (TqvEncrypt), as kProjectSealedPrefix + EnCrypt(value),
// the rest of the string as it stands. Raises when encryption fails.
QString ProjectConnectionString(const QString& aClear);
// The clear connection string of a stored one. A password value without the
// prefix is an older file's clear password and stays as it is; one that does
// not decrypt (another installation's key, an altered file) becomes empty,
// as an unreadable Password element does.
QString ClearProjectConnectionString(const QString& aStored);
inline const QString kProjectSealedPrefix = QStringLiteral("qvenc1:");
// Encrypts in place the clear password items of every connection string of
// a project document (the defaults' and each page's), so that a copy of the
// document as read (the backup) holds none in the clear.
void SealProjectConnectionStrings(const TqvXmlDocument& aDocument);
