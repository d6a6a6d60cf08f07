// The workbench hands the user's sort and filter texts straight to the
// record set; these tests pin what the texts select and in which order, on
// a small store of the kinds a result holds (text, decimal text, integer,
// date, NULLs).

#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/RecordFilter.h>

#include <platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The cell kind is derived from the ADO type, so each column gets the kind its type maps to rather
// than one set by hand.
TColumnDef Column(const char* aName, DataTypeEnum aType) {
  TColumnDef column;
  column.Name = QString::fromLatin1(aName);
  column.Type = aType;
  column.Kind = CellKindOfAdoType(aType);
  return column;
}

// Rows: 0 bob 12.50 3 2024-01-02 / 1 Alice 9.9 NULL 2024-03-01 /
// 2 carl NULL 7 2023-12-31 / 3 NULL 100 3 NULL / 4 Bob -2 1 2024-01-02
TRowStore Sample() {
  TRowStore rows({Column("Name", adVarWChar), Column("Amount", adNumeric), Column("Qty", adInteger),
                  Column("Day", adDBDate)});
  struct Row {
    QVariant Name, Amount, Qty, Day;
  };
  const Row data[] = {
      {"bob", "12.50", 3, QDate(2024, 1, 2)},
      {"Alice", "9.9", QVariant(), QDate(2024, 3, 1)},
      {"carl", QVariant(), 7, QDate(2023, 12, 31)},
      {QVariant(), "100", 3, QVariant()},
      {"Bob", "-2", 1, QDate(2024, 1, 2)},
  };
  // SetValue takes only a column: each write lands in the row AddRow has just appended.
  for (const Row& r : data) {
    rows.AddRow();
    rows.SetValue(0, r.Name);
    rows.SetValue(1, r.Amount);
    rows.SetValue(2, r.Qty);
    rows.SetValue(3, r.Day);
  }
  return rows;
}

// Starts from the identity order 0..n-1 and lets SortRows rearrange these row indices in place by
// the parsed keys.
std::vector<int> Sorted(const TRowStore& aRows, const QString& aSort) {
  std::vector<int> order(static_cast<size_t>(aRows.RowCount()));
  std::iota(order.begin(), order.end(), 0);
  SortRows(order, aRows, ParseSortText(aSort, aRows));
  return order;
}

TEST(RecordFilterTest, SortsByKindNullsFirstAndKeepsTiesInOrder) {
  const TRowStore rows = Sample();
  // Traced: row 3's NULL name comes first, then Alice, bob and Bob (equal without case, so rows 0
  // and 4 keep their order), then carl.
  EXPECT_EQ(Sorted(rows, QStringLiteral("Name")), (std::vector<int>{3, 1, 0, 4, 2}));
  // Descending puts 100, 12.50, 9.9, -2 and the NULL of row 2 last; "amount" finds "Amount"
  // regardless of case.
  EXPECT_EQ(Sorted(rows, QStringLiteral("amount DESC")), (std::vector<int>{3, 0, 1, 4, 2}));
  // Qty NULL (row 1), then 1 (row 4), then the two 3s split by Day descending with row 0's date
  // before row 3's NULL, then 7 (row 2).
  EXPECT_EQ(Sorted(rows, QStringLiteral("[Qty] ASC, Day DESC")), (std::vector<int>{1, 4, 0, 3, 2}));
  // An empty sort text leaves the order untouched; an unknown column name throws.
  EXPECT_EQ(Sorted(rows, QString()), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_THROW(Sorted(rows, QStringLiteral("Nope")), EADOError);
}

TEST(RecordFilterTest, DecimalTextComparesByValue) {
  // By value "9.9" is below "12.50", though as text "9" is above "1"; extra zeros and the sign of
  // zero do not count, and "NaN" compares above "1e9".
  EXPECT_LT(CompareDecimalText(QStringLiteral("9.9"), QStringLiteral("12.50")), 0);
  EXPECT_EQ(CompareDecimalText(QStringLiteral("12.50"), QStringLiteral("012.5")), 0);
  EXPECT_LT(CompareDecimalText(QStringLiteral("-3"), QStringLiteral("-2.5")), 0);
  EXPECT_EQ(CompareDecimalText(QStringLiteral("-0.0"), QStringLiteral("0")), 0);
  EXPECT_GT(CompareDecimalText(QStringLiteral("NaN"), QStringLiteral("1e9")), 0);
}

struct FilterCase {
  const char16_t* Filter;
  std::vector<int> Rows;
};

TEST(RecordFilterTest, SelectsTheRowsAFilterNames) {
  const TRowStore rows = Sample();
  // Traced: text equality ignores case (BOB takes rows 0 and 4); a NULL Name satisfies neither =
  // nor <>, so row 3 drops out of "<> 'bob'"; "*" and "%" both act as LIKE wildcards; "= NULL"
  // picks NULL cells; a doubled quote reads as one.
  const FilterCase cases[] = {
      {u"Name = 'BOB'", {0, 4}},
      {u"Name <> 'bob'", {1, 2}},
      {u"Amount > 10", {0, 3}},
      {u"Amount >= 9.9 AND Amount < 100", {0, 1}},
      {u"Qty = 3 OR Qty = 7", {0, 2, 3}},
      {u"(Qty = 3 OR Qty = 1) AND Name LIKE 'b*'", {0, 4}},
      {u"Name LIKE '%l%'", {1, 2}},
      {u"Qty = NULL", {1}},
      {u"Name <> NULL AND Day = #2024-01-02#", {0, 4}},
      {u"Day < #2024-01-01#", {2}},
      {u"Name = 'it''s'", {}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Filter).toStdString());
    const auto filter = TRecordFilter::Parse(QString::fromUtf16(c.Filter), rows);
    std::vector<int> accepted;
    for (int r = 0; r < rows.RowCount(); ++r)
      if (filter->Accept(rows, r)) accepted.push_back(r);
    EXPECT_EQ(accepted, c.Rows);
  }
}

// A number with a signed exponent is one token; split, "1e-5" read as "1e"
// and "-5" and the filter was refused.
TEST(RecordFilterTest, ReadsExponentsAsOneNumber) {
  const TRowStore rows = Sample();
  // Traced: 1e-5 and -12.5e-1 (-1.25) lie below every amount but -2 and the NULL; 2.5E+3 is 2500
  // and -1E1 is -10, taking all four non-NULL amounts; 5E0 is 5, so only Qty 7 passes.
  const FilterCase cases[] = {
      {u"Amount > 1e-5", {0, 1, 3}},
      {u"Amount < 2.5E+3 AND Amount > -1E1", {0, 1, 3, 4}},
      {u"Qty > 5E0", {2}},
      {u"Amount > -12.5e-1", {0, 1, 3}},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Filter).toStdString());
    const auto filter = TRecordFilter::Parse(QString::fromUtf16(c.Filter), rows);
    std::vector<int> accepted;
    for (int r = 0; r < rows.RowCount(); ++r)
      if (filter->Accept(rows, r)) accepted.push_back(r);
    EXPECT_EQ(accepted, c.Rows);
  }
}

TEST(RecordFilterTest, RefusesFiltersItCannotRead) {
  const TRowStore rows = Sample();
  // Each text fails for its own reason: unknown column, missing operand, unclosed quote, LIKE on
  // an integer, text against an integer, NULL with an ordering operator, unclosed parenthesis, two
  // conditions with no AND or OR, unreadable date.
  for (const char16_t* text : {u"Nope = 1", u"Name = ", u"Name = 'open", u"Qty LIKE '1*'", u"Qty > 'x'",
                               u"Qty < NULL", u"(Qty = 1", u"Qty = 1 Qty = 2", u"Day = #not a date#"}) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    EXPECT_THROW(TRecordFilter::Parse(QString::fromUtf16(text), rows), EADOError);
  }
}

}  // namespace
