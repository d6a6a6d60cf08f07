#pragma once

#include <QWidget>

#include <vector>

// A row of control groups that wraps: the groups stand side by side while
// the width holds them, and a group that does not fit starts a new line,
// so a narrow window keeps every control whole instead of laying them
// over each other. The last group of each line takes the room left on it.
// Its least width is that of its widest group; its height follows the
// lines its width needs (the layout above it asks again when that
// changes).
class TWrappingRow : public QWidget {
public:
  explicit TWrappingRow(QWidget* aParent = nullptr);

  // Appends a group (reparented to the row); its own layout arranges it.
  void AddGroup(QWidget* aGroup);
  // How many lines the groups take at the current width.
  int LineCount() const { return static_cast<int>(mLines.size()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* aEvent) override;
  bool event(QEvent* aEvent) override;

private:
  // The groups of each line at aWidth: each line's first group index.
  std::vector<size_t> LinesAt(int aWidth) const;
  int HeightOf(const std::vector<size_t>& aLines) const;
  void Arrange();

  std::vector<QWidget*> mGroups;
  std::vector<size_t> mLines{0};
  int mSpacing = 6;
};
