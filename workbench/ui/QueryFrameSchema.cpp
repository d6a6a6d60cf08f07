// The schema browser of a query tab: tables and columns from the provider's
// schema rowsets on the tab's own connection.

#include "QueryFrameU.h"

#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvStrings.h>
#include <platform/adodb/AdoTypes.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/WaitCursor.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>

namespace {

QVariant TextToVariant(const QString& aText) {
  return aText.trimmed().isEmpty() ? QVariant() : QVariant(aText);
}

// The texts of a list's selected entries, in list order.
QStringList SelectedTexts(const QListWidget* aList) {
  QStringList texts;
  for (int i = 0; i < aList->count(); ++i)
    if (aList->item(i)->isSelected()) texts.append(aList->item(i)->text());
  return texts;
}

// Selects the entries whose text is one of aTexts (exactly); the first
// becomes the current entry.
void SelectTexts(QListWidget* aList, const QStringList& aTexts) {
  bool first = true;
  for (int i = 0; i < aList->count(); ++i) {
    QListWidgetItem* item = aList->item(i);
    if (!aTexts.contains(item->text())) continue;
    item->setSelected(true);
    if (first) aList->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    first = false;
  }
}

}  // namespace

void TQueryFrame::ShowSchemaFailure(const QString& aWhat, const std::exception& aError) {
  // In the log, not in the list: lines of an error in the tables list look
  // like tables, and the commands would take them for tables.
  LogStatus(aWhat + QStringLiteral(": ") + ExceptionDisplayText(aError), true, clRed);
}

void TQueryFrame::PopulateTableList() {
  TablesLB->clear();
  TablesCB->clear();
  TablesLB->setSortingEnabled(uxSortTables->isChecked());
  const QString schema = uxSchemaFilter->text();
  const QVariantList restrictions{QVariant(), schema.isEmpty() ? QVariant() : QVariant(schema),
                                  QVariant(),
                                  uxTablesOnly->isChecked() ? QVariant(QStringLiteral("TABLE")) : QVariant()};
  // A connection that failed to open has said so in the log already.
  if (!mADOConnection->Connected()) {
    TablesCBChange();
    return;
  }
  TADODataSet rowset;
  try {
    mADOConnection->OpenSchema(adSchemaTables, restrictions, QVariant(), rowset);
  } catch (const std::exception& error) {
    ShowSchemaFailure(QStringLiteral("The tables could not be listed"), error);
    TablesCBChange();
    return;
  }
  const QString prefix = PrefixEd->text().toUpper();
  const bool usePrefix = PrefixSearchActive->isChecked() && !prefix.isEmpty();
  QStringList entries;
  for (rowset.First(); !rowset.Eof(); rowset.Next()) {
    const QString tableSchema = rowset.FieldByName(QStringLiteral("TABLE_SCHEMA")).AsString();
    const QString name = rowset.FieldByName(QStringLiteral("TABLE_NAME")).AsString();
    const QString entry = tableSchema.isEmpty() ? name : tableSchema + u'.' + name;
    // Containment, not a prefix: "ord" finds customer_orders too.
    if (usePrefix && !entry.toUpper().contains(prefix)) continue;
    entries.append(entry);
  }
  if (uxSortTables->isChecked()) entries.sort();
  TablesLB->addItems(entries);
  TablesCB->addItems(entries);
  // The first table is current, not selected: which tables the commands
  // take is the user's choice alone (a refresh selects the remembered ones).
  if (TablesLB->count() > 0) TablesLB->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  if (TablesCB->count() > 0) TablesCB->setCurrentIndex(0);
  TablesCBChange();
}

void TQueryFrame::RefillTableListKeepingChoice() {
  // By name, not by place: the commands must take the tables the user chose.
  const QStringList fields = SelectedTexts(FieldsLB);
  const QStringList tables = SelectedTexts(TablesLB);
  const QString tableBox = TablesCB->currentText();
  PopulateTableList();
  // The refilled lists start with no selection; a name that is gone stays
  // unselected. The table box comes back first, so that the fields
  // selected are of its table.
  if (const int box = TablesCB->findText(tableBox, Qt::MatchExactly); box > 0) {
    TablesCB->setCurrentIndex(box);
    TablesCBChange();
  }
  SelectTexts(FieldsLB, fields);
  SelectTexts(TablesLB, tables);
}

void TQueryFrame::TablesCBChange() {
  FieldsLB->clear();
  mFieldDefs.clear();
  const QString entry = TablesCB->currentText();
  if (entry.isEmpty() || !mADOConnection->Connected()) return;
  QString schema, table = entry;
  if (entry.contains(u'.')) {
    schema = SafeGetnParameter(entry, QStringLiteral("."), 1, u'"');
    table = SafeGetnParameter(entry, QStringLiteral("."), 2, u'"');
  }
  TADODataSet rowset;
  try {
    mADOConnection->OpenSchema(adSchemaColumns, {QVariant(), TextToVariant(schema), table, QVariant()},
                               QVariant(), rowset);
  } catch (const std::exception& error) {
    ShowSchemaFailure(QStringLiteral("The fields of %1 could not be listed").arg(entry), error);
    return;
  }
  std::vector<std::unique_ptr<TqvFieldDef>> defs;
  for (rowset.First(); !rowset.Eof(); rowset.Next()) {
    const QString name = rowset.FieldByName(QStringLiteral("COLUMN_NAME")).AsString();
    if (name.isEmpty()) continue;
    defs.push_back(std::make_unique<TqvFieldDef>(
        name, ADODataTypeToFieldType(rowset.FieldByName(QStringLiteral("DATA_TYPE")).AsInteger(), false),
        rowset.FieldByName(QStringLiteral("ORDINAL_POSITION")).AsInteger(),
        rowset.FieldByName(QStringLiteral("CHARACTER_MAXIMUM_LENGTH")).AsInteger(),
        rowset.FieldByName(QStringLiteral("NUMERIC_PRECISION")).AsInteger()));
  }
  if (uxSortFields->isChecked())
    std::stable_sort(defs.begin(), defs.end(),
                     [](const auto& a, const auto& b) { return a->Name() < b->Name(); });
  for (const auto& def : defs) FieldsLB->addItem(def->Name());
  mFieldDefs = std::move(defs);
}

const TqvFieldDef* TQueryFrame::FieldDefAt(int aIndex) const {
  return aIndex >= 0 && aIndex < static_cast<int>(mFieldDefs.size()) ? mFieldDefs[size_t(aIndex)].get()
                                                                      : nullptr;
}

void TQueryFrame::TablesLBClick() {
  const int row = TablesLB->currentRow();
  if (row < 0 || !TablesLB->item(row)->isSelected() || row == TablesCB->currentIndex()) return;
  TablesCB->setCurrentIndex(row);
  BrowseWithConnection([this] { TablesCBChange(); });
}

void TQueryFrame::PrefixEdChange() {
  if (!PrefixSearchActive->isChecked()) return;
  const TWaitCursor wait;
  BrowseWithConnection([this] { RefillTableListKeepingChoice(); });
}

void TQueryFrame::PrefixSearchActiveClick() {
  const TWaitCursor wait;
  RefreshConnection(false);
}

void TQueryFrame::BrowseWithConnection(const std::function<void()>& aBrowse) {
  // Opened here only when closed, and closed again as found: the log and
  // the connection of a run stay as they are.
  const bool opened = !mADOConnection->Connected();
  if (opened) {
    ++mBusy;
    OpenTabConnection();
    --mBusy;
  }
  aBrowse();
  if (opened && mADOConnection->Connected()) mADOConnection->Close();
}
