#pragma once

// The tables the user chose in a tab's schema browser stay chosen by name
// when the list is filled again (a table created before them, views listed
// with "Tables only" unticked), so that the INSERT export, the templates
// and the documentation take those tables, through the main window.
// TableSelectionTest.cpp and TableSelectionPgTest.cpp instantiate them.

#include "OpenRecorder.h"
#include "WorkbenchFixture.h"

#include <workbench/ui/QueryFrameU.h>

#include <tests/support/OdbcTestEnv.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

namespace workbenchtest {

using namespace Qt::StringLiterals;

class TableSelectionTest : public WorkbenchTest, public ::testing::WithParamInterface<odbctest::TDbKind> {
protected:
  void SetUp() override {
    if (!mDb.Ready()) GTEST_SKIP() << "no PostgreSQL cluster";
    for (const QString& name : {u"crashes"_s, u"lookups"_s, u"streets"_s})
      mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, code VARCHAR(10))"_s.arg(T(name)));
    mDb.Exec(u"INSERT INTO %1 VALUES (7, 'SEV')"_s.arg(T(u"lookups"_s)));
    TQueryScopeMainForm& form = StartForm();
    AnswerForm([](QDialog&) { return int(QDialog::Rejected); });  // the default connection
    form.AddQuery2ButClick();
    mTab = form.ActiveQueryFrame();
    mTab->SetFormParams({.ConnectionString = mDb.ConnectionString, .ServerType = mDb.IsPg() ? 20 : 22}, QString(),
                        nullptr, nullptr, mDb.IsPg() ? mDb.Schema : QString(), true, true, false, nullptr, nullptr,
                        nullptr, nullptr);
    Refresh();
  }

  QString T(const QString& aName) const { return mDb.Table(aName); }
  void Refresh() { mForm->findChild<QToolButton*>(u"ToolButton8"_s)->click(); }
  // The editor's text run with the tab's Execute button.
  void Execute(const QString& aSql) {
    mTab->SetSqlLines({aSql});
    mTab->ExecuteBut->click();
  }
  // A click on the table's entry, as the user picks it.
  void ClickTable(const QString& aName) {
    const auto items = mTab->TablesLB->findItems(T(aName), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << aName.toStdString() << " in " << Tables().join(u'|').toStdString();
    QTest::mouseClick(mTab->TablesLB->viewport(), Qt::LeftButton, {},
                      mTab->TablesLB->visualItemRect(items.first()).center());
  }
  QStringList Tables() const {
    QStringList names;
    for (int i = 0; i < mTab->TablesLB->count(); ++i) names.append(mTab->TablesLB->item(i)->text());
    return names;
  }
  QStringList SelectedTables() const {
    QStringList names;
    for (const QListWidgetItem* item : mTab->TablesLB->selectedItems()) names.append(item->text());
    return names;
  }
  // The first line of the INSERT export of aSql, as the menu command writes it.
  QString FirstInsertLine(const QString& aSql) {
    Execute(aSql);
    TOpenRecorder recorder;
    mForm->findChild<QAction*>(u"uxExportasINSERTstatements"_s)->trigger();
    return recorder.Last().section(u"\r\n"_s, 0, 0);
  }

  odbctest::TScratchDb mDb{GetParam()};
  TQueryFrame* mTab = nullptr;
};

// The issue as a user met it: "lookups" chosen, a table created that sorts
// before it, Refresh: the INSERT lines still name "lookups"; a chosen table
// that is gone is simply no longer chosen.
TEST_P(TableSelectionTest, TheChosenTableStaysChosenByNameAfterARefresh) {
  ClickTable(u"lookups"_s);
  ASSERT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
  ASSERT_EQ(mTab->TablesCB->currentText(), T(u"lookups"_s));
  Execute(u"CREATE TABLE %1 (x INTEGER)"_s.arg(T(u"aaa_new"_s)));
  Refresh();
  ASSERT_EQ(Tables().first(), T(u"aaa_new"_s)) << mTab->InfoMemo->toPlainText().toStdString();
  EXPECT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
  EXPECT_EQ(mTab->TablesCB->currentText(), T(u"lookups"_s));
  EXPECT_EQ(FirstInsertLine(u"SELECT * FROM %1"_s.arg(T(u"lookups"_s))),
            u"INSERT INTO %1 ( id,code ) VALUES ( 7,'SEV' );"_s.arg(T(u"lookups"_s)));

  Execute(u"DROP TABLE %1"_s.arg(T(u"lookups"_s)));
  Refresh();
  EXPECT_TRUE(SelectedTables().isEmpty()) << SelectedTables().join(u'|').toStdString();
  EXPECT_EQ(mTab->TablesCB->currentText(), T(u"aaa_new"_s));
  EXPECT_EQ(FirstInsertLine(u"SELECT 1 AS one"_s), u"INSERT INTO {TABLENAME} ( one ) VALUES ( 1 );"_s);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// Unticking "Tables only" lists the views too (one sorts first): the
// chosen table stays chosen, and ticking it again keeps it as well.
TEST_P(TableSelectionTest, TablesOnlyKeepsTheChosenTable) {
  mDb.Exec(u"CREATE VIEW %1 AS SELECT id FROM %2"_s.arg(T(u"aaa_view"_s), T(u"lookups"_s)));
  ClickTable(u"lookups"_s);
  for (const bool tablesOnly : {false, true}) {
    SCOPED_TRACE(tablesOnly ? "ticked" : "unticked");
    mTab->uxTablesOnly->click();
    ASSERT_EQ(mTab->uxTablesOnly->isChecked(), tablesOnly);
    EXPECT_EQ(Tables().contains(T(u"aaa_view"_s)), !tablesOnly) << Tables().join(u'|').toStdString();
    EXPECT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
    EXPECT_EQ(FirstInsertLine(u"SELECT * FROM %1"_s.arg(T(u"lookups"_s))),
              u"INSERT INTO %1 ( id,code ) VALUES ( 7,'SEV' );"_s.arg(T(u"lookups"_s)));
  }
}

// Typing in the prefix box with "Prefix" ticked refills the list with
// each key: the chosen table stays chosen while the prefix lists it, and
// the INSERT lines name it; a prefix that hides it drops the choice, as a
// refresh drops a table that is gone.
TEST_P(TableSelectionTest, ThePrefixBoxKeepsTheChosenTable) {
  ClickTable(u"lookups"_s);
  mTab->PrefixSearchActive->click();
  ASSERT_TRUE(mTab->PrefixSearchActive->isChecked());
  ASSERT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
  QTest::keyClicks(mTab->PrefixEd, u"kup"_s);
  EXPECT_EQ(Tables(), QStringList{T(u"lookups"_s)}) << mTab->InfoMemo->toPlainText().toStdString();
  EXPECT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
  EXPECT_EQ(mTab->TablesCB->currentText(), T(u"lookups"_s));
  EXPECT_EQ(FirstInsertLine(u"SELECT * FROM %1"_s.arg(T(u"lookups"_s))),
            u"INSERT INTO %1 ( id,code ) VALUES ( 7,'SEV' );"_s.arg(T(u"lookups"_s)));
  // Widened again: every table listed, the chosen one still chosen.
  for (int i = 0; i < 3; ++i) QTest::keyClick(mTab->PrefixEd, Qt::Key_Backspace);
  EXPECT_TRUE(Tables().contains(T(u"crashes"_s))) << Tables().join(u'|').toStdString();
  EXPECT_EQ(SelectedTables(), QStringList{T(u"lookups"_s)});
  QTest::keyClicks(mTab->PrefixEd, u"street"_s);
  EXPECT_EQ(Tables(), QStringList{T(u"streets"_s)});
  EXPECT_TRUE(SelectedTables().isEmpty()) << SelectedTables().join(u'|').toStdString();
  EXPECT_EQ(FirstInsertLine(u"SELECT 1 AS one"_s), u"INSERT INTO {TABLENAME} ( one ) VALUES ( 1 );"_s);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

}  // namespace workbenchtest
