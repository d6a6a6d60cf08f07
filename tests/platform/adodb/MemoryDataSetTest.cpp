// In-memory record sets: field definitions, Insert and Post, values read
// back through the fields, sort over inserted records, and the refusals
// (a query's result, a field written outside an insert).

#include <platform/adodb/DataSet.h>

#include <platform/adodb/Connection.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <QDate>

namespace {

TEST(MemoryDataSetTest, InsertedRecordsReadBackAndSort) {
  TADODataSet data;
  data.AddFieldDef(QStringLiteral("Street"), ftWideString, 40);
  data.AddFieldDef(QStringLiteral("Day"), ftDate);
  data.AddFieldDef(QStringLiteral("Count"), ftLargeint, 0, true);
  data.CreateDataSet();
  EXPECT_EQ(data.RecordCount(), 0);
  EXPECT_FALSE(data.Fields(2).Attributes() & adFldIsNullable);
  const struct {
    const char* Street;
    QDate Day;
    qint64 Count;
  } rows[] = {{"Oak", QDate(2024, 2, 3), 5000000000LL}, {"Elm", QDate(2023, 1, 1), 2}};
  for (const auto& r : rows) {
    data.Insert();
    EXPECT_TRUE(data.Inserting());
    data.FieldByName(QStringLiteral("Street")).SetValue(QString::fromLatin1(r.Street));
    data.FieldByName(QStringLiteral("Day")).SetValue(r.Day);
    data.FieldByName(QStringLiteral("Count")).SetValue(r.Count);
    data.Post();
  }
  data.Insert();  // left empty: posted by nothing, read as NULLs
  data.Post();
  EXPECT_FALSE(data.Inserting());
  EXPECT_EQ(data.RecordCount(), 3);
  data.SetSort(QStringLiteral("Street"));
  EXPECT_TRUE(data.Fields(0).IsNull());
  data.Next();
  EXPECT_EQ(data.Fields(0).AsString(), QStringLiteral("Elm"));
  data.Next();
  EXPECT_EQ(data.Fields(0).AsString(), QStringLiteral("Oak"));
  EXPECT_EQ(data.Fields(1).Value().toDate(), QDate(2024, 2, 3));
  EXPECT_EQ(data.Fields(2).AsLargeInt(), 5000000000LL);

  EXPECT_THROW(data.Fields(0).SetValue(QStringLiteral("x")), EADOError) << "not inserting";
  EXPECT_THROW(data.Post(), EADOError);
  EXPECT_THROW(data.AddFieldDef(QStringLiteral("late"), ftInteger), EADOError);
  data.Insert();
  EXPECT_THROW(data.FieldByName(QStringLiteral("Count")).SetValue(QStringLiteral("many")), EConvertError);
}

TEST(MemoryDataSetTest, AQueryResultRefusesInsertAndPost) {
  odbctest::TScratchDb db(odbctest::TDbKind::Sqlite);
  TADOConnection connection;
  connection.SetConnectionString(db.ConnectionString);
  connection.Open();
  TADODataSet data(&connection);
  data.SetCommandText(QStringLiteral("SELECT 1 AS one"));
  data.Open();
  for (auto edit : {&TADODataSet::Insert, &TADODataSet::Post}) {
    try {
      (data.*edit)();
      FAIL();
    } catch (const EADOError& e) {
      EXPECT_TRUE(QString(e.Message()).contains(QStringLiteral("read-only dataset")));
    }
  }
  EXPECT_EQ(data.RecordCount(), 1);

  TADODataSet empty;
  EXPECT_THROW(empty.CreateDataSet(), EADOError) << "no field definitions";
}

}  // namespace
