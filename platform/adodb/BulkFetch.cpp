#include "BulkFetch.h"

#include "DataSet.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <langinfo.h>

namespace odbc {

namespace {

// Text buffers hold this many characters at most: enough for the names,
// codes and descriptions most columns hold, small enough that a block of
// rows stays in the cache. A longer value is read again with SQLGetData.
constexpr SQLLEN kMaxChars = 255;
constexpr SQLLEN kMaxBytes = 512;
// Bytes per character of a narrow text buffer that holds UTF-8: the size of
// the wide one, so a text of accented letters still fits.
constexpr SQLLEN kUtf8BytesPerChar = 2;
// Bytes of bound cells per block, and the most rows a block takes.
constexpr SQLLEN kBlockBytes = 512 * 1024;
constexpr SQLULEN kMaxBlockRows = 1024;
// Bytes of a narrow date or time stamp buffer: "yyyy-mm-dd hh:mm:ss" and
// room to spare; anything longer is no plain stamp and goes to the driver.
constexpr SQLLEN kStampChars = 32;
// The state of a value that did not fit its buffer: that is expected here
// and no message for the caller.
const QString kTruncated = QStringLiteral("01004");

bool IsCharacterType(SQLSMALLINT aType) {
  switch (aType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return true;
    default:
      return false;
  }
}

// Characters of the buffer of a text column, without the terminator.
SQLLEN TextChars(const TFetchColumn& aFetch, const TColumnDef& aColumn) {
  const SQLLEN size = aColumn.Size;
  if (IsCharacterType(aFetch.SqlType)) return size > 0 ? std::min(size, kMaxChars) : kMaxChars;
  // Decimals and the rest come as text too: digits, sign, point and a
  // leading zero; a GUID is 38 characters with its braces.
  return std::clamp<SQLLEN>(size + 3, 40, kMaxChars);
}

std::atomic<bool> gBlocksAllowed{true};

// The file name the driver reports for itself; empty when it does not.
QByteArray DriverName(SQLHDBC aDbc) {
  SQLCHAR name[64] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoA(aDbc, SQL_DRIVER_NAME, name, sizeof name, &length))) return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(name));
}

// Whether text taken narrow (SQL_C_CHAR) in this process is UTF-8: the
// codeset of the locale's character classes, which psqlODBC's Unicode
// driver converts narrow text into when it differs from the server's UTF-8.
bool ProcessTextIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

TBulkFetch::TNarrow TBulkFetch::NarrowFormOf(SQLHDBC aDbc) {
  const QByteArray driver = DriverName(aDbc);
  // The SQLite driver keeps text as UTF-8 and converts it to UTF-16 through
  // a string of its own per value; its narrow form is the stored bytes,
  // which need not be UTF-8 at all. Bound narrow, a plain ASCII value (most
  // of them) skips that conversion; any other is read again as UTF-16, so
  // the text is exactly what the wide read gives, invalid bytes and all.
  // SQLite keeps dates as text too.
  if (driver.startsWith("sqlite3odbc") || driver.startsWith("libsqlite3odbc"))
    return {.Text = true, .Stamps = true, .Utf8 = false};
  // psqlODBC's Unicode driver receives every value as the server's text in
  // UTF-8 and turns it into UTF-16 in two passes over each value (counting,
  // then converting): a tenth of its work on a wide result. Taken narrow,
  // text, decimals and the like come as the server's bytes, unchanged
  // while the process's own text is UTF-8 (otherwise the driver converts
  // them to the locale's codeset, which may not hold every character); the
  // server's UTF-8 is always valid, and it is decoded here. Dates stay
  // structs: the driver parses them whatever form they are taken in.
  if (driver.startsWith("psqlodbcw") && ProcessTextIsUtf8()) return {.Text = true, .Stamps = false, .Utf8 = true};
  return {};
}

bool TBulkFetch::Supported(TStatement& aStatement) {
  if (!gBlocksAllowed) return false;
  SQLUINTEGER extensions = 0;
  const SQLRETURN r = SQLGetInfo(aStatement.Connection().Dbc, SQL_GETDATA_EXTENSIONS, &extensions,
                                 sizeof extensions, nullptr);
  return SQL_SUCCEEDED(r) && (extensions & SQL_GD_BOUND) != 0;
}

TBulkFetch::TBulkFetch(TStatement& aStatement, const std::vector<TFetchColumn>& aFetch,
                       const std::vector<TColumnDef>& aColumns)
    : mStatement(aStatement), mFetch(aFetch), mBound(aFetch.size()) {
  const SQLHSTMT h = aStatement.Handle();
  mNarrow = NarrowFormOf(aStatement.Connection().Dbc);
  SQLLEN rowBytes = 0;
  for (size_t i = 0; i < aFetch.size(); ++i) {
    TBound& bound = mBound[i];
    switch (aFetch[i].Kind) {
      case TCellKind::Int64: bound.CType = SQL_C_SBIGINT; bound.Width = sizeof(SQLBIGINT); break;
      case TCellKind::Bool: bound.CType = SQL_C_BIT; bound.Width = sizeof(SQLCHAR); break;
      case TCellKind::Double: bound.CType = SQL_C_DOUBLE; bound.Width = sizeof(SQLDOUBLE); break;
      case TCellKind::Date:
        if (mNarrow.Stamps) {
          bound.CType = SQL_C_CHAR;
          bound.Width = kStampChars;
          break;
        }
        bound.CType = SQL_C_TYPE_DATE;
        bound.Width = sizeof(SQL_DATE_STRUCT);
        break;
      case TCellKind::Time: bound.CType = SQL_C_TYPE_TIME; bound.Width = sizeof(SQL_TIME_STRUCT); break;
      case TCellKind::DateTime:
        if (mNarrow.Stamps) {
          bound.CType = SQL_C_CHAR;
          bound.Width = kStampChars;
          break;
        }
        bound.CType = SQL_C_TYPE_TIMESTAMP;
        bound.Width = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
      case TCellKind::Text:
        if (mNarrow.Text && !aFetch[i].Guid) {
          bound.CType = SQL_C_CHAR;
          bound.Width = TextChars(aFetch[i], aColumns[i]) * (mNarrow.Utf8 ? kUtf8BytesPerChar : 1) + 1;
        } else {
          bound.CType = SQL_C_WCHAR;
          bound.Width = (TextChars(aFetch[i], aColumns[i]) + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
        }
        break;
      case TCellKind::Bytes: {
        const SQLLEN size = aColumns[i].Size;
        bound.CType = SQL_C_BINARY;
        bound.Width = size > 0 ? std::min(size, kMaxBytes) : kMaxBytes;
        break;
      }
    }
    // No padding: with column-wise binding a driver steps through the cells
    // of a fixed-size type by the type's own size, whatever the buffer
    // length says. The cells are read with memcpy, so alignment is no matter.
    rowBytes += bound.Width + static_cast<SQLLEN>(sizeof(SQLLEN));
  }

  // A driver that cannot read a bound column of a block's row again
  // (SQL_GD_BLOCK) gets one row per block, where no positioning is needed.
  SQLUINTEGER extensions = 0;
  SQLGetInfo(aStatement.Connection().Dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr);
  SQLULEN wanted = 1;
  if ((extensions & SQL_GD_BLOCK) != 0)
    wanted = std::clamp<SQLULEN>(static_cast<SQLULEN>(kBlockBytes / std::max<SQLLEN>(rowBytes, 1)), 1, kMaxBlockRows);
  try {
    if (wanted > 1) {
      const SQLRETURN r = SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted), 0);
      if (SQL_SUCCEEDED(r)) {
        // A driver may settle on another size ("option value changed").
        SQLULEN granted = 1;
        if (SQL_SUCCEEDED(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)))
          mBlockSize = std::max<SQLULEN>(granted, 1);
      } else {
        (void)ReadDiagnostics(SQL_HANDLE_STMT, h);
      }
    }
    mStatus.assign(mBlockSize, SQL_ROW_NOROW);
    aStatement.Check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, mStatus.data(), 0),
                     QStringLiteral("SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR)"));
    aStatement.Check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &mFetched, 0),
                     QStringLiteral("SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR)"));
    for (size_t i = 0; i < mBound.size(); ++i) {
      TBound& bound = mBound[i];
      // Left as it comes: the driver writes every cell of a fetched row
      // that is not null, and only those are read. Half a megabyte zeroed
      // for every query, most of it for rows a small result never has,
      // was most of the cost of a one-row query.
      bound.Cells = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bound.Width) * mBlockSize);
      bound.Indicators.assign(mBlockSize, SQL_NULL_DATA);
      aStatement.Check(SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), bound.CType, bound.Cells.get(),
                                  bound.Width, bound.Indicators.data()),
                       QStringLiteral("SQLBindCol"));
    }
  } catch (...) {
    Unbind();
    throw;
  }
}

TBulkFetch::~TBulkFetch() { Unbind(); }

void TBulkFetch::Unbind() {
  // The buffers go with this object: the statement must not point at them.
  const SQLHSTMT h = mStatement.Handle();
  SQLFreeStmt(h, SQL_UNBIND);
  SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
  if (mBlockSize > 1) SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
}

SQLULEN TBulkFetch::FetchBlock() {
  mFetched = 0;
  SQLRETURN r;
  {
    TActiveScope active(mStatement);
    r = SQLFetch(mStatement.Handle());
  }
  if (r == SQL_NO_DATA) return 0;
  if (r == SQL_SUCCESS_WITH_INFO) {
    const SQLULEN rows = std::min(mFetched, mBlockSize);
    for (SQLULEN row = 0; row < rows; ++row)
      if (mStatus[row] == SQL_ROW_ERROR) mStatement.Connection().Raise(SQL_HANDLE_STMT, mStatement.Handle(), SQL_ERROR, QStringLiteral("SQLFetch"));
    ReportInfo();
  } else if (r != SQL_SUCCESS) {
    mStatement.Check(r, QStringLiteral("SQLFetch"));
  }
  mPositioned = 0;
  return std::min(mFetched, mBlockSize);
}

void TBulkFetch::ReportInfo() {
  TADOErrors messages = ReadDiagnostics(SQL_HANDLE_STMT, mStatement.Handle());
  messages.erase(std::remove_if(messages.begin(), messages.end(),
                                [](const TADOError& aError) { return aError.SQLState == kTruncated; }),
                 messages.end());
  if (messages.isEmpty()) return;
  TADOConnection::Impl& connection = mStatement.Connection();
  if (TADOConnection::Impl::TAsyncOutcome* deferred = connection.Deferred())
    deferred->InfoMessages.push_back(std::move(messages));
  else if (connection.Self.OnInfoMessage)
    connection.Self.OnInfoMessage(connection.Self, messages);
}

bool TBulkFetch::Cut(const TBound& aBound, SQLULEN aRow) const {
  const SQLLEN indicator = aBound.Indicators[aRow];
  if (indicator == SQL_NO_TOTAL) return true;
  if (aBound.CType == SQL_C_WCHAR) return indicator > aBound.Width - static_cast<SQLLEN>(sizeof(SQLWCHAR));
  if (aBound.CType == SQL_C_CHAR) return indicator > aBound.Width - 1;
  if (aBound.CType == SQL_C_BINARY) return indicator > aBound.Width;
  return false;
}

namespace {

// Two or four digits at aText; -1 when one is no digit.
int Digits(const char* aText, int aCount) {
  int value = 0;
  for (int k = 0; k < aCount; ++k) {
    if (aText[k] < '0' || aText[k] > '9') return -1;
    value = value * 10 + (aText[k] - '0');
  }
  return value;
}

// SQLite keeps dates as text, and its driver parses each into a struct
// through a general reader of many forms. The plain forms its own date
// functions write, "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss" with every field in
// range, are read here; false for any other text, which the driver reads.
bool PlainStamp(const char* aText, SQLLEN aLength, bool aTime, SQL_TIMESTAMP_STRUCT& aValue) {
  if (aLength != (aTime ? 19 : 10) || aText[4] != '-' || aText[7] != '-') return false;
  const int year = Digits(aText, 4), month = Digits(aText + 5, 2), day = Digits(aText + 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  aValue = SQL_TIMESTAMP_STRUCT{};
  aValue.year = static_cast<SQLSMALLINT>(year);
  aValue.month = static_cast<SQLUSMALLINT>(month);
  aValue.day = static_cast<SQLUSMALLINT>(day);
  if (!aTime) return true;
  if (aText[10] != ' ' || aText[13] != ':' || aText[16] != ':') return false;
  const int hour = Digits(aText + 11, 2), minute = Digits(aText + 14, 2), second = Digits(aText + 17, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  aValue.hour = static_cast<SQLUSMALLINT>(hour);
  aValue.minute = static_cast<SQLUSMALLINT>(minute);
  aValue.second = static_cast<SQLUSMALLINT>(second);
  return true;
}

// A fixed-size value of the current row with SQLGetData; false for NULL.
template <typename T>
bool ReadAgain(TStatement& aStatement, SQLUSMALLINT aColumn, SQLSMALLINT aCType, T& aValue) {
  SQLLEN indicator = 0;
  const SQLRETURN r = SQLGetData(aStatement.Handle(), aColumn, aCType, &aValue, sizeof(T), &indicator);
  if (!SQL_SUCCEEDED(r)) aStatement.Check(r, QStringLiteral("SQLGetData"));
  return indicator != SQL_NULL_DATA;
}

}  // namespace

bool TBulkFetch::StoreNarrow(const TBound& aBound, SQLULEN aRow, TRowStore& aStore, int aColumn) const {
  const SQLLEN length = aBound.Indicators[aRow];
  if (length < 0 || length >= aBound.Width) return false;
  const auto* bytes =
      reinterpret_cast<const unsigned char*>(aBound.Cells.get()) + static_cast<size_t>(aBound.Width) * aRow;
  // UTF-8 never takes fewer bytes than UTF-16 takes units.
  char16_t text[kMaxChars * kUtf8BytesPerChar + 1];
  SQLLEN ascii = 0;
  // Eight bytes at a time while none has its high bit set (most text).
  for (; length - ascii >= 8; ascii += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes + ascii, sizeof chunk);
    if ((chunk & 0x8080808080808080u) != 0) break;
    for (int k = 0; k < 8; ++k) text[ascii + k] = bytes[ascii + k];
  }
  for (; ascii < length && bytes[ascii] < 0x80; ++ascii) text[ascii] = bytes[ascii];
  if (ascii == length) {
    aStore.SetText(aColumn, QStringView(text, length));
    return true;
  }
  if (!mNarrow.Utf8) return false;
  // The rest from its first non-ASCII byte; a leading byte-order mark is a
  // character of the value, and a value that is no valid UTF-8 goes back
  // to the driver.
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(text + ascii),
                                            QByteArrayView(bytes + ascii, length - ascii));
  if (decoder.hasError()) return false;
  aStore.SetText(aColumn, QStringView(text, reinterpret_cast<const char16_t*>(end) - text));
  return true;
}

void TBulkFetch::Position(SQLULEN aRow) {
  if (mBlockSize == 1 || mPositioned == aRow + 1) return;
  const SQLRETURN r = SQLSetPos(mStatement.Handle(), static_cast<SQLSETPOSIROW>(aRow + 1), SQL_POSITION,
                                SQL_LOCK_NO_CHANGE);
  mStatement.Check(r, QStringLiteral("SQLSetPos"));
  mPositioned = aRow + 1;
}

void TBulkFetch::StoreRow(SQLULEN aRow, TRowStore& aStore) {
  aStore.AddRow();
  for (size_t i = 0; i < mBound.size(); ++i) {
    const TBound& bound = mBound[i];
    if (bound.Indicators[aRow] == SQL_NULL_DATA) continue;
    const int c = static_cast<int>(i);
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    const char* cell = bound.Cells.get() + static_cast<size_t>(bound.Width) * aRow;
    auto value = [cell]<typename T>(T& aValue) { std::memcpy(&aValue, cell, sizeof aValue); };
    switch (mFetch[i].Kind) {
      case TCellKind::Int64: {
        SQLBIGINT v = 0;
        value(v);
        aStore.SetInt(c, v);
        break;
      }
      case TCellKind::Bool: aStore.SetInt(c, *cell != 0); break;
      case TCellKind::Double: {
        SQLDOUBLE v = 0;
        value(v);
        aStore.SetDouble(c, v);
        break;
      }
      case TCellKind::Date: {
        SQL_DATE_STRUCT v{};
        if (bound.CType == SQL_C_CHAR) {
          SQL_TIMESTAMP_STRUCT stamp{};
          if (PlainStamp(cell, bound.Indicators[aRow], false, stamp)) {
            v = {stamp.year, stamp.month, stamp.day};
          } else {
            Position(aRow);
            if (!ReadAgain(mStatement, column, SQL_C_TYPE_DATE, v)) break;
          }
        } else {
          value(v);
        }
        StoreDate(aStore, c, v);
        break;
      }
      case TCellKind::Time: {
        SQL_TIME_STRUCT v{};
        value(v);
        StoreTime(aStore, c, v);
        break;
      }
      case TCellKind::DateTime: {
        SQL_TIMESTAMP_STRUCT v{};
        if (bound.CType == SQL_C_CHAR) {
          if (!PlainStamp(cell, bound.Indicators[aRow], true, v)) {
            Position(aRow);
            if (!ReadAgain(mStatement, column, SQL_C_TYPE_TIMESTAMP, v)) break;
          }
        } else {
          value(v);
        }
        StoreTimeStamp(aStore, c, v);
        break;
      }
      case TCellKind::Text: {
        if (bound.CType == SQL_C_CHAR) {
          if (!Cut(bound, aRow) && StoreNarrow(bound, aRow, aStore, c)) break;
          Position(aRow);
          ReadText(mStatement, column, aStore, c);
          break;
        }
        if (Cut(bound, aRow)) {
          Position(aRow);
          if (!mFetch[i].Guid) {
            ReadText(mStatement, column, aStore, c);
            break;
          }
          QString text;
          QByteArray unused;
          if (ReadLong(mStatement, column, true, text, unused)) StoreGuid(aStore, c, std::move(text));
          break;
        }
        const QStringView text(reinterpret_cast<const char16_t*>(cell),
                               bound.Indicators[aRow] / static_cast<SQLLEN>(sizeof(SQLWCHAR)));
        if (mFetch[i].Guid) StoreGuid(aStore, c, text.toString());
        else aStore.SetText(c, text);
        break;
      }
      case TCellKind::Bytes: {
        if (Cut(bound, aRow)) {
          Position(aRow);
          QString unused;
          QByteArray bytes;
          if (ReadLong(mStatement, column, false, unused, bytes)) aStore.SetBytes(c, bytes);
          break;
        }
        aStore.SetBytes(c, QByteArrayView(cell, bound.Indicators[aRow]));
        break;
      }
    }
    if (mFetch[i].DecimalPoint != 0) RestoreDecimalPoint(aStore, c, mFetch[i].DecimalPoint);
  }
}

}  // namespace odbc

void SetBlockFetchForTesting(bool aAllowed) { odbc::gBlocksAllowed = aAllowed; }
