#pragma once

#include <platform/gui/PromptService.h>

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// A prompt service for tests: it shows nothing, records every prompt, and
// answers questions and file choices from a script, in order.
//
// A dialog whose only button is OK (messages, errors) takes no script entry:
// it is recorded and answered mrOk. Every other dialog and every file choice
// takes the next entry. When the script has run out, or the next entry's
// Contains is not part of the prompt's text, the prompt is still answered
// (the safe way: mrCancel, else mrNo, else mrOk; no file) and the mismatch is
// listed in Problems(), so a test sees an unexpected question instead of
// hanging on it.

struct TScriptedAnswer {
  QString Contains;               // the prompt's text must contain it ("" matches any)
  TModalResult Result = mrNone;   // the answer to a message dialog
  QString FileName;               // the answer to a file choice ("" cancels)
  bool PressEnter = false;        // answer with the dialog's default button, as Enter does
                                  // (a save choice: the name it was preset with)
};

struct TShownPrompt {
  enum class TKind { Message, Question, OpenFile, SaveFile };
  TKind Kind = TKind::Message;
  TMsgDlgType Type = TMsgDlgType::mtInformation;
  QString Text;          // the message, or the title of a file choice
  TModalResult Answer = mrNone;
  TMsgDlgBtn Default = mbOK;  // the button Enter would choose (EnterButton)
  QString FileName;      // the file answered
  QString Preset;        // what a save choice was preset with
  TMsgDlgButtons Buttons = 0;  // a message dialog's buttons
};

class TScriptedPromptService : public TPromptService {
public:
  TScriptedPromptService() = default;
  explicit TScriptedPromptService(std::vector<TScriptedAnswer> aScript);

  void Add(const TScriptedAnswer& aAnswer) { mScript.push_back(aAnswer); }

  using TPromptService::MessageDlg;
  TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                          TMsgDlgBtn aDefaultButton, QWidget* aParent) override;
  QString OpenFileName(const QString& aTitle, const QString& aFolder, const QString& aFilter,
                       QWidget* aParent = nullptr) override;
  // Answers the next entry's FileName ("" cancels), like OpenFileName.
  QString SaveFileName(const QString& aTitle, const QString& aFileName,
                       const QString& aDefaultSuffix, const QString& aFilter,
                       QWidget* aParent = nullptr) override;

  const std::vector<TShownPrompt>& Shown() const { return mShown; }
  // The texts of every prompt so far, in order.
  QStringList Texts() const;
  // Prompts that the script did not answer as written; empty when all did.
  const QStringList& Problems() const { return mProblems; }
  // Script entries not used yet.
  int Remaining() const { return static_cast<int>(mScript.size()); }

private:
  bool TakeAnswer(const QString& aText, TScriptedAnswer& aAnswer);

  std::deque<TScriptedAnswer> mScript;
  std::vector<TShownPrompt> mShown;
  QStringList mProblems;
};
