#pragma once

#include "BusyState.h"
#include <workbench/ConnectionParams.h>
#include <workbench/QueryLog.h>
#include <workbench/QueryRun.h>
#include <workbench/TableDocumentation.h>
#include <workbench/WrittenFile.h>
#include <workbench/QueryTemplates.h>

#include <foundation/qvCSVStringList.h>
#include <foundation/qvExceptions.h>
#include <platform/rtl/StringList.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class QTextEdit;
class TADOConnection;
class TADODataSet;
class TElidedLabel;
class TExprExportFrm;
class TField;
class TqvFieldDef;
class TQueryResultModel;
class TQueryScopeSound;

// What the status logs of all tabs show and whether they sound; owned by
// the main window.
struct TQueryScopeFlags {
  bool ShowBasicQueryInfo = true;
  bool ShowQueryStatsInfo = true;
  bool ShowQueryDebugInfo = false;
  bool PlayMediaFile = true;
};

// One query tab: its connection settings, the SQL editor, the schema
// browser's panel, the result grid and a coloured status log.
//
// The frame holds its settings (connection string, server type, cursors,
// credentials, role, time-out, transactions, parameters, export modifiers,
// categories); SetFormParams replaces them as a whole. The tab's sheet
// caption follows the name box through OnNameChange. A locked tab ("Lock
// tab") refuses changes to its SQL, connection and categories; IsLocked
// says so to the user.
class TQueryFrame : public QWidget {
public:
  // aFlags: the main window's show/play flags, read on every log line.
  TQueryFrame(const TQueryScopeFlags* aFlags, QWidget* aParent = nullptr);
  ~TQueryFrame() override;

  // Stores every setting; parameter, export-modifier and category lists are
  // copied when given (nullptr keeps the tab's own).
  void SetFormParams(const TConnectionParams& aConnection, const QString& aTemplatesFolder,
                     const TStrings* aParameters, const TStrings* aExportMods, const QString& aSchemaFilter,
                     bool aTablesOnly, bool aSortTables, bool aSortFields,
                     const TqvCSVStringList* aAvailableCategories,
                     const TqvCSVStringList* aSelectedCategories,
                     const TQueryScopeSound* aSuccessMedia, const TQueryScopeSound* aFailMedia);

  // What the tab connects with.
  const TConnectionParams& Connection() const { return mConnection; }
  const QString& TemplatesFolder() const { return FTemplatesFolder; }
  TStringList& Parameters() { return *FParameters; }
  TStringList& ExportMods() { return *FExportMods; }
  TqvCSVStringList& SelectedCategories() { return *FSelectedCategories; }
  const TqvCSVStringList* AvailableCategories() const { return FAvailableCategories; }
  bool SyntaxHighlight() const { return FSyntaxHighlight; }
  // Answers the previous value. No colouring is done; callers switch it
  // off around bulk changes of the editor.
  bool SetSyntaxHighlight(bool aValue);
  bool StripComments() const { return FStripComments; }
  void SetStripComments(bool aValue) { FStripComments = aValue; }
  bool SendAsSingleCommand() const { return FSendAsSingleCommand; }
  void SetSendAsSingleCommand(bool aValue) { FSendAsSingleCommand = aValue; }
  std::function<void()> SaveCallback;
  // Called with the new name when the name box changes.
  std::function<void(const QString&)> OnNameChange;

  QString Name() const;
  void SetName(const QString& aName);
  QStringList SqlLines() const;
  void SetSqlLines(const QStringList& aLines);

  // Shows "You must unlock this tab to change or delete it" and answers
  // true when "Lock tab" is checked.
  bool IsLocked();
  // The editor read-only and the grid's columns fixed with the flag.
  void SetLocked(bool aFlag);
  // Unless locked: clears the editor when asked, appends the text as lines
  // and, with a title, names the tab.
  void InsertSQLContent(const QString& aTitle, const QString& aSyntaxText, bool aClearFirst);
  // Grid column widths to and from FColumnWidths (field name=width).
  void SaveColumnWidths();
  void LoadColumnWidths();

  // The connection: open it (failures become red log lines), show what it
  // is, refresh the tab, edit its settings.
  void ApplyConnection();
  void RefreshConnection(bool aLeaveOpen);
  void EditConnectionSettings();
  void ShowConnectionInfo();
  // 0 disconnected, 1 connecting, 2 connected, 3 disconnecting, 4 the
  // last open failed (red).
  void SetConnectionIndicator(int aState);
  TADOConnection& ADOConnection() { return *mADOConnection; }
  // The record set of the last run; the grid, exports and documentation
  // read it.
  TADODataSet& ADODataSet() { return *mADODataSet; }
  TQueryResultModel& ResultModel() { return *mResultModel; }

  // Runs the editor's SQL (or its selection): saves the project first
  // through SaveCallback, then ExecuteQuery. Refused with a message while
  // the tab is already busy (a log line lets the window take input).
  void ExecuteWithSave(bool aSelectedOnly);
  void ExecuteQuery(bool aSelectedOnly);
  // True while a run or refresh uses the tab; the main window refuses
  // commands that would free or re-enter it.
  bool Busy() const { return mBusy > 0; }
  // True while a work scope of this tab is open (or Busy): the window then
  // neither closes the tab's connection nor switches away from it.
  bool Working() const { return mWorks > 0 || Busy(); }

  // The busy state this tab shares with its window (the tab's own until
  // the window hands it its one; nullptr gives the own back).
  void SetBusyState(TBusyState* aState);
  // While the busy state is held (or this tab is busy): says which tab is
  // busy and answers true. Commands the user gives ask it first.
  bool RefusedWhileBusy();
  // Holds the busy state as this tab's work for one scope: a run, a
  // refresh, an export, a summary, documentation, a schema browse.
  class TWorkScope {
  public:
    explicit TWorkScope(TQueryFrame& aFrame);
    ~TWorkScope();
    TWorkScope(const TWorkScope&) = delete;
    TWorkScope& operator=(const TWorkScope&) = delete;

  private:
    TQueryFrame& mFrame;
    TBusyState::TScope mScope;
  };
  // The tab's commands that reach its connection or record set (Execute,
  // Summary, the schema browser, the sort, filter and find row, the grid),
  // off while the window is busy with a work; the editor and the log stay
  // readable. Focus comes back where it was.
  void SetCommandsEnabled(bool aEnabled);
  // Offers each name with its stored value ("somevalue;string" when new) in
  // the parameters form; lines come back into the store, an emptied value
  // removes its name.
  void AskParameterValues(const QStringList& aNames);
  // The schema browser: tables (and views unless "Tables only") into
  // TablesLB and TablesCB, then the chosen table's columns into FieldsLB,
  // each with its TqvFieldDef (FieldDefAt). A failed request leaves the
  // list empty and says why in the log.
  void PopulateTableList();
  // PopulateTableList keeping the user's choice by name: the selected
  // tables and fields and the table box's table stay chosen when the
  // refilled list still holds them (it may hold others: a table created,
  // views listed, another prefix), whatever their places now.
  void RefillTableListKeepingChoice();
  void TablesCBChange();
  // The user's moves in the schema browser: a table clicked in the list
  // becomes the table box's choice and its fields are listed; typing in the
  // prefix box refills the tables while "Prefix" is checked; clicking
  // "Prefix" or "Tables only" refreshes the tab.
  void TablesLBClick();
  void PrefixEdChange();
  void PrefixSearchActiveClick();
  const TqvFieldDef* FieldDefAt(int aIndex) const;

  // Grid tools: the next record (after the grid's current one) whose
  // uxGridFields column contains the uxFind text, ignoring case; a miss
  // stays and beeps. A title click puts the column's name (" DESC" with
  // Ctrl) into the sort box, appended after ", " with Shift.
  void uxDoFindClick();
  void DBGrid1TitleClick(int aColumn, Qt::KeyboardModifiers aModifiers);

  // Edit mode, the field viewer, blobs, the grid menu, the sort and filter
  // labels and the schema query (QueryFrameEdit.cpp). ApplyEditMode makes
  // the bound grid editable when "Edit mode" is checked and the result can
  // change (one base table holding its primary key), else read-only with a
  // fuchsia line saying why; a cell edit is posted at once.
  void ApplyEditMode();
  bool GridEditable() const { return mGridEditable; }
  void ShowFieldInfo();
  void UpdateGridPopup();
  void SaveBlobClick();
  void LoadBlobClick();
  void Label2Click();
  void Label5Click();
  void Schema1Click();
  // "Log Query": the run with every step logged and no grid
  // (QueryFrameLogQuery.cpp).
  void SaveAndExecuteLogOnly();
  QMenu* DBGridPopup = nullptr;
  QLabel* Label2 = nullptr;  // "ADO Sort:"
  QLabel* Label5 = nullptr;  // "ADO Filter:"
  // The program Save blob starts with the saved file.
  QString PaintProgram = QStringLiteral("mspaint.exe");

  // The summary button: table names with counts over the tab's connection.
  void ShowSummary();

  // SQL templates (QueryFrameTemplates.cpp). The template menus of a kind
  // (tables or fields) are filled when the list's menu first opens and kept
  // until SetFormParams; each item keeps its file's path below the
  // templates folder. A template's expansion goes into this tab, or into a
  // new tab (OnCreateQueryCopy) when the editor holds more than two
  // characters.
  void PopulateTemplateMenu(QMenu* aItem);
  void InsertStatementFromTemplate(const QAction* aItem);
  // aRelativePath below the templates folder; a missing or unreadable file
  // shows its message and expands as an empty template.
  void ExpandTemplate(const QString& aRelativePath);
  TTemplateSelection TemplateSelection() const;
  // Called with the title and SQL of a new tab made from this one.
  std::function<void(const QString&, const QString&)> OnCreateQueryCopy;

  // The editor's tools (QueryFrameEditor.cpp): its menu's XML clipboard,
  // "Clean debug SQL", and the SQL as a file (UTF-8, CR LF, written
  // atomically; read by byte-order mark, else UTF-8, else Windows-1252).
  void SqlQueryCopyXMLClick();
  void SQLQueryPasteXMLClick();
  void CleanSQLButClick();
  void LoadQueryFromFile(const QString& iFileName);
  void SaveQueryToFile(const QString& iFileName);

  // A line in the status log, prefixed "hh:mm:ss " when stamped; green,
  // teal and grey lines only when the flags ask for them; a red line plays
  // the fail sound first.
  void LogStatus(const QString& aText, bool aStamp, const QColor& aColour);
  // Empties the log; the project notes that stand are logged again.
  void ClearLog();
  // What the last save of the project could not keep as it was (a text
  // saved without characters a project file cannot hold, a project file
  // left unwritten): logged now in fuchsia, and again after every clearing
  // of the log while they stand, so that a run's log still says it. An
  // empty list ends them.
  void SetProjectNotes(const QStringList& aNotes);
  // On: the log fills the bottom panel and the grid hides; off: the grid
  // shows again beside the log's kept height. A double-click on the log
  // toggles it.
  void MaximizeLog(bool aOn);
  void PlayMediaStatus(bool aSuccess);
  // The category chooser for this tab (Categories link).
  void EditCategories();

  // Panel sizes kept with the project: the heights of the grid-and-log
  // panel and of the log, the width of the schema panel. A size never set
  // reads the panel's current one.
  int BottomDataPanelHeight() const;
  void SetBottomDataPanelHeight(int aValue);
  int InfoMemoPanelHeight() const;
  void SetInfoMemoPanelHeight(int aValue);
  int TableListPanelWidth() const;
  void SetTableListPanelWidth(int aValue);

  // --- exports (QueryFrameExport.cpp) ---
  // Both re-run the editor's whole text first (one command; its parameters
  // take the values stored by the last run) with the progress bar. Files are UTF-8 without a byte-order mark, CR LF
  // lines, written atomically. ExportASCII ends with a message naming the
  // row count; ExportAsInsert writes "ERROR: ..." lines for records that
  // fail and goes on.
  void ExportASCII(const QString& aFilename, bool aForBulkInsert);
  void ExportAsInsert(const QString& aFileName);
  // The current result (no re-run) in ADO's XML form.
  void ExportXML(const QString& aFileName);
  // The expression export form over the current result.
  void ExportExpr();
  // Nothing for NULL; dates "yyyy-mm-dd hh:nn:ss"; integers and floats as
  // their text; anything else, an empty text too, quoted with quotes
  // doubled, CR LF and then LF as "|".
  static QString FormatBulkValue(const TField& aField);

  // --- documentation, scripts, Access copy (QueryFrameDocument.cpp) ---
  // The selected entries of the tables list, in list order.
  QStringList SelectedTables() const;
  // Each writes its page or script to a new temporary file, hands it to
  // the desktop and reports it (ReportWrittenFile).
  void Documentcontent1Click();
  void Documentstructure1Click();
  void Summarize1Click();
  void GenerateCREATEScript();
  void GenerateCREATEScriptClick();
  // Says which file was written, in the log (stamped; fuchsia when no
  // application opened it) and in the status panel.
  void ReportWrittenFile(const TWrittenFile& aFile);
  // Every table of the tab's database into the SQLite stand-in of the
  // Access file (AccessCopy.h); "done" when finished.
  void CREATEMDBFile1Click();
  // The tables list's documentation commands; built with the frame.
  QMenu* TablesPopup = nullptr;  // the tables list's menu (TablesLBPopup) once built

  bool FBeenPopulated = false;
  std::unique_ptr<TStringList> FColumnWidths;

  // Controls (objectNames as named). Page holds them all; it scrolls up
  // and down inside the tab when the window is too low for it.
  QWidget* Page = nullptr;
  QWidget* ConnectionDataPanel = nullptr;
  QLineEdit* NameEd = nullptr;
  QPushButton* ExecuteBut = nullptr;
  QLabel* CategoriesLbl = nullptr;
  QLabel* CleanSQLLbl = nullptr;
  QCheckBox* LockTabChk = nullptr;
  QCheckBox* EditModeChk = nullptr;
  QCheckBox* uxSkipParams = nullptr;
  QCheckBox* uxSkipGrid = nullptr;
  QFrame* ConnectionStatusShp = nullptr;
  TElidedLabel* ConnectionInfoLbl = nullptr;  // elided to the room it gets
  QPushButton* uxDBSummary = nullptr;
  QWidget* TableListPanel = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QLineEdit* uxSchemaFilter = nullptr;
  QCheckBox* uxTablesOnly = nullptr;
  QCheckBox* uxSortTables = nullptr;
  QCheckBox* uxSortFields = nullptr;
  QLineEdit* PrefixEd = nullptr;
  QCheckBox* PrefixSearchActive = nullptr;
  QComboBox* TablesCB = nullptr;
  QListWidget* TablesLB = nullptr;
  QListWidget* FieldsLB = nullptr;
  // Plain text, no wrap: a page of many megabytes loads in seconds, and
  // nothing pasted brings formatting in.
  QPlainTextEdit* SQLQueryMemo = nullptr;
  QWidget* Panel2 = nullptr;
  QLineEdit* SortEd = nullptr;
  QLineEdit* FilterEd = nullptr;
  QComboBox* uxGridFields = nullptr;
  QLineEdit* uxFind = nullptr;
  QPushButton* uxDoFind = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QSplitter* MainSplitter = nullptr;
  QSplitter* MiddleSplitter = nullptr;
  QSplitter* BottomSplitter = nullptr;
  QWidget* BottomDataPanel = nullptr;
  QWidget* DBGridPanel = nullptr;
  QTableView* DBGrid1 = nullptr;
  QWidget* InfoMemoPanel = nullptr;
  QTextEdit* InfoMemo = nullptr;
  QLabel* StatusPanel = nullptr;
  QMenu* TablesLBPopup = nullptr;
  QMenu* FieldsLBPopup = nullptr;
  QMenu* TablesTemplateMenuItem = nullptr;
  QMenu* TablesAllTemplatesMenuItem = nullptr;
  QMenu* FieldsTemplateMenuItem = nullptr;
  QMenu* FieldsAlltemplatesMenuItem = nullptr;
  QMenu* SQLQueryMemoPopup = nullptr;
  QMenu* InfoMemoPopup = nullptr;  // the log's Cut, Copy, Paste, Select all

protected:
  void resizeEvent(QResizeEvent* aEvent) override;
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override;
  void showEvent(QShowEvent* aEvent) override;

private:
  void BuildTemplateMenus();
  void BuildEditorMenu();
  void ReplaceEditorLines(const QStringList& aLines);
  void BuildTopPanel();
  void BuildMiddle();
  void BuildBottom();
  void BuildGridTools();
  bool EditCell(int aPosition, int aField, const QVariant& aValue);
  bool mGridEditable = false;
  void BuildTablesPopup();
  // The export re-run: the editor's whole text reopened on the tab's data
  // set, the progress bar set to the record count.
  // aLogLine (when given) is logged once the connection is open again
  // (opening clears the log).
  void RerunForExport(const QString& aLogLine = QString());
  void EndExportProgress();
  TExprExportFrm* mExprExportFrm = nullptr;

  const TQueryScopeFlags* mFlags;
  TConnectionParams mConnection;
  const TQueryScopeSound* FSuccessMedia = nullptr;
  const TQueryScopeSound* FFailMedia = nullptr;
  std::unique_ptr<TStringList> FParameters;
  std::unique_ptr<TStringList> FExportMods;
  const TqvCSVStringList* FAvailableCategories = nullptr;
  std::unique_ptr<TqvCSVStringList> FSelectedCategories;
  bool FSyntaxHighlight = true;
  bool FStripComments = true;
  bool FSendAsSingleCommand = false;
  QMenu* FTemplatesMenu = nullptr;
  QString FTemplatesFolder;
  bool FTableTemplatesPopulated = false;
  bool FFieldTemplatesPopulated = false;
  std::unique_ptr<TADOConnection> mADOConnection;
  // After the connection: the data set goes first.
  std::unique_ptr<TADODataSet> mADODataSet;
  TQueryResultModel* mResultModel = nullptr;
  int mBusy = 0;
  int mWorks = 0;
  std::unique_ptr<TBusyState> mOwnBusyState;
  TBusyState* mBusyState = nullptr;
  QPointer<QWidget> mFocusBeforeWork;
  // A command the user gave in the tab: refused while busy, else run as
  // the tab's work inside the exception guard.
  void RunCommand(const std::function<void()>& aCommand);
  QStringList mProjectNotes;
  std::vector<std::unique_ptr<TqvFieldDef>> mFieldDefs;
  // A schema request that failed: a red log line "aWhat: message".
  void ShowSchemaFailure(const QString& aWhat, const std::exception& aError);
  // Opens the tab's connection (failures become red log lines) without
  // clearing the log; ApplyConnection clears it first.
  void OpenTabConnection();
  // Runs aBrowse with the connection open, opening it (and closing it
  // after) only when it was closed.
  void BrowseWithConnection(const std::function<void()>& aBrowse);
  void ShowResult(bool aShow);
  // A run over the tab's connection, data set and parameter store, logging
  // here and asking through the parameters form.
  TQueryRun MakeRun();
  // What a run does, from the tab's settings and boxes.
  TQueryRunOptions RunOptions() const;
  // The documentation of the tab's tables over its open connection.
  TTableDocumentation Documentation();
  // Applies the kept panel sizes to the splitters, within their minimums;
  // where none is kept, the first shares and a fixed part of the rest.
  void ApplyPanelSizes();
  // The grid's, the log's and the editor's spare height at the first size.
  int GridHeightAtFirst() const;
  // The grid's height for aRows rows under its header, with the room of a
  // horizontal scroll bar when asked.
  int GridHeight(int aRows, bool aScrollBar) const;
  int LogHeightAtFirst() const;
  int EditorSpareHeight() const;
  int mBottomDataPanelHeight = -1;
  int mInfoMemoPanelHeight = -1;
  int mTableListPanelWidth = -1;
};
