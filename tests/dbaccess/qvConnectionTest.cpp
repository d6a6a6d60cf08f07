// The connection wrapper without a server: the session set-up and role
// statements per family, the name and text helpers, what a failed open
// leaves behind in the event log, and how a borrowed connection is given
// back.

#include <dbaccess/qvConnection.h>

#include <dbaccess/qvSqlConst.h>
#include <foundation/qvEventLog.h>
#include <foundation/qvExceptionsUtil.h>
#include <platform/adodb/Connection.h>
#include <platform/eventlog/EventLog.h>
#include <platform/rtl/StringList.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

namespace {

// Walks every server type from first to last. Only types in the MS range expect the date-format
// statement, and only types in the Oracle range expect the NLS sort statement. Every other type
// expects an empty list, so a new type added inside a range inherits that range's set-up.
TEST(qvConnectionTest, SessionSetUpIsPerFamily) {
  for (int type = sqlServerTypeFirst; type <= sqlServerTypeLast; ++type) {
    SCOPED_TRACE(type);
    QStringList expected;
    if (type >= sqlServerTypeFirstMS && type <= sqlServerTypeLastMS)
      expected = {QStringLiteral("SET DATEFORMAT MDY")};
    else if (type >= sqlServerTypeFirstOracle && type <= sqlServerTypeLastOracle)
      expected = {QStringLiteral("ALTER SESSION SET NLS_SORT=PUNCTUATION")};
    EXPECT_EQ(TqvConnection::SessionSetupStatements(type), expected);
  }
}

// One row of the role table: the server type, role and password inputs, then the command text,
// bound values and Silent flag the resulting statement must carry.
struct RoleCase {
  const char* Name;
  int ServerType;
  const char16_t* Role;
  const char16_t* RolePassword;
  const char16_t* Sql;
  QStringList Values;
  bool Silent;
};

TEST(qvConnectionTest, RoleStatementsQuoteOrBindTheRoleAndSendItsPasswordOnlyToOracle) {
  // PostgreSQL binds the role as a value. A plain name folds to lower case ("Readers" to
  // "readers"), but only ASCII letters fold ("ÄRZTE" to "Ärzte"). A double-quoted name keeps its
  // case and loses its doubled quotes. Oracle upper-cases and quotes the role and doubles a quote
  // in the password, and it is the only case expected to be Silent. SQL Server wraps the role in
  // brackets and doubles the closing bracket, so the injected text stays inside the name.
  const RoleCase cases[] = {
      {"no role", sqlServerTypePGSQLv14, u"", u"pw", u"", {}, false},
      {"PostgreSQL binds, plain names fold", sqlServerTypePGSQLv14, u"Readers", u"pw",
       u"SELECT set_config('role', :role, false)", {"readers"}, false},
      {"PostgreSQL folds ASCII letters only", sqlServerTypePGSQLv14, u"\u00C4RZTE", u"",
       u"SELECT set_config('role', :role, false)", {"\u00C4rzte"}, false},
      {"PostgreSQL keeps a quoted name", sqlServerTypePGSQLv14, u"\"Odd \"\"Role\"\"; DROP\"", u"",
       u"SELECT set_config('role', :role, false)", {"Odd \"Role\"; DROP"}, false},
      {"Oracle with password", sqlServerTypeOracle19c, u"readers", u"pa\"ss",
       u"SET ROLE \"READERS\" IDENTIFIED BY \"pa\"\"ss\"", {}, true},
      {"Oracle without password", sqlServerTypeOracle9i, u"readers", u"", u"SET ROLE \"READERS\"", {}, false},
      {"SQL Server quotes, never sends the password", sqlServerTypeMS2019, u"x]; DROP TABLE t; --", u"pw",
       u"SET ROLE [x]]; DROP TABLE t; --]", {}, false},
      {"DB2 folds up", sqlServerTypeDB2v11, u"r", u"pw", u"SET ROLE \"R\"", {}, false},
      {"a blank is a role", sqlServerTypeOtherOleDB, u" ", u"", u"SET ROLE \" \"", {}, false},
  };
  // All three parts are checked for each case, so a role written into the command text must also
  // leave Values empty.
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TqvRoleStatement statement =
        TqvConnection::RoleStatement(c.ServerType, QString::fromUtf16(c.Role), QString::fromUtf16(c.RolePassword));
    EXPECT_EQ(statement.CommandText, QString::fromUtf16(c.Sql));
    EXPECT_EQ(statement.Values, c.Values);
    EXPECT_EQ(statement.Silent, c.Silent);
  }
}

TEST(qvConnectionTest, OnlyOracle9DriversBefore9207AreTooOld) {
  const struct {
    const char* Version;
    bool TooOld;
  } cases[] = {{"9.2.0.6", true}, {"9.2.0.7", false}, {"9.0.1.0", true}, {"10.2.0.1", false},
               {"8.1.7.0", false}, {"19.01.00.00", false}, {"09.02.00.05", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Version);
    EXPECT_EQ(TqvConnection::OracleProviderIsTooOld(QString::fromLatin1(c.Version)), c.TooOld);
  }
}

// Builds a PostgreSQL v14 wrapper with timeout 90 and a firehose cursor, with empty strings and
// false flags elsewhere. Tests vary only the connection string, cursor location, replacement list
// and borrowed connection.
TqvConnection Wrapper(const QString& aConnectionString, int aCursorLocation = sqlCursorLocationClient,
                      const TStrings* aReplacements = nullptr, TADOConnection* aBorrowed = nullptr) {
  return TqvConnection(aConnectionString, 90, sqlServerTypePGSQLv14, sqlCursorTypeFirehose, aCursorLocation,
                       QString(), QString(), QString(), QString(), false, aReplacements, false, false, aBorrowed);
}

// Traced: "SCHEMA=crash" turns "schema.t" into "crash.t" despite the case difference.
// "crash.T=crash.Tables" then matches that result, so each rule works on the output of the one
// before. The blank line is skipped, and "x=" deletes the x, leaving "WHERE  = 1".
TEST(qvConnectionTest, ReplacementsApplyInOrderIgnoringCaseAndSkipBlankLines) {
  TStringList lines;
  lines.SetText(QStringLiteral("SCHEMA=crash\r\n  \r\ncrash.T=crash.Tables\r\nx=\r\n"));
  const TqvConnection connection = Wrapper(QString(), sqlCursorLocationClient, &lines);
  lines.Clear();  // the wrapper keeps its own copy
  EXPECT_EQ(connection.ApplyReplacements(QStringLiteral("SELECT * FROM schema.t WHERE x = 1")),
            QStringLiteral("SELECT * FROM crash.Tables WHERE  = 1"));
}

// With both flags set, upper case is chosen. The second flag alone lowers the name, and neither
// flag leaves it as it is.
TEST(qvConnectionTest, ForcedCaseUpperWins) {
  EXPECT_EQ(TqvConnection::ForceUpperLowerCase(QStringLiteral("Crash_Data"), true, true), QStringLiteral("CRASH_DATA"));
  EXPECT_EQ(TqvConnection::ForceUpperLowerCase(QStringLiteral("Crash_Data"), false, true), QStringLiteral("crash_data"));
  EXPECT_EQ(TqvConnection::ForceUpperLowerCase(QStringLiteral("Crash_Data"), false, false), QStringLiteral("Crash_Data"));
}

TEST(qvConnectionTest, ConnectionStringInformation) {
  const QString full = QStringLiteral("Provider=SQLOLEDB;Data Source=db1\\SQLEXPRESS;Initial Catalog=Crashes;Password=\"a;b\"");
  QString server, instance, database;
  // The Data Source is split at the backslash into server and instance, and Initial Catalog gives
  // the database. The quoted password containing a semicolon must not break the parse.
  TqvConnection::MSServerAndInstance(full, server, instance, database);
  EXPECT_EQ(server, QStringLiteral("db1"));
  EXPECT_EQ(instance, QStringLiteral("SQLEXPRESS"));
  EXPECT_EQ(database, QStringLiteral("Crashes"));
  // A source without a backslash leaves the instance empty, so the outputs are reset rather than
  // kept from the previous call.
  TqvConnection::MSServerAndInstance(QStringLiteral("Data Source=db2"), server, instance, database);
  EXPECT_EQ(server, QStringLiteral("db2"));
  EXPECT_TRUE(instance.isEmpty());
  EXPECT_EQ(TqvConnection::ConnectionStringInfo(full, QStringLiteral("sa")),
            QStringLiteral("Crashes @ db1\\SQLEXPRESS as sa"));
  // The label of a tab: what it reaches, in OLE DB or ODBC form.
  const struct {
    const char* connection;
    const char* login;
    const char* info;
  } cases[] = {
      {"Data Source=db2", "", "db2"},
      {"Provider=SQLOLEDB;Initial Catalog=Crashes", "", "Crashes"},
      {"Driver={SQLite3};Database=/data/crashes.db", "", "/data/crashes.db"},
      {"Driver={PostgreSQL Unicode};Server=db3;Port=5432;Database=crashes", "ann", "crashes @ db3 as ann"},
      {"driver={PostgreSQL Unicode};server=db3;database={my db}", "", "my db @ db3"},
      {"Driver={Microsoft Access Driver (*.mdb)};Dbq=C:/x/old.mdb", "", "C:/x/old.mdb"},
      {"Provider=MSDASQL;Data Source=dsn1;Initial Catalog=cat;Database=other", "", "cat @ dsn1"},
      {"", "sa", " as sa"},
      // A data source name and the string's user; the tab's login wins.
      {"DSN=crashes_dsn;UID=ann;PWD=secret", "", "crashes_dsn as ann"},
      {"dsn={crash dsn};uid=ann;Database=crashes", "bob", "crashes @ crash dsn as bob"},
      {"Provider=SQLOLEDB;Data Source=db1;User ID=sa;Password=x", "", "db1 as sa"},
  };
  // Per the rows, the database comes before "@": Initial Catalog first, else Database or Dbq. Data
  // Source, Server or DSN comes after it, and a lone value stands alone. The login argument beats
  // UID or User ID, braces are removed, and an empty string with a login still gives " as sa".
  for (const auto& c : cases)
    EXPECT_EQ(TqvConnection::ConnectionStringInfo(QString::fromLatin1(c.connection), QString::fromLatin1(c.login)),
              QString::fromLatin1(c.info))
        << c.connection;
}

// Routes event-log output into an in-memory sink. TearDown detaches the sink before finalizing the
// log, the reverse of the SetUp order.
class qvConnectionEventTest : public testing::Test {
protected:
  void SetUp() override {
    odbctest::InstallDrivers();
    qvEventLogInitialization();
    SetEventSinkForTesting(mSink);
  }
  void TearDown() override {
    SetEventSinkForTesting(nullptr);
    qvEventLogFinalization();
  }
  std::shared_ptr<TMemoryEventSink> mSink = std::make_shared<TMemoryEventSink>();
};

// Cursor location 0 makes Open throw a plain EqvException naming the invalid value. The test fails
// if it arrives as EqvConnection. No event must be logged, and the connection stays closed.
TEST_F(qvConnectionEventTest, AnInvalidCursorLocationFailsBeforeConnectingAndIsNotLogged) {
  TqvConnection connection = Wrapper(odbctest::SqliteConnectionString(odbctest::NewSqliteFile()), 0);
  try {
    connection.Open();
    FAIL() << "opened";
  } catch (const EqvConnection&) {
    FAIL() << "wrapped";
  } catch (const EqvException& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("ADOCursorLocation invalid (0)")));
  }
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_TRUE(mSink->Events().isEmpty());
}

// A driver that does not exist makes Open fail with an EqvConnection. Exactly one error event of
// category 5 is expected. Its first string quotes the connection string with the PWD value masked,
// and the secret "a;b" must appear in none of its strings.
TEST_F(qvConnectionEventTest, AFailedOpenLogsTheConnectionStringWithItsPasswordMasked) {
  TqvConnection connection = Wrapper(QStringLiteral("Driver={No Such Driver};Server=h;PWD={a;b};UID=u"));
  try {
    connection.Open();
    FAIL() << "opened";
  } catch (const EqvConnection& e) {
    EXPECT_TRUE(ExceptionSimpleFormat(&e, false).contains(QStringLiteral("EqvConnection: Open")));
  }
  const auto events = mSink->Events();
  ASSERT_EQ(events.size(), 1);
  EXPECT_EQ(events[0].EventType, EVENTLOG_ERROR_TYPE);
  EXPECT_EQ(events[0].Category, 5);
  EXPECT_TRUE(events[0].Strings.first().startsWith(
      QStringLiteral("TqvConnection.Open \"Driver={No Such Driver};Server=h;PWD=********;UID=u\"")))
      << events[0].Strings.first().toStdString();
  EXPECT_EQ(events[0].Strings.last(), QStringLiteral("TqvConnection.Open"));
  for (const QString& text : events[0].Strings) EXPECT_FALSE(text.contains(QStringLiteral("a;b")));
}

// While the wrapper lives, the borrowed connection's OnWillExecute runs the wrapper's alert
// handler; after the wrapper is destroyed, the window's own handler is back, as the order
// "wrapper" then "window" shows. A copy keeps the string and timeout but gets its own unopened ADO
// connection. The description set through the wrapper stays on the borrowed object.
TEST(qvConnectionTest, ABorrowedConnectionGetsItsOwnHandlersBack) {
  TADOConnection borrowed;
  QStringList calls;
  borrowed.OnWillExecute = [&](TADOConnection&, const QString&, const TParameters*) { calls << QStringLiteral("window"); };
  {
    TqvConnection connection = Wrapper(QStringLiteral("DSN=x"), sqlCursorLocationClient, nullptr, &borrowed);
    connection.SetAlertHandlers([&](TADOConnection&, const QString&, const TParameters*) { calls << QStringLiteral("wrapper"); },
                                nullptr);
    borrowed.OnWillExecute(borrowed, QString(), nullptr);
    connection.SetDescription(QStringLiteral("tab 1"));
    const TqvConnection copy(connection);
    EXPECT_EQ(copy.ConnectionString(), QStringLiteral("DSN=x"));
    EXPECT_EQ(copy.Timeout(), 90);
    EXPECT_NE(&copy.ADOConnection(), &borrowed);
    EXPECT_FALSE(copy.IsOpen());
  }
  borrowed.OnWillExecute(borrowed, QString(), nullptr);
  EXPECT_EQ(calls, (QStringList{"wrapper", "window"}));
  EXPECT_EQ(borrowed.Description(), QStringLiteral("tab 1"));
}

// Initialization creates the global list of table types and finalization sets it back to null, so
// the two calls are used as a pair.
TEST(qvConnectionTest, TheUnitListsTheAllowedTableTypes) {
  qvConnectionInitialization();
  ASSERT_NE(gAllowedTableTypes, nullptr);
  EXPECT_EQ(gAllowedTableTypes->CommaText(), QStringLiteral("TABLE,VIEW,SYNONYM"));
  qvConnectionFinalization();
  EXPECT_EQ(gAllowedTableTypes, nullptr);
}

}  // namespace
