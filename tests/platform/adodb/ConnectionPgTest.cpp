// The connection on real servers: PostgreSQL through psqlODBC and SQLite
// through its ODBC driver, the same cases on both where both can show them.

#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <platform/rtl/Exception.h>
#include <tests/support/OdbcTestEnv.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Each TEST_P below runs once per database kind listed in INSTANTIATE_TEST_SUITE_P. SetUp gives
// every run a fresh scratch database holding one table with an integer key and a 40-character
// name, which the tests fill themselves.
class ConnectionTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(GetParam());
    // A fatal failure in SetUp keeps gtest from running the test body, so no test works on a
    // database that did not come up.
    ASSERT_TRUE(mDb->Ready());
    mDb->Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(40))").arg(T()));
  }
  // Statements splice in T() rather than a literal, so they use whatever name the scratch database
  // gives the item table.
  QString T() const { return mDb->Table(QStringLiteral("item")); }
  // Every call opens a separate session, and the caller owns it. Tests hold two of these so one
  // session can check what another has committed.
  std::unique_ptr<TADOConnection> Connect() {
    auto connection = std::make_unique<TADOConnection>();
    connection->SetConnectionString(mDb->ConnectionString);
    connection->Open();
    return connection;
  }
  // Counts rows as the given connection sees them. Called on a second connection, it shows only
  // committed work. Called on the writer itself, as in the asynchronous test, it comes after any
  // pending command.
  int Count(TADOConnection& aConnection) {
    TADODataSet data(&aConnection);
    data.SetCommandText(QStringLiteral("SELECT COUNT(*) AS n FROM ") + T());
    data.Open();
    return data.FieldByName(QStringLiteral("n")).AsInteger();
  }

  std::unique_ptr<TScratchDb> mDb;
};

// No BeforeDisconnect handler is set, so the event list has exactly three entries, in
// connect-then-disconnect order.
TEST_P(ConnectionTest, OpensClosesAndTellsItsProperties) {
  TADOConnection connection;
  QStringList events;
  connection.BeforeConnect = [&](TADOConnection&) { events << QStringLiteral("before connect"); };
  connection.AfterConnect = [&](TADOConnection&) { events << QStringLiteral("after connect"); };
  connection.AfterDisconnect = [&](TADOConnection&) { events << QStringLiteral("after disconnect"); };
  connection.SetConnectionString(mDb->ConnectionString);
  connection.Open();
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Property(QStringLiteral("DBMS Name")).toString(),
            mDb->IsPg() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"));
  // The property name is given here in lower case, and it must still be found.
  EXPECT_FALSE(connection.Property(QStringLiteral("provider version")).toString().isEmpty());
  EXPECT_THROW(connection.Property(QStringLiteral("No Such Property")), EADOError);
  EXPECT_TRUE(connection.Version().startsWith(QStringLiteral("unixODBC ")));
  connection.Close();
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(events, (QStringList{"before connect", "after connect", "after disconnect"}));
  // Once the connection is closed, Execute must throw instead of quietly reconnecting.
  EXPECT_THROW(connection.Execute(QStringLiteral("SELECT 1")), EADOError);
}

// A Driver= string naming a library path and a Provider= string must both be refused at Open. The
// same object is reused for both, and it must stay closed after each refusal.
TEST_P(ConnectionTest, RefusesConnectionStringsItMustNotPass) {
  TADOConnection connection;
  for (const QString& text : {QStringLiteral("Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=/tmp/x.db"),
                              QStringLiteral("Provider=Acme.OLEDB;Data Source=x")}) {
    SCOPED_TRACE(text.toStdString());
    connection.SetConnectionString(text);
    EXPECT_THROW(connection.Open(), EADOError);
    EXPECT_FALSE(connection.Connected());
  }
}

TEST_P(ConnectionTest, ErrorsCarrySqlStateNativeCodeAndText) {
  auto connection = Connect();
  try {
    connection->Execute(QStringLiteral("SELECT * FROM no_such_table_here"));
    FAIL() << "no error";
  } catch (const EADOError& e) {
    ASSERT_FALSE(e.Errors().isEmpty());
    // PostgreSQL reports the standard undefined-table state. SQLite's driver gives only the
    // general HY000 state, so the native code is checked on SQLite alone.
    EXPECT_EQ(e.SQLState(), mDb->IsPg() ? QStringLiteral("42P01") : QStringLiteral("HY000"));
    EXPECT_TRUE(e.Message().contains(QStringLiteral("no_such_table_here"))) << e.Message().toStdString();
    EXPECT_FALSE(e.ConnectionLost());
    EXPECT_EQ(connection->Errors().first().SQLState, e.SQLState());
    if (!mDb->IsPg()) {
      EXPECT_NE(e.Errors().first().NativeError, 0);
    }
  }
  // After the failed statement, the same connection must still run work and report one affected
  // row.
  EXPECT_EQ(connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T())), 1);
}

TEST_P(ConnectionTest, CommitAndRollbackAreSeenFromASecondConnection) {
  auto writer = Connect();
  auto reader = Connect();
  // The first BeginTrans returns 1. A second one while the first is open throws, so transactions
  // do not nest.
  EXPECT_EQ(writer->BeginTrans(), 1);
  EXPECT_THROW(writer->BeginTrans(), EADOError);
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T()));
  EXPECT_TRUE(writer->InTransaction());
  EXPECT_EQ(Count(*reader), 0);
  writer->CommitTrans();
  EXPECT_FALSE(writer->InTransaction());
  EXPECT_EQ(Count(*reader), 1);

  writer->BeginTrans();
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(T()));
  writer->RollbackTrans();
  EXPECT_EQ(Count(*reader), 1);
  // Autocommit is back: this insert needs no commit.
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (3, 'c')").arg(T()));
  EXPECT_EQ(Count(*reader), 2);
  // With no transaction open, both CommitTrans and RollbackTrans throw rather than doing nothing.
  EXPECT_THROW(writer->CommitTrans(), EADOError);
  EXPECT_THROW(writer->RollbackTrans(), EADOError);
}

TEST_P(ConnectionTest, ATransactionOpenAtAReconnectIsLostAndCannotBeCommitted) {
  auto writer = Connect();
  writer->BeginTrans();
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T()));
  // The reconnect happens while the transaction is still open. That transaction is gone on the
  // server, and the connection must remember that it was lost.
  writer->Close();
  writer->Open();
  EXPECT_TRUE(writer->TransactionLost());
  EXPECT_THROW(writer->BeginTrans(), EADOError);
  // Work after the reconnect stays uncommitted too.
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(T()));
  try {
    writer->CommitTrans();
    FAIL() << "a lost transaction was reported committed";
  } catch (const EADOError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("lost"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(writer->InTransaction());
  auto reader = Connect();
  // Neither row 1, inserted before the reconnect, nor row 2, inserted after it, may be visible.
  // The failed commit must not have committed either.
  EXPECT_EQ(Count(*reader), 0);
  // The connection works on, in autocommit again.
  writer->Execute(QStringLiteral("INSERT INTO %1 VALUES (3, 'c')").arg(T()));
  EXPECT_EQ(Count(*reader), 1);
}

TEST_P(ConnectionTest, ExecuteEventsSeeTextRowsAndFailures) {
  auto connection = Connect();
  // This insert runs before the handlers are set, so it does not appear in any of the lists
  // checked below.
  connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b')").arg(T()));
  QStringList texts;
  QList<int> affected;
  QStringList failures;
  connection->OnWillExecute = [&](TADOConnection&, const QString& aText, const TParameters* aParameters) {
    // A parameterised command passes its parameters, so the single :name parameter adds " +1" to
    // the text. Plain Execute passes null.
    texts << aText + (aParameters ? QStringLiteral(" +%1").arg(aParameters->Count()) : QString());
  };
  connection->OnExecuteComplete = [&](TADOConnection&, int aRows, const EADOError* aError) {
    affected << aRows;
    if (aError) failures << aError->SQLState();
  };
  TADOCommand command(connection.get());
  command.SetCommandText(QStringLiteral("UPDATE %1 SET name = :name").arg(T()));
  command.Parameters().ParamByName(QStringLiteral("name")).SetValue(QStringLiteral("z"));
  EXPECT_EQ(command.Execute(), 2);
  EXPECT_THROW(connection->Execute(QStringLiteral("UPDATE nowhere SET x = 1")), EADOError);
  command.SetSilent(true);
  // A silent command raises no events. Only two texts and two results are expected for the three
  // executions.
  command.Execute();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("UPDATE %1 SET name = :name +1").arg(T()),
                                QStringLiteral("UPDATE nowhere SET x = 1")}));
  // The failed update reports -1 affected rows, along with its error.
  EXPECT_EQ(affected, (QList<int>{2, -1}));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_FALSE(failures.first().isEmpty());
}

TEST_P(ConnectionTest, AsynchronousCommandsReportWhenTheConnectionIsNextUsed) {
  auto connection = Connect();
  QList<int> affected;
  QStringList failures;
  connection->OnExecuteComplete = [&](TADOConnection&, int aRows, const EADOError* aError) {
    affected << aRows;
    if (aError) failures << aError->Message();
  };
  connection->ExecuteAsync(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T()));
  // The count runs on the same connection as the pending insert. Seeing 1 shows that using the
  // connection first finishes and reports the async command.
  EXPECT_EQ(Count(*connection), 1);  // waits for the insert first
  connection->ExecuteAsync(QStringLiteral("INSERT INTO nowhere VALUES (1)"));
  // The failing async insert does not throw here. Its error reaches OnExecuteComplete, as the
  // failures list shows.
  connection->WaitForAsync();
  EXPECT_EQ(affected.first(), 1);
  EXPECT_EQ(failures.size(), 1);
}

// A COMMIT the server refuses (a key checked only at COMMIT) ends the
// transaction: SQLite keeps a refused COMMIT open, and every later
// transaction on the connection would fail with it.
TEST_P(ConnectionTest, ARefusedCommitIsRolledBackAndTheConnectionWorksOn) {
  const QString parent = mDb->Table(QStringLiteral("parent"));
  const QString child = mDb->Table(QStringLiteral("child"));
  // The child's key is deferred, so a missing parent is caught only at COMMIT. The first
  // transaction inserts child (1, 99) with no parent 99.
  mDb->Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(parent));
  mDb->Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL "
                           "REFERENCES %2 (id) DEFERRABLE INITIALLY DEFERRED)")
                .arg(child, parent));
  TADOConnection connection;
  // SQLite enforces keys only when asked to.
  connection.SetConnectionString(mDb->ConnectionString + (mDb->IsPg() ? QString() : QStringLiteral(";FKSupport=1")));
  connection.Open();
  // Opens a new reader for every count, so only committed rows are seen, whatever state the writer
  // is in.
  auto rows = [&](const QString& aTable) {
    auto reader = Connect();
    TADODataSet data(reader.get());
    data.SetCommandText(QStringLiteral("SELECT COUNT(*) AS n FROM ") + aTable);
    data.Open();
    return data.FieldByName(QStringLiteral("n")).AsInteger();
  };
  connection.BeginTrans();
  connection.Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 99)").arg(child));
  EXPECT_THROW(connection.CommitTrans(), EADOError);
  EXPECT_FALSE(connection.InTransaction());
  EXPECT_EQ(rows(child), 0);

  // A valid transaction right after the refused one must commit. This shows the refused COMMIT did
  // not leave a transaction open.
  connection.BeginTrans();
  connection.Execute(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(parent));
  connection.Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 1)").arg(child));
  connection.CommitTrans();
  EXPECT_EQ(rows(child), 1);
  // Autocommit is back.
  connection.Execute(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(parent));
  EXPECT_EQ(rows(parent), 2);
}

TEST_P(ConnectionTest, TheFaultSeamFailsEachStepAsTheDriverWould) {
  auto connection = Connect();
  auto reader = Connect();
  // The destructor clears the hook however the test exits, including early return on a fatal
  // assertion. Later tests then run without the seam.
  struct TUnhook {
    ~TUnhook() { SetAdoFaultHookForTesting({}); }
  } unhook;
  QString failing;
  SetAdoFaultHookForTesting([&](const char* aStep, const QString& aCommand) {
    // Every step named by failing is refused. Execute is refused only for commands containing 'd'
    // with its quotes, so the reader's SELECTs and the other inserts pass.
    if (failing == QLatin1String(aStep) && (failing != QLatin1String("Execute") || aCommand.contains(QStringLiteral("'d'"))))
      throw EADOError(QStringLiteral("refused by the seam"));
  });

  // With BeginTrans refused, no transaction starts. The insert autocommits, and the reader sees
  // it.
  failing = QStringLiteral("BeginTrans");
  EXPECT_THROW(connection->BeginTrans(), EADOError);
  EXPECT_FALSE(connection->InTransaction());
  connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(T()));
  EXPECT_EQ(Count(*reader), 1);

  // With CommitTrans refused, row 2 stays invisible and the connection falls back to autocommit,
  // so row 3 shows at once. The count goes from 1 to 2.
  failing = QStringLiteral("CommitTrans");
  connection->BeginTrans();
  connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(T()));
  EXPECT_THROW(connection->CommitTrans(), EADOError);
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(Count(*reader), 1);
  connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (3, 'c')").arg(T()));
  EXPECT_EQ(Count(*reader), 2);

  failing = QStringLiteral("Execute");
  QStringList completed;
  connection->OnExecuteComplete = [&](TADOConnection&, int aRows, const EADOError* aError) {
    completed << (aError ? aError->Message() : QString::number(aRows));
  };
  // The refused insert still fires OnExecuteComplete with the seam's error. The next insert
  // reports 1 row.
  EXPECT_THROW(connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (4, 'd')").arg(T())), EADOError);
  connection->Execute(QStringLiteral("INSERT INTO %1 VALUES (5, 'e')").arg(T()));
  EXPECT_EQ(completed, (QStringList{QStringLiteral("refused by the seam"), QStringLiteral("1")}));
  failing.clear();
  // The visible rows are 1, 3 and 5, so the count is 3.
  EXPECT_EQ(Count(*reader), 3);
}

// DbKindName labels each instance, so every test appears once per database.
INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

// --- PostgreSQL only: what SQLite cannot show ---

class PgConnectionTest : public testing::Test {
protected:
  // No table is made here. Each PostgreSQL-only test makes what it needs.
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(TDbKind::Postgres);
    ASSERT_TRUE(mDb->Ready());
  }
  std::unique_ptr<TADOConnection> Connect() {
    auto connection = std::make_unique<TADOConnection>();
    connection->SetConnectionString(mDb->ConnectionString);
    connection->Open();
    return connection;
  }
  std::unique_ptr<TScratchDb> mDb;
};

TEST_F(PgConnectionTest, CredentialsWithSeparatorsAndBracesReachTheServerIntact) {
  // The user name contains a space, so it is double-quoted in the role statements.
  const QString user = odbctest::UniqueName(QStringLiteral("odd user"));
  const QString password = QStringLiteral("p;w}}d{x=y'");
  // The password holds ; } { = and ', which are all significant in connection strings. Doubling
  // the single quote keeps the SQL literal intact: p;w}}d{x=y' becomes p;w}}d{x=y'' inside the
  // quotes.
  mDb->Exec(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD '%2'").arg(user, QString(password).replace(u'\'', QStringLiteral("''"))));
  TADOConnection connection;
  // This connection string carries no login, so the credentials come only from the Open arguments.
  connection.SetConnectionString(odbctest::PgConnectionStringNoLogin());
  connection.Open(user, password);
  TADODataSet data(&connection);
  data.SetCommandText(QStringLiteral("SELECT current_user AS u"));
  data.Open();
  EXPECT_EQ(data.FieldByName(QStringLiteral("u")).AsString(), user);
  data.Close();
  connection.Close();
  // Appending x to the password must make the server refuse the login.
  EXPECT_THROW(connection.Open(user, password + u'x'), EADOError);
  mDb->Exec(QStringLiteral("DROP ROLE \"%1\"").arg(user));
}

// A refused connection's message reaches the user with its words and no
// raw tab (the driver hands PostgreSQL's indented second line over as
// "refused\tIs the server running ...").
TEST_F(PgConnectionTest, AConnectionErrorHasNoRawControlCharacters) {
  TADOConnection connection;
  // Points an otherwise valid string at port 1, where the test expects no server to be listening.
  connection.SetConnectionString(QString(mDb->ConnectionString).replace(QRegularExpression(QStringLiteral("Port=[0-9]+")), QStringLiteral("Port=1")));
  try {
    connection.Open();
    FAIL() << "port 1 answered";
  } catch (const EADOError& error) {
    const QString message = ExceptionMessage(error);
    EXPECT_TRUE(message.contains(QStringLiteral("Connection refused"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Is the server running"))) << message.toStdString();
    // Only newline and characters from 0x20 upward are allowed, so a tab or any other control
    // character fails.
    for (const QChar c : message) EXPECT_TRUE(c == u'\n' || c.unicode() >= 0x20) << message.toStdString();
    ASSERT_FALSE(connection.Errors().isEmpty());
    // The error record itself must also have its tab removed, not only the message built from it.
    EXPECT_FALSE(connection.Errors().first().Description.contains(u'\t'));
  }
}

TEST_F(PgConnectionTest, ACommandTimeOutFires) {
  auto connection = Connect();
  try {
    // The second argument sets the command timeout. The five-second sleep must be cut short with
    // PostgreSQL's query-canceled state, 57014, not reported as a lost connection.
    connection->Execute(QStringLiteral("SELECT pg_sleep(5)"), 1);
    FAIL() << "no time-out";
  } catch (const EADOError& e) {
    EXPECT_EQ(e.SQLState(), QStringLiteral("57014"));
    EXPECT_FALSE(e.ConnectionLost());
  }
  // After the time-out, the same connection must still run a query.
  EXPECT_EQ(connection->Execute(QStringLiteral("SELECT 1")), 1);
}

TEST_F(PgConnectionTest, CancelStopsTheRunningCommandFromAnotherThread) {
  auto connection = Connect();
  auto watcher = Connect();
  const QString marker = odbctest::UniqueName(QStringLiteral("cancel_me"));
  std::thread canceller;
  // The handler runs just before the command is sent. It starts a thread that cancels the command
  // once the server shows it running.
  connection->OnWillExecute = [&](TADOConnection& aConnection, const QString&, const TParameters*) {
    canceller = std::thread([&aConnection, &watcher, marker] {
      // Waits on the server's own view until the command runs.
      for (int attempt = 0; attempt < 100000; ++attempt) {
        TADODataSet data(watcher.get());
        // The watcher's own query contains the marker text, so excluding its backend pid keeps the
        // loop from matching itself and cancelling too early.
        data.SetCommandText(QStringLiteral("SELECT COUNT(*) AS n FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%%%1%%' AND pid <> pg_backend_pid()").arg(marker));
        data.Open();
        if (data.FieldByName(QStringLiteral("n")).AsInteger() > 0) break;
      }
      aConnection.Cancel();
    });
  };
  try {
    connection->Execute(QStringLiteral("SELECT pg_sleep(60), '%1'").arg(marker), 0);
    ADD_FAILURE() << "not cancelled";
  } catch (const EADOError& e) {
    EXPECT_EQ(e.SQLState(), QStringLiteral("57014"));
  }
  // The thread captures references to locals, so it must be joined before they go out of scope.
  canceller.join();
  // Clearing the handler keeps SELECT 1 from starting a second canceller, which would be left
  // unjoined when the std::thread is destroyed.
  connection->OnWillExecute = nullptr;
  EXPECT_EQ(connection->Execute(QStringLiteral("SELECT 1")), 1);
}

TEST_F(PgConnectionTest, ServerNoticesArriveAsInfoMessages) {
  auto connection = Connect();
  TADOErrors received;
  // Notices are accumulated, so any number of them can arrive during the single Execute.
  connection->OnInfoMessage = [&](TADOConnection&, const TADOErrors& aMessages) { received += aMessages; };
  // The notice text is formatted on the server, so 41 + 1 must arrive as "hello 42".
  connection->Execute(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'hello %', 41 + 1; END $$"));
  ASSERT_FALSE(received.isEmpty());
  EXPECT_TRUE(received.first().Description.contains(QStringLiteral("hello 42")))
      << received.first().Description.toStdString();
}

// ExecuteAsync runs the command on a worker; what it reports arrives on the
// caller's thread, in order, when the caller next waits (ThreadSanitizer
// confirms there is no shared write, by hand).
TEST_F(PgConnectionTest, AsynchronousNoticesAndErrorsArriveOnTheCallersThreadInOrder) {
  auto connection = Connect();
  const std::thread::id caller = std::this_thread::get_id();
  QStringList events;
  bool elsewhere = false;
  connection->OnInfoMessage = [&](TADOConnection&, const TADOErrors& aMessages) {
    // Each handler records whether it ever ran off the caller's thread. One such call is enough to
    // fail the check below.
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    for (const TADOError& message : aMessages) events << QStringLiteral("info ") + message.Description;
  };
  connection->OnExecuteComplete = [&](TADOConnection& aConnection, int, const EADOError* aError) {
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
    // The SQL state is read from the connection inside the handler. The expected "failed 42P01"
    // therefore shows the error records are set before the handler runs.
    events << (aError ? QStringLiteral("failed ") + aConnection.Errors().value(0).SQLState
                      : QStringLiteral("done"));
  };
  connection->ExecuteAsync(QStringLiteral(
      "DO $$ BEGIN RAISE NOTICE 'first'; RAISE NOTICE 'second'; RAISE NOTICE 'third'; END $$"));
  connection->WaitForAsync();
  EXPECT_FALSE(elsewhere);
  const QString all = events.join(u'|');
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last(), QStringLiteral("done"));
  // Order is checked by position in the joined events, so all three notices must arrive in the
  // order raised.
  const qsizetype first = all.indexOf(QStringLiteral("first"));
  const qsizetype second = all.indexOf(QStringLiteral("second"));
  const qsizetype third = all.indexOf(QStringLiteral("third"));
  EXPECT_TRUE(first >= 0 && first < second && second < third) << all.toStdString();

  // A failure: its records are the connection's errors by the time the
  // caller hears of it, and not a moment before the caller waits.
  events.clear();
  connection->ExecuteAsync(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'before'; PERFORM * FROM nowhere; END $$"));
  connection->WaitForAsync();
  EXPECT_FALSE(elsewhere);
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events.last(), QStringLiteral("failed 42P01")) << events.join(u'|').toStdString();
  EXPECT_EQ(connection->Errors().value(0).SQLState, QStringLiteral("42P01"));
}

TEST_F(PgConnectionTest, ALostServerConnectionIsReportedAndCommitDoesNotPretend) {
  auto connection = Connect();
  auto killer = Connect();
  TADODataSet pid(connection.get());
  pid.SetCommandText(QStringLiteral("SELECT pg_backend_pid() AS pid"));
  pid.Open();
  // The backend pid is read as text and spliced into the terminate call made from the second
  // connection.
  const QString victim = pid.FieldByName(QStringLiteral("pid")).AsString();
  pid.Close();
  connection->BeginTrans();
  killer->Execute(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(victim));
  bool lost = false;
  // The loss may not surface on the first statement after termination, so it is tried twice until
  // an error reports ConnectionLost.
  for (int attempt = 0; attempt < 2 && !lost; ++attempt) {
    try {
      connection->Execute(QStringLiteral("SELECT 1"));
    } catch (const EADOError& e) {
      lost = e.ConnectionLost();
    }
  }
  EXPECT_TRUE(lost);
  // The transaction died with the backend. Commit must throw, and the connection must no longer
  // claim to be in a transaction.
  EXPECT_THROW(connection->CommitTrans(), EADOError);
  EXPECT_FALSE(connection->InTransaction());
  connection->Close();
  // Closing and reopening gives a working session again.
  connection->Open();
  EXPECT_EQ(connection->Execute(QStringLiteral("SELECT 1")), 1);
}

}  // namespace
