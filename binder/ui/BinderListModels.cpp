/*
 * Two list models for the main window. The crash model takes ownership of a vector of crashes and
 * shows each one's LBName. The node model copies the number, unique name and LBName of the
 * engine's nodes at the given positions, and finds a node again through the mapper by its name.
 * Every replacement of rows happens between beginResetModel and endResetModel, so attached views
 * read everything again.
 */
#include "BinderListModels.h"

void TCrashListModel::SetCrashes(std::vector<std::unique_ptr<TCrashItem>> aCrashes) {
  beginResetModel();
  mCrashes = std::move(aCrashes);
  endResetModel();
}

int TCrashListModel::rowCount(const QModelIndex& aParent) const {
  // A flat list: only the invisible root has rows.
  return aParent.isValid() ? 0 : Count();
}

QVariant TCrashListModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!aIndex.isValid() || aIndex.row() >= Count() || aRole != Qt::DisplayRole) return {};
  return Crash(aIndex.row()).LBName();
}

void TNodeListModel::SetNodes(const TInt2NodeMapper& aMapper, const std::vector<int>& aIndexes) {
  beginResetModel();
  mRows.clear();
  for (int index : aIndexes) {
    const TNodeItem& node = aMapper.Node(index);
    mRows.push_back({node.Number, node.UniqueName, node.LBName()});
  }
  endResetModel();
}

void TNodeListModel::Clear() {
  beginResetModel();
  mRows.clear();
  endResetModel();
}

TNodeItem* TNodeListModel::Node(const TInt2NodeMapper& aMapper, int aRow) const {
  if (aRow < 0 || aRow >= Count()) return nullptr;
  // Null for a row out of range or a name the mapper no longer finds.
  const int index = aMapper.IndexOfNode(UniqueName(aRow));
  return index < 0 ? nullptr : &aMapper.Node(index);
}

int TNodeListModel::rowCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : Count(); }

QVariant TNodeListModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!aIndex.isValid() || aIndex.row() >= Count() || aRole != Qt::DisplayRole) return {};
  return mRows[static_cast<size_t>(aIndex.row())].LBName;
}
