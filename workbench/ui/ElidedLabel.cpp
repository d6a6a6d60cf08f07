#include "ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

}  // namespace

TElidedLabel::TElidedLabel(QWidget* aParent, int aLeastChars) : QLabel(aParent), mLeastChars(aLeastChars) {
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TElidedLabel::SetFullText(const QString& aText) {
  mFullText = aText;
  // The layout learns the new wish; the text shown follows the width given.
  updateGeometry();
  Elide();
}

QSize TElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  return {metrics.horizontalAdvance(mFullText) + margins.left() + margins.right() + 2 * margin(),
          QLabel::sizeHint().height()};
}

QSize TElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  // Whatever the text: a least width that moved with it would resize the
  // window at every change of the text.
  return {std::max(mLeastChars * metrics.averageCharWidth(), metrics.horizontalAdvance(kEllipsis)) +
              margins.left() + margins.right() + 2 * margin(),
          QLabel::minimumSizeHint().height()};
}

void TElidedLabel::resizeEvent(QResizeEvent* aEvent) {
  QLabel::resizeEvent(aEvent);
  Elide();
}

void TElidedLabel::Elide() {
  const int room = contentsRect().width() - 2 * margin();
  setText(fontMetrics().elidedText(mFullText, Qt::ElideMiddle, std::max(0, room)));
}
