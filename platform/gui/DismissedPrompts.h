#pragma once

#include <platform/gui/PromptService.h>

#include <QString>

// A prompt service that shows nothing: every dialog is answered as if the
// user closed it (Cancel, else No, else OK; no file chosen), and its text is
// appended to a file, each text followed by a NUL. It lets a test run a
// whole program on the offscreen platform, where nobody can click, and read
// afterwards what the program asked and said.
class TDismissedPromptService : public TPromptService {
public:
  explicit TDismissedPromptService(const QString& aLogFile) : mLogFile(aLogFile) {}

  using TPromptService::MessageDlg;
  TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                          TMsgDlgBtn aDefaultButton, QWidget* aParent) override;
  QString OpenFileName(const QString& aTitle, const QString& aFolder, const QString& aFilter,
                       QWidget* aParent = nullptr) override;
  QString SaveFileName(const QString& aTitle, const QString& aFileName, const QString& aDefaultSuffix,
                       const QString& aFilter, QWidget* aParent = nullptr) override;

private:
  void Log(const QString& aText);

  QString mLogFile;
};
