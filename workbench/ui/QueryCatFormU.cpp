/*
 * Fills and reads the category check list: SetAvailableCategories lists every project category
 * unchecked, SetSelectedCategories then checks the tab's categories, and GetSelectedCategories
 * collects the checked texts. The order matters: SetSelectedCategories can only check entries
 * already listed, so it runs after SetAvailableCategories.
 */
#include "QueryCatFormU.h"

#include <platform/gui/PromptService.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TQueryCatForm::TQueryCatForm(QWidget* aParent)
    : QDialog(aParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("QueryCatForm"));
  setWindowTitle(QStringLiteral("Query categories"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Select from available project categories:"), this));
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
  layout->addWidget(CheckListBox1);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
      ->setObjectName(QStringLiteral("CancelBut"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TQueryCatForm::SetAvailableCategories(const QStringList& aList) {
  // Clearing drops the previous entries and their checks; a name listed twice becomes two entries.
  CheckListBox1->clear();
  for (const QString& category : aList) {
    auto* item = new QListWidgetItem(category, CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void TQueryCatForm::SetSelectedCategories(const QStringList& aList) {
  // Every check is cleared first, so a second call replaces the checks rather than adding to them.
  for (int i = 0; i < CheckListBox1->count(); ++i)
    CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  for (const QString& category : aList) {
    const QList<QListWidgetItem*> found = CheckListBox1->findItems(category, Qt::MatchExactly);
    if (found.isEmpty()) {
      Prompts().ShowMessage(
          QStringLiteral("This query tab contains a category that does not exist in the project \"") +
              category + u'"',
          this);
      continue;
    }
    // With duplicate entries, only the first match is checked.
    found.constFirst()->setCheckState(Qt::Checked);
  }
}

QStringList TQueryCatForm::GetSelectedCategories() const {
  QStringList selected;
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() == Qt::Checked)
      selected.append(CheckListBox1->item(i)->text());
  return selected;
}
