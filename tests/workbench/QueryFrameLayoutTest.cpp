// A query tab as the user first sees it: the window's first size without
// kept settings, the shares of editor, grid and log, the schema browser's
// two pages and the connection label.

#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <workbench/ui/ElidedLabel.h>
#include <workbench/ui/QueryFrameU.h>

#include <tests/support/OdbcTestEnv.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

class QueryFrameLayoutTest : public WorkbenchTest {
protected:
  odbctest::TScratchDb mDemo{odbctest::TDbKind::Sqlite};
  // A started window (no settings file: its first size) with one tab.
  // The tab is added once the window shows, as a project's tabs are.
  TQueryFrame& FirstTab(const QString& aConnectionString) {
    TQueryScopeMainForm& form = StartForm();
    form.show();
    QCoreApplication::processEvents();
    AnswerForm([](QDialog&) { return int(QDialog::Rejected); });  // the default connection
    form.AddQuery2ButClick();
    TQueryFrame& tab = *form.ActiveQueryFrame();
    tab.SetFormParams({.ConnectionString = aConnectionString}, QString(), nullptr, nullptr, QString(), true, true,
                      false, nullptr, nullptr, nullptr, nullptr);
    form.show();
    Settle();
    return tab;
  }
  // Lets every layout request reach the window (each level posts the next).
  static void Settle() {
    for (int i = 0; i < 10; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // Drags the splitter's handle by aBy pixels; answers how far the lower
  // widget's edge moved.
  static int Drag(QSplitter* aSplitter, int aBy) {
    const int before = aSplitter->sizes().at(0);
    QWidget* handle = aSplitter->handle(1);
    const QPoint from = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, from + QPoint(0, aBy));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, aBy));
    Settle();
    return aSplitter->sizes().at(0) - before;
  }
};

// At the first size the grid shows six rows and the log five lines, and
// both vertical splitters move either way from where they start.
TEST_F(QueryFrameLayoutTest, TheFirstSizeGivesGridAndLogAUsableShare) {
  TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database=/data/crashes.db"_s);
  const QWidget* window = tab.window();
  SCOPED_TRACE(u"window %1x%2"_s.arg(window->width()).arg(window->height()).toStdString());
  EXPECT_EQ(window->size(), window->minimumSizeHint().expandedTo(QSize(640, 480)));
  EXPECT_GE(tab.DBGrid1->viewport()->height(), 6 * tab.DBGrid1->verticalHeader()->defaultSectionSize());
  EXPECT_GE(tab.InfoMemo->viewport()->height(), 5 * tab.InfoMemo->fontMetrics().lineSpacing());
  EXPECT_GE(tab.SQLQueryMemo->viewport()->height(), 5 * tab.SQLQueryMemo->fontMetrics().lineSpacing());
  // A first result (the grid's header gets its columns) leaves the
  // window's least size as it was.
  const QSize least = window->minimumSizeHint();
  tab.SetFormParams({.ConnectionString = mDemo.ConnectionString, .ServerType = 22}, QString(), nullptr, nullptr,
                    QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
  tab.SetSqlLines({u"SELECT 1 AS one, 'x' AS two"_s});
  tab.ExecuteQuery(false);
  Settle();
  ASSERT_EQ(tab.DBGrid1->model()->columnCount(), 2) << tab.InfoMemo->toPlainText().toStdString();
  EXPECT_EQ(window->minimumSizeHint(), least);
  EXPECT_GE(tab.DBGrid1->viewport()->height(), 6 * tab.DBGrid1->verticalHeader()->defaultSectionSize());
  for (QSplitter* splitter : {tab.MainSplitter, tab.BottomSplitter}) {
    SCOPED_TRACE(splitter->objectName().toStdString());
    EXPECT_LE(Drag(splitter, -12), -6);
    EXPECT_GE(Drag(splitter, 30), 12);
  }
}

// A long connection label is elided in the middle, its whole text in the
// hint: however long, it makes the window no wider than thirty characters
// of it would; a short one shows whole.
TEST_F(QueryFrameLayoutTest, ALongConnectionLabelIsElidedNotWidening) {
  {
    TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database=/data/crashes.db"_s);
    EXPECT_EQ(tab.ConnectionInfoLbl->text(), u"/data/crashes.db"_s);
    // Another connection keeps the window's size.
    const QSize size = tab.window()->size();
    tab.SetFormParams({.ConnectionString = u"Driver={SQLite3};Database=/data/other/crashes-2024.db"_s}, QString(),
                      nullptr, nullptr, QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
    Settle();
    EXPECT_EQ(tab.window()->size(), size);
    EXPECT_EQ(tab.ConnectionInfoLbl->text(), u"/data/other/crashes-2024.db"_s);
    CloseForm();
  }
  const auto path = [](int aFolders) {
    return u"/"_s + u"very-long-folder-name/"_s.repeated(aFolders) + u"crashes.db"_s;
  };
  int longWidth = 0;
  {
    TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database="_s + path(10));
    longWidth = tab.window()->width();
    CloseForm();
  }
  const QString connection = u"Driver={SQLite3};Database="_s + path(40);
  TQueryFrame& tab = FirstTab(connection);
  EXPECT_EQ(tab.window()->width(), longWidth);
  EXPECT_EQ(tab.window()->minimumSizeHint().width(), longWidth);
  const QString shown = tab.ConnectionInfoLbl->text();
  EXPECT_TRUE(shown.contains(u"\u2026"_s)) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(u"/very-long"_s)) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(u"crashes.db"_s)) << shown.toStdString();
  EXPECT_LE(tab.ConnectionInfoLbl->fontMetrics().horizontalAdvance(shown), tab.ConnectionInfoLbl->width());
  EXPECT_EQ(tab.ConnectionInfoLbl->FullText(), path(40));
  EXPECT_EQ(tab.ConnectionInfoLbl->toolTip(), connection);
  // Room given back shows more of it.
  tab.window()->resize(tab.window()->width() + 400, tab.window()->height());
  Settle();
  EXPECT_GT(tab.ConnectionInfoLbl->text().size(), shown.size());
}

// An ODBC data source named by DSN, with its user: the label names both,
// the hint never shows the password.
TEST_F(QueryFrameLayoutTest, ADataSourceNameLabelsTheTab) {
  TQueryFrame& tab = FirstTab(u"DSN=crashes_dsn;UID=ann;PWD=secret"_s);
  EXPECT_EQ(tab.ConnectionInfoLbl->text(), u"crashes_dsn as ann"_s);
  EXPECT_FALSE(tab.ConnectionInfoLbl->toolTip().contains(u"secret"_s));
}

// The schema browser: the prefix search with its hint and the labelled
// schema filter, then the page "tables" (the tables list) and the page
// "fields" (the table box over the fields list); a tab starts on "tables".
TEST_F(QueryFrameLayoutTest, TheSchemaBrowserHasATablesPageAndAFieldsPage) {
  TQueryFrame& tab = FirstTab(QString());
  EXPECT_EQ(tab.PrefixSearchActive->toolTip(), u"Prefix search active"_s);
  const auto* schemaLabel = tab.TableListPanel->findChild<QLabel*>(u"SchemaLbl"_s);
  ASSERT_NE(schemaLabel, nullptr);
  EXPECT_EQ(schemaLabel->text(), u"Schema:"_s);
  EXPECT_EQ(schemaLabel->buddy(), tab.uxSchemaFilter);
  ASSERT_EQ(tab.PageControl1->count(), 2);
  EXPECT_EQ(tab.PageControl1->tabText(0), u"tables"_s);
  EXPECT_EQ(tab.PageControl1->tabText(1), u"fields"_s);
  EXPECT_EQ(tab.PageControl1->currentIndex(), 0);
  QWidget* tables = tab.PageControl1->widget(0);
  QWidget* fields = tab.PageControl1->widget(1);
  EXPECT_TRUE(tables->isAncestorOf(tab.TablesLB));
  EXPECT_FALSE(tables->isAncestorOf(tab.TablesCB));
  EXPECT_FALSE(tables->isAncestorOf(tab.FieldsLB));
  EXPECT_TRUE(fields->isAncestorOf(tab.TablesCB));
  EXPECT_TRUE(fields->isAncestorOf(tab.FieldsLB));
  EXPECT_TRUE(tab.TablesLB->isVisible());
  EXPECT_FALSE(tab.FieldsLB->isVisible());
  // The window keeps its size whichever page shows, and however many
  // entries the lists hold.
  const QSize size = tab.window()->size();
  for (int i = 0; i < 40; ++i) {
    tab.TablesLB->addItem(u"table_%1"_s.arg(i));
    tab.FieldsLB->addItem(u"field_%1"_s.arg(i));
  }
  Settle();
  EXPECT_EQ(tab.window()->size(), size);
  tab.PageControl1->setCurrentIndex(1);
  Settle();
  EXPECT_EQ(tab.window()->size(), size);
  EXPECT_TRUE(tab.FieldsLB->isVisible());
  EXPECT_TRUE(tab.TablesCB->isVisible());
  EXPECT_FALSE(tab.TablesLB->isVisible());
  // Top to bottom as the user reads them.
  const auto top = [&tab](const QWidget* aWidget) { return aWidget->mapTo(tab.TableListPanel, QPoint()).y(); };
  EXPECT_EQ(top(tab.PrefixEd), top(tab.uxSchemaFilter));
  EXPECT_LT(top(tab.uxSchemaFilter), top(tab.uxTablesOnly));
  EXPECT_LT(top(tab.uxTablesOnly), top(tab.PageControl1));
}

// Text loaded into the editor and text typed after it show in one font,
// the editor's fixed-pitch one.
TEST_F(QueryFrameLayoutTest, TypedAndLoadedTextShareTheEditorsFont) {
  TQueryFrame& tab = FirstTab(QString());
  tab.SetSqlLines({u"SELECT 1"_s});
  tab.SQLQueryMemo->setFocus();
  tab.SQLQueryMemo->moveCursor(QTextCursor::End);
  QTest::keyClicks(tab.SQLQueryMemo, u" + 2"_s);
  ASSERT_EQ(tab.SqlLines(), QStringList{u"SELECT 1 + 2"_s});
  const auto fontAt = [&tab](int aPosition) {
    QTextCursor cursor(tab.SQLQueryMemo->document());
    cursor.setPosition(aPosition);
    return QFontInfo(cursor.charFormat().font()).family();
  };
  EXPECT_EQ(fontAt(3), fontAt(11));
  EXPECT_EQ(fontAt(3), QFontInfo(tab.SQLQueryMemo->font()).family());
  EXPECT_TRUE(QFontInfo(tab.SQLQueryMemo->font()).fixedPitch());
  tab.InsertSQLContent(QString(), u"FROM t"_s, false);
  EXPECT_EQ(fontAt(15), fontAt(3));
}

}  // namespace
