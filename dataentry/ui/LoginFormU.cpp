/*
 * The login dialog: the constructor builds a Login tab and an Advanced tab and wires their
 * signals, LoadEdits copies a settings object into the fields and then asks the server, and
 * UnloadEdits writes the fields back into settings. Each server step makes its own TDERest from
 * the address typed on the Advanced page. CheckServerVersion sets mVersionsCompatible and enables
 * or disables Login. LoadUserGroups refills the combo and mUserGroups in step, so that
 * LoadLoginLogo can pick a group by the combo's index. The settings pointer kept by LoadEdits is
 * what later tab switches write back into, so tab switches do nothing until LoadEdits has run.
 */
#include "LoginFormU.h"

#include <dataentry/DERest.h>
#include <dataentry/DESettings.h>
#include <dataentry/DEZip.h>
#include "MessageFormU.h"
#include <dataentry/hvEntryLocalCache.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvVersion.h>
#include <foundation/qvWinProcess.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>
#include <platform/gui/ClickFilter.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A tab page that counts in its tab widget's size only from its first
// showing on. Qt sizes a tab widget by every page, shown or not; the
// Advanced page's long wrapped note and its twenty controls were measured
// (their texts shaped, the note broken into lines over and over) before
// the login dialog could show, though nobody sees that page then and the
// dialog's size is fixed. Laid out when it shows, the page looks the same.
class TPageSizedWhenShown : public QWidget {
public:
  // Until the page first shows, it reports an empty size and no height-for-width, so the tab
  // widget takes its size hint from the Login page alone.
  QSize sizeHint() const override { return mShown ? QWidget::sizeHint() : QSize(0, 0); }
  QSize minimumSizeHint() const override { return mShown ? QWidget::minimumSizeHint() : QSize(0, 0); }
  bool hasHeightForWidth() const override { return mShown && QWidget::hasHeightForWidth(); }
  int heightForWidth(int aWidth) const override { return mShown ? QWidget::heightForWidth(aWidth) : -1; }
  // mShown is set once and never cleared, so after its first showing the page always counts in the
  // tab widget's size.
  void setVisible(bool aVisible) override {
    if (aVisible && !mShown) {
      mShown = true;
      // updateGeometry makes the tab widget ask again for this page's hints, which are real now;
      // without it the layout would keep the empty size it was first given.
      updateGeometry();
    }
    QWidget::setVisible(aVisible);
  }

private:
  bool mShown = false;
};

// Both roles are set so that one call colours either kind of widget: WindowText for labels and
// check boxes, Text for the contents of line edits. The palette is copied and changed, so the
// widget's other roles keep their values.
void SetTextColor(QWidget* aWidget, const QColor& aColor) {
  QPalette palette = aWidget->palette();
  palette.setColor(QPalette::WindowText, aColor);
  palette.setColor(QPalette::Text, aColor);
  aWidget->setPalette(palette);
}

// A picture file read as QPixmap::load reads it, without Qt offering the
// file to every image-format plugin first: allowed to guess, Qt's reader
// loads and asks each plugin before it tries its own reader for the name's
// suffix, three libraries loaded for one small logo before the dialog
// shows. The reader for the suffix alone comes first; a file whose suffix
// does not match its contents (or has none) is read by the full probe.
bool LoadPicture(QPixmap& aPicture, const QString& aFile) {
  // The suffix is lower-cased, so "Logo.PNG" asks for the "png" reader. A name with no suffix goes
  // straight to the full load.
  const QByteArray suffix = QFileInfo(aFile).suffix().toLower().toLatin1();
  if (!suffix.isEmpty()) {
    QImageReader bySuffix(aFile, suffix);
    // With detection off, the reader tries only the suffix's format and never falls back to
    // probing the plugins itself.
    bySuffix.setAutoDetectImageFormat(false);
    const QImage image = bySuffix.read();
    if (!image.isNull()) {
      aPicture = QPixmap::fromImage(image);
      // An image that reads but gives a null pixmap also falls through to the full load.
      if (!aPicture.isNull()) return true;
    }
  }
  return aPicture.load(aFile);
}

}  // namespace

// Only the widgets and connections are made here. The fields stay empty until LoadEdits fills
// them.
TLoginForm::TLoginForm(QWidget* aParent, TInstallerSources aInstaller)
    : QDialog(aParent), mInstaller(std::move(aInstaller)) {
  setObjectName(QStringLiteral("LoginForm"));
  setWindowTitle(QStringLiteral("Data Entry - Login"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  // The fixed size is what lets the Advanced page stay out of the size calculation without
  // changing how the dialog looks.
  setFixedSize(600, 426);
  auto* outer = new QVBoxLayout(this);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  outer->addWidget(PageControl1);

  // Login page.
  auto* loginPage = Named(new QWidget, "LoginTab");
  auto* loginRow = new QHBoxLayout(loginPage);
  auto* loginLeft = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Halden Prism Data Entry"), loginPage);
  QFont titleFont = title->font();
  titleFont.setPointSize(16);
  titleFont.setBold(true);
  title->setFont(titleFont);
  loginLeft->addWidget(title);
  loginLeft->addWidget(Named(new QLabel(QStringLiteral("Data Entry Login"), loginPage), "LoginLabel"));
  auto* form = new QFormLayout;
  LoginEd = Named(new QLineEdit(loginPage), "LoginEd");
  PasswordEd = Named(new QLineEdit(loginPage), "PasswordEd");
  PasswordEd->setEchoMode(QLineEdit::Password);
  UserGroupCB = Named(new QComboBox(loginPage), "UserGroupCB");
  form->addRow(QStringLiteral("Login:"), LoginEd);
  form->addRow(QStringLiteral("Password:"), PasswordEd);
  form->addRow(QStringLiteral("User Group:"), UserGroupCB);
  loginLeft->addLayout(form);
  CloseSessionCheck = Named(new QCheckBox(QStringLiteral("C&lose prior session on login"), loginPage), "CloseSessionCheck");
  loginLeft->addWidget(CloseSessionCheck);
  auto* buttons = new QHBoxLayout;
  LoginBut = Named(new QPushButton(QStringLiteral("Login"), loginPage), "LoginBut");
  LoginBut->setDefault(true);
  uxExit = Named(new QPushButton(QStringLiteral("Exit"), loginPage), "uxExit");
  buttons->addWidget(LoginBut);
  buttons->addWidget(uxExit);
  loginLeft->addLayout(buttons);
  HVOVersionLbl = Named(new QLabel(loginPage), "HVOVersionLbl");
  // Plain text shows the server's version answer literally, whatever characters it holds.
  HVOVersionLbl->setTextFormat(Qt::PlainText);
  HVOVersionLbl->setWordWrap(true);
  loginLeft->addWidget(HVOVersionLbl);
  uxNewVersionAvailable = Named(
      new QLabel(QStringLiteral("Click here to download the latest \"Workbench Suite\" installer for Halden Prism"), loginPage),
      "uxNewVersionAvailable");
  uxNewVersionAvailable->setTextFormat(Qt::PlainText);
  uxNewVersionAvailable->setWordWrap(true);
  SetTextColor(uxNewVersionAvailable, Qt::red);
  uxNewVersionAvailable->setCursor(Qt::PointingHandCursor);
  // A click on the red label runs uxNewVersionAvailableClick, wrapped in Guarded like the other
  // handlers below that can fail.
  uxNewVersionAvailable->installEventFilter(
      new TClickFilter(this, [this] { Guarded([this] { uxNewVersionAvailableClick(); }, this); }));
  loginLeft->addWidget(uxNewVersionAvailable);
  // showEvent hides it whenever the dialog shows; hidden from the start, its
  // wrapped text is not laid out over and over while the dialog is made.
  uxNewVersionAvailable->hide();
  loginLeft->addStretch();
  loginRow->addLayout(loginLeft, 1);
  LogoImg = Named(new QLabel(loginPage), "LogoImg");
  // LoadLoginLogo scales each logo to this 256 by 256 box.
  LogoImg->setFixedSize(256, 256);
  LogoImg->setAlignment(Qt::AlignCenter);
  // Without a logo the panel says why, as plain text.
  LogoImg->setTextFormat(Qt::PlainText);
  LogoImg->setWordWrap(true);
  // This first call records white in mLogoBackground, so later requests for white leave the style
  // sheet as it is.
  SetLogoBackground(QStringLiteral("white"));
  loginRow->addWidget(LogoImg, 0, Qt::AlignTop);
  PageControl1->addTab(loginPage, QStringLiteral("Login"));

  // Advanced page.
  QWidget* advancedPage = Named(new TPageSizedWhenShown, "AdvancedTab");
  auto* advanced = new QVBoxLayout(advancedPage);
  IsBrandedLbl = Named(new QLabel(advancedPage), "IsBrandedLbl");
  IsBrandedLbl->setWordWrap(true);
  IsBrandedLbl->setTextFormat(Qt::PlainText);
  advanced->addWidget(IsBrandedLbl);
  auto* advancedForm = new QFormLayout;
  HaldenPrismPathEd = Named(new QLineEdit(advancedPage), "HaldenPrismPathEd");
  EncryptionKeyEd = Named(new QLineEdit(advancedPage), "EncryptionKeyEd");
  EncryptionKeyRepeatEd = Named(new QLineEdit(advancedPage), "EncryptionKeyRepeatEd");
  EncryptionKeyEd->setEchoMode(QLineEdit::Password);
  EncryptionKeyRepeatEd->setEchoMode(QLineEdit::Password);
  advancedForm->addRow(QStringLiteral("Halden Prism URL:"), HaldenPrismPathEd);
  // A row with a single widget spans both columns, so this label stands as a heading over the two
  // key rows.
  advancedForm->addRow(new QLabel(QStringLiteral("Halden Prism encryption:"), advancedPage));
  advancedForm->addRow(QStringLiteral("Key:"), EncryptionKeyEd);
  advancedForm->addRow(QStringLiteral("Repeat:"), EncryptionKeyRepeatEd);
  advanced->addLayout(advancedForm);
  uxInDesignMode = Named(new QCheckBox(QStringLiteral("Design mode"), advancedPage), "uxInDesignMode");
  uxShowGrid = Named(new QCheckBox(QStringLiteral("Show grid"), advancedPage), "uxShowGrid");
  advanced->addWidget(uxInDesignMode);
  advanced->addWidget(uxShowGrid);
  advanced->addWidget(new QLabel(QStringLiteral("Debug:"), advancedPage));
  uxDebug = Named(new QCheckBox(QStringLiteral("Run in debug mode"), advancedPage), "uxDebug");
  uxDebug->setToolTip(QStringLiteral("Debug mode creates some extra files and performs some extra error checks.  Do not select this unless advised to do so."));
  uxFormatXML = Named(new QCheckBox(QStringLiteral("Format debug and transfer XML"), advancedPage), "uxFormatXML");
  uxDebugInfo = Named(new QListWidget(advancedPage), "uxDebugInfo");
  uxDoZip = Named(new QPushButton(QStringLiteral("Zip debug files"), advancedPage), "uxDoZip");
  advanced->addWidget(uxDebug);
  advanced->addWidget(uxFormatXML);
  advanced->addWidget(uxDebugInfo);
  auto* advancedButtons = new QHBoxLayout;
  uxAlignParent = Named(new QPushButton(QStringLiteral("Align"), advancedPage), "uxAlignParent");
  uxAlignParent->setToolTip(QStringLiteral("Center main window under dialog"));
  BackToLoginBut = Named(new QPushButton(QStringLiteral("Back To Login"), advancedPage), "BackToLoginBut");
  // The Advanced page's buttons never take the default: Enter logs in from
  // either page, also after the focus has passed through them.
  for (QPushButton* button : {uxDoZip, uxAlignParent, BackToLoginBut}) button->setAutoDefault(false);
  advancedButtons->addWidget(uxDoZip);
  advancedButtons->addWidget(uxAlignParent);
  advancedButtons->addStretch();
  advancedButtons->addWidget(BackToLoginBut);
  advanced->addLayout(advancedButtons);
  PageControl1->addTab(advancedPage, QStringLiteral("Advanced"));

  // Login only accepts the dialog and Exit only rejects it; nothing here reads the fields back.
  connect(LoginBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(uxExit, &QPushButton::clicked, this, &QDialog::reject);
  // showEvent blocks this signal while it picks the opening tab, so only the user's tab switches
  // (and Back To Login) reach PageControl1Change.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Guarded([this] { PageControl1Change(); }, this); });
  connect(BackToLoginBut, &QPushButton::clicked, this, [this] {
    // Returning to index 0 fires currentChanged, so the server checks run again before the focus
    // lands in the password box.
    PageControl1->setCurrentIndex(0);
    LoginBut->setDefault(true);
    PasswordEd->setFocus();
  });
  // activated fires only on the user's choice, not on setCurrentIndex, so LoadEdits and
  // PageControl1Change call LoadLoginLogo themselves after filling the list.
  connect(UserGroupCB, &QComboBox::activated, this, [this] { Guarded([this] { LoadLoginLogo(); }, this); });
  // Both edits recolour both fields on every change, whether it was typed or set by code.
  connect(EncryptionKeyEd, &QLineEdit::textChanged, this, [this] { EncryptionKeyRepeatEdKeyUp(); });
  connect(EncryptionKeyRepeatEd, &QLineEdit::textChanged, this, [this] { EncryptionKeyRepeatEdKeyUp(); });
  connect(uxAlignParent, &QPushButton::clicked, this, [this] { uxAlignParentClick(); });
  // clicked comes only from the user, so setChecked in LoadEdits does not change the log level.
  connect(uxDebug, &QCheckBox::clicked, this, [this] { Guarded([this] { uxDebugClick(); }, this); });
  connect(uxDoZip, &QPushButton::clicked, this, [this] { Guarded([this] { uxDoZipClick(); }, this); });
  connect(uxDebugInfo, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { uxDebugInfoDblClick(); }, this); });
}

void TLoginForm::ShowServerError(const QString& aError) {
  Prompts().MessageDlg(ExceptionXmlToText(aError).trimmed(), TMsgDlgType::mtError, mbOK, this);
}

void TLoginForm::uxNewVersionAvailableClick() {
  // A false return means no browser started; the message then names the web site instead of the
  // download page.
  if (!qvShellExec_OpenBrowser(mInstaller.DownloadPage))
    Prompts().MessageDlg(QStringLiteral("Failed to launch browser.  Please visit ") + mInstaller.WebSite +
                             QStringLiteral(" to locate the Workbench Suite installer"),
                         TMsgDlgType::mtError, mbOK, this);
}

void TLoginForm::uxDebugInfoDblClick() {
  const QListWidgetItem* item = uxDebugInfo->currentItem();
  if (!item) return;
  const QFileInfo target(item->text());
  // The program's own line names a file: its folder is what opens.
  const QString folder = target.isFile() ? target.absolutePath() : target.absoluteFilePath();
  if (!qvShellExec_OpenFolder(folder))
    Prompts().MessageDlg(QStringLiteral("Could not open the folder \"%1\".").arg(folder), TMsgDlgType::mtError, mbOK,
                         this);
}

QString TLoginForm::ServerPath() const { return HaldenPrismPathEd->text(); }

bool TLoginForm::CanAskServer() const {
  // LoadUserGroups and LoadLoginLogo use this to skip their work silently; CheckServerVersion
  // reports the same two conditions to the user.
  return !ServerPath().isEmpty() && DEServerAddressRefusal(ServerPath()).isEmpty();
}

void TLoginForm::LoadEdits(TDESettings& aSettings) {
  // The settings object must outlive the dialog's use, because PageControl1Change writes into it
  // on every tab switch.
  mSettings = &aSettings;
  // The address is set before CheckServerVersion runs below, because every server step reads it
  // back from this field.
  HaldenPrismPathEd->setText(aSettings.HVOPath);
  uxDebug->setChecked(aSettings.InDebug);
  uxInDesignMode->setChecked(aSettings.InDesignMode);
  uxShowGrid->setChecked(aSettings.ShowGrid);
  uxFormatXML->setChecked(aSettings.FormatXML);
  // The list is rebuilt on each load with four lines: the program file, the temp folder, the user
  // data path and the shared data folder.
  uxDebugInfo->clear();
  uxDebugInfo->addItem(QCoreApplication::applicationFilePath());
  uxDebugInfo->addItem(folders::TempFolder() + QStringLiteral("/qvprism"));
  uxDebugInfo->addItem(DEUserDataPath());
  uxDebugInfo->addItem(folders::CommonAppDataFolder() + QStringLiteral("/QvPrism/HVEntryDesk"));
  LoginEd->setText(aSettings.User);
  PasswordEd->setText(aSettings.Password);
  EncryptionKeyEd->setText(aSettings.EncryptionKey);
  // Both key fields get the same key, so the match colouring starts green.
  EncryptionKeyRepeatEd->setText(aSettings.EncryptionKey);
  CloseSessionCheck->setVisible(aSettings.ShowPriorSessionCheck);
  // The box starts unchecked on every load, so closing a prior session has to be chosen again at
  // each login.
  CloseSessionCheck->setChecked(false);
  IsBrandedLbl->setText(QStringLiteral(
      "This version of Data Entry is not preconfigured for a specific Halden Prism server. These settings may be "
      "changed as needed to connect with any desired Halden Prism server."));
  SetTextColor(IsBrandedLbl, Qt::black);
  HaldenPrismPathEd->setEnabled(true);
  EncryptionKeyEd->setEnabled(true);
  EncryptionKeyRepeatEd->setEnabled(true);
  // One failure in the three server steps is shown once, and the steps after it are skipped.
  try {
    CheckServerVersion();
    LoadUserGroups();
    // MatchFixedString matches without regard to case, so a saved "sales" picks "Sales". An
    // unknown group falls back to the first entry, and an empty list to -1.
    const int index = UserGroupCB->findText(aSettings.UserGroup, Qt::MatchFixedString);
    UserGroupCB->setCurrentIndex(index >= 0 ? index : (UserGroupCB->count() > 0 ? 0 : -1));
    LoadLoginLogo();
  } catch (const std::exception& error) {
    Prompts().MessageDlg(ExceptionDisplayText(error), TMsgDlgType::mtError, mbOK, this);
  }
}

void TLoginForm::EncryptionKeyArrived(const QString& aKey) {
  // isModified is set only by the user's typing, and setText clears it, so a key that arrives late
  // fills the fields but never overwrites what the user typed.
  if (EncryptionKeyEd->isModified() || EncryptionKeyRepeatEd->isModified()) return;
  EncryptionKeyEd->setText(aKey);
  EncryptionKeyRepeatEd->setText(aKey);
}

void TLoginForm::UnloadEdits(TDESettings& aSettings) {
  if (BeforeUnloadEdits) BeforeUnloadEdits();
  aSettings.HVOPath = HaldenPrismPathEd->text();
  aSettings.UserGroup = UserGroupCB->currentText();
  aSettings.User = LoginEd->text();
  aSettings.Password = PasswordEd->text();
  aSettings.ClosePriorSession = CloseSessionCheck->isChecked();
  aSettings.InDebug = uxDebug->isChecked();
  aSettings.InDesignMode = uxInDesignMode->isChecked();
  aSettings.ShowGrid = uxShowGrid->isChecked();
  aSettings.FormatXML = uxFormatXML->isChecked();
  // A mismatch only warns; the first field's key is stored either way.
  if (EncryptionKeyEd->text() != EncryptionKeyRepeatEd->text())
    Prompts().MessageDlg(QStringLiteral("Encryption key does not match. Please retype the key"),
                         TMsgDlgType::mtWarning, mbOK, this);
  aSettings.EncryptionKey = EncryptionKeyEd->text();
}

void TLoginForm::CheckServerVersion() {
  // Until the check ends, the flag stays false and the link stays shown, so an exception thrown
  // from here on leaves them that way.
  mVersionsCompatible = false;
  uxNewVersionAvailable->show();
  QString version;
  // When no address is set or the address is refused, the user is told why and no version is
  // obtained.
  if (ServerPath().isEmpty()) {
    // Asked of no server, the transport would only report a bad address.
    Prompts().MessageDlg(QStringLiteral("No server address is set. Enter the Halden Prism URL on the Advanced page."),
                         TMsgDlgType::mtError, mbOK, this);
  } else if (const QString refusal = DEServerAddressRefusal(ServerPath()); !refusal.isEmpty()) {
    Prompts().MessageDlg(refusal, TMsgDlgType::mtError, mbOK, this);
  } else {
    TDERest rest(ServerPath(), DEUserDataPath());
    QString error;
    if (!rest.VersionNHExt(QStringLiteral("DECompatibility"), version, error)) {
      ShowServerError(error);
      // On failure the version is cleared, so a partial answer is never compared.
      version.clear();
    }
  }
  // A version is a few characters; whatever else a server sends is cut.
  if (version.size() > 100) version = version.left(100) + QStringLiteral("...");
  HVOVersionLbl->setText(QStringLiteral("Server: %1 | Data entry: %2").arg(version, kDECompatibilityVersion));
  // The user is asked only when the server's version is greater than this client's. Every other
  // case, an equal version included, counts as compatible.
  if (TqvVersion::VersionIsGreater(version, kDECompatibilityVersion)) {
    // Yes risks the records the server stores: Enter answers No.
    mVersionsCompatible =
        Prompts().MessageDlg(
            QStringLiteral("This version of data entry does not match what the server expects.  This can cause data "
                           "corruption. If Qv' Zozizoduziv support has advised that it is okay to proceed, you may. "
                           "Proceed with outdated version?"),
            TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, this) == mrYes;
  } else {
    mVersionsCompatible = true;
  }
  if (mVersionsCompatible) {
    uxNewVersionAvailable->hide();
    LoginBut->setEnabled(true);
    SetTextColor(HVOVersionLbl, QColor(0, 128, 0));
  } else {
    uxNewVersionAvailable->show();
    LoginBut->setEnabled(false);
    SetTextColor(HVOVersionLbl, Qt::red);
    // On a mismatch this longer text replaces the short version line written above.
    HVOVersionLbl->setText(
        QStringLiteral("The interface between Data Entry and Halden Prism has changed.  Please download the latest "
                       "version of hvEntryDesk from the Halden Prism server. (Server: %1, This program: %2)")
            .arg(version, kDECompatibilityVersion));
  }
}

void TLoginForm::LoadUserGroups() {
  // Without a usable address the combo and mUserGroups keep whatever they held before.
  if (!CanAskServer()) return;
  // The current choice is kept so that it can be chosen again once the list is rebuilt.
  const QString remembered = UserGroupCB->currentText();
  QString reply;
  {
    TDERest rest(ServerPath(), DEUserDataPath());
    QString error;
    // On failure the error is shown and the reply stays empty, so the list below ends up empty.
    if (!rest.ListGroupsNH(reply, error)) ShowServerError(error);
  }
  // The combo and mUserGroups are cleared and filled together, and a skipped group is added to
  // neither, so combo index i is always mUserGroups[i].
  UserGroupCB->clear();
  mUserGroups.clear();
  if (!reply.trimmed().isEmpty()) {
    TqvXmlDocument document = TqvXmlDom::createDocument();
    TqvXmlDom::LoadXML(document, reply);
    // The "//" path finds the list anywhere in the reply; when it is missing, no groups are
    // listed.
    const TqvXmlNode objects = TqvXmlDom::selectNode(document.DocumentElement(), QStringLiteral("//HvSqlObjects"));
    if (objects) {
      for (const TqvXmlNode& item : TqvXmlDom::selectNodes(objects, QStringLiteral("HvSqlObject"))) {
        TDEUserGroup group;
        group.Name = TqvXmlDom::selectString(item, QStringLiteral("Name"));
        // Groups for the server's own use ("." and "_" first) stay hidden.
        if (group.Name.startsWith(QLatin1Char('.')) || group.Name.startsWith(QLatin1Char('_'))) continue;
        group.FileName = TqvXmlDom::selectString(item, QStringLiteral("LoginLogo"));
        const QString color = TqvXmlDom::selectString(item, QStringLiteral("LoginLogoBgColor"));
        // A group without a colour keeps the #FFFFFF default.
        if (!color.isEmpty()) group.BGColor = color;
        mUserGroups.append(group);
        UserGroupCB->addItem(group.Name);
      }
    }
  }
  const int index = UserGroupCB->findText(remembered, Qt::MatchFixedString);
  UserGroupCB->setCurrentIndex(index >= 0 ? index : (UserGroupCB->count() > 0 ? 0 : -1));
}

void TLoginForm::LoadLoginLogo() {
  // Whatever follows, the logo of the group chosen before is not this one's.
  LogoImg->clear();
  SetLogoBackground(QStringLiteral("white"));
  LogoImg->show();
  const int index = UserGroupCB->currentIndex();
  // No choice (index -1), an index past the list or no usable address leaves a blank white panel.
  if (index < 0 || index >= mUserGroups.size() || !CanAskServer()) return;
  const TDEUserGroup& group = mUserGroups.at(index);
  QString url, error;
  {
    TDERest rest(ServerPath(), DEUserDataPath());
    // A failure is shown as text inside the logo panel, and the background stays white.
    if (!rest.GetLoginLogoNH(group.Name, url, error)) {
      // Said where the logo would be: a message box would take the keys the
      // user is typing, and it came back at every reload of the dialog.
      LogoImg->setText(ExceptionXmlToText(error).trimmed());
      return;
    }
  }
  // isValidColorName takes names such as "navy" or "#AABBCC"; anything else gives white. The
  // colour is set before any download, so it shows even when the group has no logo.
  SetLogoBackground(QColor::isValidColorName(group.BGColor) ? group.BGColor : QStringLiteral("white"));
  if (url.isEmpty()) return;
  QString file;
  try {
    // The cache file is named from the group's name, passed through CleanFileName. A failure here
    // is shown inside the panel.
    file = DownloadToLocalCache(CleanFileName(group.Name), url);
  } catch (const std::exception& failure) {
    LogoImg->setText(ExceptionDisplayText(failure).trimmed());
    return;
  }
  QPixmap picture;
  // A file that no reader can read is deleted, and the panel is hidden.
  if (!LoadPicture(picture, file)) {
    if (QFile::exists(file)) QFile::remove(file);
    LogoImg->clear();
    LogoImg->hide();
    return;
  }
  // For example, a 512 by 256 picture becomes 256 by 128 to fit the 256 by 256 box.
  LogoImg->setPixmap(picture.scaled(LogoImg->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  LogoImg->show();
}

void TLoginForm::SetLogoBackground(const QString& aColor) {
  // Each style sheet set styles the label afresh; the same colour again
  // (a reload, the sample's white under another name) is left as it is.
  const QColor color(aColor);
  // A default QColor is invalid, so the first call always sets the style. QColor compares values,
  // so "white" and "#FFFFFF" count as the same colour.
  if (mLogoBackground.isValid() && mLogoBackground == color) return;
  LogoImg->setStyleSheet(QStringLiteral("background: %1").arg(aColor));
  mLogoBackground = color;
}

void TLoginForm::showEvent(QShowEvent* aEvent) {
  setWindowTitle(QStringLiteral("Data Entry Login"));
  uxNewVersionAvailable->hide();
  CenterOverParent(*this);
  if (HaldenPrismPathEd->text().isEmpty()) {
    // With signals blocked, choosing the opening tab does not run PageControl1Change, which would
    // write the fields back and ask the server again.
    PageControl1->blockSignals(true);
    PageControl1->setCurrentIndex(1);
    PageControl1->blockSignals(false);
    HaldenPrismPathEd->setFocus();
  } else {
    PageControl1->blockSignals(true);
    PageControl1->setCurrentIndex(0);
    PageControl1->blockSignals(false);
    (LoginEd->text().isEmpty() ? LoginEd : PasswordEd)->setFocus();
  }
  // A button clicked at the last showing (Exit) kept the default: Enter in
  // the password box would press it. Each showing starts with the login.
  LoginBut->setDefault(true);
  QDialog::showEvent(aEvent);
}

void TLoginForm::PageControl1Change() {
  // Before LoadEdits no settings are held, so a tab switch changes nothing.
  if (!mSettings) return;
  // Every switch first writes the fields back, so the server steps below use the address and key
  // just typed on the Advanced page.
  UnloadEdits(*mSettings);
  if (PageControl1->currentIndex() == 0) {
    try {
      CheckServerVersion();
      LoadUserGroups();
      LoadLoginLogo();
    } catch (const std::exception& error) {
      Prompts().MessageDlg(ExceptionDisplayText(error), TMsgDlgType::mtError, mbOK, this);
    }
  } else {
    mSettings->UserGroup = UserGroupCB->currentText();
  }
}

void TLoginForm::EncryptionKeyRepeatEdKeyUp() {
  // Equal texts, two empty ones included, turn both fields green; any difference turns them red.
  const QColor color = EncryptionKeyEd->text() == EncryptionKeyRepeatEd->text() ? QColor(0, 128, 0) : QColor(Qt::red);
  SetTextColor(EncryptionKeyEd, color);
  SetTextColor(EncryptionKeyRepeatEd, color);
}

void TLoginForm::uxAlignParentClick() {
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  if (!main) return;
  const QRect dialog = geometry();
  // The main window's bottom-right corner is set on the dialog's bottom-right corner, kept at 0 or
  // more. QRect's right() is left + width - 1, hence the +1. For example, with a dialog ending at
  // 899,625 and a main window of 800 by 600, the main window moves to 100,26.
  main->move(std::max(0, dialog.right() + 1 - main->width()), std::max(0, dialog.bottom() + 1 - main->height()));
}

void TLoginForm::uxDebugClick() {
  // A checked box logs at slDebug, an unchecked one at slImportant. Nothing happens when gLogFile
  // is null.
  if (gLogFile) gLogFile->SetLogFilePath(DEUserDataFolder(), uxDebug->isChecked() ? slDebug : slImportant);
}

void TLoginForm::uxDoZipClick() {
  QString documents = folders::DocumentsFolder();
  // This handler runs inside Guarded, so the exception reaches the user from there.
  if (documents.isEmpty()) throw EqvFiles(QStringLiteral("Could not find MyDocuments folder location."));
  // The suggested file must lie in a folder that exists, or accepting the
  // suggestion fails: a missing documents folder is made, else the home
  // folder is offered.
  if (!QDir().mkpath(documents)) documents = QDir::homePath();
  const QString file = Prompts().SaveFileName(QStringLiteral("Save debug files to zip"),
                                              documents + QStringLiteral("/hvEntryDeskDebug.zip"), QStringLiteral("zip"),
                                              QStringLiteral("Zip files (*.zip);;All files (*)"), this);
  // An empty name means the user cancelled, so no zip file is made.
  if (file.isEmpty()) return;
  // The whole user data folder is zipped into the chosen file.
  ZipFolderToFile(file, DEUserDataFolder(), QString());
  Prompts().ShowMessage(file + QStringLiteral(" Created"), this);
}
