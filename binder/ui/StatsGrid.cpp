/*
 * Shows the statistics as a fixed 5 x 5 table and paints its body cells. SetStats rebuilds every
 * text and reports the whole grid changed. The delegate right-aligns body cells and leaves header
 * cells and empty cells to default painting.
 */
#include "StatsGrid.h"

#include <QPainter>

TStatsGridModel::TStatsGridModel(QObject* aParent) : QAbstractTableModel(aParent) {
  // Texts of default statistics, so a view has all 25 cells before the first SetStats.
  mTexts = Int2NodeStatsTexts(TInt2NodeStats());
}

void TStatsGridModel::SetStats(const TInt2NodeStats& aStats) {
  mTexts = Int2NodeStatsTexts(aStats);
  emit dataChanged(index(0, 0), index(4, 4));
}

int TStatsGridModel::rowCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : 5; }
int TStatsGridModel::columnCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : 5; }

QVariant TStatsGridModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!aIndex.isValid() || aRole != Qt::DisplayRole) return {};
  return mTexts.Grid.at(static_cast<size_t>(aIndex.row())).at(static_cast<size_t>(aIndex.column()));
}

void TStatsCellDelegate::paint(QPainter* aPainter, const QStyleOptionViewItem& aOption,
                               const QModelIndex& aIndex) const {
  const QString text = aIndex.data().toString();
  if (aIndex.row() == 0 || aIndex.column() == 0 || text.isEmpty()) {
    QStyledItemDelegate::paint(aPainter, aOption, aIndex);
    return;
  }
  aPainter->save();
  aPainter->fillRect(aOption.rect, aOption.palette.base());
  const int blank = aOption.fontMetrics.horizontalAdvance(QLatin1Char(' '));
  // With a 6-pixel blank, the text ends 6 pixels before the right edge and starts 2 below the top.
  const QRect textRect = aOption.rect.adjusted(0, 2, -blank, 0);
  aPainter->setPen(aOption.palette.color(QPalette::Text));
  aPainter->drawText(textRect, Qt::AlignRight | Qt::AlignTop, text);
  aPainter->restore();
}
