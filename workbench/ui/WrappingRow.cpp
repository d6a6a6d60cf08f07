/*
 * Lays out child groups by hand. mLines holds the index of each line's first group and is
 * recomputed from the width on each add, resize and layout request. sizeHint and minimumSizeHint
 * read mLines, so the height reported follows the wrapping. Arrange then places every group with
 * setGeometry line by line.
 */
#include "WrappingRow.h"

#include <QEvent>
#include <QStyle>

#include <algorithm>

namespace {

int LeastWidth(const QWidget* aGroup) {
  return aGroup->minimumSizeHint().expandedTo(aGroup->minimumSize()).width();
}

int LineHeight(const std::vector<QWidget*>& aGroups, size_t aFrom, size_t aTo) {
  int height = 0;
  for (size_t i = aFrom; i < aTo; ++i) height = std::max(height, aGroups[i]->sizeHint().height());
  return height;
}

}  // namespace

TWrappingRow::TWrappingRow(QWidget* aParent) : QWidget(aParent) {
  mSpacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
  // A style may answer a negative spacing, which leaves spacing to each control, so 6 is used
  // then.
  if (mSpacing < 0) mSpacing = 6;
}

void TWrappingRow::AddGroup(QWidget* aGroup) {
  aGroup->setParent(this);
  mGroups.push_back(aGroup);
  // Lines are recomputed before updateGeometry, so the new hints already count the added group.
  mLines = LinesAt(width());
  updateGeometry();
  Arrange();
}

std::vector<size_t> TWrappingRow::LinesAt(int aWidth) const {
  std::vector<size_t> lines{0};
  int used = 0;
  for (size_t i = 0; i < mGroups.size(); ++i) {
    const int least = LeastWidth(mGroups[i]);
    // Greedy wrapping: a line's first group is never moved, even when it is wider than aWidth.
    // Example: width 200, spacing 6 and least widths 90, 90, 90: 90, then 186, then 282 > 200
    // starts a line at 2, giving {0, 2}.
    if (i > lines.back() && used + mSpacing + least > aWidth) {
      lines.push_back(i);
      used = least;
    } else {
      used += (i > lines.back() ? mSpacing : 0) + least;
    }
  }
  return lines;
}

int TWrappingRow::HeightOf(const std::vector<size_t>& aLines) const {
  int height = 0;
  for (size_t line = 0; line < aLines.size(); ++line) {
    // The last line ends at the group count; with no groups the one line is empty and adds 0.
    const size_t end = line + 1 < aLines.size() ? aLines[line + 1] : mGroups.size();
    height += (line > 0 ? mSpacing : 0) + LineHeight(mGroups, aLines[line], end);
  }
  return height;
}

QSize TWrappingRow::sizeHint() const {
  // Everything on one line at its preferred width.
  int width = 0;
  for (size_t i = 0; i < mGroups.size(); ++i) width += (i > 0 ? mSpacing : 0) + mGroups[i]->sizeHint().width();
  // Height is the larger of the current lines' height and the height of one line holding every
  // group.
  return {width, std::max(HeightOf(mLines), LineHeight(mGroups, 0, mGroups.size()))};
}

QSize TWrappingRow::minimumSizeHint() const {
  int width = 0;
  for (const QWidget* group : mGroups) width = std::max(width, LeastWidth(group));
  return {width, HeightOf(mLines)};
}

void TWrappingRow::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  const std::vector<size_t> lines = LinesAt(width());
  // updateGeometry only when the lines change, so a resize that keeps them does not make the
  // layout ask again.
  if (lines != mLines) {
    mLines = lines;
    // The height changes with the lines: the layout above asks again.
    updateGeometry();
  }
  Arrange();
}

bool TWrappingRow::event(QEvent* aEvent) {
  // A group whose controls changed (a longer caption, a shown control)
  // may now fit elsewhere.
  if (aEvent->type() == QEvent::LayoutRequest) {
    mLines = LinesAt(width());
    updateGeometry();
    Arrange();
  }
  return QWidget::event(aEvent);
}

void TWrappingRow::Arrange() {
  int top = 0;
  for (size_t line = 0; line < mLines.size(); ++line) {
    const size_t from = mLines[line];
    const size_t end = line + 1 < mLines.size() ? mLines[line + 1] : mGroups.size();
    const int height = LineHeight(mGroups, from, end);
    // Preferred widths when the line holds them, else the least; the last
    // group takes what is left.
    int preferred = 0;
    for (size_t i = from; i < end; ++i) preferred += (i > from ? mSpacing : 0) + mGroups[i]->sizeHint().width();
    // Chosen per line. Example: preferred widths 120 and 100 with spacing 6 need 226; at width 200
    // both groups drop to their least widths.
    const bool roomy = preferred <= width();
    int left = 0;
    for (size_t i = from; i < end; ++i) {
      const int wanted = roomy ? mGroups[i]->sizeHint().width() : LeastWidth(mGroups[i]);
      // The last group stretches to width() - left but never below its own wanted width.
      const int groupWidth = i + 1 == end ? std::max(wanted, width() - left) : wanted;
      mGroups[i]->setGeometry(left, top, groupWidth, height);
      left += groupWidth + mSpacing;
    }
    top += height + mSpacing;
  }
}
