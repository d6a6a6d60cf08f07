/*
 * The binder's main window: an intersection column, a crash column and a node column over a
 * TInt2NodeMapper engine, with a bottom panel of statistics, progress and process buttons. The
 * constructor loads the settings, builds the engine from them and queues AfterStartup, which loads
 * the intersection cache, reads the figures again if a stale mark was left, then fills the lists
 * and tests the settings. Selecting an intersection reads its crashes and searches nodes by its
 * name; Assign writes the selected crashes to the chosen node. Every write marks the cache stale
 * first and saves it, which clears the mark, once the engine's lists are complete. Closing goes
 * through the exit dialog, which decides whether the settings are saved or put back as loaded.
 */
#include "MainFormU.h"

#include "BinderListModels.h"
#include "BinderUrls.h"
#include "ExitFormU.h"
#include "IntersectionListModel.h"
#include "ProcessesFormU.h"
#include "SettingsFormU.h"
#include "StatsGrid.h"

#include <binder/BinderScopes.h>
#include <binder/CacheStaleMark.h>
#include <binder/UnreadableCopy.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvFiles.h>
#include <foundation/qvProgress.h>
#include <foundation/qvVersion.h>
#include <foundation/qvWinProcess.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/Format.h>

#include <QApplication>
#include <QScopeGuard>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Design note.
//
// States: starting (constructed, AfterStartup queued), idle, busy (a long
// operation runs: controls disabled, hourglass, mBusy set). TBusyScope moves
// idle -> busy and back, also when the operation fails.
//
// Invariants:
// 1. The list models never point into the engine: rows hold copies, and
//    items are looked up again by name, so painting during a reload (the
//    progress display pumps events) reads nothing stale.
// 2. While busy, the intersection list is not refilled: filter and check
//    boxes only record their state (mRefillPending), and the list is refilled
//    once when the operation ends.
// 3. IntCache.xml is written only while the engine's lists are complete; a
//    partial load never replaces a good cache.

using int2node::TConnectionLease;
using int2node::TProgressRange;

namespace {

// The folder under the application data directory that holds the logs folder and IntCache.xml.
const QString kAppFolder = QStringLiteral("qvJunctionBinder");
// The one way to read the node and intersection lists from the database.
const QString kRebuildCommand = QStringLiteral("\"Settings ...\" > \"Clear all cache data\" > \"Ok\".");

// The same formatting JunctionBinderStart registers as the program's exception text, used to put
// an error's text into a message.
QString PlainText(const std::exception& aError) { return ExceptionSimpleFormat(&aError, false); }

// The merge's outcome in a few lines: counts first, then every name that was
// not merged with its reason.
QString MergeOutcomeText(const TMergeOutcome& aOutcome) {
  QStringList lines;
  // The first count is the number of names in Merged; the other two come from the engine. For
  // example 3 names merged out of 5 duplicates, touching 40 records, gives "Merged 3 of 5
  // duplicate street names (40 records changed)."
  lines << Format(QStringLiteral("Merged %d of %d duplicate street names (%d records changed)."),
                  {static_cast<int>(aOutcome.Merged.size()), aOutcome.Duplicates, aOutcome.Changed});
  if (!aOutcome.Merged.isEmpty()) lines << QStringLiteral("Merged: ") + aOutcome.Merged.join(QStringLiteral(", "));
  // Adds a titled section only when its list has entries, one indented line per name with its
  // reason.
  auto list = [&lines](const QString& aTitle, const std::vector<TMergeOutcome::TNotMerged>& aNames) {
    if (aNames.empty()) return;
    lines << aTitle;
    for (const TMergeOutcome::TNotMerged& name : aNames)
      lines << QStringLiteral("  \"") + name.Name + QStringLiteral("\": ") + name.Reason;
  };
  // Rolled-back names come before refused ones, so the names whose changes were undone are listed
  // first.
  list(QStringLiteral("Rolled back (nothing changed for these names):"), aOutcome.RolledBack);
  list(QStringLiteral("Not merged:"), aOutcome.Refused);
  lines << QStringLiteral("The process log shows every step.");
  return lines.join(u'\n');
}

// What a cache file that did not load means for the user, and the way to
// the lists again; the reason last, for whoever looks into the file.
QString CacheFailureText(const QString& aFile, const QString& aReason, const QString& aKeptAs) {
  // The text is plain, so the file name and the reason are shown exactly as given.
  QString text = QStringLiteral("Failed to load cache from prior session.  The intersection cache \"") + aFile +
                 QStringLiteral("\" could not be read, so the lists start empty.  ");
  // An empty aKeptAs means no copy was set aside, so the message says the file is untouched
  // instead of naming a copy.
  text += aKeptAs.isEmpty() ? QStringLiteral("The file is left as it is.  ")
                            : QStringLiteral("A copy of it is kept as \"") + aKeptAs + QStringLiteral("\".  ");
  text += QStringLiteral("To load the lists from the database again: ") + kRebuildCommand;
  return text + QStringLiteral("\n\nReason: ") + aReason;
}

// Auto-map's closing message: what it mapped, what it could not map and
// why (each kind on a line of its own, only those that happened), and the
// log that names every crash.
QString AutoMapOutcomeText(const TAutoMapOutcome& aOutcome, const QString& aLogFile) {
  // Only this line and the log line always appear; each other line shows only when its count is
  // above zero. With 12 mapped and 2 failed the message has three lines: the completion line, the
  // Failed line and the log line.
  QStringList lines{Format(QStringLiteral("Process complete. %d crashes mapped"), {aOutcome.Mapped})};
  if (aOutcome.Failed > 0)
    lines << Format(QStringLiteral("Failed: %d (a street of the crash matches none of the node's streets, a street "
                                   "of the node is not in the streets table, or the update was refused)"),
                    {aOutcome.Failed});
  if (aOutcome.NotWritten > 0)
    lines << Format(QStringLiteral("Not written, as their intersection's crashes are written all or none: %d"),
                    {aOutcome.NotWritten});
  if (aOutcome.NotReturned > 0)
    lines << Format(QStringLiteral("Counted at their intersection but not returned by the crashes query: %d"),
                    {aOutcome.NotReturned});
  lines << QStringLiteral("The process log names each crash: \"") + aLogFile + u'"';
  return lines.join(u'\n');
}

// A hand assignment that wrote nothing: each reason the engine gave (a few
// of them; the process log has all), and that nothing of the selection was
// written.
QString AssignFailureText(const QStringList& aFailures) {
  // With no reasons the message is only this headline, without the closing sentence.
  QString text = QStringLiteral("Failed to map these crashes");
  if (aFailures.isEmpty()) return text;
  constexpr qsizetype kShown = 10;
  // At most the first ten reasons are listed: with 14 failures, reasons 1 to 10 show, followed by
  // "(4 more in the process log)".
  text += QStringLiteral(":\n") + aFailures.mid(0, kShown).join(u'\n');
  if (aFailures.size() > kShown)
    text += Format(QStringLiteral("\n(%d more in the process log)"), {static_cast<int>(aFailures.size() - kShown)});
  return text + QStringLiteral("\nNothing was written: the selected crashes are written all or none.");
}

}  // namespace

// Disables the controls and shows the hourglass for one long operation.
class TMainForm::TBusyScope {
public:
  // A scope opened while the window is already busy does nothing, in either direction, so only the
  // outermost scope disables and restores. CleanDataClick opens one around an action that opens
  // its own: the inner one is a no-op and the controls stay disabled until the outer one ends.
  explicit TBusyScope(TMainForm& aForm) : mForm(aForm), mWasBusy(aForm.mBusy) {
    if (mWasBusy) return;
    mForm.mBusy = true;
    mForm.SetControlsEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Runs on the way out of the scope, thrown exceptions included, undoing the constructor's steps
  // in reverse order.
  ~TBusyScope() {
    if (mWasBusy) return;
    QApplication::restoreOverrideCursor();
    mForm.SetControlsEnabled(true);
    mForm.mBusy = false;
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  TMainForm& mForm;
  // True when an outer scope owns the busy state, so this one must leave it alone.
  bool mWasBusy;
};

TMainForm::TMainForm(QWidget* aParent) : QWidget(aParent) {
  setObjectName(QStringLiteral("MainForm"));
  QString version;
  // A version that cannot be read does not stop the window: the title shows "?" in its place.
  try {
    version = TqvVersion::ProgramVersion();
  } catch (const std::exception&) {
    version = QStringLiteral("?");
  }
  setWindowTitle(Format(QStringLiteral("Qv' Junction Binder (v%s)"), {version}));
  // The result is not checked here; CreateLogFile makes the folder again and throws if it cannot.
  QDir().mkpath(LogsFolder());

  FProgress = std::make_unique<TqvProgress>(QStringLiteral("Progress"), QString());
  // Every change of the progress object goes to ProgressNotify; the destructor disconnects this
  // before the window goes.
  FProgress->SetOnProgressChange([this](TqvProgress* aProgress) { ProgressNotify(aProgress); });
  BuildControls();
  FormatStatsGrids();

  // The order matters: the settings are read first, the copy kept as loaded is what exit restores
  // when settings are not saved, and the engine is built from the settings just read.
  LoadConfig();
  FAsLoadedSettings.CopyFrom(FMapperSettings);
  FMapper = std::make_unique<TInt2NodeMapper>(FMapperSettings);
  DisplayStats();
  // Queued, so AfterStartup runs on the event loop's first turns, after the window has been shown,
  // and not inside the constructor.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { AfterStartup(); }, this); }, Qt::QueuedConnection);
}

void TMainForm::LoadConfig() {
  const QString config = MapperConfigFileName();
  // Without a configuration file the defaults stay and nothing is reported.
  if (!QFileInfo::exists(config)) return;
  try {
    FMapperSettings.LoadFromXML(config);
    return;
  } catch (const std::exception& error) {
    // The file may hold everything the agency configured, one bad byte
    // away from readable: it stays as it is (and a copy is set aside in case
    // someone replaces it) until the user saves from the settings dialog.
    mConfigUnreadable = true;
    // The path of the copy set aside; it stays empty when the copy cannot be made, and the message
    // then leaves the copy out.
    QString aside;
    try {
      aside = KeepUnreadableCopy(config, QFileInfo(config).completeBaseName() + QStringLiteral(".unreadable"),
                                 TMapperSettings::kMaxFileBytes);
    } catch (const std::exception&) {
      aside.clear();
    }
    QString text = QStringLiteral("The configuration file \"") + config +
                   QStringLiteral("\" could not be read: ") + PlainText(error) +
                   QStringLiteral("\nIt will not be saved: exiting leaves it as it is.");
    if (!aside.isEmpty()) text += QStringLiteral(" A copy is kept as \"") + aside + u'"' + u'.';
    text += QStringLiteral(" It is replaced only when you save settings with OK in the \"Settings ...\" dialog.");
    // mConfigUnreadable, set above, keeps exit from writing the file and makes the settings dialog
    // ask before replacing it.
    Prompts().MessageDlg(text, TMsgDlgType::mtError, mbOK, this);
  }
}

TMainForm::~TMainForm() {
  // The progress object calls back into this window: cut it off first.
  if (FProgress) FProgress->SetOnProgressChange({});
}

void TMainForm::SetDialogs(TSettingsForm* aSettingsForm, TExitForm* aExitForm, TProcessesForm* aProcessesForm) {
  // Called by the dialog maker; the dialogs are children of this window, which keeps only these
  // pointers.
  mSettingsForm = aSettingsForm;
  mExitForm = aExitForm;
  mProcessesForm = aProcessesForm;
}

void TMainForm::EnsureDialogs() {
  if (!mMakeDialogs) return;
  // The maker is moved out and cleared before it runs, so it runs at most once: a later call
  // returns at once, also if the maker threw, and callers check each dialog pointer for null
  // before use.
  const std::function<void()> make = std::move(mMakeDialogs);
  mMakeDialogs = {};
  make();
}

// Both paths lie under the same application data folder.
QString TMainForm::LogsFolder() { return GetAppDataDir(kAppFolder) + QStringLiteral("/logs"); }
QString TMainForm::CacheFileName() { return GetAppDataDir(kAppFolder) + QStringLiteral("/IntCache.xml"); }

// --- layout ---

void TMainForm::BuildControls() {
  // The models are children of the window, which owns them.
  mIntersections = new TIntersectionListModel(this);
  mUnMatched = new TCrashListModel(this);
  mMatched = new TCrashListModel(this);
  mNodes = new TNodeListModel(this);
  mStatsModel = new TStatsGridModel(this);

  auto* columns = new QHBoxLayout;
  // The three columns share the width 4:4:3.
  columns->addWidget(BuildIntersectionsColumn(), 4);
  columns->addWidget(BuildCrashesColumn(), 4);
  columns->addWidget(BuildNodesColumn(), 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(BuildBottom());
  resize(1280, 760);
}

QWidget* TMainForm::BuildIntersectionsColumn() {
  auto* box = new QGroupBox(QStringLiteral("1. Select intersection to identify crashes"), this);
  auto* layout = new QVBoxLayout(box);
  IntersectionsLV = Named(new QTreeView(box), QStringLiteral("IntersectionsLV"));
  IntersectionsLV->setModel(mIntersections);
  IntersectionsLV->setRootIsDecorated(false);
  IntersectionsLV->setUniformRowHeights(true);
  IntersectionsLV->setSelectionBehavior(QAbstractItemView::SelectRows);
  IntersectionsLV->setSelectionMode(QAbstractItemView::SingleSelection);
  IntersectionsLV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  IntersectionsLV->header()->setSectionsClickable(true);
  IntersectionsLV->header()->setStretchLastSection(false);
  NoIntersectionsLbl = Named(new QLabel(QStringLiteral("No intersections have been found.  Please check your filter "
                                                       "settings, or load the lists from the database: ") +
                                            kRebuildCommand,
                                        box),
                             QStringLiteral("NoIntersectionsLbl"));
  NoIntersectionsLbl->setWordWrap(true);
  NoIntersectionsLbl->setAlignment(Qt::AlignCenter);
  NoIntersectionsLbl->setTextFormat(Qt::PlainText);
  // The note lies behind the list: it shows while the list is hidden.
  mIntersectionsStack = new QStackedWidget(box);
  mIntersectionsStack->addWidget(NoIntersectionsLbl);
  mIntersectionsStack->addWidget(IntersectionsLV);
  layout->addWidget(mIntersectionsStack, 1);

  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel(QStringLiteral("Must contain:"), box));
  IntListFilterEd = Named(new QLineEdit(box), QStringLiteral("IntListFilterEd"));
  filterRow->addWidget(IntListFilterEd, 1);
  layout->addLayout(filterRow);
  Include0UnMatchedCrashesChk = Named(new QCheckBox(QStringLiteral("Display ints with 0 unmatched crashes"), box),
                                      QStringLiteral("Include0UnMatchedCrashesChk"));
  uxHideSingleStreets = Named(new QCheckBox(QStringLiteral("Hide single streets"), box),
                              QStringLiteral("uxHideSingleStreets"));
  // Single streets are hidden unless the user clears this box.
  uxHideSingleStreets->setChecked(true);
  layout->addWidget(Include0UnMatchedCrashesChk);
  layout->addWidget(uxHideSingleStreets);
  layout->addWidget(new QLabel(QStringLiteral("Display ints with this many node matches:"), box));
  auto* matches = new QHBoxLayout;
  Show0MatchesChk = Named(new QCheckBox(QStringLiteral("None"), box), QStringLiteral("Show0MatchesChk"));
  Show1MatchChk = Named(new QCheckBox(QStringLiteral("Exactly 1"), box), QStringLiteral("Show1MatchChk"));
  ShowNMatchesChk = Named(new QCheckBox(QStringLiteral("More than 1"), box), QStringLiteral("ShowNMatchesChk"));
  matches->addWidget(Show0MatchesChk);
  matches->addWidget(Show1MatchChk);
  matches->addWidget(ShowNMatchesChk);
  matches->addStretch();
  layout->addLayout(matches);

  // The selection, not the current row: a mouse click moves the current row
  // before it selects.
  connect(IntersectionsLV->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { Guarded([this] { SelectAndUpdateIntersectionInLB(); }, this); });
  // Sorting moves rows, so the selected intersection is remembered by caption and found again
  // afterwards. Selection signals are blocked for this, so re-sorting does not read the same
  // intersection's crashes again.
  connect(IntersectionsLV->header(), &QHeaderView::sectionClicked, this, [this](int aColumn) {
    const QString caption =
        SelectedIntersectionRow() >= 0 ? mIntersections->Caption(SelectedIntersectionRow()) : QString();
    const QSignalBlocker block(IntersectionsLV->selectionModel());
    mIntersections->ColumnClicked(aColumn);
    const int row = mIntersections->RowOfCaption(caption);
    if (row >= 0) IntersectionsLV->setCurrentIndex(mIntersections->index(row, 0));
  });
  // A yellow background marks a non-empty filter; each keystroke refills the list, or only records
  // a pending refill while an operation runs.
  connect(IntListFilterEd, &QLineEdit::textChanged, this, [this](const QString& aText) {
    IntListFilterEd->setStyleSheet(aText.isEmpty() ? QString() : QStringLiteral("background-color: yellow;"));
    Guarded([this] { ReFillIntersectionsLB(); }, this);
  });
  // Each box refreshes the statistics and refills the list through ResetUI; clicked fires only on
  // user clicks, not on setChecked.
  for (QCheckBox* box : {Include0UnMatchedCrashesChk, uxHideSingleStreets, Show0MatchesChk, Show1MatchChk,
                         ShowNMatchesChk})
    connect(box, &QCheckBox::clicked, this, [this] { Guarded([this] { ResetUI(); }, this); });
  return box;
}

QWidget* TMainForm::BuildCrashesColumn() {
  auto* box = new QGroupBox(QStringLiteral("2. Select crashes to modify"), this);
  auto* layout = new QVBoxLayout(box);
  UnMatchedCrashesLB = Named(new QListView(box), QStringLiteral("UnMatchedCrashesLB"));
  UnMatchedCrashesLB->setModel(mUnMatched);
  UnMatchedCrashesLB->setSelectionMode(QAbstractItemView::ExtendedSelection);
  UnMatchedCrashesLB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MatchedCrashesLB = Named(new QListView(box), QStringLiteral("MatchedCrashesLB"));
  MatchedCrashesLB->setModel(mMatched);
  MatchedCrashesLB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  MatchedCrashesLB->setToolTip(QStringLiteral("This box, when visible, displays those crashes that match the "
                                              "currently selected intersection and already have a node assigned."));
  CrashesLBLbl = Named(new QLabel(box), QStringLiteral("CrashesLBLbl"));
  CrashesLBLbl->setWordWrap(true);
  CrashesLBLbl->setTextFormat(Qt::PlainText);
  CrashesLBLbl->setAlignment(Qt::AlignCenter);
  layout->addWidget(UnMatchedCrashesLB, 3);
  layout->addWidget(MatchedCrashesLB, 2);
  layout->addWidget(CrashesLBLbl, 1);
  // The window starts with no intersection selected: both crash lists hidden and the note shown.
  ShowCrashLists(false);
  connect(UnMatchedCrashesLB, &QListView::doubleClicked, this,
          [this](const QModelIndex& aIndex) { Guarded([this, aIndex] { OpenUnMatchedCrash(aIndex); }, this); });
  return box;
}

QWidget* TMainForm::BuildNodesColumn() {
  auto* box = new QGroupBox(QStringLiteral("3. Choose node to map selected crashes to"), this);
  auto* layout = new QVBoxLayout(box);
  NodeSearchEd = Named(new QLineEdit(box), QStringLiteral("NodeSearchEd"));
  SearchBut = Named(new QPushButton(QStringLiteral("Search"), box), QStringLiteral("SearchBut"));
  // The default button, so Return in this column searches.
  SearchBut->setDefault(true);
  GISMapBut = Named(new QPushButton(QStringLiteral("GIS Map"), box), QStringLiteral("GISMapBut"));
  GISMapBut->setToolTip(QStringLiteral("Show intersection on map"));
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(NodeSearchEd, 1);
  searchRow->addWidget(SearchBut);
  searchRow->addWidget(GISMapBut);
  layout->addLayout(searchRow);
  NodesLB = Named(new QListView(box), QStringLiteral("NodesLB"));
  NodesLB->setModel(mNodes);
  NodesLB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  NodesLB->setToolTip(QStringLiteral("Single click: select node | Double click to show node on map"));
  NodesLBLbl = Named(new QLabel(box), QStringLiteral("NodesLBLbl"));
  NodesLBLbl->setWordWrap(true);
  NodesLBLbl->setTextFormat(Qt::PlainText);
  NodesLBLbl->setAlignment(Qt::AlignCenter);
  layout->addWidget(NodesLB, 3);
  layout->addWidget(NodesLBLbl, 1);
  NodeIdEd = Named(new QLineEdit(box), QStringLiteral("NodeIdEd"));
  NodeIdEd->setReadOnly(true);
  AssignBut = Named(new QPushButton(QStringLiteral("Assign selected crashes to this node"), box),
                    QStringLiteral("AssignBut"));
  layout->addWidget(NodeIdEd);
  layout->addWidget(AssignBut);
  // Hidden until a search finds nodes; RefillNodesLB shows a note in its place until then.
  NodesLB->hide();

  connect(SearchBut, &QPushButton::clicked, this, [this] { Guarded([this] { RefillNodesLB(); }, this); });
  // The edit stays enabled while busy, but SearchBut does not, so its state decides whether Return
  // searches.
  connect(NodeSearchEd, &QLineEdit::returnPressed, this, [this] {
    if (SearchBut->isEnabled()) Guarded([this] { RefillNodesLB(); }, this);
  });
  connect(GISMapBut, &QPushButton::clicked, this, [this] { Guarded([this] { OpenGisMap(); }, this); });
  connect(NodesLB, &QListView::clicked, this, [this] { Guarded([this] { SelectNode(); }, this); });
  connect(NodesLB, &QListView::doubleClicked, this, [this] { Guarded([this] { OpenNode(); }, this); });
  connect(AssignBut, &QPushButton::clicked, this, [this] { Guarded([this] { AssignNodesAndNames(); }, this); });
  return box;
}

QWidget* TMainForm::BuildBottom() {
  auto* panel = new QWidget(this);
  auto* layout = new QHBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  CrashesStatsGrid = Named(new QTableView(panel), QStringLiteral("CrashesStatsGrid"));
  CrashesStatsGrid->setModel(mStatsModel);
  CrashesStatsGrid->setItemDelegate(new TStatsCellDelegate(CrashesStatsGrid));
  CrashesStatsGrid->horizontalHeader()->hide();
  CrashesStatsGrid->verticalHeader()->hide();
  CrashesStatsGrid->setShowGrid(false);
  CrashesStatsGrid->setSelectionMode(QAbstractItemView::NoSelection);
  CrashesStatsGrid->setFocusPolicy(Qt::NoFocus);
  CrashesStatsGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CrashesStatsGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(CrashesStatsGrid);

  auto* counts = new QGroupBox(QStringLiteral("Intersections with "), panel);
  auto* countsLayout = new QGridLayout(counts);
  // Each pair holds a caption and the member that receives the label made for it; rows and names
  // match by index, and the loop below walks all four of both.
  const std::pair<const char*, QLabel**> rows[] = {
      {"No potential nodes:", &Show0MatchesLbl},
      {"One potential node:", &Show1MatchLbl},
      {"More than one potential nodes:", &ShownMatchesLbl},
      {"Total:", &ShowMatchesTotalLbl},
  };
  const char* names[] = {"Show0MatchesLbl", "Show1MatchLbl", "ShownMatchesLbl", "ShowMatchesTotalLbl"};
  for (int i = 0; i < 4; ++i) {
    countsLayout->addWidget(new QLabel(QString::fromUtf8(rows[i].first), counts), i, 0);
    *rows[i].second = Named(new QLabel(counts), QString::fromUtf8(names[i]));
    (*rows[i].second)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countsLayout->addWidget(*rows[i].second, i, 1);
  }
  layout->addWidget(counts);

  auto* right = new QVBoxLayout;
  ProgressLbl = Named(new QLabel(QStringLiteral("Ready"), panel), QStringLiteral("ProgressLbl"));
  ProgressLbl->setTextFormat(Qt::PlainText);
  ProgressBar = Named(new QProgressBar(panel), QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->hide();
  SettingsBut = Named(new QPushButton(QStringLiteral("Settings ..."), panel), QStringLiteral("SettingsBut"));
  CleanDataBut = Named(new QPushButton(QStringLiteral("Clean data ..."), panel), QStringLiteral("CleanDataBut"));
  ExportIdsBut = Named(new QPushButton(QStringLiteral("Export Ids"), panel), QStringLiteral("ExportIdsBut"));
  // Stays disabled: SetControlsEnabled does not list this button.
  ExportIdsBut->setEnabled(false);
  ExportIdsBut->setToolTip(QStringLiteral("Not available"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SettingsBut);
  buttons->addWidget(CleanDataBut);
  buttons->addWidget(ExportIdsBut);
  right->addWidget(ProgressLbl);
  right->addWidget(ProgressBar);
  right->addStretch();
  right->addLayout(buttons);
  layout->addLayout(right, 1);

  connect(SettingsBut, &QPushButton::clicked, this, [this] { Guarded([this] { SettingsClick(); }, this); });
  connect(CleanDataBut, &QPushButton::clicked, this, [this] { Guarded([this] { CleanDataClick(); }, this); });
  return panel;
}

void TMainForm::FormatStatsGrids() {
  // Column widths are measured from sample texts in the grid's own font. With a font 16 pixels
  // high each row is lround(20.0) = 20 pixels, and the fixed height is 5 * 20 + 6 = 106.
  const QFontMetrics metrics = CrashesStatsGrid->fontMetrics();
  const int first = metrics.horizontalAdvance(QStringLiteral("GT 1 potential nodes: X"));
  const int other = metrics.horizontalAdvance(QStringLiteral("Unmatched X"));
  const int rowHeight = static_cast<int>(std::lround(metrics.height() * 1.25));
  CrashesStatsGrid->setColumnWidth(0, first);
  for (int column = 1; column < 5; ++column) CrashesStatsGrid->setColumnWidth(column, other);
  for (int row = 0; row < 5; ++row) CrashesStatsGrid->setRowHeight(row, rowHeight);
  CrashesStatsGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  // The fixed size is the sum of the five columns and five rows plus 6 pixels; with both scroll
  // bars off the grid is sized to show all of it.
  CrashesStatsGrid->setFixedWidth(first + 4 * other + 6);
  CrashesStatsGrid->setFixedHeight(5 * rowHeight + 6);
}

// --- start-up and progress ---

void TMainForm::AfterStartup() {
  // Declared first, so it runs last: mStartupDone is set after the second busy scope ends, also
  // when a step throws.
  const auto done = qScopeGuard([this] { mStartupDone = true; });
  {
    // This scope ends before the check boxes are set and ResetUI runs, so the refill happens at
    // once instead of being recorded as pending.
    TBusyScope busy(*this);
    const QString cache = CacheFileName();
    if (QFileInfo::exists(cache)) {
      // Filled by the engine when the cache cannot be read: its reason is shown in preference to
      // the exception's text, with the name of any copy kept.
      TCacheLoadFailure failure;
      try {
        bool cancelled = false;
        FMapper->LoadCache(cache, FProgress.get(), cancelled, &failure);
      } catch (const std::exception& error) {
        Prompts().MessageDlg(CacheFailureText(cache, failure.Reason.isEmpty() ? PlainText(error) : failure.Reason,
                                              failure.KeptAs),
                             TMsgDlgType::mtError, mbOK, this);
      }
    }
    // Runs whether or not the cache loaded; it returns at once when there is no stale mark or no
    // lists.
    ReReadFiguresAfterUnsavedWrites();
  }
  // The hold keeps ReFillIntersectionsLB from running while the three boxes are checked, so the
  // list is filled once, by ResetUI below.
  FReFillOnHold = true;
  Show0MatchesChk->setChecked(true);
  Show1MatchChk->setChecked(true);
  ShowNMatchesChk->setChecked(true);
  FReFillOnHold = false;
  ResetUI();
  // A second busy state for the settings test; it lasts to the end of the function, so the
  // controls stay disabled while its error message is open.
  TBusyScope busy(*this);
  QStringList log;
  if (!FMapper->TestGeneralSettings(log, FProgress.get()))
    Prompts().MessageDlg(QStringLiteral("Errors exist in the configuration settings.  Please select \"Settings\" "
                                        "before proceeding."),
                         TMsgDlgType::mtError, mbOK, this);
}

void TMainForm::ReReadFiguresAfterUnsavedWrites() {
  const QString cache = CacheFileName();
  QString what;
  // The mark is left by a write that did not reach a cache save; it also gives a description of
  // that write.
  if (!CacheMarkedStale(cache, &what)) return;
  // Without lists there are no figures to correct; the mark stays until
  // lists are saved.
  if (FMapper->IntCount() == 0) return;
  const QString ended = QStringLiteral("The last run ended while crashes were being written") +
                        (what.isEmpty() ? QString() : QStringLiteral(" (") + what + u')') +
                        QStringLiteral(", before the intersection cache was saved.  ");
  try {
    bool cancelled = false;
    {
      // The lease covers only the reread; it is released before the cache is saved.
      const TConnectionLease connections(*FMapper);
      FMapper->ReFillAllIntsList(true, FProgress.get(), cancelled);
    }
    // Saving clears the mark only when the engine's lists are complete.
    SaveCacheIfComplete();
  } catch (const std::exception& error) {
    // The lists go back to the cache's (a reread that failed left them
    // partial); the mark stays for the next start.
    try {
      bool cancelled = false;
      FMapper->LoadCache(cache, FProgress.get(), cancelled);
    } catch (const std::exception&) {
    }
    Prompts().MessageDlg(ended + QStringLiteral("Its crash figures could not be read again from the database: ") +
                             PlainText(error) +
                             QStringLiteral("\nThe figures shown are the cache's and may not match the database."),
                         TMsgDlgType::mtWarning, mbOK, this);
    return;
  }
  Prompts().MessageDlg(ended + QStringLiteral("The crash figures have been read again from the database."),
                       TMsgDlgType::mtInformation, mbOK, this);
}

void TMainForm::ProgressNotify(TqvProgress* aProgress) {
  // No ranges and no status means the engine's work has ended.
  if (aProgress->RangeCount() == 0 && aProgress->Status().isEmpty()) {
    // The work is done (a next step, if any, shows again at once, before
    // anything paints); what follows it, such as its closing message,
    // shows the window at rest.
    ShowProgressAtRest();
    return;
  }
  // The first change of a piece of work shows at once; later ones at most
  // every 500 ms, each letting the window paint.
  const TDateTime now = Now();
  const bool first = !mShowingProgress;
  // Within 500 ms of the last shown update a change is skipped. With updates at 0, 300 and 600 ms,
  // the first shows at once, the second is dropped and the third shows and pumps events.
  if (!first && MilliSecondsBetween(now, mLastUpdate) <= 500) return;
  mShowingProgress = true;
  // The engine names its steps as ranges (an auto-map names each
  // intersection in its range); a status line pushed on top wins.
  const QString status = aProgress->Status();
  // The label first: the bar repaints at once when its value changes.
  ProgressLbl->setText(status.isEmpty() ? aProgress->RangeStatus() : status);
  // The percentage is clamped before rounding: 99.6 shows as 100, and a negative value as 0.
  ProgressBar->setValue(static_cast<int>(std::lround(std::clamp(aProgress->PercentDone(), 0.0, 100.0))));
  ProgressBar->show();
  // The statistics follow the work, so running figures show while an operation goes on.
  DisplayStats();
  mLastUpdate = now;
  // The first update does not pump events; later ones let the window paint, which is why models
  // must not read the engine while it is changing.
  if (!first) QCoreApplication::processEvents();
}

void TMainForm::ShowProgressAtRest() {
  mShowingProgress = false;
  // The bar goes first: a visible bar repaints at once when its value
  // changes, and would paint the label with it.
  ProgressBar->hide();
  ProgressBar->setValue(0);
  ProgressLbl->setText(QStringLiteral("Ready"));
}

void TMainForm::SetControlsEnabled(bool aEnabled) {
  // Only these eight are disabled: the filter edit, the node search edit, the node list and two of
  // the check boxes stay usable, which is why ReFillIntersectionsLB and the Return handler check
  // the busy state.
  for (QWidget* control : std::initializer_list<QWidget*>{SettingsBut, CleanDataBut, SearchBut, AssignBut,
                                                          IntersectionsLV, UnMatchedCrashesLB,
                                                          Include0UnMatchedCrashesChk, GISMapBut})
    control->setEnabled(aEnabled);
}

void TMainForm::DisplayStats() {
  // Until the engine exists there are no figures to show.
  if (!FMapper) return;
  mStatsModel->SetStats(FMapper->Stats());
  const TInt2NodeStatsTexts& texts = mStatsModel->Texts();
  Show0MatchesLbl->setText(texts.Show0MatchesLbl);
  Show1MatchLbl->setText(texts.Show1MatchLbl);
  ShownMatchesLbl->setText(texts.ShownMatchesLbl);
  ShowMatchesTotalLbl->setText(texts.ShowMatchesTotalLbl);
  // A copy of the figures last shown, taken from the engine as they were just displayed.
  FLastStats.CopyFrom(FMapper->Stats());
}

void TMainForm::ResetUI() {
  // The figures first, then the list, so a refill starts from current counts.
  DisplayStats();
  ReFillIntersectionsLB();
}

// --- the intersection list ---

TIntersectionFilter TMainForm::Filter() const {
  TIntersectionFilter filter;
  filter.Text = IntListFilterEd->text();
  filter.Include0UnMatched = Include0UnMatchedCrashesChk->isChecked();
  filter.HideSingleStreets = uxHideSingleStreets->isChecked();
  filter.Show0Matches = Show0MatchesChk->isChecked();
  filter.Show1Match = Show1MatchChk->isChecked();
  filter.ShowNMatches = ShowNMatchesChk->isChecked();
  return filter;
}

int TMainForm::SelectedIntersectionRow() const {
  const QModelIndexList rows = IntersectionsLV->selectionModel()->selectedRows();
  // The list allows one selected row at most; -1 when there is none.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TMainForm::ReFillIntersectionsLB() {
  if (FReFillOnHold) return;
  // While busy the refill is only recorded; operations call ResetUI after their busy scope ends.
  if (mBusy) {
    mRefillPending = true;
    return;
  }
  mRefillPending = false;
  const int selected = SelectedIntersectionRow();
  // The row's caption is kept, not its index: rows are copies, and after a refill the same
  // intersection may be on another row or filtered out.
  const QString remembered = selected >= 0 ? mIntersections->Caption(selected) : QString();
  mUnMatched->Clear();
  mMatched->Clear();
  mNodes->Clear();
  {
    // Selection signals are blocked so restoring the selection does not read crashes on its own;
    // SelectAndUpdateIntersectionInLB does that once at the end.
    const QSignalBlocker block(IntersectionsLV->selectionModel());
    const TProgressRange range(FProgress.get(), QStringLiteral("Filling intersection list box"), 0,
                               FMapper->IntCount() - 1);
    mIntersections->Refill(FMapper.get(), Filter());
    // A remembered intersection that the new filter hides gives -1, so nothing is selected and the
    // crash column shows its no-intersection note.
    const int row = remembered.isEmpty() ? -1 : mIntersections->RowOfCaption(remembered);
    if (row >= 0) {
      IntersectionsLV->setCurrentIndex(mIntersections->index(row, 0));
      IntersectionsLV->scrollTo(mIntersections->index(row, 0));
    }
  }
  IntersectionsLV->resizeColumnToContents(TIntersectionListModel::ColIntersection);
  const bool any = mIntersections->rowCount() > 0;
  mIntersectionsStack->setCurrentWidget(any ? static_cast<QWidget*>(IntersectionsLV) : NoIntersectionsLbl);
  NodeSearchEd->clear();
  // Reads the crashes of whatever is now selected, or shows that none is.
  SelectAndUpdateIntersectionInLB();
}

void TMainForm::ShowCrashLists(bool aIntersectionSelected) {
  if (!aIntersectionSelected) {
    UnMatchedCrashesLB->hide();
    MatchedCrashesLB->hide();
    CrashesLBLbl->setText(QStringLiteral("No intersection selected.  Select an intersection to display crashes at "
                                         "that intersection."));
    CrashesLBLbl->show();
    return;
  }
  // Each list shows only when it has rows; the note covers the case where neither has any.
  UnMatchedCrashesLB->setVisible(mUnMatched->Count() > 0);
  MatchedCrashesLB->setVisible(mMatched->Count() > 0);
  if (mUnMatched->Count() == 0 && mMatched->Count() == 0) {
    CrashesLBLbl->setText(QStringLiteral("No crashes found for the selected intersection.  Please choose another "
                                         "intersection."));
    CrashesLBLbl->show();
  } else {
    CrashesLBLbl->clear();
    CrashesLBLbl->hide();
  }
}

void TMainForm::SelectAndUpdateIntersectionInLB() {
  const int row = SelectedIntersectionRow();
  // The engine's item is looked up again for the row, which gives null when none is found, handled
  // like no selection.
  TIntItem* item = row >= 0 ? mIntersections->Item(*FMapper, row) : nullptr;
  mUnMatched->Clear();
  mMatched->Clear();
  if (!item) {
    ShowCrashLists(false);
    RefillNodesLB();
    return;
  }
  std::vector<std::unique_ptr<TCrashItem>> unmatched;
  std::vector<std::unique_ptr<TCrashItem>> matched;
  {
    // One lease covers both queries: crashes without a node, then crashes with one.
    const TConnectionLease connections(*FMapper);
    unmatched = FMapper->AllocCrashesFromInt(*item, TNodeQueryType::NullOnly);
    matched = FMapper->AllocCrashesFromInt(*item, TNodeQueryType::NonNullOnly);
  }
  const int unmatchedCount = static_cast<int>(unmatched.size());
  const int matchedCount = static_cast<int>(matched.size());
  // The statistics follow the counts read now, so they keep adding up.
  FMapper->UpdateIntCrashCounts(*item, matchedCount, unmatchedCount);
  mIntersections->SetCounts(row, unmatchedCount, matchedCount);
  mUnMatched->SetCrashes(std::move(unmatched));
  mMatched->SetCrashes(std::move(matched));
  ShowCrashLists(true);
  DisplayStats();
  // The intersection's name becomes the node search, so its nodes are looked up at once.
  NodeSearchEd->setText(item->IntName());
  RefillNodesLB();
}

// --- nodes ---

void TMainForm::RefillNodesLB() {
  mNodes->Clear();
  NodeIdEd->clear();
  auto note = [this](const QString& aText) {
    NodesLB->hide();
    NodesLBLbl->setText(aText);
    NodesLBLbl->show();
  };
  // The checks run in order: no unmatched crashes gives a note even with a search text; then an
  // empty search; then a search that found nothing.
  if (mUnMatched->Count() == 0) {
    note(mIntersections->rowCount() > 0
             ? QStringLiteral("No crashes available to map.  Please select another intersection location")
             : QStringLiteral("No intersections are available, and thus there are not crashes available to map."));
    return;
  }
  // A search of only spaces counts as empty.
  const QString search = NodeSearchEd->text().trimmed();
  if (search.isEmpty()) {
    note(QStringLiteral("Please enter street names in the search box and click \"search\""));
    return;
  }
  TTrimmedStreetsCache cache;
  bool cancelled = false;
  const std::vector<int> nodes = FMapper->AllocNodesFromIntName(NodeSearchEd->text(), FProgress.get(), cache,
                                                                cancelled);
  if (nodes.empty()) {
    note(QStringLiteral("No potential nodes found for the names in the search box.  You may enter other names and "
                        "click \"search\""));
    return;
  }
  mNodes->SetNodes(*FMapper, nodes);
  NodesLBLbl->hide();
  NodesLB->show();
  // The first node found becomes current, which also fills the node id.
  NodesLB->setCurrentIndex(mNodes->index(0));
  SelectNode();
}

void TMainForm::SelectNode() {
  const QModelIndex current = NodesLB->currentIndex();
  // Without a current row the node id is left as it is.
  if (!current.isValid()) return;
  NodeIdEd->setText(QString::number(mNodes->Number(current.row())));
}

void TMainForm::OpenNode() {
  // Double-clicking updates the node id first, so the address uses the clicked node's number.
  SelectNode();
  OpenBinderUrl(TBinderAddress::Node, FMapperSettings.SearchNodeURL, NodeIdEd->text(), this);
}

void TMainForm::OpenGisMap() {
  OpenBinderUrl(TBinderAddress::Intersection, FMapperSettings.SearchIntersectionURL, NodeSearchEd->text(), this);
}

void TMainForm::OpenUnMatchedCrash(const QModelIndex& aIndex) {
  // An index beyond the unmatched list opens nothing.
  if (!aIndex.isValid() || aIndex.row() >= mUnMatched->Count()) return;
  OpenBinderUrl(TBinderAddress::CaseId, FMapperSettings.SearchCaseIDURL, mUnMatched->Crash(aIndex.row()).CaseId,
                this);
}

// --- writing ---

std::unique_ptr<TProcessLog> TMainForm::CreateLogFile(const QString& aDescription) {
  const QString folder = LogsFolder();
  // Throws before anything is written: callers create the log before marking the cache stale or
  // writing.
  if (!QDir().mkpath(folder)) throw EqvException(QStringLiteral("Cannot create the logs folder ") + folder);
  auto log = std::make_unique<TProcessLog>();
  // A file name made unique within the logs folder, so each run keeps its own log.
  log->FileName = CreateUniqueFileName(QStringLiteral("Process"), QStringLiteral("log"), false, folder, true);
  log->File.setFileName(log->FileName);
  if (!log->File.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    throw EqvException(QStringLiteral("Cannot write the process log ") + log->FileName + QStringLiteral(": ") +
                       log->File.errorString());
  log->Stream.setDevice(&log->File);
  log->Stream << aDescription << '\n';
  // The description is flushed at once, so the file holds it even if the run fails.
  log->Stream.flush();
  return log;
}

void TMainForm::SaveCacheIfComplete() {
  // Only complete lists are saved, so a partial load never replaces a good cache.
  if (!FMapper->ListsComplete()) return;
  bool cancelled = false;
  FMapper->SaveCache(CacheFileName(), FProgress.get(), cancelled);
  // The figures saved are those the database holds: the engine reads them
  // again after every write it commits.
  if (!cancelled) ClearCacheStaleMark(CacheFileName());
}

void TMainForm::AssignNodesAndNames() {
  if (NodeIdEd->text().isEmpty()) {
    Prompts().ShowMessage(QStringLiteral("No node id specified"), this);
    return;
  }
  const QModelIndex nodeIndex = NodesLB->currentIndex();
  // The current node is looked up again through the engine; null when no row is current or the
  // node cannot be found.
  TNodeItem* node = nodeIndex.isValid() ? mNodes->Node(*FMapper, nodeIndex.row()) : nullptr;
  if (!node) {
    Prompts().ShowMessage(QStringLiteral("Please select a node from the list"), this);
    return;
  }
  const int intRow = SelectedIntersectionRow();
  TIntItem* item = intRow >= 0 ? mIntersections->Item(*FMapper, intRow) : nullptr;
  if (!item) {
    Prompts().ShowMessage(QStringLiteral("No intersection selected"), this);
    return;
  }
  // No selection means every unmatched crash is assigned.
  if (!UnMatchedCrashesLB->selectionModel()->hasSelection()) UnMatchedCrashesLB->selectAll();
  QModelIndexList selected = UnMatchedCrashesLB->selectionModel()->selectedRows();
  // Sorted by row, so crashes are passed in list order, not in the order they were clicked.
  std::sort(selected.begin(), selected.end(),
            [](const QModelIndex& aLeft, const QModelIndex& aRight) { return aLeft.row() < aRight.row(); });
  // Yes overwrites the node (and street ids) the crashes hold: Enter cancels.
  if (Prompts().MessageDlg(QStringLiteral("Assign these ( ") + QString::number(selected.size()) +
                               QStringLiteral(" ) crashes ") + QStringLiteral(" to node # ") + NodeIdEd->text() +
                               u'?',
                           TMsgDlgType::mtConfirmation, mbYes | mbCancel, mbCancel, this) != mrYes)
    return;

  std::vector<const TCrashItem*> crashes;
  // Pointers into the unmatched list's rows: they stay valid because the list is cleared only by
  // ResetUI after the write, and refills wait while busy.
  for (const QModelIndex& index : selected) crashes.push_back(&mUnMatched->Crash(index.row()));
  const QString nodeName = node->UniqueName;
  // Created before the stale mark and the write, so a log that cannot be opened stops the
  // assignment with nothing written.
  std::unique_ptr<TProcessLog> log = CreateLogFile(QStringLiteral("Assign nodes and names"));
  // Until the cache is saved (at the latest at exit) it is behind what this
  // writes.
  MarkCacheStale(CacheFileName(), QStringLiteral("Assign selected crashes to this node"));
  int result = 0;
  QStringList failures;
  {
    TBusyScope busy(*this);
    TTrimmedStreetsCache cache;
    const TConnectionLease connections(*FMapper);
    result = FMapper->AssignListOfCrashes(crashes, *node, *item, cache, log->Stream, &failures);
  }
  // The figures the database now holds show under the outcome's message.
  DisplayStats();
  log->Close();
  // A result below 1 means nothing was written: the reasons are shown and the log is opened.
  if (result < 1) {
    Prompts().MessageDlg(AssignFailureText(failures), TMsgDlgType::mtError, mbOK, this);
    OpenWrittenFile(log->FileName, this);
  } else {
    Prompts().ShowMessage(Format(QStringLiteral("%d crashes mapped to %s."), {result, nodeName}), this);
  }
  ResetUI();
  SelectAndUpdateIntersectionInLB();
}

// --- settings and processes ---

void TMainForm::SettingsClick() {
  // Ctrl-click opens the application data folder instead of the dialog.
  if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    qvShellExec_OpenFolder(GetAppDataDir(kAppFolder));
    return;
  }
  EnsureDialogs();
  // Null when the dialogs could not be made.
  if (!mSettingsForm) return;
  if (mSettingsForm->EditSettings(MapperConfigFileName(), FMapperSettings, FProgress.get()) != QDialog::Accepted)
    return;
  // A configuration that could not be read at start-up is replaced only on Yes; No keeps the file,
  // and exit will not write it either.
  if (!mConfigUnreadable ||
      Prompts().MessageDlg(QStringLiteral("The configuration file \"") + MapperConfigFileName() +
                               QStringLiteral("\" could not be read at start-up.  Replace it with these settings?"),
                           TMsgDlgType::mtWarning, mbYes | mbNo, mbNo, this) == mrYes) {
    FMapperSettings.SaveToXML(MapperConfigFileName());
    // Marks the file as replaced, so exit does not put back the settings as loaded.
    if (mConfigUnreadable) mConfigReplaced = true;
    mConfigUnreadable = false;
  }
  QString notes;
  {
    TBusyScope busy(*this);
    // Inside the busy scope this only refreshes the figures and records a refill; the ResetUI
    // after the scope does the refill.
    ResetUI();
    bool cancelled = false;
    notes = FMapper->ChangeMapperSettings(FMapperSettings, FProgress.get(), cancelled);
    // Non-empty notes mean the engine changed its lists, so the cache is saved if they are
    // complete.
    if (!notes.isEmpty()) SaveCacheIfComplete();
  }
  ResetUI();
  if (!notes.isEmpty()) Prompts().ShowMessage(notes, this);
}

void TMainForm::CleanDataClick() {
  EnsureDialogs();
  if (!mProcessesForm) return;
  // The list is rebuilt on each click, with the two processes in this order.
  mProcessesForm->ClearProcesses();
  mProcessesForm->AddProcess(
      QStringLiteral("Merge duplicate streets"),
      QStringLiteral("This routine iterates the streets table and identifies duplicate instances of the same street "
                     "name.  It then iterates the crash data and re-maps any references of one name to the other.  "
                     "Finally, it deletes the unreferenced street from the streets table.\r\rAfter executing this "
                     "process, the intersection list will be cleared and refilled."),
      [this] { DeleteDuplicateStreets(); });
  mProcessesForm->AddProcess(
      QStringLiteral("Auto-map by node"),
      QStringLiteral("This routine iterates the current list of intersections in the list box and for each one "
                     "that has exactly one possible node match, it gathers all the crashes at that location. \rFor "
                     "each crash, it then identifies the correct primary street spelling and cross street spelling "
                     "from the node name, and assigns those values and the node number to that crash. \r\rNote: if "
                     "you have duplicate street names in the database, these streets will prevent a \"perfect "
                     "match\" for that crash. It is recommended that you merge duplicate streets before running "
                     "this routine and then run this routine. \r\rAfter executing this very lengthy process, the "
                     "intersection list is cleared and refilled."),
      [this] { ProcessAllExactly1Matches(); });
  if (RunModal(*mProcessesForm) != QDialog::Accepted) return;
  const TActionProcedure action = mProcessesForm->SelectedAction();
  // Null when no process was chosen.
  if (!action) return;
  {
    // The outer busy scope spans the whole action, including its closing message; the action's own
    // scopes are nested no-ops.
    TBusyScope busy(*this);
    action();
  }
  ResetUI();
}

void TMainForm::DeleteDuplicateStreets() {
  if (Prompts().MessageDlg(QStringLiteral("This process will identify all duplicate streets in the streets table "
                                          "and map any crash records to just one of them.  It will then delete the "
                                          "duplicate streets. \nProceed to run this lengthy process?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  std::unique_ptr<TProcessLog> log = CreateLogFile(QStringLiteral("Merge duplicate streets"));
  // Marked before any write; the mark stays until a complete cache is saved.
  MarkCacheStale(CacheFileName(), QStringLiteral("Merge duplicate streets"));
  TMergeOutcome outcome;
  {
    TBusyScope busy(*this);
    bool cancelled = false;
    const int changed = FMapper->RemoveDuplicateStreets(log->Stream, FProgress.get(), cancelled, &outcome);
    // The lists are read again only when records changed: nodes, then intersections, under one
    // lease.
    if (changed > 0) {
      {
        const TConnectionLease connections(*FMapper);
        FMapper->ReFillAllNodesList(FProgress.get(), cancelled);
        FMapper->ReFillAllIntsList(true, FProgress.get(), cancelled);
      }
      ResetUI();
      SaveCacheIfComplete();
    }
  }
  log->Close();
  // Any name rolled back or refused turns the closing message into a warning.
  const bool allMerged = outcome.RolledBack.empty() && outcome.Refused.empty();
  Prompts().MessageDlg(MergeOutcomeText(outcome), allMerged ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning,
                       mbOK, this);
  OpenWrittenFile(log->FileName, this);
}

void TMainForm::ProcessAllExactly1Matches() {
  if (Prompts().MessageDlg(QStringLiteral("This process will iterate all the crashes in the entire intersection "
                                          "list and in any case where one and only one node is found that matches "
                                          "the street names in the crash record, the crash record will be updated "
                                          "to reference that node's id, and streets. \nProceed to run this lengthy "
                                          "process?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  // No is the default, so only crashes without a node are mapped unless the user chooses Yes.
  const bool reMapAll =
      Prompts().MessageDlg(QStringLiteral("You may choose to remap all crashes, or just those without nodes "
                                          "assigned.\nWould you like to re-map all crashes, even those with nodes "
                                          "already assigned?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes;
  std::unique_ptr<TProcessLog> log = CreateLogFile(QStringLiteral("Process all exactly 1 matches"));
  // Auto-map commits batch after batch; the cache is saved at the end. A
  // run that ends before leaves the mark, and the next start reads the
  // figures again.
  MarkCacheStale(CacheFileName(), QStringLiteral("Auto-map by node"));
  TAutoMapOutcome outcome;
  {
    TBusyScope busy(*this);
    bool cancelled = false;
    {
      const TConnectionLease connections(*FMapper);
      FMapper->AutoAssignPerfectMatches(reMapAll, log->Stream, FProgress.get(), cancelled, &outcome);
    }
    // Saved before the refill; inside the busy scope ResetUI only refreshes the figures and
    // records a refill.
    SaveCacheIfComplete();
    ResetUI();
  }
  log->Close();
  // Any failed, unwritten or unreturned crash turns the closing message into a warning.
  const bool allMapped = outcome.Failed == 0 && outcome.NotWritten == 0 && outcome.NotReturned == 0;
  Prompts().MessageDlg(AutoMapOutcomeText(outcome, log->FileName),
                       allMapped ? TMsgDlgType::mtInformation : TMsgDlgType::mtWarning, mbOK, this);
  OpenWrittenFile(log->FileName, this);
}

// --- exit ---

bool TMainForm::CanClose() {
  // SettingsBut is disabled while an operation runs; closing waits for it.
  if (mBusy || !SettingsBut->isEnabled()) {
    Prompts().ShowMessage(QStringLiteral("Please wait for processing to complete"), this);
    return false;
  }
  EnsureDialogs();
  // Cancelling the exit dialog, or dialogs that could not be made, keeps the window open.
  if (!mExitForm || RunModal(*mExitForm) != QDialog::Accepted) return false;
  // A file that did not read is never written from what was read of it;
  // one replaced during this run has no start-up state to return to.
  if (mExitForm->SaveSettings()) {
    if (!mConfigUnreadable) FMapperSettings.SaveToXML(MapperConfigFileName());
  } else if (!mConfigUnreadable && !mConfigReplaced) {
    FMapperSettings.CopyFrom(FAsLoadedSettings);
    FMapperSettings.SaveToXML(MapperConfigFileName());
  }
  // The cache is saved on every accepted exit, which also clears a stale mark when the lists are
  // complete.
  SaveCacheIfComplete();
  return true;
}

void TMainForm::closeEvent(QCloseEvent* aEvent) {
  // Stays false if CanClose throws, so an error keeps the window open.
  bool canClose = false;
  Guarded([this, &canClose] { canClose = CanClose(); }, this);
  if (canClose)
    aEvent->accept();
  else
    aEvent->ignore();
}
