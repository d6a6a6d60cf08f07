#pragma once

#include <QDialog>

class QListWidget;
class QPlainTextEdit;

// The schema selector: the 40 schema rowsets by name; clicking one shows
// its description and its restriction columns.
class TSchemaSelector : public QDialog {
public:
  explicit TSchemaSelector(QWidget* aParent = nullptr);

  // Shows the description and restriction columns of the current entry.
  void SchemaConstLBClick();
  // The current entry's name; "" when none is selected.
  QString SelectedSchema() const;

  QListWidget* SchemaConstLB = nullptr;
  QPlainTextEdit* SchemaDescMemo = nullptr;
  QListWidget* ParametersLB = nullptr;
};
