#pragma once

#include <QDialog>
#include <QRect>

class QLabel;

// The status box shown during long project operations: borderless and
// white, a maroon bold headline over a maroon detail line.
class TStatusDlg : public QDialog {
public:
  explicit TStatusDlg(QWidget* aParent);

  QLabel* HeadlineLbl = nullptr;
  QLabel* DetailLbl = nullptr;

  // Centres the box on its parent window: Left = max(1, (parent width -
  // width) / 2), Top likewise.
  void CenterOnParent();
};

// The top-left corner of a box of aBox's size centred in a parent of
// aParent's size, never left of or above 1.
QPoint CenteredOnParent(const QSize& aParent, const QSize& aBox);
