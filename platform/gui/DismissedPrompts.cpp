#include "DismissedPrompts.h"

#include <QFile>

TModalResult TDismissedPromptService::MessageDlg(const QString& aText, TMsgDlgType, TMsgDlgButtons aButtons,
                                                 TMsgDlgBtn, QWidget*) {
  Log(aText);
  return (aButtons & mbCancel) ? mrCancel : (aButtons & mbNo) ? mrNo : mrOk;
}

QString TDismissedPromptService::OpenFileName(const QString& aTitle, const QString&, const QString&, QWidget*) {
  Log(aTitle);
  return {};
}

QString TDismissedPromptService::SaveFileName(const QString& aTitle, const QString&, const QString&,
                                             const QString&, QWidget*) {
  Log(aTitle);
  return {};
}

void TDismissedPromptService::Log(const QString& aText) {
  QFile file(mLogFile);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;  // nobody to tell
  file.write(aText.toUtf8() + '\0');
}
