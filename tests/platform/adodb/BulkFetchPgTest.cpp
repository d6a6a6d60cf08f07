// Record sets read their rows a block at a time into bound column buffers:
// the client-side set all of them at Open, the forward-only set one block
// per step (on PostgreSQL through a server cursor). What must hold: a value
// longer than its buffer comes back whole, at every length around the
// buffer's end, on any row of any block; NULLs, non-ASCII text and every
// type read the same as the plain row-by-row read (SQLGetData per cell);
// truncation warnings stay inside the layer; the forward-only set never
// holds the whole result.

#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedEnv.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <clocale>
#include <string>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

class BulkFetchTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    SetBlockFetchForTesting(true);
    mDb = std::make_unique<TScratchDb>(GetParam());
    ASSERT_TRUE(mDb->Ready());
    mConnection.SetConnectionString(mDb->ConnectionString);
    mConnection.OnInfoMessage = [this](TADOConnection&, const TADOErrors& aErrors) { mInfo += aErrors.size(); };
    mConnection.Open();
  }
  void TearDown() override { SetBlockFetchForTesting(true); }
  bool Pg() const { return mDb->IsPg(); }
  QString T(const char* aName) const { return mDb->Table(QString::fromLatin1(aName)); }
  void Exec(const QString& aSql) { mConnection.Execute(aSql); }

  // Every cell of the query, row by row, as the record set at aLocation
  // reads it.
  QList<QVariantList> ReadAll(const QString& aSql, CursorLocationEnum aLocation) {
    TADODataSet data(&mConnection);
    data.SetCursorLocation(aLocation);
    data.SetCommandText(aSql);
    data.Open();
    QList<QVariantList> rows;
    for (; !data.Eof(); data.Next()) {
      QVariantList row;
      for (int c = 0; c < data.FieldCount(); ++c) row << data.Fields(c).Value();
      rows << row;
    }
    return rows;
  }

  std::unique_ptr<TScratchDb> mDb;
  TADOConnection mConnection;
  qsizetype mInfo = 0;
};

QString Repeat(QStringView aUnit, int aCount) {
  QString text;
  for (int i = 0; i < aCount; ++i) text += aUnit;
  return text;
}

TEST_P(BulkFetchTest, TextLongerThanItsBufferComesBackWhole) {
  const QString t = T("texts");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, v VARCHAR(10), x TEXT)").arg(t));
  QString huge;
  for (int i = 0; huge.size() < 100000; ++i) huge += QStringLiteral("Zürich ✓ 東京 %1; ").arg(i);
  huge.truncate(100000);
  // Declared columns are bound at their size, text without one at a few
  // hundred characters: lengths on both sides of each, in UTF-16 units too
  // (a character outside the basic plane takes two).
  const QList<std::pair<QString, QString>> cases = {
      {QString(), QString()},
      {QString(), QStringLiteral("")},
      {Repeat(u"a", 9), Repeat(u"b", 253)},
      {Repeat(u"a", 10), Repeat(u"b", 254)},
      {Repeat(u"ü", 10), Repeat(u"b", 255)},
      {Repeat(u"😀", 5), Repeat(u"b", 256)},
      {QStringLiteral("Zürich ✓"), Repeat(u"ä", 257)},
      {Repeat(u"😀", 10), huge},
      {QStringLiteral("tail"), Repeat(u"😀", 200)},
      {QString(), QStringLiteral("after the long one")},
  };
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :v, :x)").arg(t));
  for (int i = 0; i < cases.size(); ++i) {
    insert.Parameters()[0].SetValue(i);
    insert.Parameters()[1].SetValue(cases[i].first.isNull() ? QVariant() : QVariant(cases[i].first));
    insert.Parameters()[2].SetValue(cases[i].second.isNull() ? QVariant() : QVariant(cases[i].second));
    insert.Execute();
  }
  TADODataSet data(&mConnection);
  data.SetCommandText(QStringLiteral("SELECT id, v, x FROM %1 ORDER BY id").arg(t));
  data.Open();
  ASSERT_EQ(data.RecordCount(), cases.size());
  for (int i = 0; i < cases.size(); ++i, data.Next()) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data.Fields(1).IsNull(), cases[i].first.isNull());
    EXPECT_EQ(data.Fields(1).AsString(), cases[i].first);
    EXPECT_EQ(data.Fields(2).IsNull(), cases[i].second.isNull());
    EXPECT_EQ(data.Fields(2).AsString().size(), cases[i].second.size());
    EXPECT_EQ(data.Fields(2).AsString(), cases[i].second);
  }
  EXPECT_EQ(mInfo, 0) << "a value cut in its buffer is no message for the caller";
}

TEST_P(BulkFetchTest, EveryTypeReadsAsTheRowByRowReadAcrossBlocksOnBothCursors) {
  // Thousands of rows (several blocks), NULLs in every column on every
  // seventh row, and long values late in a later block, so that reading a
  // cut value again has to find its row.
  const QString pgSql = QStringLiteral(
      "SELECT g AS id, CASE WHEN g % 7 = 0 THEN NULL ELSE (g % 30000)::smallint END AS s, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g * 3 END AS i, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g::bigint * 3000000007 END AS b, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g % 2 = 0 END AS flag, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g / 7.0::float8 END AS f, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE (g / 3.0)::real END AS r, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE (g * 1.25)::numeric(12,3) END AS n, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE DATE '2000-01-01' + g END AS d, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE TIME '00:00:01' + g * INTERVAL '7 seconds' END AS tm, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE TIMESTAMP '2000-01-01 00:00:00.25' + g * INTERVAL '61 seconds' END AS ts, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE md5(g::text)::uuid END AS u, "
      "CASE WHEN g % 7 = 0 THEN NULL WHEN g % 997 = 0 THEN repeat('Zürich ✓', 1000 + g) "
      "ELSE 'Street ' || g END AS txt, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE ('ü' || g)::varchar(12) END AS v, "
      "CASE WHEN g % 7 = 0 THEN NULL WHEN g % 1009 = 0 THEN decode(repeat(md5(g::text), 100), 'hex') "
      "ELSE decode(md5(g::text), 'hex') END AS bin "
      "FROM generate_series(1, 5000) AS g");
  const QString sqliteSql = QStringLiteral(
      "WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < 5000) "
      "SELECT g AS id, CASE WHEN g % 7 = 0 THEN NULL ELSE g * 3 END AS i, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g * 3000000007 END AS b, "
      "CASE WHEN g % 7 = 0 THEN NULL ELSE g / 7.0 END AS f, "
      "CASE WHEN g % 7 = 0 THEN NULL WHEN g % 997 = 0 THEN replace(hex(zeroblob(5000 + g)), '00', 'ü✓') "
      "ELSE 'Street ' || g END AS txt, "
      "CASE WHEN g % 7 = 0 THEN NULL WHEN g % 1009 = 0 THEN zeroblob(3000) ELSE x'00ff' END AS bin "
      "FROM s");
  const QString sql = Pg() ? pgSql : sqliteSql;
  const QList<QVariantList> bulk = ReadAll(sql, adUseClient);
  const QList<QVariantList> forward = ReadAll(sql, adUseServer);
  SetBlockFetchForTesting(false);
  const QList<QVariantList> single = ReadAll(sql, adUseClient);
  const QList<QVariantList> singleForward = ReadAll(sql, adUseServer);
  ASSERT_EQ(single.size(), 5000);
  ASSERT_EQ(bulk.size(), 5000);
  ASSERT_EQ(forward.size(), 5000);
  ASSERT_EQ(singleForward.size(), 5000);
  int longTexts = 0;
  for (int r = 0; r < single.size(); ++r) {
    ASSERT_EQ(bulk[r], single[r]) << "row " << r;
    ASSERT_EQ(forward[r], single[r]) << "row " << r;
    ASSERT_EQ(singleForward[r], single[r]) << "row " << r;
    for (const QVariant& cell : bulk[r]) longTexts += cell.typeId() == QMetaType::QString && cell.toString().size() > 1000;
  }
  EXPECT_EQ(longTexts, 5);
  // Spot checks that the shared reading is right, not just the same.
  EXPECT_TRUE(bulk[6].last().isNull());
  EXPECT_EQ(bulk[996][Pg() ? 12 : 4].toString().size(), Pg() ? 8 * (1000 + 997) : 2 * (5000 + 997));
  if (Pg()) {
    EXPECT_EQ(bulk[0][3].toLongLong(), 3000000007LL);
    EXPECT_EQ(bulk[0][8].toDate(), QDate(2000, 1, 2));
    EXPECT_EQ(bulk[0][10].toDateTime(), QDateTime(QDate(2000, 1, 1), QTime(0, 1, 1, 250), Qt::UTC));
    EXPECT_EQ(bulk[0][11].toString(), QStringLiteral("{C4CA4238-A0B9-2382-0DCC-509A6F75849B}"));
    EXPECT_EQ(bulk[1008][14].toByteArray().size(), 1600);
  } else {
    EXPECT_EQ(bulk[1008][5].toByteArray(), QByteArray(3000, '\0'));
  }
  EXPECT_EQ(mInfo, 0);
}

// Short text that fits its buffer, in every form: plain ASCII, accents, a
// character outside the basic plane, an empty value, NULL, and (SQLite,
// which stores what it is given) bytes that are no UTF-8 at all. Blocks,
// both cursors and, on SQLite, the driver's stepping mode all read what the
// row-by-row read gives.
TEST_P(BulkFetchTest, ShortTextOfEveryKindReadsAsTheRowByRowRead) {
  const QString t = T("short");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, v VARCHAR(40), x TEXT)").arg(t));
  const QStringList values = {QStringLiteral("plain"), QStringLiteral("Zürich"), QStringLiteral("東京 ✓"),
                              QStringLiteral("😀 a"), QString(), QStringLiteral(""), QStringLiteral("tab\there"),
                              QStringLiteral("quote \" end")};
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :v, :x)").arg(t));
  for (int i = 0; i < values.size(); ++i) {
    insert.Parameters()[0].SetValue(i);
    insert.Parameters()[1].SetValue(values[i].isNull() ? QVariant() : QVariant(values[i]));
    insert.Parameters()[2].SetValue(values[i].isNull() ? QVariant() : QVariant(values[i] + values[i]));
    insert.Execute();
  }
  if (!Pg())
    Exec(QStringLiteral("INSERT INTO %1 VALUES (100, CAST(x'41e9ff42' AS TEXT), CAST(x'c3' AS TEXT) || 'x')").arg(t));
  const QString sql = QStringLiteral("SELECT id, v, x FROM %1 ORDER BY id").arg(t);
  const QList<QVariantList> bulk = ReadAll(sql, adUseClient);
  const QList<QVariantList> forward = ReadAll(sql, adUseServer);
  QList<QVariantList> stepped;
  if (!Pg()) {
    mConnection.Close();
    mConnection.SetConnectionString(mDb->ConnectionString + QStringLiteral(";StepAPI=1"));
    mConnection.Open();
    stepped = ReadAll(sql, adUseServer);
  }
  SetBlockFetchForTesting(false);
  const QList<QVariantList> single = ReadAll(sql, adUseClient);
  ASSERT_EQ(single.size(), values.size() + (Pg() ? 0 : 1));
  for (int i = 0; i < values.size(); ++i) {
    EXPECT_EQ(single[i][1].toString(), values[i]);
    EXPECT_EQ(single[i][1].isNull(), values[i].isNull());
  }
  EXPECT_EQ(bulk, single);
  EXPECT_EQ(forward, single);
  if (!Pg()) {
    EXPECT_EQ(stepped, single);
  }
  EXPECT_EQ(mInfo, 0);
}

// The character classes of the environment for one scope: LC_ALL there
// and in the process (PostgreSQL's driver sets the process's own from the
// environment when it connects); both are put back afterwards. Active is
// false when the system lacks aName.
class TScopedCharacterLocale {
public:
  explicit TScopedCharacterLocale(const char* aName)
      : mSaved(std::setlocale(LC_CTYPE, nullptr)), mEnv("LC_ALL", QString::fromLatin1(aName)) {
    Active = std::setlocale(LC_CTYPE, aName) != nullptr;
  }
  ~TScopedCharacterLocale() { std::setlocale(LC_CTYPE, mSaved.c_str()); }
  TScopedCharacterLocale(const TScopedCharacterLocale&) = delete;
  TScopedCharacterLocale& operator=(const TScopedCharacterLocale&) = delete;
  bool Active = false;

private:
  std::string mSaved;
  testenv::ScopedEnv mEnv;
};

// PostgreSQL's Unicode driver hands text and decimals as the server's own
// UTF-8 when the process's text is UTF-8, and as the locale's codeset
// otherwise: blocks read them narrow in the first case and wide in the
// second. Under both, every kind of text (a leading byte-order mark, line
// breaks, characters outside the basic plane, values that fill a narrow
// buffer with multi-byte characters, long ones) and decimals read as the
// row-by-row read gives them, on both cursors.
TEST_P(BulkFetchTest, TextReadsTheSameWhateverTheProcessCodeset) {
  const QString t = T("codeset");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, v VARCHAR(4), x TEXT, n NUMERIC(14,4))").arg(t));
  const QStringList values = {QStringLiteral("plain"),        QStringLiteral("\uFEFFbom"),
                              QStringLiteral("two\r\nlines\n"), QStringLiteral("Zürich ✓ 東京"),
                              QStringLiteral("😀😀😀😀"),        QStringLiteral(""),
                              QString(),                       Repeat(u"ä", 300),
                              QStringLiteral("a\"b,c")};
  TADOCommand insert(&mConnection);
  insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :v, :x, :n)").arg(t));
  for (int i = 0; i < values.size(); ++i) {
    insert.Parameters()[0].SetValue(i);
    insert.Parameters()[1].SetValue(values[i].isNull() ? QVariant() : QVariant(values[i].left(4)));
    insert.Parameters()[2].SetValue(values[i].isNull() ? QVariant() : QVariant(values[i]));
    insert.Parameters()[3].SetValue(i == 6 ? QVariant() : QVariant(i * 1234.5625 - 3000));
    insert.Execute();
  }
  const QString sql = QStringLiteral("SELECT id, v, x, n FROM %1 ORDER BY id").arg(t);
  SetBlockFetchForTesting(false);
  const QList<QVariantList> single = ReadAll(sql, adUseClient);
  SetBlockFetchForTesting(true);
  ASSERT_EQ(single.size(), values.size());
  for (int i = 0; i < values.size(); ++i) EXPECT_EQ(single[i][2].toString(), values[i]) << i;
  if (Pg()) {
    EXPECT_EQ(single[0][3].toString(), QStringLiteral("-3000.0000"));
  }
  for (const char* codeset : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(codeset);
    const TScopedCharacterLocale locale(codeset);
    if (!locale.Active) {
      ADD_FAILURE() << "the system has no " << codeset << " locale";
      continue;
    }
    // The driver settles the codeset when it connects.
    mConnection.Close();
    mConnection.Open();
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), codeset);
    EXPECT_EQ(ReadAll(sql, adUseClient), single);
    EXPECT_EQ(ReadAll(sql, adUseServer), single);
  }
  EXPECT_EQ(mInfo, 0);
}

// Dates and time stamps in every form a column may hold them (on SQLite,
// text of any shape): the plain ISO forms, shorter and longer ones, a time
// in a date column, a date alone in a time-stamp column, fractions, day
// numbers and NULL read the same in blocks, on both cursors and (SQLite)
// stepping, as the row-by-row read gives them.
TEST_P(BulkFetchTest, DatesInEveryFormReadAsTheRowByRowRead) {
  const QString t = T("stamps");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, d DATE, ts TIMESTAMP)").arg(t));
  const QStringList pairs =
      Pg() ? QStringList{QStringLiteral("'2024-03-05', '2024-03-05 13:14:15'"),
                         QStringLiteral("'1999-12-31', '1999-12-31 23:59:59.25'"), QStringLiteral("NULL, NULL"),
                         QStringLiteral("'2000-02-29', '2000-02-29 00:00:00'")}
           : QStringList{QStringLiteral("'2024-03-05', '2024-03-05 13:14:15'"),
                         QStringLiteral("'1999-12-31', '1999-12-31 23:59:59.250'"), QStringLiteral("NULL, NULL"),
                         QStringLiteral("'2000-02-29', '2000-02-29 00:00:00'"),
                         QStringLiteral("'2024-03-05 13:14:15', '2024-03-05'"),
                         QStringLiteral("'2024-3-5', '2024-03-05T01:02:03'"),
                         QStringLiteral("'0001-01-01', '9999-12-31 23:59:59'"),
                         QStringLiteral("2460000.5, 2460000.25"),
                         QStringLiteral("'2024-03-05 ', ' 2024-03-05 01:02:03'")};
  for (int i = 0; i < pairs.size(); ++i) Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(t).arg(i).arg(pairs[i]));
  const QString sql = QStringLiteral("SELECT id, d, ts FROM %1 ORDER BY id").arg(t);
  const QList<QVariantList> bulk = ReadAll(sql, adUseClient);
  const QList<QVariantList> forward = ReadAll(sql, adUseServer);
  QList<QVariantList> stepped;
  if (!Pg()) {
    mConnection.Close();
    mConnection.SetConnectionString(mDb->ConnectionString + QStringLiteral(";StepAPI=1"));
    mConnection.Open();
    stepped = ReadAll(sql, adUseServer);
  }
  SetBlockFetchForTesting(false);
  const QList<QVariantList> single = ReadAll(sql, adUseClient);
  ASSERT_EQ(single.size(), pairs.size());
  EXPECT_EQ(single[0][1].toDate(), QDate(2024, 3, 5));
  EXPECT_EQ(single[0][2].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(13, 14, 15), Qt::UTC));
  EXPECT_TRUE(single[2][1].isNull());
  EXPECT_EQ(bulk, single);
  EXPECT_EQ(forward, single);
  if (!Pg()) {
    EXPECT_EQ(stepped, single);
  }
}

// PostgreSQL's driver reads a whole result into its memory at execution
// unless it declares a cursor: the forward-only set has it declare one for
// its own statement (visible in pg_cursors while the set is open, the result
// being longer than the set reads ahead) and the
// connection's other statements stay as they were: the client-side set gets
// no cursor, and once the forward-only set is closed a change made in
// autocommit mode is committed at once.
TEST_P(BulkFetchTest, AForwardOnlySetOnPostgreSqlReadsThroughACursor) {
  if (!Pg()) GTEST_SKIP() << "the SQLite driver reads as the set steps";
  const QString t = T("log");
  Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER)").arg(t));
  const QString cursors = QStringLiteral("SELECT COUNT(*) FROM pg_cursors");
  const auto count = [this](const QString& aSql) {
    TADODataSet data(&mConnection);
    data.SetCommandText(aSql);
    data.Open();
    return data.Fields(0).AsInteger();
  };
  {
    TADODataSet forward(&mConnection);
    forward.SetCursorLocation(adUseServer);
    forward.SetCommandText(QStringLiteral("SELECT g FROM generate_series(1, 60000) AS g"));
    forward.Open();
    EXPECT_EQ(count(cursors), 1);
    int rows = 0, sum = 0;
    for (; !forward.Eof(); forward.Next()) {
      ++rows;
      sum += forward.Fields(0).AsInteger() % 7;
    }
    EXPECT_EQ(rows, 60000);
    EXPECT_EQ(sum, 179997);
  }
  EXPECT_EQ(count(cursors), 0);
  Exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(t));
  TADOConnection other;
  other.SetConnectionString(mDb->ConnectionString);
  other.Open();
  TADODataSet seen(&other);
  seen.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM ") + t);
  seen.Open();
  EXPECT_EQ(seen.Fields(0).AsInteger(), 1) << "the insert after the set was committed";
}

INSTANTIATE_TEST_SUITE_P(Databases, BulkFetchTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
