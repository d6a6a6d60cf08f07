#pragma once

#include <dataentry/ValidationRulesEditor.h>

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDECore;

// The rule editor of design mode: a window of its own (not modal) over a
// TValidationRulesEditor. The record stays editable while it is open;
// Apply hands the rules to the core, stores them on the server and calls the
// change notification.
class TValidationRulesForm : public QWidget {
public:
  explicit TValidationRulesForm(QWidget* aParent = nullptr);
  ~TValidationRulesForm() override;

  // Shows the first page and takes two copies of aDECore's rules; aApply
  // runs after every apply. aDECore must outlive the form.
  void PrepareForm(TDECore& aDECore, std::function<void()> aApply);

  // The core's rules := the working copy; the document goes to the server as
  // the definition's "validationrules" object; the result is shown; then
  // the notification runs, also when the server refused. A rule that does
  // not parse refuses the whole apply (false): it is selected and its
  // syntax error shown, and nothing changes.
  bool uxApplyClick();
  void uxAddRuleClick();
  void uxDeleteRuleClick();
  void uxDuplicateRuleClick();
  void uxRevertClick();
  void OkButClick();
  // Ctrl+A selects all of aSender's text and clears the key; not bound to a
  // control.
  void XMLMemoKeyDown(QPlainTextEdit& aSender, int& aKey, Qt::KeyboardModifiers aShift);

  const TValidationRulesEditor& Editor() const { return mEditor; }

  QTabWidget* PageControl1;
  QWidget* ValidationRulesTab;
  QWidget* XMLTab;
  QListWidget* ValidationRulesLB;
  QLineEdit* DescriptionEd;
  QPlainTextEdit* ExpressionMemo;
  QLabel* uxCursorPos;
  QLabel* ParserErrorLbl;
  QComboBox* ErrorWarningCB;
  QPushButton* uxAddRule;
  QPushButton* uxDeleteRule;
  QPushButton* uxDuplicateRule;
  QPushButton* uxApply;
  QPushButton* uxRevert;
  QPushButton* OkBut;
  QComboBox* uxFunctionCategories;
  QLineEdit* uxSearch;
  QListWidget* uxAvailableFieldsList;
  QPlainTextEdit* XMLRE;

protected:
  void showEvent(QShowEvent* aEvent) override;
  void hideEvent(QHideEvent* aEvent) override;
  void closeEvent(QCloseEvent* aEvent) override;

private:
  void BuildRulesTab();
  void RefreshRules();
  void ShowSelectedRule();
  void StoreEdits();
  void CheckSyntax();
  void FillCategories();
  void FillFunctions();
  void InsertFunction();
  void PageChanged(int aIndex);

  TValidationRulesEditor mEditor;
  TDECore* mDECore = nullptr;
  std::function<void()> mApply;
  // Set while the window itself fills the edits, so that filling them is
  // not taken for the user's edits.
  bool mFilling = false;
  int mPage = 0;
};
