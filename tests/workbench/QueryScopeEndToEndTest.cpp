/*
 * End-to-end tests of the main window on the SQLite demo. Most tests build the demo folder with
 * the make-demo script, point QVPRISM_DOCUMENTS and QVPRISM_COMMON_APPDATA at it, and start the
 * form on the project found there; one test writes its own project file instead. Each test then
 * drives the active query tab through its widgets, largely by real clicks and keys: connecting,
 * browsing tables and fields, running with the stored :street value, exporting, documenting and
 * applying templates. Prompts are scripted through mPrompts, and files the program would open go
 * to a TOpenRecorder. Setting QV_SCREENSHOT_DIR also saves pictures of the window.
 */
#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <workbench/QueryScopeProject.h>

#include <platform/adodb/Connection.h>
#include <platform/folders/Folders.h>
#include "OpenRecorder.h"
#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// The demo as scripts/run makes it (workbench/sample/make-demo), opened by
// the workbench the way scripts/run starts it.
class QueryScopeEndToEndTest : public WorkbenchTest {
protected:
  // Runs make-demo with bash into a new folder, which makes the demo database, project and common
  // files. The script prints the project file's path, checked against the documents layout the
  // window expects. A failed check is recorded, but the folder is still returned.
  QString MakeDemo() {
    const QString folder = testenv::NewFolder(u"demo"_s);
    QProcess process;
    // The script's error output goes straight to the test's own, while standard output stays
    // readable for the path check.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(u"bash"_s, {testenv::SourceDir() + u"/workbench/sample/make-demo"_s, folder});
    // Waits up to 60 seconds for the script.
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed(),
              folder + u"/documents/QvQueryScopeProjects/"_s + folders::UserName() + u"/QueryScope.qsas"_s);
    return folder;
  }
};

TEST_F(QueryScopeEndToEndTest, OpensTheDemoProject) {
  // The ODBC drivers must be installed before the SQLite3 connection string can open.
  odbctest::InstallDrivers();
  const QString demo = MakeDemo();
  testenv::ScopedEnv documents("QVPRISM_DOCUMENTS", demo + u"/documents"_s);
  testenv::ScopedEnv common("QVPRISM_COMMON_APPDATA", demo + u"/common"_s);
  TQueryScopeMainForm& form = StartForm();
  // The demo opens without a single prompt.
  EXPECT_TRUE(mPrompts.Shown().empty()) << mPrompts.Texts().join(u'|').toStdString();
  ASSERT_EQ(form.QueryFrameCount(), 1);
  TQueryFrame* tab = form.ActiveQueryFrame();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Name(), u"Crashes on a street"_s);
  // 21 is the server type the demo project gives its SQLite file.
  EXPECT_EQ(tab->Connection().ServerType, 21);
  EXPECT_EQ(tab->Connection().ConnectionString, u"Driver={SQLite3};Database="_s + demo + u"/crashes.db"_s);
  EXPECT_TRUE(tab->SqlLines().join(u'\n').contains(u":street"_s));
  // The stored parameter line is "name=value;type".
  EXPECT_EQ(tab->Parameters().ToStringList(), QStringList{u"street=Main;string"_s});
  EXPECT_EQ(form.ScratchPadRE->toPlainText(), u"Demo project: the sample county's crashes in an SQLite file."_s);

  // A developer's look at the window: QV_SCREENSHOT_DIR=/tmp ctest -R EndToEnd.
  const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
  // The window is shown at a fixed size only for screenshots. The assertions below do not need it
  // shown.
  if (!shots.isEmpty()) {
    form.resize(1280, 800);
    form.show();
    // Processing events lets the shown window lay out and paint before it is grabbed.
    QCoreApplication::processEvents();
    form.grab().save(shots + u"/qvQueryScope-main.png"_s);
  }

  // The tab's connection opens the demo database.
  tab->ApplyConnection();
  // The log is printed when the connect fails. The connection is closed again so the browse below
  // starts from a closed connection.
  EXPECT_TRUE(tab->ADOConnection().Connected()) << tab->InfoMemo->toPlainText().toStdString();
  tab->ADOConnection().Close();

  // Browse, then run the :street query with the stored value offered.
  tab->RefreshConnection(false);
  // The refresh filled the table list from the demo database.
  EXPECT_GT(tab->TablesLB->count(), 0);
  QString offered;
  // Records what the form offers and accepts it unchanged, so the run binds the stored Main.
  AnswerForm([&offered](QDialog& aForm) {
    offered = aForm.findChild<QPlainTextEdit*>(u"ParamMemo"_s)->toPlainText();
    return int(QDialog::Accepted);
  });
  tab->ExecuteBut->click();
  const QString log = tab->InfoMemo->toPlainText();
  // Trimmed so a line break at the end of the memo does not matter.
  EXPECT_EQ(offered.trimmed(), u"street=Main;string"_s);
  EXPECT_TRUE(log.contains(u" Done - success (TRANSACTIONS DISABLED)"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Returned: "_s));
  // Visibility is judged relative to the tab, because the form itself may not be shown.
  EXPECT_TRUE(tab->DBGridPanel->isVisibleTo(tab));
  EXPECT_GT(tab->DBGrid1->model()->rowCount(), 0);
  // SQLite keeps the column name's case, unlike the PostgreSQL run's lower-case header.
  EXPECT_EQ(tab->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), u"CaseNumber"_s);
  if (!shots.isEmpty()) form.grab().save(shots + u"/qvQueryScope-result.png"_s);

  // Export the result and document a table; the files open in the
  // desktop's viewer (recorded here, nothing starts).
  {
    // The recorder lives only in this block, so the recording covers just the export and
    // documentation commands.
    TOpenRecorder recorder;
    QStringList& opened = recorder.Opened;
    // This export writes a CSV file and opens it; the opened path is read back.
    form.findChild<QAction*>(u"ExporttoExcel1"_s)->trigger();
  ASSERT_EQ(opened.size(), 1) << mPrompts.Texts().join(u'|').toStdString();
  const QString csv = QString::fromUtf8(ReadBytes(opened.first()));
  EXPECT_TRUE(csv.startsWith(u"\"CaseNumber\","_s)) << csv.left(200).toStdString();
  // One CRLF-ended line per grid row plus the header line. The message says the export re-runs the
  // query with the stored :street, so its rows match the grid's.
  EXPECT_EQ(csv.count(u"\r\n"_s) - 1, tab->DBGrid1->model()->rowCount()) << "the re-run takes the stored :street";
  // The last prompt reports the finished export.
  EXPECT_TRUE(mPrompts.Texts().last().startsWith(u"Done exporting "_s));
  // The commands that ask for a file: the name chosen is written.
  const QString chosen = testenv::NewFolder(u"chosen"_s);
  // The file dialog with this title is answered with output.csv in a fresh folder.
  mPrompts.Add({u"Select file to export query to:"_s, mrNone, chosen + u"/output.csv"_s});
  form.findChild<QAction*>(u"Export2"_s)->trigger();
  // The export to a chosen file writes exactly the bytes of the recorded export.
  EXPECT_EQ(ReadBytes(chosen + u"/output.csv"_s), csv.toUtf8());
  // The next file dialog, scripted with an empty title, is answered with result.xml.
  mPrompts.Add({QString(), mrNone, chosen + u"/result.xml"_s});
  form.findChild<QAction*>(u"ExportMSXML1"_s)->trigger();
  // The XML export writes a rowset with an rs:data section.
  EXPECT_TRUE(ReadBytes(chosen + u"/result.xml"_s).contains("<rs:data>"));
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
  // Files the user named are written but not opened, so the count stays at one.
  EXPECT_EQ(opened.size(), 1) << "a file the user names is not opened";
  tab->TablesLB->clearSelection();
  // The first table in the list is documented. Its name is HTML-escaped in the page, so the
  // expectation escapes it too.
  tab->TablesLB->item(0)->setSelected(true);
  tab->TablesPopup->findChild<QAction*>(u"Documentcontent1"_s)->trigger();
  ASSERT_EQ(opened.size(), 2);
  const QString page = QString::fromUtf8(ReadBytes(opened.last()));
  EXPECT_TRUE(page.contains(u"Table: <b>"_s + tab->TablesLB->item(0)->text().toHtmlEscaped() + u"</b> "_s))
      << page.left(400).toStdString();
  EXPECT_FALSE(page.contains(u"Error processing"_s));
  }

  // Made once: a second run keeps the user's changes.
  tab->SetName(u"Renamed"_s);
  // Closing the form must keep the rename, so the reopened window can show it.
  CloseForm();
  // make-demo runs again while the documents folder set above still applies. The reopened tab must
  // keep the user's name.
  MakeDemo();
  TQueryScopeMainForm& again = StartForm();
  EXPECT_EQ(again.ActiveQueryFrame()->Name(), u"Renamed"_s);
}

// The schema browser follows the user: a table clicked in the list or
// chosen in the box lists its own fields (the field templates then name
// them with their table), typing a prefix narrows the tables, and "Prefix"
// and "Tables only" refresh the list. Everything by clicks and keys on the
// shown window.
TEST_F(QueryScopeEndToEndTest, TheSchemaBrowserFollowsClicksAndTyping) {
  odbctest::InstallDrivers();
  const QString demo = MakeDemo();
  testenv::ScopedEnv documents("QVPRISM_DOCUMENTS", demo + u"/documents"_s);
  testenv::ScopedEnv common("QVPRISM_COMMON_APPDATA", demo + u"/common"_s);
  TQueryScopeMainForm& form = StartForm();
  // The window is shown at a fixed size so QTest clicks land on real item rectangles.
  form.resize(1280, 800);
  form.show();
  QCoreApplication::processEvents();
  TQueryFrame* tab = form.ActiveQueryFrame();
  ASSERT_NE(tab, nullptr);
  // The "Refresh" button fills the table list and the field list.
  form.findChild<QToolButton*>(u"ToolButton8"_s)->click();  // "Refresh"
  auto entries = [](QListWidget* aList) {
    QStringList names;
    for (int i = 0; i < aList->count(); ++i) names.append(aList->item(i)->text());
    return names;
  };
  // Tables are listed in name order; crash_list is the entry that "Tables only" removes.
  ASSERT_EQ(entries(tab->TablesLB), (QStringList{u"crash_list"_s, u"crashes"_s, u"lookups"_s, u"streets"_s}));
  // With no table clicked yet, the field list shows the first table's fields.
  EXPECT_TRUE(entries(tab->FieldsLB).contains(u"SeverityText"_s)) << "crash_list's fields first";
  // Scrolls the item into view before clicking its centre, because an item outside the viewport
  // would not get the click. An ASSERT in this lambda leaves only the lambda, and the test goes
  // on.
  auto click = [](QListWidget* aList, const QString& aName) {
    const QList<QListWidgetItem*> items = aList->findItems(aName, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << aName.toStdString();
    aList->scrollToItem(items.first());
    QTest::mouseClick(aList->viewport(), Qt::LeftButton, {}, aList->visualItemRect(items.first()).center());
  };

  click(tab->TablesLB, u"streets"_s);
  // Clicking a table in the list also moves the table box to it.
  EXPECT_EQ(tab->TablesCB->currentText(), u"streets"_s);
  QStringList fields = entries(tab->FieldsLB);
  EXPECT_TRUE(fields.contains(u"StreetName"_s)) << fields.join(u',').toStdString();
  EXPECT_FALSE(fields.contains(u"SeverityText"_s));
  // Reading the fields opened the connection; it was closed again afterwards.
  EXPECT_FALSE(tab->ADOConnection().Connected()) << "closed again as found";
  // A field template names the fields with the table they belong to.
  click(tab->FieldsLB, u"StreetName"_s);
  // The template selection carries the selected fields together with the table they came from.
  const TTemplateSelection selection = tab->TemplateSelection();
  EXPECT_EQ(selection.FieldsTable, u"streets"_s);
  ASSERT_EQ(selection.Fields.size(), 1u);
  EXPECT_EQ(selection.Fields[0].Name, u"StreetName"_s);

  // The table box, by keyboard: the entry before "streets".
  tab->TablesCB->setFocus();
  // Up arrow in the box moves to the entry before streets.
  QTest::keyClick(tab->TablesCB, Qt::Key_Up);
  EXPECT_EQ(tab->TablesCB->currentText(), u"lookups"_s);
  fields = entries(tab->FieldsLB);
  EXPECT_TRUE(fields.contains(u"Description"_s)) << fields.join(u',').toStdString();
  EXPECT_FALSE(fields.contains(u"StreetName"_s));

  // Typing narrows the tables only while "Prefix" is checked: containment,
  // ignoring case.
  QTest::keyClicks(tab->PrefixEd, u"CRASH"_s);
  // With "Prefix" unchecked the typed text narrows nothing.
  EXPECT_EQ(entries(tab->TablesLB).size(), 4);
  // Checking "Prefix" applies the text already typed. A case-insensitive match on "CRASH" keeps
  // crash_list and crashes.
  QTest::mouseClick(tab->PrefixSearchActive, Qt::LeftButton);
  ASSERT_TRUE(tab->PrefixSearchActive->isChecked());
  EXPECT_EQ(entries(tab->TablesLB), (QStringList{u"crash_list"_s, u"crashes"_s}));
  // The text is now "CRASHes", which only crashes contains.
  QTest::keyClicks(tab->PrefixEd, u"es"_s);
  EXPECT_EQ(entries(tab->TablesLB), QStringList{u"crashes"_s});
  // Select-all then Delete empties the prefix, and an empty prefix shows every table again.
  QTest::keyClick(tab->PrefixEd, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(tab->PrefixEd, Qt::Key_Delete);
  EXPECT_EQ(entries(tab->TablesLB).size(), 4);
  // "Tables only" leaves the view out.
  QTest::mouseClick(tab->uxTablesOnly, Qt::LeftButton);
  // "Tables only" drops the view crash_list and leaves the three tables.
  EXPECT_EQ(entries(tab->TablesLB), (QStringList{u"crashes"_s, u"lookups"_s, u"streets"_s}));
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
  // No form appeared that the test had not scripted.
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// The tables the user selected are the ones the commands take after a run
// and after a refresh: no first table added, none lost. With none
// selected, a refresh selects none.
TEST_F(QueryScopeEndToEndTest, TheUsersTableSelectionIsTheOneUsed) {
  // An SQLite scratch database with two tables. crashes comes first by name, so a run that falls
  // back to the first table would show up in the export.
  odbctest::TScratchDb db(odbctest::TDbKind::Sqlite);
  db.Exec(u"CREATE TABLE crashes (CaseNumber TEXT, Street TEXT)"_s);
  db.Exec(u"INSERT INTO crashes VALUES ('2024-000101', 'Main')"_s);
  db.Exec(u"CREATE TABLE owners (OwnerId INTEGER, OwnerName TEXT)"_s);
  db.Exec(u"INSERT INTO owners VALUES (7, 'Ann')"_s);
  // The project has one page, the active one, running SELECT * FROM owners on the scratch
  // database.
  TProject project;
  project.Default.ActiveTab = u"Owners"_s;
  TProjectPage page;
  page.Name = u"Owners"_s;
  page.Connection.ConnectionString = db.ConnectionString;
  page.QueryLines = {u"SELECT * FROM owners"_s};
  project.Pages = {page};
  const QString file = Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName() + u"/QueryScope.qsas"_s;
  // The project folder must exist before the file can be saved into it.
  QDir().mkpath(QFileInfo(file).path());
  TqvXmlDom::Save(ProjectToDocument(project), file, false);

  TQueryScopeMainForm& form = StartForm();
  form.resize(1280, 800);
  form.show();
  QCoreApplication::processEvents();
  TQueryFrame* tab = form.ActiveQueryFrame();
  ASSERT_NE(tab, nullptr);
  auto selected = [tab] {
    QStringList names;
    for (const QListWidgetItem* item : tab->TablesLB->selectedItems()) names.append(item->text());
    return names;
  };
  // Two entries show the table list was filled when the project loaded; the log is printed if it
  // was not.
  ASSERT_EQ(tab->TablesLB->count(), 2) << tab->InfoMemo->toPlainText().toStdString();
  EXPECT_EQ(selected(), QStringList()) << "loaded and filled: nothing chosen yet";
  const QListWidgetItem* owners = tab->TablesLB->findItems(u"owners"_s, Qt::MatchExactly).value(0);
  ASSERT_NE(owners, nullptr);
  // A real click, so the selection is the user's own.
  QTest::mouseClick(tab->TablesLB->viewport(), Qt::LeftButton, {}, tab->TablesLB->visualItemRect(owners).center());
  ASSERT_EQ(selected(), QStringList{u"owners"_s});

  tab->ExecuteBut->click();
  // The log line confirms the run returned the single owners row.
  ASSERT_TRUE(tab->InfoMemo->toPlainText().contains(u" Returned: 1 records"_s)) << tab->InfoMemo->toPlainText().toStdString();
  EXPECT_EQ(selected(), QStringList{u"owners"_s});
  EXPECT_EQ(tab->SelectedTables(), QStringList{u"owners"_s});
  EXPECT_EQ(tab->TablesCB->currentText(), u"owners"_s);
  // The field list follows the selected table, so its first field is OwnerId.
  EXPECT_EQ(tab->FieldsLB->count() > 0 ? tab->FieldsLB->item(0)->text() : QString(), u"OwnerId"_s);
  {
    TOpenRecorder recorder;
    // The INSERT export takes the selected table's name, owners, and never crashes.
    form.findChild<QAction*>(u"uxExportasINSERTstatements"_s)->trigger();
    ASSERT_EQ(recorder.Opened.size(), 1) << mPrompts.Texts().join(u'|').toStdString();
    const QString insert = recorder.Last();
    // The expected form of the first statement: columns, then values, strings quoted.
    EXPECT_TRUE(insert.startsWith(u"INSERT INTO owners ( OwnerId,OwnerName ) VALUES ( 7,'Ann' );"_s))
        << insert.toStdString();
    EXPECT_FALSE(insert.contains(u"crashes"_s));
  }

  // A refresh keeps the user's selection. Once the user has cleared it, a refresh selects nothing.
  form.findChild<QToolButton*>(u"ToolButton8"_s)->click();  // "Refresh"
  EXPECT_EQ(selected(), QStringList{u"owners"_s});
  tab->TablesLB->clearSelection();
  form.findChild<QToolButton*>(u"ToolButton8"_s)->click();
  EXPECT_EQ(selected(), QStringList());
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

// The sample templates that make-demo installs, used on the demo's tab: with
// SQL in the editor a template opens a new tab, into an empty editor it
// goes in place, and what it gives runs.
TEST_F(QueryScopeEndToEndTest, DemoTemplatesMakeSqlThatRuns) {
  odbctest::InstallDrivers();
  const QString demo = MakeDemo();
  testenv::ScopedEnv documents("QVPRISM_DOCUMENTS", demo + u"/documents"_s);
  testenv::ScopedEnv common("QVPRISM_COMMON_APPDATA", demo + u"/common"_s);
  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = form.ActiveQueryFrame();
  ASSERT_NE(tab, nullptr);
  // Fills the table and field lists from the demo database.
  tab->RefreshConnection(false);
  // The editor's text is kept to check later that the template left this tab untouched.
  const QString sql = tab->SQLQueryMemo->toPlainText();
  // Selects items in code, not by clicks. Each name must match exactly one item.
  auto select = [](QListWidget* aList, const QStringList& aNames) {
    aList->clearSelection();
    for (const QString& name : aNames) {
      const QList<QListWidgetItem*> items = aList->findItems(name, Qt::MatchExactly);
      ASSERT_EQ(items.size(), 1) << name.toStdString();
      items[0]->setSelected(true);
    }
  };
  // Finds a menu action by caption and gives nullptr when none matches. Callers assert before
  // triggering.
  auto item = [](QMenu* aMenu, const QString& aCaption) -> QAction* {
    for (QAction* action : aMenu->actions())
      if (action->text() == aCaption) return action;
    return nullptr;
  };
  // The text in row 0 of the given grid column.
  auto cell = [](TQueryFrame* aTab, int aColumn) {
    return aTab->DBGrid1->model()->data(aTab->DBGrid1->model()->index(0, aColumn)).toString();
  };

  select(tab->TablesLB, {u"crashes"_s});
  // One context menu on the tables list holds the templates and the schema
  // command.
  EXPECT_EQ(tab->TablesLB->contextMenuPolicy(), Qt::CustomContextMenu);
  // The schema and documentation commands sit in the same popup as the templates.
  EXPECT_NE(tab->TablesLBPopup->findChild<QAction*>(u"Schema1"_s), nullptr);
  EXPECT_NE(tab->TablesLBPopup->findChild<QAction*>(u"Documentcontent1"_s), nullptr);
  // Emitting aboutToShow fills the template submenus as opening the menu would, without showing
  // anything.
  emit tab->TablesLBPopup->aboutToShow();
  QStringList captions;
  for (const QAction* action : tab->TablesTemplateMenuItem->actions()) captions.append(action->text());
  // The table templates are the two sample files. Template folders such as "Crash reports" are
  // listed in the all-templates submenu.
  EXPECT_EQ(captions, (QStringList{u"Count rows.sql"_s, u"First rows.sql"_s}));
  QStringList folders;
  for (const QAction* action : tab->TablesAllTemplatesMenuItem->actions()) folders.append(action->text());
  EXPECT_TRUE(folders.contains(u"Crash reports"_s)) << folders.join(u'|').toStdString();
  ASSERT_NE(item(tab->TablesTemplateMenuItem, u"Count rows.sql"_s), nullptr);
  // The editor holds SQL, so the template output must go to a new tab.
  item(tab->TablesTemplateMenuItem, u"Count rows.sql"_s)->trigger();

  // A second tab is now active. It is named "table -> template" and shares the original's
  // connection, while the original keeps its SQL and name.
  ASSERT_EQ(form.QueryFrameCount(), 2);
  TQueryFrame* copy = form.ActiveQueryFrame();
  ASSERT_NE(copy, tab);
  EXPECT_EQ(copy->Name(), u"crashes -> Count rows"_s);
  EXPECT_EQ(copy->Connection().ConnectionString, tab->Connection().ConnectionString);
  EXPECT_EQ(tab->SQLQueryMemo->toPlainText(), sql);
  EXPECT_EQ(tab->Name(), u"Crashes on a street"_s);
  copy->ExecuteBut->click();
  EXPECT_TRUE(copy->InfoMemo->toPlainText().contains(u" Done - success"_s)) << copy->InfoMemo->toPlainText().toStdString();
  // Count rows gives the table's name in the first column and its row count in the second.
  EXPECT_EQ(cell(copy, 0), u"crashes"_s);
  EXPECT_GT(cell(copy, 1).toInt(), 0);

  // Into the copy's emptied editor: the fields of streets, in place.
  copy->SQLQueryMemo->clear();
  // The copy's editor is empty, so the next template goes into this tab in place.
  copy->TablesLB->clearSelection();
  // The form is shown so the click below lands on the streets item.
  form.resize(1280, 800);
  form.show();
  QCoreApplication::processEvents();
  {
    const QListWidgetItem* streets = copy->TablesLB->findItems(u"streets"_s, Qt::MatchExactly).value(0);
    ASSERT_NE(streets, nullptr);
    QTest::mouseClick(copy->TablesLB->viewport(), Qt::LeftButton, {}, copy->TablesLB->visualItemRect(streets).center());
  }
  // The field template needs at least two fields to select.
  ASSERT_GE(copy->FieldsLB->count(), 2);
  const QString first = copy->FieldsLB->item(0)->text();
  const QString second = copy->FieldsLB->item(1)->text();
  select(copy->FieldsLB, {first, second});
  emit copy->FieldsLBPopup->aboutToShow();
  ASSERT_NE(item(copy->FieldsTemplateMenuItem, u"Select fields.sql"_s), nullptr);
  // Into the empty editor the template fills the same tab: the tab count stays two and the tab is
  // renamed.
  item(copy->FieldsTemplateMenuItem, u"Select fields.sql"_s)->trigger();
  EXPECT_EQ(form.QueryFrameCount(), 2);
  EXPECT_EQ(copy->Name(), u"streets -> Select fields"_s);
  // Each field goes on its own line indented by seven spaces, with a comma after every field
  // except the last, then the FROM line.
  EXPECT_EQ(copy->SqlLines(), (QStringList{u"SELECT"_s, u"       "_s + first + u","_s, u"       "_s + second,
                                           u"  FROM streets"_s}));
  copy->ExecuteBut->click();
  const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR");
  // For screenshots the fields popup and its template submenu are opened at fixed points, grabbed,
  // then hidden again.
  if (!shots.isEmpty()) {
    form.resize(1280, 800);
    form.show();
    copy->FieldsLBPopup->popup(copy->FieldsLB->mapToGlobal(QPoint(20, 20)));
    copy->FieldsTemplateMenuItem->popup(copy->FieldsLB->mapToGlobal(QPoint(120, 20)));
    QCoreApplication::processEvents();
    form.grab().save(shots + u"/qvQueryScope-template.png"_s);
    copy->FieldsLBPopup->grab().save(shots + u"/qvQueryScope-fields-menu.png"_s);
    copy->FieldsTemplateMenuItem->grab().save(shots + u"/qvQueryScope-fields-templates.png"_s);
    copy->FieldsTemplateMenuItem->hide();
    copy->FieldsLBPopup->hide();
  }
  // The run's second column is the second field selected.
  EXPECT_EQ(copy->DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), second);
  EXPECT_GT(copy->DBGrid1->model()->rowCount(), 0);
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

}  // namespace
