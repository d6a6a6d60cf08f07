// Editing query results: which results may change, one keyed UPDATE per
// posted record seen by another connection, and a post that cannot find its
// row (or finds too many) keeps nothing.

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Each test gets a fresh scratch database of the parameter's kind and a connection opened on it.
// It also gets a people table with id as primary key, holding rows 1 (bob, 12.50) and 2 (Alice,
// 9.90). mData is the data set under test.
class DataSetEditTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(GetParam());
    // ASSERT inside SetUp ends the test before any SQL runs against a database that could not be
    // prepared.
    ASSERT_TRUE(mDb->Ready());
    mConnection.SetConnectionString(mDb->ConnectionString);
    mConnection.Open();
    mPeople = mDb->Table(QStringLiteral("people"));
    // photo takes the binary type each database knows: BYTEA on PostgreSQL, BLOB on SQLite.
    mConnection.Execute(
        QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2), photo %2)")
            .arg(mPeople, mDb->IsPg() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    mConnection.Execute(QStringLiteral("INSERT INTO %1 (id, name, amount) VALUES (1, 'bob', 12.50), (2, 'Alice', 9.90)")
                            .arg(mPeople));
  }
  // Binds mData to the fixture's connection on every call. A data set opened before must be closed
  // first, as the read-only cases do.
  void Open(const QString& aSql) {
    mData.SetConnection(&mConnection);
    mData.SetCommandText(aSql);
    mData.Open();
  }
  // What a second connection reads.
  QString Other(const QString& aSql) {
    TADOConnection other;
    other.SetConnectionString(mDb->ConnectionString);
    other.Open();
    TADODataSet data(&other);
    data.SetCommandText(aSql);
    data.Open();
    return data.Fields(0).AsString();
  }

  std::unique_ptr<TScratchDb> mDb;
  TADOConnection mConnection;
  TADODataSet mData;
  QString mPeople;
};

// Row 2 is edited and posted. Row 1 still reading "bob" shows that the UPDATE touched only the row
// with the edited key.
TEST_P(DataSetEditTest, PostedEditIsSeenByAnotherConnection) {
  Open(QStringLiteral("SELECT id, name, photo FROM %1 ORDER BY id").arg(mPeople));
  // An empty ReadOnlyReason is what marks a result as editable.
  ASSERT_EQ(mData.ReadOnlyReason(), QString());
  mData.Next();  // Alice
  mData.Edit();
  mData.FieldByName(QStringLiteral("name")).SetValue(QStringLiteral("Alicia"));
  // The length 6 is given so that the embedded zero byte and the byte after it are stored, not cut
  // off at the zero.
  mData.FieldByName(QStringLiteral("photo")).SetValue(QByteArray("\x89PNG\0x", 6));
  EXPECT_EQ(mData.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Alicia"));
  mData.Post();
  EXPECT_FALSE(mData.Editing());
  EXPECT_EQ(Other(QStringLiteral("SELECT name FROM %1 WHERE id = 2").arg(mPeople)), QStringLiteral("Alicia"));
  EXPECT_EQ(Other(QStringLiteral("SELECT name FROM %1 WHERE id = 1").arg(mPeople)), QStringLiteral("bob"));
  // After Post the field still holds the bytes it was given.
  EXPECT_EQ(mData.FieldByName(QStringLiteral("photo")).AsBytes(), QByteArray("\x89PNG\0x", 6));
}

TEST_P(DataSetEditTest, DecimalsAndNullsArePostedAndMatched) {
  // A field's text is in the user's number form (SQLite reads its REAL back
  // as a double): an English user's here.
  testenv::ScopedLocale english{QStringLiteral("en_US")};
  Open(QStringLiteral("SELECT id, amount, name FROM %1 ORDER BY id").arg(mPeople));
  mData.Edit();
  // The text is read in the en_US number form set above, with '.' as the decimal separator.
  mData.Fields(1).SetValue(QStringLiteral("3.25"));
  mData.Fields(2).SetValue(QVariant());
  mData.Post();
  mData.Edit();
  mData.Fields(2).SetValue(QStringLiteral("back"));  // matched by IS NULL
  mData.Post();
  EXPECT_EQ(Other(QStringLiteral("SELECT amount FROM %1 WHERE id = 1").arg(mPeople)), QStringLiteral("3.25"));
  EXPECT_EQ(Other(QStringLiteral("SELECT name FROM %1 WHERE id = 1").arg(mPeople)), QStringLiteral("back"));
}

// The row is changed behind the open data set, which still holds "bob". The post matches the old
// values as well as the key, finds no row and raises, and "robert" stays in place.
TEST_P(DataSetEditTest, AValueChangedByAnotherConnectionIsNotOverwritten) {
  Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(mPeople));
  mConnection.Execute(QStringLiteral("UPDATE %1 SET name = 'robert' WHERE id = 1").arg(mPeople));
  mData.Edit();
  mData.Fields(1).SetValue(QStringLiteral("bobby"));
  EXPECT_THROW(mData.Post(), EADOError);
  EXPECT_EQ(Other(QStringLiteral("SELECT name FROM %1 WHERE id = 1").arg(mPeople)), QStringLiteral("robert"));
}

// The new id 7 goes into SET while the row is found by the id that was read, 1; matching on 7
// would find nothing.
TEST_P(DataSetEditTest, ChangingTheKeyFindsTheRowByItsOldKey) {
  Open(QStringLiteral("SELECT id, name FROM %1 WHERE id = 1").arg(mPeople));
  mData.Edit();
  mData.Fields(0).SetValue(7);
  mData.Post();
  EXPECT_EQ(Other(QStringLiteral("SELECT name FROM %1 WHERE id = 7").arg(mPeople)), QStringLiteral("bob"));
}

TEST_P(DataSetEditTest, CancelPutsTheOldValuesBack) {
  Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(mPeople));
  mData.Edit();
  mData.Fields(1).SetValue(QStringLiteral("robert"));
  mData.Fields(1).SetValue(QVariant());
  EXPECT_TRUE(mData.Fields(1).IsNull());
  // Cancel restores the value that was read, undoing both the new text and the NULL set after it.
  mData.Cancel();
  EXPECT_EQ(mData.Fields(1).AsString(), QStringLiteral("bob"));
  // Outside Edit, a field refuses a new value.
  EXPECT_THROW(mData.Fields(1).SetValue(QStringLiteral("x")), EADOError);
}

// The row is deleted behind the data set, so the post changes nothing and must raise. The record
// stays in Edit, no transaction is left open on the connection, and Cancel brings back the value
// that was read.
TEST_P(DataSetEditTest, PostOfAVanishedRowRaisesAndKeepsTheEdit) {
  Open(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(mPeople));
  mConnection.Execute(QStringLiteral("DELETE FROM %1 WHERE id = 1").arg(mPeople));
  mData.Edit();
  mData.Fields(1).SetValue(QStringLiteral("ghost"));
  try {
    mData.Post();
    FAIL() << "a post that changed no row must raise";
  } catch (const EADOError& error) {
    EXPECT_TRUE(QString(error.Message()).contains(QStringLiteral("no row"))) << error.Message().toStdString();
  }
  EXPECT_TRUE(mData.Editing());
  EXPECT_FALSE(mConnection.InTransaction());
  mData.Cancel();
  EXPECT_EQ(mData.Fields(1).AsString(), QStringLiteral("bob"));
}

// Each case gives SQL whose placeholders are filled by plain replace, and a fragment that the
// read-only reason must contain.
struct ReadOnlyCase {
  const char* Name;
  const char* Sql;  // %1 the people table, %2 a table without a key
  const char* Reason;
};

// loose has no primary key, so its id cannot identify a row.
TEST_P(DataSetEditTest, ResultsThatCannotBeEditedSayWhy) {
  const QString loose = mDb->Table(QStringLiteral("loose"));
  mConnection.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, note VARCHAR(10))").arg(loose));
  mConnection.Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'x')").arg(loose));
  const ReadOnlyCase cases[] = {
      {"join", "SELECT p.id, l.note FROM %1 p JOIN %2 l ON l.id = p.id", "more than one table"},
      {"no key column", "SELECT name FROM %1", "key column"},
      {"computed", "SELECT id, name || 'x' AS n FROM %1", "does not come from a table"},
      {"no primary key", "SELECT id, note FROM %2", "no primary key"},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Close must be harmless on the first pass, when mData was never opened.
    mData.Close();
    Open(QString::fromLatin1(c.Sql).replace(QStringLiteral("%1"), mPeople).replace(QStringLiteral("%2"), loose));
    EXPECT_TRUE(mData.ReadOnlyReason().contains(QLatin1String(c.Reason))) << mData.ReadOnlyReason().toStdString();
    // A read-only result refuses Edit as well as explaining itself.
    EXPECT_THROW(mData.Edit(), EADOError);
  }
}

// Every test above runs once on SQLite and once on PostgreSQL; DbKindName labels the runs.
INSTANTIATE_TEST_SUITE_P(Databases, DataSetEditTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
