#pragma once

#include <QString>

// The fields of the connection-string editor and their translation from and
// to an ODBC connection string. Passwords never pass: credentials are kept
// apart from the connection string (a login and an encrypted password), so a
// password item read is dropped and none is ever written.

struct TConnectionStringParts {
  QString Driver;    // a driver name registered in odbcinst.ini
  QString Host;      // Server (ODBC) or Data Source (OLE DB)
  QString Port;
  QString Database;  // a database name, or the file of a file database (SQLite)
  QString Options;   // every other item, "Key=Value;..." in ODBC form
  bool operator==(const TConnectionStringParts&) const = default;
};

// The parts of an ODBC or OLE DB string (the form is told by a "Provider"
// item). Keys compare ignoring case; Server, Host and Data Source give the
// host, Database, Initial Catalog and DBQ the database; an OLE DB Provider
// is dropped (it names no driver). Raises EADOError for
// a string that does not parse.
TConnectionStringParts ParseConnectionParts(const QString& aText);

// The ODBC string of the parts: Driver, Server, Port, Database, then the
// options in their order; empty fields are left out; password items among
// the options are dropped. Raises EADOError when the options do not parse.
QString ComposeConnectionParts(const TConnectionStringParts& aParts);
