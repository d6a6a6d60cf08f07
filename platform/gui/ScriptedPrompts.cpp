/*
 * Records every prompt as a TShownPrompt and answers it from a queue of script entries. TakeAnswer
 * pops the front entry for each question and file choice. It logs a problem when the queue is
 * empty or the entry's Contains is not in the text. MessageDlg, OpenFileName and SaveFileName turn
 * an entry, or its failure, into an answer.
 */
#include "ScriptedPrompts.h"

TScriptedPromptService::TScriptedPromptService(std::vector<TScriptedAnswer> aScript)
    : mScript(aScript.begin(), aScript.end()) {}

bool TScriptedPromptService::TakeAnswer(const QString& aText, TScriptedAnswer& aAnswer) {
  if (mScript.empty()) {
    mProblems.append(QStringLiteral("unscripted: ") + aText);
    return false;
  }
  aAnswer = mScript.front();
  mScript.pop_front();
  // A mismatched entry is still consumed, so the following prompts take the following entries.
  if (!aText.contains(aAnswer.Contains)) {
    mProblems.append(QStringLiteral("expected \"") + aAnswer.Contains + QStringLiteral("\" in: ") +
                     aText);
    return false;
  }
  return true;
}

TModalResult TScriptedPromptService::MessageDlg(const QString& aText, TMsgDlgType aType,
                                                TMsgDlgButtons aButtons, TMsgDlgBtn aDefaultButton, QWidget*) {
  if (aButtons == 0) aButtons = mbOK;
  TShownPrompt shown;
  shown.Type = aType;
  shown.Text = aText;
  shown.Buttons = aButtons;
  shown.Default = EnterButton(aButtons, aDefaultButton);
  // Only exactly mbOK counts as a message. mbOK|mbCancel is a question and takes an entry.
  if (aButtons == mbOK) {
    shown.Kind = TShownPrompt::TKind::Message;
    shown.Answer = mrOk;
  } else {
    shown.Kind = TShownPrompt::TKind::Question;
    TScriptedAnswer answer;
    if (TakeAnswer(aText, answer)) {
      // PressEnter answers EnterButton's choice: mbYes|mbNo with default mbNo gives mrNo.
      // Otherwise Result is returned as written, even mrNone or a button that was not offered.
      shown.Answer = answer.PressEnter ? ResultOf(shown.Default) : answer.Result;
    } else {
      shown.Answer = (aButtons & mbCancel) ? mrCancel : (aButtons & mbNo) ? mrNo : mrOk;
    }
  }
  mShown.push_back(shown);
  return shown.Answer;
}

QString TScriptedPromptService::OpenFileName(const QString& aTitle, const QString&, const QString&,
                                             QWidget*) {
  TShownPrompt shown;
  shown.Kind = TShownPrompt::TKind::OpenFile;
  shown.Text = aTitle;
  TScriptedAnswer answer;
  if (TakeAnswer(aTitle, answer)) shown.FileName = answer.FileName;
  // mrCancel is recorded both for a script miss and for an entry with no FileName.
  shown.Answer = shown.FileName.isEmpty() ? mrCancel : mrOk;
  mShown.push_back(shown);
  return shown.FileName;
}

QString TScriptedPromptService::SaveFileName(const QString& aTitle, const QString& aFileName,
                                             const QString&, const QString&, QWidget*) {
  TShownPrompt shown;
  shown.Kind = TShownPrompt::TKind::SaveFile;
  shown.Text = aTitle;
  shown.Preset = aFileName;
  TScriptedAnswer answer;
  // PressEnter returns the preset exactly as given, without making it absolute.
  if (TakeAnswer(aTitle, answer)) shown.FileName = answer.PressEnter ? aFileName : answer.FileName;
  shown.Answer = shown.FileName.isEmpty() ? mrCancel : mrOk;
  mShown.push_back(shown);
  return shown.FileName;
}

QStringList TScriptedPromptService::Texts() const {
  QStringList texts;
  for (const TShownPrompt& shown : mShown) texts.append(shown.Text);
  return texts;
}
