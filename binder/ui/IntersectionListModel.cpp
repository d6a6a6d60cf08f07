/*
 * Implements the intersection filter and the main window's table model. Refill walks the engine's
 * intersections in order and keeps those that IntersectionPassesFilter accepts, copying each one's
 * name and counts into a row. It then sorts the rows. ColumnClicked changes the sort column or
 * direction and sorts again. Item looks an engine intersection up again by its row's caption.
 * SetCounts updates one row's counts in place.
 */
#include "IntersectionListModel.h"

#include <binder/Int2NodeMapper.h>
#include <binder/NameKey.h>
#include <foundation/qvTextHelpers.h>

#include <algorithm>

bool IntersectionPassesFilter(const TIntItem& aInt, const TIntersectionFilter& aFilter) {
  if (aFilter.HideSingleStreets && !aInt.ContainsTwoStreets()) return false;
  // Case ignored as the list's key ignores it (NameKey): "οδος" finds
  // "ΟΔΟΣ & OAK AVE".
  if (!aFilter.Text.isEmpty() && !AllOfDelimStringExistsInString(int2node::NameKey(aFilter.Text), QStringLiteral(","),
                                                                  int2node::NameKey(aInt.IntName())))
    return false;
  // A count of zero or less hides the intersection unless Include0UnMatched is set.
  if (!aFilter.Include0UnMatched && aInt.UnMatchedCount <= 0) return false;
  // With all three match boxes unchecked, no intersection passes.
  return (aFilter.Show0Matches && aInt.PotentialNodes == 0) ||
         (aFilter.Show1Match && aInt.PotentialNodes == 1) ||
         (aFilter.ShowNMatches && aInt.PotentialNodes >= 2);
}

void TIntersectionListModel::Refill(const TInt2NodeMapper* aMapper, const TIntersectionFilter& aFilter) {
  beginResetModel();
  mRows.clear();
  if (aMapper) {
    for (int i = 0; i < aMapper->IntCount(); ++i) {
      const TIntItem& item = aMapper->Intersection(i);
      if (IntersectionPassesFilter(item, aFilter))
        mRows.push_back({item.IntName(), item.UnMatchedCount, item.MatchedCount});
    }
  }
  // Sorted before endResetModel, so views never see the engine's order.
  SortRows();
  endResetModel();
}

void TIntersectionListModel::Clear() {
  beginResetModel();
  mRows.clear();
  endResetModel();
}

void TIntersectionListModel::ColumnClicked(int aColumn) {
  // Any other column leaves the sort state as it was.
  if (aColumn < ColIntersection || aColumn > ColMatched) return;
  // Example: when the list is sorted by name ascending, a click on Matched sorts by Matched
  // ascending, and a second click on Matched makes it descending.
  if (aColumn == mSortColumn)
    mAscending = !mAscending;
  else
    mSortColumn = aColumn;
  // The rows stay the same and are only reordered, so this signals a layout change rather than a
  // reset.
  layoutAboutToBeChanged();
  SortRows();
  layoutChanged();
}

void TIntersectionListModel::SortRows() {
  const int column = mSortColumn;
  const bool ascending = mAscending;
  auto byCaption = [](const TRow& aLeft, const TRow& aRight) {
    // Uses Qt's case-insensitive compare of the captions, not NameKey's folding.
    return aLeft.Caption.compare(aRight.Caption, Qt::CaseInsensitive);
  };
  // A stable sort: rows whose names compare equal ignoring case ("OAK & MAIN", "oak & main") keep
  // their previous relative order.
  std::stable_sort(mRows.begin(), mRows.end(), [&](const TRow& aLeft, const TRow& aRight) {
    if (column == ColIntersection) {
      const int order = byCaption(aLeft, aRight);
      return ascending ? order < 0 : order > 0;
    }
    const int left = column == ColUnMatched ? aLeft.UnMatched : aLeft.Matched;
    const int right = column == ColUnMatched ? aRight.UnMatched : aRight.Matched;
    if (left != right) return ascending ? left < right : left > right;
    // Example: descending by Matched with (B,3), (A,3) and (C,5) gives C, A, B, because the names
    // of equal counts stay ascending.
    return byCaption(aLeft, aRight) < 0;
  });
}

int TIntersectionListModel::RowOfCaption(const QString& aCaption) const {
  for (size_t i = 0; i < mRows.size(); ++i)
    if (mRows[i].Caption == aCaption) return static_cast<int>(i);
  return -1;
}

TIntItem* TIntersectionListModel::Item(const TInt2NodeMapper& aMapper, int aRow) const {
  if (aRow < 0 || aRow >= rowCount()) return nullptr;
  // Null when the engine no longer knows this caption.
  const int index = aMapper.IndexOfInt(Caption(aRow));
  return index < 0 ? nullptr : &aMapper.Intersection(index);
}

void TIntersectionListModel::SetCounts(int aRow, int aUnMatched, int aMatched) {
  if (aRow < 0 || aRow >= rowCount()) return;
  mRows[static_cast<size_t>(aRow)].UnMatched = aUnMatched;
  mRows[static_cast<size_t>(aRow)].Matched = aMatched;
  // Only the two count cells are reported and the rows are not sorted again, so a list sorted by a
  // count can be out of order until the next sort.
  emit dataChanged(index(aRow, ColUnMatched), index(aRow, ColMatched));
}

int TIntersectionListModel::rowCount(const QModelIndex& aParent) const {
  return aParent.isValid() ? 0 : static_cast<int>(mRows.size());
}

int TIntersectionListModel::columnCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : 3; }

QVariant TIntersectionListModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!aIndex.isValid() || aIndex.row() >= rowCount()) return {};
  const TRow& row = mRows[static_cast<size_t>(aIndex.row())];
  if (aRole == Qt::DisplayRole) {
    switch (aIndex.column()) {
      case ColIntersection: return row.Caption;
      case ColUnMatched: return QString::number(row.UnMatched);
      case ColMatched: return QString::number(row.Matched);
      default: return {};
    }
  }
  // Count columns are right-aligned, in their cells and in their headers alike.
  if (aRole == Qt::TextAlignmentRole && aIndex.column() != ColIntersection)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant TIntersectionListModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
  // Vertical headers show nothing.
  if (aOrientation != Qt::Horizontal) return {};
  if (aRole == Qt::DisplayRole) {
    switch (aSection) {
      case ColIntersection: return QStringLiteral("Intersection");
      case ColUnMatched: return QStringLiteral("UnMatched");
      case ColMatched: return QStringLiteral("Matched");
      default: return {};
    }
  }
  if (aRole == Qt::TextAlignmentRole && aSection != ColIntersection)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  return {};
}
