/*
 * Builds the parameters dialog: a text box over one default Ok button that accepts, with no Cancel
 * button.
 */
#include "ParamsFormU.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TParamsForm::TParamsForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("ParamsForm"));
  setWindowTitle(QStringLiteral("Parameters"));
  auto* layout = new QVBoxLayout(this);
  ParamMemo = new QPlainTextEdit(this);
  ParamMemo->setObjectName(QStringLiteral("ParamMemo"));
  // Without wrapping, each name=value;type line shows as one line, however long.
  ParamMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(ParamMemo);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setObjectName(QStringLiteral("OkBut"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
  // Only the starting size; the layout lets the user resize.
  resize(400, 250);
}
