// "CREATE MDB File" from PostgreSQL into the SQLite stand-in of the Access
// file. The source is a database of its own, so the copy of every table
// meets no other test's tables.

#include "ExportFixture.h"

#include <workbench/AccessCopy.h>

#include <dbaccess/qvConnection.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/StringList.h>

namespace workbenchtest {
namespace {

// Each test gets a new PostgreSQL database filled with three tables in two schemas. The frame is
// pointed at that database, and the copy writes into a new folder's template and target files.
class AccessCopyTest : public ExportTest {
protected:
  void SetUp() override {
    ExportTest::SetUp();
    // When the base fixture skipped, nothing is created and mDatabase stays empty, so TearDown
    // drops nothing.
    if (IsSkipped()) return;
    // Lowercased because PostgreSQL folds unquoted names to lower case, so the bare name in CREATE
    // and DROP finds the same database.
    mDatabase = odbctest::UniqueName(u"qvt_copy"_s).toLower();
    mAdmin.SetConnectionString(mDb.ConnectionString);
    mAdmin.Open();
    mAdmin.Execute(u"CREATE DATABASE "_s + mDatabase);
    // The source string is the admin string with its Database= entry switched to the new database.
    mSource = QString(mDb.ConnectionString).replace(u"Database="_s + odbctest::Env("QVPRISM_PG_DB"),
                                                     u"Database="_s + mDatabase);
    TADOConnection source;
    source.SetConnectionString(mSource);
    source.Open();
    // The tables cover names with spaces and mixed case, a second schema, and an index on two
    // columns. Their values include a BIGINT beyond 32 bits, a date, a UUID, a quote inside text,
    // an empty string, bytes, and a row of NULLs.
    for (const QString& sql :
         {u"CREATE SCHEMA s1"_s, u"CREATE SCHEMA s2"_s,
          u"CREATE TABLE s1.alpha (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s,
          u"INSERT INTO s1.alpha VALUES (1, 'one'), (2, NULL)"_s,
          u"CREATE TABLE s1.crashes (id INTEGER PRIMARY KEY, \"Case No\" BIGINT, day DATE, uid UUID, "
          "note VARCHAR(40), picture BYTEA)"_s,
          u"CREATE INDEX by_case ON s1.crashes (\"Case No\", day)"_s,
          u"INSERT INTO s1.crashes VALUES (1, 5000000000, '2024-03-05', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', "
          "'it''s', '\\x00ff10'), (2, NULL, NULL, NULL, NULL, NULL), (3, -1, '1999-12-31', NULL, '', '\\x')"_s,
          u"CREATE TABLE s2.\"Crash Data\" (id INTEGER, \"Crash Date\" DATE)"_s,
          u"INSERT INTO s2.\"Crash Data\" VALUES (7, '2020-02-29')"_s})
      source.Execute(sql);
    source.Close();
    // The frame works on the new source database rather than the fixture's default one.
    mFrame->SetFormParams({.ConnectionString = mSource, .ServerType = 20}, QString(), nullptr, nullptr, QString(),
                          true, true, false, nullptr, nullptr, nullptr, &mFail);
    const QString folder = testenv::NewFolder(u"access"_s);
    mTemplate = folder + u"/template.sqlite"_s;
    mTarget = folder + u"/TestMDB.sqlite"_s;
    // The template exists but is empty.
    WriteBytes(mTemplate, QByteArray());
    // AccessCopyFiles() holds the paths the copy uses; TearDown empties it so no later test sees
    // these paths.
    AccessCopyFiles() = {mTemplate, mTarget};
  }
  void TearDown() override {
    AccessCopyFiles() = {};
    // Cleared here too, so a test that fails before clearing its fault hook does not leave it
    // active.
    SetAdoFaultHookForTesting({});
    if (!mDatabase.isEmpty()) {
      // The frame is freed before the drop so that it no longer uses the database; any error from
      // the forced drop is swallowed so teardown does not throw.
      mFrame.reset();
      try {
        mAdmin.Execute(u"DROP DATABASE "_s + mDatabase + u" WITH (FORCE)"_s);
      } catch (const std::exception&) {
      }
    }
  }

  // Every row of a query on a connection string, each as its values' text
  // ("NULL" for NULL, bytes in hex) joined with "|".
  static QStringList Rows(const QString& aConnectionString, const QString& aSql) {
    TADOConnection connection;
    connection.SetConnectionString(aConnectionString);
    connection.Open();
    TADODataSet data(&connection);
    data.SetParamCheck(false);
    data.SetCommandText(aSql);
    data.Open();
    QStringList rows;
    for (data.First(); !data.Eof(); data.Next()) {
      QStringList values;
      for (int c = 0; c < data.FieldCount(); ++c) {
        const TField& field = data.Fields(c);
        // NULL is tested first; then bytes become hex, and dates and date-times become yyyy-MM-dd,
        // so a date read back as a date-time gives the same text as the source DATE.
        if (field.IsNull()) values << u"NULL"_s;
        else if (field.Value().typeId() == QMetaType::QByteArray) values << QString::fromLatin1(field.AsBytes().toHex());
        else if (field.Value().typeId() == QMetaType::QDate || field.Value().typeId() == QMetaType::QDateTime)
          values << field.Value().toDate().toString(Qt::ISODate);
        else values << field.AsString();
      }
      // For example, the row (2, NULL) of alpha becomes "2|NULL".
      rows << values.join(u'|');
    }
    return rows;
  }
  QString Target() const { return odbctest::SqliteConnectionString(mTarget); }

  TADOConnection mAdmin;
  QString mDatabase;
  QString mSource;
  QString mTemplate;
  QString mTarget;
};

// Tables land without their schema: s1.alpha becomes alpha and s2."Crash Data" becomes "Crash
// Data". The single prompt names the target file.
TEST_P(AccessCopyTest, CopiesEveryTableWithItsValuesAndIndexes) {
  mFrame->CREATEMDBFile1Click();
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"done: "_s + mTarget});
  EXPECT_EQ(Rows(Target(), u"SELECT id, name FROM alpha ORDER BY id"_s), (QStringList{u"1|one"_s, u"2|NULL"_s}));
  const QString crashes = u"SELECT id, \"Case No\", day, uid, note, picture FROM crashes ORDER BY id"_s;
  // Both sides are read with the same helper, so each type in crashes must come back with the same
  // text.
  const QStringList source = Rows(mSource, u"SELECT id, \"Case No\", day, uid, note, picture FROM s1.crashes ORDER BY id"_s);
  EXPECT_EQ(Rows(Target(), crashes), source);
  // 5000000000 does not fit in 32 bits; checking that the source really yields it makes the
  // equality above cover a 64-bit value.
  EXPECT_EQ(source.value(0).section(u'|', 1, 1), u"5000000000"_s);
  EXPECT_EQ(Rows(Target(), u"SELECT id, \"Crash Date\" FROM \"Crash Data\""_s), QStringList{u"7|2020-02-29"_s});
  // The indexes, named after their tables.
  const QStringList indexes = Rows(Target(), u"SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"_s);
  // A copied index is named table, underscore, source index name: crashes plus by_case.
  EXPECT_TRUE(indexes.contains(u"crashes_by_case"_s)) << indexes.join(u',').toStdString();
  // The key is the table's own, with NOT NULL as the source has it.
  EXPECT_FALSE(indexes.contains(u"alpha_alpha_pkey"_s)) << indexes.join(u',').toStdString();
  // id is NOT NULL and the key (1|1); name is neither.
  EXPECT_EQ(Rows(Target(), u"SELECT name, \"notnull\", pk FROM pragma_table_info('alpha') ORDER BY cid"_s),
            (QStringList{u"id|1|1"_s, u"name|0|0"_s}));
  // "Crash Data" has no key and no NOT NULL, so both columns show 0|0.
  EXPECT_EQ(Rows(Target(), u"SELECT name, \"notnull\", pk FROM pragma_table_info('Crash Data') ORDER BY cid"_s),
            (QStringList{u"id|0|0"_s, u"Crash Date|0|0"_s}));
  // The index keeps its column order, "Case No" then day.
  EXPECT_EQ(Rows(Target(), u"SELECT name FROM pragma_index_info('crashes_by_case') ORDER BY seqno"_s),
            (QStringList{u"Case No"_s, u"day"_s}));
}

// A template path that does not exist makes the copy throw. The target keeps its old bytes, and no
// prompt is shown.
TEST_P(AccessCopyTest, AnUnreadableTemplateRaisesBeforeAnythingIsWritten) {
  WriteBytes(mTarget, "old");
  AccessCopyFiles().TemplateFile = mTemplate + u".missing"_s;
  EXPECT_ANY_THROW(mFrame->CREATEMDBFile1Click());
  EXPECT_EQ(ReadBytes(mTarget), QByteArray("old"));
  EXPECT_TRUE(mPrompts.Texts().isEmpty());
}

// The copy's table order comes from GetTableNames, so the test reads it rather than assume which
// table is second.
TEST_P(AccessCopyTest, AFailingRowKeepsEarlierTablesAndNoneOfItsOwnRows) {
  TqvConnection connection(mSource, 30, 20, 1, 1, QString(), QString(), QString(), QString(), false, nullptr, false,
                           false);
  connection.Open();
  TStringList order;
  connection.GetTableNames(order);
  connection.Close();
  ASSERT_EQ(order.Count(), 3);
  // The name after the first '.' is the bare table name, without its schema.
  const QString second = order[1].mid(order[1].indexOf(u'.') + 1);
  int inserts = 0;
  // The hook throws on the second INSERT into the second table, so one of that table's rows was
  // already inserted when the fault comes.
  SetAdoFaultHookForTesting([&](const char* aStep, const QString& aText) {
    if (QLatin1String(aStep) == QLatin1String("Execute") &&
        aText.startsWith(u"INSERT INTO ["_s + second + u']') && ++inserts == 2)
      throw EADOError(u"Execute fault (testing)"_s);
  });
  try {
    mFrame->CREATEMDBFile1Click();
    // Reaching this line means the copy did not throw.
    ADD_FAILURE() << "the copy went through";
  } catch (const std::exception& error) {
    // The error text must name the table being populated.
    EXPECT_TRUE(ExceptionDisplayText(error).contains(u"Populating \""_s + second + u"\" with ["_s))
        << ExceptionDisplayText(error).toStdString();
  }
  // The hook is removed before the target is read, so the reads below run without it.
  SetAdoFaultHookForTesting({});
  const QString first = order[0].mid(order[0].indexOf(u'.') + 1);
  const QString third = order[2].mid(order[2].indexOf(u'.') + 1);
  // The first table is kept with its rows, and the second exists but has none, not even the row
  // inserted before the fault. The third was never created, so the copy stopped at the failure.
  EXPECT_FALSE(Rows(Target(), u"SELECT * FROM \""_s + first + u'"').isEmpty());
  EXPECT_EQ(Rows(Target(), u"SELECT count(*) FROM \""_s + second + u'"'), QStringList{u"0"_s});
  EXPECT_EQ(Rows(Target(), u"SELECT count(*) FROM sqlite_master WHERE name = '"_s + third + u'\''),
            QStringList{u"0"_s});
}

// Runs on PostgreSQL only.
INSTANTIATE_TEST_SUITE_P(Pg, AccessCopyTest, ::testing::Values(odbctest::TDbKind::Postgres), odbctest::DbKindName);

}  // namespace
}  // namespace workbenchtest
