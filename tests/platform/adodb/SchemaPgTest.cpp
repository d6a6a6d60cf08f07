// Schema rowsets on real servers: OLE DB column names, ADO type numbers,
// exact restrictions ("crash_data" must not find "crashXdata", which the
// driver's pattern "_" would), unassigned restrictions, and the rowsets the
// layer cannot deliver.

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// Runs each test once per database kind on a fresh scratch database; mData is refilled by every
// OpenSchema call, so each check reads the rowset opened just before it.
class SchemaTest : public testing::TestWithParam<TDbKind> {
protected:
  void SetUp() override {
    mDb = std::make_unique<TScratchDb>(GetParam());
    // An unready scratch database stops the test here, before any SQL is sent.
    ASSERT_TRUE(mDb->Ready());
    mConnection.SetConnectionString(mDb->ConnectionString);
    mConnection.Open();
    // crash_data and crashXdata differ only where "_" would match any one character, so a
    // restriction read as a pattern would return both; %1 takes the schema prefix.
    for (const char* sql :
         {"CREATE TABLE %1crash_data (id INTEGER NOT NULL PRIMARY KEY, street VARCHAR(40), crash_day DATE)",
          "CREATE TABLE %1crashXdata (id INTEGER NOT NULL PRIMARY KEY, other INTEGER)",
          "CREATE INDEX crash_data_street_day ON %1crash_data (street, crash_day)",
          "CREATE TABLE %1crash_child (id INTEGER PRIMARY KEY, crash_id INTEGER REFERENCES %1crash_data (id))",
          "CREATE VIEW %1crash_view AS SELECT id FROM %1crash_data"})
      mConnection.Execute(QString::fromLatin1(sql).arg(Prefix()));
  }
  // On PostgreSQL objects go into the scratch schema by qualifying their names; on SQLite the
  // prefix is empty.
  QString Prefix() const { return mDb->IsPg() ? mDb->Schema + u'.' : QString(); }
  // The schema restriction is the scratch schema on PostgreSQL and an unassigned QVariant on
  // SQLite, so there no schema narrows the rowset.
  QVariant SchemaRestriction() const { return mDb->IsPg() ? QVariant(mDb->Schema) : QVariant(); }

  // The values of one column over all rows.
  static QStringList Column(TADODataSet& aData, const char* aName) {
    QStringList values;
    // Reading runs from First to Eof and leaves the data set past its last row; AsString turns
    // numbers into text such as "1".
    for (aData.First(); !aData.Eof(); aData.Next())
      values << aData.FieldByName(QString::fromLatin1(aName)).AsString();
    return values;
  }

  std::unique_ptr<TScratchDb> mDb;
  TADOConnection mConnection;
  TADODataSet mData;
};

TEST_P(SchemaTest, TablesMatchRestrictionsExactly) {
  // Restrictions follow the order catalog, schema, name, type; an unassigned entry does not
  // restrict.
  mConnection.OpenSchema(adSchemaTables, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data"), QVariant()},
                         QVariant(), mData);
  // Only crash_data comes back, not crashXdata, so the name matched exactly.
  EXPECT_EQ(Column(mData, "TABLE_NAME"), QStringList{"crash_data"});
  EXPECT_EQ(Column(mData, "TABLE_TYPE"), QStringList{"TABLE"});
  EXPECT_EQ(mData.FieldNames().mid(0, 4),
            (QStringList{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}));

  // The type restriction "TABLE" leaves out the view.
  mConnection.OpenSchema(adSchemaTables, {QVariant(), SchemaRestriction(), QVariant(), QStringLiteral("TABLE")},
                         QVariant(), mData);
  QStringList tables = Column(mData, "TABLE_NAME");
  // PostgreSQL folds the unquoted name to lower case.
  QStringList expected = {mDb->IsPg() ? "crashxdata" : "crashXdata", "crash_child", "crash_data"};
  // Both lists are sorted because the rowset's row order is not pinned here.
  tables.sort();
  expected.sort();
  EXPECT_EQ(tables, expected);

  // Four unassigned restrictions list everything, views too.
  mConnection.OpenSchema(adSchemaTables, {QVariant(), QVariant(), QVariant(), QVariant()}, QVariant(), mData);
  EXPECT_TRUE(Column(mData, "TABLE_NAME").contains(QStringLiteral("crash_view")));
  mConnection.OpenSchema(adSchemaViews, {QVariant(), SchemaRestriction()}, QVariant(), mData);
  EXPECT_EQ(Column(mData, "TABLE_NAME"), QStringList{"crash_view"});
}

TEST_P(SchemaTest, ColumnsCarryOrdinalsAdoTypesAndSizes) {
  mConnection.OpenSchema(adSchemaColumns, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data")},
                         QVariant(), mData);
  // Columns come in ordinal order; DATA_TYPE holds ADO type numbers, read back as text.
  EXPECT_EQ(Column(mData, "COLUMN_NAME"), (QStringList{"id", "street", "crash_day"}));
  EXPECT_EQ(Column(mData, "ORDINAL_POSITION"), (QStringList{"1", "2", "3"}));
  // The VARCHAR column reports as adVarWChar on PostgreSQL and adVarChar on SQLite.
  const DataTypeEnum text = mDb->IsPg() ? adVarWChar : adVarChar;
  EXPECT_EQ(Column(mData, "DATA_TYPE"),
            (QStringList{QString::number(adInteger), QString::number(text), QString::number(adDBDate)}));
  EXPECT_EQ(Column(mData, "IS_NULLABLE"), (QStringList{"False", "True", "True"}));
  // Record number 2 is the street row, whose VARCHAR(40) gives the length 40; record numbers here
  // count from 1.
  mData.SetRecNo(2);
  EXPECT_EQ(mData.FieldByName(QStringLiteral("CHARACTER_MAXIMUM_LENGTH")).AsInteger(), 40);
  EXPECT_EQ(mData.FieldByName(QStringLiteral("DATA_TYPE")).Type(), adUnsignedSmallInt);

  // A fourth restriction, the column name, narrows the rowset to that one column.
  mConnection.OpenSchema(adSchemaColumns,
                         {QVariant(), SchemaRestriction(), QStringLiteral("crash_data"), QStringLiteral("crash_day")},
                         QVariant(), mData);
  EXPECT_EQ(Column(mData, "COLUMN_NAME"), QStringList{"crash_day"});
}

TEST_P(SchemaTest, IndexesAndKeys) {
  // Index restrictions run catalog, schema, index name, type, table; one row comes per index
  // column, in index order.
  mConnection.OpenSchema(adSchemaIndexes,
                         {QVariant(), SchemaRestriction(), QStringLiteral("crash_data_street_day"), QVariant(),
                          QStringLiteral("crash_data")},
                         QVariant(), mData);
  EXPECT_EQ(Column(mData, "COLUMN_NAME"), (QStringList{"street", "crash_day"}));
  EXPECT_EQ(Column(mData, "ORDINAL_POSITION"), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(mData, "PRIMARY_KEY"), (QStringList{"False", "False"}));

  // Without the index name every index of crash_data is listed; exactly one row may be a primary
  // key, on id, and it must be unique.
  mConnection.OpenSchema(adSchemaIndexes,
                         {QVariant(), SchemaRestriction(), QVariant(), QVariant(), QStringLiteral("crash_data")},
                         QVariant(), mData);
  int primary = 0;
  for (mData.First(); !mData.Eof(); mData.Next())
    if (mData.FieldByName(QStringLiteral("PRIMARY_KEY")).AsBoolean()) {
      ++primary;
      EXPECT_EQ(mData.FieldByName(QStringLiteral("COLUMN_NAME")).AsString(), QStringLiteral("id"));
      EXPECT_TRUE(mData.FieldByName(QStringLiteral("UNIQUE")).AsBoolean());
    }
  EXPECT_EQ(primary, 1);

  mConnection.OpenSchema(adSchemaPrimaryKeys, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data")},
                         QVariant(), mData);
  EXPECT_EQ(Column(mData, "COLUMN_NAME"), QStringList{"id"});
  // The primary-key rowset names its position column ORDINAL, not ORDINAL_POSITION.
  EXPECT_EQ(Column(mData, "ORDINAL"), QStringList{"1"});

  // The first three restrictions name the primary-key side, the next three the foreign-key side;
  // naming crash_child there finds its reference to crash_data.
  mConnection.OpenSchema(adSchemaForeignKeys,
                         {QVariant(), QVariant(), QVariant(), QVariant(), SchemaRestriction(), QStringLiteral("crash_child")},
                         QVariant(), mData);
  EXPECT_EQ(Column(mData, "PK_TABLE_NAME"), QStringList{"crash_data"});
  EXPECT_EQ(Column(mData, "FK_COLUMN_NAME"), QStringList{"crash_id"});
}

TEST_P(SchemaTest, ProceduresListFunctionsByExactName) {
  // Functions are created only on PostgreSQL, again as a pair differing at the "_", so SQLite
  // expects no rows but still the same column names.
  if (mDb->IsPg()) {
    for (const char* name : {"crash_count", "crashXcount"})
      mConnection.Execute(QStringLiteral("CREATE FUNCTION %1%2() RETURNS integer LANGUAGE sql AS 'SELECT 1'")
                              .arg(Prefix(), QString::fromLatin1(name)));
  }
  mConnection.OpenSchema(adSchemaProcedures, {QVariant(), SchemaRestriction(), QStringLiteral("crash_count")},
                         QVariant(), mData);
  EXPECT_EQ(Column(mData, "PROCEDURE_NAME"), mDb->IsPg() ? QStringList{"crash_count"} : QStringList());
  EXPECT_EQ(mData.FieldNames().mid(0, 4),
            (QStringList{"PROCEDURE_CATALOG", "PROCEDURE_SCHEMA", "PROCEDURE_NAME", "PROCEDURE_TYPE"}));
}

TEST_P(SchemaTest, ProviderTypesUseAdoNumbers) {
  // The single restriction is a data type number; every row returned must carry it.
  mConnection.OpenSchema(adSchemaProviderTypes, {adInteger}, QVariant(), mData);
  ASSERT_GT(mData.RecordCount(), 0);
  for (mData.First(); !mData.Eof(); mData.Next())
    EXPECT_EQ(mData.FieldByName(QStringLiteral("DATA_TYPE")).AsInteger(), adInteger);
}

// Rowsets from the remaining catalog functions and SQLGetInfo. A driver
// may lack a function: then the rowset says so with HYC00, never with an
// empty result that looks like "no privileges".
TEST_P(SchemaTest, PrivilegesParametersStatisticsAndKeywords) {
  // Returns true when the rowset opened; an EADOError must carry SQLSTATE HYC00, and either way a
  // refusal returns false.
  auto open = [this](int aSchema, const QVariantList& aRestrictions) {
    try {
      mConnection.OpenSchema(aSchema, aRestrictions, QVariant(), mData);
      return true;
    } catch (const EADOError& e) {
      EXPECT_EQ(e.SQLState(), QStringLiteral("HYC00")) << e.Message().toStdString();
      return false;
    }
  };
  // On PostgreSQL table privileges must open and include SELECT; elsewhere a refusal is allowed.
  // Every row must belong to crash_data.
  if (open(adSchemaTablePrivileges, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data")})) {
    EXPECT_EQ(mData.FieldNames().mid(0, 3), (QStringList{"GRANTOR", "GRANTEE", "TABLE_CATALOG"}));
    if (mDb->IsPg()) {
      EXPECT_TRUE(Column(mData, "PRIVILEGE_TYPE").contains(QStringLiteral("SELECT")));
    }
    for (const QString& table : Column(mData, "TABLE_NAME")) EXPECT_EQ(table, QStringLiteral("crash_data"));
  } else {
    EXPECT_FALSE(mDb->IsPg());
  }
  if (open(adSchemaColumnPrivileges, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data"),
                                      QStringLiteral("street")})) {
    for (const QString& column : Column(mData, "COLUMN_NAME")) EXPECT_EQ(column, QStringLiteral("street"));
  }
  // A function with two named parameters, on PostgreSQL only, gives the parameter rowset something
  // to list.
  if (mDb->IsPg())
    mConnection.Execute(QStringLiteral("CREATE FUNCTION %1crash_param(street_name varchar, n integer) "
                                       "RETURNS integer LANGUAGE sql AS 'SELECT 1'")
                            .arg(Prefix()));
  if (open(adSchemaProcedureParameters, {QVariant(), SchemaRestriction(), QStringLiteral("crash_param")})) {
    if (mDb->IsPg()) {
      const QStringList names = Column(mData, "PARAMETER_NAME");
      EXPECT_TRUE(names.contains(QStringLiteral("street_name")) && names.contains(QStringLiteral("n")))
          << names.join(u',').toStdString();
    }
  } else {
    EXPECT_FALSE(mDb->IsPg());
  }
  if (open(adSchemaStatistics, {QVariant(), SchemaRestriction(), QStringLiteral("crash_data")})) {
    // The statistics rowset has exactly these four columns, in this order.
    EXPECT_EQ(mData.FieldNames(), (QStringList{"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "CARDINALITY"}));
  }
  if (open(adSchemaDBInfoKeywords, {})) {
    EXPECT_EQ(mData.FieldNames(), QStringList{"Keyword"});
  }
  // No restriction fits a rowset without restriction columns.
  EXPECT_THROW(mConnection.OpenSchema(adSchemaDBInfoKeywords, {1}, QVariant(), mData), EADOError);
}

TEST_P(SchemaTest, RowsetsTheLayerCannotDeliverSaySo) {
  try {
    // The asserts rowset must fail with HYC00, a message ending in the fixed phrase and no lost
    // connection; opening it at all fails the test.
    mConnection.OpenSchema(adSchemaAsserts, {}, QVariant(), mData);
    FAIL() << "opened";
  } catch (const EADOError& e) {
    EXPECT_EQ(e.SQLState(), QStringLiteral("HYC00"));
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("is not supported by this driver"))) << e.Message().toStdString();
    EXPECT_FALSE(e.ConnectionLost());
  }
  // Five restrictions, one more than the four used for tables above, throw, yet the connection
  // stays open.
  EXPECT_THROW(mConnection.OpenSchema(adSchemaTables, {1, 2, 3, 4, 5}, QVariant(), mData), EADOError);
  EXPECT_TRUE(mConnection.Connected());
}

// Each test runs on SQLite and on PostgreSQL, with DbKindName naming the instances.
INSTANTIATE_TEST_SUITE_P(Databases, SchemaTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace
