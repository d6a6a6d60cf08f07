#pragma once

#include <QDialog>

class QCheckBox;

// "Exit Qv' Junction Binder": Exit (accepted) or Cancel, and whether the
// configuration settings are saved.
class TExitForm : public QDialog {
public:
  explicit TExitForm(QWidget* aParent = nullptr);

  bool SaveSettings() const;
  void SetSaveSettings(bool aValue);

private:
  QCheckBox* SaveSettingsChk = nullptr;
};
