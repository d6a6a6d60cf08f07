/*
 * A message dialog with a bold, word-wrapped heading over a read-only plain-text details box and
 * an OK button. PopulateMessage fills these before each show, and the dialog centres itself over
 * its parent's top-level window every time it is shown. The file also holds the centring helpers
 * that the other dialogs call from their own show events.
 */
#include "MessageFormU.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TMessageForm::TMessageForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("MessageForm"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  resize(497, 278);
  auto* layout = new QVBoxLayout(this);
  MessageLabel = new QLabel(this);
  MessageLabel->setObjectName(QStringLiteral("MessageLabel"));
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setWordWrap(true);
  // A heading in bold, a little above the text's size: a message of a few
  // lines must not fill the dialog.
  QFont font = MessageLabel->font();
  // The heading is 1.2 times the label's default size: for example, 10 pt becomes 12 pt.
  font.setPointSizeF(font.pointSizeF() * 1.2);
  font.setBold(true);
  MessageLabel->setFont(font);
  DetailsMemo = new QTextEdit(this);
  DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setAcceptRichText(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBut"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(MessageLabel);
  // Stretch factor 1 gives all extra height to the details box; the heading and buttons keep their
  // natural height.
  layout->addWidget(DetailsMemo, 1);
  layout->addWidget(buttons);
}

void TMessageForm::PopulateMessage(const QString& aTitle, const QString& aMessage, const QString& aDetail) {
  setWindowTitle(aTitle);
  MessageLabel->setText(aMessage);
  DetailsMemo->clear();
  DetailsMemo->setPlainText(aDetail);
}

void TMessageForm::showEvent(QShowEvent* aEvent) {
  // Centring runs on every show, so the dialog follows the parent window wherever it has moved
  // since the last show.
  CenterOverParent(*this);
  QDialog::showEvent(aEvent);
}

void CenterOver(QWidget& aDialog, const QWidget& aOuter) {
  const QRect outer = aOuter.geometry();
  // Example: outer left 100, width 800, dialog width 497 gives 100 + 303/2 = 251. An outer window
  // narrower than the dialog gives a negative offset, so the dialog sticks out past both edges.
  aDialog.move(outer.left() + (outer.width() - aDialog.width()) / 2,
               outer.top() + (outer.height() - aDialog.height()) / 2);
}

void CenterOverParent(QWidget& aDialog) {
  // window() climbs to the parent's top-level window, so a dialog parented to an inner widget
  // still centres over the whole window. With no parent, the position is left unchanged.
  if (const QWidget* parent = aDialog.parentWidget() ? aDialog.parentWidget()->window() : nullptr)
    CenterOver(aDialog, *parent);
}
