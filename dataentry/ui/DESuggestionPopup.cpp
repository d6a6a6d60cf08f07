/*
 * Keeps a type-ahead combo box's suggestions in a separate list view that sits under the combo and
 * never takes the focus. SetItems fills the model, Popup places and shows the view, and the event
 * filter on the combo box sends Up, Down, Enter and Escape to the list only while it is visible. A
 * click or Enter goes through Take, which copies a row into the edit and hides the list. PadItems
 * lets callers fill the list to its fixed height with empty rows, which are never taken.
 */
#include "DESuggestionPopup.h"

#include <platform/gui/ExceptionGuard.h>

#include <QComboBox>

#include <algorithm>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

TDESuggestionPopup::TDESuggestionPopup(QComboBox* aComboBox) : QObject(aComboBox), mComboBox(aComboBox) {
  // A tool window of the combo box: above the form, never focused.
  mView = new QListView(aComboBox);
  mView->setObjectName(aComboBox->objectName() + QStringLiteral("Suggestions"));
  mView->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                        Qt::WindowStaysOnTopHint);
  mView->setAttribute(Qt::WA_ShowWithoutActivating);
  mView->setFocusPolicy(Qt::NoFocus);
  mView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mView->setSelectionMode(QAbstractItemView::SingleSelection);
  mView->setUniformItemSizes(true);
  mModel = new QStringListModel(mView);
  mView->setModel(mModel);
  QObject::connect(mView, &QListView::clicked, mView, [this](const QModelIndex& aIndex) {
    Guarded([this, aIndex] { Take(aIndex.row()); }, mComboBox);
  });
  // The combo box holds the focus and hands its keys to the edit itself, so
  // the keys are watched on the combo box.
  aComboBox->installEventFilter(this);
}

TDESuggestionPopup::~TDESuggestionPopup() = default;

void TDESuggestionPopup::SetItems(const QStringList& aItems) {
  if (mModel) mModel->setStringList(aItems);
}

QStringList TDESuggestionPopup::Items() const { return mModel ? mModel->stringList() : QStringList(); }

void TDESuggestionPopup::Popup() {
  if (!mView || !mComboBox) return;
  // Rows are sized from the first row's hint; with no hint the font height plus 2 is used, e.g. 16
  // + 2 = 18 per row, so 10 rows and a 1-pixel frame give 10 * 18 + 2 = 182 pixels.
  const int hint = mView->sizeHintForRow(0);
  const int row = hint > 0 ? hint : mComboBox->fontMetrics().height() + 2;
  const int frame = 2 * mView->frameWidth();
  // The view is a top-level tool window, so its place is given in global coordinates: the combo's
  // lower-left corner.
  const QPoint below = mComboBox->mapToGlobal(QPoint(0, mComboBox->height()));
  mView->setGeometry(below.x(), below.y(), mComboBox->width(), kVisibleRows * row + frame);
  if (!mView->isVisible()) mView->show();
}

void TDESuggestionPopup::Hide() {
  if (mView) mView->hide();
}

bool TDESuggestionPopup::IsVisible() const { return mView && mView->isVisible(); }

void TDESuggestionPopup::Take(int aRow) {
  // Rows outside the model are ignored.
  if (!mComboBox || aRow < 0 || aRow >= mModel->rowCount()) return;
  const QString text = mModel->index(aRow).data().toString();
  // An empty row is padding; taking it would blank the edit.
  if (text.isEmpty()) return;
  mComboBox->setEditText(text);
  Hide();
}

bool TDESuggestionPopup::eventFilter(QObject* aWatched, QEvent* aEvent) {
  // While the list is hidden, every event reaches the combo box unchanged.
  if (!IsVisible()) return QObject::eventFilter(aWatched, aEvent);
  if (aEvent->type() == QEvent::FocusOut) {
    Hide();
  } else if (aEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(aEvent)->key();
    const int rows = mModel->rowCount();
    // -1 when no row is current yet.
    const int current = mView->currentIndex().isValid() ? mView->currentIndex().row() : -1;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      // Down from no current row (-1) goes to row 0; Down stops at the last row and Up at row 0,
      // e.g. Down on row 9 of 10 stays on 9. The key is consumed even with an empty model, so the
      // combo never changes its own item.
      const int next = key == Qt::Key_Down ? std::min(current + 1, rows - 1) : std::max(current - 1, 0);
      if (rows > 0) mView->setCurrentIndex(mModel->index(next));
      return true;
    }
    // Enter is consumed only when a non-empty row is current; otherwise it reaches the combo box.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current >= 0 &&
        !mModel->index(current).data().toString().isEmpty()) {
      Take(current);
      return true;
    }
    if (key == Qt::Key_Escape) {
      Hide();
      return true;
    }
  }
  // Other keys, such as letters, pass on so typing goes on in the edit.
  return QObject::eventFilter(aWatched, aEvent);
}

void PadItems(QStringList& aItems, int aCount) {
  while (aItems.size() < aCount) aItems.append(QString());
}
