// Text and bytes cells of a column share one buffer and are told apart by
// offsets; a cell written twice, written in pieces, or left NULL between
// filled ones must still read back exactly.

#include <platform/adodb/RowStore.h>
#include <platform/adodb/RecordFilter.h>

#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TColumnDef Column(const char* aName, DataTypeEnum aType) {
  TColumnDef column;
  column.Name = QString::fromLatin1(aName);
  column.Type = aType;
  column.Kind = CellKindOfAdoType(aType);
  return column;
}

TEST(RowStoreTest, TextAndBytesCellsReadBackExactly) {
  TRowStore rows({Column("t", adVarWChar), Column("b", adVarBinary)});
  rows.AddRow();
  rows.SetText(0, u"first");
  rows.SetText(0, u"äö");  // written again: replaces
  rows.SetBytes(1, QByteArray("\x00\x01", 2));
  rows.AddRow();  // both NULL
  rows.AddRow();
  rows.SetText(0, u"");  // empty, not NULL
  rows.AddRow();
  rows.SetText(0, u"pie");
  rows.AppendText(0, u"ces");
  rows.SetBytes(1, QByteArray("xyz"));

  EXPECT_EQ(rows.Text(0, 0), QStringLiteral("äö"));
  EXPECT_EQ(rows.Bytes(1, 0), QByteArray("\x00\x01", 2));
  EXPECT_TRUE(rows.IsNull(0, 1));
  EXPECT_TRUE(rows.IsNull(1, 1));
  EXPECT_FALSE(rows.Value(1, 1).isValid());
  EXPECT_FALSE(rows.IsNull(0, 2));
  EXPECT_EQ(rows.Value(0, 2), QVariant(QString()));
  EXPECT_EQ(rows.Text(0, 3), QStringLiteral("pieces"));
  EXPECT_EQ(rows.Bytes(1, 3), QByteArray("xyz"));
}

TEST(RowStoreTest, CellsLargerThanABlockAndCellsThatOutgrowTheirBlockStayWhole) {
  TRowStore rows({Column("t", adLongVarWChar)});
  const QString big(5000, u'b');
  for (int r = 0; r < 300; ++r) {
    rows.AddRow();
    rows.SetText(0, QStringLiteral("row %1").arg(r));
    if (r % 100 == 7) rows.SetText(0, big);  // larger than the first block
    if (r % 100 == 9) {
      rows.SetText(0, u"x");
      for (int i = 0; i < 3000; ++i) rows.AppendText(0, u"yz");  // moves to a new block midway
    }
  }
  for (int r = 0; r < 300; ++r) {
    SCOPED_TRACE(r);
    QString expected = QStringLiteral("row %1").arg(r);
    if (r % 100 == 7) expected = big;
    if (r % 100 == 9) expected = QStringLiteral("x") + QStringLiteral("yz").repeated(3000);
    EXPECT_EQ(rows.Text(0, r), expected);
  }
  rows.ClearRows();
  rows.AddRow();
  rows.SetText(0, u"again");
  EXPECT_EQ(rows.Text(0, 0), QStringLiteral("again"));
}

TEST(RowStoreTest, ValuesConvertToTheColumnsKindAndBack) {
  TRowStore rows({Column("n", adInteger), Column("d", adDBDate), Column("t", adDBTime),
                  Column("ts", adDBTimeStamp), Column("f", adBoolean), Column("x", adDouble)});
  rows.AddRow();
  rows.SetValue(0, QStringLiteral("42"));
  rows.SetValue(1, QDateTime(QDate(1899, 12, 29), QTime(18, 0)));
  rows.SetValue(2, QTime(23, 59, 59, 999));
  rows.SetValue(3, QDateTime(QDate(2024, 3, 10), QTime(2, 30)));
  rows.SetValue(4, QStringLiteral("true"));
  rows.SetValue(5, QStringLiteral("2.5"));
  EXPECT_EQ(rows.Value(0, 0), QVariant(qlonglong(42)));
  EXPECT_EQ(rows.Value(1, 0), QVariant(QDate(1899, 12, 29)));
  EXPECT_EQ(rows.Value(2, 0), QVariant(QTime(23, 59, 59, 999)));
  // The wall-clock time survives a daylight-saving gap of any zone.
  EXPECT_EQ(rows.Value(3, 0).toDateTime().time(), QTime(2, 30));
  EXPECT_EQ(rows.Value(4, 0), QVariant(true));
  EXPECT_EQ(rows.Value(5, 0), QVariant(2.5));
  rows.AddRow();
  EXPECT_THROW(rows.SetValue(0, QStringLiteral("forty")), EConvertError);
}

TEST(RowStoreTest, ACellReplacedInAnEarlierRowLeavesItsNeighboursAndLaterWritesWhole) {
  TRowStore store({Column("t", adVarWChar), Column("b", adVarBinary), Column("i", adInteger)});
  for (int r = 0; r < 3; ++r) {
    store.AddRow();
    store.SetText(0, QStringLiteral("row%1").arg(r));
    store.SetBytes(1, QByteArray(2, char('a' + r)));
    store.SetInt(2, r);
  }
  store.SetCell(0, 1, QStringLiteral("a longer text than before"));
  store.SetCell(1, 1, QByteArray("\0z", 2));
  store.SetCell(2, 1, QStringLiteral("42"));
  store.SetCell(0, 0, QVariant());
  // The last row keeps growing after the replacement, and a new row follows.
  store.AppendText(0, QStringLiteral("+more"));
  store.AddRow();
  store.SetText(0, QStringLiteral("row3"));
  EXPECT_TRUE(store.IsNull(0, 0));
  EXPECT_EQ(store.Text(0, 1), QStringLiteral("a longer text than before"));
  EXPECT_EQ(store.Bytes(1, 1), QByteArray("\0z", 2));
  EXPECT_EQ(store.Int(2, 1), 42);
  EXPECT_EQ(store.Text(0, 2), QStringLiteral("row2+more"));
  EXPECT_EQ(store.Bytes(1, 2), QByteArray("cc"));
  EXPECT_EQ(store.Text(0, 3), QStringLiteral("row3"));
  EXPECT_THROW(store.SetCell(2, 0, QStringLiteral("x")), EConvertError);
  EXPECT_EQ(store.Int(2, 0), 0);
}

// A forward-only set reads ahead until its spare store holds so much: the
// count follows the text and bytes written, not only the number of rows,
// and ClearRows starts it again.
TEST(RowStoreTest, HeldBytesFollowTheValuesWritten) {
  TRowStore store({Column("id", adInteger), Column("name", adVarWChar), Column("data", adVarBinary)});
  EXPECT_EQ(store.HeldBytes(), 0u);
  store.AddRow();
  store.SetInt(0, 1);
  const std::size_t fixed = store.HeldBytes();
  EXPECT_GT(fixed, 0u);
  store.SetText(1, QString(1000, u'x'));
  store.SetBytes(2, QByteArray(500, 'b'));
  EXPECT_EQ(store.HeldBytes(), fixed + 2000 + 500);
  store.AddRow();
  EXPECT_EQ(store.HeldBytes(), 2 * fixed + 2500);
  store.ClearRows();
  EXPECT_EQ(store.HeldBytes(), 0u);
}

TEST(RowStoreTest, NotANumberSortsAfterEveryNumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {nan, 2.0, nan, -1.0, 3.0, nan, 0.5};
  TRowStore rows({Column("x", adDouble)});
  for (double v : values) {
    rows.AddRow();
    rows.SetDouble(0, v);
  }
  std::vector<int> order(std::size(values));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  SortRows(order, rows, {TSortKey{0, false}});
  const double expected[] = {-1.0, 0.5, 2.0, 3.0};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(rows.Double(0, order[i]), expected[i]) << i;
  for (size_t i = std::size(expected); i < order.size(); ++i) EXPECT_TRUE(std::isnan(rows.Double(0, order[i]))) << i;
}

}  // namespace

namespace {

// A time stamp's part finer than milliseconds rides beside the cell: kept
// per row (rows without one read 0), dropped when the cell is replaced or
// the rows are cleared, and ordering two stamps of the same millisecond.
TEST(RowStoreTest, SubMillisecondsAreKeptPerRowAndDroppedWithTheirValue) {
  TRowStore rows({Column("ts", adDBTimeStamp)});
  const QDateTime stamp(QDate(2024, 1, 1), QTime(6, 30, 0, 123), Qt::UTC);
  rows.AddRow();
  rows.SetValue(0, stamp);
  rows.AddRow();
  rows.SetValue(0, stamp);
  rows.SetSubMilliseconds(0, 456000);
  rows.AddRow();
  rows.SetValue(0, stamp);
  rows.SetSubMilliseconds(0, 0);
  EXPECT_EQ(rows.SubMilliseconds(0, 0), 0);
  EXPECT_EQ(rows.SubMilliseconds(0, 1), 456000);
  EXPECT_EQ(rows.SubMilliseconds(0, 2), 0);
  EXPECT_EQ(rows.Value(0, 1).toDateTime(), stamp) << "the value itself keeps its milliseconds";
  EXPECT_LT(rows.Compare(0, 0, 1), 0);
  EXPECT_GT(rows.Compare(0, 1, 2), 0);
  rows.SetCell(0, 1, stamp);
  EXPECT_EQ(rows.SubMilliseconds(0, 1), 0) << "a value set is what was given";
  rows.SetSubMilliseconds(0, 7);
  rows.ClearRows();
  rows.AddRow();
  EXPECT_EQ(rows.SubMilliseconds(0, 0), 0);
}

}  // namespace
