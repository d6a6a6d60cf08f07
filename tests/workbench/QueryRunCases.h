#pragma once

// The runs of a query tab, the same on every database the workbench is
// tried with; QueryRunTest.cpp and QueryRunPgTest.cpp instantiate them.

#include "QueryRunFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>

namespace workbenchtest {

using namespace Qt::StringLiterals;

TEST_P(QueryRunTest, SingleValueStatisticsAndGrid) {
  const QString log = Run(u"SELECT 1 AS one"_s);
  EXPECT_TRUE(log.contains(u" Single value returned: 1"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Returned: 1 records"_s));
  EXPECT_TRUE(log.contains(u" Size Per Row: "_s));
  EXPECT_TRUE(log.contains(u" Committed transaction"_s));
  EXPECT_TRUE(GridShown());
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 1);
  EXPECT_EQ(mFrame->ResultModel().data(mFrame->ResultModel().index(0, 0)).toString(), u"1"_s);
  EXPECT_TRUE(mSounds.isEmpty() || !mSounds.contains(mFail.FileName()));
}

TEST_P(QueryRunTest, AFailingCommandRollsBackTheWholeRun) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
  const QString log = Run(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1, 'a');\nDELETE FROM no_such_table;\nSELECT * FROM "_s +
                          T(u"t"_s));
  EXPECT_TRUE(log.contains(u" Exception: "_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Offending commandText:"_s));
  EXPECT_TRUE(log.contains(u"Starting Query 3 of 3"_s));  // the run went on
  EXPECT_TRUE(log.contains(u" Rolled back transaction"_s));
  EXPECT_FALSE(log.contains(u"Committed"_s));
  EXPECT_FALSE(GridShown());
  EXPECT_EQ(Count(T(u"t"_s)), 0);
  EXPECT_TRUE(mSounds.contains(mFail.FileName()));  // red lines sound
}

TEST_P(QueryRunTest, WithoutTransactionsWhatRanStays) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY)"_s);
  Configure(mDb.ConnectionString, QString(), false);
  const QString log = Run(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1);DELETE FROM no_such_table"_s);
  EXPECT_TRUE(log.contains(u" Begin (TRANSACTIONS DISABLED)"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Done - error (TRANSACTIONS DISABLED)"_s));
  EXPECT_EQ(Count(T(u"t"_s)), 1);
}

// A ";" ends a statement only outside literals and comments; white space
// and comments after the last one run nothing and keep the result before.
TEST_P(QueryRunTest, SemicolonsInLiteralsStayAndATrailingOneKeepsTheResult) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"streets"_s) + u" (StreetName VARCHAR(20))"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"streets"_s) + u" VALUES ('Main'), ('Oak')"_s);
  const struct {
    QString sql;
    int commands;
  } cases[] = {
      {u"SELECT StreetName, 'a;b' AS x FROM "_s + T(u"streets"_s), 1},
      {u"SELECT StreetName, 'a;b' AS x FROM "_s + T(u"streets"_s) + u";"_s, 2},
      {u"SELECT StreetName, 'a;b' AS x FROM "_s + T(u"streets"_s) + u"; -- done\n/* ; */"_s, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    const QString log = Run(c.sql);
    EXPECT_TRUE(log.contains(u"Starting Query 1 of %1"_s.arg(c.commands))) << log.toStdString();
    EXPECT_EQ(log.contains(u" Skipping blank query"_s), c.commands == 2);
    EXPECT_FALSE(log.contains(u"Exception"_s));
    EXPECT_TRUE(log.contains(u" Committed transaction"_s));
    EXPECT_TRUE(log.contains(u" Returned: 2 records"_s));
    ASSERT_TRUE(GridShown());
    ASSERT_EQ(mFrame->ResultModel().columnCount(), 2);
    EXPECT_EQ(mFrame->ResultModel().data(mFrame->ResultModel().index(0, 1)).toString(), u"a;b"_s);
  }
  // A command that returns no rows after the select replaces its result.
  const QString log = Run(u"SELECT 1 AS one;\nDELETE FROM "_s + T(u"streets"_s) + u" WHERE 1 = 0;\n"_s);
  EXPECT_FALSE(log.contains(u"Returned:"_s)) << log.toStdString();
  EXPECT_FALSE(GridShown());
}

// "Total Size" is what the rows hold, not the defined size times the count:
// 2,000 rows of 500 characters in columns that may hold 40,000 each take
// about 2 MB (two bytes a character and nine a cell), not 156,250 kB.
// "Size Per Row" is that total's share of one row, so the two agree; a
// total under a kilobyte is given in bytes, not as 0 kilobytes.
TEST_P(QueryRunTest, SizePerRowAndTotalSizeAgree) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"wide"_s) + u" (a VARCHAR(40000), b VARCHAR(40000))"_s);
  mDb.Exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO "_s +
           T(u"wide"_s) + u" SELECT "_s + (mDb.IsPg() ? u"repeat('x', 500)"_s : u"printf('%.500c', 'x')"_s) +
           u", 'y' FROM n"_s);
  const struct {
    QString sql;
    QString rows, perRow, total;
  } cases[] = {
      // 2,000 x (500 + 1) characters x 2 bytes + 2,000 x 2 cells x 9 bytes
      // = 2,040,000 bytes: 1,020 a row.
      {u"SELECT a, b FROM "_s + T(u"wide"_s), u"2000"_s, u"1020"_s, u"1992 kilobytes (2 megabytes)"_s},
      // Three rows of one character: 3 x (2 + 9) bytes.
      {u"SELECT b FROM "_s + T(u"wide"_s) + u" LIMIT 3"_s, u"3"_s, u"11"_s, u"33 bytes"_s},
      {u"SELECT b FROM "_s + T(u"wide"_s) + u" WHERE 1 = 0"_s, u"0"_s, u"0"_s, u"0 bytes"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    const QString log = Run(c.sql);
    EXPECT_TRUE(log.contains(u" Returned: "_s + c.rows + u" records"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u" Size Per Row: "_s + c.perRow + u" bytes\n"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u" Total Size: "_s + c.total)) << log.toStdString();
  }
}

// After a failed run nothing of it is pending on the tab's own connection,
// and the next good run commits none of it. Every way a run fails: a
// command the server refuses, a parameter value that cannot be bound, and
// an error outside the commands' own guard (the parameters form failing)
// that leaves the command loop.
TEST_P(QueryRunTest, AFailedRunLeavesNothingPendingForTheNextRun) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY)"_s);
  const QString insert = u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1);\n"_s;
  const QString select = insert + u"SELECT id FROM "_s + T(u"t"_s) + u" WHERE id = :id"_s;
  const struct {
    QString sql;
    std::function<int(QDialog&)> form;
    QString failure;
  } cases[] = {
      {insert + u"DELETE FROM no_such_table"_s, nullptr, u" Exception: "_s},
      {select,
       [](QDialog& aForm) {
         aForm.findChild<QPlainTextEdit*>(u"ParamMemo"_s)->setPlainText(u"id=abc;Integer"_s);
         return int(QDialog::Accepted);
       },
       u" Exception: "_s},
      {select, [](QDialog&) -> int { throw EqvException(u"The form failed (testing)"_s); },
       u" Execute query failed"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    if (c.form) AnswerForm(c.form);
    const QString log = Run(c.sql);
    EXPECT_TRUE(log.contains(c.failure)) << log.toStdString();
    EXPECT_TRUE(log.contains(u" Rolled back transaction"_s));
    ASSERT_TRUE(mFrame->ADOConnection().Connected());
    EXPECT_FALSE(mFrame->ADOConnection().InTransaction());
    {
      TADODataSet own(&mFrame->ADOConnection());
      own.SetCommandText(u"SELECT COUNT(*) FROM "_s + T(u"t"_s));
      own.Open();
      EXPECT_EQ(own.Fields(0).AsInteger(), 0) << "seen on the tab's own connection";
    }
    const QString next = Run(u"SELECT 1 AS one"_s);
    EXPECT_TRUE(next.contains(u" Committed transaction"_s)) << next.toStdString();
    EXPECT_EQ(Count(T(u"t"_s)), 0);
  }
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

TEST_P(QueryRunTest, ParametersComeFromTheStoreAndAreBoundTyped) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (7, 'seven')"_s);
  QString offered;
  AnswerParams(u"id=7;Integer"_s, &offered);
  QString log = Run(u"SELECT name FROM "_s + T(u"t"_s) + u" WHERE id = :id AND name <> ':x' -- :y"_s);
  EXPECT_EQ(offered.trimmed(), u"id=somevalue;string"_s);
  EXPECT_TRUE(log.contains(u" Single value returned: seven"_s)) << log.toStdString();
  EXPECT_EQ(mFrame->Parameters().Values(u"id"_s), u"7;Integer"_s);

  // A value its type refuses fails the run: what ran before is rolled back.
  AnswerParams(u"id=abc;Integer"_s, &offered);
  log = Run(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (8, 'eight');\nSELECT name FROM "_s + T(u"t"_s) +
            u" WHERE id = :id"_s);
  EXPECT_EQ(offered.trimmed(), u"id=7;Integer"_s);
  EXPECT_TRUE(log.contains(u" Rolled back transaction"_s)) << log.toStdString();
  EXPECT_EQ(Count(T(u"t"_s)), 1);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

TEST_P(QueryRunTest, SkipGridAndABadSortStillSucceed) {
  mFrame->uxSkipGrid->setChecked(true);
  QString log = Run(u"SELECT 1 AS one"_s);
  EXPECT_TRUE(log.contains(u" Returned: 1 records"_s));
  EXPECT_FALSE(GridShown());

  // A sort the result refuses is taken off, with the filter, and the
  // boxes no longer show them; a good sort stays in its box.
  mFrame->uxSkipGrid->setChecked(false);
  mFrame->SortEd->setText(u"no_such_column"_s);
  mFrame->FilterEd->setText(u"one = 1"_s);
  log = Run(u"SELECT 1 AS one"_s);
  EXPECT_TRUE(log.contains(u" Invalid sort or filter option (disabling sort and filter): "_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Committed transaction"_s));
  EXPECT_TRUE(GridShown());
  EXPECT_EQ(mFrame->SortEd->text(), QString());
  EXPECT_EQ(mFrame->FilterEd->text(), QString());
  EXPECT_EQ(mFrame->ADODataSet().Sort(), QString());
  mFrame->SortEd->setText(u"one DESC"_s);
  log = Run(u"SELECT 1 AS one"_s);
  EXPECT_FALSE(log.contains(u"Invalid sort"_s)) << log.toStdString();
  EXPECT_EQ(mFrame->SortEd->text(), u"one DESC"_s);
}

// A connection that fails: a red line without raw tab characters, a red
// indicator (not the orange of "Connecting"), and empty lists: the error's
// lines are not listed as if they were tables.
TEST_P(QueryRunTest, AFailedConnectionIsARedLineAndNothingRuns) {
  // PostgreSQL's own messages go over lines indented with a tab.
  const auto replaced = [this](const char* aKey, const QString& aValue) {
    return QString(mDb.ConnectionString).replace(QRegularExpression(QLatin1String(aKey) + u"=[^;]*"_s),
                                                 QLatin1String(aKey) + u'=' + aValue);
  };
  const QStringList connections =
      mDb.IsPg() ? QStringList{replaced("Database", u"no_such_db_qv"_s), replaced("Port", u"1"_s)}
                 : QStringList{u"Driver={SQLite3};Database="_s + testenv::NewFolder(u"db"_s) + u"/no/such/folder/x.db"_s};
  for (const QString& connection : connections + QStringList{u"Driver={No Such Driver};Database=x"_s}) {
    SCOPED_TRACE(connection.toStdString());
    Configure(connection, QString());
    mSounds.clear();
    const QString log = Run(u"SELECT 1"_s);
    EXPECT_TRUE(log.contains(u"nothing was run"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(u"Committed"_s));
    EXPECT_FALSE(log.contains(u'\t')) << log.toStdString();
    EXPECT_EQ(mFrame->ConnectionStatusShp->toolTip(), u"Connection failed"_s);
    EXPECT_TRUE(mFrame->ConnectionStatusShp->styleSheet().contains(QColor(Qt::red).name()));
    EXPECT_TRUE(mSounds.contains(mFail.FileName()));
    EXPECT_EQ(mFrame->TablesLB->count(), 0);
    EXPECT_EQ(mFrame->TablesCB->count(), 0);
    EXPECT_EQ(mFrame->FieldsLB->count(), 0);
  }
  // The next open that works shows connected colours again.
  Configure(mDb.ConnectionString, QString());
  mFrame->RefreshConnection(true);
  EXPECT_EQ(mFrame->ConnectionStatusShp->toolTip(), u"Connected"_s);
}

TEST_P(QueryRunTest, SchemaQueryListsTables) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"orders"_s) + u" (id INTEGER PRIMARY KEY)"_s);
  const QString log = Run(u"SCHEMA\nSchemaType=Tables\nTABLE_CATALOG=\nTABLE_SCHEMA="_s + mDb.Schema +
                          u"\nTABLE_NAME=orders\nTABLE_TYPE="_s);
  EXPECT_TRUE(log.contains(u" Committed transaction"_s)) << log.toStdString();
  EXPECT_FALSE(log.contains(u"Single value"_s));
  ASSERT_TRUE(GridShown());
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 1) << log.toStdString();
}

TEST_P(QueryRunTest, SchemaBrowserListsTablesOnlyWithPrefixContainment) {
  for (const QString& name : {u"orders"_s, u"customer_orders"_s, u"items"_s})
    mDb.Exec(u"CREATE TABLE "_s + T(name) + u" (id INTEGER PRIMARY KEY, label VARCHAR(10))"_s);
  mDb.Exec(u"CREATE VIEW "_s + T(u"order_view"_s) + u" AS SELECT id FROM "_s + T(u"orders"_s));
  const QString prefix = mDb.IsPg() ? mDb.Schema + u'.' : QString();
  mFrame->RefreshConnection(false);
  QStringList tables;
  for (int i = 0; i < mFrame->TablesLB->count(); ++i) tables.append(mFrame->TablesLB->item(i)->text());
  EXPECT_EQ(tables, (QStringList{prefix + u"customer_orders"_s, prefix + u"items"_s, prefix + u"orders"_s}));
  EXPECT_EQ(mFrame->FieldsLB->count(), 2);
  ASSERT_NE(mFrame->FieldDefAt(1), nullptr);
  EXPECT_EQ(mFrame->FieldDefAt(1)->Name(), u"label"_s);

  mFrame->PrefixSearchActive->setChecked(true);
  mFrame->PrefixEd->setText(u"ORD"_s);
  mFrame->uxTablesOnly->setChecked(false);
  mFrame->RefreshConnection(false);
  tables.clear();
  for (int i = 0; i < mFrame->TablesLB->count(); ++i) tables.append(mFrame->TablesLB->item(i)->text());
  EXPECT_EQ(tables, (QStringList{prefix + u"customer_orders"_s, prefix + u"order_view"_s, prefix + u"orders"_s}));
}

// Numbers stand right in the grid, exact decimals too (they are kept as
// text to keep every digit), and text stands left.
TEST_P(QueryRunTest, ExactDecimalsAreRightAlignedLikeOtherNumbers) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"amounts"_s) + u" (id INTEGER PRIMARY KEY, amount NUMERIC(12,2), label VARCHAR(10))"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"amounts"_s) + u" VALUES (1, 1234.50, 'a')"_s);
  Run(u"SELECT id, amount, label FROM "_s + T(u"amounts"_s));
  const QAbstractItemModel& model = *mFrame->DBGrid1->model();
  ASSERT_EQ(model.rowCount(), 1) << Log().toStdString();
  const auto horizontal = [&model](int aColumn) {
    return model.data(model.index(0, aColumn), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(horizontal(0), int(Qt::AlignRight));
  EXPECT_EQ(horizontal(1), int(Qt::AlignRight)) << model.data(model.index(0, 1)).toString().toStdString();
  EXPECT_EQ(horizontal(2), int(Qt::AlignLeft));
}

TEST_P(QueryRunTest, LogLinesArePlainText) {
  mFlags.ShowBasicQueryInfo = false;
  mFrame->LogStatus(u"<b>bold</b> & co"_s, false, clRed);
  mFrame->LogStatus(u"hidden green"_s, false, clGreen);
  EXPECT_EQ(Log(), u" <b>bold</b> & co"_s);
}

TEST_P(QueryRunTest, GridFindTitleClicksAndColumnWidths) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"t"_s) + u" (id INTEGER PRIMARY KEY, name VARCHAR(20))"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"t"_s) + u" VALUES (1, 'Alpha'), (2, NULL), (3, 'alpine'), (4, 'beta')"_s);
  mFrame->FColumnWidths->Add(u"id=0"_s);
  mFrame->FColumnWidths->Add(u"name=x"_s);
  Run(u"SELECT id, name FROM "_s + T(u"t"_s) + u" ORDER BY id"_s);
  ASSERT_EQ(mFrame->ResultModel().rowCount(), 4);
  EXPECT_EQ(mFrame->DBGrid1->columnWidth(0), 100);  // 0 and "x" are no widths
  EXPECT_EQ(mFrame->DBGrid1->columnWidth(1), 100);

  mFrame->uxGridFields->setCurrentText(u"name"_s);
  mFrame->uxFind->setText(u"ALP"_s);
  mFrame->uxDoFind->click();
  EXPECT_EQ(mFrame->DBGrid1->currentIndex().row(), 0);
  mFrame->uxDoFind->click();
  EXPECT_EQ(mFrame->DBGrid1->currentIndex().row(), 2);  // past the NULL
  mSounds.clear();
  mFrame->uxDoFind->click();
  EXPECT_EQ(mFrame->DBGrid1->currentIndex().row(), 2);  // a miss stays
  EXPECT_EQ(mSounds, QStringList{u"beep"_s});

  mFrame->DBGrid1TitleClick(1, Qt::NoModifier);
  EXPECT_EQ(mFrame->SortEd->text(), u"name"_s);
  mFrame->DBGrid1TitleClick(0, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(mFrame->SortEd->text(), u"name, id DESC"_s);
  mFrame->DBGrid1TitleClick(0, Qt::NoModifier);
  EXPECT_EQ(mFrame->SortEd->text(), u"id"_s);
}

}  // namespace workbenchtest
