// The data-set wrapper on both servers: the open checks and the retry after
// a dropped session, debug SQL files, parameters from a list, filtered
// counts, the pooled return of a connection, and the CSV and XML saves read
// back from the bytes written.

#include <dbaccess/qvDataSet.h>

#include <dbaccess/Pooling.h>
#include <dbaccess/qvCsvWriter.h>
#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <foundation/qvEventLog.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLogBase.h>
#include <foundation/qvProgress.h>
#include <foundation/qvXmlDom.h>
#include <platform/adodb/Command.h>
#include <platform/adodb/DataSet.h>
#include <platform/eventlog/EventLog.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/StringList.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedLocale.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <sys/stat.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing file
// compares as empty instead of throwing.
QByteArray ReadAll(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs every test once on SQLite and once on PostgreSQL. SetUp creates Crashes with three rows:
// row 2 has a NULL Big, and row 3 has a NULL Street and a severity of 0. Later tests count on
// these rows.
class qvDataSetTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    qvConnectionInitialization();
    qvEventLogInitialization();
    SetEventSinkForTesting(mSink);
    mDb = std::make_unique<TScratchDb>(GetParam());
    // Stops the test in SetUp when the scratch database cannot be reached, before any connection
    // is made.
    ASSERT_TRUE(mDb->Ready());
    mConnection = MakeConnection();
    mConnection->Open();
    const QString p = Prefix();
    for (const QString& sql : {
             QStringLiteral("CREATE TABLE %1Crashes (id INTEGER PRIMARY KEY, CrashDate DATE, Street VARCHAR(50), "
                            "Severity NUMERIC(5,2), Big BIGINT)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (1, '2024-01-02', 'Main', 0.5, 1)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (2, '2024-02-03', 'Oak', 2.25, NULL)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (3, '2024-03-04', NULL, 0, 3)"),
         })
      mConnection->Execute(sql.arg(p));
  }
  void TearDown() override {
    // Resets the globals that tests change (log level and write fault) so they cannot reach the
    // next test. The connection is freed before its units are finalized.
    SetGlobalLogLevel(slImportant);
    SetAtomicWriteFaultForTesting(nullptr);
    mConnection.reset();
    SetEventSinkForTesting(nullptr);
    qvEventLogFinalization();
    qvConnectionFinalization();
  }
  bool Pg() const { return mDb->IsPg(); }
  // Gives "schema." on PostgreSQL and nothing on SQLite; every SQL text takes it through %1.
  QString Prefix() const { return Pg() ? mDb->Schema + u'.' : QString(); }
  // Each call builds a new, unopened wrapper on the scratch database, typed PostgreSQL v14 or the
  // generic OLE DB type.
  std::unique_ptr<TqvConnection> MakeConnection() {
    return std::make_unique<TqvConnection>(mDb->ConnectionString, 60,
                                           Pg() ? sqlServerTypePGSQLv14 : sqlServerTypeOtherOleDB,
                                           sqlCursorTypeFirehose, sqlCursorLocationClient, QString(), QString(),
                                           QString(), QString(), false, nullptr, false, false, nullptr);
  }
  // The name "Crash list/1" reappears in debug file names with its slash turned into a dash. The
  // %1 in aSql is filled with the prefix here.
  std::unique_ptr<TqvDataSet> Make(const QString& aSql, const QString& aDebugFolder = QString()) {
    auto data = std::make_unique<TqvDataSet>(QStringLiteral("Crash list/1"), false, mConnection.get(), &mProgress,
                                             aDebugFolder);
    data->SetCommandText(aSql.arg(Prefix()));
    return data;
  }
  // Flattens the whole exception chain to text, so a message can be found at any level.
  static QString Chain(const std::exception& aError) { return ExceptionSimpleFormat(&aError, false); }

  std::shared_ptr<TMemoryEventSink> mSink = std::make_shared<TMemoryEventSink>();
  std::unique_ptr<TScratchDb> mDb;
  std::unique_ptr<TqvConnection> mConnection;
  TqvProgress mProgress{QStringLiteral("test"), QString()};
};

// A set with no connection and a set on an unopened connection both refuse to open, each with its
// own message in the chain.
TEST_P(qvDataSetTest, OpenRefusesAMissingOrClosedConnection) {
  TqvDataSet none(QStringLiteral("n"), false, nullptr, &mProgress, QString());
  try {
    none.Open();
    FAIL();
  } catch (const EqvDataSet& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("Open: should not be called on dataset without connection")))
        << Chain(e).toStdString();
  }
  auto closed = MakeConnection();
  TqvDataSet data(QStringLiteral("c"), false, closed.get(), &mProgress, QString());
  try {
    data.Open();
    FAIL();
  } catch (const EqvDataSet& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("Open: Please open connection before opening dataset")))
        << Chain(e).toStdString();
  }
}

// Below slDetail no debug file is written even when a folder is given. At slDetail each open
// writes one file, named by a 14-digit time stamp and the set's name, with mode 0600.
TEST_P(qvDataSetTest, DebugFilesHoldNameTimeParametersAndSqlPrivately) {
  const QString folder = testenv::NewFolder(QStringLiteral("debugsql"));
  SetGlobalLogLevel(slImportant);
  auto quiet = Make(QStringLiteral("SELECT id FROM %1Crashes"), folder);
  quiet->Open();
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "no file below slDetail";

  SetGlobalLogLevel(slDetail);
  auto data = Make(QStringLiteral("SELECT id FROM %1Crashes\nWHERE id = :id AND Street = :street"), folder);
  TqvSQLParameterList params;
  params.Add(QStringLiteral("ID"), ftInteger, QStringLiteral("1"));
  params.Add(QStringLiteral("street"), ftWideString, QStringLiteral("Main"));
  data->SetParamList(&params);
  data->Open();
  EXPECT_EQ(data->RecordCount(), 1);
  auto plain = Make(QStringLiteral("SELECT id FROM %1Crashes"), folder);
  plain->Open();

  const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 2);
  const QRegularExpression name(QStringLiteral("^\\d{14}_Crash list-1(_.*)?\\.sql$"));
  QList<QStringList> contents;
  for (const QString& file : files) {
    EXPECT_TRUE(name.match(file).hasMatch()) << file.toStdString();
    const QString path = folder + u'/' + file;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file.toStdString();
    contents.append(QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n")));
  }
  // The two files are told apart by line count, since the parameter file has more lines.
  const QStringList& withParams = contents[0].size() > contents[1].size() ? contents[0] : contents[1];
  const QStringList& without = contents[0].size() > contents[1].size() ? contents[1] : contents[0];
  ASSERT_GE(withParams.size(), 7);
  EXPECT_EQ(withParams[0], QStringLiteral("-- Name: Crash list/1 (TqvDataSet)"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^-- Time: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                  .match(withParams[1])
                  .hasMatch())
      << withParams[1].toStdString();
  // The parameter lines use the SQL's names ("id", although the list says "ID"). The SQL follows,
  // split at its line break.
  EXPECT_EQ(withParams.mid(2, 5), (QStringList{QStringLiteral("-- 2 SQL Parameters:"), QStringLiteral("--   id=1"),
                                               QStringLiteral("--   street=Main"),
                                               QStringLiteral("SELECT id FROM %1Crashes").arg(Prefix()),
                                               QStringLiteral("WHERE id = :id AND Street = :street")}));
  ASSERT_GE(without.size(), 3);
  // Without parameters, the SQL starts on the third line, right after the name and time.
  EXPECT_EQ(without[2], QStringLiteral("SELECT id FROM %1Crashes").arg(Prefix()));
}

// A list with no value for :street fails, with the missing name chained under "SetParamList
// error". "Id" still matched ":id" despite its case. Clearing the list with null afterwards must
// not throw.
TEST_P(qvDataSetTest, AMissingParameterIsChainedUnderSetParamListError) {
  auto data = Make(QStringLiteral("SELECT id FROM %1Crashes WHERE id = :id AND Street = :street"));
  TqvSQLParameterList params;
  params.Add(QStringLiteral("Id"), ftInteger, QStringLiteral("1"));
  try {
    data->SetParamList(&params);
    FAIL();
  } catch (const EqvDataSet& e) {
    const QString chain = Chain(e);
    EXPECT_TRUE(chain.contains(QStringLiteral("SetParamList error"))) << chain.toStdString();
    EXPECT_TRUE(chain.contains(QStringLiteral("No value found for parameter \"street\""))) << chain.toStdString();
  }
  EXPECT_NO_THROW(data->SetParamList(nullptr));
}

// RecordCount gives all three rows, while FilteredRecordCount walks the filter and counts one.
// Afterwards the cursor stands on the first accepted record (id 2), not at Eof, and the progress
// status is empty again.
TEST_P(qvDataSetTest, FilteredCountWalksTheFilterAndEndsOnTheFirstRecord) {
  auto data = Make(QStringLiteral("SELECT id FROM %1Crashes ORDER BY id"));
  data->SetOnFilterRecord([](TqvDataSet& aData, bool& aAccept) {
    aAccept = aData.FieldByName(QStringLiteral("id")).AsInteger() == 2;
  });
  data->Open();
  EXPECT_EQ(data->RecordCount(), 3);
  EXPECT_EQ(data->FilteredRecordCount(), 1);
  EXPECT_FALSE(data->Eof());
  EXPECT_EQ(data->FieldByName(QStringLiteral("id")).AsInteger(), 2);
  EXPECT_EQ(mProgress.Status(), QString());
}

// A filter handler that adds to ProcessingErrors makes Open throw with that message. The count
// check adds it once, although the handler runs for every record.
TEST_P(qvDataSetTest, ProcessingErrorsFailTheOpen) {
  auto data = Make(QStringLiteral("SELECT id FROM %1Crashes"));
  data->SetOnFilterRecord([](TqvDataSet& aData, bool&) {
    if (aData.ProcessingErrors().Count() == 0) aData.ProcessingErrors().Add(QStringLiteral("bad row"));
  });
  try {
    data->Open();
    FAIL();
  } catch (const EqvDataSet& e) {
    EXPECT_TRUE(Chain(e).contains(QStringLiteral("Error processing dataset: bad row"))) << Chain(e).toStdString();
  }
}

// The wrapper takes the window's command text and puts its own filter, which rejects every row, in
// place of the window's handler, so the window ends at Eof. After the wrapper is gone, filtering
// is off and the window's own handler runs again once filtering is turned back on.
TEST_P(qvDataSetTest, ABorrowedDataSetGetsItsHandlersBack) {
  TADODataSet window;
  int calls = 0;
  window.OnFilterRecord = [&](TADODataSet&, bool&) { ++calls; };
  window.SetCommandText(QStringLiteral("SELECT id FROM %1Crashes").arg(Prefix()));
  {
    TqvDataSet data(QStringLiteral("b"), false, mConnection.get(), &mProgress, QString(), &window);
    EXPECT_EQ(data.CommandText(), window.CommandText());
    data.SetOnFilterRecord([](TqvDataSet&, bool& aAccept) { aAccept = false; });
    data.Open();
    EXPECT_TRUE(window.Eof());
  }
  EXPECT_FALSE(window.Filtered());
  window.SetFiltered(true);
  window.First();
  EXPECT_GT(calls, 0);
}

// With a pool of one, a data set created with the owning flag gives the lent connection back on
// destruction instead of freeing it. Usage drops to zero, and Acquire returns the same pointer.
TEST_P(qvDataSetTest, APooledConnectionGoesBackToItsPool) {
  TObjectPool pool;
  pool.SetPoolSize(1);
  pool.SetOnCreateObject([&](TObjectPool& aPool, std::unique_ptr<TObject>& aObject) {
    auto connection = MakeConnection();
    connection->SetPool(&aPool);
    aObject = std::move(connection);
  });
  pool.SetOnDestroyObject([](TObjectPool&, std::unique_ptr<TObject>&) {});
  pool.Start(true);
  auto* lent = static_cast<TqvConnection*>(pool.Acquire());
  lent->Open();
  {
    TqvDataSet data(QStringLiteral("p"), true, lent, &mProgress, QString());
    data.SetCommandText(QStringLiteral("SELECT id FROM %1Crashes").arg(Prefix()));
    data.Open();
    EXPECT_EQ(pool.UsageCount(), 1);
  }
  EXPECT_EQ(pool.UsageCount(), 0);
  EXPECT_EQ(pool.Acquire(), lent);  // the same object, alive
  pool.Release(lent);

  // Not pooled: the data set frees it (the sanitizer sees a leak otherwise).
  auto owned = MakeConnection();
  owned->Open();
  // Without a pool, the data set owns the released connection and frees it when the test ends.
  TqvDataSet data(QStringLiteral("o"), true, owned.release(), &mProgress, QString());
}

// On PostgreSQL the test kills the shared connection's session, then expects Open to succeed after
// a reset that shows "Resetting connection" in the progress. Statuses are recorded only when they
// change. Inside a transaction the same drop must make Open throw and leave the set closed.
TEST_P(qvDataSetTest, OpenResetsADroppedSessionOnceButNeverInsideATransaction) {
  if (!Pg()) GTEST_SKIP() << "needs a server that can drop a session";
  // Asks the server for the backend id of the shared connection, through a data set on that same
  // connection.
  auto pidOf = [&] {
    TqvDataSet pid(QStringLiteral("pid"), false, mConnection.get(), &mProgress, QString());
    pid.SetCommandText(QStringLiteral("SELECT pg_backend_pid()"));
    pid.Open();
    return pid.usedbyqueryscope_ADODataSet().Fields(0).AsString();
  };
  QStringList statuses;
  mProgress.SetOnProgressChange([&](TqvProgress* aProgress) {
    if (statuses.isEmpty() || statuses.last() != aProgress->Status()) statuses << aProgress->Status();
  });
  mDb->Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pidOf()));
  auto data = Make(QStringLiteral("SELECT id FROM %1Crashes"));
  data->Open();
  EXPECT_EQ(data->RecordCount(), 3);
  EXPECT_TRUE(statuses.contains(QStringLiteral("Open SQL dataset - Resetting connection")))
      << statuses.join(u'|').toStdString();
  EXPECT_EQ(mProgress.Status(), QString());
  mProgress.SetOnProgressChange(nullptr);

  mConnection->BeginTrans();
  mDb->Exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pidOf()));
  auto inTransaction = Make(QStringLiteral("SELECT id FROM %1Crashes"));
  EXPECT_THROW(inTransaction->Open(), std::exception);
  EXPECT_FALSE(inTransaction->usedbyqueryscope_ADODataSet().Active());
  mConnection->RollBackTrans(true);
}

// A forward-only set is written in one pass: neither the save nor the writer
// may move back to the first record (the set refuses), and the bytes are the
// client-side set's, date, decimal and NULL cells included.
TEST_P(qvDataSetTest, WritesCsvFromAForwardOnlySetInOnePass) {
  const QString sql = QStringLiteral("SELECT * FROM %1Crashes ORDER BY id");
  const QString folder = testenv::NewFolder(QStringLiteral("forward"));
  auto client = Make(sql);
  client->Open();
  client->SaveAsCSV(folder + QStringLiteral("/client.csv"));
  const QByteArray expected = ReadAll(folder + QStringLiteral("/client.csv"));
  // The client-side save fixes the expected bytes: a header and three rows, four CR LF in all.
  ASSERT_EQ(expected.count("\r\n"), 4);
  // Each value as the field shows it, so the CSV agrees with the grid.
  TADODataSet& rows = client->usedbyqueryscope_ADODataSet();
  rows.First();
  ASSERT_FALSE(rows.Fields(1).AsString().isEmpty());
  EXPECT_TRUE(expected.contains("\"" + rows.Fields(1).AsString().toUtf8() + "\""));
  EXPECT_TRUE(expected.contains("\"" + rows.Fields(3).AsString().toUtf8() + "\""));

  struct Path {
    const char* Name;
    std::function<void(TADODataSet&, const QString&)> Write;
  };
  // Two ways to write the same server-side set: through a borrowing wrapper's SaveAsCSV, and
  // straight through WriteDataSetAsCsv on the raw set.
  const Path paths[] = {
      {"SaveAsCSV",
       [&](TADODataSet& aData, const QString& aFile) {
         TqvDataSet wrapper(QStringLiteral("forward"), false, mConnection.get(), &mProgress, QString(), &aData);
         aData.SetCursorLocation(adUseServer);  // the wrapper makes it client side
         wrapper.Open();
         wrapper.SaveAsCSV(aFile);
       }},
      {"WriteDataSetAsCsv",
       [&](TADODataSet& aData, const QString& aFile) {
         aData.Open();
         QFile file(aFile);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         WriteDataSetAsCsv(aData, file, nullptr);
       }},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.Name);
    TADODataSet data;
    mConnection->AssignToDataSet(data);
    data.SetCursorLocation(adUseServer);
    data.SetCommandText(sql.arg(Prefix()));
    const QString file = folder + u'/' + QLatin1String(path.Name) + QStringLiteral(".csv");
    EXPECT_NO_THROW(path.Write(data, file));
    // A RecordCount of -1 and Eof show the set stayed forward only and was read once to its end,
    // yet its bytes equal the client-side file.
    EXPECT_EQ(data.RecordCount(), -1);  // still forward only
    EXPECT_TRUE(data.Eof());
    EXPECT_EQ(ReadAll(file), expected);
  }
}

// The exact bytes of an export, pinned per server under one locale: every
// kind of value the grid shows (dates, time stamps with and without a time
// of day, decimals, floats small and huge, 64-bit integers, NULLs, quotes,
// separators and line breaks in text), the same from the client-side set
// and the forward-only set. A faster formatter must not change a byte.
TEST_P(qvDataSetTest, CsvBytesOfEveryKindOfValueStayAsTheyWere) {
  // en_US fixes the forms: "1/2/2024 3:04:05 AM", "1E20", and a midnight time stamp shown as its
  // date alone.
  testenv::ScopedLocale locale{QStringLiteral("en_US")};
  const QString p = Prefix();
  mConnection->Execute(QStringLiteral("CREATE TABLE %1Golden (id INTEGER, day DATE, stamp TIMESTAMP, "
                                      "amount NUMERIC(10,2), ratio FLOAT, big BIGINT, txt VARCHAR(60))")
                           .arg(p));
  for (const char* values : {"1, '2024-01-02', '2024-01-02 03:04:05', 12.5, 0.1, 5000000000",
                             "2, NULL, NULL, NULL, NULL, NULL",
                             "3, '1999-12-31', '1999-12-31 23:59:59', -0.05, 1e20, -7",
                             "4, '2024-03-04', '2024-03-04 00:00:00', 0, -2.5, 0"})
    mConnection->Execute(
        QStringLiteral("INSERT INTO %1Golden (id, day, stamp, amount, ratio, big) VALUES (%2)")
            .arg(p, QLatin1String(values)));
  // Texts go in as parameters so quotes and line breaks reach the table unchanged. Id 2 keeps
  // every cell NULL (written as nothing between commas), and id 4 gets an empty text (written as
  // "").
  const std::pair<int, QString> texts[] = {{1, QStringLiteral("say \"hi\", then")},
                                           {3, QStringLiteral("two\r\nlines\nbare, \"q\"")},
                                           {4, QStringLiteral("")}};
  for (const auto& [id, text] : texts) {
    TADOCommand update(&mConnection->ADOConnection());
    update.SetCommandText(QStringLiteral("UPDATE %1Golden SET txt = :txt WHERE id = :id").arg(p));
    update.Parameters()[0].SetValue(text);
    update.Parameters()[1].SetValue(id);
    update.Execute();
  }
  // Decimals come as the server writes them: PostgreSQL keeps the scale.
  const QByteArray expected = QByteArray(
      "\"id\",\"day\",\"stamp\",\"amount\",\"ratio\",\"big\",\"txt\"\r\n"
      "\"1\",\"1/2/2024\",\"1/2/2024 3:04:05 AM\",\"") + (Pg() ? "12.50" : "12.5") +
      "\",\"0.1\",\"5000000000\",\"say \"\"hi\"\", then\"\r\n"
      "\"2\",,,,,,\r\n"
      "\"3\",\"12/31/1999\",\"12/31/1999 11:59:59 PM\",\"-0.05\",\"1E20\",\"-7\",\"two|lines\nbare, \"\"q\"\"\"\r\n"
      "\"4\",\"3/4/2024\",\"3/4/2024\",\"" + (Pg() ? "0.00" : "0") + "\",\"-2.5\",\"0\",\"\"\r\n";
  const QString sql = QStringLiteral("SELECT * FROM %1Golden ORDER BY id");
  const QString folder = testenv::NewFolder(QStringLiteral("golden"));
  // Both cursor locations are opened through a wrapper borrowing the raw set, and both must give
  // the same bytes.
  for (const CursorLocationEnum location : {adUseClient, adUseServer}) {
    SCOPED_TRACE(location == adUseClient ? "client side" : "forward only");
    TADODataSet rows;
    TqvDataSet data(QStringLiteral("golden"), false, mConnection.get(), &mProgress, QString(), &rows);
    rows.SetCursorLocation(location);  // the wrapper makes it client side
    data.SetCommandText(sql.arg(p));
    data.Open();
    const QString file = folder + QStringLiteral("/golden.csv");
    data.SaveAsCSV(file);
    EXPECT_EQ(ReadAll(file), expected);
  }
}

// The rows cover a quote, CR LF (written as "|"), a bare LF kept inside the quotes, a comma, a
// NULL written as nothing, and non-ASCII text in UTF-8. A forced atomic-write fault must then make
// both saves throw, leave the earlier file byte for byte, and leave no other file in the folder.
TEST_P(qvDataSetTest, SavesCsvWithQuotedValuesAndLeavesTheOldFileOnFailure) {
  mConnection->Execute(QStringLiteral("CREATE TABLE %1Notes (id INTEGER, txt VARCHAR(100))").arg(Prefix()));
  const QStringList texts = {QStringLiteral("say \"hi\""), QStringLiteral("two\r\nlines"),
                             QStringLiteral("bare\nfeed"), QStringLiteral("a,b"), QString(),
                             QStringLiteral("Straße ✓")};
  for (int i = 0; i < texts.size(); ++i) {
    TADOCommand command(&mConnection->ADOConnection());
    command.SetCommandText(QStringLiteral("INSERT INTO %1Notes VALUES (:id, :txt)").arg(Prefix()));
    command.Parameters()[0].SetValue(i + 1);
    command.Parameters()[1].SetValue(texts[i].isNull() ? QVariant() : QVariant(texts[i]));
    command.Execute();
  }
  auto data = Make(QStringLiteral("SELECT id, txt AS \"Note Text\" FROM %1Notes ORDER BY id"));
  data->Open();
  const QString file = testenv::NewFolder(QStringLiteral("csv")) + QStringLiteral("/notes.csv");
  data->SaveAsCSV(file);
  const QByteArray expected = QStringLiteral(
                                  "\"id\",\"Note Text\"\r\n"
                                  "\"1\",\"say \"\"hi\"\"\"\r\n"
                                  "\"2\",\"two|lines\"\r\n"
                                  "\"3\",\"bare\nfeed\"\r\n"
                                  "\"4\",\"a,b\"\r\n"
                                  "\"5\",\r\n"
                                  "\"6\",\"Straße ✓\"\r\n")
                                  .toUtf8();
  EXPECT_EQ(ReadAll(file), expected);
  EXPECT_EQ(mProgress.Status(), QString());

  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  EXPECT_THROW(data->SaveAsCSV(file), std::exception);
  EXPECT_THROW(data->SaveAsXML(file), std::exception);
  EXPECT_EQ(ReadAll(file), expected);
  EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files), QStringList{QStringLiteral("notes.csv")});
}

// The "Note Text" column is written as attribute c1, with its real name, number 2 and nullable
// true in the rowset namespace. Quotes, angle brackets and ampersands read back exactly, and a
// NULL is left out of its row.
TEST_P(qvDataSetTest, SavesAdoXmlThatParsesBack) {
  mConnection->Execute(QStringLiteral("CREATE TABLE %1Notes (id INTEGER, txt VARCHAR(100))").arg(Prefix()));
  mConnection->Execute(QStringLiteral("INSERT INTO %1Notes VALUES (1, 'a \"q\" <b> & Straße')").arg(Prefix()));
  mConnection->Execute(QStringLiteral("INSERT INTO %1Notes VALUES (2, NULL)").arg(Prefix()));
  auto data = Make(QStringLiteral("SELECT id, txt AS \"Note Text\" FROM %1Notes ORDER BY id"));
  data->Open();
  const QString file = testenv::NewFolder(QStringLiteral("xml")) + QStringLiteral("/notes.xml");
  data->SaveAsXML(file);

  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::Load(doc, file);
  const TqvXmlNodeList types = TqvXmlDom::selectNodes(doc, QStringLiteral("//*[local-name()='AttributeType']"));
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(TqvXmlDom::ElementAttribute(types[0], QStringLiteral("name")), QStringLiteral("id"));
  EXPECT_EQ(TqvXmlDom::ElementAttribute(types[1], QStringLiteral("name")), QStringLiteral("c1"));
  const QString rowset = QStringLiteral("[namespace-uri()='urn:schemas-microsoft-com:rowset']");
  EXPECT_EQ(TqvXmlDom::selectString(types[1], QStringLiteral("@*[local-name()='name']") + rowset),
            QStringLiteral("Note Text"));
  EXPECT_EQ(TqvXmlDom::selectString(types[1], QStringLiteral("@*[local-name()='number']") + rowset),
            QStringLiteral("2"));
  EXPECT_EQ(TqvXmlDom::selectString(types[1], QStringLiteral("@*[local-name()='nullable']") + rowset),
            QStringLiteral("true"));
  const TqvXmlNodeList rows = TqvXmlDom::selectNodes(doc, QStringLiteral("//*[local-name()='row']"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(TqvXmlDom::ElementAttribute(rows[0], QStringLiteral("c1")), QStringLiteral("a \"q\" <b> & Straße"));
  EXPECT_EQ(TqvXmlDom::ElementAttribute(rows[0], QStringLiteral("id")), QStringLiteral("1"));
  EXPECT_EQ(TqvXmlDom::selectNodes(rows[1], QStringLiteral("@c1")).size(), 0u) << "a null is no attribute";
  EXPECT_EQ(TqvXmlDom::ElementAttribute(rows[1], QStringLiteral("id")), QStringLiteral("2"));
}

// The filter must read the exponent in "1e-5", keeping severities 0.5 and 2.25 and dropping 0. A
// 100000-character text inserted as a parameter must read back unchanged.
TEST_P(qvDataSetTest, FiltersReadExponentsAndLongTextComesBackWhole) {
  auto data = Make(QStringLiteral("SELECT id, Severity FROM %1Crashes ORDER BY id"));
  data->Open();
  data->usedbyqueryscope_ADODataSet().SetFilter(QStringLiteral("Severity > 1e-5"));
  data->usedbyqueryscope_ADODataSet().SetFiltered(true);
  EXPECT_EQ(data->RecordCount(), 2);

  QString longText;
  for (int i = 0; longText.size() < 100000; ++i) longText += QString::number(i % 10);
  longText.truncate(100000);
  mConnection->Execute(QStringLiteral("CREATE TABLE %1Memo (txt TEXT)").arg(Prefix()));
  TADOCommand insert(&mConnection->ADOConnection());
  insert.SetCommandText(QStringLiteral("INSERT INTO %1Memo VALUES (:txt)").arg(Prefix()));
  insert.Parameters()[0].SetValue(longText);
  insert.Execute();
  auto memo = Make(QStringLiteral("SELECT txt FROM %1Memo"));
  memo->Open();
  EXPECT_EQ(memo->FieldByName(QStringLiteral("txt")).AsString(), longText);
}

// Instantiates the suite once per server kind, naming each run with DbKindName.
INSTANTIATE_TEST_SUITE_P(Servers, qvDataSetTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
