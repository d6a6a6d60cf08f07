#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The field viewer of the result grid: one field's value as plain text,
// read-only unless the tab is in edit mode ("Save" closes with OK then).
// Ctrl+F opens FindDialog; the tab fills the form and reads it back.
class TFieldInfoForm : public QDialog {
public:
  explicit TFieldInfoForm(QWidget* aParent = nullptr);

  // Searches FieldValueRE for FindText's text downward from the end of the
  // selection (from the start when nothing is selected) to the end, with
  // the dialog's whole-word and match-case options; a match is selected and
  // the box focused. The caret is scrolled into view in every case. True
  // when found.
  bool FindDialogFind();

  QLabel* FieldInfoLbl = nullptr;
  QPushButton* TripleDesBut = nullptr;
  QPushButton* SaveBut = nullptr;
  QPlainTextEdit* FieldValueRE = nullptr;
  QDialog* FindDialog = nullptr;
  QLineEdit* FindText = nullptr;
  QCheckBox* FindWholeWord = nullptr;
  QCheckBox* FindMatchCase = nullptr;
  QPushButton* FindNextBut = nullptr;
};
