// Design note: states of a TADODataSet.
//
//   closed --Open--> client side: every row in Rows, the statement freed
//                          (kept prepared for the next Open while Prepared)
//                --Open--> server side: Server holds the statement; Rows
//                          holds the rows last fetched (blocks of them, or
//                          single rows where the driver cannot fetch
//                          blocks), Pos indexes them; while the caller walks
//                          Rows, ReadAhead may fill Spare with the next
//                          rows on its worker, and ServerNext swaps them in
//   open --Close--> closed
//
// Client side, the visible records are View: the store rows that pass the
// filter text (while Filtered), in sort order. Pos indexes View (-1: no
// record). Moving skips records OnFilterRecord refuses (while Filtered);
// RecordCount is View's size, so it counts those. Eof and Bof follow the
// run-time library's data sets: First sets Bof, Last sets Eof, a Next past
// the last record sets Eof and leaves the last record current.
//
// Fields are made at Open as soon as the result is described, before the
// rows arrive, and read the row store directly, so the fetch events can use
// them; FieldIndex maps each field name (lower case) to the first field of
// that name. Close moves them to ClosedFields, where they raise until the
// next Close frees them.

#include "DataSet.h"

#include "BulkFetch.h"
#include "OdbcPrivate.h"
#include "ReadAhead.h"
#include "RecordFilter.h"
#include "RowEditor.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/CompiledFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <numeric>
#include <utility>

namespace {

std::atomic<bool> gReadAheadAllowed{true};

}  // namespace

void SetReadAheadForTesting(bool aAllowed) { gReadAheadAllowed = aAllowed; }

struct TADODataSet::Impl {
  explicit Impl(TADODataSet& aSelf) : Self(aSelf) {}
  ~Impl() { Kept.Drop(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  TADODataSet& Self;
  QString Name;
  TADOConnection* Connection = nullptr;
  QString CommandText;
  TParsedSql Parsed;
  TParameters Parameters;
  bool ParamCheck = true;
  int CommandTimeout = -1;
  CursorLocationEnum CursorLocation = adUseClient;
  CursorTypeEnum CursorType = adOpenStatic;
  LockTypeEnum LockType = adLockOptimistic;
  bool Prepared = false;
  // While Prepared: the statement of the last client-side Open.
  odbc::TPreparedStatement Kept;

  bool Active = false;
  TRowStore Rows;
  std::vector<TField> Fields;  // never resized while open: callers keep references
  // The fields of the last Close, kept so that a reference held across it
  // raises a clear error rather than reading freed memory.
  std::vector<TField> ClosedFields;
  QHash<QString, int> FieldIndex;

  std::vector<int> View;
  int Pos = -1;
  bool Eof = true;
  bool Bof = true;
  QString Sort;
  QString Filter;
  bool Filtered = false;
  std::vector<TSortKey> SortKeys;
  std::unique_ptr<TRecordFilter> FilterExpr;

  std::vector<TColumnDef> FieldDefs;  // for CreateDataSet
  bool InMemory = false;             // made by CreateDataSet: Insert and Post allowed
  bool Inserting = false;
  // Edit state: the store row being edited and the values its changed
  // columns had before (column -> value).
  bool Editing = false;
  int EditRow = -1;
  std::map<int, QVariant> Originals;
  std::optional<TEditTarget> EditTarget;  // found on the first Edit after Open

  std::optional<odbc::TExecution> Server;
  // Server side, where the driver allows it: the rows come a block at a
  // time into Rows, and Pos walks the block (declared after Server: it
  // unbinds from Server's statement when it goes, before the statement).
  std::unique_ptr<odbc::TBulkFetch> ServerBlocks;
  std::vector<odbc::TFetchColumn> Fetch;
  TRowStore Spare;
  int ServerRecNo = 0;
  // The driver has reported the end of the server-side result.
  bool ResultEnded = false;
  // The rows of Rows and of Spare that were read whole.
  int ServerRows = 0;
  int SpareRows = 0;
  // A failure of a read that still brought rows: raised when they are walked.
  std::exception_ptr Failure;
  // Rows per read of a server-side result, and the memory a read may take
  // (two are held: the one walked and the one read). Each hand-over of a
  // read may wait for the scheduler to wake a thread: on a busy machine an
  // export read 4,096 rows at a time took a sixth longer than one read
  // 16,384 at a time. Memory stays flat however long the result.
  static constexpr int kReadRows = 16384;
  static constexpr std::size_t kReadBytes = std::size_t(8) << 20;
  // Reads into Spare while the caller walks Rows; declared last, so that it
  // stops before the statement and the stores it uses go.
  std::unique_ptr<odbc::TReadAhead> ReadAhead;

  QString Prefix() const { return Name.isEmpty() ? QString() : Name + QStringLiteral(": "); }
  bool ServerSide() const { return Server.has_value(); }

  void RequireActive() const {
    if (!Active) throw EADOError(Prefix() + QStringLiteral("Cannot perform this operation on a closed dataset"));
  }
  void RequireClientSide(const char* aWhat) const {
    RequireActive();
    if (ServerSide())
      throw EADOError(Prefix() + QStringLiteral("%1 needs a client-side record set").arg(QLatin1String(aWhat)));
  }

  void MakeFields() {
    Fields.clear();
    FieldIndex.clear();
    Fields.reserve(static_cast<size_t>(Rows.ColumnCount()));
    for (int c = 0; c < Rows.ColumnCount(); ++c) {
      Fields.push_back(TField(Self, c, Rows.Column(c).Name));
      const QString key = Rows.Column(c).Name.toLower();
      if (!FieldIndex.contains(key)) FieldIndex.insert(key, c);
    }
  }

  bool Accepts(int aPos) {
    if (!Filtered || !Self.OnFilterRecord) return true;
    const int saved = Pos;
    Pos = aPos;
    bool accept = true;
    Self.OnFilterRecord(Self, accept);
    Pos = saved;
    return accept;
  }

  // Positions on the first visible record at or after (aStep 1) or at or
  // before (aStep -1) aFrom; false when there is none.
  bool Seek(int aFrom, int aStep) {
    for (int p = aFrom; p >= 0 && p < static_cast<int>(View.size()); p += aStep)
      if (Accepts(p)) {
        Pos = p;
        return true;
      }
    return false;
  }

  void First() {
    Bof = true;
    Eof = !Seek(0, 1);
    if (Eof) Pos = -1;
  }

  void RebuildView() {
    View.clear();
    View.reserve(static_cast<size_t>(Rows.RowCount()));
    for (int r = 0; r < Rows.RowCount(); ++r)
      if (!Filtered || !FilterExpr || FilterExpr->Accept(Rows, r)) View.push_back(r);
    SortRows(View, Rows, SortKeys);
    First();
  }

  void Reset() {
    Active = false;
    InMemory = false;
    Inserting = false;
    Editing = false;
    EditRow = -1;
    Originals.clear();
    EditTarget.reset();
    if (ReadAhead) ReadAhead->Drop();
    ServerBlocks.reset();
    Server.reset();
    ClosedFields = std::move(Fields);
    for (TField& field : ClosedFields) field.mClosed = true;
    Fields.clear();
    FieldIndex.clear();
    Rows = TRowStore();
    Spare = TRowStore();
    View.clear();
    SortKeys.clear();
    FilterExpr.reset();
    Pos = -1;
    Eof = Bof = true;
    ServerRecNo = 0;
    ResultEnded = false;
    ServerRows = SpareRows = 0;
    Failure = nullptr;
  }

  // Applies Sort and Filter to freshly loaded rows; an invalid text raises.
  void ApplyViewSettings() {
    SortKeys = Sort.trimmed().isEmpty() ? std::vector<TSortKey>() : ParseSortText(Sort, Rows);
    FilterExpr = Filter.trimmed().isEmpty() ? nullptr : TRecordFilter::Parse(Filter, Rows);
    RebuildView();
  }

  // After each row: false when OnFetchProgress stops the fetch.
  bool Progress(TEventStatus& aStatus) {
    if (Self.OnFetchProgress && Rows.RowCount() % 1000 == 0) {
      Self.OnFetchProgress(Self, Rows.RowCount(), -1, aStatus);
      if (aStatus == TEventStatus::esCancel) return false;
    }
    return true;
  }

  // Reads every row, a block at a time where the driver allows it.
  void FetchAll(odbc::TStatement& aStatement) {
    TEventStatus status = TEventStatus::esOK;
    try {
      if (odbc::TBulkFetch::Supported(aStatement)) {
        odbc::TBulkFetch bulk(aStatement, Fetch, Rows.Columns());
        bool going = true;
        while (going)
          if (const SQLULEN rows = bulk.FetchBlock(); rows > 0) {
            for (SQLULEN row = 0; going && row < rows; ++row) {
              bulk.StoreRow(row, Rows);
              going = Progress(status);
            }
          } else {
            going = false;
          }
      } else {
        while (odbc::FetchRow(aStatement, Fetch, Rows))
          if (!Progress(status)) break;
      }
    } catch (const EADOError& error) {
      if (Self.OnFetchComplete) Self.OnFetchComplete(Self, &error, status);
      throw;
    }
    if (Self.OnFetchComplete) Self.OnFetchComplete(Self, nullptr, status);
  }

  // Clears Spare and reads the next rows of the server-side result into it:
  // whole blocks until it holds kReadRows rows or kReadBytes or the result
  // ends; true
  // when the result ended. SpareRows counts the rows read whole. A failure
  // after some blocks keeps their rows (a partial row may follow them) and
  // waits in Failure for the Next after them, as it would have come one
  // block at a time.
  bool ReadSpare() {
    Spare.ClearRows();
    SpareRows = 0;
    const int wanted = gReadAheadAllowed ? kReadRows : 1;
    try {
      while (SpareRows < wanted && Spare.HeldBytes() < kReadBytes) {
        if (ServerBlocks) {
          const SQLULEN rows = ServerBlocks->FetchBlock();
          if (rows == 0) return true;
          for (SQLULEN row = 0; row < rows; ++row) ServerBlocks->StoreRow(row, Spare);
        } else if (!odbc::FetchRow(*Server->Statement, Fetch, Spare)) {
          return true;
        }
        SpareRows = Spare.RowCount();
      }
    } catch (...) {
      if (SpareRows == 0) throw;
      Failure = std::current_exception();
    }
    return false;
  }

  // The next record of a server-side set: the next row of Rows, else the
  // next rows read (by ReadAhead, or now). At the end Rows keeps the last
  // rows, so the last record stays current.
  void ServerNext() {
    // A read of this set in flight holds the connection: no command of
    // ExecuteAsync can run meanwhile.
    if (Connection && !(ReadAhead && ReadAhead->InFlight())) Connection->WaitForAsync();
    if (Pos >= 0 && Pos + 1 < ServerRows) {
      ++Pos;
      ++ServerRecNo;
      Bof = false;
      return;
    }
    if (Failure) std::rethrow_exception(std::exchange(Failure, nullptr));
    if (ReadAhead && ReadAhead->HasRead()) {
      ReadAhead->Finish();
    } else if (ResultEnded) {
      Spare.ClearRows();
      SpareRows = 0;
    } else {
      ResultEnded = ReadSpare();
    }
    if (SpareRows > 0) {
      std::swap(Rows, Spare);
      ServerRows = SpareRows;
      Pos = 0;
      ++ServerRecNo;
      Bof = ServerRecNo == 1;
      // A result that ended (or fitted in one read) needs no worker.
      if (!ResultEnded && !Failure && gReadAheadAllowed) {
        if (!ReadAhead) ReadAhead = std::make_unique<odbc::TReadAhead>(TAdoAccess::Of(*Connection));
        ReadAhead->Start([this] { ResultEnded = ReadSpare(); });
      }
    } else {
      Eof = true;
      if (ServerRecNo == 0) Pos = -1;
    }
  }
};

void OpenDataSetOnRows(TADODataSet& aDataSet, TRowStore aRows) {
  aDataSet.Close();
  TADODataSet::Impl& d = TAdoAccess::Of(aDataSet);
  d.Rows = std::move(aRows);
  d.MakeFields();
  d.Active = true;
  try {
    d.ApplyViewSettings();
  } catch (...) {
    d.Reset();
    throw;
  }
}

TADODataSet::TADODataSet(TADOConnection* aConnection) : mImpl(std::make_unique<Impl>(*this)) {
  mImpl->Connection = aConnection;
}

TADODataSet::~TADODataSet() = default;

QString TADODataSet::Name() const { return mImpl->Name; }
void TADODataSet::SetName(const QString& aValue) { mImpl->Name = aValue; }
TADOConnection* TADODataSet::Connection() const { return mImpl->Connection; }
void TADODataSet::SetConnection(TADOConnection* aConnection) {
  if (aConnection != mImpl->Connection) {
    Close();
    mImpl->Kept.Drop();
  }
  mImpl->Connection = aConnection;
}
QString TADODataSet::CommandText() const { return mImpl->CommandText; }
// The text is parsed for parameters only while they are checked: an
// unchecked text runs as it is, and a loop of short queries spent a twentieth
// of its time parsing texts it never used.
void TADODataSet::SetCommandText(const QString& aValue) {
  mImpl->CommandText = aValue;
  mImpl->Parsed = mImpl->ParamCheck ? ParseSqlParameters(aValue) : TParsedSql();
  if (mImpl->ParamCheck) mImpl->Parameters.Refresh(mImpl->Parsed.Names);
}
bool TADODataSet::ParamCheck() const { return mImpl->ParamCheck; }
void TADODataSet::SetParamCheck(bool aValue) {
  mImpl->ParamCheck = aValue;
  if (!aValue) return;
  mImpl->Parsed = ParseSqlParameters(mImpl->CommandText);
  mImpl->Parameters.Refresh(mImpl->Parsed.Names);
}
TParameters& TADODataSet::Parameters() { return mImpl->Parameters; }
const TParameters& TADODataSet::Parameters() const { return mImpl->Parameters; }
int TADODataSet::CommandTimeout() const { return mImpl->CommandTimeout; }
void TADODataSet::SetCommandTimeout(int aSeconds) { mImpl->CommandTimeout = aSeconds; }
CursorLocationEnum TADODataSet::CursorLocation() const { return mImpl->CursorLocation; }
void TADODataSet::SetCursorLocation(CursorLocationEnum aValue) { mImpl->CursorLocation = aValue; }
CursorTypeEnum TADODataSet::CursorType() const { return mImpl->CursorType; }
void TADODataSet::SetCursorType(CursorTypeEnum aValue) { mImpl->CursorType = aValue; }
LockTypeEnum TADODataSet::LockType() const { return mImpl->LockType; }
void TADODataSet::SetLockType(LockTypeEnum aValue) { mImpl->LockType = aValue; }
bool TADODataSet::Prepared() const { return mImpl->Prepared; }
void TADODataSet::SetPrepared(bool aValue) {
  mImpl->Prepared = aValue;
  if (!aValue) mImpl->Kept.Drop();
}
bool TADODataSet::Active() const { return mImpl->Active; }

namespace {

// Fires AfterScroll when the move it guards ends normally on an open data
// set (a failed move raises past it).
class TScrollNotice {
public:
  explicit TScrollNotice(TADODataSet& aDataSet) : mDataSet(aDataSet), mExceptions(std::uncaught_exceptions()) {}
  ~TScrollNotice() noexcept(false) {
    if (std::uncaught_exceptions() == mExceptions && mDataSet.Active() && mDataSet.AfterScroll)
      mDataSet.AfterScroll(mDataSet);
  }
  TScrollNotice(const TScrollNotice&) = delete;
  TScrollNotice& operator=(const TScrollNotice&) = delete;

private:
  TADODataSet& mDataSet;
  int mExceptions;
};

}  // namespace

void TADODataSet::Open() {
  Impl& d = *mImpl;
  if (d.Active) return;
  const TScrollNotice notice(*this);
  if (!d.Connection) throw EADOError(d.Prefix() + QStringLiteral("Data set has no connection"));
  d.Connection->WaitForAsync();
  TADOConnection::Impl& connection = TAdoAccess::Of(*d.Connection);
  if (!connection.Connected) throw EADOError(d.Prefix() + QStringLiteral("Connection is not open"));
  const bool keep = d.Prepared && d.CursorLocation != adUseServer;
  odbc::TExecution execution =
      odbc::Execute(connection, d.CommandText, d.ParamCheck ? d.Parsed.OdbcText : d.CommandText,
                    &d.Parameters, d.ParamCheck ? &d.Parsed.Placeholders : nullptr, d.CommandTimeout, false,
                    d.CursorLocation == adUseServer, keep ? &d.Kept : nullptr);
  if (!execution.HasResult)
    throw EADOError(d.Prefix() + QStringLiteral("CommandText does not return a result set"));
  try {
    d.Rows = TRowStore(odbc::DescribeResult(*execution.Statement, d.Fetch));
    d.MakeFields();
    if (d.CursorLocation == adUseServer) {
      d.Spare = TRowStore(d.Rows.Columns());
      d.Server.emplace(std::move(execution));
      if (odbc::TBulkFetch::Supported(*d.Server->Statement))
        d.ServerBlocks = std::make_unique<odbc::TBulkFetch>(*d.Server->Statement, d.Fetch, d.Rows.Columns());
      d.Active = true;
      d.Eof = false;
      d.ServerNext();
      d.Bof = true;
    } else {
      // Drivers that hold the whole result tell its size: one allocation
      // per column instead of a doubling growth.
      if (execution.RecordsAffected > 0) d.Rows.Reserve(std::min(execution.RecordsAffected, 50000000));
      d.FetchAll(*execution.Statement);
      if (keep) odbc::Keep(execution, d.Kept);
      d.Active = true;
      d.ApplyViewSettings();
    }
  } catch (...) {
    d.Reset();
    throw;
  }
}

void TADODataSet::Close() { mImpl->Reset(); }

void TADODataSet::First() {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  d.RequireActive();
  if (d.ServerSide()) {
    if (d.ServerRecNo > 1)
      throw EADOError(d.Prefix() + QStringLiteral("A forward-only record set cannot move back"));
    d.Bof = true;
    return;
  }
  d.First();
}

void TADODataSet::Next() {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  d.RequireActive();
  if (d.Eof) return;
  if (d.ServerSide()) {
    d.ServerNext();
    return;
  }
  if (d.Seek(d.Pos + 1, 1)) d.Bof = false;
  else d.Eof = true;
}

void TADODataSet::Prior() {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  d.RequireClientSide("Prior");
  if (d.Pos < 0) return;
  if (d.Seek(d.Pos - 1, -1)) d.Eof = false;
  else d.Bof = true;
}

void TADODataSet::Last() {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  d.RequireClientSide("Last");
  d.Eof = true;
  d.Bof = !d.Seek(static_cast<int>(d.View.size()) - 1, -1);
  if (d.Bof) d.Pos = -1;
}

bool TADODataSet::Eof() const { return mImpl->Eof; }
bool TADODataSet::Bof() const { return mImpl->Bof; }
bool TADODataSet::IsEmpty() const { return mImpl->Pos < 0; }

int TADODataSet::RecNo() const {
  if (!mImpl->Active) return 0;
  if (mImpl->ServerSide()) return -1;
  return mImpl->Pos + 1;
}

void TADODataSet::SetRecNo(int aValue) {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  d.RequireClientSide("RecNo");
  if (aValue < 1 || aValue > static_cast<int>(d.View.size()))
    throw EADOError(d.Prefix() + QStringLiteral("Record %1 does not exist").arg(aValue));
  d.Pos = aValue - 1;
  d.Eof = d.Bof = false;
}

int TADODataSet::RecordCount() const {
  if (!mImpl->Active) return 0;
  if (mImpl->ServerSide()) return -1;
  return static_cast<int>(mImpl->View.size());
}

int TADODataSet::FieldCount() const { return static_cast<int>(mImpl->Fields.size()); }

TField& TADODataSet::Fields(int aIndex) {
  if (aIndex < 0 || aIndex >= FieldCount())
    throw EADOError(mImpl->Prefix() + QStringLiteral("Field index %1 out of range").arg(aIndex));
  return mImpl->Fields[static_cast<size_t>(aIndex)];
}

TField* TADODataSet::FindField(const QString& aName) {
  const auto found = mImpl->FieldIndex.constFind(aName.toLower());
  return found == mImpl->FieldIndex.constEnd() ? nullptr : &mImpl->Fields[static_cast<size_t>(*found)];
}

TField& TADODataSet::FieldByName(const QString& aName) {
  if (TField* field = FindField(aName)) return *field;
  throw EADOError(mImpl->Prefix() + QStringLiteral("Field '%1' not found").arg(aName));
}

QStringList TADODataSet::FieldNames() const {
  QStringList names;
  for (const TField& field : mImpl->Fields) names.append(field.FieldName());
  return names;
}

QString TADODataSet::Sort() const { return mImpl->Sort; }

void TADODataSet::SetSort(const QString& aValue) {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  if (d.Active) {
    d.RequireClientSide("Sort");
    d.SortKeys = aValue.trimmed().isEmpty() ? std::vector<TSortKey>() : ParseSortText(aValue, d.Rows);
    d.Sort = aValue;
    d.RebuildView();
    return;
  }
  d.Sort = aValue;
}

QString TADODataSet::Filter() const { return mImpl->Filter; }

void TADODataSet::SetFilter(const QString& aValue) {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  if (d.Active) {
    d.RequireClientSide("Filter");
    d.FilterExpr = aValue.trimmed().isEmpty() ? nullptr : TRecordFilter::Parse(aValue, d.Rows);
    d.Filter = aValue;
    d.RebuildView();
    return;
  }
  d.Filter = aValue;
}

bool TADODataSet::Filtered() const { return mImpl->Filtered; }

void TADODataSet::SetFiltered(bool aValue) {
  const TScrollNotice notice(*this);
  Impl& d = *mImpl;
  if (d.Active && aValue) d.RequireClientSide("Filter");
  d.Filtered = aValue;
  if (d.Active && !d.ServerSide()) d.RebuildView();
}

const TRowStore* TADODataSet::Rows() const { return mImpl->Active ? &mImpl->Rows : nullptr; }

int TADODataSet::CurrentRow() const {
  const Impl& d = *mImpl;
  if (!d.Active || d.Pos < 0) return -1;
  return d.ServerSide() ? d.Pos : d.View[static_cast<size_t>(d.Pos)];
}

// --- fields ---

// The rows are read through the owner's own store, which exists from the
// moment the result is described (before the set is active, while the rows
// arrive).
const TRowStore& TField::Store() const {
  const TADODataSet::Impl& d = *mOwner->mImpl;
  if (mClosed)
    throw EADOError(d.Prefix() + QStringLiteral("Field '%1' belongs to a closed dataset").arg(mName));
  return d.Rows;
}

const TColumnDef& TField::Def() const { return Store().Column(mIndex); }

DataTypeEnum TField::Type() const { return Def().Type; }
int TField::DefinedSize() const { return Def().Size; }
int TField::Precision() const { return Def().Precision; }
int TField::NumericScale() const { return Def().Scale; }
int TField::Attributes() const { return Def().Attributes; }

bool TField::IsNull() const {
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  return row < 0 || rows.IsNull(mIndex, row);
}

QVariant TField::Value() const {
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  return row < 0 ? QVariant() : rows.Value(mIndex, row);
}

std::int32_t TField::SubMilliseconds() const {
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  return row < 0 ? 0 : rows.SubMilliseconds(mIndex, row);
}

const QString& TField::TypeName() const { return Def().TypeName; }

namespace {

// A cell as AsString shows it; shared with the by-position reader below.
QString StoreCellText(const TRowStore& aRows, int aColumn, int aRow) {
  if (aRow < 0 || aRows.IsNull(aColumn, aRow)) return QString();
  if (aRows.Column(aColumn).Kind == TCellKind::Text) return aRows.Text(aColumn, aRow);
  QString text;
  AppendCellText(text, aRows, aColumn, aRow);
  return text;
}

}  // namespace

void AppendCellText(QString& aOut, const TRowStore& aRows, int aColumn, int aRow) {
  if (aRow < 0 || aRows.IsNull(aColumn, aRow)) return;
  switch (aRows.Column(aColumn).Kind) {
    case TCellKind::Int64: {
      char digits[24];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, aRows.Int(aColumn, aRow));
      Q_ASSERT(error == std::errc());
      aOut += QLatin1StringView(digits, end - digits);
      return;
    }
    case TCellKind::Double: {
      const double value = aRows.Double(aColumn, aRow);
      const TFormatSettings& settings = DefaultFormatSettings();
      if (!AppendShortFloat(aOut, value, settings)) AppendFloatToStr(aOut, value, settings);
      return;
    }
    case TCellKind::Text: aOut += aRows.TextView(aColumn, aRow); return;
    case TCellKind::Bytes: aOut += QLatin1StringView(aRows.Bytes(aColumn, aRow)); return;
    case TCellKind::Bool: aOut += aRows.Int(aColumn, aRow) ? QLatin1StringView("True") : QLatin1StringView("False"); return;
    case TCellKind::Date:
    case TCellKind::Time:
    case TCellKind::DateTime: {
      const TCellKind kind = aRows.Column(aColumn).Kind;
      const TDateTime value = MSecsToDateTime(aRows.Int(aColumn, aRow));
      const TFormatSettings& settings = DefaultFormatSettings();
      const TSettingsDateKind settingsKind = kind == TCellKind::Date   ? TSettingsDateKind::Date
                                             : kind == TCellKind::Time ? TSettingsDateKind::Time
                                                                       : TSettingsDateKind::DateTime;
      if (AppendSettingsDateTime(aOut, settingsKind, value, settings)) return;
      const QString format = kind == TCellKind::Date   ? QStringLiteral("ddddd")
                             : kind == TCellKind::Time ? QStringLiteral("tt")
                                                       : QStringLiteral("c");
      AppendFormatDateTime(aOut, format, value, settings);
      return;
    }
  }
}

QString TField::AsString() const {
  return StoreCellText(Store(), mIndex, mOwner->CurrentRow());
}

int TADODataSet::RowAt(int aPosition) const {
  const Impl& d = *mImpl;
  if (!d.Active || d.ServerSide() || aPosition < 0 || aPosition >= static_cast<int>(d.View.size()))
    return -1;
  return d.View[static_cast<size_t>(aPosition)];
}

QString TADODataSet::TextAt(int aPosition, int aField) const {
  const int row = RowAt(aPosition);
  if (row < 0 || aField < 0 || aField >= FieldCount()) return QString();
  return StoreCellText(mImpl->Rows, aField, row);
}

int TADODataSet::RecordSize() const {
  int size = 0;
  for (const TField& field : mImpl->Fields) size += field.DefinedSize();
  return size;
}

std::int64_t TField::AsLargeInt() const {
  if (IsNull()) return 0;
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  switch (rows.Column(mIndex).Kind) {
    case TCellKind::Int64:
    case TCellKind::Bool: return rows.Int(mIndex, row);
    case TCellKind::Text: {
      std::int64_t value = 0;
      const QString text = rows.Text(mIndex, row).trimmed();
      if (TryStrToInt64(text, value)) return value;
      return Round(StrToFloatInvariant(text));
    }
    default: return Round(AsFloat());
  }
}

double TField::AsFloat() const {
  if (IsNull()) return 0;
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  switch (rows.Column(mIndex).Kind) {
    case TCellKind::Int64:
    case TCellKind::Bool: return static_cast<double>(rows.Int(mIndex, row));
    case TCellKind::Double: return rows.Double(mIndex, row);
    case TCellKind::Text: return StrToFloatInvariant(rows.Text(mIndex, row).trimmed());
    case TCellKind::Bytes: throw EConvertError(QStringLiteral("'%1' is not a number").arg(FieldName()));
    default: return AsDateTime();
  }
}

bool TField::AsBoolean() const {
  if (IsNull()) return false;
  const TRowStore& rows = Store();
  if (rows.Column(mIndex).Kind == TCellKind::Text) return StrToBool(AsString().trimmed());
  return AsFloat() != 0.0;
}

TDateTime TField::AsDateTime() const {
  if (IsNull()) return 0;
  const TRowStore& rows = Store();
  const int row = mOwner->CurrentRow();
  switch (rows.Column(mIndex).Kind) {
    case TCellKind::Date:
    case TCellKind::Time:
    case TCellKind::DateTime: return MSecsToDateTime(rows.Int(mIndex, row));
    case TCellKind::Text: return StrToDateTime(rows.Text(mIndex, row));
    default: return AsFloat();
  }
}

QByteArray TField::AsBytes() const {
  if (IsNull()) return QByteArray();
  const TRowStore& rows = Store();
  if (rows.Column(mIndex).Kind == TCellKind::Bytes) return rows.Bytes(mIndex, mOwner->CurrentRow());
  return AsString().toUtf8();
}

// --- in-memory record sets ---

namespace {

// The ADO type a field type is held as in an in-memory record set.
DataTypeEnum AdoTypeOfFieldType(TFieldType aType) {
  switch (aType) {
    case ftSmallint:
    case ftShortint:
    case ftByte: return adSmallInt;
    case ftInteger:
    case ftWord:
    case ftAutoInc: return adInteger;
    case ftLargeint:
    case ftLongWord: return adBigInt;
    case ftBoolean: return adBoolean;
    case ftFloat:
    case ftExtended:
    case ftSingle: return adDouble;
    case ftCurrency: return adCurrency;
    case ftBCD:
    case ftFMTBcd: return adNumeric;
    case ftDate: return adDBDate;
    case ftTime: return adDBTime;
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp: return adDBTimeStamp;
    case ftBytes:
    case ftVarBytes: return adVarBinary;
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob: return adLongVarBinary;
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
    case ftOraClob: return adLongVarWChar;
    case ftGuid: return adGUID;
    default: return adVarWChar;
  }
}

}  // namespace

void TADODataSet::AddFieldDef(const QString& aName, TFieldType aType, int aSize, bool aRequired) {
  Impl& d = *mImpl;
  if (d.Active) throw EADOError(d.Prefix() + QStringLiteral("Cannot add a field definition to an open dataset"));
  TColumnDef column;
  column.Name = aName;
  column.Type = AdoTypeOfFieldType(aType);
  column.Kind = CellKindOfAdoType(column.Type);
  column.Size = aSize;
  column.Attributes = aRequired ? 0 : adFldIsNullable;
  d.FieldDefs.push_back(column);
}

void TADODataSet::ClearFieldDefs() { mImpl->FieldDefs.clear(); }

void TADODataSet::CreateDataSet() {
  Impl& d = *mImpl;
  if (d.FieldDefs.empty()) throw EADOError(d.Prefix() + QStringLiteral("Cannot create a dataset without fields"));
  OpenDataSetOnRows(*this, TRowStore(d.FieldDefs));
  d.InMemory = true;
}

void TADODataSet::Insert() {
  Impl& d = *mImpl;
  d.RequireActive();
  if (!d.InMemory)
    throw EADOError(d.Prefix() + QStringLiteral("Cannot modify a read-only dataset: only a dataset made by "
                                                "CreateDataSet takes new records"));
  if (d.Inserting) Post();
  d.Rows.AddRow();
  d.View.push_back(d.Rows.RowCount() - 1);
  d.Pos = static_cast<int>(d.View.size()) - 1;
  d.Eof = d.Bof = false;
  d.Inserting = true;
}

void TADODataSet::Post() {
  Impl& d = *mImpl;
  d.RequireActive();
  if (d.Editing) {
    if (!d.InMemory && !d.Originals.empty()) {
      Q_ASSERT(d.EditTarget && d.EditTarget->Reason.isEmpty());
      PostRowUpdate(*d.Connection, *d.EditTarget, d.Rows, d.EditRow, d.Originals,
                    d.CommandTimeout);
    }
    d.Originals.clear();
    d.Editing = false;
    d.EditRow = -1;
    return;
  }
  if (!d.InMemory)
    throw EADOError(d.Prefix() + QStringLiteral("Cannot modify a read-only dataset: only a dataset made by "
                                                "CreateDataSet takes new records"));
  if (!d.Inserting) throw EADOError(d.Prefix() + QStringLiteral("Dataset not in insert mode"));
  d.Inserting = false;
}

bool TADODataSet::Inserting() const { return mImpl->Inserting; }

QString TADODataSet::ReadOnlyReason() {
  Impl& d = *mImpl;
  if (!d.Active) return QStringLiteral("the data set is closed");
  if (d.ServerSide()) return QStringLiteral("a server-side record set is read-only");
  if (d.InMemory) return QString();
  if (!d.Connection || !d.Connection->Connected()) return QStringLiteral("the connection is closed");
  if (!d.EditTarget) d.EditTarget = FindEditTarget(*d.Connection, d.Rows, d.CommandText);
  return d.EditTarget->Reason;
}

void TADODataSet::Edit() {
  Impl& d = *mImpl;
  d.RequireActive();
  if (d.Inserting) throw EADOError(d.Prefix() + QStringLiteral("Dataset is inserting a record"));
  if (const QString reason = ReadOnlyReason(); !reason.isEmpty())
    throw EADOError(d.Prefix() + QStringLiteral("Cannot edit this dataset: ") + reason);
  if (CurrentRow() < 0) throw EADOError(d.Prefix() + QStringLiteral("Cannot edit: there is no current record"));
  if (d.Editing && d.EditRow == CurrentRow()) return;
  if (d.Editing && !d.Originals.empty()) {
    const int row = CurrentRow();
    const int pos = d.Pos;
    d.Pos = static_cast<int>(std::find(d.View.begin(), d.View.end(), d.EditRow) - d.View.begin());
    Post();
    d.Pos = pos;
    Q_ASSERT(CurrentRow() == row);
  }
  d.Editing = true;
  d.EditRow = CurrentRow();
  d.Originals.clear();
}

void TADODataSet::Cancel() {
  Impl& d = *mImpl;
  if (d.Editing) {
    for (const auto& [column, value] : d.Originals) d.Rows.SetCell(column, d.EditRow, value);
    d.Originals.clear();
    d.Editing = false;
    d.EditRow = -1;
  }
}

bool TADODataSet::Editing() const { return mImpl->Editing; }

void TField::SetValue(const QVariant& aValue) {
  TADODataSet::Impl& d = TAdoAccess::Of(const_cast<TADODataSet&>(*mOwner));
  const int row = mOwner->CurrentRow();
  if (d.Editing && row == d.EditRow && row >= 0) {
    const QVariant before = d.Rows.Value(mIndex, row);
    d.Rows.SetCell(mIndex, row, aValue);
    d.Originals.try_emplace(mIndex, before);
    return;
  }
  // The store only writes its last row, which is the record being inserted.
  if (!d.Inserting || row != d.Rows.RowCount() - 1)
    throw EADOError(d.Prefix() + QStringLiteral("Dataset not in edit or insert mode"));
  d.Rows.SetValue(mIndex, aValue);
}
