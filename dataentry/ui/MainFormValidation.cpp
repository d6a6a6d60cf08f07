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

bool TMainForm::PromptForValidation() {
  if (mCore->Settings().SkipValidation) return true;
  const TDEValidationRules& rules = mCore->ValidationRules();
  if (rules.Errors().Count() == 0 && rules.Warnings().Count() == 0) return true;
  if (!mValidationForm) mValidationForm = new TValidationForm(this);
  mValidationForm->PrepareForm(*mCore);
  const int result = RunModal(*mValidationForm);
  return result == QDialog::Accepted && mCore->ValidationRules().Errors().Count() == 0;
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
