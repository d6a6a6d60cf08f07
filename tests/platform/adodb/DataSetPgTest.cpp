// The record set on real servers: the types each driver reports and the
// values that come back, parameters, navigation, sort and filter, long
// values, the forward-only cursor and the fetch events.

#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>

#include <platform/rtl/DateUtils.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <functional>
#include <thread>
#include <utility>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Each test gets a scratch database of the parameter's kind and an open connection. Tables are
// made per test under names that T takes from that database.
class DataSetTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(GetParam());
    ASSERT_TRUE(mDb->Ready());
    mConnection.SetConnectionString(mDb->ConnectionString);
    mConnection.Open();
  }
  bool Pg() const { return mDb->IsPg(); }
  QString T(const char* aName) const { return mDb->Table(QString::fromLatin1(aName)); }
  void Exec(const QString& aSql) { mConnection.Execute(aSql); }
  // id 1..3 with names and amounts: (1, 'bob', 12.50) (2, 'Alice', 9.90) (3, 'carl', NULL)
  QString People() {
    const QString t = T("people");
    // Creates the table, so a test calls this once; the return value is the table's name.
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2))").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'bob', 12.50), (2, 'Alice', 9.90), (3, 'carl', NULL)").arg(t));
    return t;
  }

  std::unique_ptr<TScratchDb> mDb;
  TADOConnection mConnection;
};

// The expected ADO type per database and the value read back. An invalid QVariant skips the value
// check for that column.
struct ColumnCase {
  const char* Column;
  DataTypeEnum PgType;
  DataTypeEnum SqliteType;
  QVariant Value;
};

// All ten columns are written by one parameterised INSERT and read back by SELECT *, pinning the
// type each driver reports and the value that comes back.
TEST_P(DataSetTest, ReportsAdoTypesAndReturnsValues) {
  const QString t = T("kinds");
  Exec(QStringLiteral("CREATE TABLE %1 (i INTEGER, b BIGINT, s SMALLINT, v VARCHAR(20), x TEXT, "
                      "n NUMERIC(12,3), f DOUBLE PRECISION, d DATE, ts TIMESTAMP, bin %2)")
           .arg(t, Pg() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:i, :b, :s, :v, :x, :n, :f, :d, :ts, :bin)").arg(t));
  TParameters& p = insert.Parameters();
  p.ParamByName(QStringLiteral("i")).SetValue(-7);
  // qlonglong keeps 9000000000, which does not fit in 32 bits, as a 64-bit value.
  p.ParamByName(QStringLiteral("b")).SetValue(qlonglong(9000000000));
  p.ParamByName(QStringLiteral("s")).SetValue(12);
  p.ParamByName(QStringLiteral("v")).SetValue(QStringLiteral("Zürich ✓"));
  p.ParamByName(QStringLiteral("x")).SetValue(QStringLiteral("long text"));
  // ftBCD with a text value passes the digits 123456789.125 as a decimal, and PostgreSQL gives
  // back the same text, as checked below.
  p.ParamByName(QStringLiteral("n")).SetDataType(ftBCD);
  p.ParamByName(QStringLiteral("n")).SetValue(QStringLiteral("123456789.125"));
  p.ParamByName(QStringLiteral("f")).SetValue(1.5);
  p.ParamByName(QStringLiteral("d")).SetValue(QDate(2024, 2, 29));
  p.ParamByName(QStringLiteral("ts")).SetValue(QDateTime(QDate(2024, 3, 10), QTime(2, 30, 15, 250)));
  p.ParamByName(QStringLiteral("bin")).SetValue(QByteArray("\x00\x01\xff", 3));
  // Execute returns the number of rows affected, one here.
  EXPECT_EQ(insert.Execute(), 1);

  TADODataSet data(&mConnection);
  data.SetCommandText(QStringLiteral("SELECT * FROM ") + t);
  data.Open();
  const ColumnCase cases[] = {
      {"i", adInteger, adInteger, qlonglong(-7)},
      {"b", adBigInt, adBigInt, qlonglong(9000000000)},
      {"s", adSmallInt, adSmallInt, qlonglong(12)},
      // psqlODBC's Unicode driver reports character columns as wide types.
      {"v", adVarWChar, adVarChar, QStringLiteral("Zürich ✓")},
      {"x", adLongVarWChar, adLongVarChar, QStringLiteral("long text")},
      // SQLite keeps NUMERIC as a float; the PostgreSQL decimal comes as its exact text.
      {"n", adNumeric, adDouble, QVariant()},
      {"f", adDouble, adDouble, 1.5},
      {"d", adDBDate, adDBDate, QDate(2024, 2, 29)},
      {"ts", adDBTimeStamp, adDBTimeStamp, QDateTime(QDate(2024, 3, 10), QTime(2, 30, 15, 250), Qt::UTC)},
      {"bin", adLongVarBinary, adBinary, QByteArray("\x00\x01\xff", 3)},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.Column);
    // Names are looked up upper-cased, so the lookup must ignore case.
    const TField& field = data.FieldByName(QString::fromLatin1(c.Column).toUpper());
    EXPECT_EQ(field.Type(), Pg() ? c.PgType : c.SqliteType);
    // n has no single expected value across databases and is checked on its own below.
    if (c.Value.isValid()) {
      EXPECT_EQ(field.Value(), c.Value);
    }
  }
  const TField& n = data.FieldByName(QStringLiteral("n"));
  if (Pg()) {
    // PostgreSQL's decimal comes back as the exact text, not as a double.
    EXPECT_EQ(n.Value(), QVariant(QStringLiteral("123456789.125")));
  }
  // AsFloat reads either form, text or double, as the same number.
  EXPECT_DOUBLE_EQ(n.AsFloat(), 123456789.125);
  // DefinedSize is the declared length of VARCHAR(20).
  EXPECT_EQ(data.FieldByName(QStringLiteral("v")).DefinedSize(), 20);
  // AsDateTime of a date column equals the date number EncodeDate gives, with no time part.
  EXPECT_EQ(data.FieldByName(QStringLiteral("d")).AsDateTime(), EncodeDate(2024, 2, 29));
}

// There are two parameters, name and min. The ':name' literal, the time '12:30' and ':nope' in the
// comment after -- are left alone.
TEST_P(DataSetTest, BindsParametersAndLeavesOtherColonsAlone) {
  const QString t = People();
  TADODataSet data(&mConnection);
  data.SetCommandText(QStringLiteral("SELECT id, ':name' AS lit, '12:30' AS tm FROM %1 -- :nope\n"
                                     "WHERE name <> :name AND id >= :min ORDER BY id").arg(t));
  ASSERT_EQ(data.Parameters().Count(), 2);
  // Parameter names match regardless of case.
  data.Parameters().ParamByName(QStringLiteral("NAME")).SetValue(QStringLiteral("bob"));
  data.Parameters().ParamByName(QStringLiteral("min")).SetDataType(ftInteger);
  // A text value on an ftInteger parameter is converted before binding: "2" becomes 2.
  data.Parameters().ParamByName(QStringLiteral("min")).SetValue(QStringLiteral("2"));
  data.Open();
  // name <> 'bob' and id >= 2 leave Alice and carl: two rows, with Alice first.
  ASSERT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(data.FieldByName(QStringLiteral("id")).AsInteger(), 2);
  EXPECT_EQ(data.FieldByName(QStringLiteral("lit")).AsString(), QStringLiteral(":name"));
  EXPECT_EQ(data.FieldByName(QStringLiteral("tm")).AsString(), QStringLiteral("12:30"));
  data.Close();

  // A value that is no integer never reaches the server as text.
  data.Parameters().ParamByName(QStringLiteral("min")).SetValue(QStringLiteral("2 OR 1=1"));
  EXPECT_THROW(data.Open(), EADOError);

  // NULL binds as NULL (typed, so the server knows what it compares); a
  // value with quotes is only a value.
  data.SetCommandText(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE :v IS NULL OR name = :w").arg(t));
  data.Parameters().ParamByName(QStringLiteral("v")).SetDataType(ftInteger);
  data.Parameters().ParamByName(QStringLiteral("v")).SetValue(QVariant());
  data.Parameters().ParamByName(QStringLiteral("w")).SetValue(QStringLiteral("x' OR '1'='1"));
  data.Open();
  // v is NULL, so ':v IS NULL' holds on all three rows, whatever w is.
  EXPECT_EQ(data.FieldByName(QStringLiteral("n")).AsInteger(), 3);
  data.Close();
  data.Parameters().ParamByName(QStringLiteral("v")).SetValue(1);
  data.Open();
  // With v set to 1 only name = w could match, and no name equals the quoted text, so the count is
  // 0. The quotes were compared as part of the value.
  EXPECT_EQ(data.FieldByName(QStringLiteral("n")).AsInteger(), 0);
}

// A prepared data set runs its statement again on each Open: every run
// answers for its own parameters and for the rows as they are now, a new
// text or a new open of the connection prepares afresh, and a failed run
// leaves nothing behind that the next one trips on.
TEST_P(DataSetTest, APreparedDataSetAnswersEachOpenForItsParametersAndTheRowsNow) {
  const QString t = People();
  TADODataSet data(&mConnection);
  data.SetParamCheck(false);
  data.SetPrepared(true);
  data.SetCommandText(QStringLiteral("SELECT name FROM %1 WHERE id >= ? AND name <> ? ORDER BY id").arg(t));
  // Unnamed parameters bind to the ? markers by position: 1 for id, then "bob" for name.
  data.Parameters().AddParameter(QString(), ftInteger, 1);
  data.Parameters().AddParameter(QString(), ftWideString, QStringLiteral("bob"));
  // One run opens the set, collects every name in order and closes it, so each call executes the
  // prepared statement again.
  auto names = [&data] {
    data.Open();
    QStringList found;
    for (; !data.Eof(); data.Next()) found << data.Fields(0).AsString();
    data.Close();
    return found;
  };
  // Every run is a command the connection's seam sees, with its values.
  QStringList executed;
  // The hook sees the command as the SQL on its first line and each bound value on a line after
  // it. section from field 1 keeps just the values, and only this SELECT's executions are
  // recorded.
  SetAdoFaultHookForTesting([&executed](const char* aStep, const QString& aCommand) {
    if (QByteArrayView(aStep) == "Execute" && aCommand.startsWith(QStringLiteral("SELECT name")))
      executed << aCommand.section(u'\n', 1);
  });
  // id >= 1 and name <> 'bob' give Alice and carl.
  EXPECT_EQ(names(), QStringList({"Alice", "carl"}));
  data.Parameters()[1].SetValue(QStringLiteral("x' OR '1'='1"));
  // The quoted text is compared as a value; no name equals it, so bob comes back too.
  EXPECT_EQ(names(), QStringList({"bob", "Alice", "carl"}));
  Exec(QStringLiteral("INSERT INTO %1 VALUES (4, 'dora', NULL)").arg(t));
  data.Parameters()[0].SetValue(3);
  // The row inserted after preparing is seen, and id >= 3 gives carl and dora.
  EXPECT_EQ(names(), QStringList({"carl", "dora"}));
  // Exactly three executions, one per open, each with the values of its own run.
  EXPECT_EQ(executed, QStringList({"1\nbob", "1\nx' OR '1'='1", "3\nx' OR '1'='1"}));
  // The hook is cleared before executed, which it captures by reference, goes out of scope.
  SetAdoFaultHookForTesting({});

  // A value that is no integer fails that run only.
  data.Parameters()[0].SetValue(QStringLiteral("3 OR 1=1"));
  // The bad value fails only this open; the next open, with 4, returns dora alone.
  EXPECT_THROW(data.Open(), EADOError);
  data.Parameters()[0].SetValue(4);
  EXPECT_EQ(names(), QStringList({"dora"}));

  // A new text is prepared afresh with the same two parameters. id < 3 and the quoted name give
  // ids 1 and 2, read as text.
  data.SetCommandText(QStringLiteral("SELECT id FROM %1 WHERE id < ? AND name <> ? ORDER BY id").arg(t));
  data.Parameters()[0].SetValue(3);
  EXPECT_EQ(names(), QStringList({"1", "2"}));

  // The statement of an earlier open of the connection went with it.
  mConnection.Close();
  mConnection.Open();
  EXPECT_EQ(names(), QStringList({"1", "2"}));
  mConnection.Close();
  mConnection.Open();
  // Turning preparation off and back on between opens gives the same rows each way.
  data.SetPrepared(false);
  EXPECT_EQ(names(), QStringList({"1", "2"}));
  data.SetPrepared(true);
  EXPECT_EQ(names(), QStringList({"1", "2"}));
  // Closed with a statement kept: the data set goes without touching it.
  mConnection.Close();
}

// Without the parameter check the text runs as it is, colons and all; the
// check turned on later finds the parameters of the text set meanwhile.
TEST_P(DataSetTest, UncheckedTextRunsAsItIsAndTheCheckFindsItsParametersLater) {
  // With the check off the colons are not parsed, so no parameter exists yet.
  const QString t = People();
  TADODataSet data(&mConnection);
  data.SetParamCheck(false);
  data.SetCommandText(QStringLiteral("SELECT ':x' AS lit, COUNT(*) AS n FROM %1 WHERE id >= :min").arg(t));
  EXPECT_EQ(data.Parameters().Count(), 0);
  // Turning the check on parses the current text at once: min is found, and ':x' inside the
  // literal is not.
  data.SetParamCheck(true);
  ASSERT_EQ(data.Parameters().Count(), 1);
  data.Parameters().ParamByName(QStringLiteral("min")).SetDataType(ftInteger);
  data.Parameters().ParamByName(QStringLiteral("min")).SetValue(2);
  data.Open();
  EXPECT_EQ(data.FieldByName(QStringLiteral("lit")).AsString(), QStringLiteral(":x"));
  // id >= 2 counts rows 2 and 3.
  EXPECT_EQ(data.FieldByName(QStringLiteral("n")).AsInteger(), 2);
  data.Close();
  data.SetParamCheck(false);
  // This text is set while the check is off, so it is not parsed, and ':min' inside the literal
  // reaches the server as text.
  data.SetCommandText(QStringLiteral("SELECT ':min' AS lit FROM %1 WHERE id = 1").arg(t));
  data.Open();
  EXPECT_EQ(data.FieldByName(QStringLiteral("lit")).AsString(), QStringLiteral(":min"));
}

TEST_P(DataSetTest, CastsWithDoubleColonsStayCasts) {
  if (!Pg()) return;  // SQLite has no :: casts
  TADODataSet data(&mConnection);
  // :v is taken as the parameter, and the ::integer after it stays a cast, as does '1'::text.
  data.SetCommandText(QStringLiteral("SELECT :v::integer + 1 AS n, '1'::text AS t"));
  // The server casts the text "41" to an integer, and the query adds 1, giving 42.
  data.Parameters().ParamByName(QStringLiteral("v")).SetValue(QStringLiteral("41"));
  data.Open();
  EXPECT_EQ(data.FieldByName(QStringLiteral("n")).AsInteger(), 42);
  EXPECT_EQ(data.FieldByName(QStringLiteral("t")).AsString(), QStringLiteral("1"));
}

// Sort and filter work on the rows already fetched. The name set here leads the error message
// checked below.
TEST_P(DataSetTest, NavigatesSortsAndFiltersOnTheClientSide) {
  const QString t = People();
  TADODataSet data(&mConnection);
  data.SetName(QStringLiteral("ADODataSet"));
  data.SetCommandText(QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(t));
  data.Open();
  EXPECT_EQ(data.RecordCount(), 3);
  // After Open the first record is current and Bof is set.
  EXPECT_EQ(data.RecNo(), 1);
  EXPECT_TRUE(data.Bof());
  QStringList names;
  for (data.First(); !data.Eof(); data.Next()) names << data.FieldByName(QStringLiteral("NAME")).AsString();
  EXPECT_EQ(names, (QStringList{"bob", "Alice", "carl"}));
  EXPECT_EQ(data.RecNo(), 3);  // Eof leaves the last record current
  data.Prior();
  EXPECT_EQ(data.FieldByName(QStringLiteral("id")).AsInteger(), 2);
  data.Last();
  // Last leaves Eof set on the last record, carl, whose amount is NULL.
  EXPECT_TRUE(data.Eof());
  EXPECT_TRUE(data.FieldByName(QStringLiteral("amount")).IsNull());
  // A NULL reads as an empty string.
  EXPECT_EQ(data.FieldByName(QStringLiteral("amount")).AsString(), QString());
  try {
    data.FieldByName(QStringLiteral("nope"));
    ADD_FAILURE() << "found";
  } catch (const EADOError& e) {
    // The message is the data set's name followed by the field name as it was asked for.
    EXPECT_EQ(e.Message(), QStringLiteral("ADODataSet: Field 'nope' not found"));
  }

  data.SetSort(QStringLiteral("name"));
  // Sorting makes the first record in the new order current: Alice.
  EXPECT_EQ(data.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Alice"));
  data.SetSort(QStringLiteral("amount DESC"));
  // amount DESC puts 12.50, id 1, first.
  EXPECT_EQ(data.FieldByName(QStringLiteral("id")).AsInteger(), 1);
  // Here = NULL matches NULL amounts, so carl passes.
  data.SetFilter(QStringLiteral("amount < 10 OR amount = NULL"));
  EXPECT_EQ(data.RecordCount(), 3);  // not Filtered yet
  data.SetFiltered(true);
  // With Filtered on, Alice (9.90) and carl (NULL) remain; under amount DESC, Alice is current.
  EXPECT_EQ(data.RecordCount(), 2);
  EXPECT_EQ(data.FieldByName(QStringLiteral("id")).AsInteger(), 2);
  // A filter that cannot be parsed raises and leaves the previous filter in force, so two records
  // remain.
  EXPECT_THROW(data.SetFilter(QStringLiteral("amount <")), EADOError);
  EXPECT_EQ(data.RecordCount(), 2);

  // A record the filter event refuses is skipped, and still counted.
  data.SetFilter(QString());
  // Filtered is still on and the filter text is empty, so the event alone decides; it refuses bob.
  data.OnFilterRecord = [](TADODataSet& aData, bool& aAccept) {
    aAccept = aData.FieldByName(QStringLiteral("name")).AsString() != QStringLiteral("bob");
  };
  data.SetSort(QStringLiteral("id"));
  EXPECT_EQ(data.RecordCount(), 3);
  names.clear();
  for (data.First(); !data.Eof(); data.Next()) names << data.FieldByName(QStringLiteral("name")).AsString();
  EXPECT_EQ(names, (QStringList{"Alice", "carl"}));
}

// The text is 20000 runs of five characters with non-ASCII ones among them, 100000 characters in
// all. The 70000 bytes take every byte value through the multiply and the char cast.
TEST_P(DataSetTest, LongValuesComeBackWhole) {
  const QString t = T("blobs");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, body TEXT, data %2)")
           .arg(t, Pg() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
  QString body;
  for (int i = 0; i < 20000; ++i) body += QStringLiteral("äb✓%1;").arg(i % 10);
  QByteArray bytes;
  for (int i = 0; i < 70000; ++i) bytes.append(static_cast<char>(i * 7));
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (1, :body, :data)").arg(t));
  insert.Parameters().ParamByName(QStringLiteral("body")).SetValue(body);
  // ftBlob marks the parameter as bytes for the binary column.
  insert.Parameters().ParamByName(QStringLiteral("data")).SetDataType(ftBlob);
  insert.Parameters().ParamByName(QStringLiteral("data")).SetValue(bytes);
  insert.Execute();
  TADODataSet data(&mConnection);
  data.SetCommandText(QStringLiteral("SELECT body, data FROM ") + t);
  data.Open();
  // Both values come back whole, compared to the last character and byte.
  EXPECT_EQ(data.FieldByName(QStringLiteral("body")).AsString(), body);
  EXPECT_EQ(data.FieldByName(QStringLiteral("data")).AsBytes(), bytes);
}

TEST_P(DataSetTest, ServerSideCursorsReadForwardOnly) {
  const QString t = People();
  TADODataSet data(&mConnection);
  // adUseServer gives the forward-only cursor, which reads rows as the walk goes.
  data.SetCursorLocation(adUseServer);
  data.SetCommandText(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(t));
  data.Open();
  // -1 means the count is not known while rows remain unread.
  EXPECT_EQ(data.RecordCount(), -1);
  QList<int> ids;
  for (data.First(); !data.Eof(); data.Next()) ids << data.Fields(0).AsInteger();
  EXPECT_EQ(ids, (QList<int>{1, 2, 3}));
  // Eof leaves the last record, id 3, current.
  EXPECT_EQ(data.Fields(0).AsInteger(), 3);
  // First, Prior and sorting all need rows behind the cursor, and each raises after the walk.
  EXPECT_THROW(data.First(), EADOError);
  EXPECT_THROW(data.Prior(), EADOError);
  EXPECT_THROW(data.SetSort(QStringLiteral("id")), EADOError);
}

// A forward-only set reads its next rows on a worker while the caller walks
// the rows before them. Other work on the same connection between two
// records (a client-side query, a second forward-only set closed in the
// middle of its walk, a command run asynchronously) waits for that read,
// and every record still comes once, in order; the asynchronous command
// reports on the caller's thread, like every command it runs.
TEST_P(DataSetTest, AForwardOnlyWalkSharesItsConnectionWithOtherWork) {
  const QString t = T("walk");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(t));
  // The table gets 20000 ids, one per row, from generate_series on PostgreSQL and from a recursive
  // CTE on SQLite.
  Exec(Pg() ? QStringLiteral("INSERT INTO %1 SELECT g FROM generate_series(1, 20000) AS g").arg(t)
            : QStringLiteral("INSERT INTO %1 WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g "
                             "WHERE x < 20000) SELECT x FROM g").arg(t));
  const QString sql = QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(t);
  const std::thread::id caller = std::this_thread::get_id();
  int completed = 0;
  // Every completion must arrive on the test's thread. A success adds 1 and an error 100, so any
  // failure shows in the total.
  mConnection.OnExecuteComplete = [&](TADOConnection&, int, const EADOError* aError) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    completed += aError ? 100 : 1;
  };
  TADODataSet data(&mConnection);
  data.SetCursorLocation(adUseServer);
  data.SetCommandText(sql);
  data.Open();
  TADODataSet other(&mConnection);
  other.SetCursorLocation(adUseServer);
  other.SetCommandText(sql);
  // expected is the id the next record must carry; wrong and otherWrong count records found out of
  // place.
  int expected = 1, wrong = 0, otherWrong = 0;
  for (; !data.Eof(); data.Next(), ++expected) {
    wrong += data.Fields(0).AsInteger() != expected;
    // On every 3000th record, six times in the 20000, other work on the same connection comes
    // between two records.
    if (expected % 3000 != 0) continue;
    TADODataSet count(&mConnection);
    count.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM ") + t);
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 20000);
    // other is closed in the middle of its previous walk and then opened again.
    other.Close();
    other.Open();
    // Up to 5000 records of other are checked, and then it is left mid-walk.
    for (int id = 1; id <= 5000 && !other.Eof(); ++id, other.Next()) otherWrong += other.Fields(0).AsInteger() != id;
    mConnection.ExecuteAsync(QStringLiteral("SELECT COUNT(*) FROM ") + t);
  }
  // 20000 records were seen, each once.
  EXPECT_EQ(expected, 20001);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(otherWrong, 0);
  // Waits for the asynchronous commands so that their completions are counted.
  mConnection.WaitForAsync();
  // The set's own execution, then six times a query, a set and a command.
  EXPECT_EQ(completed, 1 + 6 * 3);
}

// A failure in the middle of a forward-only result (a division by zero at
// row 23,000, which the driver meets in its third round trip) comes after
// the same rows as when the set reads nothing ahead, and not sooner; the
// connection's Errors hold its records and the connection stays usable.
TEST_P(DataSetTest, AFailureInsideAForwardOnlyResultComesAfterTheRowsBeforeIt) {
  // The SQLite driver reads the result whole, so there is no middle to fail in.
  if (!Pg()) GTEST_SKIP() << "the SQLite driver reads a result whole at execution";
  const auto rowsBeforeFailure = [this] {
    TADODataSet data(&mConnection);
    data.SetCursorLocation(adUseServer);
    // q divides by zero at g = 23000.
    data.SetCommandText(QStringLiteral("SELECT g, 10 / (g - 23000) AS q FROM generate_series(1, 30000) AS g"));
    data.Open();
    int rows = 0;
    try {
      for (; !data.Eof(); data.Next()) {
        // Each row must carry its own position; the count of rows read is what the two runs
        // compare.
        if (data.Fields(0).AsInteger() != rows + 1) ADD_FAILURE() << "row " << rows + 1 << " out of order";
        ++rows;
      }
      // Reaching Eof without an error is itself a failure.
      ADD_FAILURE() << "no failure after " << rows << " rows";
    } catch (const EADOError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("division by zero"))) << e.Message().toStdString();
    }
    EXPECT_FALSE(mConnection.Errors().isEmpty());
    return rows;
  };
  // Counts the rows seen with read-ahead on, then with it off. Read-ahead is turned back on so
  // that later tests run with it.
  const int ahead = rowsBeforeFailure();
  SetReadAheadForTesting(false);
  const int inStep = rowsBeforeFailure();
  SetReadAheadForTesting(true);
  // The failure is met after at least 20000 rows and before row 23000 is delivered.
  EXPECT_GE(inStep, 20000);
  EXPECT_LT(inStep, 23000);
  // Read-ahead must bring the failure neither sooner nor later.
  EXPECT_EQ(ahead, inStep);
  TADODataSet after(&mConnection);
  after.SetCommandText(QStringLiteral("SELECT 1"));
  // A new query on the same connection still runs after the failure.
  after.Open();
  EXPECT_EQ(after.Fields(0).AsInteger(), 1);
}

// Opening a DELETE raises with the data set's name and leaves the set inactive, yet the delete
// ran: two of the three rows remain.
TEST_P(DataSetTest, ACommandWithoutRowsRunsAndSaysSo) {
  const QString t = People();
  TADODataSet data(&mConnection);
  data.SetName(QStringLiteral("ADODataSet"));
  data.SetCommandText(QStringLiteral("DELETE FROM %1 WHERE id = 1").arg(t));
  try {
    data.Open();
    FAIL() << "opened";
  } catch (const EADOError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ADODataSet: CommandText does not return a result set"));
  }
  EXPECT_FALSE(data.Active());
  data.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM ") + t);
  data.Open();
  EXPECT_EQ(data.Fields(0).AsInteger(), 2);
  // A data set with no connection cannot open.
  TADODataSet unconnected;
  EXPECT_THROW(unconnected.Open(), EADOError);
}

TEST_P(DataSetTest, FetchEventsReportProgressAndMayStopTheFetch) {
  const QString t = T("many");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(t));
  mConnection.BeginTrans();
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id)").arg(t));
  for (int i = 0; i < 2500; ++i) {
    // Parameters()[0] is the only parameter, :id.
    insert.Parameters()[0].SetValue(i);
    insert.Execute();
  }
  mConnection.CommitTrans();
  TADODataSet data(&mConnection);
  QList<int> progress;
  int completed = 0;
  data.OnFetchProgress = [&](TADODataSet&, int aProgress, int, TEventStatus&) { progress << aProgress; };
  data.OnFetchComplete = [&](TADODataSet&, const EADOError* aError, TEventStatus&) {
    completed += aError ? 100 : 1;
  };
  data.SetCommandText(QStringLiteral("SELECT id FROM ") + t);
  data.Open();
  EXPECT_EQ(data.RecordCount(), 2500);
  // Progress is reported every 1000 rows fetched, and not for the final 500.
  EXPECT_EQ(progress, (QList<int>{1000, 2000}));
  // The fetch-complete event fires once and without an error.
  EXPECT_EQ(completed, 1);
  data.Close();
  // Cancelling at the first progress event stops the fetch and keeps the 1000 rows already read.
  data.OnFetchProgress = [](TADODataSet&, int, int, TEventStatus& aStatus) { aStatus = TEventStatus::esCancel; };
  data.Open();
  EXPECT_EQ(data.RecordCount(), 1000);
}

TEST_P(DataSetTest, DecimalParametersTakeDoublesOfEveryMagnitude) {
  const QString t = T("decimals");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, v NUMERIC)").arg(t));
  const struct {
    double Value;
    const char* Digits;  // as PostgreSQL keeps an unconstrained NUMERIC
  } cases[] = {
      {1e-5, "0.00001"},
      {0.5, "0.5"},
      {123456789012345.67, "123456789012345.67"},
      {-0.0, "0"},
      {1e15, "1000000000000000"},
  };
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :v)").arg(t));
  int id = 0;
  // Each case runs as ftFMTBcd, then as ftBCD, giving ids 1 to 10.
  for (const TFieldType type : {ftFMTBcd, ftBCD}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Digits);
      insert.Parameters().ParamByName(QStringLiteral("id")).SetValue(++id);
      insert.Parameters().ParamByName(QStringLiteral("v")).SetDataType(type);
      // A double goes into a decimal parameter, and the digits stored show how it was turned into
      // text.
      insert.Parameters().ParamByName(QStringLiteral("v")).SetValue(c.Value);
      EXPECT_NO_THROW(insert.Execute());
    }
  }
  TADODataSet data(&mConnection);
  // SQLite reads the text into a double of its own and shows at most 16
  // digits of it: there the value matches to the 16th digit.
  data.SetCommandText(QStringLiteral("SELECT id, %1 AS digits FROM %2 ORDER BY id")
                          .arg(Pg() ? QStringLiteral("CAST(v AS TEXT)") : QStringLiteral("printf('%.17g', v)"), t));
  data.Open();
  ASSERT_EQ(data.RecordCount(), 10);
  for (; !data.Eof(); data.Next()) {
    // (id - 1) % 5 maps ids 1 to 10 back to the five cases, twice over.
    const auto& c = cases[(data.FieldByName(QStringLiteral("id")).AsInteger() - 1) % 5];
    SCOPED_TRACE(c.Digits);
    const QString digits = data.FieldByName(QStringLiteral("digits")).AsString();
    if (Pg()) {
      // PostgreSQL must keep the exact digits, with -0.0 stored as 0.
      EXPECT_EQ(digits, QString::fromLatin1(c.Digits));
    } else {
      // The tolerance is 1e-15 of the value; for -0.0 it is zero, so 0 must come back exactly.
      EXPECT_NEAR(digits.toDouble(), c.Value, std::abs(c.Value) * 1e-15) << digits.toStdString();
    }
  }
}

// A field's definition as one line, for comparing what the events saw.
QString Definition(const TField& aField) {
  // The line holds the name, FieldNo, Index, type, size, precision, scale and attributes, so any
  // difference between the opened fields and those seen in the events shows as a changed line.
  return QStringLiteral("%1 #%2/%3 type %4 size %5 digits %6.%7 attributes %8")
      .arg(aField.FieldName())
      .arg(aField.FieldNo())
      .arg(aField.Index())
      .arg(static_cast<int>(aField.Type()))
      .arg(aField.DefinedSize())
      .arg(aField.Precision())
      .arg(aField.NumericScale())
      .arg(aField.Attributes());
}

// Every value property of a field while there is no current record.
void ExpectNoValue(const TField& aField) {
  // The field still exists with its definition, but every reader gives the empty or zero value of
  // its type.
  EXPECT_TRUE(aField.IsNull());
  EXPECT_FALSE(aField.Value().isValid());
  EXPECT_EQ(aField.AsString(), QString());
  EXPECT_EQ(aField.AsLargeInt(), 0);
  EXPECT_EQ(aField.AsFloat(), 0.0);
  EXPECT_FALSE(aField.AsBoolean());
  EXPECT_EQ(aField.AsDateTime(), 0.0);
  EXPECT_TRUE(aField.AsBytes().isEmpty());
}

// The query yields 1500 rows. Inside both fetch events the fields already carry their final
// definitions, yet they have no value.
TEST_P(DataSetTest, FieldsWorkInsideTheFetchEventsAndRaiseAfterClose) {
  TADODataSet data(&mConnection);
  data.SetCommandText(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
                                     "SELECT i AS id, 'x' AS name, CAST(i AS NUMERIC(8,2)) AS amount FROM n"));
  QStringList inProgress;
  QStringList inComplete;
  // Records each field's definition, checks that it reads as empty, and checks that the lookup by
  // NAME gives index 1.
  auto look = [](TADODataSet& aData, QStringList& aSeen) {
    for (int i = 0; i < aData.FieldCount(); ++i) {
      aSeen << Definition(aData.Fields(i));
      ExpectNoValue(aData.Fields(i));
    }
    EXPECT_EQ(aData.FieldByName(QStringLiteral("NAME")).Index(), 1);
  };
  data.OnFetchProgress = [&](TADODataSet& aData, int, int, TEventStatus&) {
    // Only the first progress event is looked at.
    if (inProgress.isEmpty()) look(aData, inProgress);
  };
  data.OnFetchComplete = [&](TADODataSet& aData, const EADOError*, TEventStatus&) { look(aData, inComplete); };
  data.Open();
  // With 1500 rows, the progress event fires at 1000 before the fetch completes.
  ASSERT_EQ(data.RecordCount(), 1500);
  QStringList opened;
  for (int i = 0; i < data.FieldCount(); ++i) opened << Definition(data.Fields(i));
  EXPECT_EQ(opened.size(), 3);
  // The definitions seen in the events equal those after Open.
  EXPECT_EQ(inProgress, opened);
  EXPECT_EQ(inComplete, opened);

  // A field kept across Close names itself and raises for the rest.
  TField& id = data.FieldByName(QStringLiteral("id"));
  EXPECT_EQ(id.AsInteger(), 1);
  data.Close();
  EXPECT_EQ(id.FieldName(), QStringLiteral("id"));
  // Every reader but FieldName must raise, with the field's name and the closed data set in its
  // message.
  const std::pair<const char*, std::function<void()>> reads[] = {
      {"Type", [&] { (void)id.Type(); }},
      {"DefinedSize", [&] { (void)id.DefinedSize(); }},
      {"Precision", [&] { (void)id.Precision(); }},
      {"NumericScale", [&] { (void)id.NumericScale(); }},
      {"Attributes", [&] { (void)id.Attributes(); }},
      {"Required", [&] { (void)id.Required(); }},
      {"Value", [&] { (void)id.Value(); }},
      {"IsNull", [&] { (void)id.IsNull(); }},
      {"AsString", [&] { (void)id.AsString(); }},
      {"AsLargeInt", [&] { (void)id.AsLargeInt(); }},
      {"AsFloat", [&] { (void)id.AsFloat(); }},
      {"AsBoolean", [&] { (void)id.AsBoolean(); }},
      {"AsDateTime", [&] { (void)id.AsDateTime(); }},
      {"AsBytes", [&] { (void)id.AsBytes(); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    try {
      read();
      ADD_FAILURE() << "no error";
    } catch (const EADOError& e) {
      EXPECT_TRUE(e.Message().contains(QStringLiteral("'id' belongs to a closed dataset"))) << e.Message().toStdString();
    }
  }
  // Once closed, the data set itself no longer finds the field.
  EXPECT_THROW(data.FieldByName(QStringLiteral("id")), EADOError);
}

// Every test above runs once on SQLite and once on PostgreSQL; DbKindName labels the runs.
INSTANTIATE_TEST_SUITE_P(Databases, DataSetTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
