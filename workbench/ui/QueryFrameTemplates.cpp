// The SQL templates of a query tab: the template menus of the tables and
// fields lists, and a chosen template expanded over the lists' selection.
//
// Menus: each list's menu holds its kind's own item ("Tables" or "Fields":
// the .sql files of "_ContextMenu_Tables" or "_ContextMenu_Fields") and an
// "All templates" item with one submenu per sub-folder of the templates
// folder that holds a template. A kind is filled once (its flag set before
// the folders are read, so a failed listing is not retried on every open)
// and refilled only after SetFormParams clears the flags. Template items
// carry their path below the templates folder as the action's data; the
// caption is for the eye only.

#include "QueryFrameU.h"

#include <workbench/QueryTemplates.h>

#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvFilesSearch.h>
#include <foundation/qvSqlConst.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

const QString kTablesFolder = QStringLiteral("_ContextMenu_Tables");
const QString kFieldsFolder = QStringLiteral("_ContextMenu_Fields");

// The names of the "*.sql" files directly in aFolder, sorted by name as a
// string list sorts (ignoring case).
QStringList TemplateFiles(const QString& aFolder) {
  TStringList found;
  bool abort = false;
  qvListFiles(aFolder, QStringLiteral("*.sql"), 0, &found, nullptr, abort, false, nullptr, nullptr);
  found.Sort();
  QStringList names;
  for (int i = 0; i < found.Count(); ++i) names.append(QFileInfo(found.Strings(i)).fileName());
  return names;
}

// A caption shows "&" as itself instead of making a shortcut.
QString Caption(const QString& aText) {
  QString caption = aText;
  return caption.replace(u'&', QStringLiteral("&&"));
}

// Restores the status panel's text however the filling ends.
class TStatusRestorer {
public:
  explicit TStatusRestorer(QLabel* aPanel) : mPanel(aPanel), mText(aPanel->text()) {}
  ~TStatusRestorer() { mPanel->setText(mText); }
  TStatusRestorer(const TStatusRestorer&) = delete;
  TStatusRestorer& operator=(const TStatusRestorer&) = delete;

private:
  QLabel* mPanel;
  QString mText;
};

void ShowStatus(QLabel* aPanel, const QString& aText) {
  aPanel->setText(aText);
  aPanel->repaint();
}

}  // namespace

void TQueryFrame::BuildTemplateMenus() {
  auto menu = [this](QWidget* aParent, const QString& aName, const QString& aTitle) {
    auto* item = new QMenu(aTitle, aParent);
    item->setObjectName(aName);
    return item;
  };
  TablesLBPopup = menu(TablesLB, QStringLiteral("TablesLBPopup"), QString());
  TablesTemplateMenuItem = menu(TablesLBPopup, QStringLiteral("TablesTemplateMenuItem"), QStringLiteral("Tables"));
  TablesAllTemplatesMenuItem =
      menu(TablesLBPopup, QStringLiteral("TablesAllTemplatesMenuItem"), QStringLiteral("All templates"));
  TablesLBPopup->addMenu(TablesTemplateMenuItem);
  TablesLBPopup->addMenu(TablesAllTemplatesMenuItem);
  FieldsLBPopup = menu(FieldsLB, QStringLiteral("FieldsLBPopup"), QString());
  FieldsTemplateMenuItem = menu(FieldsLBPopup, QStringLiteral("FieldsTemplateMenuItem"), QStringLiteral("Fields"));
  FieldsAlltemplatesMenuItem =
      menu(FieldsLBPopup, QStringLiteral("FieldsAlltemplatesMenuItem"), QStringLiteral("All templates"));
  FieldsLBPopup->addMenu(FieldsTemplateMenuItem);
  FieldsLBPopup->addMenu(FieldsAlltemplatesMenuItem);

  for (auto [list, popup, item] : {std::tuple{TablesLB, TablesLBPopup, TablesTemplateMenuItem},
                                   std::tuple{FieldsLB, FieldsLBPopup, FieldsTemplateMenuItem}}) {
    connect(popup, &QMenu::aboutToShow, this,
            [this, item = item] { Guarded([this, item] { PopulateTemplateMenu(item); }, this); });
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, [list = list, popup = popup](const QPoint& aPos) {
      popup->popup(list->viewport()->mapToGlobal(aPos));
    });
  }
}

void TQueryFrame::PopulateTemplateMenu(QMenu* aItem) {
  const TStatusRestorer restorer(StatusPanel);
  ShowStatus(StatusPanel, QStringLiteral("Populating context menu..."));
  const bool fields = aItem == FieldsTemplateMenuItem || aItem == FieldsAlltemplatesMenuItem;
  bool& populated = fields ? FFieldTemplatesPopulated : FTableTemplatesPopulated;
  if (populated) return;
  QMenu* own = fields ? FieldsTemplateMenuItem : TablesTemplateMenuItem;
  QMenu* all = fields ? FieldsAlltemplatesMenuItem : TablesAllTemplatesMenuItem;
  own->clear();
  // Submenus belong to their parent menu, which clear() does not free.
  for (QMenu* submenu : all->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete submenu;
  all->clear();
  populated = true;

  auto addTemplateItem = [this](QMenu* aMenu, const QString& aFolder, const QString& aFile) {
    ShowStatus(StatusPanel, QStringLiteral("Adding menu item (") + aFile + u')');
    QAction* action = aMenu->addAction(Caption(aFile));
    action->setData(aFolder + u'/' + aFile);
    connect(action, &QAction::triggered, this,
            [this, action] { Guarded([this, action] { InsertStatementFromTemplate(action); }, this); });
  };
  const QString folder = fields ? kFieldsFolder : kTablesFolder;
  for (const QString& file : TemplateFiles(FTemplatesFolder + u'/' + folder))
    addTemplateItem(own, folder, file);

  // Sub-folders in the order the file system gives them.
  const QStringList subfolders =
      QDir(FTemplatesFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : subfolders) {
    const QStringList files = TemplateFiles(FTemplatesFolder + u'/' + name);
    if (files.isEmpty()) continue;
    ShowStatus(StatusPanel, QStringLiteral("Creating submenu (") + name + u')');
    QMenu* submenu = all->addMenu(Caption(name));
    for (const QString& file : files) addTemplateItem(submenu, name, file);
  }
}

void TQueryFrame::InsertStatementFromTemplate(const QAction* aItem) {
  ExpandTemplate(aItem->data().toString());
}

TTemplateSelection TQueryFrame::TemplateSelection() const {
  TTemplateSelection selection;
  for (int i = 0; i < TablesLB->count(); ++i)
    if (TablesLB->item(i)->isSelected()) selection.Tables.append(TablesLB->item(i)->text());
  for (int i = 0; i < FieldsLB->count(); ++i) {
    if (!FieldsLB->item(i)->isSelected()) continue;
    const TqvFieldDef* def = FieldDefAt(i);
    selection.Fields.push_back({FieldsLB->item(i)->text(), def && IsStringFieldType(def->DataType())});
  }
  selection.FieldsTable = TablesCB->currentText();
  return selection;
}

void TQueryFrame::ExpandTemplate(const QString& aRelativePath) {
  const QString path = FTemplatesFolder + u'/' + aRelativePath;
  QStringList lines;
  if (!QFileInfo::exists(path)) {
    Prompts().ShowMessage(QStringLiteral("File not found: ") + path, this);
  } else {
    try {
      TStringList file;
      file.LoadFromFile(path);
      lines = file.ToStringList();
    } catch (const std::exception&) {
      Prompts().ShowMessage(QStringLiteral("Failed to load: ") + path, this);
    }
  }
  const TTemplateSelection selection = TemplateSelection();
  const QString text = ExpandTemplateLines(lines, selection).join(u'\n');
  const QString title = TemplateTitle(selection, path);
  if (Trim(SQLQueryMemo->toPlainText()).size() > 2) {
    if (OnCreateQueryCopy) OnCreateQueryCopy(title, text);
  } else {
    InsertSQLContent(title, text, true);
  }
}
