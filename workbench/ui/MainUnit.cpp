#include "MainUnit.h"

#include <workbench/AccessCopy.h>
#include "MainExportCommands.h"

#include "ConnectionSettingsFormU.h"
#include "GlobalSettingsFrmU.h"
#include "ProjectDialogs.h"
#include <workbench/QueryScopeProject.h>
#include "SplitterSizes.h"
#include "StatusDlgU.h"

#include <foundation/hvLegacyEncryptUInt.h>
#include <foundation/qvEncrypt.h>
#include <foundation/qvFiles.h>
#include <foundation/qvFolders.h>
#include <foundation/qvVersion.h>
#include <foundation/qvWinProcess.h>
#include <foundation/zoZozarazizeDInt.h>
#include <platform/adodb/Connection.h>
#include <platform/folders/Folders.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>
#include <platform/registry/Registry.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Format.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

// Design note: the busy state.
//
// A tab's work runs on the GUI thread, and its status log processes pending
// events on every line (LogStatus), so that the window paints and its log
// scrolls during a long run. Any input can arrive inside that pump: a
// menu, a tool button, a tab click, a recent project, Exit. A command taken
// there would run in the middle of the work, under its feet: New project
// would free the tab whose run is on the stack, a page change would close
// the connection its run reads from.
//
// States: idle; pumping (a log line processes events: the busy state is
// held for that call); working (a tab's work scope is open: a run, Log
// Query, a refresh, an export, a summary, documentation, a schema browse;
// the busy state is held for the whole work, pumps included). Work scopes
// nest; the state is idle again when the last scope ends.
//
// Invariants:
// 1. No command starts while the busy state is held. Every command of the
//    menus and the tool bar, the recent and other-user projects, the
//    window's close, and every command of a tab that works over its
//    connection in several steps asks RefusedWhileBusy first and, while
//    held, does nothing but say which tab is busy. About is the one
//    exception.
// 2. While a tab works, the window shows it: the commands and the tool bar
//    are disabled, every other tab is disabled on the tab bar (a click,
//    Ctrl+Tab and the wheel pass over it), and in the working tab Execute,
//    Summary, the schema browser, the sort, filter and find row and the
//    grid; its editor and log stay readable. All come back when the last
//    work ends, focus where it was.
// 3. The shown tab never changes while busy, except by the program itself
//    (mProgrammaticPageChange): a change the tab bar lets through is taken
//    back at once, with the refusal; the tab filter leaves the shown tab
//    visible; a page change never closes the connection of a tab that
//    still works.
// 4. Refused is refused: nothing is queued to run after the work.

namespace {

// The defaults' server type and cursors are not part of the project file:
// a new or loaded project keeps the ones the user chose last.
TConnectionParams KeepingKinds(TConnectionParams aNew, const TConnectionParams& aOld) {
  aNew.ServerType = aOld.ServerType;
  aNew.CursorType = aOld.CursorType;
  aNew.CursorLocation = aOld.CursorLocation;
  return aNew;
}

const QString kLoadTitle = QStringLiteral("Load application state");
const QString kSaveTitle = QStringLiteral("Save application state");
const QString kMakerName = QStringLiteral("QvPrism");
const QString kMakerAddress = QStringLiteral("https://www.qvprism.example/products/qvqueryscope");

// The projects folder moves with this per-user setting when it names an
// existing folder.
const QString kSettingsKey = QStringLiteral("Software\\QvPrism\\QvQueryScope");

QString ProjectsOverride() {
  try {
    TRegistry registry(KEY_READ);
    registry.SetRootKey(HKEY_CURRENT_USER);
    if (!registry.OpenKeyReadOnly(kSettingsKey)) return QString();
    const QString folder = registry.ReadString(QStringLiteral("ProjectsFolder"));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

// The tab text shows "&" as it is, not as a mnemonic.
QString TabText(const QString& aName) {
  QString text = aName;
  return text.replace(u'&', QStringLiteral("&&"));
}

// Marks page changes the program makes itself for one scope.
struct TProgrammaticChange {
  explicit TProgrammaticChange(bool& aFlag) : Flag(aFlag), Saved(aFlag) { Flag = true; }
  ~TProgrammaticChange() { Flag = Saved; }
  bool& Flag;
  bool Saved;
};

// A file named where it really is, and as opened when a link led there (a
// link in the working folder may lead out of it).
QString WhereItIs(const QString& aFile) {
  const QString real = QFileInfo(aFile).canonicalFilePath();
  if (real.isEmpty() || real == QDir::cleanPath(QFileInfo(aFile).absoluteFilePath())) return aFile;
  return QStringLiteral("%1, opened as %2").arg(real, aFile);
}

// Hides the status box on every way out of a project operation.
struct TStatusHider {
  TQueryScopeMainForm* Form;
  ~TStatusHider() { Form->ShowStatus(QString(), QString()); }
};

}  // namespace

TQueryScopeMainForm::TQueryScopeMainForm(QWidget* aParent)
    : QMainWindow(aParent),
      mKeeper(std::make_unique<TProjectKeeper>(QString(), QString())),
      FParameters(std::make_unique<TStringList>()),
      FExportMods(std::make_unique<TStringList>()),
      FAvailableCategories(std::make_unique<TqvCSVStringList>()) {
  setObjectName(QStringLiteral("QueryScopeMainForm"));
  setWindowTitle(kQueryScopeCaption);

  auto* mainPanel = new QSplitter(Qt::Horizontal, this);
  mainPanel->setObjectName(QStringLiteral("MainPanel"));
  MainPageControl = new QTabWidget(mainPanel);
  MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
  MainPageControl->setDocumentMode(true);
  ScratchPadPanel = new QWidget(mainPanel);
  ScratchPadPanel->setObjectName(QStringLiteral("ScratchPadPanel"));
  auto* padLayout = new QVBoxLayout(ScratchPadPanel);
  padLayout->setContentsMargins(2, 2, 2, 2);
  padLayout->addWidget(new QLabel(QStringLiteral("Scratch pad:"), ScratchPadPanel));
  ScratchPadRE = new QPlainTextEdit(ScratchPadPanel);
  ScratchPadRE->setObjectName(QStringLiteral("ScratchPadRE"));
  ScratchPadRE->setPlainText(QStringLiteral(
      "This is a scratch area where you can \ndrag and drop text.  It is preserved \n"
      "across tabs within a project"));
  // Edited from here on: typing sets it, undoing back unsets it.
  ScratchPadRE->document()->setModified(false);
  padLayout->addWidget(ScratchPadRE);
  mainPanel->addWidget(MainPageControl);
  mainPanel->addWidget(ScratchPadPanel);
  mainPanel->setStretchFactor(0, 1);
  mainPanel->setSizes({800, 200});
  setCentralWidget(mainPanel);
  connect(mainPanel, &QSplitter::splitterMoved, this, [this] { mScratchPadWidth = ScratchPadPanel->width(); });

  StatusDlg = new TStatusDlg(this);
  GlobalSettingsFrm = new TGlobalSettingsFrm(this);
  BuildMenusAndToolbar();
  ConnectExportCommands(*this);

  mBusyState.OnWorkChange = [this](bool aWorking) { SetCommandsEnabled(!aWorking); };
  connect(MainPageControl, &QTabWidget::currentChanged, this,
          [this](int aIndex) { Guarded([this, aIndex] { PageChanged(aIndex); }, this); });
  connect(ShowCategoriesCB, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { ApplyTabFilter(); }, this); });
  connect(TabFilterEd, &QLineEdit::textChanged, this,
          [this] { Guarded([this] { ApplyTabFilter(); }, this); });
  resize(1100, 720);
}

TQueryScopeMainForm::~TQueryScopeMainForm() {
  // FormCreate started the key preparation; it runs inside libcrypto, whose
  // own clean-up at process exit would pull its state from under it. Every
  // way out (the program's main, a test, an early return) passes here.
  qvEncryptWaitForDefaultKey();
  // The tabs go after the busy state (Qt deletes them with the window).
  for (int i = 0; i < QueryFrameCount(); ++i) QueryFrame(i)->SetBusyState(nullptr);
  mBusyState.OnWorkChange = nullptr;
}

QAction* TQueryScopeMainForm::Command(QMenu* aMenu, const QString& aName, const QString& aCaption,
                                      void (TQueryScopeMainForm::*aHandler)(), bool aWhileBusy) {
  auto* action = new QAction(aCaption, this);
  action->setObjectName(aName);
  if (aMenu) aMenu->addAction(action);
  if (!aWhileBusy) mCommands.push_back(action);
  if (aHandler && aWhileBusy)
    connect(action, &QAction::triggered, this,
            [this, aHandler] { Guarded([this, aHandler] { (this->*aHandler)(); }, this); });
  else if (aHandler)
    connect(action, &QAction::triggered, this,
            [this, aHandler] { RunCommand([this, aHandler] { (this->*aHandler)(); }); });
  return action;
}

void TQueryScopeMainForm::RunCommand(const std::function<void()>& aCommand) {
  Guarded(
      [this, &aCommand] {
        if (!RefusedWhileBusy()) aCommand();
      },
      this);
}

void TQueryScopeMainForm::BuildMenusAndToolbar() {
  using M = TQueryScopeMainForm;
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  Command(file, QStringLiteral("New1"), QStringLiteral("&New project"), &M::New1Click);
  Command(file, QStringLiteral("Open1"), QStringLiteral("&Open project"), &M::Open1Click);
  Open2 = file->addMenu(QStringLiteral("Open other &user project"));
  Open2->setObjectName(QStringLiteral("Open2"));
  RecentprojectsMnu = file->addMenu(QStringLiteral("&Recent projects"));
  RecentprojectsMnu->setObjectName(QStringLiteral("RecentprojectsMnu"));
  Command(file, QStringLiteral("Save1"), QStringLiteral("&Save project"), &M::Save1Click);
  Command(file, QStringLiteral("Saveas1"), QStringLiteral("Save project &as"), &M::Saveas1Click);
  file->addSeparator();
  Command(file, QStringLiteral("Defaultconnection1"), QStringLiteral("Default Connection settings"),
          &M::Defaultconnection1Click);
  Command(file, QStringLiteral("GlobalSettingsMnu"), QStringLiteral("Default Properties"),
          &M::GlobalSettingsMnuClick);
  file->addSeparator();
  Command(file, QStringLiteral("Exit1"), QStringLiteral("E&xit"), nullptr);
  // The close itself is refused while busy (closeEvent).
  connect(findChild<QAction*>(QStringLiteral("Exit1")), &QAction::triggered, this,
          [this] { close(); });

  QMenu* query = menuBar()->addMenu(QStringLiteral("&Query"));
  query->setObjectName(QStringLiteral("Query1"));
  QAction* add = Command(query, QStringLiteral("Add1"), QStringLiteral("New query tab"),
                         &M::AddQuery2ButClick);
  QAction* copy = Command(query, QStringLiteral("Copyquerytab1"), QStringLiteral("Copy query tab"),
                          &M::CopyQueryButClick);
  QAction* remove = Command(query, QStringLiteral("Delete1"), QStringLiteral("Delete query tab"),
                            &M::Delete1Click);
  query->addSeparator();
  Command(query, QStringLiteral("ExecuteQuery1"), QStringLiteral("Execute query"), &M::ExecuteQuery1Click);
  // Their work comes with the editor, export and documentation tools.
  for (const auto& [name, caption] : std::initializer_list<std::pair<QString, QString>>{
           {QStringLiteral("Savequery1"), QStringLiteral("Save SQL")},
           {QStringLiteral("Loadquery1"), QStringLiteral("Load SQL")},
           {QStringLiteral("Export2"), QStringLiteral("Export query as ASCII")},
           {QStringLiteral("uxExportasINSERTstatements"), QStringLiteral("Export as INSERT statements")},
           {QStringLiteral("ExportMSXML1"), QStringLiteral("Export query as ADO XML")},
           {QStringLiteral("ExportusingQvExpr1"), QStringLiteral("Export using QvExpr")},
           {QStringLiteral("ExporttoExcel2"), QStringLiteral("Export for BULK INSERT")},
           {QStringLiteral("ExporttoExcel1"), QStringLiteral("Export to Excel")},
           {QStringLiteral("GenerateCREATEtablescript1"), QStringLiteral("Generate CREATE table script")},
           {QStringLiteral("LogQuery1"), QStringLiteral("Log Query")},
           {QStringLiteral("SchemaQuery1"), QStringLiteral("Schema Query")},
           {QStringLiteral("SchemaasXML1"), QStringLiteral("Schema as XML")}})
    Command(query, name, caption, nullptr);
  connect(findChild<QAction*>(QStringLiteral("LogQuery1")), &QAction::triggered, this, [this] {
    RunCommand([this] { if (TQueryFrame* frame = ActiveQueryFrame()) frame->SaveAndExecuteLogOnly(); });
  });
  connect(findChild<QAction*>(QStringLiteral("SchemaQuery1")), &QAction::triggered, this, [this] {
    RunCommand([this] { if (TQueryFrame* frame = ActiveQueryFrame()) frame->Schema1Click(); });
  });
  query->addSeparator();
  Command(query, QStringLiteral("Editconnectionsettings1"), QStringLiteral("Connection settings"),
          &M::Editconnectionsettings1Click);
  Command(query, QStringLiteral("QueryTabProperties"), QStringLiteral("Properties"),
          &M::QueryTabPropertiesClick);
  Command(query, QStringLiteral("Oraclesessions1"), QStringLiteral("Oracle sessions"),
          &M::Oraclesessions1Click);
  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  Command(help, QStringLiteral("About1"), QStringLiteral("About"), &M::About1Click, true);

  ToolBar1 = addToolBar(QStringLiteral("Tools"));
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  auto button = [this](const QString& aName, const QString& aCaption, const QString& aHint,
                       QAction* aSame, void (TQueryScopeMainForm::*aHandler)()) {
    QAction* action = aSame ? aSame : Command(nullptr, aName + QStringLiteral("Action"), aCaption, aHandler);
    auto* tool = new QToolButton(ToolBar1);
    tool->setObjectName(aName);
    tool->setText(aCaption);
    tool->setToolTip(aHint.isEmpty() ? aCaption : aHint);
    tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(tool, &QToolButton::clicked, action, &QAction::trigger);
    ToolBar1->addWidget(tool);
  };
  button(QStringLiteral("ToolButton1"), QStringLiteral("New project"), {},
         findChild<QAction*>(QStringLiteral("New1")), nullptr);
  button(QStringLiteral("ToolButton2"), QStringLiteral("Open project"), {},
         findChild<QAction*>(QStringLiteral("Open1")), nullptr);
  button(QStringLiteral("ToolButton3"), QStringLiteral("Save project"), {},
         findChild<QAction*>(QStringLiteral("Save1")), nullptr);
  ToolBar1->addSeparator();
  button(QStringLiteral("ToolButton5"), QStringLiteral("New query tab"), {}, add, nullptr);
  button(QStringLiteral("CopyQueryBut"), QStringLiteral("Copy query tab"),
         QStringLiteral("Copy current query tab"), copy, nullptr);
  button(QStringLiteral("ToolButton8"), QStringLiteral("Refresh"), QStringLiteral("Refresh query tab"),
         nullptr, &M::ToolButton8Click);
  button(QStringLiteral("ToolButton6"), QStringLiteral("Delete query tab"), {}, remove, nullptr);
  ToolBar1->addSeparator();
  button(QStringLiteral("ToolButton9"), QStringLiteral("<"), QStringLiteral("Move current tab to left"),
         nullptr, nullptr);
  button(QStringLiteral("ToolButton10"), QStringLiteral(">"),
         QStringLiteral("Move current tab to right"), nullptr, nullptr);
  connect(findChild<QToolButton*>(QStringLiteral("ToolButton9")), &QToolButton::clicked, this,
          [this] { RunCommand([this] { MoveActiveTab(-1); }); });
  connect(findChild<QToolButton*>(QStringLiteral("ToolButton10")), &QToolButton::clicked, this,
          [this] { RunCommand([this] { MoveActiveTab(1); }); });
  ToolBar1->addSeparator();
  ShowCategoriesCB = new QComboBox(ToolBar1);
  ShowCategoriesCB->setObjectName(QStringLiteral("ShowCategoriesCB"));
  ShowCategoriesCB->setToolTip(QStringLiteral("Limit query tabs to this category"));
  ShowCategoriesCB->setMinimumWidth(140);
  ToolBar1->addWidget(ShowCategoriesCB);
  TabFilterEd = new QLineEdit(ToolBar1);
  TabFilterEd->setObjectName(QStringLiteral("TabFilterEd"));
  TabFilterEd->setToolTip(
      QStringLiteral("Limit query tabs to those containing the text in this box"));
  TabFilterEd->setMaximumWidth(180);
  ToolBar1->addWidget(TabFilterEd);

  ScratchPadRE->setContextMenuPolicy(Qt::ActionsContextMenu);
  const struct {
    const char* name;
    const char* caption;
    void (QPlainTextEdit::*slot)();
  } padActions[] = {{"ScratchPadCut", "Cut", &QPlainTextEdit::cut},
                    {"ScratchPadCopy", "Copy", &QPlainTextEdit::copy},
                    {"ScratchPadPaste", "Paste", &QPlainTextEdit::paste},
                    {"ScratchPadSelectAll", "Select all", &QPlainTextEdit::selectAll}};
  for (const auto& pad : padActions) {
    auto* action = new QAction(QString::fromLatin1(pad.caption), ScratchPadRE);
    action->setObjectName(QString::fromLatin1(pad.name));
    connect(action, &QAction::triggered, ScratchPadRE, pad.slot);
    ScratchPadRE->addAction(action);
  }
  for (const auto& [name, handler] : {std::pair{"Savequery1", &M::Savequery1Click},
                                      std::pair{"Loadquery1", &M::Loadquery1Click}})
    connect(findChild<QAction*>(QString::fromLatin1(name)), &QAction::triggered, this,
            [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
}

// ---- start-up and shut-down ----

bool TQueryScopeMainForm::FormCreate(const QStringList& aArguments, const QRect& aWorkArea) {
  // Both encryption libraries, and the settings they share.
  try {
    qvEncryptInitialization();
  } catch (const std::exception& error) {
    Prompts().MessageDlg(QStringLiteral("Program will not function properly.  ") +
                             ExceptionDisplayText(error),
                         TMsgDlgType::mtError, mbOK, this);
    return false;
  }
  Q_ASSERT(gEncryptionU && gLegacyEncryptU);
  const struct {
    TqvDLLInt* library;
    QString file;
    QString version;
  } libraries[] = {{gEncryptionU.get(), qvZoZozarazizeDFileName, qvZoZozarazizeDVersion},
                   {gLegacyEncryptU.get(), qvHvLegacyEncryptFileName, QString()}};
  for (const auto& library : libraries) {
    if (library.library->ReadyForUse()) continue;
    try {
      // A bare file name: only the program's own folders are searched.
      library.library->Initialize(library.file, library.version);
    } catch (const std::exception& error) {
      Prompts().MessageDlg(QStringLiteral("Program will not function properly.  Failed to load ") +
                               library.file + QStringLiteral(": ") + ExceptionDisplayText(error),
                           TMsgDlgType::mtError, mbOK, this);
      return false;
    }
  }
  // The project loaded once the window shows holds encrypted passwords.
  qvEncryptPrepareDefaultKey();
  // A clean tab filter; every log line shown and sounds on until a project says otherwise.
  TabFilterEd->clear();
  mFlags = TQueryScopeFlags{true, true, true, true};
  // Sounds: the desktop's media files when it has them, else the
  // program's own; a sound without a file beeps.
  try {
    const TQueryScopeSoundFiles sounds = ChooseSoundFiles(GetWindowsDir(), ShippedSoundsFolder());
    mFailMedia.Open(sounds.Fail);
    mSuccessMedia.Open(sounds.Success);
  } catch (const std::exception&) {
  }
  // The window's own connection (no operation uses it).
  mConnection = std::make_unique<TADOConnection>();
  // Projects, working and templates folders; a failure is shown and start-up goes on.
  try {
    MakeFolders();
  } catch (const std::exception& error) {
    Prompts().ShowMessage(ExceptionDisplayText(error), this);
  }
  // The settings file.
  TQueryScopeCfg cfg;
  if (mFoldersSet) {
    try {
      cfg = ReadQueryScopeCfg(mWorkingDir);
    } catch (const std::exception& error) {
      ShowException(error, this);
    }
  }
  QString lastProject = cfg.CurrentAppState;
  AccessCopyFiles() = {cfg.AccessTemplateFile, cfg.AccessTargetFile};
  if (!lastProject.isEmpty() && !QFileInfo::exists(lastProject)) lastProject.clear();
  // Window placement within the work area.
  const TWindowPlacement placement = PlaceWindow(cfg, aWorkArea);
  setGeometry(placement.Geometry);
  if (placement.State == TWindowPlacementState::Maximized)
    setWindowState(Qt::WindowMaximized);
  else if (placement.State == TWindowPlacementState::Minimized)
    setWindowState(Qt::WindowMinimized);
  // Recent projects, other users' projects and the categories.
  FMRUFiles = cfg.MRU;
  BuildRecentMenu();
  BuildOtherUserMenu();
  FAvailableCategories->SetCSVText(cfg.AvailableCategories);
  FillCategoriesCombo(QString());
  // The project to open: the command line's, else the last one, else the
  // working folder's default (none without folders).
  mKeeper->StartNew(ChooseStartProject(aArguments, lastProject, mWorkingDir));
  // Caption and the defaults of new tabs.
  SetCaption();
  mDefaultConnection = KeepingKinds(TConnectionParams(), mDefaultConnection);
  MainPageControl->setUsesScrollButtons(!FMultiLineTabs);
  mRunning = true;
  // Loading waits until the window is up.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { LoadCurrentProject(); }, this); }, Qt::QueuedConnection);
  return true;
}

void TQueryScopeMainForm::MakeFolders() {
  const QString base = ProjectsOverride();
  const QString documents = base.isEmpty() ? folders::DocumentsFolder() : base;
  if (documents.isEmpty())
    throw EqvException(QStringLiteral("Could not find MyDocuments folder location."));
  const QString projects = documents + QStringLiteral("/QvQueryScopeProjects");
  if (!QDir().mkpath(projects))
    throw EqvException(QStringLiteral("Could not create the projects folder \"%1\".").arg(projects));
  const QString working = projects + u'/' + folders::UserName();
  const QString templates = GetAppDataDir(QStringLiteral("QvQueryScope"), true) + QStringLiteral("/Templates");
  for (const QString& folder : {working, templates})
    if (!QDir().mkpath(folder))
      throw EqvException(QStringLiteral("Could not create the folder \"%1\".").arg(folder));
  QDir::setCurrent(working);
  // Temporary projects go to the suite temporary folder.
  mKeeper = std::make_unique<TProjectKeeper>(working, qvGetTempPath());
  mProjectsDir = projects;
  mWorkingDir = working;
  mTemplatesDir = templates;
  mFoldersSet = true;
}

void TQueryScopeMainForm::LoadCurrentProject() {
  QString file = mKeeper->File();
  // A temporary project that a run which did not end left behind holds
  // changes nobody saved: offered first, removed only when the user says so.
  for (const QString& left : mKeeper->LeftTemporaries()) {
    const TModalResult answer = Prompts().MessageDlg(
        QStringLiteral("A temporary project was left behind by a run of this program that did not end: %1 (last "
                       "saved %2).\n\nOpen it? Yes opens it, and you can then save it under a name in your working "
                       "folder. No removes it, and the changes kept in it are lost. Cancel leaves it where it is; "
                       "the next start asks again.")
            .arg(left, QFileInfo(left).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
        TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, mbYes, this);
    if (answer == mrYes) {
      file = left;
      break;
    }
    if (answer == mrNo) TProjectKeeper::RemoveLeftTemporary(left);
  }
  if (file.isEmpty()) return;
  LoadApplicationState(file);
  SetCaption();
}

bool TQueryScopeMainForm::FormDestroy() {
  if (!mRunning) return true;
  // The work is kept, or the user chose to drop it, before anything ends.
  if (!LeaveProject(TProjectWay::Close)) return false;
  mRunning = false;
  mConnection.reset();
  if (!mFoldersSet) return true;
  TQueryScopeCfg cfg;
  cfg.CurrentAppState = mKeeper->FileToReopen();
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  cfg.Left = normal.left();
  cfg.Top = normal.top();
  cfg.Width = normal.width();
  cfg.Height = normal.height();
  cfg.State = isMaximized()   ? QStringLiteral("Maximized")
              : isMinimized() ? QStringLiteral("Minimized")
                              : QStringLiteral("Normal");
  cfg.MRU = FMRUFiles;
  cfg.AvailableCategories = FAvailableCategories->CSVText();
  cfg.AccessTemplateFile = AccessCopyFiles().TemplateFile;
  cfg.AccessTargetFile = AccessCopyFiles().TargetFile;
  try {
    WriteQueryScopeCfg(mWorkingDir, cfg);
  } catch (const std::exception& error) {
    ShowException(error, this);
  }
  return true;
}

void TQueryScopeMainForm::closeEvent(QCloseEvent* aEvent) {
  if (RefusedWhileBusy()) {
    aEvent->ignore();
    return;
  }
  bool close = true;
  Guarded([this, &close] { close = FormDestroy(); }, this);
  if (close)
    aEvent->accept();
  else
    aEvent->ignore();
}

void TQueryScopeMainForm::resizeEvent(QResizeEvent* aEvent) {
  QMainWindow::resizeEvent(aEvent);
  FitSplitter(qobject_cast<QSplitter*>(centralWidget()), 1, mScratchPadWidth);
  StatusDlg->CenterOnParent();
}

// ---- project files ----

void TQueryScopeMainForm::SaveApplicationState(QString& aFileName, bool aInteractive) {
  if (!aFileName.isEmpty() && aFileName != mKeeper->File())
    KeepProject(TProjectWay::Save, aFileName);
  else
    KeepProject(aInteractive ? TProjectWay::Save : TProjectWay::Write);
  aFileName = mKeeper->File();
}

TProjectSaveResult TQueryScopeMainForm::KeepProject(TProjectWay aWay, const QString& aSaveAs) {
  TProjectDialogs dialogs(this);
  const TProjectSource source{QueryFrameCount(), [this] { return ProjectOfWidgets(); },
                              ScratchPadRE->document()->isModified()};
  const TProjectSaveResult result =
      aSaveAs.isEmpty() ? mKeeper->Save(aWay, dialogs, source) : mKeeper->SaveAs(aSaveAs, dialogs, source);
  // Listed once written (the recent list drops names of missing files); a
  // temporary file is never listed.
  if (!result.Written.isEmpty() && mKeeper->Kind() != TProjectKind::Temporary) AddToMRU(result.Written);
  // What could not be written as it stands is said in the tab it belongs
  // to (the defaults' in the active tab); it ends with the next save that
  // needs no note.
  if (!result.Written.isEmpty() || !result.NotSaved.isEmpty()) {
    for (int i = 0; i < QueryFrameCount(); ++i) {
      QStringList texts;
      if (!result.NotSaved.isEmpty()) texts.append(result.NotSaved);
      for (const TProjectWriteNote& note : result.Notes)
        if (note.Page == i || (note.Page < 0 && QueryFrame(i) == ActiveQueryFrame()))
          texts.append(QStringLiteral("Project %1: %2").arg(QFileInfo(result.Written).fileName(), note.Text));
      QueryFrame(i)->SetProjectNotes(texts);
    }
  }
  return result;
}

TProject TQueryScopeMainForm::ProjectOfWidgets() {
  // The status box shows the save's progress.
  TStatusHider hider{this};
  ShowStatus(kSaveTitle, QStringLiteral("starting..."));
  ShowStatus(kSaveTitle, QStringLiteral("Application settings..."));
  TProject project;
  TProjectDefaults& d = project.Default;
  d.Connection = mDefaultConnection;
  d.ScratchPad = ScratchPadRE->toPlainText();
  d.ScratchPadPanelWidth = mScratchPadWidth >= 0 ? mScratchPadWidth : ScratchPadPanel->width();
  d.ShowBasicQueryInfo = mFlags.ShowBasicQueryInfo;
  d.ShowQueryStatsInfo = mFlags.ShowQueryStatsInfo;
  d.ShowQueryDebugInfo = mFlags.ShowQueryDebugInfo;
  d.PlayMediaFile = mFlags.PlayMediaFile;
  d.MultiLineTabs = FMultiLineTabs;
  d.SyntaxHighlight = FSyntaxHighlight;
  d.StripComments = FStripComments;
  d.SendAsSingleCommand = FSendAsSingleCommand;
  d.ShowCategory = ShowCategoriesCB->currentText();
  d.TabFilter = TabFilterEd->text();
  d.ActiveTab = ActiveQueryFrame() ? ActiveQueryFrame()->Name() : QString();
  for (int i = 0; i < QueryFrameCount(); ++i) {
    TQueryFrame& frame = *QueryFrame(i);
    ShowStatus(kSaveTitle, QStringLiteral("saving tab [") + frame.Name() + u']');
    frame.SaveColumnWidths();
    project.Pages.push_back(PageOfFrame(frame));
  }
  project.KeptPages = mKeptPages;
  ShowStatus(kSaveTitle, QStringLiteral("Writing to ") + QFileInfo(mKeeper->File()).fileName());
  return project;
}

void TQueryScopeMainForm::LoadApplicationState(QString& aFileName) {
  TStatusHider hider{this};
  ShowStatus(kLoadTitle, QStringLiteral("starting..."));
  MainPageControl->hide();
  RemoveFromMRU(aFileName, true);
  ClearTabs();
  mKeptPages.clear();
  ScratchPadRE->document()->setModified(false);
  int activeIndex = -1;
  QString errors;
  QString elsewhere;
  try {
    ShowStatus(kLoadTitle, QStringLiteral("Reading ") + QFileInfo(aFileName).fileName());
    const QString read = aFileName;
    const TProjectRead opened = mKeeper->Read(read);
    aFileName = mKeeper->File();
    if (opened.Failure) {
      MainPageControl->show();
      HoldUnreadProject(read, opened.Failure);
      return;
    }
    if (!opened.OpenElsewhere.isEmpty())
      elsewhere = QStringLiteral("The project %1 is open in another window of this program too (%2).\n\nEach window "
                                 "saves its own tabs to it: when the other window has saved since this one read the "
                                 "file, a save here asks first, and can keep both under different names.")
                      .arg(TProjectKeeper::WrittenFile(read), opened.OpenElsewhere);
    if (!opened.Document.IsNil()) {
      // Another user's project is edited as a temporary copy.
      if (!opened.CopiedFrom.isEmpty())
        Prompts().ShowMessage(
            Format(QStringLiteral("This project (%s) is not in your working folder (%s).\nChanges will be "
                                  "saved to a temporary file and you will be given an option to save the "
                                  "change to your working folder when closing this project."),
                   {WhereItIs(read), mWorkingDir}),
            this);
      // The project itself was read: a backup that cannot be written is
      // reported, and the project opens all the same.
      if (opened.BackupFailure) {
        try {
          std::rethrow_exception(opened.BackupFailure);
        } catch (const std::exception& error) {
          errors += QStringLiteral("The backup copy \"%1\" could not be written: %2")
                        .arg(TProjectKeeper::WrittenFile(aFileName + QStringLiteral(".bak")),
                             ExceptionDisplayText(error)) +
                    u'\r';
        }
      }
      const TqvXmlDocument& document = opened.Document;
      // The project's defaults; values that are not valid take their
      // defaults and are listed.
      QStringList notes;
      TProject project;
      project.Default = ProjectDefaultsFromDocument(document, &notes);
      ProjectToWidgets(project);
      // One tab per page. A page that cannot be read is reported and kept
      // as it stands for the next save; the others load.
      for (const TqvXmlNode& node : ProjectPageNodes(document)) {
        TQueryFrame* frame = nullptr;
        try {
          const TProjectPage page = ProjectPageFromNode(node, &notes);
          ShowStatus(kLoadTitle, QStringLiteral("loading tab [") + page.Name + u']');
          frame = NewQueryTab();
          FillFrame(*frame, page);
          if (page.Name.toUpper() == project.Default.ActiveTab.toUpper())
            activeIndex = MainPageControl->indexOf(frame);
        } catch (const std::exception& error) {
          if (frame) {
            const TProgrammaticChange change(mProgrammaticPageChange);
            MainPageControl->removeTab(MainPageControl->indexOf(frame));
            std::unique_ptr<QWidget> doomed(frame);
          }
          mKeptPages.push_back({QueryFrameCount(), node});
          errors += ExceptionDisplayText(error).trimmed() +
                    QStringLiteral(" The page gets no tab; it is kept in the project file as it is.") + u'\r';
        }
      }
      for (const QString& note : std::as_const(notes)) errors += note + u'\r';
      // Categories, then the tab that was active.
      FillCategoriesCombo(project.Default.ShowCategory);
      if (activeIndex >= 0) {
        {
          const TProgrammaticChange change(mProgrammaticPageChange);
          MainPageControl->setCurrentIndex(activeIndex);
        }
        PageChanged(activeIndex);
      }
    }
  } catch (...) {
    MainPageControl->show();
    throw;
  }
  // Visible again; what could not be read is shown, without the status box
  // behind it.
  MainPageControl->show();
  if (!errors.isEmpty()) {
    ShowStatus(QString(), QString());
    Prompts().ShowMessage(errors, this);
  }
  // Told over the tabs it is about.
  if (!elsewhere.isEmpty()) {
    ShowStatus(QString(), QString());
    Prompts().MessageDlg(elsewhere, TMsgDlgType::mtWarning, mbOK, this);
  }
}

void TQueryScopeMainForm::HoldUnreadProject(const QString& aFileName, std::exception_ptr aError) {
  QString why;
  try {
    std::rethrow_exception(aError);
  } catch (const std::exception& error) {
    why = ExceptionDisplayText(error).trimmed();
  }
  // The open project heads the recent list, as a saved one does.
  AddToMRU(aFileName);
  ShowStatus(QString(), QString());
  Prompts().MessageDlg(
      why +
          QStringLiteral("\n\nThe project file %1 is left as it is: nothing is saved over it unless you say so. "
                         "\"Save project as\" keeps the tabs you add under another name.")
              .arg(TProjectKeeper::WrittenFile(aFileName)),
      TMsgDlgType::mtError, mbOK, this);
}

void TQueryScopeMainForm::ProjectToWidgets(const TProject& aProject) {
  const TProjectDefaults& d = aProject.Default;
  mDefaultConnection = KeepingKinds(d.Connection, mDefaultConnection);
  FParameters->Clear();
  FExportMods->Clear();
  ScratchPadRE->setPlainText(d.ScratchPad);
  ScratchPadRE->document()->setModified(false);
  if (auto* panel = qobject_cast<QSplitter*>(centralWidget())) {
    const int total = std::max(panel->width(), d.ScratchPadPanelWidth + 100);
    panel->setSizes({total - d.ScratchPadPanelWidth, d.ScratchPadPanelWidth});
  }
  ScratchPadPanel->resize(d.ScratchPadPanelWidth, ScratchPadPanel->height());
  mScratchPadWidth = d.ScratchPadPanelWidth;
  mFlags = {d.ShowBasicQueryInfo, d.ShowQueryStatsInfo, d.ShowQueryDebugInfo, d.PlayMediaFile};
  FMultiLineTabs = d.MultiLineTabs;
  FSyntaxHighlight = d.SyntaxHighlight;
  FStripComments = d.StripComments;
  FSendAsSingleCommand = d.SendAsSingleCommand;
  MainPageControl->setUsesScrollButtons(!FMultiLineTabs);
  TabFilterEd->setText(d.TabFilter);
}

TProjectPage TQueryScopeMainForm::PageOfFrame(TQueryFrame& aFrame) const {
  TProjectPage p;
  p.Name = aFrame.Name();
  p.BottomDataPanel = aFrame.BottomDataPanelHeight();
  p.InfoMemoPanel = aFrame.InfoMemoPanelHeight();
  p.TableListPanel = aFrame.TableListPanelWidth();
  p.Connection = aFrame.Connection();
  p.Sort = aFrame.SortEd->text();
  p.EditMode = aFrame.EditModeChk->isChecked();
  p.Locked = aFrame.LockTabChk->isChecked();
  p.SkipGrid = aFrame.uxSkipGrid->isChecked();
  p.PrefixEd = aFrame.PrefixEd->text();
  p.PrefixSearchActive = aFrame.PrefixSearchActive->isChecked();
  p.SchemaFilter = aFrame.uxSchemaFilter->text();
  p.TablesOnly = aFrame.uxTablesOnly->isChecked();
  p.SortTables = aFrame.uxSortTables->isChecked();
  p.SortFields = aFrame.uxSortFields->isChecked();
  p.FindColumn = aFrame.uxGridFields->currentText();
  p.FindText = aFrame.uxFind->text();
  p.SyntaxHighlight = aFrame.SyntaxHighlight();
  p.StripComments = aFrame.StripComments();
  p.SendAsSingleCommand = aFrame.SendAsSingleCommand();
  p.QueryLines = aFrame.SqlLines();
  p.Parameters = aFrame.Parameters().ToStringList();
  p.ExportMods = aFrame.ExportMods().ToStringList();
  p.ColumnWidths = aFrame.FColumnWidths->ToStringList();
  p.SelectedCategories = aFrame.SelectedCategories().CSVText();
  return p;
}

void TQueryScopeMainForm::FillFrame(TQueryFrame& aFrame, const TProjectPage& aPage) {
  aFrame.SetName(aPage.Name);
  if (aPage.BottomDataPanel >= 0) aFrame.SetBottomDataPanelHeight(aPage.BottomDataPanel);
  if (aPage.InfoMemoPanel >= 0) aFrame.SetInfoMemoPanelHeight(aPage.InfoMemoPanel);
  if (aPage.TableListPanel >= 0) aFrame.SetTableListPanelWidth(aPage.TableListPanel);
  aFrame.uxSkipGrid->setChecked(aPage.SkipGrid);
  aFrame.EditModeChk->setChecked(aPage.EditMode);
  aFrame.SortEd->setText(aPage.Sort);
  aFrame.PrefixEd->setText(aPage.PrefixEd);
  aFrame.PrefixSearchActive->setChecked(aPage.PrefixSearchActive);
  aFrame.uxFind->setText(aPage.FindText);
  aFrame.uxGridFields->setCurrentText(aPage.FindColumn);
  const bool highlight = aFrame.SetSyntaxHighlight(false);
  aFrame.SetSqlLines(aPage.QueryLines);
  aFrame.SetSyntaxHighlight(highlight);
  // The lock goes on after the text, which it makes read-only.
  aFrame.LockTabChk->setChecked(aPage.Locked);
  aFrame.SetStripComments(aPage.StripComments);
  aFrame.SetSendAsSingleCommand(aPage.SendAsSingleCommand);
  TStringList parameters;
  parameters.AddStrings(aPage.Parameters);
  TStringList exportMods;
  exportMods.AddStrings(aPage.ExportMods);
  aFrame.FColumnWidths->Clear();
  aFrame.FColumnWidths->AddStrings(aPage.ColumnWidths);
  TqvCSVStringList selected;
  selected.SetCSVText(aPage.SelectedCategories);
  aFrame.SetFormParams(aPage.Connection, mTemplatesDir, &parameters, &exportMods, aPage.SchemaFilter,
                       aPage.TablesOnly, aPage.SortTables, aPage.SortFields, FAvailableCategories.get(),
                       &selected, &mSuccessMedia, &mFailMedia);
}

void TQueryScopeMainForm::SaveProjectCallback() {
  KeepProject(TProjectWay::Write);
  SetCaption();
}

// ---- tabs ----

TQueryFrame* TQueryScopeMainForm::ActiveQueryFrame() const {
  return dynamic_cast<TQueryFrame*>(MainPageControl->currentWidget());
}

TQueryFrame* TQueryScopeMainForm::QueryFrame(int aIndex) const {
  return dynamic_cast<TQueryFrame*>(MainPageControl->widget(aIndex));
}

int TQueryScopeMainForm::QueryFrameCount() const { return MainPageControl->count(); }

TQueryFrame* TQueryScopeMainForm::NewQueryTab() {
  auto* frame = new TQueryFrame(&mFlags, MainPageControl);
  frame->SetBusyState(&mBusyState);
  frame->SaveCallback = [this] { SaveProjectCallback(); };
  frame->OnCreateQueryCopy = [this](const QString& aName, const QString& aContent) {
    CreateQueryCopy(aName, aContent);
  };
  frame->SetSyntaxHighlight(FSyntaxHighlight);
  frame->SetStripComments(FStripComments);
  frame->SetSendAsSingleCommand(FSendAsSingleCommand);
  frame->OnNameChange = [this, frame](const QString& aName) {
    MainPageControl->setTabText(MainPageControl->indexOf(frame), TabText(aName));
  };
  const TProgrammaticChange change(mProgrammaticPageChange);
  const int index = MainPageControl->addTab(frame, TabText(frame->Name()));
  MainPageControl->setCurrentIndex(index);
  return frame;
}

void TQueryScopeMainForm::ClearTabs() {
  const TProgrammaticChange change(mProgrammaticPageChange);
  while (MainPageControl->count() > 0) {
    QWidget* page = MainPageControl->widget(0);
    MainPageControl->removeTab(0);
    std::unique_ptr<QWidget> doomed(page);
  }
}

void TQueryScopeMainForm::DeleteActiveTab() {
  const TProgrammaticChange change(mProgrammaticPageChange);
  const int index = MainPageControl->currentIndex();
  QWidget* page = MainPageControl->widget(index);
  MainPageControl->removeTab(index);
  // Later: the tab may be the one whose button or menu is calling now.
  page->hide();
  page->deleteLater();
}

bool TQueryScopeMainForm::RefusedWhileBusy() {
  QString who;
  if (mBusyState.Busy()) who = mBusyState.Who();
  for (int i = 0; who.isEmpty() && i < QueryFrameCount(); ++i)
    if (QueryFrame(i)->Working()) who = QueryFrame(i)->Name();
  if (who.isEmpty() && !mBusyState.Busy()) return false;
  Prompts().ShowMessage(TBusyState::RefusalText(who), this);
  return true;
}

void TQueryScopeMainForm::SetCommandsEnabled(bool aEnabled) {
  for (QAction* command : mCommands) command->setEnabled(aEnabled);
  for (QMenu* menu : {Open2, RecentprojectsMnu}) menu->menuAction()->setEnabled(aEnabled);
  ToolBar1->setEnabled(aEnabled);
  // The working tab stays the only one to choose: a click, Ctrl+Tab and
  // the wheel pass over disabled tabs.
  const QWidget* current = MainPageControl->currentWidget();
  for (int i = 0; i < QueryFrameCount(); ++i) {
    if (!aEnabled && MainPageControl->widget(i) == current) continue;
    MainPageControl->setTabEnabled(i, aEnabled);
  }
  for (int i = 0; i < QueryFrameCount(); ++i) QueryFrame(i)->SetCommandsEnabled(aEnabled);
}

void TQueryScopeMainForm::ExecuteQuery1Click() {
  if (TQueryFrame* frame = ActiveQueryFrame()) frame->ExecuteWithSave(false);
}

void TQueryScopeMainForm::PageChanged(int aIndex) {
  TQueryFrame* leaving = mLeavingFrame;
  TQueryFrame* arriving = QueryFrame(aIndex);
  // The tab bar cannot refuse a change: one the user made while busy (a
  // click the status log's pump let through) is taken back at once.
  if (leaving && leaving != arriving && MainPageControl->indexOf(leaving) >= 0 && !mProgrammaticPageChange &&
      (mBusyState.Busy() || leaving->Working())) {
    {
      const TProgrammaticChange change(mProgrammaticPageChange);
      MainPageControl->setCurrentWidget(leaving);
    }
    RefusedWhileBusy();
    return;
  }
  // The tab being left gives its connection back, unless it still works.
  if (leaving && leaving != arriving && !leaving->Working() && leaving->ADOConnection().Connected())
    leaving->ADOConnection().Close();
  mLeavingFrame = arriving;
  // Only the user's choice of a page connects it, not the program's.
  if (mProgrammaticPageChange) return;
  TQueryFrame* frame = ActiveQueryFrame();
  if (frame && !frame->FBeenPopulated) frame->RefreshConnection(false);
}

// ---- commands ----

void TQueryScopeMainForm::New1Click() {
  const QString name = Prompts().SaveFileName(kSaveTitle, mWorkingDir + QStringLiteral("/untitled"),
                                              QStringLiteral("qsas"), kProjectFilter, this);
  if (name.isEmpty()) return;
  // The project open now is kept, or dropped by the user's choice, first.
  if (!LeaveProject(TProjectWay::New)) return;
  ClearTabs();
  // The pages kept from the project read last belong to that file only.
  mKeptPages.clear();
  mDefaultConnection = KeepingKinds(TConnectionParams(), mDefaultConnection);
  mKeeper->StartNew(name);
  ScratchPadRE->document()->setModified(false);
  SetCaption(false);
}

// The file first: a project left only to find the open cancelled would
// have asked its questions for nothing.
void TQueryScopeMainForm::Open1Click() {
  QString chosen = Prompts().OpenFileName(kLoadTitle, mKeeper->OpenPreset(), kProjectFilter, this);
  if (chosen.isEmpty() || !LeaveProject(TProjectWay::Open)) return;
  LoadApplicationState(chosen);
  SetCaption();
}

void TQueryScopeMainForm::Save1Click() {
  KeepProject(TProjectWay::Save);
  SetCaption();
}

void TQueryScopeMainForm::Saveas1Click() {
  const QString chosen =
      Prompts().SaveFileName(kSaveTitle, mKeeper->File(), QStringLiteral("qsas"), kProjectFilter, this);
  if (chosen.isEmpty()) return;
  KeepProject(TProjectWay::Save, chosen);
  SetCaption();
}

void TQueryScopeMainForm::Defaultconnection1Click() {
  TConnectionSettingsForm form(this);
  // The dialog starts from the current defaults, not from its own.
  form.SetParams(mDefaultConnection);
  if (RunModal(form) != QDialog::Accepted) return;
  mDefaultConnection = form.Params();
  // Yes replaces every tab's connection and login: Enter keeps them.
  if (Prompts().MessageDlg(QStringLiteral("Apply these settings to all query tabs in this project?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  for (int i = 0; i < QueryFrameCount(); ++i) {
    TQueryFrame& frame = *QueryFrame(i);
    frame.SetFormParams(mDefaultConnection, mTemplatesDir, nullptr, nullptr, frame.uxSchemaFilter->text(),
                        frame.uxTablesOnly->isChecked(), frame.uxSortTables->isChecked(),
                        frame.uxSortFields->isChecked(), nullptr, nullptr, &mSuccessMedia, &mFailMedia);
  }
}

void TQueryScopeMainForm::GlobalSettingsMnuClick() {
  TGlobalSettingsFrm& form = *GlobalSettingsFrm;
  form.ShowBasicQueryInfoChk->setChecked(mFlags.ShowBasicQueryInfo);
  form.ShowQueryStatsInfoChk->setChecked(mFlags.ShowQueryStatsInfo);
  form.ShowQueryDebugInfoChk->setChecked(mFlags.ShowQueryDebugInfo);
  form.PlayMediaFileChk->setChecked(mFlags.PlayMediaFile);
  form.AvailableCategoriesMemo->setPlainText(FAvailableCategories->ToStringList().join(u'\n'));
  form.MultiLineTabs->setChecked(FMultiLineTabs);
  form.SyntaxHighlightChk->setChecked(FSyntaxHighlight);
  form.StripComments->setChecked(FStripComments);
  form.SendAsSingleCommand->setChecked(FSendAsSingleCommand);
  if (form.ShowModal(QString()) != QDialog::Accepted) return;
  mFlags = {form.ShowBasicQueryInfoChk->isChecked(), form.ShowQueryStatsInfoChk->isChecked(),
            form.ShowQueryDebugInfoChk->isChecked(), form.PlayMediaFileChk->isChecked()};
  FAvailableCategories->Clear();
  for (const QString& line : form.AvailableCategoriesMemo->toPlainText().split(u'\n'))
    if (!line.trimmed().isEmpty()) FAvailableCategories->Add(line.trimmed());
  FMultiLineTabs = form.MultiLineTabs->isChecked();
  FSyntaxHighlight = form.SyntaxHighlightChk->isChecked();
  FStripComments = form.StripComments->isChecked();
  FSendAsSingleCommand = form.SendAsSingleCommand->isChecked();
  FillCategoriesCombo(ShowCategoriesCB->currentText());
  MainPageControl->setUsesScrollButtons(!FMultiLineTabs);
}

// The scratch pad belongs to the project, not to a tab: a new tab leaves
// it as it is.
void TQueryScopeMainForm::AddQuery2ButClick() {
  // Without a default connection the dialog comes first. It was opened for
  // the new tab: its answer sets the defaults the tab starts from and
  // reaches no tab there is (the default connection command offers that).
  if (mDefaultConnection.ConnectionString.isEmpty()) {
    TConnectionSettingsForm form(this);
    form.SetParams(mDefaultConnection);
    if (RunModal(form) == QDialog::Accepted) mDefaultConnection = form.Params();
  }
  TQueryFrame* frame = NewQueryTab();
  const TqvCSVStringList noCategories;
  frame->SetFormParams(mDefaultConnection, mTemplatesDir, FParameters.get(), FExportMods.get(), QString(), true,
                       true, false, FAvailableCategories.get(), &noCategories, &mSuccessMedia, &mFailMedia);
  frame->SQLQueryMemo->clear();
  frame->RefreshConnection(false);
}

void TQueryScopeMainForm::CopyQueryButClick() {
  TQueryFrame* source = ActiveQueryFrame();
  if (!source) return;
  CreateQueryCopy(QStringLiteral("Copy of ") + source->Name(), source->SQLQueryMemo->toPlainText());
}

void TQueryScopeMainForm::CreateQueryCopy(const QString& aName, const QString& aContent) {
  TQueryFrame* source = ActiveQueryFrame();
  // A template expanded into a new tab switches away from this one.
  if (!source || RefusedWhileBusy()) return;
  TQueryFrame* frame = NewQueryTab();
  frame->SetFormParams(source->Connection(), source->TemplatesFolder(), &source->Parameters(),
                       &source->ExportMods(), source->uxSchemaFilter->text(), source->uxTablesOnly->isChecked(),
                       source->uxSortTables->isChecked(), source->uxSortFields->isChecked(),
                       FAvailableCategories.get(), &source->SelectedCategories(), &mSuccessMedia, &mFailMedia);
  frame->SortEd->setText(source->SortEd->text());
  frame->SetBottomDataPanelHeight(source->BottomDataPanelHeight());
  frame->SetInfoMemoPanelHeight(source->InfoMemoPanelHeight());
  frame->SetTableListPanelWidth(source->TableListPanelWidth());
  frame->InsertSQLContent(aName, aContent, true);
  frame->EditModeChk->setChecked(source->EditModeChk->isChecked());
  frame->RefreshConnection(false);
}

void TQueryScopeMainForm::Delete1Click() {
  const int index = MainPageControl->currentIndex();
  TQueryFrame* frame = ActiveQueryFrame();
  if (!frame || frame->IsLocked() || RefusedWhileBusy()) return;
  // Nothing brings a deleted tab back: the next save writes the project
  // without it.
  if (Prompts().MessageDlg(QStringLiteral("Delete query tab \"%1\"? Its SQL and settings are removed from the "
                                          "project with the next save; this cannot be undone.")
                               .arg(frame->Name()),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  DeleteActiveTab();
  const TProgrammaticChange change(mProgrammaticPageChange);
  if (index > 0) MainPageControl->setCurrentIndex(index - 1);
}

void TQueryScopeMainForm::MoveActiveTab(int aDelta) {
  const int index = MainPageControl->currentIndex();
  if (index < 0) return;
  const int target = index + aDelta;
  if (target < 0 || target >= MainPageControl->count()) return;
  const TProgrammaticChange change(mProgrammaticPageChange);
  MainPageControl->tabBar()->moveTab(index, target);
}

void TQueryScopeMainForm::ApplyTabFilter() {
  const QString category = ShowCategoriesCB->currentText();
  const QString filter = TabFilterEd->text().toUpper();
  for (int i = 0; i < QueryFrameCount(); ++i) {
    TQueryFrame& frame = *QueryFrame(i);
    bool visible = true;
    if (category != kAllCategories && frame.SelectedCategories().IndexOf(category) < 0)
      visible = false;
    else if (!filter.isEmpty() && !frame.Name().toUpper().contains(filter))
      visible = false;
    // Hiding the shown tab would switch away from it: not while busy.
    if (!visible && mBusyState.Busy() && i == MainPageControl->currentIndex()) continue;
    MainPageControl->setTabVisible(i, visible);
  }
}

void TQueryScopeMainForm::Editconnectionsettings1Click() {
  TQueryFrame* frame = ActiveQueryFrame();
  if (!frame || frame->IsLocked()) return;
  frame->EditConnectionSettings();
}

void TQueryScopeMainForm::QueryTabPropertiesClick() {
  TQueryFrame* frame = ActiveQueryFrame();
  if (!frame) return;
  TGlobalSettingsFrm& form = *GlobalSettingsFrm;
  form.SyntaxHighlightChk->setChecked(frame->SyntaxHighlight());
  form.StripComments->setChecked(frame->StripComments());
  form.SendAsSingleCommand->setChecked(frame->SendAsSingleCommand());
  if (form.ShowModal(frame->Name()) != QDialog::Accepted) return;
  frame->SetSyntaxHighlight(form.SyntaxHighlightChk->isChecked());
  frame->SetStripComments(form.StripComments->isChecked());
  frame->SetSendAsSingleCommand(form.SendAsSingleCommand->isChecked());
}

void TQueryScopeMainForm::Oraclesessions1Click() {
  qvRunProgram(QStringLiteral("Tidewatch.exe"), QString(), QString(), false);
}

void TQueryScopeMainForm::About1Click() {
  Prompts().ShowMessage(kQueryScopeCaption + QStringLiteral(" v") + TqvVersion::ProgramVersion() +
                            u'\r' + kMakerName + u'\r' + kMakerAddress,
                        this);
}

void TQueryScopeMainForm::ToolButton8Click() {
  if (TQueryFrame* frame = ActiveQueryFrame()) frame->RefreshConnection(false);
}

// ---- status, categories, menus ----

void TQueryScopeMainForm::ShowStatus(const QString& aHeadline, const QString& aDetail) {
  if (aHeadline.isEmpty()) {
    StatusDlg->hide();
    return;
  }
  StatusDlg->HeadlineLbl->setText(aHeadline);
  StatusDlg->DetailLbl->setText(aDetail);
  if (isVisible()) {
    StatusDlg->show();
    StatusDlg->raise();
    StatusDlg->repaint();
  }
}

void TQueryScopeMainForm::FillCategoriesCombo(const QString& aSelected) {
  {
    const QSignalBlocker blocker(ShowCategoriesCB);
    ShowCategoriesCB->clear();
    ShowCategoriesCB->addItem(kAllCategories);
    ShowCategoriesCB->addItems(FAvailableCategories->ToStringList());
    const int index = ShowCategoriesCB->findText(aSelected, Qt::MatchExactly | Qt::MatchCaseSensitive);
    ShowCategoriesCB->setCurrentIndex(index < 0 ? 0 : index);
  }
  ApplyTabFilter();
}

void TQueryScopeMainForm::AddToMRU(const QString& aFile) {
  AddToMRUList(FMRUFiles, aFile);
  BuildRecentMenu();
}

void TQueryScopeMainForm::RemoveFromMRU(const QString& aFile, bool aRebuild) {
  FMRUFiles.removeAll(aFile);
  if (aRebuild) BuildRecentMenu();
}

void TQueryScopeMainForm::BuildRecentMenu() {
  for (int i = FMRUFiles.size() - 1; i >= 0; --i)
    if (!QFileInfo::exists(FMRUFiles.at(i))) FMRUFiles.removeAt(i);
  RecentprojectsMnu->clear();
  for (const QString& path : std::as_const(FMRUFiles)) {
    if (path.isEmpty() || !IsInsideFolder(path, mWorkingDir)) continue;
    QAction* item = RecentprojectsMnu->addAction(RecentCaption(path));
    item->setToolTip(path);
    item->setData(path);
    connect(item, &QAction::triggered, this, [this, path] { RunCommand([this, path] { OpenRecentProject(path); }); });
  }
}

void TQueryScopeMainForm::BuildOtherUserMenu() {
  Open2->clear();
  if (mProjectsDir.isEmpty()) return;
  const QString templates = QFileInfo(mTemplatesDir).canonicalFilePath();
  for (const QFileInfo& folder :
       QDir(mProjectsDir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
    if (!templates.isEmpty() && folder.canonicalFilePath() == templates) continue;
    const QString path = folder.absoluteFilePath();
    QAction* item = Open2->addAction(folder.fileName());
    item->setToolTip(path);
    item->setData(path);
    connect(item, &QAction::triggered, this,
            [this, path] { RunCommand([this, path] { OpenOtherUserProject(path); }); });
  }
}

void TQueryScopeMainForm::OpenRecentProject(const QString& aPath) {
  if (!LeaveProject(TProjectWay::Open)) return;
  QString file = aPath;
  LoadApplicationState(file);
  SetCaption();
}

void TQueryScopeMainForm::OpenOtherUserProject(const QString& aFolder) {
  QString chosen = Prompts().OpenFileName(kLoadTitle, aFolder, kProjectFilter, this);
  if (chosen.isEmpty() || !LeaveProject(TProjectWay::Open)) return;
  LoadApplicationState(chosen);
  SetCaption();
}

void TQueryScopeMainForm::SetCaption(bool aWithDash) {
  setWindowTitle(kQueryScopeCaption + (aWithDash ? QStringLiteral(" - ") : QStringLiteral(" ")) +
                 mKeeper->File() +
                 (mKeeper->Kind() == TProjectKind::Unreadable ? QStringLiteral(" (could not be read: not saved)")
                                                             : QString()));
}
