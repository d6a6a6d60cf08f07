#pragma once

#include <QDialog>

class QLabel;
class QTextEdit;

// The program's own message dialog: a title, a bold heading and a details
// box. Every text is shown as plain text, never as markup.
class TMessageForm : public QDialog {
public:
  explicit TMessageForm(QWidget* aParent = nullptr);

  void PopulateMessage(const QString& aTitle, const QString& aMessage, const QString& aDetail);

  QLabel* MessageLabel;
  QTextEdit* DetailsMemo;

protected:
  void showEvent(QShowEvent* aEvent) override;
};

// Centres aDialog over aOuter: half the size differences, rounded toward
// zero.
void CenterOver(QWidget& aDialog, const QWidget& aOuter);
// CenterOver the dialog's parent window.
void CenterOverParent(QWidget& aDialog);
