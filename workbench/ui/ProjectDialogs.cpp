/*
 * Turns the project keeper's requests into prompt-service dialogs parented to the widget given at
 * construction: Ask builds a message box from a question and maps the pressed button back to an
 * answer, while ChooseFile, Tell and ErrorText pass straight through.
 */
#include "ProjectDialogs.h"

#include "MainUnit.h"

#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>

namespace {

TMsgDlgBtn ButtonOf(TProjectAnswer aAnswer) {
  switch (aAnswer) {
    case TProjectAnswer::Yes: return mbYes;
    case TProjectAnswer::No: return mbNo;
    case TProjectAnswer::Ok: return mbOK;
    case TProjectAnswer::Cancel: break;
  }
  // Cancel falls through to here, as would any value the switch does not list.
  return mbCancel;
}

}  // namespace

TProjectAnswer TProjectDialogs::Ask(const TProjectQuestion& aQuestion) {
  TMsgDlgButtons buttons = 0;
  for (TProjectAnswer answer : aQuestion.Answers) buttons |= ButtonOf(answer);
  // Only a failed save shows as an error; every other question is a confirmation.
  const TMsgDlgType type = aQuestion.Kind == TProjectQuestionKind::SaveFailed ? TMsgDlgType::mtError
                                                                               : TMsgDlgType::mtConfirmation;
  switch (Prompts().MessageDlg(aQuestion.Text, type, buttons, ButtonOf(aQuestion.Default), mParent)) {
    case mrYes: return TProjectAnswer::Yes;
    case mrNo: return TProjectAnswer::No;
    case mrOk: return TProjectAnswer::Ok;
    // Any other result, such as the box closed without a button, counts as Cancel.
    default: return TProjectAnswer::Cancel;
  }
}

QString TProjectDialogs::ChooseFile(const QString& aPreset) {
  return Prompts().SaveFileName(QStringLiteral("Save application state"), aPreset, QStringLiteral("qsas"),
                                kProjectFilter, mParent);
}

void TProjectDialogs::Tell(const QString& aText) { Prompts().ShowMessage(aText, mParent); }

QString TProjectDialogs::ErrorText(const std::exception& aError) { return ExceptionDisplayText(aError); }
