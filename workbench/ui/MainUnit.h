#pragma once

#include "BusyState.h"
#include "QueryFrameU.h"
#include <workbench/ProjectKeeper.h>
#include <workbench/QueryScopeSettings.h>
#include "QueryScopeSounds.h"

#include <foundation/qvCSVStringList.h>
#include <platform/rtl/StringList.h>

#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QPlainTextEdit;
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
// down (FormDestroy went through: project and settings saved). A close the
// user takes back (a question answered Cancel, a save that failed) leaves
// the window running with its tabs. Without folders (the documents folder
// could not be made) no settings file and no default project are read or
// written.
//
// Where saves go and what each save, close, New project and Open project
// asks first (the temporary copy of another user's project, the hold on a
// project file that could not be read, a file changed on disk since it was
// read) are the project keeper's rules (workbench/ProjectKeeper.h): the
// window builds the project from its tabs, asks what the keeper asks and
// passes the answers on. A project file that could not be read stays the
// open project, named so in the caption and at the top of the recent list.
// A page that cannot be read gets no tab and is kept (mKeptPages) as the
// file holds it: every save writes it back unchanged.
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
  // Loads the project named at start; posted by FormCreate so it runs once the window
  // shows.
  void LoadCurrentProject();
  // Shut-down: leaves the project by the keeper's rules (false, with the
  // window left running, when the user stays or the work could not be
  // kept), then writes the settings file.
  bool FormDestroy();

  // Project files. Saves the open project (aFileName names it; another name
  // is Save project as); aInteractive asks what the keeper asks, else
  // nothing is asked and what stops the save is said in the tabs' logs.
  // aFileName comes back naming the project's file.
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
  // The window's one busy state (design note atop MainUnit.cpp): while it
  // is held, says which tab is busy and answers true. Every command asks it
  // before it does anything.
  bool RefusedWhileBusy();
  const TBusyState& BusyState() const { return mBusyState; }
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
  const QString& CurrentAppState() const { return mKeeper->File(); }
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
  // Plain text: a pad of many megabytes loads in seconds. Its document is
  // modified once the user changed it since the project was read or
  // started: a project with no tab is written only with something to keep.
  QPlainTextEdit* ScratchPadRE = nullptr;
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
  // A command of the menus or the tool bar; unless aWhileBusy, it is
  // refused while busy and disabled while a tab works.
  QAction* Command(QMenu* aMenu, const QString& aName, const QString& aCaption,
                   void (TQueryScopeMainForm::*aHandler)(), bool aWhileBusy = false);
  // aCommand inside the exception guard, unless refused while busy.
  void RunCommand(const std::function<void()>& aCommand);
  // Off while a tab works: the commands, the tool bar, the other tabs and
  // the working tab's own commands.
  void SetCommandsEnabled(bool aEnabled);
  void MakeFolders();
  // A failed read of aFileName: held, listed, and the user told why and
  // what becomes of it.
  void HoldUnreadProject(const QString& aFileName, std::exception_ptr aError);
  // Saves or leaves the project by aWay (aSaveAs: Save project as that
  // file); lists what was written and tells the tabs what the save left
  // out. Leave answers whether the way out may go on.
  TProjectSaveResult KeepProject(TProjectWay aWay, const QString& aSaveAs = QString());
  bool LeaveProject(TProjectWay aWay) { return KeepProject(aWay).GoOn; }
  // The project as the tabs and the window hold it now.
  TProject ProjectOfWidgets();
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
  std::unique_ptr<TProjectKeeper> mKeeper;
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
  // The tab shown until the page changes: the one the user leaves.
  QPointer<TQueryFrame> mLeavingFrame;
  TBusyState mBusyState;
  std::vector<QAction*> mCommands;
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
