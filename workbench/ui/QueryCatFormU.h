#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;

// The category chooser of a query tab: the project's categories as a check
// list; the tab's categories checked.
class TQueryCatForm : public QDialog {
public:
  explicit TQueryCatForm(QWidget* aParent = nullptr);

  void SetAvailableCategories(const QStringList& aList);
  // Unchecks all, then checks each given category; one that the list lacks
  // is reported (one message each) and dropped.
  void SetSelectedCategories(const QStringList& aList);
  // The checked entries in list order.
  QStringList GetSelectedCategories() const;

  QListWidget* CheckListBox1 = nullptr;
};
