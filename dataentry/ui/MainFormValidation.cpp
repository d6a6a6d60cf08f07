// The main window's validation dialogs: the prompt before a save and the
// rule editor of design mode.

#include "MainFormU.h"

#include <dataentry/DECore.h>
#include <dataentry/DESettings.h>
#include <dataentry/DEValidation.h>
#include "ValidationFormU.h"
#include "ValidationRulesFormU.h"
#include <dataentry/hvDEDefinitionExpr.h>

#include <foundation/qvExceptionsUtil.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>

#include <QFrame>

bool TMainForm::PromptForValidation() {
  if (mCore->Settings().SkipValidation) return true;
  const TDEValidationRules& rules = mCore->ValidationRules();
  if (rules.Errors().Count() == 0 && rules.Warnings().Count() == 0) return true;
  if (!mValidationForm) mValidationForm = new TValidationForm(this);
  mValidationForm->PrepareForm(*mCore);
  // The pop-up ("Saving Record...") would stand behind the dialog as if the
  // save were under way while the user is still asked; it comes back when
  // the save goes on.
  const bool popup = StatusPopupPanel->isVisible();
  const QString status = SetStatus(QStringLiteral("Validation warnings and errors to confirm"), false);
  const int result = RunModal(*mValidationForm);
  const bool confirmed = result == QDialog::Accepted && mCore->ValidationRules().Errors().Count() == 0;
  if (confirmed) SetStatus(status, popup);
  return confirmed;
}

void TMainForm::uxValidationRulesButClick() {
  if (!mValidationRulesForm) mValidationRulesForm = new TValidationRulesForm(this);
  if (mValidationRulesForm->isVisible()) {
    Prompts().ShowMessage(QStringLiteral("Validation rules form already displayed"), this);
    return;
  }
  mValidationRulesForm->PrepareForm(*mCore, [this] { ValidationRulesApplied(); });
  mValidationRulesForm->show();
}

void TMainForm::ValidationRulesApplied() {
  if (!mCore->DEDef()) return;
  SetStatus(QStringLiteral("Loading Validation Rules..."), true);
  try {
    mCore->DEDef()->ParseValidationRules(mCore->FunctionLists(), mCore->ValidationRules());
  } catch (const std::exception& error) {
    ShowException(QStringLiteral("Failed to parse Validation Rules"),
                  QStringLiteral("An error occured while parsing the Validtion Rules."),
                  ExceptionSimpleFormat(&error, false).trimmed());
  }
  SetStatus(QStringLiteral("Done loading validation rules"), false);
  RefreshValidation();
  SetStatus(QStringLiteral("Ready"), false);
}
