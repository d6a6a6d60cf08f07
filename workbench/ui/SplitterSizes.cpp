/*
 * Clamps the wanted size of one pane of a two-pane splitter between that pane's least size and the
 * total minus the other pane's least size. It sets the sizes only when they differ from the
 * current ones.
 */
#include "SplitterSizes.h"

#include <QSplitter>

#include <algorithm>

void FitSplitter(QSplitter* aSplitter, int aIndex, int aWanted) {
  if (!aSplitter || aWanted < 0) return;
  const QList<int> sizes = aSplitter->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  if (total <= 0) return;
  const bool vertical = aSplitter->orientation() == Qt::Vertical;
  auto minimum = [vertical](QWidget* aWidget) {
    const QSize hint = aWidget->minimumSizeHint().expandedTo(aWidget->minimumSize());
    return vertical ? hint.height() : hint.width();
  };
  const int least = minimum(aSplitter->widget(aIndex));
  const int most = total - minimum(aSplitter->widget(1 - aIndex));
  // The least size wins over most. Example: total 500, aWanted 450 and the other pane's least 80
  // give most 420, so fitted becomes 420 for aIndex and 80 for the other pane.
  const int size = std::max(least, std::min(aWanted, most));
  QList<int> fitted{total - size, total - size};
  fitted[aIndex] = size;
  if (fitted != sizes) aSplitter->setSizes(fitted);
}
