// The main window's export commands that write a new temporary file: the
// file is handed to the desktop and the active tab says which file it was,
// and when no application opened it.

#include <workbench/ui/MainUnit.h>

#include "OpenRecorder.h"
#include "WorkbenchFixture.h"

#include <workbench/ui/QueryFrameU.h>

#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QLabel>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class MainExportCommandsTest : public WorkbenchTest {};

TEST_F(MainExportCommandsTest, TemporaryExportsNameTheirFile) {
  odbctest::InstallDrivers();
  odbctest::TScratchDb db{odbctest::TDbKind::Sqlite};
  db.Exec(u"CREATE TABLE owners (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
  db.Exec(u"INSERT INTO owners VALUES (1, 'Ann'), (2, 'Bob')"_s);
  TQueryScopeMainForm& form = StartForm();
  AnswerForm([](QDialog&) { return int(QDialog::Rejected); });  // the default connection
  form.AddQuery2ButClick();
  TQueryFrame& tab = *form.ActiveQueryFrame();
  tab.SetFormParams({.ConnectionString = db.ConnectionString, .ServerType = 22}, QString(), nullptr, nullptr,
                    QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
  tab.SetSqlLines({u"SELECT id, name FROM owners ORDER BY id"_s});
  tab.ExecuteQuery(false);

  // The recorder starts after the query has run, so Opened holds only files handed over by the
  // exports that follow.
  TOpenRecorder recorder;
  form.findChild<QAction*>(u"uxExportasINSERTstatements"_s)->trigger();
  // On failure the prompts shown are printed, since an export that opens nothing usually said why
  // in one.
  ASSERT_EQ(recorder.Opened.size(), 1) << mPrompts.Texts().join(u'|').toStdString();
  // For a file /tmp/a.sql the expected status reads: Wrote "/tmp/a.sql".
  const QString opened = u"Wrote \""_s + recorder.Opened.first() + u'"';
  EXPECT_EQ(tab.StatusPanel->text(), opened);
  EXPECT_TRUE(tab.InfoMemo->toPlainText().endsWith(u' ' + opened)) << tab.InfoMemo->toPlainText().toStdString();

  // From here no application takes the files, so each export must say so, and Opened stays at the
  // one file from before.
  recorder.ForgetViewer();
  for (const QString& command : {u"uxExportasINSERTstatements"_s, u"ExporttoExcel2"_s, u"ExporttoExcel1"_s}) {
    SCOPED_TRACE(command.toStdString());
    form.findChild<QAction*>(command)->trigger();
    const QString status = tab.StatusPanel->text();
    EXPECT_TRUE(status.endsWith(u"\"; no application opened it"_s)) << status.toStdString();
    // Takes the text between the first two quotes: from Wrote "/tmp/a.sql"; no application opened
    // it this yields /tmp/a.sql.
    const QString file = status.section(u'"', 1, 1);
    // Bob is in the last row, so finding it shows that every row was written.
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(file)).contains(u"Bob"_s)) << file.toStdString();
  }
  EXPECT_EQ(recorder.Opened.size(), 1);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

}  // namespace
