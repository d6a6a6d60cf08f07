#pragma once

#include <binder/Int2NodeMapper.h>

#include <QAbstractListModel>
#include <QString>

#include <memory>
#include <vector>

// The crash lists of the selected intersection: they own their crashes and
// show each one's LBName.
class TCrashListModel : public QAbstractListModel {
public:
  explicit TCrashListModel(QObject* aParent = nullptr) : QAbstractListModel(aParent) {}

  void SetCrashes(std::vector<std::unique_ptr<TCrashItem>> aCrashes);
  void Clear() { SetCrashes({}); }
  TCrashItem& Crash(int aRow) const { return *mCrashes.at(static_cast<size_t>(aRow)); }
  int Count() const { return static_cast<int>(mCrashes.size()); }

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;

private:
  std::vector<std::unique_ptr<TCrashItem>> mCrashes;
};

// The nodes that match the search text. Rows keep the node's number and name
// (not a pointer: the engine may rebuild its node list while the window
// paints); Node() finds the engine's node again by name.
class TNodeListModel : public QAbstractListModel {
public:
  explicit TNodeListModel(QObject* aParent = nullptr) : QAbstractListModel(aParent) {}

  // aIndexes: positions in the engine's node list.
  void SetNodes(const TInt2NodeMapper& aMapper, const std::vector<int>& aIndexes);
  void Clear();
  int Count() const { return static_cast<int>(mRows.size()); }
  int Number(int aRow) const { return mRows.at(static_cast<size_t>(aRow)).Number; }
  QString UniqueName(int aRow) const { return mRows.at(static_cast<size_t>(aRow)).UniqueName; }
  // The engine's node of the row, or null when the engine no longer has it.
  TNodeItem* Node(const TInt2NodeMapper& aMapper, int aRow) const;

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;

private:
  struct TRow {
    int Number = 0;
    QString UniqueName;
    QString LBName;
  };
  std::vector<TRow> mRows;
};
