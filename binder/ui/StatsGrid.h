#pragma once

#include <binder/Int2NodeMapper.h>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

// The statistics grid: 5 x 5 texts of the engine's statistics
// (Int2NodeStatsTexts); the header row and column come with the texts.
class TStatsGridModel : public QAbstractTableModel {
public:
  explicit TStatsGridModel(QObject* aParent = nullptr);

  void SetStats(const TInt2NodeStats& aStats);
  const TInt2NodeStatsTexts& Texts() const { return mTexts; }

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;

private:
  TInt2NodeStatsTexts mTexts;
};

// Draws a non-empty cell outside the first row and column filled, its text
// right-aligned ending one blank's width before the right edge, 2 pixels
// below the top; other cells draw as usual.
class TStatsCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override;
};
