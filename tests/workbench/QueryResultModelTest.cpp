/*
 * Tests the model that shows an open data set to Qt views. Each test makes a new SQLite file with
 * three rows, one holding a blob and two holding NULLs, opens an ordered select, and attaches the
 * model. Reading cells must not move the data set's current record. Sort, filter and close show
 * only after Reload. Edits go to a callback set with SetEditor.
 */
#include <workbench/QueryResultModel.h>

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

#include <tuple>

using namespace Qt::StringLiterals;

namespace {

class QueryResultModelTest : public ::testing::Test {
protected:
  // Ordering by id makes grid rows 0, 1 and 2 hold ids 1, 2 and 3.
  void SetUp() override {
    odbctest::InstallDrivers();
    mConnection.SetConnectionString(odbctest::SqliteConnectionString(odbctest::NewSqliteFile()));
    mConnection.Open();
    mConnection.Execute(u"CREATE TABLE t (id INTEGER, name VARCHAR(10), pic BLOB)"_s);
    mConnection.Execute(u"INSERT INTO t VALUES (1, 'b', x'0102'), (2, NULL, NULL), (3, 'a', NULL)"_s);
    mData.SetCommandText(u"SELECT id, name, pic FROM t ORDER BY id"_s);
    mData.Open();
  }
  QString Cell(int aRow, int aColumn) const {
    return mModel.data(mModel.index(aRow, aColumn)).toString();
  }

  TADOConnection mConnection;
  // Declared after the connection it uses, so it is destroyed first.
  TADODataSet mData{&mConnection};
  TQueryResultModel mModel;
};

TEST_F(QueryResultModelTest, CellsByVisiblePositionLeaveTheCurrentRecord) {
  // Record 2 is made current first, so the final check shows that reading rows does not move it.
  mData.SetRecNo(2);
  mModel.SetDataSet(&mData);
  ASSERT_EQ(mModel.rowCount(), 3);
  ASSERT_EQ(mModel.columnCount(), 3);
  EXPECT_EQ(mModel.headerData(1, Qt::Horizontal).toString(), u"name"_s);
  EXPECT_EQ(Cell(0, 1), u"b"_s);
  EXPECT_EQ(Cell(1, 1), QString());  // NULL
  EXPECT_EQ(Cell(0, 2), u"(BLOB)"_s);
  EXPECT_EQ(Cell(2, 2), QString());
  EXPECT_EQ(mModel.data(mModel.index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(mData.RecNo(), 2);
  EXPECT_FALSE(mModel.data(mModel.index(5, 0)).isValid());
}

TEST_F(QueryResultModelTest, SortAndFilterShowAfterReload) {
  mModel.SetDataSet(&mData);
  mData.SetSort(u"name DESC"_s);
  mModel.Reload();
  EXPECT_EQ(Cell(0, 1), u"b"_s);
  EXPECT_EQ(Cell(1, 1), u"a"_s);
  mData.SetFilter(u"id > 1"_s);
  mData.SetFiltered(true);
  mModel.Reload();
  EXPECT_EQ(mModel.rowCount(), 2);
  // A closed data set leaves no rows and no columns after Reload.
  mData.Close();
  mModel.Reload();
  EXPECT_EQ(mModel.rowCount(), 0);
  EXPECT_EQ(mModel.columnCount(), 0);
}

// Edits reach the model's editor only while one is set, never for a blob,
// never when the text given is the one shown (a NULL cell's "" too), and a
// change the editor refuses is not announced.
TEST_F(QueryResultModelTest, EditsGoThroughTheEditorOnly) {
  mModel.SetDataSet(&mData);
  const QModelIndex name = mModel.index(1, 1);
  EXPECT_FALSE(mModel.flags(name) & Qt::ItemIsEditable);
  EXPECT_FALSE(mModel.setData(name, u"x"_s));
  QList<std::tuple<int, int, QString>> calls;
  bool accept = true;
  mModel.SetEditor([&](int aPosition, int aField, const QVariant& aValue) {
    calls.append({aPosition, aField, aValue.toString()});
    return accept;
  });
  EXPECT_TRUE(mModel.flags(name) & Qt::ItemIsEditable);
  EXPECT_FALSE(mModel.flags(mModel.index(0, 2)) & Qt::ItemIsEditable);
  int changed = 0;
  QObject::connect(&mModel, &QAbstractItemModel::dataChanged, [&changed] { ++changed; });
  // Row 1's name is NULL and shows as empty, so an empty string is no change: it returns true,
  // reaches no editor and sends no dataChanged.
  EXPECT_TRUE(mModel.setData(name, QString()));
  EXPECT_TRUE(mModel.setData(mModel.index(0, 1), u"b"_s));
  EXPECT_EQ(changed, 0);
  EXPECT_TRUE(mModel.setData(name, u"x"_s));
  accept = false;
  EXPECT_FALSE(mModel.setData(name, u"y"_s));
  EXPECT_FALSE(mModel.setData(mModel.index(0, 2), u"z"_s));
  EXPECT_EQ(calls, (QList<std::tuple<int, int, QString>>{{1, 1, u"x"_s}, {1, 1, u"y"_s}}));
  // Of the two edits that reached the editor, only the accepted one was announced.
  EXPECT_EQ(changed, 1);
}

}  // namespace
