#include "QueryResultModel.h"

#include "GridCellText.h"

#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>

#include <algorithm>

namespace {

bool IsNumberKeptAsText(DataTypeEnum aType) {
  switch (aType) {
    case adNumeric:
    case adDecimal:
    case adVarNumeric:
    case adUnsignedBigInt:
      return true;
    default:
      return false;
  }
}

}  // namespace

TQueryResultModel::TQueryResultModel(QObject* aParent) : QAbstractTableModel(aParent) {}

void TQueryResultModel::SetDataSet(const TADODataSet* aDataSet) {
  mDataSet = aDataSet;
  Reload();
}

void TQueryResultModel::Reload() {
  beginResetModel();
  mRows = 0;
  mColumns = 0;
  mNames.clear();
  mAlignments.clear();
  mBlob.clear();
  const TRowStore* rows = mDataSet && mDataSet->Active() ? mDataSet->Rows() : nullptr;
  if (rows) {
    mRows = std::max(0, mDataSet->RecordCount());
    mColumns = rows->ColumnCount();
    for (const TColumnDef& column : rows->Columns()) {
      mNames.append(column.Name);
      mBlob.append(column.Kind == TCellKind::Bytes);
      // Text reads from the left, numbers and dates from the right; exact
      // decimals and unsigned big integers are numbers kept as text.
      switch (column.Kind) {
        case TCellKind::Text:
          mAlignments.append(int((IsNumberKeptAsText(column.Type) ? Qt::AlignRight : Qt::AlignLeft) |
                                 Qt::AlignVCenter));
          break;
        case TCellKind::Int64:
        case TCellKind::Double:
        case TCellKind::Date:
        case TCellKind::Time:
        case TCellKind::DateTime: mAlignments.append(int(Qt::AlignRight | Qt::AlignVCenter)); break;
        default: mAlignments.append(int(Qt::AlignCenter)); break;
      }
    }
  }
  endResetModel();
}

int TQueryResultModel::rowCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : mRows; }

int TQueryResultModel::columnCount(const QModelIndex& aParent) const {
  return aParent.isValid() ? 0 : mColumns;
}

QVariant TQueryResultModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!mDataSet || !aIndex.isValid() || aIndex.row() >= mRows || aIndex.column() >= mColumns)
    return QVariant();
  if (aRole == Qt::TextAlignmentRole) return mAlignments.at(aIndex.column());
  if (aRole != Qt::DisplayRole && aRole != Qt::EditRole) return QVariant();
  if (mBlob.at(aIndex.column())) {
    const int row = mDataSet->RowAt(aIndex.row());
    return row >= 0 && !mDataSet->Rows()->IsNull(aIndex.column(), row) ? QStringLiteral("(BLOB)")
                                                                        : QString();
  }
  // The editor starts from the text shown: what the user sees is what he
  // types back.
  return ShownCellText(*mDataSet, aIndex.row(), aIndex.column());
}

QVariant TQueryResultModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
  if (aRole != Qt::DisplayRole) return QVariant();
  if (aOrientation == Qt::Horizontal) return aSection >= 0 && aSection < mColumns ? mNames.at(aSection) : QVariant();
  return aSection + 1;
}

Qt::ItemFlags TQueryResultModel::flags(const QModelIndex& aIndex) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(aIndex);
  if (mEditor && aIndex.isValid() && aIndex.column() < mColumns && !mBlob.at(aIndex.column()))
    flags |= Qt::ItemIsEditable;
  return flags;
}

bool TQueryResultModel::setData(const QModelIndex& aIndex, const QVariant& aValue, int aRole) {
  if (aRole != Qt::EditRole || !(flags(aIndex) & Qt::ItemIsEditable)) return false;
  // The text shown stands for what the cell holds, which may be more (a
  // time stamp's milliseconds, a double's last digits) or NULL: given back
  // as it was shown, it changes nothing, and nothing is written.
  if (aValue.toString() == data(aIndex, Qt::EditRole).toString()) return true;
  if (!mEditor(aIndex.row(), aIndex.column(), aValue)) return false;
  emit dataChanged(index(aIndex.row(), 0), index(aIndex.row(), mColumns - 1));
  return true;
}
