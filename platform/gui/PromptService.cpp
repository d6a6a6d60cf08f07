/*
 * Implements the dialog-backed prompt service and the choice of the current service. Prompts()
 * answers the service of the innermost live TScopedPromptService, else a function-static
 * TDialogPromptService. Each scope stores the pointer it replaced and puts it back when destroyed,
 * so scopes must end in reverse order of creation. MessageDlg shortens the text with
 * MessageShownText, adds wrap points with WithBreaks, maps TMsgDlgBtn bits to QMessageBox buttons,
 * and maps the clicked button back to a TModalResult.
 */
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
  // Reached only for a value outside the enum's named ones.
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
  // mtCustom, and any unnamed value, gets an empty title.
  return QString();
}

// aText with a zero-width space after every kRunChars characters of a run
// without blanks, so that the dialog can wrap a long word (an address, a
// path, an encoded value) instead of growing past the screen.
QString WithBreaks(const QString& aText) {
  constexpr int kRunChars = 60;
  QString result;
  // Room for at most one break per kRunChars characters.
  result.reserve(aText.size() + aText.size() / kRunChars);
  int run = 0;
  for (const QChar c : aText) {
    result.append(c);
    // Any whitespace, a newline included, restarts the count. For example, a 130-character word
    // without blanks gets a break after its 60th and 120th characters.
    run = c.isSpace() ? 0 : run + 1;
    if (run == kRunChars) {
      result.append(QChar(0x200B));
      run = 0;
    }
  }
  return result;
}

}  // namespace

QString MessageShownText(const QString& aText) {
  QString shown = aText.left(kMessageShownChars);
  // Past the line limit the rest goes; so does a line break cut in half.
  qsizetype at = -1;
  // After k passes, at holds the position of the k-th newline. With 25 lines, it ends on the 20th
  // newline, and the truncation keeps exactly 20 lines. With fewer newlines, at becomes -1 and
  // nothing is cut.
  for (int line = 0; line < kMessageShownLines; ++line) {
    at = shown.indexOf(u'\n', at + 1);
    if (at < 0) break;
  }
  if (at >= 0) shown.truncate(at);
  // Unchanged text comes back as it was. For example, 1200 characters on one line become the first
  // 1000 plus the note.
  if (shown.size() == aText.size()) return aText;
  return shown + QStringLiteral("\n... (the whole message is under \"Show Details...\")");
}

TMsgDlgBtn EnterButton(TMsgDlgButtons aButtons, TMsgDlgBtn aDefaultButton) {
  // No buttons counts as OK alone, as in MessageDlg.
  if (aButtons == 0) aButtons = mbOK;
  // A default that is not among the buttons is ignored. For example, mbNo|mbCancel with default
  // mbYes falls through the list to mbNo.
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
  // A combination of bits, or any other value, answers mrNone.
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
  // One table both builds the buttons and reads the answer back, so a bit, its Qt button and its
  // result always stay paired.
  static const Pair pairs[] = {
      {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
      {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
      {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
      {mbIgnore, QMessageBox::Ignore, mrIgnore},
  };
  QMessageBox box(IconOf(aType), TitleOf(aType), QString(), QMessageBox::NoButton, aParent);
  // Messages carry outside text (server errors, file names): never markup.
  box.setTextFormat(Qt::PlainText);
  // A long text (a server's reply, a quoted file) must not push the
  // buttons off the screen: the box shows its beginning and keeps the whole
  // text in its details, which scroll; a long word may wrap.
  const QString shown = MessageShownText(aText);
  box.setText(WithBreaks(shown));
  // Compared before WithBreaks, so the added zero-width spaces alone never trigger the details
  // box.
  if (shown != aText) box.setDetailedText(aText);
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
  // An answer matching no offered button falls back in the order the header gives.
  if (aButtons & mbCancel) return mrCancel;
  if (aButtons & mbNo) return mrNo;
  return mrOk;
}

QString TDialogPromptService::OpenFileName(const QString& aTitle, const QString& aFolder,
                                           const QString& aFilter, QWidget* aParent) {
  const QString file = QFileDialog::getOpenFileName(aParent, aTitle, aFolder, aFilter);
  // Cancel gives an empty string. Otherwise the path is made absolute.
  return file.isEmpty() ? QString() : QFileInfo(file).absoluteFilePath();
}

QString TDialogPromptService::SaveFileName(const QString& aTitle, const QString& aFileName,
                                           const QString& aDefaultSuffix, const QString& aFilter,
                                           QWidget* aParent) {
  QFileDialog dialog(aParent, aTitle, aFileName, aFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(aDefaultSuffix);
  // The name also becomes the selected file, so a plain name shows in the name field.
  if (!aFileName.isEmpty()) dialog.selectFile(aFileName);
  // A rejected dialog, or one with nothing selected, answers an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

TPromptService& Prompts() {
  static TDialogPromptService dialogs;
  // Read on each call, so a scope opened or closed in between takes effect at once.
  TPromptService* current = Current();
  return current ? *current : dialogs;
}

TScopedPromptService::TScopedPromptService(TPromptService& aService) : mPrevious(Current()) {
  Current() = &aService;
}

TScopedPromptService::~TScopedPromptService() { Current() = mPrevious; }
