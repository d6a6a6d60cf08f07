/*
 * Builds the borderless white status box with two centred plain-text maroon labels, the headline
 * bold at 1.6 times its point size. CenterOnParent takes its corner from CenteredOnParent and maps
 * it to screen coordinates.
 */
#include "StatusDlgU.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

TStatusDlg::TStatusDlg(QWidget* aParent) : QDialog(aParent, Qt::FramelessWindowHint | Qt::Dialog) {
  setObjectName(QStringLiteral("StatusDlg"));
  // The white Window colour is painted only with auto-fill on.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  auto* layout = new QVBoxLayout(this);
  HeadlineLbl = new QLabel(this);
  HeadlineLbl->setObjectName(QStringLiteral("HeadlineLbl"));
  DetailLbl = new QLabel(this);
  DetailLbl->setObjectName(QStringLiteral("DetailLbl"));
  for (QLabel* label : {HeadlineLbl, DetailLbl}) {
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: maroon;"));
    layout->addWidget(label);
  }
  QFont font = HeadlineLbl->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.6);
  HeadlineLbl->setFont(font);
  resize(360, 110);
}

QPoint CenteredOnParent(const QSize& aParent, const QSize& aBox) {
  // Example: parent 800x600 and box 360x110 give (220, 245). A box wider than a 300-wide parent
  // gives (300-360)/2 = -30 on the left, which is raised to 1.
  return {std::max(1, (aParent.width() - aBox.width()) / 2),
          std::max(1, (aParent.height() - aBox.height()) / 2)};
}

void TStatusDlg::CenterOnParent() {
  if (!parentWidget()) return;
  const QPoint corner = CenteredOnParent(parentWidget()->size(), size());
  // A top-level box is placed in screen coordinates of its parent window.
  move(parentWidget()->mapToGlobal(corner));
}
