#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

class TInt2NodeMapper;
class TIntItem;

// Which of the engine's intersections the main window lists.
struct TIntersectionFilter {
  // Comma-separated parts that must all occur in the name (case ignored);
  // empty keeps every name.
  QString Text;
  bool Include0UnMatched = false;
  bool HideSingleStreets = true;
  // The match-count boxes: none, exactly one, more than one potential node.
  // An intersection whose nodes were never counted (-1) passes none of them.
  bool Show0Matches = false;
  bool Show1Match = false;
  bool ShowNMatches = false;
};

bool IntersectionPassesFilter(const TIntItem& aInt, const TIntersectionFilter& aFilter);

// The intersection list: a filtered, sorted index over the engine's
// intersections with three columns (name, unmatched, matched).
//
// Rows keep a copy of the name and the two counts, never a pointer into the
// engine: the engine rebuilds its lists during long operations while the
// window keeps painting, so a row must stay readable whatever the engine
// holds. Item() looks the engine's item up again by name.
//
// Sorting: a click on the sorted column reverses the direction, a click on
// another column sorts by it in the current direction. Names compare
// ignoring case; count columns compare as integers, and equal counts fall
// back to the name in ascending order whatever the direction.
class TIntersectionListModel : public QAbstractTableModel {
public:
  enum TColumn { ColIntersection = 0, ColUnMatched = 1, ColMatched = 2 };

  explicit TIntersectionListModel(QObject* aParent = nullptr) : QAbstractTableModel(aParent) {}

  // Rebuilds the rows from the engine's intersections (in the engine's order)
  // that pass aFilter, sorted by the current sort column. A null engine
  // gives no rows.
  void Refill(const TInt2NodeMapper* aMapper, const TIntersectionFilter& aFilter);
  void Clear();

  void ColumnClicked(int aColumn);
  int SortColumn() const { return mSortColumn; }
  bool Ascending() const { return mAscending; }

  QString Caption(int aRow) const { return mRows.at(static_cast<size_t>(aRow)).Caption; }
  int UnMatched(int aRow) const { return mRows.at(static_cast<size_t>(aRow)).UnMatched; }
  int Matched(int aRow) const { return mRows.at(static_cast<size_t>(aRow)).Matched; }
  // The row whose name equals aCaption exactly, or -1.
  int RowOfCaption(const QString& aCaption) const;
  // The engine's item of the row, or null when the engine no longer has it.
  TIntItem* Item(const TInt2NodeMapper& aMapper, int aRow) const;
  // Shows new counts in a row (after its crashes were re-read).
  void SetCounts(int aRow, int aUnMatched, int aMatched);

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
  QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
  struct TRow {
    QString Caption;
    int UnMatched = 0;
    int Matched = 0;
  };
  void SortRows();

  std::vector<TRow> mRows;
  int mSortColumn = ColIntersection;
  bool mAscending = true;
};
