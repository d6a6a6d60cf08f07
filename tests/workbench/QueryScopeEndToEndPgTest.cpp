// The workbench's whole path on PostgreSQL: the demo project pointed at a
// database of its own holding the demo data, opened, connected, browsed,
// run with a parameter, shown in the grid, exported as CSV and documented.

#include <workbench/ui/MainUnit.h>

#include "OpenRecorder.h"
#include "WorkbenchFixture.h"

#include <platform/adodb/Connection.h>
#include <platform/folders/Folders.h>
#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class QueryScopeEndToEndPgTest : public WorkbenchTest {
protected:
  // The form closes before the drop. WITH (FORCE) has the server end any session still attached to
  // the database. A failed drop is swallowed so teardown cannot fail the test. When MakeDatabase
  // never ran, mDatabase is empty and nothing is dropped.
  void TearDown() override {
    CloseForm();
    if (!mDatabase.isEmpty()) {
      try {
        mAdmin.Execute(u"DROP DATABASE "_s + mDatabase + u" WITH (FORCE)"_s);
      } catch (const std::exception&) {
      }
    }
  }
  // A database of its own with the demo's tables; its connection string.
  QString MakeDatabase() {
    mAdmin.SetConnectionString(odbctest::PgConnectionString());
    mAdmin.Open();
    // Lower case because PostgreSQL folds unquoted names. The unquoted CREATE DATABASE below and
    // the Database= value in the connection string then name the same database.
    mDatabase = odbctest::UniqueName(u"qvt_e2e"_s).toLower();
    mAdmin.Execute(u"CREATE DATABASE "_s + mDatabase);
    // Only the Database= value of the admin connection string changes. This needs the string to
    // hold "Database=" followed by the QVPRISM_PG_DB value exactly.
    const QString connection = QString(odbctest::PgConnectionString())
                                   .replace(u"Database="_s + odbctest::Env("QVPRISM_PG_DB"), u"Database="_s + mDatabase);
    TADOConnection demo;
    demo.SetConnectionString(connection);
    demo.Open();
    // The script's statements end a line with ";". Lines starting with "--" are dropped first, so
    // a piece that held only comments trims to empty and is skipped. A last statement whose ";"
    // has no line break after it loses that ";" by the chop.
    for (QString statement : QString::fromUtf8(ReadBytes(testenv::SourceDir() + u"/workbench/sample/crashes.sql"_s))
                                 .split(u";\n"_s)) {
      QStringList lines;
      for (const QString& line : statement.split(u'\n'))
        if (!line.trimmed().startsWith(u"--"_s)) lines.append(line);
      statement = lines.join(u'\n').trimmed();
      if (statement.endsWith(u';')) statement.chop(1);
      if (!statement.isEmpty()) demo.Execute(statement);
    }
    return connection;
  }

  TADOConnection mAdmin;
  QString mDatabase;
};

TEST_F(QueryScopeEndToEndPgTest, RunsExportsAndDocumentsTheDemoQuery) {
  // Without a reachable PostgreSQL the test returns early and passes without checking anything.
  if (!odbctest::HavePostgres()) return;
  odbctest::InstallDrivers();
  const QString connection = MakeDatabase();
  // The demo project, its connection the PostgreSQL database.
  const QString project = Documents() + u"/QvQueryScopeProjects/"_s + folders::UserName() + u"/QueryScope.qsas"_s;
  QString xml = QString::fromUtf8(ReadBytes(testenv::SourceDir() + u"/workbench/sample/QueryScope.qsas.in"_s));
  // The demo's SQLite connection becomes the PostgreSQL one, HTML-escaped because the project file
  // is XML. The server type becomes 20, the value the tab is checked to carry below.
  xml.replace(u"Driver={SQLite3};Database=@DATABASE@"_s, connection.toHtmlEscaped());
  xml.replace(u"<ServerType>21</ServerType>"_s, u"<ServerType>20</ServerType>"_s);
  WriteBytes(project, xml.toUtf8());
  // The common application-data folder is a fresh one while this scope lasts.
  testenv::ScopedEnv common("QVPRISM_COMMON_APPDATA", testenv::NewFolder(u"common"_s));

  TQueryScopeMainForm& form = StartForm();
  TQueryFrame* tab = form.ActiveQueryFrame();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->Connection().ServerType, 20);
  tab->RefreshConnection(false);
  ASSERT_FALSE(tab->TablesLB->findItems(u"public.crashes"_s, Qt::MatchExactly).isEmpty())
      << tab->InfoMemo->toPlainText().toStdString();

  // The parameters form is accepted unchanged, so the run uses the street value the project
  // stores.
  AnswerForm([](QDialog&) { return int(QDialog::Accepted); });  // the stored street=Main
  tab->ExecuteBut->click();
  const QString log = tab->InfoMemo->toPlainText();
  // The demo project runs with transactions disabled, so the run ends with this line.
  EXPECT_TRUE(log.contains(u" Done - success (TRANSACTIONS DISABLED)"_s)) << log.toStdString();
  const int rows = tab->DBGrid1->model()->rowCount();
  EXPECT_GT(rows, 0);

  // Files the commands would open are recorded instead; Last() gives the latest one's text.
  TOpenRecorder recorder;
  form.findChild<QAction*>(u"ExporttoExcel1"_s)->trigger();
  ASSERT_EQ(recorder.Opened.size(), 1) << mPrompts.Texts().join(u'|').toStdString();
  const QString csv = recorder.Last();
  // The header is lower case because PostgreSQL folded the demo's unquoted column names. Every
  // line ends in CRLF, so rows plus one header make the count: 12 rows give 13.
  EXPECT_TRUE(csv.startsWith(u"\"casenumber\",\"crashdate\","_s)) << csv.left(200).toStdString();
  EXPECT_EQ(csv.count(u"\r\n"_s) - 1, rows);

  tab->TablesLB->clearSelection();
  // Only crashes is selected, so the documentation page is for that table.
  tab->TablesLB->findItems(u"public.crashes"_s, Qt::MatchExactly).first()->setSelected(true);
  tab->TablesPopup->findChild<QAction*>(u"Documentcontent1"_s)->trigger();
  ASSERT_EQ(recorder.Opened.size(), 2);
  EXPECT_TRUE(recorder.Last().contains(u"Table: <b>public.crashes</b> "_s)) << recorder.Last().left(400).toStdString();
  EXPECT_FALSE(recorder.Last().contains(u"Error processing"_s));
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

}  // namespace
