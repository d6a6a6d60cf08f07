#include "RowStore.h"

#include "OdbcTypeMap.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>

TCellKind CellKindOfAdoType(int aAdoType) {
  switch (aAdoType) {
    case adTinyInt:
    case adSmallInt:
    case adInteger:
    case adBigInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adError:
      return TCellKind::Int64;
    case adSingle:
    case adDouble:
    case adCurrency:
      return TCellKind::Double;
    case adBoolean:
      return TCellKind::Bool;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      return TCellKind::Bytes;
    case adDBDate:
      return TCellKind::Date;
    case adDBTime:
      return TCellKind::Time;
    case adDate:
    case adDBTimeStamp:
    case adFileTime:
    case adDBFileTime:
      return TCellKind::DateTime;
    default:  // text, decimals, GUIDs, unsigned big integers and the rest
      return TCellKind::Text;
  }
}

TRowStore::TRowStore(std::vector<TColumnDef> aColumns)
    : mColumns(std::move(aColumns)), mData(mColumns.size()) {}

template <typename TChar>
void TRowStore::TArena<TChar>::AddCell() {
  const std::uint64_t block = Blocks.empty() ? 0 : Blocks.size() - 1;
  const std::uint64_t offset = Blocks.empty() ? 0 : Blocks.back().size();
  Starts.push_back(block << 32 | offset);
  Lengths.push_back(0);
}

template <typename TChar>
void TRowStore::TArena<TChar>::Write(const TChar* aData, std::size_t aCount, bool aReplace) {
  const std::size_t kept = aReplace ? 0 : Lengths.back();
  std::uint64_t& start = Starts.back();
  if (!Blocks.empty() && start >> 32 == Blocks.size() - 1) {
    std::vector<TChar>& block = Blocks.back();
    const std::size_t offset = start & 0xffffffffu;
    block.resize(offset + kept);
    if (block.size() + aCount <= block.capacity()) {
      block.insert(block.end(), aData, aData + aCount);
      Lengths.back() = static_cast<std::uint32_t>(kept + aCount);
      return;
    }
  }
  // A new block, sized for the cell when it is larger than a block; what the
  // cell held moves along with it.
  std::vector<TChar> block;
  const std::size_t grown = Blocks.empty() ? kFirstBlock : std::min(kBlock, 2 * Blocks.back().capacity());
  block.reserve(std::max(grown, kept + aCount));
  if (kept > 0) {
    const TChar* old = Data(static_cast<int>(Starts.size()) - 1);
    block.insert(block.end(), old, old + kept);
    Blocks[start >> 32].resize(start & 0xffffffffu);
  }
  block.insert(block.end(), aData, aData + aCount);
  Q_ASSERT(block.size() <= 0xffffffffu);
  Blocks.push_back(std::move(block));
  start = static_cast<std::uint64_t>(Blocks.size() - 1) << 32;
  Lengths.back() = static_cast<std::uint32_t>(kept + aCount);
}

template <typename TChar>
void TRowStore::TArena<TChar>::Place(int aRow, const TChar* aData, std::size_t aCount) {
  // Exactly the cell's size: a later Write of the last row finds no room
  // here and starts a block of its own, so it never overwrites this cell.
  std::vector<TChar> block(aData, aData + aCount);
  block.shrink_to_fit();
  Q_ASSERT(block.size() <= 0xffffffffu);
  Blocks.push_back(std::move(block));
  Starts[static_cast<size_t>(aRow)] = static_cast<std::uint64_t>(Blocks.size() - 1) << 32;
  Lengths[static_cast<size_t>(aRow)] = static_cast<std::uint32_t>(aCount);
}

template <typename TChar>
const TChar* TRowStore::TArena<TChar>::Data(int aRow) const {
  const std::uint64_t start = Starts[static_cast<size_t>(aRow)];
  if (Lengths[static_cast<size_t>(aRow)] == 0) return nullptr;
  return Blocks[start >> 32].data() + (start & 0xffffffffu);
}

template <typename TChar>
void TRowStore::TArena<TChar>::Clear() {
  // The first block stays for the next rows.
  if (Blocks.size() > 1) Blocks.resize(1);
  if (!Blocks.empty()) Blocks.front().clear();
  Starts.clear();
  Lengths.clear();
}

template <typename TChar>
std::size_t TRowStore::TArena<TChar>::Units() const {
  std::size_t units = 0;
  for (const std::vector<TChar>& block : Blocks) units += block.size();
  return units;
}

void TRowStore::Reserve(int aRows) {
  for (size_t c = 0; c < mColumns.size(); ++c) {
    TColumnData& data = mData[c];
    const auto rows = static_cast<size_t>(aRows);
    data.Nulls.reserve(rows);
    switch (mColumns[c].Kind) {
      case TCellKind::Double: data.Doubles.reserve(rows); break;
      case TCellKind::Text:
        data.Chars.Starts.reserve(rows);
        data.Chars.Lengths.reserve(rows);
        break;
      case TCellKind::Bytes:
        data.Blob.Starts.reserve(rows);
        data.Blob.Lengths.reserve(rows);
        break;
      default: data.Ints.reserve(rows); break;
    }
  }
}

void TRowStore::AddRow() {
  for (size_t c = 0; c < mColumns.size(); ++c) {
    TColumnData& data = mData[c];
    data.Nulls.push_back(1);
    switch (mColumns[c].Kind) {
      case TCellKind::Double: data.Doubles.push_back(0.0); break;
      case TCellKind::Text: data.Chars.AddCell(); break;
      case TCellKind::Bytes: data.Blob.AddCell(); break;
      default: data.Ints.push_back(0); break;
    }
  }
  ++mRowCount;
}

void TRowStore::ClearRows() {
  // Capacity stays: a forward-only record set refills one row per move.
  for (TColumnData& data : mData) {
    data.Nulls.clear();
    data.Ints.clear();
    data.Doubles.clear();
    data.SubMillis.clear();
    data.Chars.Clear();
    data.Blob.Clear();
  }
  mRowCount = 0;
}

std::size_t TRowStore::HeldBytes() const {
  std::size_t bytes = static_cast<std::size_t>(mRowCount) * mColumns.size() * (sizeof(std::int64_t) + 1);
  for (const TColumnData& data : mData) bytes += data.Chars.Units() * sizeof(char16_t) + data.Blob.Units();
  return bytes;
}

TRowStore::TColumnData& TRowStore::Last(int aColumn) {
  Q_ASSERT(mRowCount > 0);
  TColumnData& data = mData[static_cast<size_t>(aColumn)];
  data.Nulls.back() = 0;
  return data;
}

void TRowStore::SetInt(int aColumn, std::int64_t aValue) { Last(aColumn).Ints.back() = aValue; }
void TRowStore::SetDouble(int aColumn, double aValue) { Last(aColumn).Doubles.back() = aValue; }

void TRowStore::SetText(int aColumn, QStringView aValue) {
  Last(aColumn).Chars.Write(aValue.utf16(), static_cast<std::size_t>(aValue.size()), true);
}

void TRowStore::AppendText(int aColumn, QStringView aValue) {
  Last(aColumn).Chars.Write(aValue.utf16(), static_cast<std::size_t>(aValue.size()), false);
}

void TRowStore::SetBytes(int aColumn, QByteArrayView aValue) {
  Last(aColumn).Blob.Write(aValue.data(), static_cast<std::size_t>(aValue.size()), true);
}

QStringView TRowStore::TextView(int aColumn, int aRow) const {
  const TArena<char16_t>& arena = Data(aColumn).Chars;
  const char16_t* data = arena.Data(aRow);
  if (!data) return QStringView(u"");  // empty, not null
  return QStringView(data, static_cast<qsizetype>(arena.Lengths[static_cast<size_t>(aRow)]));
}

QByteArray TRowStore::Bytes(int aColumn, int aRow) const {
  const TArena<char>& arena = Data(aColumn).Blob;
  const char* data = arena.Data(aRow);
  if (!data) return QByteArray("");
  return QByteArray(data, static_cast<qsizetype>(arena.Lengths[static_cast<size_t>(aRow)]));
}

void TRowStore::SetValue(int aColumn, const QVariant& aValue) {
  if (!aValue.isValid() || aValue.isNull()) return;
  const TCellKind kind = Column(aColumn).Kind;
  const auto typeId = aValue.typeId();
  auto toDateTime = [&]() -> TDateTime {
    if (typeId == QMetaType::QDateTime) return QDateTimeToDateTime(aValue.toDateTime());
    if (typeId == QMetaType::QDate) return QDateToDateTime(aValue.toDate());
    if (typeId == QMetaType::QTime) {
      const QTime t = aValue.toTime();
      return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    }
    if (typeId == QMetaType::Double) return aValue.toDouble();
    throw EConvertError(QStringLiteral("'%1' is not a date and time").arg(aValue.toString()));
  };
  switch (kind) {
    case TCellKind::Int64: {
      bool ok = false;
      const qlonglong v = aValue.toLongLong(&ok);
      if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer").arg(aValue.toString()));
      SetInt(aColumn, v);
      break;
    }
    case TCellKind::Bool:
      SetInt(aColumn, typeId == QMetaType::QString ? StrToBool(aValue.toString()) : aValue.toBool());
      break;
    case TCellKind::Double:
      SetDouble(aColumn, typeId == QMetaType::QString ? StrToFloatInvariant(aValue.toString())
                                                      : aValue.toDouble());
      break;
    case TCellKind::Text:
      SetText(aColumn, aValue.toString());
      break;
    case TCellKind::Bytes:
      SetBytes(aColumn, aValue.toByteArray());
      break;
    case TCellKind::Date:
      SetInt(aColumn, DateTimeToMSecs(DateOf(toDateTime())));
      break;
    case TCellKind::Time:
      SetInt(aColumn, DateTimeToMSecs(TimeOf(toDateTime())));
      break;
    case TCellKind::DateTime:
      SetInt(aColumn, DateTimeToMSecs(toDateTime()));
      break;
  }
}

void TRowStore::SetSubMilliseconds(int aColumn, std::int32_t aNanoseconds) {
  Q_ASSERT(mRowCount > 0 && aNanoseconds >= 0 && aNanoseconds < 1000000);
  std::vector<std::int32_t>& sub = mData[static_cast<size_t>(aColumn)].SubMillis;
  if (aNanoseconds == 0 && sub.size() < static_cast<size_t>(mRowCount)) return;
  sub.resize(static_cast<size_t>(mRowCount), 0);
  sub.back() = aNanoseconds;
}

void TRowStore::SetCell(int aColumn, int aRow, const QVariant& aValue) {
  Q_ASSERT(aRow >= 0 && aRow < mRowCount);
  // Converted through a one-cell store, so every kind converts as SetValue does.
  TRowStore cell({Column(aColumn)});
  cell.AddRow();
  cell.SetValue(0, aValue);
  TColumnData& data = mData[static_cast<size_t>(aColumn)];
  const auto row = static_cast<size_t>(aRow);
  data.Nulls[row] = cell.IsNull(0, 0) ? 1 : 0;
  // The new value is what was given, to the millisecond.
  if (row < data.SubMillis.size()) data.SubMillis[row] = 0;
  switch (Column(aColumn).Kind) {
    case TCellKind::Double: data.Doubles[row] = cell.Double(0, 0); break;
    case TCellKind::Text: {
      const QStringView text = cell.TextView(0, 0);
      data.Chars.Place(aRow, text.utf16(), static_cast<std::size_t>(text.size()));
      break;
    }
    case TCellKind::Bytes: {
      const QByteArray bytes = cell.Bytes(0, 0);
      data.Blob.Place(aRow, bytes.constData(), static_cast<std::size_t>(bytes.size()));
      break;
    }
    default: data.Ints[row] = cell.Int(0, 0); break;
  }
}

QVariant TRowStore::Value(int aColumn, int aRow) const {
  if (IsNull(aColumn, aRow)) return QVariant();
  switch (Column(aColumn).Kind) {
    case TCellKind::Int64: return QVariant::fromValue<qlonglong>(Int(aColumn, aRow));
    case TCellKind::Double: return Double(aColumn, aRow);
    case TCellKind::Text: return Text(aColumn, aRow);
    case TCellKind::Bytes: return Bytes(aColumn, aRow);
    case TCellKind::Bool: return Int(aColumn, aRow) != 0;
    case TCellKind::Date: return DateTimeToQDate(MSecsToDateTime(Int(aColumn, aRow)));
    case TCellKind::Time: return QTime::fromMSecsSinceStartOfDay(static_cast<int>(Int(aColumn, aRow)));
    case TCellKind::DateTime:
      return DateTimeToQDateTime(MSecsToDateTime(Int(aColumn, aRow)), Qt::UTC);
  }
  return QVariant();
}

namespace {

template <typename T>
int Order(const T& aA, const T& aB) {
  return aA < aB ? -1 : (aB < aA ? 1 : 0);
}

// NaN (a float column may hold one) sorts after every number, as the server
// orders it; comparing it as equal to everything would break the strict
// weak order the sort relies on.
int OrderDoubles(double aA, double aB) {
  const bool nanA = std::isnan(aA);
  const bool nanB = std::isnan(aB);
  if (nanA || nanB) return Order(nanA, nanB);
  return Order(aA, aB);
}

// Sign, integer digits without leading zeros and fraction digits without
// trailing zeros of a plain decimal text.
struct TDecimalParts {
  bool Negative = false;
  bool NotANumber = false;
  QStringView Integer;
  QStringView Fraction;
};

TDecimalParts SplitDecimal(QStringView aText) {
  TDecimalParts parts;
  QStringView t = aText.trimmed();
  if (t.compare(u"NaN", Qt::CaseInsensitive) == 0) {
    parts.NotANumber = true;
    return parts;
  }
  if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
    parts.Negative = t.front() == u'-';
    t = t.mid(1);
  }
  const qsizetype dot = t.indexOf(u'.');
  QStringView integer = dot < 0 ? t : t.left(dot);
  QStringView fraction = dot < 0 ? QStringView() : t.mid(dot + 1);
  while (!integer.isEmpty() && integer.front() == u'0') integer = integer.mid(1);
  while (!fraction.isEmpty() && fraction.back() == u'0') fraction.chop(1);
  parts.Integer = integer;
  parts.Fraction = fraction;
  if (integer.isEmpty() && fraction.isEmpty()) parts.Negative = false;  // -0 is 0
  return parts;
}

}  // namespace

int CompareDecimalText(QStringView aA, QStringView aB) {
  const TDecimalParts a = SplitDecimal(aA);
  const TDecimalParts b = SplitDecimal(aB);
  if (a.NotANumber || b.NotANumber) return Order(a.NotANumber, b.NotANumber);
  if (a.Negative != b.Negative) return a.Negative ? -1 : 1;
  int magnitude = Order(a.Integer.size(), b.Integer.size());
  if (magnitude == 0) magnitude = a.Integer.compare(b.Integer);
  if (magnitude == 0) magnitude = a.Fraction.compare(b.Fraction);
  magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
  return a.Negative ? -magnitude : magnitude;
}

int TRowStore::Compare(int aColumn, int aRowA, int aRowB) const {
  const bool nullA = IsNull(aColumn, aRowA);
  const bool nullB = IsNull(aColumn, aRowB);
  if (nullA || nullB) return Order(!nullA, !nullB);
  const TColumnDef& column = Column(aColumn);
  switch (column.Kind) {
    case TCellKind::Double: return OrderDoubles(Double(aColumn, aRowA), Double(aColumn, aRowB));
    case TCellKind::Text: {
      if (IsDecimalAdoType(column.Type))
        return CompareDecimalText(TextView(aColumn, aRowA), TextView(aColumn, aRowB));
      const int c = TextView(aColumn, aRowA).compare(TextView(aColumn, aRowB), Qt::CaseInsensitive);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TCellKind::Bytes: {
      const int c = Bytes(aColumn, aRowA).compare(Bytes(aColumn, aRowB));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    default: {
      const int order = Order(Int(aColumn, aRowA), Int(aColumn, aRowB));
      return order != 0 ? order : Order(SubMilliseconds(aColumn, aRowA), SubMilliseconds(aColumn, aRowB));
    }
  }
}
