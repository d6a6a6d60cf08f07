/*
 * Builds the "Available processes" dialog and keeps its list widget and mProcesses in step.
 * AddProcess appends to both and ClearProcesses empties both, so a list row is also an index into
 * mProcesses. Selecting a row shows its description with carriage returns turned into line breaks.
 * Run accepts the dialog only when the selected process has an action, and Close rejects it.
 */
#include "ProcessesFormU.h"

#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The list and the description share the width 1:2, and the buttons sit right-aligned below them.
TProcessesForm::TProcessesForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("ProcessesForm"));
  setWindowTitle(QStringLiteral("Available processes"));
  ProcessesLB = new QListWidget(this);
  ProcessesLB->setObjectName(QStringLiteral("ProcessesLB"));
  DescriptionMemo = new QPlainTextEdit(this);
  DescriptionMemo->setObjectName(QStringLiteral("DescriptionMemo"));
  DescriptionMemo->setReadOnly(true);
  auto* run = new QPushButton(QStringLiteral("Run"), this);
  run->setObjectName(QStringLiteral("RunBut"));
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("CloseBut"));

  auto* lists = new QHBoxLayout;
  lists->addWidget(ProcessesLB, 1);
  lists->addWidget(DescriptionMemo, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(run);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(buttons);
  resize(640, 320);

  // One notion of the chosen process: the selected row. The description
  // follows it, and Run runs it; a row that is only current (the focus
  // frame) is no choice.
  ProcessesLB->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(ProcessesLB, &QListWidget::itemSelectionChanged, this, [this] { ShowSelected(); });
  // Run goes through Guarded with this dialog; Close rejects at once, whatever is selected.
  connect(run, &QPushButton::clicked, this, [this] { Guarded([this] { RunClick(); }, this); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Widgets and vector are emptied together so that list rows keep matching indexes into mProcesses.
void TProcessesForm::ClearProcesses() {
  ProcessesLB->clear();
  DescriptionMemo->clear();
  mProcesses.clear();
}

void TProcessesForm::AddProcess(const QString& aName, const QString& aDescription, TActionProcedure aAction) {
  mProcesses.push_back({aName, aDescription, std::move(aAction)});
  ProcessesLB->addItem(aName);
}

// Takes the row of the first selected item; single selection allows at most one. A row past the
// end of mProcesses also yields -1, so any non-negative result can index it.
int TProcessesForm::SelectedRow() const {
  const QList<QListWidgetItem*> selected = ProcessesLB->selectedItems();
  const int row = selected.isEmpty() ? -1 : ProcessesLB->row(selected.first());
  return row < static_cast<int>(mProcesses.size()) ? row : -1;
}

// Returns a copy of the stored function. A process added with an empty action also gives an empty
// result, so RunClick treats it like no selection.
TActionProcedure TProcessesForm::SelectedAction() const {
  const int row = SelectedRow();
  if (row < 0) return {};
  return mProcesses[static_cast<size_t>(row)].Action;
}

void TProcessesForm::ShowSelected() {
  const int row = SelectedRow();
  // The descriptions use carriage returns as line breaks.
  QString text = row >= 0 && row < static_cast<int>(mProcesses.size())
                     ? mProcesses[static_cast<size_t>(row)].Description
                     : QString();
  // For example "Step one\rStep two" shows as two lines.
  DescriptionMemo->setPlainText(text.replace(u'\r', u'\n'));
}

// Accepts only with a usable action; otherwise it shows a message and the dialog stays open.
void TProcessesForm::RunClick() {
  if (!SelectedAction()) {
    Prompts().ShowMessage(QStringLiteral("Please make a selection or select \"Close\""), this);
    return;
  }
  accept();
}
