#pragma once

#include <QColor>
#include <QDialog>

#include <functional>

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

// Where the new-version link sends the user: the installer download page,
// and the web site named when no browser could be started. Tests point
// them elsewhere; the program uses the defaults.
struct TInstallerSources {
  QString DownloadPage = QStringLiteral("https://example.org/HaldenPrismappResources/Installers/");
  QString WebSite = QStringLiteral("https://example.org");
};

// The login dialog: server, protocol check, user group with its logo,
// login, password and encryption key; the Advanced page holds the server
// path, the key, the mode switches and the debug switches.
class TLoginForm : public QDialog {
public:
  explicit TLoginForm(QWidget* aParent = nullptr, TInstallerSources aInstaller = {});

  void LoadEdits(TDESettings& aSettings);
  void UnloadEdits(TDESettings& aSettings);
  // The settings' encryption key, decrypted after LoadEdits: fills both key
  // fields unless the user has typed into either.
  void EncryptionKeyArrived(const QString& aKey);
  // Runs first in UnloadEdits (the login, a page switch): the main window
  // lays there a key still being decrypted, so that nothing read back
  // lacks it. May be empty.
  std::function<void()> BeforeUnloadEdits;
  void CheckServerVersion();
  void LoadUserGroups();
  void LoadLoginLogo();
  bool VersionsCompatible() const { return mVersionsCompatible; }
  const QList<TDEUserGroup>& UserGroups() const { return mUserGroups; }
  // The red new-version link: opens the installer download page in the
  // user's browser; when none starts, says where to look instead.
  void uxNewVersionAvailableClick();
  // A double-click on a line of the debug list opens that folder (a file's
  // own folder) in the file manager; one that cannot be opened is reported.
  void uxDebugInfoDblClick();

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
  // The address is set and DEServerAddressRefusal takes it.
  bool CanAskServer() const;
  // The logo panel's background: a colour name the style sheets take.
  void SetLogoBackground(const QString& aColor);

  // A server's error text as the user reads it: the chain of a failed
  // call flattened, cause first.
  void ShowServerError(const QString& aError);

  TInstallerSources mInstaller;
  TDESettings* mSettings = nullptr;
  bool mVersionsCompatible = false;
  QList<TDEUserGroup> mUserGroups;
  QColor mLogoBackground;  // the panel's, as last set
};
