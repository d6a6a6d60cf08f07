// Connection strings decide which library the process loads and which
// credentials leave it, so every form is pinned by a table: the OLE DB
// translation, the checks before the driver manager, credentials and the
// masking of passwords wherever a string is shown.

#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/ConnectionString.h>

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

// The driver names the tests treat as registered. The OLE DB translation takes each family's
// driver from this list, and the ODBC checks refuse any Driver={...} not in it. The lookup ignores
// case: "Driver={sqlite3}" is accepted against "SQLite3" and kept as written.
const QStringList kDrivers = {QStringLiteral("PostgreSQL Unicode"), QStringLiteral("SQLite3"),
                              QStringLiteral("FreeTDS"), QStringLiteral("Oracle 21 ODBC driver"),
                              QStringLiteral("IBM DB2 ODBC DRIVER"), QStringLiteral("MDBTools")};

// One translation row. Name labels a failure through SCOPED_TRACE, OleDb is the input and Odbc is
// the exact expected output; each case turns both UTF-16 literals into a QString.
struct TranslationCase {
  const char* Name;
  const char16_t* OleDb;
  const char16_t* Odbc;
};

// The table pins the rules of the translation. A password always lands braced in PWD, and a
// "host,port" server splits into Server and Port. A doubled quote inside a quoted value becomes
// one quote, and the IBMDADB2 Location splits into Hostname, Port and Protocol=TCPIP. MSDASQL with
// a Data Source becomes a DSN, and its Extended Properties pass through as the ODBC string. Items
// such as Persist Security Info, Mode, Jet OLEDB:Engine Type, or integrated security switched off,
// are dropped rather than refused.
TEST(ConnectionStringTest, TranslatesEachProviderFamily) {
  const TranslationCase cases[] = {
      {"SQL Server with instance", u"Provider=SQLOLEDB.1;Data Source=db1\\SQLEXPRESS;Initial Catalog=Crashes;User ID=sa;Password=s3cret;Persist Security Info=False",
       u"Driver={FreeTDS};Server=db1\\SQLEXPRESS;Database=Crashes;UID=sa;PWD={s3cret}"},
      {"SQL Server host,port", u"Provider=SQLNCLI11;Server=db1,1444;Database=Crashes",
       u"Driver={FreeTDS};Server=db1;Port=1444;Database=Crashes"},
      {"newest SQL Server provider, quoted password", u"Provider=MSOLEDBSQL19;Data Source=db1;Password=\"a;b\"\"c\"",
       u"Driver={FreeTDS};Server=db1;PWD={a;b\"c}"},
      {"Oracle", u"Provider=OraOLEDB.Oracle.1;Data Source=ORCL;User ID=scott;Password=tiger",
       u"Driver={Oracle 21 ODBC driver};DBQ=ORCL;UID=scott;PWD={tiger}"},
      {"Oracle, old provider", u"Provider=MSDAORA.1;Data Source=ORCL", u"Driver={Oracle 21 ODBC driver};DBQ=ORCL"},
      {"DB2", u"Provider=IBMDADB2.DB2COPY1;Data Source=SAMPLE;Location=db2host:50000",
       u"Driver={IBM DB2 ODBC DRIVER};Database=SAMPLE;Hostname=db2host;Port=50000;Protocol=TCPIP"},
      {"Access", u"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=/data/crash.accdb;Jet OLEDB:Database Password=pw;Jet OLEDB:Engine Type=5;Mode=Share Deny None",
       u"Driver={MDBTools};DBQ=/data/crash.accdb;PWD={pw}"},
      {"ODBC bridge with a DSN", u"Provider=MSDASQL.1;Data Source=crashdsn;User ID=u;Password=p",
       u"DSN=crashdsn;UID=u;PWD={p}"},
      {"ODBC bridge with extended properties", u"Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=h;Port=5432\"",
       u"Driver={PostgreSQL Unicode};Server=h;Port=5432"},
      {"integrated security switched off", u"Provider=SQLOLEDB;Data Source=db1;Integrated Security=False;Trusted_Connection=no",
       u"Driver={FreeTDS};Server=db1"},
  };
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Recognition is checked on its own: a provider string that translates must also be detected
    // as OLE DB.
    EXPECT_TRUE(IsOleDbConnectionString(QString::fromUtf16(c.OleDb)));
    EXPECT_EQ(OleDbToOdbcConnectionString(QString::fromUtf16(c.OleDb), kDrivers), QString::fromUtf16(c.Odbc));
  }
}

// One refused input. MessagePart is only a fragment the error text must contain, so the wording
// around it may change.
struct FailureCase {
  const char* Name;
  const char16_t* Text;
  const char16_t* MessagePart;
};

// ToOdbcConnectionString takes both syntaxes. The OLE DB rows fail in translation, and the ODBC
// rows fail in the checks made before the string may reach the driver manager. Each refusal must
// be an EADOError; any other exception escapes the catch and fails the whole test.
TEST(ConnectionStringTest, RefusesWhatItCannotTranslateOrShouldNotPass) {
  const FailureCase cases[] = {
      {"unknown provider", u"Provider=Acme.OLEDB;Data Source=x", u"provider \"Acme.OLEDB\" is not supported"},
      {"integrated security", u"Provider=SQLOLEDB;Data Source=x;Integrated Security=SSPI", u"integrated (Windows) security"},
      {"trusted connection", u"Provider=SQLNCLI11;Data Source=x;Trusted_Connection=yes", u"integrated (Windows) security"},
      {"item without a counterpart", u"Provider=OraOLEDB.Oracle;Data Source=x;FetchSize=100", u"\"FetchSize\" has no ODBC counterpart"},
      {"quote left open", u"Provider=SQLOLEDB;Password=\"abc", u"no closing \""},
      {"driver by file", u"Driver=/tmp/evil.so;Database=x", u"not by its file"},
      {"driver by relative file", u"Driver={..\\evil.so}", u"not by its file"},
      {"driver not registered", u"Driver={Evil Driver};Database=x", u"\"Evil Driver\" is not registered"},
      {"file data source", u"FILEDSN=/tmp/x.dsn", u"\"FILEDSN\" is not accepted"},
      {"save file", u"Driver={SQLite3};SAVEFILE=/tmp/x.dsn", u"\"SAVEFILE\" is not accepted"},
      {"key given twice", u"Driver={SQLite3};Database=a;DRIVER={Evil}", u"\"DRIVER\" is given twice"},
      {"brace left open", u"Driver={SQLite3};PWD={abc", u"no closing }"},
      {"text after a brace", u"Driver={SQLite3}x;Database=a", u"text follows the closing }"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ToOdbcConnectionString(QString::fromUtf16(c.Text), kDrivers);
      // ADD_FAILURE rather than FAIL, so one accepted string does not stop the remaining cases
      // from running.
      ADD_FAILURE() << "accepted";
    } catch (const EADOError& e) {
      // The message is printed on a mismatch so the failing wording shows in the test output.
      EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.MessagePart))) << e.Message().toStdString();
    }
  }
}

// The SQLOLEDB family maps to the FreeTDS entry, as the first table shows. With only a PostgreSQL
// driver registered, the translation throws rather than falling back to whatever driver is there.
TEST(ConnectionStringTest, NoDriverOfTheFamilyIsAnErrorNotAGuess) {
  EXPECT_THROW(OleDbToOdbcConnectionString(QStringLiteral("Provider=SQLOLEDB;Data Source=x"),
                                           {QStringLiteral("PostgreSQL Unicode")}),
               EADOError);
}

// Spaces around keys and values are trimmed and the written case of a key is kept, as the
// lower-case "driver" item of the second check shows.
TEST(ConnectionStringTest, OdbcStringsAreRecomposedAsTheDriverManagerReadsThem) {
  // Quotes mean nothing to the driver manager: this is three items, and the
  // third names a driver file, so the whole string is refused.
  EXPECT_THROW(ToOdbcConnectionString(QStringLiteral("X=\"a;Driver=/tmp/evil.so;\";Driver={SQLite3}"), kDrivers),
               EADOError);
  // A doubled brace stays inside the value.
  EXPECT_EQ(ToOdbcConnectionString(QStringLiteral(" driver = {SQLite3} ; X={a}};Driver=/x;}"), kDrivers),
            QStringLiteral("driver={SQLite3};X={a}};Driver=/x;}"));
  // A value with an inner space is passed on unbraced and unchanged.
  EXPECT_EQ(ToOdbcConnectionString(QStringLiteral("DSN=crash;Database=my db"), kDrivers),
            QStringLiteral("DSN=crash;Database=my db"));
  // Worked case: " /a b.db " loses its outer spaces only, giving "/a b.db". The name "sqlite3" is
  // accepted against the registered "SQLite3" but keeps its own case in the output.
  EXPECT_EQ(ToOdbcConnectionString(QStringLiteral("Driver={sqlite3};Database= /a b.db "), kDrivers),
            QStringLiteral("Driver={sqlite3};Database=/a b.db"));
}

// AddCredentials drops every user and password item already present, whatever its case or syntax;
// Uid, PASSWORD and the OLE DB User ID all go. It then appends UID and PWD at the end. The
// password is always braced with each } doubled, so "p;w}d" becomes "{p;w}}d}", while a plain user
// name such as "odd user" stays bare.
TEST(ConnectionStringTest, CredentialsReplaceTheStringsOwnAndStayInsideTheirItems) {
  const QString base = QStringLiteral("Driver={PostgreSQL Unicode};Server=h;Uid=old;PASSWORD=old;User ID=x");
  EXPECT_EQ(AddCredentials(base, QStringLiteral("odd user"), QStringLiteral("p;w}d")),
            QStringLiteral("Driver={PostgreSQL Unicode};Server=h;UID=odd user;PWD={p;w}}d}"));
  // A user name that could end its item is braced too.
  EXPECT_EQ(AddCredentials(QStringLiteral("DSN=x"), QStringLiteral("a;Port=1"), QString()),
            QStringLiteral("DSN=x;UID={a;Port=1};PWD={}"));
  // Parsing proves the bracing. A user "u}" and a password "}};Driver=/x" must come back as
  // exactly the DSN, UID and PWD items with their values whole, so neither value can open an item
  // of its own.
  const QList<TConnectionStringItem> items = ParseConnectionString(
      AddCredentials(QStringLiteral("DSN=x"), QStringLiteral("u}"), QStringLiteral("}};Driver=/x")),
      TConnectionStringSyntax::Odbc);
  // ASSERT, not EXPECT, so the indexing below never runs past a shorter list.
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[1].Value, QStringLiteral("u}"));
  EXPECT_EQ(items[2].Value, QStringLiteral("}};Driver=/x"));
}

// One masking row: Text is the string as stored or typed, and Masked is the exact string to show.
struct MaskCase {
  const char* Name;
  const char16_t* Text;
  const char16_t* Masked;
};

// Every password form is masked, whatever its quoting, bracing, key case or nesting inside
// Extended Properties. Each becomes the same eight asterisks, so the mask gives away no length.
// Spaces before the separator go with the value, as "pwd = abc " shows, and an open brace masks
// the rest of the string. An empty password is left empty, so the mask never claims a value that
// is not there.
TEST(ConnectionStringTest, MaskingHidesEveryPasswordAndKeepsTheRest) {
  const MaskCase cases[] = {
      {"ODBC braces", u"Driver={PostgreSQL Unicode};Server=h;PWD={a;b};UID=u", u"Driver={PostgreSQL Unicode};Server=h;PWD=********;UID=u"},
      {"OLE DB password", u"Provider=SQLOLEDB;Password=s3cret;User ID=sa", u"Provider=SQLOLEDB;Password=********;User ID=sa"},
      {"double quotes", u"Provider=SQLOLEDB;Password=\"x;y\";Data Source=d", u"Provider=SQLOLEDB;Password=********;Data Source=d"},
      {"single quotes", u"Password='x;y'", u"Password=********"},
      {"Jet database password", u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=pw;Data Source=a.mdb", u"Provider=Microsoft.Jet.OLEDB.4.0;Jet OLEDB:Database Password=********;Data Source=a.mdb"},
      {"lower case key, spaces", u"pwd = abc ;x=1", u"pwd = ********;x=1"},
      {"nested in extended properties", u"Provider=MSDASQL;Extended Properties=\"DSN=a;PWD=b\"", u"Provider=MSDASQL;Extended Properties=\"DSN=a;PWD=********\""},
      {"brace left open masks to the end", u"Server=h;PWD={a;b;c", u"Server=h;PWD=********"},
      {"no password", u"Driver={SQLite3};Database=/x.db", u"Driver={SQLite3};Database=/x.db"},
      {"empty password", u"UID=u;PWD=;X=1", u"UID=u;PWD=;X=1"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(MaskConnectionString(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Masked));
  }
}

// Stored strings seal each password value in place and open it again: the
// round trip gives the string back as written, whatever form the value had,
// and nothing but password values changes.
TEST(ConnectionStringTest, PasswordValuesAreReplacedInPlaceAndComeBackWhole) {
  // The forms cover a bare value, a braced one with a doubled }, a double-quoted one with a
  // doubled quote, a single-quoted one, and a PWD nested inside Extended Properties next to an
  // outer Password. They also cover spaces around key and value, and an empty value.
  const char16_t* texts[] = {
      u"Driver={PostgreSQL Unicode};Server=h;Uid=bob;Pwd=S3cret-1",
      u"Driver={SQLite3};PWD={a;b}}c};Database=x",
      u"Provider=SQLOLEDB;Password=\"x;\"\"y\";Data Source=d",
      u"Provider=SQLOLEDB;Password='q';User ID=u",
      u"Provider=MSDASQL;Extended Properties=\"DSN=a;PWD={p;q}\";Password=outer",
      u"pwd = abc ;x=1",
      u"UID=u;PWD=;X=1",
      // Sealed to the end of the text; opened, the brace is closed.
      u"Server=h;PWD={open;to;the;end",
  };
  for (const char16_t* text : texts) {
    const QString original = QString::fromUtf16(text);
    // Only the last text ends with "end". The round trip closes its open brace, so the expected
    // result gains a }; every other text must come back exactly.
    const QString whole = original.endsWith(u"end"_s) ? original + u'}' : original;
    SCOPED_TRACE(original.toStdString());
    QStringList seen;
    // The seal callback records each value it is handed and returns a prefix plus the Base64 of
    // its UTF-8 bytes, so every sealed value differs from its clear text.
    const QString sealed = ReplaceConnectionStringPasswords(original, [&seen](const QString& aValue) {
      seen << aValue;
      return u"sealed:"_s + QString::fromLatin1(aValue.toUtf8().toBase64());
    });
    // No value handed to the callback may survive in the sealed string, which proves each password
    // was replaced, nested ones included.
    for (const QString& value : seen) EXPECT_FALSE(sealed.contains(value)) << sealed.toStdString();
    // mid(7) skips the seven characters of "sealed:"; a value without that prefix is returned as
    // it is.
    const QString opened = ReplaceConnectionStringPasswords(sealed, [](const QString& aValue) {
      return aValue.startsWith(u"sealed:"_s) ? QString::fromUtf8(QByteArray::fromBase64(aValue.mid(7).toLatin1()))
                                               : aValue;
    });
    // Opening must restore the original form of each value, with its quotes, doubled quotes and
    // braces, not just its text.
    EXPECT_EQ(opened, whole) << sealed.toStdString();
    // Equal masks show that sealing changed nothing but password values.
    EXPECT_EQ(MaskConnectionString(sealed), MaskConnectionString(original));
  }
}

// A box shows the masked string; what the user leaves masked takes back its
// value, what the user types stays.
TEST(ConnectionStringTest, AMaskLeftInABoxTakesBackItsValue) {
  // The string holds one outer quoted Password and one PWD nested in Extended Properties, and each
  // is masked separately.
  const QString original = u"Provider=MSDASQL;Password=\"o;1\";Extended Properties=\"DSN=a;PWD={p;q}\""_s;
  const QString shown = MaskConnectionString(original);
  // The untouched box gives back the original exactly.
  EXPECT_EQ(UnmaskConnectionString(shown, original), original);
  // An item typed after the masks is kept, while both masks still take back their values.
  EXPECT_EQ(UnmaskConnectionString(shown + u";Timeout=5"_s, original), original + u";Timeout=5"_s);
  // A typed password replaces the first mask, while the mask left on the nested PWD still takes
  // back "{p;q}". Masks are therefore matched one by one, not all or nothing.
  EXPECT_EQ(UnmaskConnectionString(u"Provider=MSDASQL;Password=typed;Extended Properties=\"DSN=a;PWD=********\""_s,
                                   original),
            u"Provider=MSDASQL;Password=typed;Extended Properties=\"DSN=a;PWD={p;q}\""_s);
  // The original has no password, so the asterisks are kept as typed text.
  EXPECT_EQ(UnmaskConnectionString(u"DSN=b;PWD=********"_s, u"DSN=b"_s), u"DSN=b;PWD=********"_s)
      << "a mask with nothing behind it stays";
}

// Splitting "PWD=ab;cd" at the semicolon leaves an item "cd" with no '='. The error must name the
// item's place, not its text, because that text was typed as part of a password.
TEST(ConnectionStringTest, ErrorsNeverEchoTheTextOfAnItem) {
  try {
    ToOdbcConnectionString(QStringLiteral("Driver={SQLite3};PWD=ab;cd;Database=x"), kDrivers);
    FAIL() << "accepted";
  } catch (const EADOError& e) {
    EXPECT_FALSE(e.Message().contains(QStringLiteral("cd"))) << e.Message().toStdString();
    // Worked position: "Driver={SQLite3};" is 17 characters and "PWD=ab;" is 7 more, so "cd"
    // starts at index 24, which counts from one as character 25.
    EXPECT_TRUE(e.Message().contains(QStringLiteral("character 25"))) << e.Message().toStdString();
  }
}

}  // namespace
