#include "QueryFrameU.h"

#include "ConnectionSettingsFormU.h"
#include "ElidedLabel.h"
#include "QueryCatFormU.h"
#include <workbench/QueryResultModel.h>
#include "QueryScopeSounds.h"
#include "SplitterSizes.h"
#include "WrappingRow.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvTime.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/Named.h>
#include <platform/gui/PromptService.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>
#include <QTime>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The fewest lines of text the status log shows.
constexpr int kLogLinesAtLeast = 3;
// What a tab shows at its smallest size (the window's first size when no
// size was kept): rows of the grid, lines of the log, and lines the editor
// has beyond its own least, so that every splitter has room to move.
constexpr int kGridRowsAtFirst = 6;
constexpr int kLogLinesAtFirst = 5;
constexpr int kEditorSpareLines = 2;
// Of the room beyond those shares, the part the lower widget of each
// splitter gets while the user has not placed the splitter.
constexpr double kBottomPart = 0.45;
constexpr double kLogPart = 0.4;

QCheckBox* Check(QWidget* aParent, const QString& aName, const QString& aCaption,
                 const QString& aHint = QString()) {
  auto* box = Named(new QCheckBox(aCaption, aParent), aName);
  box->setToolTip(aHint);
  return box;
}

// The caption is ours, never outside text: a link is safe here.
QString LinkText(const QString& aCaption) {
  return QStringLiteral("<a href=\"#\">") + aCaption + QStringLiteral("</a>");
}

QLabel* Link(QWidget* aParent, const QString& aName, const QString& aCaption, const QString& aHint) {
  auto* label = Named(new QLabel(aParent), aName);
  label->setText(LinkText(aCaption));
  label->setToolTip(aHint);
  return label;
}

// The tab's page of controls, scrolling up and down when the window is
// lower than the controls need (they are never laid over each other): as
// wide as the page needs, as low as the window likes.
class TFramePageScroller : public QScrollArea {
public:
  explicit TFramePageScroller(QWidget* aParent) : QScrollArea(aParent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  QSize minimumSizeHint() const override {
    const QSize least = QScrollArea::minimumSizeHint();
    if (!widget()) return least;
    return {widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
            least.height()};
  }
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    return widget()->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth());
  }
};

}  // namespace

TQueryFrame::TQueryFrame(const TQueryScopeFlags* aFlags, QWidget* aParent)
    : QWidget(aParent),
      FColumnWidths(std::make_unique<TStringList>()),
      mFlags(aFlags),
      FParameters(std::make_unique<TStringList>()),
      FExportMods(std::make_unique<TStringList>()),
      FSelectedCategories(std::make_unique<TqvCSVStringList>()),
      mADOConnection(std::make_unique<TADOConnection>()),
      mADODataSet(std::make_unique<TADODataSet>(mADOConnection.get())),
      mOwnBusyState(std::make_unique<TBusyState>()),
      mBusyState(mOwnBusyState.get()) {
  setObjectName(QStringLiteral("QueryFrame"));
  FTemplatesMenu = new QMenu(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroller = new TFramePageScroller(this);
  outer->addWidget(scroller);
  Page = Named(new QWidget(scroller), QStringLiteral("QueryFramePage"));
  auto* layout = new QVBoxLayout(Page);
  layout->setContentsMargins(2, 2, 2, 2);
  BuildTopPanel();
  BuildMiddle();
  BuildBottom();
  MainSplitter = Named(new QSplitter(Qt::Vertical, this), QStringLiteral("MainSplitter"));
  MainSplitter->addWidget(MiddleSplitter->parentWidget());
  MainSplitter->addWidget(BottomDataPanel);
  MainSplitter->setStretchFactor(0, 3);
  MainSplitter->setStretchFactor(1, 2);
  MainSplitter->setChildrenCollapsible(false);
  layout->addWidget(ConnectionDataPanel);
  layout->addWidget(MainSplitter, 1);
  // A size the user drags is the size the project keeps.
  connect(MainSplitter, &QSplitter::splitterMoved, this, [this] {
    mBottomDataPanelHeight = BottomDataPanel->height();
    ApplyPanelSizes();
  });
  connect(BottomSplitter, &QSplitter::splitterMoved, this,
          [this] { mInfoMemoPanelHeight = InfoMemoPanel->height(); });
  connect(MiddleSplitter, &QSplitter::splitterMoved, this,
          [this] { mTableListPanelWidth = TableListPanel->width(); });
  StatusPanel = Named(new QLabel(this), QStringLiteral("StatusPanel"));
  StatusPanel->setTextFormat(Qt::PlainText);
  layout->addWidget(StatusPanel);
  scroller->setWidget(Page);
  // The splitters take their kept sizes whenever the page changes size.
  Page->installEventFilter(this);

  BuildTemplateMenus();
  BuildTablesPopup();
  BuildEditorMenu();
  PageControl1->setCurrentIndex(0);  // the "tables" page
  SQLQueryMemo->document()->setMaximumBlockCount(0);
  SQLQueryMemo->setUndoRedoEnabled(true);

  mADOConnection->BeforeConnect = [this](TADOConnection&) { SetConnectionIndicator(1); };
  mADOConnection->AfterConnect = [this](TADOConnection&) { SetConnectionIndicator(2); };
  mADOConnection->BeforeDisconnect = [this](TADOConnection&) { SetConnectionIndicator(3); };
  mADOConnection->AfterDisconnect = [this](TADOConnection&) { SetConnectionIndicator(0); };
  SetConnectionIndicator(0);

  mADODataSet->SetName(QStringLiteral("ADODataSet"));
  mResultModel = new TQueryResultModel(this);
  DBGrid1->setModel(mResultModel);
  // Fixed-size sections: the view never measures a million rows.
  DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
  // A row and its header at the least (not the style's larger square).
  DBGrid1->setMinimumHeight(GridHeight(1, false));
  DBGrid1->horizontalHeader()->setDefaultSectionSize(100);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every handler runs inside the guard: a run saves the project first, and
  // its encryption can raise.
  connect(ExecuteBut, &QPushButton::clicked, this, [this] { Guarded([this] { ExecuteWithSave(false); }, this); });
  connect(uxDBSummary, &QPushButton::clicked, this, [this] { RunCommand([this] { ShowSummary(); }); });
  connect(uxDoFind, &QPushButton::clicked, this, [this] { Guarded([this] { uxDoFindClick(); }, this); });
  DBGrid1->horizontalHeader()->setSectionsClickable(true);
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int aColumn) {
            Guarded([this, aColumn] { DBGrid1TitleClick(aColumn, QApplication::keyboardModifiers()); }, this);
          });
  BuildGridTools();
  // The schema browser follows the user's choices (not the program's own
  // changes of these boxes).
  connect(TablesCB, &QComboBox::activated, this,
          [this] { RunCommand([this] { BrowseWithConnection([this] { TablesCBChange(); }); }); });
  connect(TablesLB, &QListWidget::itemClicked, this, [this] { RunCommand([this] { TablesLBClick(); }); });
  connect(PrefixEd, &QLineEdit::textEdited, this, [this] { RunCommand([this] { PrefixEdChange(); }); });
  for (QCheckBox* box : {PrefixSearchActive, uxTablesOnly})
    connect(box, &QCheckBox::clicked, this, [this] { RunCommand([this] { PrefixSearchActiveClick(); }); });
}

// The connection goes first: its disconnect events reach the indicator.
TQueryFrame::~TQueryFrame() {
  mResultModel->SetDataSet(nullptr);
  mADODataSet.reset();
  mADOConnection->BeforeConnect = nullptr;
  mADOConnection->AfterConnect = nullptr;
  mADOConnection->BeforeDisconnect = nullptr;
  mADOConnection->AfterDisconnect = nullptr;
  mADOConnection.reset();
}

void TQueryFrame::BuildTopPanel() {
  // Three groups that wrap onto further lines in a narrow window: the name
  // and the commands, the run's check boxes, the connection.
  auto* row = Named(new TWrappingRow(this), QStringLiteral("ConnectionDataPanel"));
  ConnectionDataPanel = row;
  const auto group = [row] {
    auto* widget = new QWidget(row);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    return std::pair{widget, layout};
  };
  const auto [commands, commandsRow] = group();
  commandsRow->addWidget(new QLabel(QStringLiteral("Name:"), commands));
  NameEd = Named(new QLineEdit(QStringLiteral("Untitled"), commands), QStringLiteral("NameEd"));
  NameEd->setMinimumWidth(160);
  commandsRow->addWidget(NameEd);
  ExecuteBut = Named(new QPushButton(QStringLiteral("Execute"), commands), QStringLiteral("ExecuteBut"));
  ExecuteBut->setToolTip(QStringLiteral("Execute the query"));
  ExecuteBut->setDefault(true);
  ExecuteBut->installEventFilter(this);
  commandsRow->addWidget(ExecuteBut);
  CategoriesLbl = Link(commands, QStringLiteral("Label3"), QStringLiteral("Categories"),
                       QStringLiteral("Select categories for this query tab"));
  commandsRow->addWidget(CategoriesLbl);
  CleanSQLLbl = Link(commands, QStringLiteral("CleanSQLBut"), QStringLiteral("Clean debug SQL"), QString());
  commandsRow->addWidget(CleanSQLLbl);
  commandsRow->addStretch(1);
  const auto [checks, checksRow] = group();
  LockTabChk = Check(checks, QStringLiteral("LockTabChk"), QStringLiteral("Lock tab"),
                     QStringLiteral("Lock this tab's sql, column widths, categories, and prevent its deletion"));
  EditModeChk = Check(checks, QStringLiteral("EditModeChk"), QStringLiteral("Edit mode"),
                      QStringLiteral("Return data set in edit mode"));
  uxSkipParams = Check(checks, QStringLiteral("uxSkipParams"), QStringLiteral("Skip parameters"),
                       QStringLiteral("Do not search for parameters in SQL text.  Simply send to server for execution as is."));
  uxSkipGrid = Check(checks, QStringLiteral("uxSkipGrid"), QStringLiteral("Skip grid"));
  for (QWidget* box : {LockTabChk, EditModeChk, uxSkipParams, uxSkipGrid}) checksRow->addWidget(box);
  checksRow->addStretch(1);
  const auto [connection, connectionRow] = group();
  ConnectionStatusShp = Named(new QFrame(connection), QStringLiteral("ConnectionStatusShp"));
  ConnectionStatusShp->setFixedSize(14, 14);
  connectionRow->addWidget(ConnectionStatusShp);
  // Twelve characters at the least: the connection's group then fits
  // beside the check boxes in a window 640 pixels wide.
  ConnectionInfoLbl = Named(new TElidedLabel(connection, 12), QStringLiteral("ConnectionInfoLbl"));
  connectionRow->addWidget(ConnectionInfoLbl, 1);
  uxDBSummary = Named(new QPushButton(QStringLiteral("Summary"), connection), QStringLiteral("uxDBSummary"));
  uxDBSummary->setToolTip(QStringLiteral("Calls AllocSummary() against current connection"));
  connectionRow->addWidget(uxDBSummary);
  for (QWidget* part : {commands, checks, connection}) row->AddGroup(part);

  connect(NameEd, &QLineEdit::textChanged, this, [this](const QString& aName) {
    Guarded([this, aName] { if (OnNameChange) OnNameChange(aName); }, this);
  });
  connect(LockTabChk, &QCheckBox::toggled, this, [this](bool aOn) { Guarded([this, aOn] { SetLocked(aOn); }, this); });
  connect(CategoriesLbl, &QLabel::linkActivated, this,
          [this] { Guarded([this] { EditCategories(); }, this); });
}

void TQueryFrame::BuildMiddle() {
  auto* middle = new QWidget(this);
  auto* layout = new QVBoxLayout(middle);
  layout->setContentsMargins(0, 0, 0, 0);
  MiddleSplitter = Named(new QSplitter(Qt::Horizontal, middle), QStringLiteral("MiddleSplitter"));

  TableListPanel = Named(new QWidget(MiddleSplitter), QStringLiteral("TableListPanel"));
  auto* tables = new QVBoxLayout(TableListPanel);
  tables->setContentsMargins(0, 0, 0, 0);
  // Top to bottom: the prefix search and the schema filter in one row,
  // the three check boxes, then the lists on two pages (the tables; one
  // table's fields).
  auto* filterRow = new QHBoxLayout;
  PrefixEd = Named(new QLineEdit(TableListPanel), QStringLiteral("PrefixEd"));
  PrefixSearchActive = Check(TableListPanel, QStringLiteral("PrefixSearchActive"), QStringLiteral("Prefix"),
                             QStringLiteral("Prefix search active"));
  auto* schemaLabel = Named(new QLabel(QStringLiteral("Schema:"), TableListPanel), QStringLiteral("SchemaLbl"));
  uxSchemaFilter = Named(new QLineEdit(TableListPanel), QStringLiteral("uxSchemaFilter"));
  schemaLabel->setBuddy(uxSchemaFilter);
  filterRow->addWidget(PrefixEd, 1);
  filterRow->addWidget(PrefixSearchActive);
  filterRow->addWidget(schemaLabel);
  filterRow->addWidget(uxSchemaFilter, 1);
  tables->addLayout(filterRow);
  auto* checks = new QHBoxLayout;
  uxTablesOnly = Check(TableListPanel, QStringLiteral("uxTablesOnly"), QStringLiteral("Tables only"));
  uxTablesOnly->setChecked(true);
  uxSortTables = Check(TableListPanel, QStringLiteral("uxSortTables"), QStringLiteral("Sort tables"));
  uxSortTables->setChecked(true);
  uxSortFields = Check(TableListPanel, QStringLiteral("uxSortFields"), QStringLiteral("Sort fields"));
  for (QWidget* box : {uxTablesOnly, uxSortTables, uxSortFields}) checks->addWidget(box);
  tables->addLayout(checks);
  PageControl1 = Named(new QTabWidget(TableListPanel), QStringLiteral("PageControl1"));
  auto* tablesPage = Named(new QWidget(PageControl1), QStringLiteral("TablesTab"));
  auto* tablesPageLayout = new QVBoxLayout(tablesPage);
  tablesPageLayout->setContentsMargins(0, 0, 0, 0);
  TablesLB = Named(new QListWidget(tablesPage), QStringLiteral("TablesLB"));
  tablesPageLayout->addWidget(TablesLB);
  auto* fieldsPage = Named(new QWidget(PageControl1), QStringLiteral("FieldsTab"));
  auto* fieldsPageLayout = new QVBoxLayout(fieldsPage);
  fieldsPageLayout->setContentsMargins(0, 0, 0, 0);
  TablesCB = Named(new QComboBox(fieldsPage), QStringLiteral("TablesCB"));
  FieldsLB = Named(new QListWidget(fieldsPage), QStringLiteral("FieldsLB"));
  fieldsPageLayout->addWidget(TablesCB);
  fieldsPageLayout->addWidget(FieldsLB);
  for (QListWidget* list : {TablesLB, FieldsLB}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Two entries at the least (not the style's larger square): a small
    // window keeps room for the grid and the log.
    list->setMinimumHeight(2 * list->fontMetrics().height() + 2 * list->frameWidth() + 4);
  }
  PageControl1->addTab(tablesPage, QStringLiteral("tables"));
  PageControl1->addTab(fieldsPage, QStringLiteral("fields"));
  tables->addWidget(PageControl1, 1);

  SQLQueryMemo = Named(new QPlainTextEdit(MiddleSplitter), QStringLiteral("SQLQueryMemo"));
  SQLQueryMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The widget's font, not the typing format's: text loaded or pasted into
  // the editor takes the document's font, typed text the same.
  QFont editorFont(QStringLiteral("DejaVu Sans Mono"));
  editorFont.setStyleHint(QFont::Monospace);
  SQLQueryMemo->setFont(editorFont);
  MiddleSplitter->addWidget(TableListPanel);
  MiddleSplitter->addWidget(SQLQueryMemo);
  MiddleSplitter->setSizes({200, 600});
  layout->addWidget(MiddleSplitter, 1);

  Panel2 = Named(new QWidget(middle), QStringLiteral("Panel2"));
  auto* tools = new QHBoxLayout(Panel2);
  tools->setContentsMargins(0, 0, 0, 0);
  Label2 = Named(new QLabel(QStringLiteral("ADO Sort:"), Panel2), QStringLiteral("Label2"));
  tools->addWidget(Label2);
  SortEd = Named(new QLineEdit(Panel2), QStringLiteral("SortEd"));
  SortEd->setToolTip(QStringLiteral("ORDER BY these fields after SQL complete"));
  tools->addWidget(SortEd);
  Label5 = Named(new QLabel(QStringLiteral("ADO Filter:"), Panel2), QStringLiteral("Label5"));
  tools->addWidget(Label5);
  FilterEd = Named(new QLineEdit(Panel2), QStringLiteral("FilterEd"));
  tools->addWidget(FilterEd);
  uxGridFields = Named(new QComboBox(Panel2), QStringLiteral("uxGridFields"));
  uxGridFields->setEditable(true);
  uxGridFields->setMinimumWidth(100);
  tools->addWidget(uxGridFields);
  uxFind = Named(new QLineEdit(Panel2), QStringLiteral("uxFind"));
  tools->addWidget(uxFind);
  uxDoFind = Named(new QPushButton(QStringLiteral("Find"), Panel2), QStringLiteral("uxDoFind"));
  tools->addWidget(uxDoFind);
  ProgressBar = Named(new QProgressBar(Panel2), QStringLiteral("ProgressBar"));
  ProgressBar->setMaximumWidth(120);
  ProgressBar->setValue(0);
  // Shown while an export writes.
  ProgressBar->hide();
  tools->addWidget(ProgressBar);
  layout->addWidget(Panel2);
}

void TQueryFrame::BuildBottom() {
  BottomDataPanel = Named(new QWidget(this), QStringLiteral("BottomDataPanel"));
  auto* layout = new QVBoxLayout(BottomDataPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  BottomSplitter = Named(new QSplitter(Qt::Vertical, BottomDataPanel), QStringLiteral("BottomSplitter"));
  DBGridPanel = Named(new QWidget(BottomSplitter), QStringLiteral("DBGridPanel"));
  auto* gridLayout = new QVBoxLayout(DBGridPanel);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  DBGrid1 = Named(new QTableView(DBGridPanel), QStringLiteral("DBGrid1"));
  gridLayout->addWidget(DBGrid1);
  InfoMemoPanel = Named(new QWidget(BottomSplitter), QStringLiteral("InfoMemoPanel"));
  auto* logLayout = new QVBoxLayout(InfoMemoPanel);
  logLayout->setContentsMargins(0, 0, 0, 0);
  InfoMemo = Named(new QTextEdit(InfoMemoPanel), QStringLiteral("InfoMemo"));
  InfoMemo->setReadOnly(true);
  InfoMemo->setAcceptRichText(false);
  logLayout->addWidget(InfoMemo);
  BottomSplitter->addWidget(DBGridPanel);
  BottomSplitter->addWidget(InfoMemoPanel);
  layout->addWidget(BottomSplitter);
  // Its own menu, and a double-click that gives it the whole bottom panel
  // or hands the grid its share back.
  InfoMemoPopup = Named(new QMenu(InfoMemo), QStringLiteral("InfoMemoPopup"));
  const struct {
    const char* name;
    const char* caption;
    void (QTextEdit::*slot)();
  } logActions[] = {{"InfoMemoCut", "Cut", &QTextEdit::cut},
                    {"InfoMemoCopy", "Copy", &QTextEdit::copy},
                    {"InfoMemoPaste", "Paste", &QTextEdit::paste},
                    {"InfoMemoSelectAll", "Select all", &QTextEdit::selectAll}};
  for (const auto& item : logActions) {
    QAction* action = Named(InfoMemoPopup->addAction(QString::fromLatin1(item.caption)),
                            QString::fromLatin1(item.name));
    connect(action, &QAction::triggered, InfoMemo, item.slot);
  }
  InfoMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(InfoMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& aPos) {
    InfoMemoPopup->popup(InfoMemo->viewport()->mapToGlobal(aPos));
  });
  InfoMemo->viewport()->installEventFilter(this);
  // The log stays readable at every size: a few lines of text at least.
  InfoMemo->setMinimumHeight(InfoMemo->fontMetrics().lineSpacing() * kLogLinesAtLeast +
                                  2 * InfoMemo->frameWidth() + 4);
  BottomSplitter->setChildrenCollapsible(false);
  BottomSplitter->setStretchFactor(0, 2);
  BottomSplitter->setStretchFactor(1, 1);
}

// A panel size the user chose (or the project stored) is kept in pixels and
// applied whenever the splitters are laid out: a splitter that is not yet
// shown, or that grows, would otherwise share the space out anew.
int TQueryFrame::BottomDataPanelHeight() const {
  return mBottomDataPanelHeight >= 0 ? mBottomDataPanelHeight : BottomDataPanel->height();
}
void TQueryFrame::SetBottomDataPanelHeight(int aValue) {
  mBottomDataPanelHeight = aValue;
  ApplyPanelSizes();
}
int TQueryFrame::InfoMemoPanelHeight() const {
  return mInfoMemoPanelHeight >= 0 ? mInfoMemoPanelHeight : InfoMemoPanel->height();
}
void TQueryFrame::SetInfoMemoPanelHeight(int aValue) {
  // The log keeps at least 10 pixels (its layout asks for more).
  mInfoMemoPanelHeight = std::max(10, aValue);
  ApplyPanelSizes();
}
int TQueryFrame::TableListPanelWidth() const {
  return mTableListPanelWidth >= 0 ? mTableListPanelWidth : TableListPanel->width();
}
void TQueryFrame::SetTableListPanelWidth(int aValue) {
  mTableListPanelWidth = aValue;
  ApplyPanelSizes();
}

namespace {

// The height below which a layout will not shrink the widget.
int LeastHeight(const QWidget* aWidget) {
  return aWidget->minimumSizeHint().expandedTo(aWidget->minimumSize()).height();
}

}  // namespace

int TQueryFrame::GridHeightAtFirst() const { return GridHeight(kGridRowsAtFirst, true); }

int TQueryFrame::GridHeight(int aRows, bool aScrollBar) const {
  // The header's height as the style makes it for one line of text: the
  // header's own size hint is smaller while the grid has no columns, and
  // a least height that grew with the first result would grow the window
  // at some later layout pass.
  const QHeaderView* header = DBGrid1->horizontalHeader();
  QStyleOptionHeader option;
  option.initFrom(header);
  option.text = QStringLiteral("X");
  const int headerHeight =
      header->style()
          ->sizeFromContents(QStyle::CT_HeaderSection, &option, header->fontMetrics().size(0, option.text), header)
          .height();
  return headerHeight + aRows * DBGrid1->verticalHeader()->defaultSectionSize() +
         (aScrollBar ? DBGrid1->horizontalScrollBar()->sizeHint().height() : 0) + 2 * DBGrid1->frameWidth();
}

int TQueryFrame::LogHeightAtFirst() const {
  return InfoMemo->fontMetrics().lineSpacing() * kLogLinesAtFirst + 2 * InfoMemo->frameWidth() + 4;
}

int TQueryFrame::EditorSpareHeight() const {
  return SQLQueryMemo->fontMetrics().lineSpacing() * kEditorSpareLines;
}

namespace {

// The lower widget's share of a splitter of two: its share at the first
// size, and aPart of what is left beyond both shares; in a splitter too
// small for both shares, its part of them (the least sizes still hold).
int LowerShare(const QSplitter* aSplitter, int aUpperFirst, int aLowerFirst, double aPart) {
  const QList<int> sizes = aSplitter->sizes();
  if (sizes.size() != 2) return -1;
  const int total = sizes[0] + sizes[1];
  const int both = aUpperFirst + aLowerFirst;
  if (total < both && both > 0) return int(double(total) * aLowerFirst / both);
  return aLowerFirst + int((total - both) * aPart);
}

}  // namespace

void TQueryFrame::ApplyPanelSizes() {
  // Outer first: the bottom splitter's height follows the main one's. A
  // splitter the user (or the project) has not placed gives the grid and
  // the log their first shares, then a fixed part of the rest.
  const int bottomFirst = GridHeightAtFirst() + BottomSplitter->handleWidth() + LogHeightAtFirst();
  FitSplitter(MainSplitter, 1,
              mBottomDataPanelHeight >= 0
                  ? mBottomDataPanelHeight
                  : LowerShare(MainSplitter, LeastHeight(MainSplitter->widget(0)) + EditorSpareHeight(), bottomFirst,
                               kBottomPart));
  FitSplitter(MiddleSplitter, 0, mTableListPanelWidth);
  if (DBGridPanel->isVisibleTo(this))
    FitSplitter(BottomSplitter, 1,
                mInfoMemoPanelHeight >= 0
                    ? mInfoMemoPanelHeight
                    : LowerShare(BottomSplitter, GridHeightAtFirst(), LogHeightAtFirst(), kLogPart));
}

void TQueryFrame::MaximizeLog(bool aOn) {
  DBGridPanel->setVisible(!aOn);
  if (!aOn) ApplyPanelSizes();
}

bool TQueryFrame::eventFilter(QObject* aWatched, QEvent* aEvent) {
  if (aWatched == Page && Page && aEvent->type() == QEvent::Resize) ApplyPanelSizes();
  // Events reach the filter while the frame is still being built.
  if (InfoMemo && aWatched == InfoMemo->viewport() && aEvent->type() == QEvent::MouseButtonDblClick) {
    Guarded([this] { MaximizeLog(DBGridPanel->isVisibleTo(this)); }, this);
    return true;
  }
  // Enter on Execute runs once per press: a key held down (or still down
  // from the dialog it closed) repeats some thirty times a second, and each
  // repeat would save the project and connect again.
  if (aWatched == ExecuteBut && aEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(aEvent);
    if (key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) return true;
  }
  return QWidget::eventFilter(aWatched, aEvent);
}

void TQueryFrame::resizeEvent(QResizeEvent* aEvent) {
  QWidget::resizeEvent(aEvent);
  ApplyPanelSizes();
}

void TQueryFrame::showEvent(QShowEvent* aEvent) {
  QWidget::showEvent(aEvent);
  ApplyPanelSizes();
}

void TQueryFrame::SetFormParams(const TConnectionParams& aConnection, const QString& aTemplatesFolder,
                                const TStrings* aParameters, const TStrings* aExportMods,
                                const QString& aSchemaFilter, bool aTablesOnly, bool aSortTables,
                                bool aSortFields, const TqvCSVStringList* aAvailableCategories,
                                const TqvCSVStringList* aSelectedCategories,
                                const TQueryScopeSound* aSuccessMedia, const TQueryScopeSound* aFailMedia) {
  FSuccessMedia = aSuccessMedia;
  FFailMedia = aFailMedia;
  mConnection = aConnection;
  FTemplatesFolder = aTemplatesFolder;
  // Copies first: a caller may pass this tab's own lists.
  if (aParameters && aParameters != FParameters.get()) FParameters->Assign(*aParameters);
  if (aExportMods && aExportMods != FExportMods.get()) FExportMods->Assign(*aExportMods);
  if (aSelectedCategories) {
    FAvailableCategories = aAvailableCategories;
    if (aSelectedCategories != FSelectedCategories.get())
      FSelectedCategories->Assign(*aSelectedCategories);
  }
  uxSchemaFilter->setText(aSchemaFilter);
  uxTablesOnly->setChecked(aTablesOnly);
  uxSortTables->setChecked(aSortTables);
  uxSortFields->setChecked(aSortFields);
  FTableTemplatesPopulated = false;
  FFieldTemplatesPopulated = false;
  ShowConnectionInfo();
}

bool TQueryFrame::SetSyntaxHighlight(bool aValue) {
  const bool previous = FSyntaxHighlight;
  FSyntaxHighlight = aValue;
  return previous;
}

QString TQueryFrame::Name() const { return NameEd->text(); }
void TQueryFrame::SetName(const QString& aName) { NameEd->setText(aName); }

QStringList TQueryFrame::SqlLines() const {
  const QString text = SQLQueryMemo->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(u'\n');
}

void TQueryFrame::SetSqlLines(const QStringList& aLines) {
  SQLQueryMemo->setPlainText(aLines.join(u'\n'));
}

bool TQueryFrame::IsLocked() {
  if (!LockTabChk->isChecked()) return false;
  Prompts().ShowMessage(QStringLiteral("You must unlock this tab to change or delete it"), this);
  return true;
}

void TQueryFrame::SetLocked(bool aFlag) {
  SQLQueryMemo->setReadOnly(aFlag);
  DBGrid1->horizontalHeader()->setSectionResizeMode(aFlag ? QHeaderView::Fixed
                                                          : QHeaderView::Interactive);
  if (LockTabChk->isChecked() != aFlag) LockTabChk->setChecked(aFlag);
}

void TQueryFrame::InsertSQLContent(const QString& aTitle, const QString& aSyntaxText,
                                   bool aClearFirst) {
  if (IsLocked()) return;
  const bool highlight = SetSyntaxHighlight(false);
  // One undoable step that keeps the history: Ctrl+Z brings the old text back.
  QStringList lines = aClearFirst ? QStringList() : SqlLines();
  lines.append(aSyntaxText.split(u'\n'));
  ReplaceEditorLines(lines);
  SetSyntaxHighlight(highlight);
  if (!aTitle.isEmpty()) SetName(aTitle);
}

void TQueryFrame::SaveColumnWidths() {
  const QAbstractItemModel* model = DBGrid1->model();
  if (!model) return;
  for (int column = 0; column < model->columnCount(); ++column)
    FColumnWidths->SetValues(model->headerData(column, Qt::Horizontal).toString(),
                             QString::number(DBGrid1->columnWidth(column)));
}

void TQueryFrame::LoadColumnWidths() {
  const QAbstractItemModel* model = DBGrid1->model();
  if (!model) return;
  for (int column = 0; column < model->columnCount(); ++column) {
    bool ok = false;
    const int width =
        FColumnWidths->Values(model->headerData(column, Qt::Horizontal).toString()).toInt(&ok);
    if (ok && width > 0) DBGrid1->setColumnWidth(column, width);
  }
}

void TQueryFrame::ApplyConnection() {
  ClearLog();
  OpenTabConnection();
}

void TQueryFrame::OpenTabConnection() {
  try {
    if (mADOConnection->Connected()) mADOConnection->Close();
    {
      // The wrapper over the tab's own connection opens it, sets the
      // session up and sets the role as an identifier (never pasted into
      // SQL); it hands the connection's events back when it goes.
      const TConnectionParams& p = mConnection;
      TqvConnection connection(p.ConnectionString, p.Timeout, p.ServerType, p.CursorType, p.CursorLocation, p.Login,
                               p.Password, p.Role, p.RolePassword, false, nullptr, false, false,
                               mADOConnection.get());
      connection.Open();
    }
    mADOConnection->OnWillExecute = [this](TADOConnection&, const QString&, const TParameters* aParameters) {
      LogStatus(QStringLiteral("WillExecute"), false, clTeal);
      if (!aParameters) return;
      for (int i = 0; i < aParameters->Count(); ++i) {
        const TParameter& parameter = (*aParameters)[i];
        LogStatus(QStringLiteral("%1 : %2 = %3")
                      .arg(parameter.Name(), FieldTypeName(parameter.DataType()), parameter.Value().toString()),
                  false, clTeal);
      }
    };
    mADOConnection->OnExecuteComplete = [this](TADOConnection&, int aRecords, const EADOError*) {
      LogStatus(QStringLiteral("ExecuteComplete: %1 records affected.").arg(aRecords), false, clGreen);
    };
    mADOConnection->OnInfoMessage = [this](TADOConnection&, const TADOErrors&) {
      LogStatus(QStringLiteral("Connection Info message"), false, clGreen);
    };
  } catch (const std::exception& error) {
    // Red until the next try: a failed open fires no disconnect event.
    if (!mADOConnection->Connected()) SetConnectionIndicator(4);
    LogStatus(ExceptionDisplayText(error), true, clRed);
  }
}

void TQueryFrame::RefreshConnection(bool aLeaveOpen) {
  const TWorkScope work(*this);
  ++mBusy;
  LogStatus(QStringLiteral("Refreshing connection..."), false, clGreen);
  ShowConnectionInfo();
  try {
    ApplyConnection();
    RefillTableListKeepingChoice();
    FBeenPopulated = true;
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Failed to activate this tab's connection ") + ExceptionDisplayText(error),
              false, clRed);
  }
  if (!aLeaveOpen && mADOConnection->Connected()) mADOConnection->Close();
  --mBusy;
}

void TQueryFrame::EditConnectionSettings() {
  TConnectionSettingsForm form(this);
  form.SetParams(mConnection);
  if (RunModal(form) == QDialog::Accepted) mConnection = form.Params();
  RefreshConnection(false);
}

void TQueryFrame::ShowConnectionInfo() {
  ConnectionInfoLbl->SetFullText(
      TqvConnection::ConnectionStringInfo(mConnection.ConnectionString, mConnection.Login));
  // The password never shows, not even in the hint.
  ConnectionInfoLbl->setToolTip(MaskConnectionString(mConnection.ConnectionString));
}

void TQueryFrame::SetConnectionIndicator(int aState) {
  static const struct {
    QColor colour;
    const char* hint;
  } states[] = {{Qt::black, "Disconnected"},
                {QColor(255, 165, 0), "Connecting"},
                {QColor(0, 255, 0), "Connected"},
                {Qt::yellow, "Disconnecting"},
                {Qt::red, "Connection failed"}};
  if (aState < 0 || aState > 4) return;
  ConnectionStatusShp->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 7px;")
                                         .arg(states[aState].colour.name()));
  ConnectionStatusShp->setToolTip(QString::fromLatin1(states[aState].hint));
  ConnectionStatusShp->update();
}

void TQueryFrame::LogStatus(const QString& aText, bool aStamp, const QColor& aColour) {
  const QString prefix = aStamp ? SecondsToTimeStr(QTime::currentTime().msecsSinceStartOfDay() / 1000)
                                : QString();
  if (aColour == clRed) PlayMediaStatus(false);
  bool visible = true;
  if (aColour == clGreen) visible = mFlags->ShowBasicQueryInfo;
  else if (aColour == clTeal) visible = mFlags->ShowQueryDebugInfo;
  else if (aColour == clGray) visible = mFlags->ShowQueryStatsInfo;
  if (visible) {
    // Inserted as plain text: server messages and SQL never become markup.
    QTextCursor cursor(InfoMemo->document());
    cursor.movePosition(QTextCursor::End);
    if (!InfoMemo->document()->isEmpty()) cursor.insertBlock();
    QTextCharFormat format;
    format.setForeground(aColour);
    cursor.insertText(prefix + u' ' + aText, format);
    InfoMemo->verticalScrollBar()->setValue(InfoMemo->verticalScrollBar()->maximum());
  }
  // The window stays painted and scrollable; whatever input the pump lets
  // through meets the busy state and starts no command.
  const TBusyState::TScope pump(*mBusyState, [this] { return Name(); }, false);
  QCoreApplication::processEvents();
}

void TQueryFrame::ClearLog() {
  InfoMemo->clear();
  for (const QString& note : std::as_const(mProjectNotes)) LogStatus(note, true, clFuchsia);
}

void TQueryFrame::SetProjectNotes(const QStringList& aNotes) {
  mProjectNotes = aNotes;
  for (const QString& note : aNotes) LogStatus(note, true, clFuchsia);
}

void TQueryFrame::PlayMediaStatus(bool aSuccess) {
  if (!mFlags->PlayMediaFile) return;
  const TQueryScopeSound* sound = aSuccess ? FSuccessMedia : FFailMedia;
  if (sound) sound->Play();
}

void TQueryFrame::EditCategories() {
  if (IsLocked()) return;
  TQueryCatForm form(this);
  form.SetAvailableCategories(FAvailableCategories ? FAvailableCategories->ToStringList()
                                                   : QStringList());
  form.SetSelectedCategories(FSelectedCategories->ToStringList());
  if (RunModal(form) != QDialog::Accepted) return;
  FSelectedCategories->Clear();
  FSelectedCategories->AddStrings(form.GetSelectedCategories());
}

// ---- the busy state ----

TQueryFrame::TWorkScope::TWorkScope(TQueryFrame& aFrame)
    : mFrame(aFrame), mScope(*aFrame.mBusyState, [&aFrame] { return aFrame.Name(); }, true) {
  ++mFrame.mWorks;
}

TQueryFrame::TWorkScope::~TWorkScope() { --mFrame.mWorks; }

void TQueryFrame::SetBusyState(TBusyState* aState) {
  Q_ASSERT(!Working());
  mBusyState = aState ? aState : mOwnBusyState.get();
}

bool TQueryFrame::RefusedWhileBusy() {
  if (!mBusyState->Busy() && !Busy()) return false;
  Prompts().ShowMessage(TBusyState::RefusalText(mBusyState->Busy() ? mBusyState->Who() : Name()), this);
  return true;
}

void TQueryFrame::RunCommand(const std::function<void()>& aCommand) {
  Guarded(
      [this, &aCommand] {
        if (RefusedWhileBusy()) return;
        const TWorkScope work(*this);
        aCommand();
      },
      this);
}

void TQueryFrame::SetCommandsEnabled(bool aEnabled) {
  if (!aEnabled && !mFocusBeforeWork) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus)) mFocusBeforeWork = focus;
  }
  for (QWidget* control : std::initializer_list<QWidget*>{ExecuteBut, uxDBSummary, CategoriesLbl, TableListPanel,
                                                          Panel2, DBGrid1})
    control->setEnabled(aEnabled);
  // A link keeps its link colour when disabled: plain text greys.
  CategoriesLbl->setText(aEnabled ? LinkText(QStringLiteral("Categories")) : QStringLiteral("Categories"));
  if (aEnabled && mFocusBeforeWork) {
    if (mFocusBeforeWork->isEnabled() && mFocusBeforeWork->isVisible()) mFocusBeforeWork->setFocus();
    mFocusBeforeWork = nullptr;
  }
}
