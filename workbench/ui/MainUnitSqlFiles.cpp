// The main window's Save SQL and Load SQL: a file dialog, then the active
// tab writes or reads its editor's lines.

#include "MainUnit.h"

#include <platform/gui/PromptService.h>

void TQueryScopeMainForm::Savequery1Click() {
  TQueryFrame* frame = ActiveQueryFrame();
  if (!frame) return;
  const QString file = Prompts().SaveFileName(QStringLiteral("Save query lines to file"), QString(),
                                              QStringLiteral("sql"), kSqlFilter, this);
  if (!file.isEmpty()) frame->SaveQueryToFile(file);
}

void TQueryScopeMainForm::Loadquery1Click() {
  TQueryFrame* frame = ActiveQueryFrame();
  if (!frame || frame->IsLocked()) return;
  const QString file =
      Prompts().OpenFileName(QStringLiteral("Load query lines from file"), QString(), kSqlFilter, this);
  if (!file.isEmpty()) frame->LoadQueryFromFile(file);
}
