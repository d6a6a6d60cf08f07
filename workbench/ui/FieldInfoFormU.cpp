/*
 * Shows one field's value in a dialog: a label and two buttons sit above a plain-text box that
 * does not wrap lines, and a child find dialog opens with Ctrl+F. Save closes the viewer with
 * Accept, and the decrypt button only shows a "not implemented" message. Find Next calls
 * FindDialogFind through Guarded. FindDialogFind reads the find dialog's text and check boxes and
 * searches the text box's document.
 */
#include "FieldInfoFormU.h"

#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <QVBoxLayout>

TFieldInfoForm::TFieldInfoForm(QWidget* aParent) : QDialog(aParent) {
  setObjectName(QStringLiteral("FieldInfoForm"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  FieldInfoLbl = new QLabel(this);
  FieldInfoLbl->setObjectName(QStringLiteral("FieldInfoLbl"));
  // Plain text, so markup in a field's description is shown as it is.
  FieldInfoLbl->setTextFormat(Qt::PlainText);
  TripleDesBut = new QPushButton(QStringLiteral("TripleDes Decrypt"), this);
  TripleDesBut->setObjectName(QStringLiteral("TripleDesBut"));
  SaveBut = new QPushButton(QStringLiteral("Save"), this);
  SaveBut->setObjectName(QStringLiteral("SaveBut"));
  // Stretch 1 gives the label all spare width, and the buttons keep their natural size.
  top->addWidget(FieldInfoLbl, 1);
  top->addWidget(TripleDesBut);
  top->addWidget(SaveBut);
  layout->addLayout(top);
  FieldValueRE = new QPlainTextEdit(this);
  FieldValueRE->setObjectName(QStringLiteral("FieldValueRE"));
  // With no wrapping and scroll bars always on, a long value keeps its lines exactly as stored.
  FieldValueRE->setLineWrapMode(QPlainTextEdit::NoWrap);
  FieldValueRE->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FieldValueRE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(FieldValueRE, 1);
  connect(SaveBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(TripleDesBut, &QPushButton::clicked, this,
          [this] { Prompts().ShowMessage(QStringLiteral("not implemented"), this); });

  // The find dialog searches downward only: an upward search has no rule.
  FindDialog = new QDialog(this);
  FindDialog->setObjectName(QStringLiteral("FindDialog"));
  FindDialog->setWindowTitle(QStringLiteral("Find"));
  auto* findLayout = new QVBoxLayout(FindDialog);
  FindText = new QLineEdit(FindDialog);
  FindText->setObjectName(QStringLiteral("FindText"));
  FindWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), FindDialog);
  FindWholeWord->setObjectName(QStringLiteral("FindWholeWord"));
  FindMatchCase = new QCheckBox(QStringLiteral("Match &case"), FindDialog);
  FindMatchCase->setObjectName(QStringLiteral("FindMatchCase"));
  FindNextBut = new QPushButton(QStringLiteral("&Find Next"), FindDialog);
  FindNextBut->setObjectName(QStringLiteral("FindNextBut"));
  // As the default button, it is pressed by Enter in FindText.
  FindNextBut->setDefault(true);
  for (QWidget* widget : {static_cast<QWidget*>(FindText), static_cast<QWidget*>(FindWholeWord),
                          static_cast<QWidget*>(FindMatchCase), static_cast<QWidget*>(FindNextBut)})
    findLayout->addWidget(widget);
  connect(FindNextBut, &QPushButton::clicked, this, [this] { Guarded([this] { FindDialogFind(); }, this); });
  // The shortcut belongs to the viewer, so Ctrl+F works while the viewer is the active window.
  // raise() brings a find dialog that is already open back to the front.
  auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this);
  connect(shortcut, &QShortcut::activated, this, [this] {
    FindDialog->show();
    FindDialog->raise();
  });
  resize(600, 400);
}

bool TFieldInfoForm::FindDialogFind() {
  QTextDocument::FindFlags flags;
  if (FindWholeWord->isChecked()) flags |= QTextDocument::FindWholeWords;
  if (FindMatchCase->isChecked()) flags |= QTextDocument::FindCaseSensitively;
  const QTextCursor current = FieldValueRE->textCursor();
  // Starting at the selection's end makes repeated Find Next walk forward. For example, with a
  // match at 10–15 selected, the next search starts at 15. A caret with no selection restarts from
  // 0.
  const int from = current.hasSelection() ? current.selectionEnd() : 0;
  const QTextCursor found = FieldValueRE->document()->find(FindText->text(), from, flags);
  // An empty search text never counts as a hit, even when find returns a cursor.
  const bool hit = !found.isNull() && !FindText->text().isEmpty();
  if (hit) {
    FieldValueRE->setTextCursor(found);
    FieldValueRE->setFocus();
  }
  // Runs on a miss too, so the old caret scrolls back into view.
  FieldValueRE->ensureCursorVisible();
  return hit;
}
