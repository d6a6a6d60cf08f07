#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Connection strings: the two forms the suite stores (OLE DB,
// "Provider=...;Data Source=...", and ODBC, "Driver={...};Server=..."), the
// translation of the first into the second, the checks every string passes
// before it reaches the driver manager, and the masking of passwords for
// display. All pure functions; failures raise EADOError with a message that
// names the offending item.
//
// ODBC syntax is the driver manager's: items separated by ";", a value in
// braces may hold ";" and "}}" stands for "}" inside braces. Quotes mean
// nothing there. OLE DB syntax also takes a value in single or double quotes
// (a doubled quote inside stands for one).

enum class TConnectionStringSyntax { Odbc, OleDb };

struct TConnectionStringItem {
  QString Key;          // trimmed, as written
  QString Value;        // without its braces or quotes, escapes resolved
  bool Braced = false;  // written in braces (kept when the string is composed again)
};

// The items in order; empty items are skipped. Raises EADOError for a value
// whose brace or quote is not closed, text after a closing brace or quote,
// or an item without "=".
QList<TConnectionStringItem> ParseConnectionString(const QString& aText,
                                                   TConnectionStringSyntax aSyntax);

// ODBC form of the items: Key=Value, the value in braces ("}" doubled) when
// it was braced or holds ";", "{", "}" or blanks at either end.
QString ComposeOdbcConnectionString(const QList<TConnectionStringItem>& aItems);

// True when the text has a "Provider" item (OLE DB form).
bool IsOleDbConnectionString(const QString& aText);

// The ODBC string for an OLE DB string. The provider picks the driver among
// aRegisteredDrivers (the names odbcinst.ini registers):
//   SQLOLEDB, SQLNCLI*, MSOLEDBSQL*       FreeTDS ("Data Source" host\instance
//                                        or host,port)
//   OraOLEDB*, MSDAORA*                  a driver whose name begins "Oracle"
//   IBMDADB2*                            a driver whose name holds "DB2"
//   Microsoft.Jet.OLEDB*, Microsoft.ACE.OLEDB*
//                                        a driver whose name holds "MDBTools"
//   MSDASQL*                             the rest is ODBC already ("Extended
//                                        Properties" unwrapped, "Data Source"
//                                        is the DSN)
// "Data Source", "Initial Catalog", "User ID" and "Password" (and their usual
// synonyms) are mapped per family; "Persist Security Info" is dropped. Raises
// EADOError for an unknown provider, for integrated (Windows) security, for
// an item the family cannot map, and when no driver of the family is
// registered.
QString OleDbToOdbcConnectionString(const QString& aOleDb, const QStringList& aRegisteredDrivers);

// An ODBC string as the driver manager will see it, recomposed from its
// items. Raises EADOError for FILEDSN or SAVEFILE, for a Driver that names a
// file path or a driver that aRegisteredDrivers does not hold (names compared
// ignoring case), and for a key given twice (the driver manager would take
// the last, a driver maybe the first).
QString CheckedOdbcConnectionString(const QString& aOdbc, const QStringList& aRegisteredDrivers);

// Either form in, a checked ODBC string out.
QString ToOdbcConnectionString(const QString& aText, const QStringList& aRegisteredDrivers);

// aOdbc without its own user and password items (UID, PWD, User ID,
// Password, Username, User) and with "UID=" + aUserID + ";PWD={" + aPassword
// + "}" appended. The password is always in braces ("}" doubled); the user
// only when it needs them, because some drivers read braces around a user
// name as part of the name.
QString AddCredentials(const QString& aOdbc, const QString& aUserID, const QString& aPassword);

// True for the keys whose values are secrets: any key holding "password",
// "passwd" or "pwd", ignoring case ("PWD", "Password", "Jet OLEDB:Database
// Password").
bool IsPasswordKey(const QString& aKey);

// The text with the value of every password item replaced by "********",
// braces or quotes included, and everything else unchanged; values that are
// themselves connection strings ("Extended Properties") are masked inside.
// Never raises: a brace or quote left open masks to the end.
QString MaskConnectionString(const QString& aText);

// The text with the value of every password item (IsPasswordKey) that is not
// empty replaced by aReplace(value), everything else as written; values that
// are connection strings themselves ("Extended Properties") are handled
// inside. Each level is read in its own form (OLE DB when it has a Provider
// item); a new value is written bare when it reads back so, else in the
// quotes it had or in braces. Never raises: a brace or quote left open runs
// to the end of the text, and aReplace sees that rest.
QString ReplaceConnectionStringPasswords(const QString& aText,
                                         const std::function<QString(const QString& aValue)>& aReplace);

// The text of a box that showed MaskConnectionString(aOriginal), as edited:
// each password item that still holds the mask takes back the value of the
// item of the same key (and the same place among that key's items) in
// aOriginal; a password typed in stays as typed. Never raises.
QString UnmaskConnectionString(const QString& aEdited, const QString& aOriginal);
