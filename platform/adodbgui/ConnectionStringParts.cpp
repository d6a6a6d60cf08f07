#include "ConnectionStringParts.h"

#include <platform/adodb/ConnectionString.h>

#include <QList>
#include <QStringList>

namespace {

bool KeyIn(const QString& aKey, const QStringList& aNames) {
  for (const QString& name : aNames)
    if (aKey.compare(name, Qt::CaseInsensitive) == 0) return true;
  return false;
}

const QStringList kHostKeys{QStringLiteral("Server"), QStringLiteral("Host"),
                            QStringLiteral("Servername"), QStringLiteral("Data Source")};
const QStringList kDatabaseKeys{QStringLiteral("Database"), QStringLiteral("Initial Catalog"),
                                QStringLiteral("DBQ")};

}  // namespace

TConnectionStringParts ParseConnectionParts(const QString& aText) {
  const TConnectionStringSyntax syntax = IsOleDbConnectionString(aText)
                                             ? TConnectionStringSyntax::OleDb
                                             : TConnectionStringSyntax::Odbc;
  TConnectionStringParts parts;
  QList<TConnectionStringItem> options;
  for (const TConnectionStringItem& item : ParseConnectionString(aText, syntax)) {
    if (IsPasswordKey(item.Key)) continue;
    // An OLE DB provider names no ODBC driver: the user picks one.
    if (syntax == TConnectionStringSyntax::OleDb &&
        KeyIn(item.Key, {QStringLiteral("Provider"), QStringLiteral("Persist Security Info")}))
      continue;
    if (item.Key.compare(QStringLiteral("Driver"), Qt::CaseInsensitive) == 0)
      parts.Driver = item.Value;
    else if (KeyIn(item.Key, kHostKeys))
      parts.Host = item.Value;
    else if (item.Key.compare(QStringLiteral("Port"), Qt::CaseInsensitive) == 0)
      parts.Port = item.Value;
    else if (KeyIn(item.Key, kDatabaseKeys))
      parts.Database = item.Value;
    else
      options.append(item);
  }
  parts.Options = ComposeOdbcConnectionString(options);
  return parts;
}

QString ComposeConnectionParts(const TConnectionStringParts& aParts) {
  QList<TConnectionStringItem> items;
  auto add = [&items](const QString& aKey, const QString& aValue, bool aBraced) {
    if (!aValue.trimmed().isEmpty()) items.append({aKey, aValue.trimmed(), aBraced});
  };
  // Driver names hold blanks ("PostgreSQL Unicode"): braces keep them whole.
  add(QStringLiteral("Driver"), aParts.Driver, true);
  add(QStringLiteral("Server"), aParts.Host, false);
  add(QStringLiteral("Port"), aParts.Port, false);
  add(QStringLiteral("Database"), aParts.Database, false);
  for (const TConnectionStringItem& item :
       ParseConnectionString(aParts.Options, TConnectionStringSyntax::Odbc))
    if (!IsPasswordKey(item.Key)) items.append(item);
  return ComposeOdbcConnectionString(items);
}
