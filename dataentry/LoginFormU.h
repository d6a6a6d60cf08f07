#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TDESettings;

// The protocol version of this client; the server's "DECompatibility"
// answer is compared with it.
inline const QString kDECompatibilityVersion = QStringLiteral("2.0.3.4");

// One entry of the user-group list.
struct TDEUserGroup {
  QString Name;
  QString FileName;                // the group's "LoginLogo"
  QString BGColor = QStringLiteral("#FFFFFF");
};

// The login dialog: server, protocol check, user group with its logo,
// login, password and encryption key; the Advanced page holds the server
// path, the key, the mode switches and the debug switches.
class TLoginForm : public QDialog {
public:
  explicit TLoginForm(QWidget* aParent = nullptr);

  void LoadEdits(TDESettings& aSettings);
  void UnloadEdits(TDESettings& aSettings);
  void CheckServerVersion();
  void LoadUserGroups();
  void LoadLoginLogo();
  bool VersionsCompatible() const { return mVersionsCompatible; }
  const QList<TDEUserGroup>& UserGroups() const { return mUserGroups; }

  QTabWidget* PageControl1;
  QLineEdit* LoginEd;
  QLineEdit* PasswordEd;
  QComboBox* UserGroupCB;
  QCheckBox* CloseSessionCheck;
  QPushButton* LoginBut;
  QPushButton* uxExit;
  QLabel* LogoImg;
  QLabel* HVOVersionLbl;
  QLabel* uxNewVersionAvailable;
  QLabel* IsBrandedLbl;
  QLineEdit* HaldenPrismPathEd;
  QLineEdit* EncryptionKeyEd;
  QLineEdit* EncryptionKeyRepeatEd;
  QCheckBox* uxInDesignMode;
  QCheckBox* uxShowGrid;
  QPushButton* uxAlignParent;
  QPushButton* BackToLoginBut;
  QCheckBox* uxDebug;
  QCheckBox* uxFormatXML;
  QListWidget* uxDebugInfo;
  QPushButton* uxDoZip;

protected:
  void showEvent(QShowEvent* aEvent) override;

private:
  void PageControl1Change();
  void CheckLoginPage();
  void EncryptionKeyRepeatEdKeyUp();
  void uxAlignParentClick();
  void uxDebugClick();
  void uxDoZipClick();
  QString ServerPath() const;

  TDESettings* mSettings = nullptr;
  bool mVersionsCompatible = false;
  QList<TDEUserGroup> mUserGroups;
};
