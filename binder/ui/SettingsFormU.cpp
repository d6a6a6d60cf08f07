/*
 * Builds and runs the settings dialog: five tabs of fields that mirror a TMapperSettings, plus
 * Load, Save copy, Ok and Cancel. EditSettings copies the caller's settings into a working copy,
 * LoadFormFields fills the widgets from it, and the dialog runs modally. Every action that needs
 * current values (Ok, Save copy, the two tests) first calls UnloadFormFields to write the widgets
 * back into that copy. Only an accepted dialog copies the working settings back to the caller, so
 * loads, tests and edits are all dropped on Cancel. The tests build a temporary mapper from the
 * working copy and report through the tests tab's bar.
 */
#include "SettingsFormU.h"

#include "BinderUrls.h"

#include <binder/BinderScopes.h>
#include <binder/Int2NodeMapper.h>
#include <foundation/qvFiles.h>
#include <foundation/qvProgress.h>
#include <platform/adodbgui/ConnectionStringBox.h>
#include <platform/adodbgui/ConnectionStringEditor.h>
#include <platform/folders/Folders.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/StringList.h>

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// The samples put into the URL memos by the links on the External programs tab; each is read when
// its link is clicked.
QString SampleIntersectionURL() { return QStringLiteral("https://maps.example.org/search?q=%s"); }
QString SampleNodeURL() { return QStringLiteral("https://gis.example.org/node/%s"); }
// Built at each call from the user's documents folder, so it follows that folder instead of a
// fixed path.
QString SampleCaseIDURL() {
  return QStringLiteral("file://") + folders::DocumentsFolder() + QStringLiteral("/Images/%s.tif");
}

// Where NodeStreetsTestClick saves its log after every run, under the application data folder.
QString BadNodeStreetsFileName() {
  return GetAppDataDir(QStringLiteral("qvJunctionBinder")) + QStringLiteral("/BadNodeStreets.txt");
}

namespace {

// NewEdit and NewMemo only name the widget; the parent owns it and frees it with the page.
QLineEdit* NewEdit(const QString& aName, QWidget* aParent) {
  auto* edit = new QLineEdit(aParent);
  edit->setObjectName(aName);
  return edit;
}

QPlainTextEdit* NewMemo(const QString& aName, QWidget* aParent) {
  auto* memo = new QPlainTextEdit(aParent);
  memo->setObjectName(aName);
  return memo;
}

// Notes wrap and are plain text, so query notes with quotes, '<' or '%s' show exactly as written
// and are not read as rich text.
QLabel* NewNote(const QString& aText, QWidget* aParent) {
  auto* label = new QLabel(aText, aParent);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Puts the caller's notification handler back when a test ends, also when
// it fails.
class TProgressHandlerGuard {
public:
  // Records whatever handler is set at construction, so it must be built before the test installs
  // its own. A null progress is allowed, and then nothing is saved or restored.
  explicit TProgressHandlerGuard(TqvProgress* aProgress)
      : mProgress(aProgress), mPrevious(aProgress ? aProgress->OnProgressChange() : TqvProgressNotify()) {}
  // Restores the recorded handler even when the test leaves by an exception.
  ~TProgressHandlerGuard() {
    if (mProgress) mProgress->SetOnProgressChange(mPrevious);
  }
  // Copying is deleted so the handler is restored exactly once.
  TProgressHandlerGuard(const TProgressHandlerGuard&) = delete;
  TProgressHandlerGuard& operator=(const TProgressHandlerGuard&) = delete;

private:
  TqvProgress* mProgress;
  TqvProgressNotify mPrevious;
};

// One tab of the Queries page: which stored query it edits, the tab's caption, and the help note
// shown above its SQL.
struct TQueryTabInfo {
  msQueryType Kind;
  const char* Caption;
  const char* Note;
};

// The order of this table is the order of the query tabs. The %s and %d in the notes are help text
// for the user and are never formatted here.
const TQueryTabInfo kQueryTabs[] = {
    {IntCountQuery, "Intersection Counts",
     "The \"Intersection counts\" query must return one row per intersection with the following fields:  "
     "PrimaryStreet, PrimaryStreetId, CrossStreet, CrossStreetId, CrashCount.  The WHERE Clause must include "
     "either \"WHERE (%s)\" or it should include %s as a condition.  For example WHERE (condition=1) and (%s)"},
    {CrashesQuery, "Crashes",
     "The \"Crashes query\" must return one row per crash.  It must return the following fields:  CaseId, "
     "CrashDate, PrimaryStreet, CrossStreet, Dir1, Dir2.  The WHERE clause should include (Street1 = '%s' and "
     "Street2 = '%s' ) or (Street2 = '%s' and Street1 = '%s')"},
    {InsertCrashQuery, "INSERT Crash",
     "The INSERT crash query sets the node and streets values when no record yet exists.  It should look "
     "something like:  INSERT INTO Crashes (NodeId, Street1,Street2) VALUES(\"%s\",%d,%d) WHERE CaseId = '%s'."},
    {UpdateCrashQuery, "UPDATE crash",
     "The UPDATE crash query sets the node and streets values.  It should look something like:  UPDATE Crashes "
     "SET NodeId = %d, Street1=%d, Street2=%d WHERE CaseId = '%s'."},
    {LookupStreetIdQuery, "Lookup Street ID",
     "The lookup street id query finds a street id from the street name.  It should look something like: "
     "SELECT StreetID FROM Streets WHERE StreetName = '%s'."},
    {NodesQuery, "Nodes",
     "The \"Nodes query\" must return one row per node.   It must include the following fields: NodeID, "
     "NodeName."},
    {ExportNodeIdsQuery, "Export",
     "The EXPORT query selects the case id, node id and street names.  It should look something like:  SELECT "
     "CaseId, NodeId, Street1, Street2 FROM Crashes "},
};

}  // namespace

// The tabs are added in the order their builders run; each builder stores its widgets in members
// that LoadFormFields and UnloadFormFields use later. Ok is the default button, so Enter in a
// field presses it.
TSettingsForm::TSettingsForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(QStringLiteral("Settings"));
  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("PageControl"));
  pages->addTab(BuildGeneralTab(), QStringLiteral("General Settings"));
  pages->addTab(BuildQueriesTab(), QStringLiteral("Queries"));
  pages->addTab(BuildDuplicateStreetsTab(), QStringLiteral("Duplicate streets"));
  pages->addTab(BuildExternalProgramsTab(), QStringLiteral("External programs"));
  pages->addTab(BuildTestsTab(), QStringLiteral("Settings Tests"));

  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBut"));
  auto* load = new QPushButton(QStringLiteral("Load"), this);
  load->setObjectName(QStringLiteral("LoadBut"));
  auto* saveCopy = new QPushButton(QStringLiteral("Save copy"), this);
  saveCopy->setObjectName(QStringLiteral("SaveCopyBut"));
  ResetAllDataChk = new QCheckBox(QStringLiteral("Clear all cache data"), this);
  ResetAllDataChk->setObjectName(QStringLiteral("ResetAllDataChk"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(ResetAllDataChk);
  bottom->addStretch();
  bottom->addWidget(load);
  bottom->addWidget(saveCopy);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  layout->addLayout(bottom);
  resize(760, 560);

  // Ok, Load, Save copy and the tests run through Guarded with this dialog. Cancel rejects
  // directly, so EditSettings drops the working copy.
  connect(ok, &QPushButton::clicked, this, [this] { Guarded([this] { OkClick(); }, this); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(load, &QPushButton::clicked, this, [this] { Guarded([this] { LoadClick(); }, this); });
  connect(saveCopy, &QPushButton::clicked, this, [this] { Guarded([this] { SaveCopyClick(); }, this); });
}

void TSettingsForm::OkClick() {
  // Enter in any field presses Ok: a reload of every list from the
  // database (minutes on a county) starts only on a deliberate Yes.
  if (ResetAllDataChk->isChecked() &&
      Prompts().MessageDlg(QStringLiteral("\"Clear all cache data\" is ticked: the nodes and intersections will be "
                                          "read again from the database, which can take a long time.  Reload "
                                          "them now?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo, mbNo, this) != mrYes)
    return;
  // Accepting lets EditSettings unload the fields and copy them to the caller; with the box
  // ticked, that copy has FullReset set.
  accept();
}

// The general page: the config file label, the nodes-only box and four labelled text fields.
QWidget* TSettingsForm::BuildGeneralTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Current configuration file:"), page));
  ConfigFNLbl = new QLabel(page);
  ConfigFNLbl->setObjectName(QStringLiteral("ConfigFNLbl"));
  ConfigFNLbl->setTextFormat(Qt::PlainText);
  layout->addWidget(ConfigFNLbl);
  uxNodesOnly = new QCheckBox(QStringLiteral("Process nodes only - do not attempt to set street names"), page);
  uxNodesOnly->setObjectName(QStringLiteral("uxNodesOnly"));
  layout->addWidget(uxNodesOnly);
  // edits and names are parallel arrays: entry i of one pairs with entry i of the other, so a new
  // field needs a row in both at the same index.
  const std::pair<const char*, QLineEdit**> edits[] = {
      {"Street suffixes (comma-delimited list of suffixes that should be ignored in the matching process):",
       &StreetSuffixesEd},
      {"Node street delimiter.  (character used between street names within the node name )",
       &NodeStreetDelimiterEd},
      {"Node is Null condition (i.e. Node is null):", &NodeIsNullCondEd},
      {"Node Not Null condition (i.e. Node IS NOT NULLl):", &NodeIsNotNullCondEd},
  };
  const char* names[] = {"StreetSuffixesEd", "NodeStreetDelimiterEd", "NodeIsNullCondEd", "NodeIsNotNullCondEd"};
  for (size_t i = 0; i < std::size(edits); ++i) {
    layout->addWidget(NewNote(QString::fromUtf8(edits[i].first), page));
    *edits[i].second = NewEdit(QString::fromUtf8(names[i]), page);
    layout->addWidget(*edits[i].second);
  }
  layout->addStretch();
  return page;
}

// Adds connection string, login and password rows to aForm and returns the three edits. aPrefix
// keeps each group's object names apart; for example, a prefix P gives PConnectionEd, PLoginEd and
// PPasswordEd.
TSettingsForm::TConnectionEdits TSettingsForm::BuildConnectionEdits(const QString& aPrefix, QWidget* aParent,
                                                                    QFormLayout* aForm) {
  TConnectionEdits edits;
  edits.ConnectionString = NewEdit(aPrefix + QStringLiteral("ConnectionEd"), aParent);
  auto* editor = new QPushButton(QStringLiteral("..."), aParent);
  editor->setObjectName(aPrefix + QStringLiteral("ConnectionBut"));
  editor->setToolTip(QStringLiteral("Build the connection string"));
  auto* row = new QHBoxLayout;
  row->addWidget(edits.ConnectionString, 1);
  row->addWidget(editor);
  edits.Login = NewEdit(aPrefix + QStringLiteral("LoginEd"), aParent);
  edits.Password = NewEdit(aPrefix + QStringLiteral("PasswordEd"), aParent);
  edits.Password->setEchoMode(QLineEdit::Password);
  aForm->addRow(QStringLiteral("Connection string:"), row);
  aForm->addRow(QStringLiteral("Login:"), edits.Login);
  aForm->addRow(QStringLiteral("Password:"), edits.Password);
  // The lambda copies edits, which holds only widget pointers, so it stays valid after this
  // returns. It reads the login and password at click time, and it changes the box only when the
  // editor returns true.
  connect(editor, &QPushButton::clicked, this, [this, edits] {
    Guarded(
        [this, edits] {
          QString text = ConnectionStringBoxText(*edits.ConnectionString);
          if (EditConnectionString(text, this, edits.Login->text(), edits.Password->text()))
            SetConnectionStringBox(*edits.ConnectionString, text);
        },
        this);
  });
  return edits;
}

// One query tab: the note, an SQL memo that takes the spare height, then the connection rows. Its
// widgets are stored in mQueryTabs at the query's kind, which is how the load, unload and
// replicate code finds them.
QWidget* TSettingsForm::BuildQueryTab(msQueryType aKind, const QString& aNote) {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(NewNote(aNote, page));
  const QString prefix = msQueryNames.at(static_cast<size_t>(aKind));
  TQueryTab& tab = mQueryTabs.at(static_cast<size_t>(aKind));
  tab.SQL = NewMemo(prefix + QStringLiteral("SQLMemo"), page);
  layout->addWidget(tab.SQL, 1);
  auto* form = new QFormLayout;
  tab.Connection = BuildConnectionEdits(prefix, page, form);
  layout->addLayout(form);
  // Only the intersection counts tab gets Replicate, because ReplicateClick copies from that tab.
  if (aKind == IntCountQuery) {
    auto* replicate = new QPushButton(QStringLiteral("Replicate"), page);
    replicate->setObjectName(QStringLiteral("ReplicateBut"));
    replicate->setToolTip(QStringLiteral(
        "Click here to replicate these connection settings all all empty connection settings in this dialog"));
    layout->addWidget(replicate, 0, Qt::AlignRight);
    connect(replicate, &QPushButton::clicked, this, [this] { Guarded([this] { ReplicateClick(); }, this); });
  }
  return page;
}

QWidget* TSettingsForm::BuildQueriesTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Queries used by the mapper:"), page));
  auto* tabs = new QTabWidget(page);
  tabs->setObjectName(QStringLiteral("QueriesPageControl"));
  for (const TQueryTabInfo& info : kQueryTabs)
    tabs->addTab(BuildQueryTab(info.Kind, QString::fromUtf8(info.Note)), QString::fromUtf8(info.Caption));
  layout->addWidget(tabs, 1);
  return page;
}

// The duplicate streets connection is kept in mDuplicateConnection, apart from the query tabs, and
// maps to DuplicateStreetsSettings rather than to any query.
QWidget* TSettingsForm::BuildDuplicateStreetsTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Connection string and login:"), page));
  auto* connection = new QFormLayout;
  mDuplicateConnection = BuildConnectionEdits(QStringLiteral("DuplicateStreets"), page, connection);
  layout->addLayout(connection);
  layout->addWidget(new QLabel(QStringLiteral("Streets table:"), page));
  auto* streets = new QFormLayout;
  StreetsTableEd = NewEdit(QStringLiteral("StreetsTableEd"), page);
  StreetsIDFieldEd = NewEdit(QStringLiteral("StreetsIDFieldEd"), page);
  StreetsNameFieldEd = NewEdit(QStringLiteral("StreetsNameFieldEd"), page);
  streets->addRow(QStringLiteral("Table name:"), StreetsTableEd);
  streets->addRow(QStringLiteral("ID field:"), StreetsIDFieldEd);
  streets->addRow(QStringLiteral("Name field:"), StreetsNameFieldEd);
  layout->addLayout(streets);
  layout->addWidget(new QLabel(QStringLiteral("Crashes table:"), page));
  auto* crashes = new QFormLayout;
  CrashesTableEd = NewEdit(QStringLiteral("CrashesTableEd"), page);
  CrashesPrimaryFieldEd = NewEdit(QStringLiteral("CrashesPrimaryFieldEd"), page);
  CrashesCrossFieldEd = NewEdit(QStringLiteral("CrashesCrossFieldEd"), page);
  crashes->addRow(QStringLiteral("Table name:"), CrashesTableEd);
  crashes->addRow(QStringLiteral("Primary street field:"), CrashesPrimaryFieldEd);
  crashes->addRow(QStringLiteral("Cross street field:"), CrashesCrossFieldEd);
  layout->addLayout(crashes);
  layout->addStretch();
  return page;
}

// Three blocks, each a caption, a sample link and a memo; the table fills the memo members through
// their addresses.
QWidget* TSettingsForm::BuildExternalProgramsTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  struct TUrlRow {
    const char* Caption;
    const char* Link;
    const char* Name;
    QPlainTextEdit** Memo;
    QString (*Sample)();
  };
  const TUrlRow rows[] = {
      {"Search intersection url:", "Insert sample URL", "SearchIntersectionURL", &SearchIntersectionURLMemo,
       &SampleIntersectionURL},
      {"Search node url:", "Insert sample url", "SearchNodeURL", &SearchNodeURLMemo, &SampleNodeURL},
      {"Search case ID url:", "Insert sample url", "SearchCaseIDURL", &SearchCaseIDURLMemo, &SampleCaseIDURL},
  };
  for (const TUrlRow& row : rows) {
    const QString name = QString::fromUtf8(row.Name);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QString::fromUtf8(row.Caption), page));
    head->addStretch();
    auto* link = new QToolButton(page);
    link->setObjectName(name + QStringLiteral("SampleLink"));
    link->setText(QString::fromUtf8(row.Link));
    link->setAutoRaise(true);
    head->addWidget(link);
    layout->addLayout(head);
    QPlainTextEdit* memo = NewMemo(name + QStringLiteral("Memo"), page);
    memo->setMaximumHeight(70);
    *row.Memo = memo;
    layout->addWidget(memo);
    // The function pointer is copied out because row is local to the loop. The link then replaces
    // the memo's whole text with the sample.
    auto* sample = row.Sample;
    connect(link, &QToolButton::clicked, this, [memo, sample] { memo->setPlainText(sample()); });
  }
  layout->addStretch();
  return page;
}

// The bar runs from 0 to 100, which matches the rounded percentage that ShowTestProgress writes to
// it.
QWidget* TSettingsForm::BuildTestsTab() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* overall = new QPushButton(QStringLiteral("Overall settings test"), page);
  overall->setObjectName(QStringLiteral("OverallTestBut"));
  overall->setToolTip(QStringLiteral("Attempts to use all settings and queries.  Reports any errors."));
  auto* nodeStreets = new QPushButton(QStringLiteral("Node street names test"), page);
  nodeStreets->setObjectName(QStringLiteral("NodeStreetsTestBut"));
  nodeStreets->setToolTip(QStringLiteral(
      "Parses node names using node street delimiter and attempts to find a street id for each street in the "
      "node name.   Uses  lookup street Id Query."));
  TestProgressBar = new QProgressBar(page);
  TestProgressBar->setObjectName(QStringLiteral("TestProgressBar"));
  TestProgressBar->setRange(0, 100);
  TestProgressBar->setValue(0);
  layout->addWidget(overall, 0, Qt::AlignLeft);
  layout->addWidget(nodeStreets, 0, Qt::AlignLeft);
  layout->addWidget(TestProgressBar);
  layout->addStretch();
  connect(overall, &QPushButton::clicked, this, [this] { Guarded([this] { OverallTestClick(); }, this); });
  connect(nodeStreets, &QPushButton::clicked, this, [this] { Guarded([this] { NodeStreetsTestClick(); }, this); });
  return page;
}

// Keeps a pointer to the caller's settings only while the dialog runs and clears it afterwards.
// All editing works on mMapperSettings, and aMapperSettings changes only when the result is
// Accepted. The result is returned so the caller can tell Ok from Cancel.
int TSettingsForm::EditSettings(const QString& aFileName, TMapperSettings& aMapperSettings, TqvProgress* aProgress) {
  mOriginalSettings = &aMapperSettings;
  mProgress = aProgress;
  mMapperSettings.CopyFrom(aMapperSettings);
  LoadFormFields();
  ConfigFNLbl->setText(aFileName);
  const int result = RunModal(*this);
  if (result == QDialog::Accepted) {
    UnloadFormFields();
    aMapperSettings.CopyFrom(mMapperSettings);
  }
  mOriginalSettings = nullptr;
  return result;
}

// Fills every widget from the working copy, not from the caller's settings, so LoadClick can reuse
// it after a file replaces that copy.
void TSettingsForm::LoadFormFields() {
  const TMapperSettings& settings = mMapperSettings;
  uxNodesOnly->setChecked(settings.NodesOnly);
  ResetAllDataChk->setChecked(settings.FullReset);
  NodeStreetDelimiterEd->setText(settings.NodeStreetDelimiter);
  NodeIsNullCondEd->setText(settings.NodeIsNullCond);
  NodeIsNotNullCondEd->setText(settings.NodeIsNotNullCond);
  SearchIntersectionURLMemo->setPlainText(settings.SearchIntersectionURL);
  SearchNodeURLMemo->setPlainText(settings.SearchNodeURL);
  SearchCaseIDURLMemo->setPlainText(settings.SearchCaseIDURL);
  TStringList suffixes;
  suffixes.Assign(settings.StreetSuffixes());
  // Suffixes show as one comma-separated line, with an item quoted in double quotes when it needs
  // it; UnloadFormFields parses the line back with the same delimiter and quote.
  suffixes.SetDelimiter(u',');
  suffixes.SetQuoteChar(u'"');
  StreetSuffixesEd->setText(suffixes.DelimitedText());
  for (int kind = 0; kind < msStoredQueryCount; ++kind) {
    const TQuerySettings& query = settings.Queries(static_cast<msQueryType>(kind));
    TQueryTab& tab = mQueryTabs.at(static_cast<size_t>(kind));
    // SQL lines are joined with newlines, and UnloadFormFields splits them on the same character.
    tab.SQL->setPlainText(query.SQL().ToStringList().join(u'\n'));
    SetConnectionStringBox(*tab.Connection.ConnectionString, query.ConnectionString());
    tab.Connection.Login->setText(query.Login());
    tab.Connection.Password->setText(query.Password());
  }
  const TDuplicateStreetsSettings& duplicates = settings.DuplicateStreetsSettings();
  SetConnectionStringBox(*mDuplicateConnection.ConnectionString, duplicates.ConnectionString());
  mDuplicateConnection.Login->setText(duplicates.Login());
  mDuplicateConnection.Password->setText(duplicates.Password());
  StreetsTableEd->setText(duplicates.StreetsTableName());
  StreetsIDFieldEd->setText(duplicates.StreetsIDField());
  StreetsNameFieldEd->setText(duplicates.StreetsNameField());
  CrashesTableEd->setText(duplicates.CrashesTableName());
  CrashesPrimaryFieldEd->setText(duplicates.CrashesPrimaryField());
  CrashesCrossFieldEd->setText(duplicates.CrashesCrossField());
}

// The reverse of LoadFormFields: it overwrites the working copy from the widgets. The lists are
// cleared first, so suffixes and SQL lines removed in the dialog do not linger.
void TSettingsForm::UnloadFormFields() {
  TMapperSettings& settings = mMapperSettings;
  settings.NodesOnly = uxNodesOnly->isChecked();
  settings.FullReset = ResetAllDataChk->isChecked();
  settings.NodeStreetDelimiter = NodeStreetDelimiterEd->text();
  settings.NodeIsNullCond = NodeIsNullCondEd->text();
  settings.NodeIsNotNullCond = NodeIsNotNullCondEd->text();
  settings.SearchIntersectionURL = SearchIntersectionURLMemo->toPlainText();
  settings.SearchNodeURL = SearchNodeURLMemo->toPlainText();
  settings.SearchCaseIDURL = SearchCaseIDURLMemo->toPlainText();
  TStringList suffixes;
  // Delimiter and quote are set before the text is parsed, because the parse uses them.
  suffixes.SetDelimiter(u',');
  suffixes.SetQuoteChar(u'"');
  suffixes.SetDelimitedText(StreetSuffixesEd->text());
  settings.StreetSuffixes().Clear();
  settings.StreetSuffixes().AddStrings(suffixes);
  for (int kind = 0; kind < msStoredQueryCount; ++kind) {
    TQuerySettings& query = settings.Queries(static_cast<msQueryType>(kind));
    const TQueryTab& tab = mQueryTabs.at(static_cast<size_t>(kind));
    query.SQL().Clear();
    const QString sql = tab.SQL->toPlainText();
    // An empty memo leaves the SQL empty; splitting an empty string would give one empty line.
    if (!sql.isEmpty()) query.SQL().AddStrings(sql.split(u'\n'));
    query.SetConnectionString(ConnectionStringBoxText(*tab.Connection.ConnectionString));
    query.SetLogin(tab.Connection.Login->text());
    query.SetPassword(tab.Connection.Password->text());
  }
  TDuplicateStreetsSettings& duplicates = settings.DuplicateStreetsSettings();
  duplicates.SetConnectionString(ConnectionStringBoxText(*mDuplicateConnection.ConnectionString));
  duplicates.SetLogin(mDuplicateConnection.Login->text());
  duplicates.SetPassword(mDuplicateConnection.Password->text());
  duplicates.SetStreetsTableName(StreetsTableEd->text());
  duplicates.SetStreetsIDField(StreetsIDFieldEd->text());
  duplicates.SetStreetsNameField(StreetsNameFieldEd->text());
  duplicates.SetCrashesTableName(CrashesTableEd->text());
  duplicates.SetCrashesPrimaryField(CrashesPrimaryFieldEd->text());
  duplicates.SetCrashesCrossField(CrashesCrossFieldEd->text());
}

// Copies the intersection counts tab's connection string, login and password into each listed
// query tab whose connection box is empty. A tab that already has a string also keeps its login
// and password. Only the widgets change; the working copy is updated later by UnloadFormFields.
void TSettingsForm::ReplicateClick() {
  const TConnectionEdits& source = mQueryTabs.at(IntCountQuery).Connection;
  for (msQueryType kind : {NodesQuery, CrashesQuery, InsertCrashQuery, UpdateCrashQuery, LookupStreetIdQuery}) {
    const TConnectionEdits& target = mQueryTabs.at(static_cast<size_t>(kind)).Connection;
    if (!target.ConnectionString->text().isEmpty()) continue;
    SetConnectionStringBox(*target.ConnectionString, ConnectionStringBoxText(*source.ConnectionString));
    target.Login->setText(source.Login->text());
    target.Password->setText(source.Password->text());
  }
}

// An empty name means the file dialog was cancelled. The file replaces the working copy only, and
// the caller's settings change only if Ok follows.
void TSettingsForm::LoadClick() {
  const QString file = Prompts().OpenFileName(QStringLiteral("Load configuration"), QString(),
                                              QStringLiteral("XML Files (*.xml);;All files (*)"), this);
  if (file.isEmpty()) return;
  mMapperSettings.LoadFromXML(file);
  LoadFormFields();
  Prompts().ShowMessage(QStringLiteral("Loaded settings from ") + file, this);
}

// Unloads the fields first, so the saved copy includes edits not yet accepted; those edits also
// stay in the working copy.
void TSettingsForm::SaveCopyClick() {
  const QString file =
      Prompts().SaveFileName(QStringLiteral("Save copy of config"), QStringLiteral("untitled.xml"),
                             QStringLiteral("xml"), QStringLiteral("XML documents (*.xml);;All documents (*)"), this);
  if (file.isEmpty()) return;
  UnloadFormFields();
  mMapperSettings.SaveToXML(file);
  Prompts().ShowMessage(QStringLiteral("Copy of configuration saved to ") + file +
                            QStringLiteral("\nIts passwords are protected for the current user: only this user "
                                           "on this machine can use them."),
                        this);
}

// Rounds to a whole percent and skips unchanged values: 49.6 and then 50.4 both give 50, and only
// the first one touches the bar. repaint draws at once instead of scheduling a paint.
void TSettingsForm::ShowTestProgress(TqvProgress* aProgress) {
  const int percent = static_cast<int>(std::lround(aProgress->PercentDone()));
  if (percent == TestProgressBar->value()) return;
  TestProgressBar->setValue(percent);
  TestProgressBar->repaint();
}

// The guard is declared before the status, so it is destroyed after it and restores the caller's
// handler last. The test runs on a temporary mapper built from the current fields, not on the main
// window's engine.
void TSettingsForm::OverallTestClick() {
  TqvProgress* progress = mProgress;
  TProgressHandlerGuard handler(progress);
  // Without a progress object no handler is installed, and the bar does not move.
  if (progress) {
    progress->SetOnProgressChange([this](TqvProgress* aProgress) { ShowTestProgress(aProgress); });
  }
  const int2node::TProgressStatus status(progress, QStringLiteral("Testing..."));
  UnloadFormFields();
  TInt2NodeMapper mapper(mMapperSettings);
  QStringList log;
  QStringList failures;
  // failures is filled separately from log, so the failures can lead the error message.
  const bool ok = mapper.TestGeneralSettings(log, progress, &failures);
  const QString report = log.join(u'\n');
  if (ok) {
    Prompts().MessageDlg(QStringLiteral("Test completed with no errors:\n") + report, TMsgDlgType::mtInformation,
                         mbOK, this);
  } else {
    // The box shows a message's first lines only: the failures, each named
    // by its query, go before the report of every step.
    Prompts().MessageDlg(QStringLiteral("Test failed with errors: \n") + failures.join(u'\n') +
                             QStringLiteral("\n\nEvery step:\n") + report,
                         TMsgDlgType::mtError, mbOK, this);
  }
}

// Uses the same handler swap as the overall test, with a 0 to 0 range over the node walk. Whatever
// the result, every log line is saved to BadNodeStreetsFileName and the file is opened, so the
// full list is there even when the message shows only part of it.
void TSettingsForm::NodeStreetsTestClick() {
  TqvProgress* progress = mProgress;
  TProgressHandlerGuard handler(progress);
  if (progress) {
    progress->SetOnProgressChange([this](TqvProgress* aProgress) { ShowTestProgress(aProgress); });
  }
  const int2node::TProgressRange range(progress, QStringLiteral("iterating nodes"), 0, 0);
  UnloadFormFields();
  TInt2NodeMapper mapper(mMapperSettings);
  QStringList log;
  bool cancelled = false;
  const bool ok = mapper.TestNodeStreets(log, progress, cancelled);
  const QString file = BadNodeStreetsFileName();
  if (ok) {
    Prompts().MessageDlg(QStringLiteral("Test completed with no errors:"), TMsgDlgType::mtInformation, mbOK, this);
  } else {
    // The errors themselves, as many as a message holds; the file has all.
    constexpr int kShown = 20;
    // For example, with 25 lines the first 20 are shown, followed by a line saying 5 more are in
    // the file; with 20 or fewer there is no such line.
    QStringList shown = log.mid(0, kShown);
    if (log.size() > kShown)
      shown << QStringLiteral("... and %1 more, listed in \"%2\"").arg(log.size() - kShown).arg(file);
    Prompts().MessageDlg(QStringLiteral("Test failed with errors: \n") + shown.join(u'\n'), TMsgDlgType::mtError,
                         mbOK, this);
  }
  TStringList report;
  report.AddStrings(log);
  report.SaveToFile(file);
  OpenWrittenFile(file, this);
}
