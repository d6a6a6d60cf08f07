/*
 * Reads, rewrites and translates connection strings. Scan walks the text once and records each
 * item's key, value and the exact span of the value as written. ParseConnectionString turns any
 * scan error into an exception, while MaskConnectionString and ReplacePasswords use the spans to
 * swap only values and copy every other character through unchanged. ToOdbcConnectionString
 * chooses the path: a string with a Provider item is mapped item by item to ODBC keys and a
 * registered driver for its provider's family, and every resulting ODBC string then passes
 * CheckedOdbcConnectionString. All failures are EADOError texts starting "Connection string: ".
 */
#include "ConnectionString.h"

#include "AdoTypes.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

namespace {

// One item as the scanner found it. Spans are UTF-16 offsets into the text;
// the value span covers its braces or quotes.
struct TScannedItem {
  TConnectionStringItem Item;
  // ValueStart is the first non-blank after "=". ValueEnd is one past the closing brace or quote,
  // or for a bare value the position of its ";" (or the end), so a bare span still holds its
  // trailing blanks.
  qsizetype ValueStart = 0;
  qsizetype ValueEnd = 0;
  QChar Quote;  // the quote character of a quoted value, else null
  // Empty for an item read without trouble.
  QString Error;
};

// Only space and tab count here, while trimmed() elsewhere strips every kind of whitespace.
bool IsBlank(QChar aChar) { return aChar == u' ' || aChar == u'\t'; }

// Scans every item; an item that cannot be read carries Error and, in a
// value left open, a value span that runs to the end of the text.
QList<TScannedItem> Scan(const QString& aText, TConnectionStringSyntax aSyntax) {
  QList<TScannedItem> items;
  const qsizetype n = aText.size();
  qsizetype i = 0;
  while (i < n) {
    const qsizetype start = i;
    qsizetype eq = -1;
    while (i < n && aText[i] != u';' && aText[i] != u'=') ++i;
    // A piece without "=" is an error unless it is blank, so ";;" and a trailing ";" are skipped
    // silently: "a=1;;b=2" gives two items.
    if (i >= n || aText[i] == u';') {
      const QString rest = aText.mid(start, i - start).trimmed();
      if (!rest.isEmpty()) {
        // The text may be a piece of a password: name its place, not it.
        TScannedItem bad;
        bad.Error = QStringLiteral("the item at character %1 has no \"=\"").arg(start + 1);
        // A zero-length span, so masking inserts nothing for this item.
        bad.ValueStart = bad.ValueEnd = i;
        items.append(bad);
      }
      ++i;
      continue;
    }
    eq = i;
    TScannedItem scanned;
    // An empty key ("=x") is accepted here.
    scanned.Item.Key = aText.mid(start, eq - start).trimmed();
    qsizetype j = eq + 1;
    while (j < n && IsBlank(aText[j])) ++j;
    scanned.ValueStart = j;
    QString value;
    // Braces open a value in both syntaxes; quotes of either kind do so only in OLE DB and only as
    // the value's first non-blank, so a quote later in a bare value is plain text.
    const bool brace = j < n && aText[j] == u'{';
    const bool quote = aSyntax == TConnectionStringSyntax::OleDb && j < n &&
                       (aText[j] == u'"' || aText[j] == u'\'');
    if (brace || quote) {
      const QChar close = brace ? QChar(u'}') : aText[j];
      if (quote) scanned.Quote = close;
      qsizetype k = j + 1;
      bool closed = false;
      while (k < n) {
        if (aText[k] == close) {
          // A doubled closing character stands for one: "{a}}b}" reads a}b and 'it''s' reads it's.
          if (k + 1 < n && aText[k + 1] == close) {
            value += close;
            k += 2;
            continue;
          }
          closed = true;
          ++k;
          break;
        }
        value += aText[k++];
      }
      scanned.Item.Value = value;
      scanned.Item.Braced = brace;
      scanned.ValueEnd = k;
      // An unclosed value swallows the rest of the text, so the scan stops here, and its span runs
      // to the end so that masking hides everything after the opening.
      if (!closed) {
        scanned.Error = QStringLiteral("the value of \"%1\" has no closing %2")
                            .arg(scanned.Item.Key, QString(close));
        scanned.ValueEnd = n;
        items.append(scanned);
        return items;
      }
      while (k < n && IsBlank(aText[k])) ++k;
      // The item keeps its value but carries an error, and its span grows to the next ";" so
      // masking also covers the stray text.
      if (k < n && aText[k] != u';') {
        scanned.Error = QStringLiteral("text follows the closing %1 of \"%2\"")
                            .arg(QString(close), scanned.Item.Key);
        while (k < n && aText[k] != u';') ++k;
        scanned.ValueEnd = k;
      }
      // Steps past the ";" (or past the end).
      i = k + 1;
    } else {
      qsizetype k = j;
      while (k < n && aText[k] != u';') ++k;
      // The value is trimmed, but ValueEnd stays at the ";".
      scanned.Item.Value = aText.mid(j, k - j).trimmed();
      scanned.ValueEnd = k;
      i = k + 1;
    }
    items.append(scanned);
  }
  return items;
}

// Braces are needed when trimming would lose edge blanks or when ";", "{" or "}" would break the
// scan. An "=" inside is fine because a bare value runs to ";", and an empty value stays bare as
// "Key=".
bool NeedsBraces(const QString& aValue) {
  if (aValue.isEmpty()) return false;
  if (IsBlank(aValue.front()) || IsBlank(aValue.back())) return true;
  for (QChar c : aValue)
    if (c == u';' || c == u'{' || c == u'}') return true;
  return false;
}

// Only "}" is doubled, since the scanner inside braces looks for nothing else: "a}b" becomes
// "{a}}b}".
QString BraceValue(const QString& aValue) {
  QString escaped = aValue;
  escaped.replace(u'}', QStringLiteral("}}"));
  return u'{' + escaped + u'}';
}

[[noreturn]] void Fail(const QString& aMessage) {
  throw EADOError(QStringLiteral("Connection string: ") + aMessage);
}

// Keys are compared trimmed and lower-cased throughout.
QString Lower(const QString& aKey) { return aKey.trimmed().toLower(); }

// The canonical meaning of the OLE DB keys every family understands.
enum class TOleKey { Other, DataSource, Catalog, User, Password, Drop, Integrated };

// Folds aliases into one meaning. Drop keys are discarded in translation, and Other leaves the key
// to each family's own branch.
TOleKey ClassifyOleKey(const QString& aKey) {
  static const QHash<QString, TOleKey> keys = {
      {QStringLiteral("data source"), TOleKey::DataSource},
      {QStringLiteral("server"), TOleKey::DataSource},
      {QStringLiteral("address"), TOleKey::DataSource},
      {QStringLiteral("addr"), TOleKey::DataSource},
      {QStringLiteral("network address"), TOleKey::DataSource},
      {QStringLiteral("initial catalog"), TOleKey::Catalog},
      {QStringLiteral("database"), TOleKey::Catalog},
      {QStringLiteral("user id"), TOleKey::User},
      {QStringLiteral("uid"), TOleKey::User},
      {QStringLiteral("user"), TOleKey::User},
      {QStringLiteral("password"), TOleKey::Password},
      {QStringLiteral("pwd"), TOleKey::Password},
      {QStringLiteral("persist security info"), TOleKey::Drop},
      {QStringLiteral("ole db services"), TOleKey::Drop},
      {QStringLiteral("prompt"), TOleKey::Drop},
      {QStringLiteral("integrated security"), TOleKey::Integrated},
      {QStringLiteral("trusted_connection"), TOleKey::Integrated},
  };
  return keys.value(Lower(aKey), TOleKey::Other);
}

// Only these three words switch integrated security off; any other value, an empty one included,
// makes translation fail.
bool IsFalseWord(const QString& aValue) {
  const QString v = aValue.trimmed().toLower();
  return v == u"false" || v == u"no" || v == u"0";
}

enum class TFamily { SqlServer, Oracle, DB2, Jet, Odbc };

// Prefix matching lets suffixed names such as "SQLOLEDB.1" or "OraOLEDB.Oracle" match; an unknown
// provider answers nullopt.
std::optional<TFamily> FamilyOfProvider(const QString& aProvider) {
  const QString p = aProvider.trimmed().toLower();
  auto starts = [&p](const char* aPrefix) { return p.startsWith(QLatin1String(aPrefix)); };
  if (starts("sqloledb") || starts("sqlncli") || starts("msoledbsql")) return TFamily::SqlServer;
  if (starts("oraoledb") || starts("msdaora")) return TFamily::Oracle;
  if (starts("ibmdadb2")) return TFamily::DB2;
  if (starts("microsoft.jet.oledb") || starts("microsoft.ace.oledb")) return TFamily::Jet;
  if (starts("msdasql")) return TFamily::Odbc;
  return std::nullopt;
}

// The first fitting name in aDrivers' order wins; for SQL Server an exact "FreeTDS" is preferred
// over any name containing it. The ODBC family adds no Driver item, leaving DSN or Extended
// Properties to name one. Fail never returns, so no value is needed after the last loop.
QString PickDriver(TFamily aFamily, const QStringList& aDrivers) {
  std::function<bool(const QString&)> fits;
  QString what;
  switch (aFamily) {
    case TFamily::SqlServer:
      for (const QString& d : aDrivers)
        if (d.compare(QLatin1String("FreeTDS"), Qt::CaseInsensitive) == 0) return d;
      fits = [](const QString& d) { return d.contains(QLatin1String("freetds"), Qt::CaseInsensitive); };
      what = QStringLiteral("FreeTDS (SQL Server)");
      break;
    case TFamily::Oracle:
      fits = [](const QString& d) { return d.startsWith(QLatin1String("oracle"), Qt::CaseInsensitive); };
      what = QStringLiteral("Oracle");
      break;
    case TFamily::DB2:
      fits = [](const QString& d) { return d.contains(QLatin1String("db2"), Qt::CaseInsensitive); };
      what = QStringLiteral("DB2");
      break;
    case TFamily::Jet:
      fits = [](const QString& d) { return d.contains(QLatin1String("mdbtools"), Qt::CaseInsensitive); };
      what = QStringLiteral("MDBTools (Access)");
      break;
    case TFamily::Odbc:
      return QString();
  }
  for (const QString& d : aDrivers)
    if (fits(d)) return d;
  Fail(QStringLiteral("no %1 ODBC driver is registered in odbcinst.ini").arg(what));
}

// aBraced forces braces whatever the value holds; it is used for Driver and every password.
void Add(QList<TConnectionStringItem>& aOut, const QString& aKey, const QString& aValue,
         bool aBraced = false) {
  aOut.append({aKey, aValue, aBraced});
}

// An unknown key stops translation rather than being dropped. The message names the key, never its
// value.
[[noreturn]] void Unmapped(const QString& aKey, const QString& aProvider) {
  Fail(QStringLiteral("the item \"%1\" has no ODBC counterpart for the provider \"%2\"")
           .arg(aKey, aProvider));
}

}  // namespace

// Items come back in their order with duplicates kept; the first scan error raises.
QList<TConnectionStringItem> ParseConnectionString(const QString& aText,
                                                   TConnectionStringSyntax aSyntax) {
  QList<TConnectionStringItem> items;
  for (const TScannedItem& scanned : Scan(aText, aSyntax)) {
    if (!scanned.Error.isEmpty()) Fail(scanned.Error);
    items.append(scanned.Item);
  }
  return items;
}

// Keys are written as given; only values are bracketed. Example: Value "a;b" gives "Key={a;b}". An
// empty list gives an empty string.
QString ComposeOdbcConnectionString(const QList<TConnectionStringItem>& aItems) {
  QStringList parts;
  for (const TConnectionStringItem& item : aItems) {
    const bool brace = item.Braced || NeedsBraces(item.Value);
    parts.append(item.Key + u'=' + (brace ? BraceValue(item.Value) : item.Value));
  }
  return parts.join(u';');
}

// Never raises: scanning in OLE DB syntax, it answers true for any item named Provider, even one
// carrying an error.
bool IsOleDbConnectionString(const QString& aText) {
  for (const TScannedItem& scanned : Scan(aText, TConnectionStringSyntax::OleDb))
    if (Lower(scanned.Item.Key) == u"provider") return true;
  return false;
}

QString OleDbToOdbcConnectionString(const QString& aOleDb, const QStringList& aRegisteredDrivers) {
  const QList<TConnectionStringItem> items =
      ParseConnectionString(aOleDb, TConnectionStringSyntax::OleDb);
  QString provider;
  // When Provider is given twice, the last one wins.
  for (const TConnectionStringItem& item : items)
    if (Lower(item.Key) == u"provider") provider = item.Value.trimmed();
  if (provider.isEmpty()) Fail(QStringLiteral("no \"Provider\" is given"));
  const std::optional<TFamily> family = FamilyOfProvider(provider);
  if (!family)
    Fail(QStringLiteral("the OLE DB provider \"%1\" is not supported; give an ODBC connection "
                        "string (Driver=...) instead")
             .arg(provider));

  QList<TConnectionStringItem> out;
  const QString driver = PickDriver(*family, aRegisteredDrivers);
  if (!driver.isEmpty()) Add(out, QStringLiteral("Driver"), driver, true);

  // Output keeps the input's order after the Driver item.
  for (const TConnectionStringItem& item : items) {
    const QString key = Lower(item.Key);
    if (key == u"provider") continue;
    const TOleKey kind = ClassifyOleKey(item.Key);
    if (kind == TOleKey::Drop) continue;
    if (kind == TOleKey::Integrated) {
      // Integrated security that is switched off is simply dropped.
      if (IsFalseWord(item.Value)) continue;
      Fail(QStringLiteral("integrated (Windows) security is not supported; give a user name "
                          "and a password"));
    }
    switch (*family) {
      case TFamily::SqlServer:
        if (kind == TOleKey::DataSource) {
          // "host,port" is SQL Server's way to name a port; FreeTDS takes it
          // apart. "host\instance" FreeTDS reads as it is.
          const qsizetype comma = item.Value.indexOf(u',');
          // Example: "host,1433" gives Server=host;Port=1433.
          if (comma >= 0) {
            Add(out, QStringLiteral("Server"), item.Value.left(comma).trimmed());
            Add(out, QStringLiteral("Port"), item.Value.mid(comma + 1).trimmed());
          } else {
            Add(out, QStringLiteral("Server"), item.Value);
          }
        } else if (kind == TOleKey::Catalog) {
          Add(out, QStringLiteral("Database"), item.Value);
        } else if (kind == TOleKey::User) {
          Add(out, QStringLiteral("UID"), item.Value);
        } else if (kind == TOleKey::Password) {
          // Always braced, so any character of the password survives the round trip.
          Add(out, QStringLiteral("PWD"), item.Value, true);
        } else if (key == u"application name") {
          Add(out, QStringLiteral("APP"), item.Value);
        } else if (key == u"workstation id") {
          Add(out, QStringLiteral("WSID"), item.Value);
        } else if (key == u"auto translate" || key == u"packet size" ||
                   key == u"use procedure for prepare" || key == u"use encryption for data" ||
                   key == u"tag with column collation when possible" ||
                   key == u"connect timeout" || key == u"connection timeout") {
          // Client-side tuning of the OLE DB provider; the login time-out is
          // the connection's own setting.
        } else {
          Unmapped(item.Key, provider);
        }
        break;
      case TFamily::Oracle:
        if (kind == TOleKey::DataSource) {
          Add(out, QStringLiteral("DBQ"), item.Value);
        } else if (kind == TOleKey::User) {
          Add(out, QStringLiteral("UID"), item.Value);
        } else if (kind == TOleKey::Password) {
          Add(out, QStringLiteral("PWD"), item.Value, true);
        } else if (key == u"plsqlrset") {
        } else {
          Unmapped(item.Key, provider);
        }
        break;
      case TFamily::DB2:
        // Both keys map to Database, so giving both yields it twice and the final check raises.
        if (kind == TOleKey::DataSource || kind == TOleKey::Catalog) {
          Add(out, QStringLiteral("Database"), item.Value);
        } else if (kind == TOleKey::User) {
          Add(out, QStringLiteral("UID"), item.Value);
        } else if (kind == TOleKey::Password) {
          Add(out, QStringLiteral("PWD"), item.Value, true);
        } else if (key == u"location") {
          // "host:50000" gives Hostname=host;Port=50000. Without a colon, left(-1) yields the
          // whole value and no Port is added; Protocol is always TCPIP.
          const qsizetype colon = item.Value.indexOf(u':');
          Add(out, QStringLiteral("Hostname"), item.Value.left(colon).trimmed());
          if (colon >= 0) Add(out, QStringLiteral("Port"), item.Value.mid(colon + 1).trimmed());
          Add(out, QStringLiteral("Protocol"), QStringLiteral("TCPIP"));
        } else {
          Unmapped(item.Key, provider);
        }
        break;
      case TFamily::Jet:
        if (kind == TOleKey::DataSource) {
          Add(out, QStringLiteral("DBQ"), item.Value);
        } else if (kind == TOleKey::User) {
          Add(out, QStringLiteral("UID"), item.Value);
        } else if (kind == TOleKey::Password || key == u"jet oledb:database password") {
          Add(out, QStringLiteral("PWD"), item.Value, true);
        } else if (key == u"mode" || key == u"locale identifier" ||
                   key.startsWith(QLatin1String("jet oledb:"))) {
          // Engine tuning of the OLE DB provider.
        } else {
          Unmapped(item.Key, provider);
        }
        break;
      case TFamily::Odbc:
        // Extended Properties is read as ODBC syntax and its items are spliced in place; its scan
        // errors raise.
        if (key == u"extended properties") {
          out.append(ParseConnectionString(item.Value, TConnectionStringSyntax::Odbc));
        } else if (kind == TOleKey::DataSource) {
          Add(out, QStringLiteral("DSN"), item.Value);
        } else if (kind == TOleKey::Catalog) {
          Add(out, QStringLiteral("Database"), item.Value);
        } else if (kind == TOleKey::User) {
          Add(out, QStringLiteral("UID"), item.Value);
        } else if (kind == TOleKey::Password) {
          Add(out, QStringLiteral("PWD"), item.Value, true);
        } else {
          // Any other key passes through unchanged for the driver to judge.
          out.append(item);
        }
        break;
    }
  }
  // The mapped result goes through the same check as a given ODBC string, which also catches
  // duplicates produced by the mapping.
  return CheckedOdbcConnectionString(ComposeOdbcConnectionString(out), aRegisteredDrivers);
}

QString CheckedOdbcConnectionString(const QString& aOdbc, const QStringList& aRegisteredDrivers) {
  const QList<TConnectionStringItem> items =
      ParseConnectionString(aOdbc, TConnectionStringSyntax::Odbc);
  QSet<QString> seen;
  for (const TConnectionStringItem& item : items) {
    const QString key = Lower(item.Key);
    // Duplicates are found after trimming and lower-casing, so "PWD" and " pwd" collide.
    if (seen.contains(key)) Fail(QStringLiteral("\"%1\" is given twice").arg(item.Key));
    seen.insert(key);
    // File data sources are refused outright, whatever their value.
    if (key == u"filedsn" || key == u"savefile")
      Fail(QStringLiteral("\"%1\" is not accepted; name a registered driver or a data source")
               .arg(item.Key));
    if (key == u"driver") {
      // A path in Driver is refused before the registry lookup.
      if (item.Value.contains(u'/') || item.Value.contains(u'\\'))
        Fail(QStringLiteral("a driver must be named as odbcinst.ini registers it, not by its "
                            "file (\"%1\")")
                 .arg(item.Value));
      bool registered = false;
      for (const QString& d : aRegisteredDrivers)
        registered = registered || d.compare(item.Value, Qt::CaseInsensitive) == 0;
      if (!registered)
        Fail(QStringLiteral("the ODBC driver \"%1\" is not registered in odbcinst.ini")
                 .arg(item.Value));
    }
  }
  // Recomposed rather than returned as given, so blanks are trimmed and quoting is redone in ODBC
  // form.
  return ComposeOdbcConnectionString(items);
}

QString ToOdbcConnectionString(const QString& aText, const QStringList& aRegisteredDrivers) {
  return IsOleDbConnectionString(aText) ? OleDbToOdbcConnectionString(aText, aRegisteredDrivers)
                                        : CheckedOdbcConnectionString(aText, aRegisteredDrivers);
}

// Every credential alias is removed, then UID and PWD are appended last. Example: "DSN=x;Uid=a"
// with "b" and "c" gives "DSN=x;UID=b;PWD={c}"; an empty password gives "PWD={}".
QString AddCredentials(const QString& aOdbc, const QString& aUserID, const QString& aPassword) {
  static const QSet<QString> credentialKeys = {
      QStringLiteral("uid"),      QStringLiteral("pwd"),      QStringLiteral("user id"),
      QStringLiteral("password"), QStringLiteral("username"), QStringLiteral("user")};
  QList<TConnectionStringItem> items;
  for (const TConnectionStringItem& item :
       ParseConnectionString(aOdbc, TConnectionStringSyntax::Odbc))
    if (!credentialKeys.contains(Lower(item.Key))) items.append(item);
  items.append({QStringLiteral("UID"), aUserID, false});
  items.append({QStringLiteral("PWD"), aPassword, true});
  return ComposeOdbcConnectionString(items);
}

// Substring matching, so keys such as "Jet OLEDB:Database Password" count too.
bool IsPasswordKey(const QString& aKey) {
  const QString key = Lower(aKey);
  return key.contains(QLatin1String("password")) || key.contains(QLatin1String("passwd")) ||
         key.contains(QLatin1String("pwd"));
}

// Never raises, so even malformed text is masked. Each password's whole span, braces or quotes
// included, becomes the mask: "Provider=X;Password=secret;User ID=u" gives
// "Provider=X;Password=********;User ID=u". Values holding "=" are masked recursively and wrapped
// again as they were written.
QString MaskConnectionString(const QString& aText) {
  static const QString mask = QStringLiteral("********");
  QString result;
  qsizetype copied = 0;
  for (const TScannedItem& scanned : Scan(aText, TConnectionStringSyntax::OleDb)) {
    QString replacement;
    if (IsPasswordKey(scanned.Item.Key)) {
      // An empty password ("Pwd=;") has a zero-length span and is left empty.
      if (scanned.ValueEnd == scanned.ValueStart) continue;
      replacement = mask;
    } else if (scanned.Item.Value.contains(u'=')) {
      const QString inner = MaskConnectionString(scanned.Item.Value);
      // An unchanged nested value is copied as written.
      if (inner == scanned.Item.Value) continue;
      // The nested result is requoted with its own quote character doubled inside, so it reads
      // back as one value.
      if (!scanned.Quote.isNull()) {
        QString escaped = inner;
        escaped.replace(scanned.Quote, QString(2, scanned.Quote));
        replacement = scanned.Quote + escaped + scanned.Quote;
      } else if (scanned.Item.Braced) {
        replacement = BraceValue(inner);
      } else {
        replacement = inner;
      }
    } else {
      continue;
    }
    // Copies the text between the last rewritten span and this value verbatim.
    result += aText.mid(copied, scanned.ValueStart - copied);
    result += replacement;
    copied = scanned.ValueEnd;
  }
  result += aText.mid(copied);
  return result;
}

namespace {

// aValue written as the value of aScanned so that it reads back as aValue.
QString WrittenValue(const QString& aValue, const TScannedItem& aScanned, TConnectionStringSyntax aSyntax) {
  // Keeps the original form: quoted values stay in their quote and braced values in braces. A bare
  // value stays bare unless it needs braces or, in OLE DB, starts with a quote and would be read
  // as quoted. Example: "a;b" as a bare OLE DB value becomes "\"a;b\"".
  if (!aScanned.Quote.isNull())
    return aScanned.Quote + QString(aValue).replace(aScanned.Quote, QString(2, aScanned.Quote)) + aScanned.Quote;
  if (aScanned.Item.Braced) return BraceValue(aValue);
  const bool oleDb = aSyntax == TConnectionStringSyntax::OleDb;
  const bool quoteFirst = oleDb && !aValue.isEmpty() && (aValue.front() == u'"' || aValue.front() == u'\'');
  if (!NeedsBraces(aValue) && !quoteFirst) return aValue;
  // Each form's own way: double quotes in OLE DB strings, braces in ODBC.
  if (oleDb) return u'"' + QString(aValue).replace(u'"', QStringLiteral("\"\"")) + u'"';
  return BraceValue(aValue);
}

}  // namespace

namespace {

using TKeyedReplace = std::function<QString(const QString& aKey, const QString& aValue)>;

// Each non-empty password value is passed to aReplace in order of appearance, and nested values
// holding "=" are handled recursively, each level detecting its own syntax. Only values that
// change are rewritten.
QString ReplacePasswords(const QString& aText, const TKeyedReplace& aReplace) {
  const TConnectionStringSyntax syntax =
      IsOleDbConnectionString(aText) ? TConnectionStringSyntax::OleDb : TConnectionStringSyntax::Odbc;
  QString result;
  qsizetype copied = 0;
  for (const TScannedItem& scanned : Scan(aText, syntax)) {
    QString value;
    if (IsPasswordKey(scanned.Item.Key)) {
      if (scanned.ValueEnd == scanned.ValueStart || scanned.Item.Value.isEmpty()) continue;
      value = aReplace(scanned.Item.Key, scanned.Item.Value);
    } else if (scanned.Item.Value.contains(u'=')) {
      value = ReplacePasswords(scanned.Item.Value, aReplace);
    } else {
      continue;
    }
    if (value == scanned.Item.Value) continue;
    // A bare value's span runs to the ";": the blanks before it stay.
    qsizetype end = scanned.ValueEnd;
    // Trailing blanks are trimmed only from well-read bare values; other spans end at their
    // closing character or at the ";".
    if (!scanned.Item.Braced && scanned.Quote.isNull() && scanned.Error.isEmpty())
      while (end > scanned.ValueStart && IsBlank(aText[end - 1])) --end;
    result += aText.mid(copied, scanned.ValueStart - copied);
    result += WrittenValue(value, scanned, syntax);
    copied = end;
  }
  result += aText.mid(copied);
  return result;
}

}  // namespace

QString ReplaceConnectionStringPasswords(const QString& aText,
                                         const std::function<QString(const QString& aValue)>& aReplace) {
  // Drops the key for callers that only map values.
  return ReplacePasswords(aText, [&aReplace](const QString&, const QString& aValue) { return aReplace(aValue); });
}

// The first pass only records the original's password values per key and returns each unchanged.
// In the second pass, the nth password of a key whose value is exactly the mask gets the nth
// original value of that key. A value the user changed is kept, and the mask stays when the
// original has fewer values.
QString UnmaskConnectionString(const QString& aEdited, const QString& aOriginal) {
  static const QString mask = QStringLiteral("********");
  // The original's values by key, in the order they stand.
  QHash<QString, QStringList> originals;
  ReplacePasswords(aOriginal, [&originals](const QString& aKey, const QString& aValue) {
    originals[Lower(aKey)].append(aValue);
    return aValue;
  });
  QHash<QString, int> seen;
  return ReplacePasswords(aEdited, [&](const QString& aKey, const QString& aValue) {
    const QString key = Lower(aKey);
    // Counted for every password of this key, masked or not, so positions line up with the
    // original's.
    const int place = seen[key]++;
    if (aValue != mask) return aValue;
    const QStringList& values = originals[key];
    return place < values.size() ? values[place] : aValue;
  });
}
