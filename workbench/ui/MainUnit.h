#pragma once

#include "QueryFrameU.h"
#include <workbench/QueryScopeSettings.h>
#include "QueryScopeSounds.h"

#include <foundation/qvCSVStringList.h>
#include <platform/rtl/StringList.h>

#include <QMainWindow>

#include <exception>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QTextEdit;
class QToolBar;
class TADOConnection;
class TGlobalSettingsFrm;
class TQueryCatForm;
class TStatusDlg;
struct TKeptPage;
struct TProject;
struct TProjectPage;

// The query workbench's main window: projects of query tabs, the scratch
// pad, the recent-projects and other-users menus, the settings file and
// every command of the menus and the toolbar.
//
// States: created (FormCreate not run), running (FormCreate answered true:
// encryption bound, folders made when possible, settings read) and shut
// down (FormDestroy ran: project and settings saved). FormDestroy runs once,
// from the first close. mCurrentAppState always names the project that
// shut-down saves. Without folders (the documents folder could not be
// made) no settings file and no default project are read or written.
//
// A project file that could not be read (cut, not XML, no project, an
// entity declaration) stays the open project, named so in the caption and
// at the top of the recent list, and is held (mUnreadProject): no save
// writes over it until the user says Yes to replacing it (default No),
// which first copies it aside as <name>.unreadable; until then saves
// without a question write nothing and say so in the tabs' logs. A page
// that cannot be read gets no tab and is kept (mKeptPages) as the file
// holds it: every save writes it back unchanged.
class TQueryScopeMainForm : public QMainWindow {
public:
  explicit TQueryScopeMainForm(QWidget* aParent = nullptr);
  ~TQueryScopeMainForm() override;

  // Start-up: binds both encryption libraries from the program's folder
  // (false after a message when one fails, or when the encryption settings
  // cannot be read: the program then ends with exit code 1), makes the
  // folders, reads the settings file, places the window, takes the project
  // from the command line (aArguments exclude the program) and posts its
  // loading.
  bool FormCreate(const QStringList& aArguments, const QRect& aWorkArea);
  // Loads mCurrentAppState; posted by FormCreate so it runs once the window
  // shows.
  void LoadCurrentProject();
  // Shut-down: saves the project (non-interactively) and the settings file.
  void FormDestroy();

  // Project files.
  void SaveApplicationState(QString& aFileName, bool aInteractive);
  void LoadApplicationState(QString& aFileName);
  void SaveProjectCallback();

  // Commands.
  void New1Click();
  void Open1Click();
  void Save1Click();
  void Saveas1Click();
  void Defaultconnection1Click();
  void GlobalSettingsMnuClick();
  void AddQuery2ButClick();
  void CopyQueryButClick();
  void CreateQueryCopy(const QString& aName, const QString& aContent);
  // Save SQL and Load SQL of the active tab (MainUnitSqlFiles.cpp).
  void Savequery1Click();
  void Loadquery1Click();
  void Delete1Click();
  void ExecuteQuery1Click();
  // While a tab runs, refreshes or exports, commands that would free or
  // re-enter it are refused with a message: true when refused.
  bool RefusedWhileBusy();
  void MoveActiveTab(int aDelta);
  void ApplyTabFilter();
  void Editconnectionsettings1Click();
  void QueryTabPropertiesClick();
  void Oraclesessions1Click();
  void About1Click();
  void ToolButton8Click();
  void OpenRecentProject(const QString& aPath);
  void OpenOtherUserProject(const QString& aFolder);

  TQueryFrame* ActiveQueryFrame() const;
  TQueryFrame* QueryFrame(int aIndex) const;
  int QueryFrameCount() const;
  TQueryFrame* NewQueryTab();

  void ShowStatus(const QString& aHeadline, const QString& aDetail);
  void FillCategoriesCombo(const QString& aSelected);
  void AddToMRU(const QString& aFile);
  void RemoveFromMRU(const QString& aFile, bool aRebuild);
  void BuildRecentMenu();
  void BuildOtherUserMenu();
  void SetCaption(bool aWithDash = true);

  const QString& ProjectsDir() const { return mProjectsDir; }
  const QString& WorkingDir() const { return mWorkingDir; }
  const QString& TemplatesDir() const { return mTemplatesDir; }
  const QString& CurrentAppState() const { return mCurrentAppState; }
  void SetCurrentAppState(const QString& aFile) { mCurrentAppState = aFile; }
  const QStringList& MRUFiles() const { return FMRUFiles; }
  TqvCSVStringList& AvailableCategories() { return *FAvailableCategories; }
  const TQueryScopeFlags& Flags() const { return mFlags; }
  const TQueryScopeSound& SuccessMedia() const { return mSuccessMedia; }
  const TQueryScopeSound& FailMedia() const { return mFailMedia; }
  // What new tabs connect with.
  const TConnectionParams& DefaultConnection() const { return mDefaultConnection; }

  QToolBar* ToolBar1 = nullptr;
  QComboBox* ShowCategoriesCB = nullptr;
  QLineEdit* TabFilterEd = nullptr;
  QWidget* ScratchPadPanel = nullptr;
  QTextEdit* ScratchPadRE = nullptr;
  QTabWidget* MainPageControl = nullptr;
  QMenu* RecentprojectsMnu = nullptr;
  QMenu* Open2 = nullptr;
  TStatusDlg* StatusDlg = nullptr;
  TGlobalSettingsFrm* GlobalSettingsFrm = nullptr;

protected:
  void closeEvent(QCloseEvent* aEvent) override;
  void resizeEvent(QResizeEvent* aEvent) override;

private:
  void BuildMenusAndToolbar();
  QAction* Command(QMenu* aMenu, const QString& aName, const QString& aCaption,
                   void (TQueryScopeMainForm::*aHandler)());
  void MakeFolders();
  void SaveInteractiveShowingErrors();
  // A failed read of aFileName: held, listed, and the user told why and
  // what becomes of it.
  void HoldUnreadProject(const QString& aFileName, const std::exception& aError);
  // False when aFileName is the held project and may not be written: with
  // aAsk the user is asked (default No) and a Yes copies the file aside
  // first (a failed copy is shown and answers false); without, the tabs'
  // logs say it is not saved.
  bool MayWriteOver(const QString& aFileName, bool aAsk);
  void ProjectToWidgets(const TProject& aProject);
  TProjectPage PageOfFrame(TQueryFrame& aFrame) const;
  void FillFrame(TQueryFrame& aFrame, const TProjectPage& aPage);
  void ClearTabs();
  void DeleteActiveTab();
  void PageChanged(int aIndex);

  std::unique_ptr<TADOConnection> mConnection;
  QString mProjectsDir;
  QString mWorkingDir;
  QString mTemplatesDir;
  QString mCurrentAppState;
  QString mUnreadProject;
  std::vector<TKeptPage> mKeptPages;
  TConnectionParams mDefaultConnection;
  std::unique_ptr<TStringList> FParameters;
  std::unique_ptr<TStringList> FExportMods;
  TQueryScopeFlags mFlags;
  QStringList FMRUFiles;
  std::unique_ptr<TqvCSVStringList> FAvailableCategories;
  bool FMultiLineTabs = true;
  bool FSyntaxHighlight = true;
  bool FStripComments = true;
  bool FSendAsSingleCommand = false;
  TQueryScopeSound mSuccessMedia;
  TQueryScopeSound mFailMedia;
  bool mFoldersSet = false;
  bool mRunning = false;
  int mLeavingIndex = -1;
  bool mProgrammaticPageChange = false;
  // The scratch pad's width as the user (or the project) set it, -1 while
  // unset: a small window squeezes the pane, but saves and larger sizes
  // take this width.
  int mScratchPadWidth = -1;
};

inline const QString kQueryScopeCaption = QStringLiteral("Qv' QueryScope");
inline const QString kSqlFilter = QStringLiteral("SQL (*.sql);;All files (*)");
inline const QString kProjectFilter =
    QStringLiteral("Query Scope application state (*.qsas);;All files (*)");
