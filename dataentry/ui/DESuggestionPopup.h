#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QComboBox;
#include <QListView>
class QStringListModel;

// The suggestion list of a type-ahead combo box. The combo box's own
// drop-down takes the keyboard when it opens and its clear() wipes the edit
// text, so the suggestions live in a frameless list of their own that is
// shown without ever being activated: the focus, the text and the cursor
// stay in the combo's edit while the user types.
//
// A click on an entry, or Enter while an entry is current (Down and Up in
// the edit move it), puts that entry into the edit and closes the list.
// Empty rows (padding) are not taken. Leaving the edit
// or Escape closes the list.
class TDESuggestionPopup : public QObject {
public:
  static constexpr int kVisibleRows = 10;

  // The list belongs to aComboBox (it goes with it).
  explicit TDESuggestionPopup(QComboBox* aComboBox);
  ~TDESuggestionPopup() override;

  // Replaces the entries in one model reset; the edit is not touched.
  void SetItems(const QStringList& aItems);
  QStringList Items() const;
  // Shows the list under the combo box, 10 rows high, without activating it.
  void Popup();
  void Hide();
  bool IsVisible() const;
  QListView* View() const { return mView; }

  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
  void Take(int aRow);

  QPointer<QComboBox> mComboBox;
  QPointer<QListView> mView;
  QStringListModel* mModel = nullptr;
};

// Pads aItems with empty entries up to aCount.
void PadItems(QStringList& aItems, int aCount = TDESuggestionPopup::kVisibleRows);
