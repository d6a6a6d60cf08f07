/*
 * Builds the exit confirmation dialog in code. It holds a question label, a "Save configuration
 * settings" check box and Exit and Cancel buttons pushed to the right under them. Exit accepts the
 * dialog and Cancel rejects it; SaveSettings and SetSaveSettings read and set the check box.
 */
#include "ExitFormU.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TExitForm::TExitForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("ExitForm"));
  setWindowTitle(QStringLiteral("Exit Qv' Junction Binder"));
  auto* text = new QLabel(QStringLiteral("Exit the Qv' Junction Binder?"), this);
  text->setObjectName(QStringLiteral("ExitLbl"));
  SaveSettingsChk = new QCheckBox(QStringLiteral("Save configuration settings"), this);
  SaveSettingsChk->setObjectName(QStringLiteral("SaveSettingsChk"));
  // Ticked from the start, so Exit without touching the box keeps saving on; SetSaveSettings can
  // change this before the dialog shows.
  SaveSettingsChk->setChecked(true);
  auto* exitBut = new QPushButton(QStringLiteral("E&xit"), this);
  exitBut->setObjectName(QStringLiteral("ExitBut"));
  // Enter presses Exit.
  exitBut->setDefault(true);
  auto* cancelBut = new QPushButton(QStringLiteral("&Cancel"), this);
  cancelBut->setObjectName(QStringLiteral("CancelBut"));
  // Created without a parent; addLayout below places it inside the dialog's layout.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(exitBut);
  buttons->addWidget(cancelBut);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(SaveSettingsChk);
  layout->addLayout(buttons);
  connect(exitBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TExitForm::SaveSettings() const { return SaveSettingsChk->isChecked(); }
void TExitForm::SetSaveSettings(bool aValue) { SaveSettingsChk->setChecked(aValue); }
