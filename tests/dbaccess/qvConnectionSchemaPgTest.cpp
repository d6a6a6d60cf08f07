// The schema helpers of the connection wrapper on both servers, over one
// fixture: Crashes, a view on it, "Crash Data" with a two-column index,
// crash_data beside crashXdata (the driver's "_" pattern must not join
// them), and a view "bad" whose count fails.

#include <dbaccess/qvConnection.h>

#include <dbaccess/qvFieldInfo.h>
#include <dbaccess/qvSqlConst.h>
#include <foundation/qvLocaleInfo.h>
#include <platform/adodb/Command.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/StringList.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Counts the Columns rowsets the checks open.
class TCountingConnection : public TqvConnection {
public:
  using TqvConnection::TqvConnection;
  void OpenSchema(int aSchema, QVariantList aRestrictions, const QVariant& aSchemaID,
                  TADODataSet& aDataSet) override {
    if (aSchema == adSchemaColumns) ++ColumnRowsets;
    TqvConnection::OpenSchema(aSchema, std::move(aRestrictions), aSchemaID, aDataSet);
  }
  int ColumnRowsets = 0;
};

class qvConnectionSchemaTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    qvConnectionInitialization();
    mDb = std::make_unique<TScratchDb>(GetParam());
    ASSERT_TRUE(mDb->Ready());
    mConnection = std::make_unique<TCountingConnection>(
        mDb->ConnectionString, 60, Pg() ? sqlServerTypePGSQLv14 : sqlServerTypeOtherOleDB, sqlCursorTypeFirehose,
        sqlCursorLocationClient, QString(), QString(), QString(), QString(), false, nullptr, false, false, nullptr);
    mConnection->Open();
    const QString p = Prefix();
    for (const QString& sql : {
             QStringLiteral("CREATE TABLE %1Crashes (id INTEGER PRIMARY KEY, CrashDate DATE, Street VARCHAR(50), "
                            "Severity NUMERIC(5,2), Big BIGINT)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (1, '2024-01-02', 'Main', 0.5, 1)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (2, '2024-02-03', 'Oak', 2.25, 2)"),
             QStringLiteral("INSERT INTO %1Crashes VALUES (3, '2024-03-04', 'Elm', 0, 3)"),
             QStringLiteral("CREATE VIEW %1crash_view AS SELECT id, Street FROM %1Crashes"),
             QStringLiteral("CREATE TABLE %1\"Crash Data\" (a INTEGER, b INTEGER, c VARCHAR(10))"),
             QStringLiteral("CREATE INDEX crash_data_ba ON %1\"Crash Data\" (b, a)"),
             QStringLiteral("CREATE TABLE %1crash_data (id INTEGER)"),
             QStringLiteral("CREATE TABLE %1crashXdata (id INTEGER)"),
         })
      mConnection->Execute(sql.arg(p));
    if (Pg()) {
      mConnection->Execute(
          QStringLiteral("CREATE VIEW %1bad AS SELECT 1 AS x FROM %1Crashes WHERE 1 / (id - id) = 1").arg(p));
    } else {
      // SQLite answers NULL for 1/0; a view over a dropped table fails instead.
      mConnection->Execute(QStringLiteral("CREATE TABLE gone (x INTEGER)"));
      mConnection->Execute(QStringLiteral("CREATE VIEW bad AS SELECT x FROM gone"));
      mConnection->Execute(QStringLiteral("DROP TABLE gone"));
    }
  }
  void TearDown() override {
    mConnection.reset();
    qvConnectionFinalization();
  }
  bool Pg() const { return mDb->IsPg(); }
  QString Prefix() const { return Pg() ? mDb->Schema + u'.' : QString(); }
  // A table as the connection lists it.
  QString Listed(const QString& aName) const { return Prefix() + aName; }

  std::unique_ptr<TScratchDb> mDb;
  std::unique_ptr<TCountingConnection> mConnection;
};

TEST_P(qvConnectionSchemaTest, TableNamesListTablesAndViewsQualifiedBySchema) {
  TStringList names;
  names.Add(QStringLiteral("left over"));
  mConnection->GetTableNames(names);
  const QStringList list = names.ToStringList();
  // PostgreSQL folds unquoted names to lower case.
  const QStringList expected =
      Pg() ? QStringList{"crashes", "crash_view", "Crash Data", "crash_data", "crashxdata", "bad"}
           : QStringList{"Crashes", "crash_view", "Crash Data", "crash_data", "crashXdata", "bad"};
  for (const QString& name : expected)
    EXPECT_TRUE(list.contains(Listed(name), Qt::CaseSensitive)) << Listed(name).toStdString();
  EXPECT_FALSE(list.contains(QStringLiteral("left over")));
  for (const QString& name : list) {
    EXPECT_FALSE(name.startsWith(QStringLiteral("pg_catalog.")) || name.startsWith(QStringLiteral("sqlite_")))
        << name.toStdString();
    if (!Pg()) {
      EXPECT_FALSE(name.contains(u'.')) << name.toStdString();
    }
  }
}

TEST_P(qvConnectionSchemaTest, SummaryRecordsAFailingCountAndCountsTheNextTable) {
  const auto lines = mConnection->AllocSummary(true, QStringLiteral("  ")).release();
  std::unique_ptr<TStringList> owned(lines);
  const QStringList list = lines->ToStringList();
  const QString bad = QStringLiteral("  ") + Listed(QStringLiteral("bad")) + QStringLiteral(" (");
  const auto badLine = std::find_if(list.begin(), list.end(), [&](const QString& l) { return l.startsWith(bad); });
  ASSERT_NE(badLine, list.end()) << list.join(u'\n').toStdString();
  EXPECT_TRUE(badLine->contains(Pg() ? QStringLiteral("division by zero") : QStringLiteral("no such table")))
      << badLine->toStdString();
  const QString crashes = QStringLiteral("  ") + Listed(Pg() ? QStringLiteral("crashes") : QStringLiteral("Crashes"));
  EXPECT_TRUE(list.contains(crashes + QStringLiteral(" (3)"))) << list.join(u'\n').toStdString();
  EXPECT_TRUE(list.contains(QStringLiteral("  ") + Listed(QStringLiteral("Crash Data")) + QStringLiteral(" (0)")));

  const auto bare = mConnection->AllocSummary(false, QStringLiteral("  "));
  EXPECT_TRUE(bare->ToStringList().contains(Listed(QStringLiteral("crash_view"))));
}

TEST_P(qvConnectionSchemaTest, IndexListGivesOneLineWithColumnsInKeyOrder) {
  const auto indexes =
      mConnection->AllocIndexList(Pg() ? mDb->Schema : QString(), QStringLiteral("Crash Data"));
  EXPECT_EQ(indexes->ToStringList(), QStringList{QStringLiteral("crash_data_ba=b,a")});
  const auto none = mConnection->AllocIndexList(Pg() ? mDb->Schema : QString(), QStringLiteral("crash_data"));
  EXPECT_EQ(none->Count(), 0);
}

TEST_P(qvConnectionSchemaTest, FieldInfoDescribesColumnsOfTablesAndSubQueries) {
  const auto fields = mConnection->AllocFieldInfo(Prefix() + QStringLiteral("Crashes"));
  ASSERT_EQ(fields->Count(), 5);
  EXPECT_EQ(fields->getFieldInfo(0)->Name().toLower(), QStringLiteral("id"));
  EXPECT_EQ(fields->getFieldInfo(0)->FieldNo(), 1);
  const TqvFieldInfo* street = fields->getFieldInfoByName(QStringLiteral("STREET"));
  ASSERT_NE(street, nullptr);
  EXPECT_EQ(street->Size(), 50);
  EXPECT_EQ(street->FieldNo(), 3);
  EXPECT_EQ(fields->getFieldInfoByName(QStringLiteral("nope")), nullptr);

  const auto sub = mConnection->AllocFieldInfo(
      QStringLiteral("(SELECT id AS k, Street FROM %1Crashes)").arg(Prefix()));
  EXPECT_EQ(sub->ToStringList().join(u',').toLower(), QStringLiteral("k,street"));
  EXPECT_THROW(mConnection->AllocFieldInfo(QStringLiteral("no_such_table")), EqvConnection);
}

TEST_P(qvConnectionSchemaTest, ValidateFieldsOpensTheColumnsOnceAndReportsOnlyTheMissingColumn) {
  const QString table = Prefix() + QStringLiteral("Crashes");
  TStringList fields, errors;
  fields.Add(QStringLiteral("when=%1,CrashDate").arg(table));
  fields.Add(QStringLiteral("what=%1,Bogus").arg(table));
  fields.Add(QStringLiteral("sum=%1,Severity*2").arg(table));  // an expression is not checked
  fields.Add(QStringLiteral("again=%1,Bogus").arg(table));
  mConnection->ValidateFields(fields, errors);
  EXPECT_EQ(mConnection->ColumnRowsets, 1);
  QStringList expected;
  if (Pg()) {
    expected << QStringLiteral("Field (bogus) not found in table \"crashes\" in schema \"%1\" (%2,Bogus)")
                    .arg(mDb->Schema, table)
             << QStringLiteral("This PostgreSQL schema.table name contains some uppercase characters.  Please look "
                               "up \"case sensitivity\" in the manual");
  } else {
    expected << QStringLiteral("Field (Bogus) not found in table \"Crashes\" in schema \"\" (Crashes,Bogus)")
             << QStringLiteral("The table that this field is identified with does not specify a schema.  Please "
                               "look up \"schemas\" in the manual");
  }
  EXPECT_EQ(errors.ToStringList(), expected);

  TStringList missingTable, tableErrors;
  missingTable.Add(QStringLiteral("x=%1nothere,id").arg(Prefix()));
  mConnection->ValidateFields(missingTable, tableErrors);
  ASSERT_GE(tableErrors.Count(), 1);
  EXPECT_TRUE(tableErrors[0].startsWith(QStringLiteral("Connection does not have (access to) a ")))
      << tableErrors[0].toStdString();
}

TEST_P(qvConnectionSchemaTest, FieldDataTypesComeFromTheColumnsRowsetOnce) {
  if (!Pg()) GTEST_SKIP() << "the column types of the PostgreSQL driver";
  const QString table = mDb->Schema + QStringLiteral(".Crashes");
  EXPECT_EQ(mConnection->GetFieldDataType(table, QStringLiteral("Severity")), ftFloat);
  EXPECT_EQ(mConnection->GetFieldDataType(table, QStringLiteral("Big")), ftLargeint);
  EXPECT_EQ(mConnection->GetFieldDataType(table, QStringLiteral("CrashDate")), ftDate);
  EXPECT_EQ(mConnection->GetFieldDataType(table, QStringLiteral("Nope")), ftUnknown);
  EXPECT_EQ(mConnection->ColumnRowsets, 1);
}

TEST_P(qvConnectionSchemaTest, ParameterValuesFromTextBindAndReadBack) {
  const auto fields = mConnection->AllocFieldInfo(Prefix() + QStringLiteral("Crashes"));
  TqvLocaleInfo locale(1033);
  TADOCommand insert(&mConnection->ADOConnection());
  insert.SetCommandText(QStringLiteral("INSERT INTO %1Crashes (id, CrashDate, Street, Severity, Big) "
                                       "VALUES (:id, :CrashDate, :Street, :Severity, :Big)")
                            .arg(Prefix()));
  auto set = [&](const char* aName, const QString& aText) {
    return mConnection->SetParameterValue(insert.Parameters().ParamByName(QString::fromLatin1(aName)), aText,
                                          *fields->getFieldInfoByName(QString::fromLatin1(aName)), locale);
  };
  const QString streetType = fields->getFieldInfoByName(QStringLiteral("Street"))->DataTypeString();
  EXPECT_EQ(set("Street", QString(51, u'x')),
            QStringLiteral("Value: \"%1\" (%2) would have required truncation from 51 to 50 characters.")
                .arg(QString(51, u'x'), streetType));
  EXPECT_EQ(set("CrashDate", QStringLiteral("x")), QStringLiteral("Invalid date \"x\""));
  EXPECT_EQ(set("id", QStringLiteral("seven")).isEmpty(), false);

  EXPECT_EQ(set("id", QStringLiteral("10")), QString());
  EXPECT_EQ(set("CrashDate", QStringLiteral("12/31/2024")), QString());
  EXPECT_EQ(set("Street", QString()), QString());
  EXPECT_TRUE(insert.Parameters().ParamByName(QStringLiteral("Street")).Attributes() & adParamNullable);
  EXPECT_EQ(set("Severity", QStringLiteral("12.5")), QString());
  EXPECT_EQ(set("Big", QStringLiteral("5000000000")), QString());
  insert.Execute();

  TADODataSet back(&mConnection->ADOConnection());
  back.SetCommandText(
      QStringLiteral("SELECT CrashDate, Street, Severity, Big FROM %1Crashes WHERE id = 10").arg(Prefix()));
  back.Open();
  ASSERT_EQ(back.RecordCount(), 1);
  EXPECT_EQ(back.Fields(0).AsDateTime(), EncodeDate(2024, 12, 31));
  EXPECT_TRUE(back.Fields(1).IsNull());
  EXPECT_DOUBLE_EQ(back.Fields(2).AsFloat(), 12.5);
  EXPECT_EQ(back.Fields(3).AsLargeInt(), 5000000000LL);

  TParameter flag(QStringLiteral("flag"));
  const TqvFieldInfo boolean(QStringLiteral("flag"), 0, ftBoolean, 1, 0, false, 0);
  EXPECT_EQ(mConnection->SetParameterValue(flag, QStringLiteral("True"), boolean, locale), QString());
  EXPECT_EQ(flag.Value(), QVariant(true));
  EXPECT_EQ(mConnection->SetParameterValue(flag, QStringLiteral("false"), boolean, locale), QString());
  EXPECT_EQ(flag.Value(), QVariant(false));
}

// Parameter texts come in the form of the locale the caller names (a
// record's, a file's), not in the form of whoever runs the program: a German
// user's session must still read "12.5" of an English text, and a decimal
// goes to the driver with '.' whatever form it was read in.
TEST_P(qvConnectionSchemaTest, NumbersFromTextAreReadInTheGivenLocaleNotTheUsers) {
  const TqvFieldInfo real(QStringLiteral("r"), 0, ftFloat, 8, 0, false, 0);
  const TqvFieldInfo decimal(QStringLiteral("d"), 0, ftBCD, 2, 10, false, 0);
  struct TCase {
    const char* user;
    int lcid;
    const char* text;
  };
  for (const TCase& c : {TCase{"de_DE", 1033, "12.5"}, TCase{"en_US", 1031, "12,5"}, TCase{"C", 1033, "12.5"}}) {
    SCOPED_TRACE(std::string(c.user) + " " + c.text);
    testenv::ScopedLocale user{QString::fromLatin1(c.user)};
    const TqvLocaleInfo locale(c.lcid);
    TParameter param(QStringLiteral("p"));
    EXPECT_EQ(mConnection->SetParameterValue(param, QString::fromLatin1(c.text), real, locale), QString());
    EXPECT_EQ(param.Value(), QVariant(12.5));
    EXPECT_EQ(mConnection->SetParameterValue(param, QString::fromLatin1(c.text), decimal, locale), QString());
    EXPECT_EQ(param.Value(), QVariant(QStringLiteral("12.5")));
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, qvConnectionSchemaTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
