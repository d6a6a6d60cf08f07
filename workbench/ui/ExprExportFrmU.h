#pragma once

#include <QDialog>
#include <QString>

#include <memory>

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
  // The export of the "Export" button. Answers the file written and opened;
  // "" when a line did not parse (the errors were shown, nothing written).
  QString uxExportClick();

  QPlainTextEdit* Memo1 = nullptr;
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
