#pragma once

// Private to platform/adodb, like OdbcPrivate.h.

#include "OdbcPrivate.h"

#include <memory>
#include <vector>

namespace odbc {

// Fetches a result set a block of rows at a time: every column is bound
// with SQLBindCol to an array of one cell per row of the block
// (SQL_ATTR_ROW_ARRAY_SIZE), so the driver fills a whole block in one
// SQLFetch instead of one SQLGetData call per cell. Text is bound in a
// buffer sized to the column (up to a few hundred characters); a value
// longer than its buffer is read again, whole, with SQLGetData on its row,
// so nothing is ever cut. Unbinds the statement when it goes.
class TBulkFetch {
public:
  // False when the driver cannot read a bound column again with SQLGetData
  // (SQL_GD_BOUND); the caller then fetches row by row.
  static bool Supported(TStatement& aStatement);

  TBulkFetch(TStatement& aStatement, const std::vector<TFetchColumn>& aFetch,
             const std::vector<TColumnDef>& aColumns);
  ~TBulkFetch();
  TBulkFetch(const TBulkFetch&) = delete;
  TBulkFetch& operator=(const TBulkFetch&) = delete;

  // Fetches the next block; the number of its rows, 0 at the end.
  SQLULEN FetchBlock();
  // Appends row aRow (0-based) of the block to aStore.
  void StoreRow(SQLULEN aRow, TRowStore& aStore);
  // Rows per block (1 when the driver reads no data from a block).
  SQLULEN BlockSize() const { return mBlockSize; }

  // Which cells of a driver are bound as narrow text (SQL_C_CHAR), because
  // the driver hands them so more cheaply than as UTF-16 or structs.
  struct TNarrow {
    bool Text = false;    // text, decimals and the like (not GUIDs)
    bool Stamps = false;  // dates and time stamps, parsed here in their plain forms
    // Narrow text is always UTF-8 and decoded here; otherwise only a plain
    // ASCII value is taken and any other is read again as UTF-16.
    bool Utf8 = false;
  };
  static TNarrow NarrowFormOf(SQLHDBC aDbc);

private:
  struct TBound {
    SQLSMALLINT CType = 0;  // SQL_C_CHAR for the narrow forms of TNarrow
    SQLLEN Width = 0;  // bytes per cell
    std::unique_ptr<char[]> Cells;  // Width bytes a row
    std::vector<SQLLEN> Indicators;
  };

  // True when the cell of aRow did not fit its buffer.
  bool Cut(const TBound& aBound, SQLULEN aRow) const;
  // Stores a narrow text cell of aRow when it is plain ASCII (the same text
  // in any form) or, with mNarrow.Utf8, valid UTF-8; false for anything
  // else, which is read again as UTF-16.
  bool StoreNarrow(const TBound& aBound, SQLULEN aRow, TRowStore& aStore, int aColumn) const;
  // Puts the cursor on aRow of the block, for SQLGetData.
  void Position(SQLULEN aRow);
  void ReportInfo();
  void Unbind();

  TStatement& mStatement;
  const std::vector<TFetchColumn>& mFetch;
  std::vector<TBound> mBound;
  TNarrow mNarrow;
  SQLULEN mBlockSize = 1;
  SQLULEN mFetched = 0;
  std::vector<SQLUSMALLINT> mStatus;
  SQLULEN mPositioned = 0;  // the row the cursor is on, 1-based; 0 for the block's start
};

}  // namespace odbc
