#pragma once

#include <platform/adodb/DataTypes.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The rows of a client-side record set, held column by column: one typed
// vector per column plus a null flag per cell, so a million rows cost what
// their values cost and no QVariant per cell. Text and bytes of a column
// live in large blocks that never move once written (no reallocation copies
// as the store grows); a cell costs its characters plus its place and length.
//
// Dates, times and time stamps are milliseconds on the run-time library's
// time line (DateTimeToMSecs: 0 is 30 December 1899 00:00); a time is the
// milliseconds of its day. A time stamp's finer part (a server's
// microseconds) is kept apart as nanoseconds beyond those milliseconds
// (SubMilliseconds), so that what sorts, shows and edits by milliseconds
// stays as it is and an export can still write the value exactly. Decimals
// are their exact text.

// How a column's cells are held.
enum class TCellKind : std::uint8_t { Int64, Double, Text, Bytes, Bool, Date, Time, DateTime };

struct TColumnDef {
  QString Name;
  DataTypeEnum Type = adEmpty;  // the ADO type the field reports
  TCellKind Kind = TCellKind::Text;
  int Size = 0;        // defined size: characters or bytes; 0 when unknown
  int Precision = 0;   // digits of numeric columns
  int Scale = 0;       // digits after the point of exact numerics
  int Attributes = 0;  // FieldAttributeEnum flags
  // Where a query's column comes from, as the driver tells it (empty when
  // it cannot): the base table with its schema and catalog, and the
  // column's own name there.
  QString BaseCatalog, BaseSchema, BaseTable, BaseColumn;
  // The driver's own name of the type ("timestamptz", "bytea"); empty when
  // it gives none.
  QString TypeName;
};

// The storage kind of an ADO type (decimals are Text).
TCellKind CellKindOfAdoType(int aAdoType);

class TRowStore {
public:
  TRowStore() = default;
  explicit TRowStore(std::vector<TColumnDef> aColumns);

  int ColumnCount() const { return static_cast<int>(mColumns.size()); }
  int RowCount() const { return mRowCount; }
  const TColumnDef& Column(int aColumn) const { return mColumns[static_cast<size_t>(aColumn)]; }
  const std::vector<TColumnDef>& Columns() const { return mColumns; }

  // Appends a row of NULLs; the setters fill the last row.
  void AddRow();
  void Reserve(int aRows);
  void SetInt(int aColumn, std::int64_t aValue);  // Int64, Bool, Date, Time, DateTime
  void SetDouble(int aColumn, double aValue);
  // Text and bytes replace what the last row's cell held.
  void SetText(int aColumn, QStringView aValue);
  // Appends to the last row's text (for values read in chunks).
  void AppendText(int aColumn, QStringView aValue);
  void SetBytes(int aColumn, QByteArrayView aValue);
  // The last row's nanoseconds beyond the milliseconds of a Date, Time or
  // DateTime cell (0..999999); SetInt, SetValue and SetCell leave 0.
  void SetSubMilliseconds(int aColumn, std::int32_t aNanoseconds);
  // Converts aValue to the column's kind; a null or invalid QVariant leaves
  // NULL. Raises EConvertError when it does not convert.
  void SetValue(int aColumn, const QVariant& aValue);
  // Replaces any row's cell (the setters above write only the last row):
  // converts as SetValue, and a null or invalid QVariant makes it NULL.
  // The old text or bytes stay unused in their block until ClearRows.
  void SetCell(int aColumn, int aRow, const QVariant& aValue);
  // Drops every row (the columns and the memory they had stay).
  void ClearRows();
  // About the memory the rows take: text and bytes as written (with what
  // replaced cells left behind), plus a fixed-size value and a null flag
  // per cell.
  std::size_t HeldBytes() const;

  bool IsNull(int aColumn, int aRow) const { return Data(aColumn).Nulls[static_cast<size_t>(aRow)] != 0; }
  std::int64_t Int(int aColumn, int aRow) const { return Data(aColumn).Ints[static_cast<size_t>(aRow)]; }
  double Double(int aColumn, int aRow) const { return Data(aColumn).Doubles[static_cast<size_t>(aRow)]; }
  // Valid until the store changes.
  QStringView TextView(int aColumn, int aRow) const;
  QString Text(int aColumn, int aRow) const { return TextView(aColumn, aRow).toString(); }
  QByteArray Bytes(int aColumn, int aRow) const;
  // 0..999999; 0 for every cell that was given none.
  std::int32_t SubMilliseconds(int aColumn, int aRow) const {
    const std::vector<std::int32_t>& sub = Data(aColumn).SubMillis;
    return static_cast<size_t>(aRow) < sub.size() ? sub[static_cast<size_t>(aRow)] : 0;
  }

  // The cell as a QVariant: qlonglong, double, QString, QByteArray, bool,
  // QDate, QTime, or QDateTime (the stored wall-clock time, in Qt::UTC so
  // that no daylight-saving gap moves it); a null QVariant for NULL.
  QVariant Value(int aColumn, int aRow) const;

  // <0, 0, >0 ordering two cells of a column: NULL first, numbers and
  // decimals by value, text ignoring case, bytes by content.
  int Compare(int aColumn, int aRowA, int aRowB) const;

private:
  // Cells of one text or bytes column, appended in row order: only the last
  // cell grows, and it is always the last thing in the last block.
  template <typename TChar>
  struct TArena {
    // Blocks start small (a rowset of a few rows stays small) and double up
    // to kBlock units; a cell larger than that gets a block of its own.
    static constexpr std::size_t kFirstBlock = 4096;
    static constexpr std::size_t kBlock = std::size_t(1) << 20;
    std::vector<std::vector<TChar>> Blocks;  // each filled within its reserved capacity
    std::vector<std::uint64_t> Starts;       // per row: block << 32 | offset
    std::vector<std::uint32_t> Lengths;      // per row, in units

    void AddCell();
    // Points aRow at a copy of aData in a block of its own at the end; the
    // last row's cell, when it is not aRow, stays where it is.
    void Place(int aRow, const TChar* aData, std::size_t aCount);
    // Replaces (aReplace) or extends the last cell.
    void Write(const TChar* aData, std::size_t aCount, bool aReplace);
    const TChar* Data(int aRow) const;
    void Clear();
    std::size_t Units() const;
  };

  struct TColumnData {
    std::vector<std::uint8_t> Nulls;
    std::vector<std::int64_t> Ints;
    std::vector<double> Doubles;
    // Filled only up to the last row given a non-zero part: a column
    // without one costs nothing.
    std::vector<std::int32_t> SubMillis;
    TArena<char16_t> Chars;  // Text
    TArena<char> Blob;       // Bytes
  };
  const TColumnData& Data(int aColumn) const { return mData[static_cast<size_t>(aColumn)]; }
  TColumnData& Last(int aColumn);

  std::vector<TColumnDef> mColumns;
  std::vector<TColumnData> mData;
  int mRowCount = 0;
};

// <0, 0, >0 ordering two decimal texts ("-12.50", "3", "NaN" above all) by
// value.
int CompareDecimalText(QStringView aA, QStringView aB);
