/*
 * Tests a query tab's template menus: they list the .sql files of a templates folder, and
 * triggering one expands it against the chosen tables or fields. The fixture writes the folder on
 * disk and fills the schema lists by hand. It also records, in place of new tabs, the copies the
 * frame asks for. Each test populates a menu, triggers an item, then checks the tab's name, its
 * SQL and the prompts shown. Menus fill once per SetFormParams, so a test that adds a file calls
 * Configure again.
 */
#include <workbench/ui/QueryFrameU.h>

#include "WorkbenchFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// A tab outside a main window over a templates folder of the test's own,
// its schema lists filled by hand.
class QueryFrameTemplatesTest : public WorkbenchTest {
protected:
  QueryFrameTemplatesTest() {
    // Set first, because Write and Configure both build their paths from it.
    mTemplates = testenv::NewFolder(u"templates"_s);
    // Out of order, a name with "&" and blanks, a file that is no template,
    // an empty folder and a folder without templates.
    Write(u"_ContextMenu_Tables/c&d.sql"_s, "SELECT 1 FROM #SelectedTables#\n");
    Write(u"_ContextMenu_Tables/B.sql"_s, "SELECT 2\n");
    Write(u"_ContextMenu_Tables/a b.sql"_s,
          "#BeginForEachTable#\nSELECT COUNT(*) FROM #LoopTableName##;#\n#EndForEachTable#\n");
    Write(u"_ContextMenu_Tables/notes.txt"_s, "not a template\n");
    Write(u"_ContextMenu_Fields/fields.sql"_s, "SELECT #SelectedFields# FROM #FieldsTable#\n");
    Write(u"Reports/z.sql"_s, "SELECT 'z'\n");
    Write(u"Reports/m.sql"_s, "SELECT 'm'\n");
    Write(u"Other stuff/readme.txt"_s, "no templates here\n");
    QDir().mkpath(mTemplates + u"/Empty folder"_s);

    // The frame gets mFlags' address; mFlags is declared before mFrame, so it is destroyed after
    // the frame.
    mFrame = std::make_unique<TQueryFrame>(&mFlags);
    Configure();
    mFrame->TablesLB->addItems({u"main.orders"_s, u"my table"_s, u"t1"_s});
    mFrame->TablesCB->addItems({u"main.orders"_s, u"my table"_s, u"t1"_s});
    mFrame->FieldsLB->addItems({u"id"_s, u"first name"_s});
    // A template opened over an editor holding SQL lands here, as a name and the expanded text,
    // instead of in a real tab.
    mFrame->OnCreateQueryCopy = [this](const QString& aName, const QString& aContent) {
      mCopies.append({aName, aContent});
    };
  }
  void Configure() {
    // Passes the test's folder as the templates folder; calling it again makes the next populate
    // read the folder anew.
    mFrame->SetFormParams(TConnectionParams(), mTemplates, nullptr, nullptr, QString(), true, true, false, nullptr,
                          nullptr, nullptr, nullptr);
  }
  void Write(const QString& aRelative, const QByteArray& aBytes) { WriteBytes(mTemplates + u'/' + aRelative, aBytes); }
  static void Select(QListWidget* aList, const QList<int>& aRows) {
    // Cleared first so rows from an earlier call do not stay selected; each row must exist, or
    // item() gives null.
    aList->clearSelection();
    for (int row : aRows) aList->item(row)->setSelected(true);
  }
  static QStringList Captions(const QMenu* aMenu) {
    QStringList captions;
    for (const QAction* action : aMenu->actions()) captions.append(action->text());
    return captions;
  }
  QAction* Item(const QMenu* aMenu, const QString& aCaption) {
    for (QAction* action : aMenu->actions())
      if (action->text() == aCaption) return action;
    // Records a failure without ending the test and returns null.
    ADD_FAILURE() << "no item " << aCaption.toStdString();
    return nullptr;
  }
  QAction* TablesItem(const QString& aCaption) {
    // Populated before the lookup because the menu stays empty until then.
    mFrame->PopulateTemplateMenu(mFrame->TablesTemplateMenuItem);
    return Item(mFrame->TablesTemplateMenuItem, aCaption);
  }

  QString mTemplates;
  TQueryScopeFlags mFlags;
  std::unique_ptr<TQueryFrame> mFrame;
  QList<QPair<QString, QString>> mCopies;
};

TEST_F(QueryFrameTemplatesTest, MenusListTheTemplatesOfTheirFolders) {
  mFrame->StatusPanel->setText(u"before"_s);
  mFrame->PopulateTemplateMenu(mFrame->TablesTemplateMenuItem);
  EXPECT_EQ(mFrame->StatusPanel->text(), u"before"_s);

  // Sorted ignoring case; "&" shows as itself and the item keeps its path.
  EXPECT_EQ(Captions(mFrame->TablesTemplateMenuItem), (QStringList{u"a b.sql"_s, u"B.sql"_s, u"c&&d.sql"_s}));
  // Sorted order puts "c&d" at index 2. Its text doubles the "&", which Qt shows as a literal
  // ampersand, while iconText and data keep the plain name and the relative path.
  const QAction* ampersand = mFrame->TablesTemplateMenuItem->actions().at(2);
  EXPECT_EQ(ampersand->iconText(), u"c&d.sql"_s);
  EXPECT_EQ(ampersand->data().toString(), u"_ContextMenu_Tables/c&d.sql"_s);

  // One submenu per folder holding a template, in the file system's order.
  QStringList submenus = Captions(mFrame->TablesAllTemplatesMenuItem);
  // Sorted here because the menu keeps the file system's order. "Other stuff" and "Empty folder"
  // hold no .sql file, so they get no submenu.
  submenus.sort();
  EXPECT_EQ(submenus, (QStringList{u"Reports"_s, u"_ContextMenu_Fields"_s, u"_ContextMenu_Tables"_s}));
  for (const QAction* folder : mFrame->TablesAllTemplatesMenuItem->actions()) {
    if (folder->text() == u"Reports"_s) {
      EXPECT_EQ(Captions(folder->menu()), (QStringList{u"m.sql"_s, u"z.sql"_s}));
    }
  }

  // The fields menus fill on their own, leaving the tables menus as they were.
  const QList<QAction*> tableItems = mFrame->TablesTemplateMenuItem->actions();
  mFrame->PopulateTemplateMenu(mFrame->FieldsTemplateMenuItem);
  EXPECT_EQ(Captions(mFrame->FieldsTemplateMenuItem), QStringList{u"fields.sql"_s});
  // Reports, _ContextMenu_Fields and _ContextMenu_Tables.
  EXPECT_EQ(mFrame->FieldsAlltemplatesMenuItem->actions().size(), 3);
  EXPECT_EQ(mFrame->TablesTemplateMenuItem->actions(), tableItems);

  // Filled once: a new template shows only after SetFormParams.
  Write(u"_ContextMenu_Tables/0 new.sql"_s, "SELECT 0\n");
  mFrame->PopulateTemplateMenu(mFrame->TablesTemplateMenuItem);
  EXPECT_EQ(mFrame->TablesTemplateMenuItem->actions(), tableItems);
  Configure();
  // Filling the all-templates menu after Configure also refills the tables menu; "0 new.sql" sorts
  // first.
  mFrame->PopulateTemplateMenu(mFrame->TablesAllTemplatesMenuItem);
  EXPECT_EQ(Captions(mFrame->TablesTemplateMenuItem).value(0), u"0 new.sql"_s);
  EXPECT_EQ(mFrame->TablesAllTemplatesMenuItem->actions().size(), 3);
  EXPECT_TRUE(mPrompts.Shown().empty());
}

TEST_F(QueryFrameTemplatesTest, OpeningAListsMenuFillsItsTemplates) {
  // Only the fields list's popup is opened, so the tables menu must stay unfilled.
  emit mFrame->FieldsLBPopup->aboutToShow();
  EXPECT_EQ(Captions(mFrame->FieldsTemplateMenuItem), QStringList{u"fields.sql"_s});
  EXPECT_TRUE(mFrame->TablesTemplateMenuItem->actions().isEmpty());
}

TEST_F(QueryFrameTemplatesTest, TemplateGoesIntoAnEmptyEditorElseIntoANewTab) {
  Select(mFrame->TablesLB, {0, 1});
  mFrame->SQLQueryMemo->setPlainText(u" x \n"_s);  // two characters once trimmed
  TablesItem(u"a b.sql"_s)->trigger();
  EXPECT_TRUE(mCopies.isEmpty());
  // Table names drop their schema, a name with a blank is quoted, and the template name loses
  // ".sql". The loop repeats its body per table; "#;#" yields ";" after every table but the last,
  // and "my table" gets brackets.
  EXPECT_EQ(mFrame->Name(), u"orders,\"my table\" -> a b"_s);
  EXPECT_EQ(mFrame->SqlLines(),
            (QStringList{u"SELECT COUNT(*) FROM main.orders;"_s, u"SELECT COUNT(*) FROM [my table]"_s}));

  // Now the editor holds SQL: the next template opens a copy of the tab.
  const QString before = mFrame->SQLQueryMemo->toPlainText();
  TablesItem(u"c&&d.sql"_s)->trigger();
  ASSERT_EQ(mCopies.size(), 1);
  EXPECT_EQ(mCopies[0].first, u"orders,\"my table\" -> c&d"_s);
  // #SelectedTables# joins the tables with commas, and here the bracketed name is also wrapped in
  // double quotes.
  EXPECT_EQ(mCopies[0].second, u"SELECT 1 FROM main.orders,\"[my table]\""_s);
  // The open tab keeps its text and its name from the first template.
  EXPECT_EQ(mFrame->SQLQueryMemo->toPlainText(), before);
  EXPECT_EQ(mFrame->Name(), u"orders,\"my table\" -> a b"_s);
}

TEST_F(QueryFrameTemplatesTest, FieldsTemplateUsesTheFieldsPage) {
  Select(mFrame->FieldsLB, {0, 1});
  // The table box's current entry fills #FieldsTable#; the fields are joined with ", " and "first
  // name" is bracketed.
  mFrame->TablesCB->setCurrentIndex(0);
  mFrame->PopulateTemplateMenu(mFrame->FieldsTemplateMenuItem);
  Item(mFrame->FieldsTemplateMenuItem, u"fields.sql"_s)->trigger();
  EXPECT_EQ(mFrame->Name(), u"orders -> fields"_s);
  EXPECT_EQ(mFrame->SqlLines().value(0), u"SELECT id, [first name] FROM main.orders"_s);

  // An empty table box: the placeholder stays and the title says so.
  mFrame->TablesCB->clear();
  mFrame->SQLQueryMemo->clear();
  Item(mFrame->FieldsTemplateMenuItem, u"fields.sql"_s)->trigger();
  // With no table, the title uses "untitled" and the placeholder is left unexpanded.
  EXPECT_EQ(mFrame->Name(), u"untitled -> fields"_s);
  EXPECT_EQ(mFrame->SqlLines().value(0), u"SELECT id, [first name] FROM #FieldsTable#"_s);
}

TEST_F(QueryFrameTemplatesTest, MissingOrUnreadableTemplateGivesItsMessageAndAnEmptySql) {
  Select(mFrame->TablesLB, {2});
  QAction* item = TablesItem(u"B.sql"_s);
  // Removed after the menu was built, so the item still points at the file.
  QFile::remove(mTemplates + u"/_ContextMenu_Tables/B.sql"_s);
  mFrame->SQLQueryMemo->setPlainText(u"ab"_s);
  item->trigger();
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"File not found: "_s + mTemplates + u"/_ContextMenu_Tables/B.sql"_s});
  EXPECT_EQ(mFrame->Name(), u"t1 -> B"_s);
  // The earlier "ab" is replaced by an empty SQL, though the name was already set from the
  // template.
  EXPECT_EQ(mFrame->SQLQueryMemo->toPlainText(), QString());

  // A folder where the file should be cannot be read.
  QDir().mkpath(mTemplates + u"/Reports/folder.sql"_s);
  // Takes the path relative to the templates folder, the same form an item's data holds.
  mFrame->ExpandTemplate(u"Reports/folder.sql"_s);
  EXPECT_EQ(mPrompts.Texts().value(1), u"Failed to load: "_s + mTemplates + u"/Reports/folder.sql"_s);
  EXPECT_EQ(mFrame->Name(), u"t1 -> folder"_s);
}

TEST_F(QueryFrameTemplatesTest, LockedTabRefusesTheTemplate) {
  Select(mFrame->TablesLB, {2});
  // Locked before triggering, so the set name and the empty editor must both survive.
  mFrame->LockTabChk->setChecked(true);
  mFrame->SetName(u"kept"_s);
  TablesItem(u"B.sql"_s)->trigger();
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"You must unlock this tab to change or delete it"_s});
  EXPECT_EQ(mFrame->Name(), u"kept"_s);
  EXPECT_EQ(mFrame->SQLQueryMemo->toPlainText(), QString());
}

}  // namespace
