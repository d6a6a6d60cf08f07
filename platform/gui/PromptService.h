#pragma once

#include <QString>

class QWidget;

// Every modal question, message and file choice of the suite's windows goes
// through the current prompt service, so that tests can answer them from a
// script (ScriptedPrompts.h) while the programs show real dialogs.

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message dialog; combine with "|".
enum TMsgDlgBtn : unsigned {
  mbYes = 0x01,
  mbNo = 0x02,
  mbOK = 0x04,
  mbCancel = 0x08,
  mbAbort = 0x10,
  mbRetry = 0x20,
  mbIgnore = 0x40,
};
using TMsgDlgButtons = unsigned;

// The answer of a dialog: the button chosen.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7 };

class TPromptService {
public:
  virtual ~TPromptService() = default;

  // Shows aText with the buttons and waits for the answer. A dialog closed
  // without a button answers mrCancel when it has Cancel, else mrNo when it
  // has No, else mrOk. Enter chooses the dialog's own default: Yes, else OK.
  TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                          QWidget* aParent = nullptr) {
    return MessageDlg(aText, aType, aButtons, TMsgDlgBtn{}, aParent);
  }
  // The same with aDefaultButton (one of aButtons) as the button Enter
  // chooses; a question whose Yes destroys or widens access passes mbNo.
  // 0 leaves the dialog's own default.
  virtual TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                                  TMsgDlgBtn aDefaultButton, QWidget* aParent) = 0;

  // Lets the user pick an existing file, starting in aFolder; aFilter in Qt's
  // form ("Programs (*);;All files (*)"). The absolute path, or "" when the
  // user cancels.
  virtual QString OpenFileName(const QString& aTitle, const QString& aFolder,
                               const QString& aFilter, QWidget* aParent = nullptr) = 0;

  // Lets the user name a file to write, preset with aFileName (a name or a
  // path); aDefaultSuffix (no dot) is added to a name typed without one. The
  // absolute path, or "" when the user cancels.
  virtual QString SaveFileName(const QString& aTitle, const QString& aFileName,
                               const QString& aDefaultSuffix, const QString& aFilter,
                               QWidget* aParent = nullptr) = 0;

  // An information message with an OK button.
  void ShowMessage(const QString& aText, QWidget* aParent = nullptr) {
    MessageDlg(aText, TMsgDlgType::mtInformation, mbOK, aParent);
  }
};

// The service that shows real dialogs (QMessageBox, QFileDialog). A message
// dialog keeps its buttons on the screen whatever the text: a long text shows
// as MessageShownText, with the whole text in the scrolling details box.
class TDialogPromptService : public TPromptService {
public:
  using TPromptService::MessageDlg;
  TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                          TMsgDlgBtn aDefaultButton, QWidget* aParent) override;
  QString OpenFileName(const QString& aTitle, const QString& aFolder, const QString& aFilter,
                       QWidget* aParent = nullptr) override;
  QString SaveFileName(const QString& aTitle, const QString& aFileName,
                       const QString& aDefaultSuffix, const QString& aFilter,
                       QWidget* aParent = nullptr) override;
};

// What a message dialog shows as its text: aText itself, or, beyond
// kMessageShownChars characters or kMessageShownLines lines, its beginning
// and a line saying that the whole text is in the details.
constexpr int kMessageShownChars = 1000;
constexpr int kMessageShownLines = 20;
QString MessageShownText(const QString& aText);

// The button Enter chooses in a dialog with aButtons when aDefaultButton
// (0 for the dialog's own choice) is given: aDefaultButton when it is one of
// aButtons, else Yes, else OK, else the first button there is.
TMsgDlgBtn EnterButton(TMsgDlgButtons aButtons, TMsgDlgBtn aDefaultButton);
// The answer a button gives.
TModalResult ResultOf(TMsgDlgBtn aButton);

// The current service: the dialog one unless a TScopedPromptService is alive.
// GUI thread only.
TPromptService& Prompts();

// Makes aService the current one for its lifetime, then restores the one
// before (scopes nest).
class TScopedPromptService {
public:
  explicit TScopedPromptService(TPromptService& aService);
  ~TScopedPromptService();
  TScopedPromptService(const TScopedPromptService&) = delete;
  TScopedPromptService& operator=(const TScopedPromptService&) = delete;

private:
  TPromptService* mPrevious;
};
