#include "MainFormU.h"

#include "DEControlLookup.h"
#include <dataentry/DECore.h>
#include "DECoreControls.h"
#include <dataentry/DERest.h>
#include <dataentry/DEValidation.h>
#include "DEWriteControls.h"
#include "LoginFormU.h"
#include "MessageFormU.h"
#include "NewRecordFormU.h"
#include "ValidationRulesFormU.h"
#include <dataentry/hvDEEntryFieldExpr.h>
#include <dataentry/qvHTTPClient.h>

#include <foundation/qvEncrypt.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvWinProcess.h>
#include <foundation/qvXmlDom.h>
#include <platform/folders/Folders.h>
#include <platform/gui/BackgroundCall.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/FormPlacement.h>
#include <platform/gui/HintPause.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>
#include <platform/gui/WaitCursor.h>
#include <platform/rtl/StringList.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <system_error>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("Halden Prism Data Entry");
const QString kWelcome = QStringLiteral("Welcome to data entry, please log in.");
constexpr int kPingFirstMs = 1000;
constexpr int kPingUpMs = 300000;
constexpr int kPingDownMs = 5000;
// Designers read the longer hints of design mode.
constexpr int kHintPauseMs = 3000;
constexpr int kHintPauseDesignMs = 15000;

QString OneText(const std::exception& aException) { return ExceptionSimpleFormat(&aException, false).trimmed(); }

}  // namespace

// ---- TEntryPanel ----

TEntryPanel::TEntryPanel(QWidget* aParent) : QWidget(aParent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Button);
}

// ---- TMainForm ----

TMainForm::TMainForm(QWidget* aParent) : QMainWindow(aParent) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(kCaption);
  mLookupWarningRule = std::make_unique<TDEValidationRule>();
  mLookupWarningRule->SetLevel(1);
  mLookupWarningRule->SetExplanation(
      QStringLiteral("This is a lookup field, and the value specified doesn't match any of the available lookups."));
  resize(1049, 542 + 24);

  auto* central = new QWidget(this);
  auto* centralLayout = new QHBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, central);
  centralLayout->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  ScrollBox1 = Named(new QScrollArea(left), "ScrollBox1");
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setWidgetResizable(false);
  // The platform style may draw the handle lighter than its groove; on a
  // tall form the darker groove below a light handle reads as the handle,
  // and the bar seems to run backwards. The handle takes the darker shade.
  ScrollBox1->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: palette(base); border: 1px solid palette(mid); width: 14px; margin: 14px 0 14px 0; }"
      "QScrollBar::handle:vertical { background: palette(dark); min-height: 24px; border-radius: 3px; margin: 1px; }"
      "QScrollBar::add-line:vertical { background: palette(button); border: 1px solid palette(mid); height: 13px;"
      " subcontrol-position: bottom; subcontrol-origin: margin; }"
      "QScrollBar::sub-line:vertical { background: palette(button); border: 1px solid palette(mid); height: 13px;"
      " subcontrol-position: top; subcontrol-origin: margin; }"
      "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 6px; height: 6px; background: palette(dark); }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  EntryPanel = Named(new TEntryPanel, "EntryPanel");
  EntryPanel->resize(700, 400);
  ScrollBox1->setWidget(EntryPanel);
  leftLayout->addWidget(ScrollBox1, 1);
  SavePanel = Named(new QWidget(left), "SavePanel");
  auto* saveLayout = new QHBoxLayout(SavePanel);
  SaveRecordBut = Named(new QPushButton(QStringLiteral("&Save Record"), SavePanel), "SaveRecordBut");
  DiscardRecordBut = Named(new QPushButton(QStringLiteral("&Discard Changes"), SavePanel), "DiscardRecordBut");
  DeleteRecordBut = Named(new QPushButton(QStringLiteral("De&lete Record"), SavePanel), "DeleteRecordBut");
  uxLaunchViewer = Named(new QPushButton(QStringLiteral("Viewer"), SavePanel), "uxLaunchViewer");
  uxCopyRecord = Named(new QPushButton(QStringLiteral("Copy"), SavePanel), "uxCopyRecord");
  uxCopyRecord->setToolTip(QStringLiteral("Copy all fields for this record"));
  uxPasteRecord = Named(new QPushButton(QStringLiteral("Paste"), SavePanel), "uxPasteRecord");
  uxPasteRecord->setToolTip(QStringLiteral("Replace all content in current record with values from the clipboard"));
  // A click on Save leaves the focus where it is: the save runs the focused
  // control's exit check itself, once (a focus change on the press would
  // run it too and show a refused value's message twice).
  SaveRecordBut->setFocusPolicy(Qt::TabFocus);
  for (QPushButton* button : {SaveRecordBut, DiscardRecordBut, DeleteRecordBut}) saveLayout->addWidget(button);
  saveLayout->addStretch();
  for (QPushButton* button : {uxLaunchViewer, uxCopyRecord, uxPasteRecord}) saveLayout->addWidget(button);
  leftLayout->addWidget(SavePanel);

  auto* right = new QWidget(splitter);
  right->setMinimumWidth(330);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  InfoPanel = Named(new QWidget(right), "InfoPanel");
  InfoPanel->setMinimumWidth(330);
  rightLayout->addWidget(InfoPanel, 1);
  ValidationPanel = Named(new QFrame(right), "ValidationPanel");
  ValidationPanel->setAutoFillBackground(true);
  auto* validationLayout = new QVBoxLayout(ValidationPanel);
  auto* validationCaption = new QLabel(QStringLiteral("Validation warnings and errors:"), ValidationPanel);
  QFont bold = validationCaption->font();
  bold.setBold(true);
  validationCaption->setFont(bold);
  validationLayout->addWidget(validationCaption);
  uxValidationStatus = Named(new QListWidget(ValidationPanel), "uxValidationStatus");
  validationLayout->addWidget(uxValidationStatus);
  uxValidationRulesBut = Named(new QPushButton(QStringLiteral("Edit Validation Rules"), ValidationPanel), "uxValidationRulesBut");
  uxValidationRulesBut->hide();
  validationLayout->addWidget(uxValidationRulesBut);
  rightLayout->addWidget(ValidationPanel);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setSizes({1049 - 335, 335});
  setCentralWidget(central);

  StatusLbl = Named(new QLabel, "StatusLbl");
  StatusLbl->setTextFormat(Qt::PlainText);
  ProgressBar1 = Named(new QProgressBar, "ProgressBar1");
  ProgressBar1->setMaximumWidth(150);
  ServerStatusShape = Named(new QLabel, "ServerStatusShape");
  ServerStatusShape->setFixedSize(16, 16);
  CurXYLbl = Named(new QLabel, "CurXYLbl");
  statusBar()->addWidget(ServerStatusShape);
  statusBar()->addWidget(CurXYLbl);
  statusBar()->addWidget(StatusLbl, 1);
  statusBar()->addPermanentWidget(ProgressBar1);
  statusBar()->setFixedHeight(24);
  SetServerState(TServerState::Unknown);

  StatusPopupPanel = Named(new QFrame(this), "StatusPopupPanel");
  StatusPopupPanel->setFrameShape(QFrame::Box);
  StatusPopupPanel->setAutoFillBackground(true);
  StatusPopupPanel->resize(480, 90);
  StatusPopupLbl = Named(new QLabel(StatusPopupPanel), "StatusPopupLbl");
  StatusPopupLbl->setTextFormat(Qt::PlainText);
  StatusPopupLbl->setAlignment(Qt::AlignCenter);
  QFont big = StatusPopupLbl->font();
  big.setPointSize(21);
  StatusPopupLbl->setFont(big);
  StatusPopupLbl->setGeometry(0, 0, 480, 90);
  StatusPopupPanel->hide();

  mPing = std::make_unique<TBackgroundCall>();
  mKeyWait = std::make_unique<TBackgroundCall>();
  HVPingTimer = new QTimer(this);
  HVPingTimer->setObjectName(QStringLiteral("HVPingTimer"));
  HVPingTimer->setInterval(kPingUpMs);

  connect(SaveRecordBut, &QPushButton::clicked, this, [this] { Guarded([this] { SaveRecordButClick(); }, this); });
  connect(DeleteRecordBut, &QPushButton::clicked, this, [this] { Guarded([this] { DeleteRecordButClick(); }, this); });
  connect(DiscardRecordBut, &QPushButton::clicked, this, [this] { Guarded([this] { DiscardRecordButClick(); }, this); });
  connect(uxValidationRulesBut, &QPushButton::clicked, this, [this] { Guarded([this] { uxValidationRulesButClick(); }, this); });
  connect(HVPingTimer, &QTimer::timeout, this, [this] { HVPingTimerTimer(); });
  ConnectTools();
  SetSavePanelEnabled(false);
}

TMainForm::~TMainForm() {
  HVPingTimer->stop();
  mPing->Stop();
  mKeyWait->Stop();
  SetRestStatusCallback({});
  if (mCore) {
    try {
      LayStartupKeys();
      mCore->Settings().Left = x();
      mCore->Settings().Top = y();
      mCore->Settings().Height = height();
      mCore->Settings().Width = width();
      mCore->SaveSettings();
    } catch (const std::exception&) {
      // Closing goes on without the stored bounds.
    }
  }
  if (mShellVerb.valid()) mShellVerb.wait();
  // The key derivation StartKeyDerivation began runs inside libcrypto, whose
  // clean-up at process exit would pull its state from under it: no way out
  // of the window leaves it running.
  qvEncryptWaitForDefaultKey();
  try {
    UnregisterFileVerb(QStringLiteral("hvEntryDesk"), QStringLiteral("hvEntryDesk command"));
  } catch (const std::exception&) {
  }
  // The dialogs hold the core's controls and function lists; they go first.
  delete mValidationRulesForm;
  mValidationRulesForm = nullptr;
  delete mNewRecordForm;
  mNewRecordForm = nullptr;
  mController.reset();
  mControls.reset();
  mCore.reset();
}

void TMainForm::FormCreate(const QStringList& aArguments) {
  // 3. The status relay of the server calls.
  SetRestStatusCallback([this](const QString& aMessage) { return SetStatus(aMessage); });
  // 4. The shell verb is registered once the login dialog is up
  // (LoginDialogUp). Files dropped on the window are accepted.
  setAcceptDrops(true);
  // 5.
  mCore = std::make_unique<TDECore>();
  mControls = std::make_unique<TDECoreControls>(*mCore);
  mController = std::make_unique<TDERecordController>(*mCore, static_cast<TDERecordView&>(*this));
  SetSavePanelEnabled(false);
  SetStatus(kWelcome, false);
  // 6-8. A file that cannot be read is reported and skipped; the other one
  // still counts. An unreadable Settings.xml is held: nothing of this
  // session is written over it unless the user chooses so after a login.
  // While the default key is not derived yet (100,000 rounds of PBKDF2),
  // the files' keys stay encrypted: the login dialog shows without waiting
  // for it, the derivation starts once the dialog is up, and the keys are
  // laid when it ends (StartKeyDerivation).
  const bool keysLater = !qvEncryptDefaultKeyReady();
  TDESettings stored, supplement;
  TDEStoredKeys storedKeys;
  const auto load = [this, keysLater](const QString& aFile, TDESettings& aSettings, QString& aStoredKey,
                                      const QString& aConsequence) {
    try {
      LoadDESettingsFile(aFile, aSettings, keysLater ? &aStoredKey : nullptr);
      return true;
    } catch (const std::exception& error) {
      Prompts().MessageDlg(aFile + QStringLiteral(": ") + OneText(error) + aConsequence,
                           TMsgDlgType::mtError, mbOK, this);
      aSettings = TDESettings();
      aStoredKey.clear();
      return false;
    }
  };
  // A data folder that cannot be used (a file in its place, a folder that
  // cannot be made private) is said once, plainly, and the program goes on
  // without it: what it would keep there is kept in memory or not at all.
  const QString folderProblem = DEUserDataFolderProblem();
  if (!folderProblem.isEmpty())
    mController->WarnLocalFiles(QStringLiteral("The data folder of this program cannot be used."), folderProblem);
  // Its Settings.xml is read only when nobody else could have put it there.
  if ((folderProblem.isEmpty() || DEUserDataFolderOnlyOwnerWrites()) && QFile::exists(DESettingsFileName()) &&
      !load(DESettingsFileName(), stored, storedKeys.Settings,
            QStringLiteral("\n\nThe file is left as it is and the settings of this session will not be saved. "
                           "After you log in you may choose to replace it.")))
    mCore->HoldSettingsFile();
  const QString first = aArguments.value(0);
  if (IsHvdemlFile(first) && QFile::exists(first)) load(first, supplement, storedKeys.Supplement, QString());
  mCore->Settings().CopyFrom(stored);
  mCore->Settings().SupplementFrom(supplement);
  if (!storedKeys.Settings.isEmpty() || !storedKeys.Supplement.isEmpty()) mStoredKeys = storedKeys;
  // 9. A log that cannot be written is said once (with the data folder's
  // other troubles) and then only skipped.
  if (gLogFile && folderProblem.isEmpty()) {
    const TslLevel level = mCore->Settings().InDebug ? slDebug : slImportant;
    const QString line = mCore->Settings().InDebug ? QStringLiteral("Status Log reporting slDebug")
                                                   : QStringLiteral("Status Log reporting slImportant");
    try {
      gLogFile->SetLogFilePath(DEUserDataFolder(), level);
      gLogFile->AddToStatusLog(level, line);
    } catch (const std::exception& error) {
      mController->WarnLocalFiles(QStringLiteral("The status log cannot be written, so this session is not logged."),
                                  DEPlainCause(error));
      // The log raises its opening failure once more, at the next line:
      // taken here, so that no later step meets it.
      try {
        gLogFile->AddToStatusLog(slException, line);
      } catch (const std::exception&) {
      }
    }
  }
  // Records a program that ended during a send left unsettled.
  mController->TellUnsettledRecords();
  // 10.
  const TDESettings& settings = mCore->Settings();
  EntryPanel->GridVisible = settings.ShowGrid;
  uxValidationRulesBut->setVisible(settings.InDesignMode);
  StatusPopupPanel->hide();
  SetFormBounds(*this, settings.Left, settings.Top, settings.Width, settings.Height);
  // 11.
  mCore->ValidationCallback = [this] { RefreshValidation(); };
  mCore->ShowMessageCallback = [this](const QString& aTitle, const QString& aMessage, const QString& aException) {
    ShowException(aTitle, aMessage, aException);
  };
  mCore->SetStatusCallback = [this](const QString& aMessage, bool aShowPopup) { return SetStatus(aMessage, aShowPopup); };
  mCore->ShowBrowserCallback = [this](const QString& aUrl) { ShowBrowser(aUrl); };
  EntryPanel->hide();
}

// ---- status ----

QString TMainForm::SetStatus(const QString& aMessage, bool aShowPopup) {
  const QString before = StatusPopupPanel->isVisible() ? StatusPopupLbl->text() : StatusLbl->text();
  if (aShowPopup) {
    StatusPopupPanel->move(width() - StatusPopupPanel->width(), height() - StatusPopupPanel->height());
    StatusLbl->hide();
    StatusPopupPanel->show();
    StatusPopupPanel->raise();
    StatusPopupLbl->setText(aMessage);
  } else {
    StatusLbl->show();
    StatusLbl->setText(aMessage);
    StatusPopupPanel->hide();
  }
  repaint();
  return before;
}

QString TMainForm::SetStatus(const QString& aMessage) { return SetStatus(aMessage, StatusPopupPanel->isVisible()); }

void TMainForm::ShowException(const QString& aTitle, const QString& aMessage, const QString& aException) {
  // Before the window was first shown there is no message dialog yet.
  if (mDialogsMade) {
    TMessageForm& form = MessageFormMade();
    form.PopulateMessage(aTitle, aMessage, ExceptionXmlToText(aException));
    RunModal(form);
  } else {
    Prompts().MessageDlg(aMessage + QStringLiteral("\n") + aException, TMsgDlgType::mtError, mbOK, this);
  }
  SetStatus(QStringLiteral("Ready"), false);
}

void TMainForm::LoginDialogUp() {
  if (!std::exchange(mShellVerbStarted, true)) RegisterShellVerb();
  if (!qvEncryptDefaultKeyReady()) StartKeyDerivation();
}

void TMainForm::RegisterShellVerb() {
  // Registry failures are silent.
  const auto registerVerb = [program = QCoreApplication::applicationFilePath()] {
    try {
      RegisterFileVerb(QStringLiteral("hvEntryDesk"), QStringLiteral("hvEntryDesk command"), program);
    } catch (const std::exception&) {
    }
  };
  try {
    mShellVerb = std::async(std::launch::async, registerVerb);
  } catch (const std::system_error&) {
    // No thread to spare: written here.
    registerVerb();
  }
}

void TMainForm::StartKeyDerivation() {
  qvEncryptPrepareDefaultKey();
  if (!mStoredKeys) return;
  mKeyWait->Start<bool>(
      this,
      [](const std::atomic<bool>&) {
        qvEncryptWaitForDefaultKey();
        return true;
      },
      [this](const bool&) { Guarded([this] { LayStartupKeys(); }, this); });
}

void TMainForm::LayStartupKeys() {
  if (!mStoredKeys) return;
  const TDEStoredKeys keys = *std::exchange(mStoredKeys, std::nullopt);
  LayStoredKeys(mCore->Settings(), keys);
  if (mLoginForm) mLoginForm->EncryptionKeyArrived(mCore->Settings().EncryptionKey);
}

void TMainForm::SetSavePanelEnabled(bool aEnabled) {
  mSavePanelEnabled = aEnabled;
  for (QPushButton* button : SavePanel->findChildren<QPushButton*>()) button->setEnabled(aEnabled);
  // Only a record loaded from the server may be sent back.
  const TDERecordWorkflow idle;
  const TDERecordWorkflow& flow = mController ? mController->Flow() : idle;
  SaveRecordBut->setEnabled(aEnabled && flow.CanSave());
  DeleteRecordBut->setEnabled(aEnabled && flow.CanDelete());
  SaveRecordBut->setToolTip(flow.CanSave() ? QString() : flow.Reason());
  DeleteRecordBut->setToolTip(flow.CanDelete() ? QString() : flow.Reason());
}

void TMainForm::SetValidationColor(const QColor& aColor) {
  const QPalette current = ValidationPanel->palette();
  QPalette palette = current;
  palette.setColor(QPalette::Window, aColor);
  // An equal palette would still be spread to every child at every field exit.
  if (palette == current && palette.resolveMask() == current.resolveMask()) return;
  ValidationPanel->setPalette(palette);
}

void TMainForm::SetServerState(TServerState aState) {
  mServerState = aState;
  const char* color = aState == TServerState::Up ? "#20a020" : aState == TServerState::Down ? "#d02020" : "#a0a0a0";
  ServerStatusShape->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(QLatin1String(color)));
}

// ---- login loop ----

void TMainForm::showEvent(QShowEvent* aEvent) {
  QMainWindow::showEvent(aEvent);
  if (mDialogsMade) return;
  mDialogsMade = true;
  mLoginForm = new TLoginForm(this);
  mLoginForm->BeforeUnloadEdits = [this] { LayStartupKeys(); };
  // The login loop runs once the window is on screen.
  QMetaObject::invokeMethod(this, [this] { Guarded([this] { LoginLoop(); }, this); }, Qt::QueuedConnection);
}

TNewRecordForm& TMainForm::NewRecordFormMade() {
  if (!mNewRecordForm) {
    mNewRecordForm = new TNewRecordForm(*mCore, *mControls, this);
    mNewRecordForm->OnInitialized = [this] { ShowCaption(); };
  }
  return *mNewRecordForm;
}

void TMainForm::ShowCaption() {
  setWindowTitle(QStringLiteral("Halden Prism Data Entry (%1) [%2]").arg(mCore->Config().DEDefName, mCore->Settings().UserGroup));
}

TMessageForm& TMainForm::MessageFormMade() {
  if (!mMessageForm) mMessageForm = new TMessageForm(this);
  return *mMessageForm;
}

void TMainForm::LoginLoop() {
  if (OnLoginLoopStarted) OnLoginLoopStarted();
  for (;;) {
    mLoginForm->LoadEdits(mCore->Settings());
    // Posted now, it runs as soon as the dialog is on screen.
    QMetaObject::invokeMethod(this, [this] { Guarded([this] { LoginDialogUp(); }, this); }, Qt::QueuedConnection);
    if (RunModal(*mLoginForm) != QDialog::Accepted) {
      mCanClose = true;
      close();
      return;
    }
    SetSavePanelEnabled(false);
    bool loggedIn = false;
    {
      TWaitCursor wait;
      mLoginForm->UnloadEdits(mCore->Settings());
      loggedIn = mController->Login() == TDELoginResult::LoggedIn;
    }
    SetSavePanelEnabled(true);
    if (loggedIn) {
      RecordLoop();
      return;
    }
  }
}

bool TMainForm::LogoutUser() {
  SetSavePanelEnabled(false);
  if (!mController->Logout()) {
    SetSavePanelEnabled(true);
    return false;
  }
  LoginLoop();
  return true;
}

// ---- record loop ----

void TMainForm::RecordLoop() {
  struct TBackInService {
    TMainForm& Form;
    ~TBackInService() {
      Form.mDoValidation = true;
      Form.ValidationPanel->show();
      SetHintHidePause(Form.mCore->Settings().InDesignMode ? kHintPauseDesignMs : kHintPauseMs);
      try {
        Form.RefreshValidation();
      } catch (...) {
      }
    }
  };
  mDoValidation = false;
  ValidationPanel->hide();
  TBackInService backInService{*this};
  NewRecordFormMade().Initialize();
  ShowCaption();
  StoreBrowserBounds();
  EntryPanel->hide();
  for (;;) {
    const int result = RunModal(NewRecordFormMade());
    EntryPanel->GridVisible = mCore->Settings().ShowGrid;
    uxValidationRulesBut->setVisible(mCore->Settings().InDesignMode);
    CurXYLbl->clear();
    if (result == nrLogout) {
      if (LogoutUser()) return;
      NewRecordFormMade().Initialize();
      continue;
    }
    if (result == nrNew || result == nrEdit) {
      if (OpenRecord(result)) return;
    }
  }
}

bool TMainForm::OpenRecord(int aResult) {
  SetStatus(QStringLiteral("Loading Controls..."), true);
  if (!mCore->DEDef()) {
    SetStatus(QStringLiteral("Ready"), false);
    return false;
  }
  // A key the chooser would refuse never reaches the server: a key that
  // does not convert would be sent as whatever the conversion left.
  if (const TDEKeyProblem problem = FirstKeyProblem(*mControls); problem.Control) {
    SetStatus(QStringLiteral("Ready"), false);
    Prompts().MessageDlg(problem.Message, TMsgDlgType::mtError, mbOK, this);
    return false;
  }
  EntryPanel->resize(ScrollBox1->viewport()->width(), EntryPanel->height());
  const bool isNew = aResult == nrNew;
  switch (mController->OpenRecord(isNew)) {
    case TDEOpenResult::Opened: break;
    case TDEOpenResult::Abandoned:
      NewRecordFormMade().Initialize();
      return false;
    case TDEOpenResult::NotOpened:
    case TDEOpenResult::LoadFailed:
      // The user is back at the chooser with the key still typed, free to
      // try again.
      NewRecordFormMade().ReloadTab();
      return false;
  }
  const bool exists = mController->Flow().Exists();
  if (isNew) DiscardRecordBut->setText(QStringLiteral("&Discard Record"));
  if (exists) {
    DiscardRecordBut->setText(QStringLiteral("&Discard Changes"));
    DeleteRecordBut->show();
  } else {
    DeleteRecordBut->hide();
  }
  NewRecordFormMade().ReloadTab();
  BuildEntryForm();
  return true;
}

void TMainForm::BuildEntryForm() {
  ShowCaption();
  SetStatus(QStringLiteral("Loading Controls..."), true);
  TDEControl* first = nullptr;
  try {
    first = WriteEntryFieldControls(*mControls, EntryPanel, InfoPanel, {SaveRecordBut, DiscardRecordBut, DeleteRecordBut});
  } catch (const std::exception& error) {
    ShowException(QStringLiteral("Failed to load Entry Fields."),
                  QStringLiteral("An error occured while attempting to load the main entry fields."), OneText(error));
    first = nullptr;
  }
  const TDESettings& settings = mCore->Settings();
  if (settings.InDesignMode || settings.InDebug || settings.ShowGrid) {
    const QStringList errors = mCore->DEDef()->AllocValidationErrors();
    if (!errors.isEmpty())
      Prompts().MessageDlg(QStringLiteral("Settings validation triggered for Design, Debug or Grid mode.\n\n"
                                          "The following errors were identified:\n") +
                               errors.join(QLatin1Char('\n')),
                           TMsgDlgType::mtWarning, mbOK, this);
  }
  EntryPanel->show();
  if (first) first->SetFocus();
  SetStatus(QStringLiteral("Loading Validation Rules..."), true);
  try {
    mCore->DEDef()->ParseValidationRules(mCore->FunctionLists(), mCore->ValidationRules());
  } catch (const std::exception& error) {
    ShowException(QStringLiteral("Failed to parse Validation Rules"),
                  QStringLiteral("An error occured while parsing the Validtion Rules."), OneText(error));
  }
  SetStatus(QStringLiteral("Done loading validation rules"), false);
  RefreshValidation();
  SetStatus(QStringLiteral("Ready"), false);
  mCanClose = false;
  try {
    StartViewer();
  } catch (const std::exception& error) {
    Prompts().ShowMessage(ExceptionDisplayText(error), this);
  }
}

// ---- unloading and validation ----

void TMainForm::UnloadEntryFields(QStringList& aErrorList, TStringList* aLookupWarnings) {
  mController->UnloadEntryFields(aErrorList);
  if (!aLookupWarnings) return;
  for (const auto& control : mControls->EntryEditsList()) {
    TDEControlLookup* lookup = control->AsLookupControl();
    ThvDEEntryFieldExpr* field = lookup ? lookup->EntryField() : nullptr;
    if (!field || !field->Visible()) continue;
    const QString raw = lookup->RawValue();
    // An empty lookup field is no unknown code.
    if (raw.trimmed().isEmpty() || lookup->GetValueExistsInLookups()) continue;
    aLookupWarnings->AddObject(
        QStringLiteral("%1 (%2) does not have a lookup for \"%3\"").arg(field->Name(), field->PromptText(), raw),
        mLookupWarningRule.get());
  }
}

TDEControl* TMainForm::AddValueErrors(QStringList& aErrorList) const {
  TDEControl* first = nullptr;
  for (const auto& control : mControls->EntryEditsList()) {
    const QString error = control->KnownValueError();
    if (error.isEmpty()) continue;
    const ThvDEEntryFieldExpr* field = control->EntryField();
    // A value the user cannot reach cannot be mended either.
    if (!field || !field->Visible() || field->OnlyRead()) continue;
    aErrorList.append(field->PromptText() + QStringLiteral(": ") + error);
    if (!first) first = control.get();
  }
  return first;
}

void TMainForm::UnloadEdits(QStringList& aErrorList, TStringList* aLookupWarnings) {
  if (!mCore->DEDef()) return;
  mController->UnloadUpdateLocs(aErrorList);
  UnloadEntryFields(aErrorList, aLookupWarnings);
}

void TMainForm::RefreshValidation() {
  if (!mDoValidation) return;
  QStringList lines;
  QColor color(0x90, 0xEE, 0x90);
  try {
    QStringList errors;
    TStringList lookupWarnings;
    UnloadEdits(errors, &lookupWarnings);
    if (mCore->DEDef()) AddValueErrors(errors);
    if (!errors.isEmpty()) {
      lines = errors;
      color = Qt::red;
    } else if (mCore->DEDef()) {
      mCore->InternalValidate(nullptr, &lookupWarnings);
      const TDEValidationRules& rules = mCore->ValidationRules();
      for (int i = 0; i < rules.Warnings().Count(); ++i) lines.append(rules.Warnings().Strings(i));
      for (int i = 0; i < rules.Errors().Count(); ++i) lines.append(rules.Errors().Strings(i));
      if (mCore->Settings().SkipValidation) lines.append(QStringLiteral("SkipValidation requested"));
      if (rules.Errors().Count() > 0)
        color = Qt::red;
      else if (rules.Warnings().Count() > 0)
        color = Qt::yellow;
    }
  } catch (const std::exception& error) {
    lines = {QStringLiteral("Validation failure:"), OneText(error)};
    color = Qt::red;
  }
  ShowValidationLines(lines);
  SetValidationColor(color);
}

void TMainForm::ShowValidationLines(const QStringList& aLines) {
  // Every field exit refreshes the panel, and mostly nothing on it changes:
  // then the list keeps its rows, and with them the user's selection and
  // scroll position.
  bool same = uxValidationStatus->count() == aLines.size();
  for (int i = 0; same && i < aLines.size(); ++i) same = uxValidationStatus->item(i)->text() == aLines[i];
  if (same) return;
  uxValidationStatus->clear();
  uxValidationStatus->addItems(aLines);
}

// ---- save, delete, discard ----

TDEControl* TMainForm::FocusedControl() const {
  const QWidget* focus = QApplication::focusWidget();
  if (!focus) return nullptr;
  for (const auto& control : mControls->EntryEditsList())
    if (control->MainControl() && (control->MainControl() == focus || control->MainControl()->isAncestorOf(focus)))
      return control.get();
  return nullptr;
}

void TMainForm::SaveRecordButClick() {
  if (!mCore->DEDef()) return;
  if (!mController->CanSave()) {
    ShowError(mController->Reason(), nullptr);
    return;
  }
  SetValidationColor(QColor(0x90, 0xEE, 0x90));
  // The focused control's exit check runs first; a value it refuses stops
  // the save (its message shows and the focus stays there).
  if (TDEControl* focused = FocusedControl(); focused && !focused->GetValueError().isEmpty()) {
    focused->ExitControl();
    return;
  }
  SaveRecordBut->setFocus();
  SetStatus(QStringLiteral("Saving Record..."), true);
  RefreshValidation();
  if (mController->Save() == TDESendResult::Sent) RecordClosed();
}

void TMainForm::DeleteRecordButClick() {
  if (mController->Delete() == TDESendResult::Sent) RecordClosed();
}

void TMainForm::DiscardRecordButClick() {
  if (mController->Discard()) RecordClosed();
}

void TMainForm::RecordClosed() {
  mCanClose = true;
  EntryPanel->hide();
  RecordLoop();
}

// ---- what the controller asks of the window ----

void TMainForm::StateChanged() {
  SetSavePanelEnabled(mSavePanelEnabled);
  const TDESessionState session = mController->Session();
  if (session == mSession) return;
  const TDESessionState before = std::exchange(mSession, session);
  if (session == TDESessionState::LoggedIn) {
    HVPingTimer->setInterval(kPingFirstMs);
    HVPingTimer->start();
  } else if (before == TDESessionState::LoggedIn && session == TDESessionState::LoggedOut) {
    HVPingTimer->stop();
    mPing->Stop();
    SetServerState(TServerState::Unknown);
  }
}

void TMainForm::ShowError(const QString& aMessage, const std::exception* aCause) {
  Prompts().MessageDlg(aCause ? aMessage + ExceptionDisplayText(*aCause) : aMessage, TMsgDlgType::mtError, mbOK, this);
}

bool TMainForm::Ask(const QString& aQuestion, bool aDefaultNo) {
  return Prompts().MessageDlg(aQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo, aDefaultNo ? mbNo : TMsgDlgBtn{},
                              this) == mrYes;
}

void TMainForm::AddRefusedValues(QStringList& aErrors) { mFirstRefused = AddValueErrors(aErrors); }

void TMainForm::SaveErrorsShown(const QStringList& aErrors) {
  uxValidationStatus->addItems(aErrors);
  SetValidationColor(Qt::red);
  if (TDEControl* refused = std::exchange(mFirstRefused, nullptr)) refused->SetFocus();
}

bool TMainForm::ConfirmValidation() { return PromptForValidation(); }

void TMainForm::ShowNote(const QString& aMessage) {
  Prompts().MessageDlg(aMessage, TMsgDlgType::mtInformation, mbOK, this);
}

void TMainForm::ShowWarning(const QString& aMessage) {
  Prompts().MessageDlg(aMessage, TMsgDlgType::mtWarning, mbOK, this);
}

bool TMainForm::AskLogin() {
  TDESettings& settings = mCore->Settings();
  mLoginForm->LoadEdits(settings);
  if (RunModal(*mLoginForm) != QDialog::Accepted) return false;
  TDESettings typed;
  typed.CopyFrom(settings);
  mLoginForm->UnloadEdits(typed);
  // The open record, its lookups and its definition belong to this user on
  // this server: another login would save them under someone else.
  if (typed.HVOPath != settings.HVOPath || typed.UserGroup.compare(settings.UserGroup, Qt::CaseInsensitive) != 0 ||
      typed.User.compare(settings.User, Qt::CaseInsensitive) != 0) {
    ShowError(QStringLiteral("The open record belongs to %1 of %2 on %3. Log in again as that user to save it.")
                  .arg(settings.User, settings.UserGroup, settings.HVOPath),
              nullptr);
    return false;
  }
  settings.Password = typed.Password;
  settings.EncryptionKey = typed.EncryptionKey;
  settings.ClosePriorSession = typed.ClosePriorSession;
  return true;
}

// ---- ping and closing ----

void TMainForm::HVPingTimerTimer() {
  // The user asked for nothing: the ping runs off the window's thread, with
  // a client of its own and short limits, so a server that is down or hung
  // turns the circle red and never holds the window.
  const QString serverPath = mCore->Settings().HVOPath;
  const QString folder = DEUserDataPath();
  const int readTimeoutMs = PingReadTimeoutMs;
  const int deadlineMs = PingDeadlineMs;
  mPing->Start<bool>(
      this,
      [serverPath, folder, readTimeoutMs, deadlineMs](const std::atomic<bool>& aAbort) {
        try {
          TDERest rest(serverPath, folder);
          TqvHTTPOptions options = rest.RestClient().Options();
          options.ReadTimeoutMs = readTimeoutMs;
          options.DeadlineMs = deadlineMs;
          options.Abort = &aAbort;
          rest.RestClient().SetOptions(options);
          QString time, error;
          return rest.ServerTimeNH(time, error);
        } catch (...) {
          return false;
        }
      },
      [this](const bool& aUp) {
        // An answer that arrives after the logout has nothing to report.
        if (HVPingTimer->isActive()) {
          SetServerState(aUp ? TServerState::Up : TServerState::Down);
          HVPingTimer->setInterval(aUp ? kPingUpMs : kPingDownMs);
        }
        if (OnPingAnswered) OnPingAnswered();
      });
}

bool TMainForm::PingRunning() const { return mPing->Running(); }

void TMainForm::closeEvent(QCloseEvent* aEvent) {
  if (!mCanClose &&
      Prompts().MessageDlg(QStringLiteral("Closing the application now will lose any unsaved information. Are you sure you "
                                          "want to discard changes to the current record and close the program?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes) {
    aEvent->ignore();
    return;
  }
  mCanClose = true;
  aEvent->accept();
}
