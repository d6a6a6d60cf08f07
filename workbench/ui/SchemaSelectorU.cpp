/*
 * Builds the schema selector dialog in code. A list holds the names from sqlSchemaInfo, with a
 * read-only description memo and a parameter list below it and Ok/Cancel buttons at the bottom.
 * Each change of the list's current row runs SchemaConstLBClick through Guarded.
 * SchemaConstLBClick clears both panes and refills them from the sqlSchemaInfo entry that
 * SchemaInfoFromName finds for the selected item's text.
 */
#include "SchemaSelectorU.h"

#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <platform/gui/ExceptionGuard.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSchemaSelector::TSchemaSelector(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("SchemaSelector"));
  setWindowTitle(QStringLiteral("SchemaSelector"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Schema queries:"), this));
  SchemaConstLB = new QListWidget(this);
  SchemaConstLB->setObjectName(QStringLiteral("SchemaConstLB"));
  // Rows follow sqlSchemaInfo's order, but the click handler finds the entry by the row's text,
  // not by its index.
  for (const TqvSchemaInfo& info : sqlSchemaInfo) SchemaConstLB->addItem(info.name.toString());
  layout->addWidget(SchemaConstLB, 2);
  layout->addWidget(new QLabel(QStringLiteral("Query description:"), this));
  SchemaDescMemo = new QPlainTextEdit(this);
  SchemaDescMemo->setObjectName(QStringLiteral("SchemaDescMemo"));
  SchemaDescMemo->setReadOnly(true);
  layout->addWidget(SchemaDescMemo, 1);
  layout->addWidget(new QLabel(QStringLiteral("Parameters:"), this));
  ParametersLB = new QListWidget(this);
  ParametersLB->setObjectName(QStringLiteral("ParametersLB"));
  layout->addWidget(ParametersLB, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("CancelBut"));
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // currentRowChanged also fires when the row becomes -1; the handler then only clears the panes.
  connect(SchemaConstLB, &QListWidget::currentRowChanged, this, [this] { Guarded([this] { SchemaConstLBClick(); }, this); });
  resize(420, 520);
}

void TSchemaSelector::SchemaConstLBClick() {
  // The panes are cleared first, so having no selection leaves both empty.
  SchemaDescMemo->clear();
  ParametersLB->clear();
  const QString name = SelectedSchema();
  if (name.isEmpty()) return;
  const TqvSchemaInfo& info = sqlSchemaInfo[static_cast<size_t>(SchemaInfoFromName(name))];
  SchemaDescMemo->setPlainText(info.description.toString());
  // The params text is comma-separated: "A, B,,C" gives the items A, B and C, because
  // SkipEmptyParts drops the empty piece and trimmed drops the spaces.
  for (const QStringView column : info.params.split(u',', Qt::SkipEmptyParts))
    ParametersLB->addItem(column.trimmed().toString());
}

QString TSchemaSelector::SelectedSchema() const {
  const QListWidgetItem* item = SchemaConstLB->currentItem();
  return item ? item->text() : QString();
}
