#pragma once

#include <workbench/ConnectionParams.h>

#include <QDialog>

#include <exception>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// The connection settings of a query tab or of the project defaults: the
// connection string (edited in place or through the connection-string
// editor behind "..."), server type, time-out, transactions, cursor and
// credentials, with "Test" to try them.
class TConnectionSettingsForm : public QDialog {
public:
  explicit TConnectionSettingsForm(QWidget* aParent = nullptr);

  // The time-out box as a number; aDefault when it holds no number.
  int TimeoutValue(int aDefault) const;
  int ServerTypeValue() const;
  int CursorTypeValue() const;
  int CursorLocationValue() const;
  // Every box from aParams (the entries selected by their display names),
  // and the boxes' values back (a time-out that is no number reads 30).
  void SetParams(const TConnectionParams& aParams);
  TConnectionParams Params() const;
  // Selects the entries by the values' display names.
  void SetServerType(int aServerType);
  void SetCursorType(int aCursorType);
  void SetCursorLocation(int aCursorLocation);

  // Opens a connection with the boxes' values and shows its version lines,
  // or "Connection failed" with the error chain.
  void TestButClick();
  // The connection-string editor for the box's text.
  void BuildConnectionStringButClick();

  QLineEdit* uxConnectionString = nullptr;
  QPushButton* BuildConnectionStringBut = nullptr;
  QComboBox* uxServerType = nullptr;
  QLineEdit* TimeoutEd = nullptr;
  QCheckBox* UseTransactionCheckbox = nullptr;
  QComboBox* uxCursorType = nullptr;
  QComboBox* uxCursorLocation = nullptr;
  QLineEdit* LoginEd = nullptr;
  QLineEdit* PasswordEd = nullptr;
  QLineEdit* RoleEd = nullptr;
  QLineEdit* RolePasswordEd = nullptr;
  QPushButton* TestBut = nullptr;
};

// "Connection failed" + a carriage return + the failure's chain as HTML
// ("<br/><b>Class</b>: text" per link, innermost first), class and text
// escaped.
QString ConnectionFailedText(const std::exception& aError);
