#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TDECore;
class TDEValidationRules;

// The messages of the last validation, shown when the user saves: errors
// first, then warnings, with the level and explanation of the selected
// line. With errors the record cannot be saved (OK hidden); with warnings
// only, "&Save" saves it anyway. Every text shows as plain text.
class TValidationForm : public QDialog {
public:
  explicit TValidationForm(QWidget* aParent = nullptr);

  void PrepareForm(const TDECore& aCore);
  // The messages of aRules' last validation.
  void PrepareForm(const TDEValidationRules& aRules);

  QLabel* DescriptionLbl;
  QListWidget* ErrorLB;
  QLabel* LevelLbl;
  QLabel* ExplanationLbl;
  QLabel* EntryFieldsLbl;
  QPushButton* OkBut;
  QPushButton* CancelBut;

protected:
  void showEvent(QShowEvent* aEvent) override;

private:
  void ShowDetails();
};
