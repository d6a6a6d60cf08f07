#pragma once

#include <binder/Int2NodeMapper.h>
#include <binder/MapperSettings.h>
#include <platform/rtl/DateUtils.h>

#include <QFile>
#include <QTextStream>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeView;
class TCrashListModel;
class TExitForm;
class TIntersectionListModel;
class TNodeListModel;
class TProcessesForm;
class TSettingsForm;
class TStatsGridModel;
class TqvProgress;
struct TIntersectionFilter;

// One process log: a unique "Process*.log" in the logs folder, its first
// line the description. Closed when it goes.
struct TProcessLog {
  QString FileName;
  QFile File;
  QTextStream Stream;

  // Writes out what is buffered and closes the file, so that a program
  // opening it sees every line.
  void Close() {
    Stream.flush();
    File.close();
  }
};

// The junction binder's main window and its workflow: pick an intersection,
// see its crashes, search the matching nodes, assign crashes to a node; run
// the merge and auto-map; edit and apply the settings.
class TMainForm : public QWidget {
public:
  // Start-up: caption, logs folder, settings from Config.xml, the engine;
  // AfterStartup is queued to run once the event loop turns.
  explicit TMainForm(QWidget* aParent = nullptr);
  ~TMainForm() override;

  // The three dialogs, created after the window (they are its children).
  void SetDialogs(TSettingsForm* aSettingsForm, TExitForm* aExitForm, TProcessesForm* aProcessesForm);
  // Makes the dialogs (through SetDialogs) the first time one is needed,
  // instead of before the window shows.
  void SetDialogMaker(std::function<void()> aMaker) { mMakeDialogs = std::move(aMaker); }

  // True once AfterStartup has run (successfully or not).
  bool StartupDone() const { return mStartupDone; }
  // True while a long operation runs (controls disabled).
  bool Busy() const { return mBusy; }

  TInt2NodeMapper& Mapper() const { return *FMapper; }
  const TMapperSettings& MapperSettings() const { return FMapperSettings; }
  const TInt2NodeStats& LastStats() const { return FLastStats; }
  TIntersectionListModel& IntersectionsModel() const { return *mIntersections; }
  TCrashListModel& UnMatchedCrashesModel() const { return *mUnMatched; }
  TCrashListModel& MatchedCrashesModel() const { return *mMatched; }
  TNodeListModel& NodesModel() const { return *mNodes; }
  TStatsGridModel& StatsModel() const { return *mStatsModel; }
  TqvProgress& Progress() const { return *FProgress; }

  // Creates the logs folder and a unique process log holding aDescription
  // as its first line.
  static std::unique_ptr<TProcessLog> CreateLogFile(const QString& aDescription);
  static QString LogsFolder();
  static QString CacheFileName();

protected:
  void closeEvent(QCloseEvent* aEvent) override;

private:
  class TBusyScope;
  friend class TBusyScope;

  void BuildControls();
  QWidget* BuildIntersectionsColumn();
  QWidget* BuildCrashesColumn();
  QWidget* BuildNodesColumn();
  QWidget* BuildBottom();
  void FormatStatsGrids();

  // Config.xml into the working settings when it exists; a file that does
  // not read is reported and marked unreadable.
  void LoadConfig();
  void AfterStartup();
  void ProgressNotify(TqvProgress* aProgress);
  // "Ready", the bar hidden.
  void ShowProgressAtRest();
  void SetControlsEnabled(bool aEnabled);
  void DisplayStats();
  void ResetUI();
  TIntersectionFilter Filter() const;
  void ReFillIntersectionsLB();
  int SelectedIntersectionRow() const;
  void SelectAndUpdateIntersectionInLB();
  void ShowCrashLists(bool aIntersectionSelected);
  void RefillNodesLB();
  void SelectNode();
  void AssignNodesAndNames();
  void SettingsClick();
  void CleanDataClick();
  void DeleteDuplicateStreets();
  void ProcessAllExactly1Matches();
  // Saves the cache unless the lists are partial; a saved cache is no
  // longer behind the database (its stale mark goes).
  void SaveCacheIfComplete();
  // At start-up, after a run that ended between a write and the cache's
  // save (the cache's stale mark): the crash figures read again from the
  // database, the cache saved, and the user told.
  void ReReadFiguresAfterUnsavedWrites();
  bool CanClose();
  void OpenUnMatchedCrash(const QModelIndex& aIndex);
  void OpenNode();
  void OpenGisMap();

  TMapperSettings FMapperSettings;
  TMapperSettings FAsLoadedSettings;
  std::unique_ptr<TqvProgress> FProgress;
  std::unique_ptr<TInt2NodeMapper> FMapper;
  bool FReFillOnHold = false;
  TInt2NodeStats FLastStats;
  // The time of the last progress display; 0 before the first.
  TDateTime mLastUpdate = 0;
  // The display shows a piece of work (not "Ready").
  bool mShowingProgress = false;
  bool mBusy = false;
  // A refill asked for while busy, done once the operation ends.
  bool mRefillPending = false;
  bool mStartupDone = false;
  // Config.xml existed but did not read: it is written only by a save the
  // user confirms from the settings dialog, never at exit.
  bool mConfigUnreadable = false;
  // The unreadable file was replaced by such a save during this run.
  bool mConfigReplaced = false;

  TSettingsForm* mSettingsForm = nullptr;
  TExitForm* mExitForm = nullptr;
  TProcessesForm* mProcessesForm = nullptr;
  std::function<void()> mMakeDialogs;
  void EnsureDialogs();

  TIntersectionListModel* mIntersections = nullptr;
  TCrashListModel* mUnMatched = nullptr;
  TCrashListModel* mMatched = nullptr;
  TNodeListModel* mNodes = nullptr;
  TStatsGridModel* mStatsModel = nullptr;

  QStackedWidget* mIntersectionsStack = nullptr;
  QTreeView* IntersectionsLV = nullptr;
  QLabel* NoIntersectionsLbl = nullptr;
  QLineEdit* IntListFilterEd = nullptr;
  QCheckBox* Include0UnMatchedCrashesChk = nullptr;
  QCheckBox* uxHideSingleStreets = nullptr;
  QCheckBox* Show0MatchesChk = nullptr;
  QCheckBox* Show1MatchChk = nullptr;
  QCheckBox* ShowNMatchesChk = nullptr;
  QListView* UnMatchedCrashesLB = nullptr;
  QListView* MatchedCrashesLB = nullptr;
  QLabel* CrashesLBLbl = nullptr;
  QLineEdit* NodeSearchEd = nullptr;
  QPushButton* SearchBut = nullptr;
  QPushButton* GISMapBut = nullptr;
  QListView* NodesLB = nullptr;
  QLabel* NodesLBLbl = nullptr;
  QLineEdit* NodeIdEd = nullptr;
  QPushButton* AssignBut = nullptr;
  QTableView* CrashesStatsGrid = nullptr;
  QLabel* Show0MatchesLbl = nullptr;
  QLabel* Show1MatchLbl = nullptr;
  QLabel* ShownMatchesLbl = nullptr;
  QLabel* ShowMatchesTotalLbl = nullptr;
  QLabel* ProgressLbl = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* SettingsBut = nullptr;
  QPushButton* CleanDataBut = nullptr;
  QPushButton* ExportIdsBut = nullptr;
};
