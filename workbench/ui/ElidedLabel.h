#pragma once

#include <QLabel>
#include <QString>

// A one-line plain-text label that never widens its window: it asks for
// the room of its whole text but takes what the layout gives, down to
// aLeastChars average characters whatever the text, and shows the text
// with "…" in the middle where it does not fit. The whole text stays in
// FullText (the caller puts it in the hint when it wants).
class TElidedLabel : public QLabel {
public:
  explicit TElidedLabel(QWidget* aParent = nullptr, int aLeastChars = 30);

  void SetFullText(const QString& aText);
  const QString& FullText() const { return mFullText; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* aEvent) override;

private:
  void Elide();
  QString mFullText;
  int mLeastChars;
};
