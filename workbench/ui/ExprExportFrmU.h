#pragma once

#include <workbench/WrittenFile.h>

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TADOConnection;
class TADODataSet;
class TqvProgress;

// The expression export form: one expression of the expression language
// per line of Memo1, evaluated for every record of the tab's current result
// when "Export" is pressed (as often as the user wants), into a new
// temporary file that is then opened. "&Done" closes the form.
//
// The connection and data set are the tab's, borrowed for the time the
// form is shown. The progress object lives as long as the form, so every
// export has one.
class TExprExportFrm : public QDialog {
public:
  explicit TExprExportFrm(QWidget* aParent);
  ~TExprExportFrm() override;

  void Initialize(TADOConnection* aConnection, TADODataSet* aDataSet, const QString& aConnectionString,
                  const QString& aLogin, const QString& aPassword, const QString& aRole,
                  const QString& aRolePassword);
  // The export of the "Export" button. Answers the file written (whether
  // an application opened it or not, StatusLbl and OnFileWritten say);
  // "" when a line did not parse (the errors were shown, each with its line
  // number and text; nothing written). A value whose expression fails is
  // written empty, and a message after the export names the row (1-based,
  // in result order), the line and the error of each (the first 20). An
  // expression that raises raises EQueryFrame naming its row and line;
  // nothing is written.
  // A line that is one field, unchanged, writes the field's value whole
  // where the text an expression reads it as would leave something out (a
  // time stamp's fraction and offset, bytes, a number's digits beyond 15;
  // TExactFieldValues::PassedThroughText). A value no text holds for sure, and a
  // value a computing line reads short, is told in a message after the
  // export and under the file's name in StatusLbl: how many, and the
  // first with its row, column and why.
  QString uxExportClick();
  // Told of every file written (the tab logs it).
  std::function<void(const TWrittenFile&)> OnFileWritten;

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* StatusLbl = nullptr;  // which file the last export wrote, and what it holds short
  QPushButton* uxExport = nullptr;
  QPushButton* DoneBut = nullptr;

private:
  TADOConnection* mADOConnection = nullptr;
  TADODataSet* mADODataSet = nullptr;
  QString FConnectionString, FLogin, FPassword, FRole, FRolePassword;
  // The export's own connection settings, not the tab's.
  int FServerType = 0;
  int FCursorType = 0;
  int FCursorLocation = 0;
  std::unique_ptr<TqvProgress> FProgress;
};
