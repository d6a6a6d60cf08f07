/*
 * Stores a project's connection settings as XML elements and reads them back. Passwords are
 * encrypted on the way out and decrypted on the way in. Writing goes through the Put overloads,
 * and each password item of the connection string is sealed as kProjectSealedPrefix plus
 * TqvEncrypt. Reading takes the same elements back and checks each number and flag. A text that is
 * not a valid value becomes its default and is reported to the caller's callback.
 * SealProjectConnectionStrings seals a whole document in place, and ClearProjectConnectionString
 * undoes both that and ProjectConnectionString.
 */
#include "ConnectionParams.h"

#include "QueryScopeProject.h"

#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvSqlConst.h>
#include <platform/adodb/ConnectionString.h>

#include <exception>
#include <functional>
#include <limits>

namespace {

using D = TqvXmlDom;

// Each value becomes a new child element of aParent. The int and bool overloads end here, so every
// text written passes through XmlStorableText.
void Put(const TqvXmlNode& aParent, const QString& aName, const QString& aText) {
  D::setXMLNodeContent(D::addNode(aParent, aName), XmlStorableText(aText));
}
void Put(const TqvXmlNode& aParent, const QString& aName, int aValue) {
  Put(aParent, aName, QString::number(aValue));
}
void Put(const TqvXmlNode& aParent, const QString& aName, bool aValue) {
  // Written as "True"/"False", the text that ReadBooleanValue reads back through selectBoolean.
  Put(aParent, aName, aValue ? QStringLiteral("True") : QStringLiteral("False"));
}

QString Str(const TqvXmlNode& aNode, const QString& aPath, const QString& aDefault = QString()) {
  return D::selectString(aNode, aPath, aDefault);
}

// A stored integer, or a name looked up when the text is not a number;
// aDefault, told to aInvalid, when it is neither a number in range nor a
// known name.
int NumberOrName(const TqvXmlNode& aPage, const QString& aElement, int aDefault, int aFirst,
                 int aLast, const std::function<int(const QString&)>& aFromName,
                 const std::function<QString(int)>& aName, const TInvalidValue& aInvalid) {
  const QString text = Str(aPage, aElement);
  // A missing or empty element gives aDefault without a report, unlike a text that cannot be read.
  if (text.isEmpty()) return aDefault;
  bool ok = false;
  int value = text.toInt(&ok);
  if (!ok) {
    // A text that is not a number, such as a cursor name, goes to the name look-up.
    value = aFromName(text);
    // The look-ups answer a default for names they do not know.
    ok = aName(value).compare(text, Qt::CaseInsensitive) == 0;
  } else {
    // A number counts only inside [aFirst, aLast]. For example, with a range of 1 to 2, the text
    // "7" fails here and gives aDefault.
    ok = value >= aFirst && value <= aLast;
  }
  if (ok) return value;
  // The report names the default through aName, in the user's words rather than as a number.
  if (aInvalid) aInvalid(aElement, text, aName(aDefault));
  return aDefault;
}

}  // namespace

QString DecryptProjectPassword(const QString& aStored) {
  try {
    return TqvEncrypt::DeCrypt(aStored);
  } catch (const std::exception&) {
    // When the current scheme raises, the legacy routine is tried on the same stored text.
    return TqvEncrypt::LegacyEncryptFromHV3(aStored, false);
  }
}

QString DecryptProjectRolePassword(const QString& aStored) {
  try {
    return TqvEncrypt::DeCrypt(aStored);
  } catch (const std::exception&) {
    // A role password that will not decrypt comes back unchanged, so a clear one survives loading.
    return aStored;
  }
}

int ReadIntegerValue(const TqvXmlNode& aParent, const QString& aElement, int aDefault,
                     const TInvalidValue& aInvalid) {
  const QString text = Str(aParent, aElement);
  if (text.isEmpty()) return aDefault;
  // A text the helper cannot convert gives whichever default it is handed:
  // two different ones tell it apart from any number, whatever the
  // helper's accepted forms.
  const int low = D::selectInteger(aParent, aElement, std::numeric_limits<int>::min());
  // A text that converts gives the same number under both defaults: "45" gives 45 twice. A text
  // like "abc" gives INT_MIN and then INT_MAX, which differ, so it is reported.
  if (low == D::selectInteger(aParent, aElement, std::numeric_limits<int>::max())) return low;
  if (aInvalid) aInvalid(aElement, text, QString::number(aDefault));
  return aDefault;
}

bool ReadBooleanValue(const TqvXmlNode& aParent, const QString& aElement, bool aDefault,
                      const TInvalidValue& aInvalid) {
  const QString text = Str(aParent, aElement);
  if (text.isEmpty()) return aDefault;
  const bool value = D::selectBoolean(aParent, aElement, false);
  // The same test for flags: an unreadable text follows whichever default it is given, so the two
  // reads disagree.
  if (value == D::selectBoolean(aParent, aElement, true)) return value;
  if (aInvalid) aInvalid(aElement, text, aDefault ? QStringLiteral("True") : QStringLiteral("False"));
  return aDefault;
}

QString ProjectConnectionString(const QString& aClear) {
  // Only the password items' values change. An exception from EnCrypt reaches the caller.
  return ReplaceConnectionStringPasswords(
      aClear, [](const QString& aValue) { return kProjectSealedPrefix + TqvEncrypt::EnCrypt(aValue); });
}

QString ClearProjectConnectionString(const QString& aStored) {
  return ReplaceConnectionStringPasswords(aStored, [](const QString& aValue) {
    // A value without the prefix is taken as an older file's clear password.
    if (!aValue.startsWith(kProjectSealedPrefix)) return aValue;
    try {
      return TqvEncrypt::DeCrypt(aValue.mid(kProjectSealedPrefix.size()));
    } catch (const std::exception&) {
      // A sealed value that will not decrypt becomes empty, as an unreadable Password element
      // does.
      return QString();
    }
  });
}

void SealProjectConnectionStrings(const TqvXmlDocument& aDocument) {
  // The defaults and every page each carry a connection string, and the '//' paths find them
  // wherever they sit.
  for (const QString& path : {QStringLiteral("//Default/ConnectionString"), QStringLiteral("//Pages/Page/ConnectionString")}) {
    for (const TqvXmlNode& node : D::selectNodes(aDocument.AsNode(), path)) {
      const QString stored = D::XMLNodeText(node);
      // Values already sealed stay as they are; only clear ones change.
      const QString sealed = ReplaceConnectionStringPasswords(stored, [](const QString& aValue) {
        return aValue.startsWith(kProjectSealedPrefix) ? aValue : kProjectSealedPrefix + TqvEncrypt::EnCrypt(aValue);
      });
      // A node is rewritten only when something changed, so an already sealed document is left as
      // it was.
      if (sealed != stored) D::setXMLNodeContent(node, sealed);
    }
  }
}

void WriteConnectionParams(const TqvXmlNode& aParent, const TConnectionParams& aParams, bool aWithKinds) {
  Put(aParent, QStringLiteral("ConnectionString"), ProjectConnectionString(aParams.ConnectionString));
  if (aWithKinds) {
    Put(aParent, QStringLiteral("ServerType"), aParams.ServerType);
    Put(aParent, QStringLiteral("CursorType"), aParams.CursorType);
    Put(aParent, QStringLiteral("CursorLocation"), aParams.CursorLocation);
  }
  Put(aParent, QStringLiteral("Login"), aParams.Login);
  // The Password and RolePassword elements are encrypted whole and carry no prefix. The connection
  // string seals only its password items, and those do carry the prefix.
  Put(aParent, QStringLiteral("Password"), TqvEncrypt::EnCrypt(aParams.Password));
  Put(aParent, QStringLiteral("Role"), aParams.Role);
  Put(aParent, QStringLiteral("RolePassword"), TqvEncrypt::EnCrypt(aParams.RolePassword));
  Put(aParent, QStringLiteral("Timeout"), aParams.Timeout);
  Put(aParent, QStringLiteral("UseTransactions"), aParams.UseTransactions);
}

TConnectionParams ReadConnectionParams(const TqvXmlNode& aParent, bool aWithKinds, const TInvalidValue& aInvalid) {
  TConnectionParams p;
  p.ConnectionString = ClearProjectConnectionString(Str(aParent, QStringLiteral("ConnectionString")));
  if (aWithKinds) {
    // Without aWithKinds, the server type and cursors keep TConnectionParams's defaults.
    p.ServerType = NumberOrName(aParent, QStringLiteral("ServerType"), 0, sqlServerTypeFirst,
                                sqlServerTypeLast, ServerTypeFromName, ServerTypeName, aInvalid);
    p.CursorType = NumberOrName(
        aParent, QStringLiteral("CursorType"), 1, sqlCursorTypeFirst, SqlCursorTypeLast,
        CursorTypeFromName, [](int aValue) { return sqlCursorTypeNames.at(aValue).toString(); }, aInvalid);
    p.CursorLocation = NumberOrName(
        aParent, QStringLiteral("CursorLocation"), 1, sqlCursorLocationFirst, sqlCursorLocationLast,
        CursorLocationFromName,
        [](int aValue) { return sqlCursorLocationNames.at(aValue).toString(); }, aInvalid);
  }
  p.Login = Str(aParent, QStringLiteral("Login"));
  // The two passwords use different fallbacks: this one falls back to the legacy decryption, the
  // role password to its stored text.
  p.Password = DecryptProjectPassword(Str(aParent, QStringLiteral("Password")));
  p.Role = Str(aParent, QStringLiteral("Role"));
  p.RolePassword = DecryptProjectRolePassword(Str(aParent, QStringLiteral("RolePassword")));
  // The defaults 30 and true match TConnectionParams's own, so a missing element and a default
  // value read alike.
  p.Timeout = ReadIntegerValue(aParent, QStringLiteral("Timeout"), 30, aInvalid);
  p.UseTransactions = ReadBooleanValue(aParent, QStringLiteral("UseTransactions"), true, aInvalid);
  return p;
}
