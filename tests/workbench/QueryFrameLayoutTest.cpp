// A query tab as the user first sees it: the window's first size without
// kept settings, the shares of editor, grid and log, the schema browser's
// two pages and the connection label.

#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <workbench/ui/ElidedLabel.h>
#include <workbench/ui/QueryFrameU.h>
#include <workbench/QueryScopeProject.h>

#include <foundation/qvXmlDom.h>

#include <tests/support/OdbcTestEnv.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <utility>
#include <vector>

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

// The page of a tab's controls, and the area that scrolls it (null when
// nothing scrolls it).
QWidget* PageOf(TQueryFrame& aTab) {
  QWidget* page = aTab.findChild<QWidget*>(u"QueryFramePage"_s);
  return page ? page : &aTab;
}
const QScrollArea* ScrollerOf(TQueryFrame& aTab) {
  return aTab.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

// The controls of a tab that the user sees (not the containers they sit
// in), each with where it stands on the tab's page.
std::vector<std::pair<QWidget*, QRect>> ShownControls(TQueryFrame& aTab) {
  QWidget* page = PageOf(aTab);
  std::vector<std::pair<QWidget*, QRect>> controls;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                         qobject_cast<QComboBox*>(widget) || qobject_cast<QLabel*>(widget) ||
                         qobject_cast<QAbstractScrollArea*>(widget) || qobject_cast<QTabBar*>(widget);
    if (!control || !widget->isVisibleTo(page) || qobject_cast<QLineEdit*>(widget->parentWidget()) ||
        qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<QAbstractScrollArea*>(widget->parentWidget()))
      continue;
    // Inside a scroll area's viewport only the area itself counts.
    bool inner = false;
    for (QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget())
      if (qobject_cast<QAbstractScrollArea*>(up)) inner = true;
    if (inner) continue;
    controls.emplace_back(widget, QRect(widget->mapTo(page, QPoint()), widget->size()));
  }
  return controls;
}

// How a window of aSize lays the tab out: every control at its least size
// at the least, no two laid over each other, and the page scrolling up and
// down when the window is too low for it (never sideways).
void ExpectEveryControlWhole(TQueryFrame& aTab) {
  const auto controls = ShownControls(aTab);
  ASSERT_GT(controls.size(), 30u);
  for (size_t i = 0; i < controls.size(); ++i) {
    const auto& [widget, rect] = controls[i];
    SCOPED_TRACE(widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName().toStdString());
    // The least size as layouts take it: a minimum set in a direction
    // stands for the hint there. A tab widget gives its bar what it has
    // (the bar scrolls).
    const QSize hint = widget->minimumSizeHint(), set = widget->minimumSize();
    const QSize least = QSize(set.width() > 0 ? set.width() : hint.width(), set.height() > 0 ? set.height() : hint.height())
                            .boundedTo(widget->maximumSize());
    if (!qobject_cast<QTabBar*>(widget)) {
      EXPECT_GE(rect.width(), least.width());
      EXPECT_GE(rect.height(), least.height());
    }
    for (size_t j = i + 1; j < controls.size(); ++j)
      EXPECT_FALSE(rect.intersects(controls[j].second))
          << "over " << (controls[j].first->objectName().isEmpty() ? controls[j].first->metaObject()->className()
                                                                   : controls[j].first->objectName().toStdString());
  }
  if (const QScrollArea* scroller = ScrollerOf(aTab)) {
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
  }
}

// The first size is the settings' default 640x480 (the window's least
// size is smaller still): every control shows whole without scrolling,
// the grid some rows and the log some lines. At a larger size they get
// their full first shares and both vertical splitters move either way.
TEST_F(QueryFrameLayoutTest, TheFirstSizeIsTheDefaultAndEveryControlFits) {
  TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database=/data/crashes.db"_s);
  QWidget* window = tab.window();
  EXPECT_EQ(window->size(), QSize(640, 480));
  EXPECT_LE(window->minimumSizeHint().width(), 640);
  EXPECT_LE(window->minimumSizeHint().height(), 420);
  const QScrollArea* scroller = ScrollerOf(tab);
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
  ExpectEveryControlWhole(tab);
  const int row = tab.DBGrid1->verticalHeader()->defaultSectionSize();
  const int line = tab.InfoMemo->fontMetrics().lineSpacing();
  EXPECT_GE(tab.DBGrid1->viewport()->height(), 2 * row);
  EXPECT_GE(tab.InfoMemo->viewport()->height(), 3 * line);
  EXPECT_GE(tab.SQLQueryMemo->viewport()->height(), 3 * tab.SQLQueryMemo->fontMetrics().lineSpacing());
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
  EXPECT_GE(tab.DBGrid1->viewport()->height(), row);

  window->resize(1100, 720);
  Settle();
  EXPECT_GE(tab.DBGrid1->viewport()->height(), 6 * row);
  EXPECT_GE(tab.InfoMemo->viewport()->height(), 5 * line);
  EXPECT_GE(tab.SQLQueryMemo->viewport()->height(), 5 * tab.SQLQueryMemo->fontMetrics().lineSpacing());
  for (QSplitter* splitter : {tab.MainSplitter, tab.BottomSplitter}) {
    SCOPED_TRACE(splitter->objectName().toStdString());
    EXPECT_LE(Drag(splitter, -12), -6);
    EXPECT_GE(Drag(splitter, 30), 12);
  }
}

// A window made small (640x420 and smaller) lays no control over another:
// the tab's controls wrap onto more lines and its page scrolls up and
// down; the pictures show it (QV_SCREENSHOT_DIR).
TEST_F(QueryFrameLayoutTest, ASmallWindowLaysNoControlOverAnother) {
  TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database=/data/crashes.db"_s);
  QWidget* window = tab.window();
  EXPECT_LE(window->minimumSizeHint().width(), 640);
  EXPECT_LE(window->minimumSizeHint().height(), 420);
  const QScrollArea* scroller = ScrollerOf(tab);
  ASSERT_NE(scroller, nullptr);
  for (const QSize size : {QSize(640, 420), QSize(1, 1), QSize(1280, 800)}) {
    SCOPED_TRACE(u"%1x%2"_s.arg(size.width()).arg(size.height()).toStdString());
    window->resize(size);
    Settle();
    EXPECT_EQ(window->size(), size.expandedTo(window->minimumSizeHint()));
    ExpectEveryControlWhole(tab);
    EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), size.height() <= 420);
    if (const QString shot = testenv::ScreenshotPath(u"qvQueryScope-%1x%2.png"_s.arg(window->width()).arg(window->height()));
        !shot.isEmpty())
      window->grab().save(shot);
  }
}

// The scratch pad the user made 220 pixels wide is squeezed in a small
// window, but the project keeps 220 and a large window gives them back.
TEST_F(QueryFrameLayoutTest, ASqueezedScratchPadKeepsTheWidthTheUserGaveIt) {
  TQueryFrame& tab = FirstTab(QString());
  QWidget* window = tab.window();
  window->resize(1280, 800);
  Settle();
  auto* panel = qobject_cast<QSplitter*>(mForm->centralWidget());
  ASSERT_NE(panel, nullptr);
  QWidget* handle = panel->handle(1);
  const int by = mForm->ScratchPadPanel->width() - 220;
  QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
  QTest::mouseMove(handle, handle->rect().center() + QPoint(by, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center() + QPoint(by, 0));
  Settle();
  ASSERT_EQ(mForm->ScratchPadPanel->width(), 220);
  window->resize(640, 480);
  Settle();
  EXPECT_LT(mForm->ScratchPadPanel->width(), 220);
  const QString file = mForm->CurrentAppState();
  CloseForm();
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::Load(document, file);
  EXPECT_EQ(ProjectDefaultsFromDocument(document).ScratchPadPanelWidth, 220);

  TQueryScopeMainForm& again = StartForm();
  again.show();
  again.resize(1280, 800);
  Settle();
  EXPECT_EQ(again.ScratchPadPanel->width(), 220);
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
  QSize longSize, longLeast;
  {
    TQueryFrame& tab = FirstTab(u"Driver={SQLite3};Database="_s + path(10));
    longSize = tab.window()->size();
    longLeast = tab.window()->minimumSizeHint();
    CloseForm();
  }
  const QString connection = u"Driver={SQLite3};Database="_s + path(40);
  TQueryFrame& tab = FirstTab(connection);
  EXPECT_EQ(tab.window()->size(), longSize);
  EXPECT_EQ(tab.window()->minimumSizeHint(), longLeast);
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
