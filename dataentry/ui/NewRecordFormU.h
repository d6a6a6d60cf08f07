#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAboutForm;
class TDEControl;
class TDEControlCore;
class TDECore;
class TDECoreControls;
class TDEConfig;

// The first key control whose text the record chooser refuses: an empty
// key the user can type, a text that does not convert to its field's type,
// or one that breaks the field's limits (KeyValueProblem). Control is
// nullptr when every key may go to the server.
struct TDEKeyProblem {
  TDEControl* Control = nullptr;
  QString Message;  // plain text naming the field by its prompt
};
TDEKeyProblem FirstKeyProblem(TDEControlCore& aCore);

// Results of the record chooser.
enum TNewRecordResult { nrNew = 10, nrEdit = 11, nrLogout = 12 };

// The definition-choice dialog of the record chooser.
class TSettingsForm : public QDialog {
public:
  explicit TSettingsForm(QWidget* aParent = nullptr);
  // Stores the selected definition when the list is not empty.
  void UnloadForm(TDEConfig& aConfig) const;

  QComboBox* EntryDefCB;
  QCheckBox* uxDesignMode;
  QCheckBox* uxShowGrid;
  QPushButton* OkBut;
  QPushButton* CancelBut;

protected:
  void showEvent(QShowEvent* aEvent) override;
};

// The record chooser between login and entry: loads the current entry
// definition, shows its key controls, and answers New (10), Edit (11) or
// Logout (12). New and Edit are enabled only while a definition loaded
// (a refused one leaves them disabled until another is chosen).
class TNewRecordForm : public QDialog {
public:
  TNewRecordForm(TDECore& aCore, TDECoreControls& aControls, QWidget* aParent = nullptr);

  void Initialize();
  void TabsChange();
  void ReloadTab();
  void SettingsButClick();
  void SubmitDEDefButClick();
  void SelectDEDefButClick();
  // Shows the About dialog modally.
  void AboutButClick();
  TDEControl* FirstControl() const { return mFirstControl; }

  // After each Initialize (a login, a closed record, another definition
  // chosen): the window behind may show the definition's name too.
  std::function<void()> OnInitialized;

  QTabWidget* Tabs;
  QWidget* NewRecordMain;
  QWidget* NewRecordInfo;
  QPushButton* NewRecordBut;
  QPushButton* EditRecordBut;
  QLabel* PathLbl;
  QPlainTextEdit* DEDefXML;
  QPushButton* SelectDEDefBut;
  QPushButton* SubmitDEDefBut;
  QPushButton* AboutBut;
  QPushButton* uxAlignParent;
  QPushButton* SettingsBut;
  QPushButton* LogoutBut;
  TSettingsForm* SettingsForm;
  TAboutForm* AboutForm;

protected:
  void showEvent(QShowEvent* aEvent) override;

private:
  void FocusFirstControl();
  // New and Edit: a key the chooser refuses keeps it open with a message
  // and the focus in that key.
  void Choose(int aResult);

  TDECore& mDECore;
  TDECoreControls& mControls;
  TDEControl* mFirstControl = nullptr;
  QWidget* mAdvancedTab;
};
