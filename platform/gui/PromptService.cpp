#include "PromptService.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

TPromptService*& Current() {
  static TPromptService* current = nullptr;
  return current;
}

QMessageBox::Icon IconOf(TMsgDlgType aType) {
  switch (aType) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

QString TitleOf(TMsgDlgType aType) {
  switch (aType) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warning");
    case TMsgDlgType::mtError: return QStringLiteral("Error");
    case TMsgDlgType::mtInformation: return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Confirm");
    case TMsgDlgType::mtCustom: break;
  }
  return QString();
}

}  // namespace

TMsgDlgBtn EnterButton(TMsgDlgButtons aButtons, TMsgDlgBtn aDefaultButton) {
  if (aButtons == 0) aButtons = mbOK;
  if (aDefaultButton != 0 && (aButtons & aDefaultButton)) return aDefaultButton;
  for (TMsgDlgBtn button : {mbYes, mbOK, mbNo, mbCancel, mbAbort, mbRetry, mbIgnore})
    if (aButtons & button) return button;
  return mbOK;
}

TModalResult ResultOf(TMsgDlgBtn aButton) {
  switch (aButton) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
  }
  return mrNone;
}

TModalResult TDialogPromptService::MessageDlg(const QString& aText, TMsgDlgType aType,
                                              TMsgDlgButtons aButtons, TMsgDlgBtn aDefaultButton,
                                              QWidget* aParent) {
  struct Pair {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    TModalResult result;
  };
  static const Pair pairs[] = {
      {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore},
  };
  QMessageBox box(IconOf(aType), TitleOf(aType), QString(), QMessageBox::NoButton, aParent);
  // Messages carry outside text (server errors, file names): never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(aText);
  if (aButtons == 0) aButtons = mbOK;
  const TMsgDlgBtn enter = EnterButton(aButtons, aDefaultButton);
  for (const Pair& pair : pairs) {
    if (!(aButtons & pair.button)) continue;
    QPushButton* button = box.addButton(pair.standard);
    if (pair.button == enter) box.setDefaultButton(button);
  }
  const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Pair& pair : pairs)
    if (pair.standard == chosen && (aButtons & pair.button)) return pair.result;
  if (aButtons & mbCancel) return mrCancel;
  if (aButtons & mbNo) return mrNo;
  return mrOk;
}

QString TDialogPromptService::OpenFileName(const QString& aTitle, const QString& aFolder,
                                           const QString& aFilter, QWidget* aParent) {
  const QString file = QFileDialog::getOpenFileName(aParent, aTitle, aFolder, aFilter);
  return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

QString TDialogPromptService::SaveFileName(const QString& aTitle, const QString& aFileName,
                                           const QString& aDefaultSuffix, const QString& aFilter,
                                           QWidget* aParent) {
  QFileDialog dialog(aParent, aTitle, aFileName, aFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(aDefaultSuffix);
  if (!aFileName.isEmpty()) dialog.selectFile(aFileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

TPromptService& Prompts() {
  static TDialogPromptService dialogs;
  TPromptService* current = Current();
  return current ? *current : dialogs;
}

TScopedPromptService::TScopedPromptService(TPromptService& aService) : mPrevious(Current()) {
  Current() = &aService;
}

TScopedPromptService::~TScopedPromptService() { Current() = mPrevious; }
