/*
 * Tests the field info form's Find and its Triple DES button. Each find case starts from a fresh
 * form with its own selection, options and search text. It then checks what FindDialogFind returns
 * and where the selected match starts.
 */
#include <workbench/ui/FieldInfoFormU.h>

#include "WorkbenchFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

struct FindCase {
  const char* Name;
  const char* Text;
  int SelectionEnd;  // -1: nothing selected
  bool WholeWord;
  bool MatchCase;
  int Found;  // start of the selected match; -1 none
};

// The search runs downward from the end of the selection to the end of the
// text, never wrapping.
TEST(FieldInfoFormTest, FindSearchesDownFromTheSelectionWithItsOptions) {
  const QString value = u"Street streets STREET street"_s;
  // In the text the word starts at 0, 7, 15 and 22. A selection ending at 1 starts the search at
  // 1; "streets" at 7 is not a whole word, so the match is 15, case ignored. A selection ending at
  // 23 is past 22, and since the search never wraps it finds nothing.
  const FindCase cases[] = {
      {"from the start when nothing is selected", "street", -1, false, false, 0},
      {"match case skips other cases", "street", -1, false, true, 7},
      {"whole word skips streets", "street", 1, true, false, 15},
      {"whole word and case", "street", -1, true, true, 22},
      {"after the last match nothing", "street", 23, false, false, -1},
      {"missing text", "avenue", -1, false, false, -1},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFieldInfoForm form;
    form.FieldValueRE->setPlainText(value);
    QTextCursor cursor(form.FieldValueRE->document());
    if (c.SelectionEnd >= 0) {
      cursor.setPosition(0);
      cursor.setPosition(c.SelectionEnd, QTextCursor::KeepAnchor);
    }
    form.FieldValueRE->setTextCursor(cursor);
    form.FindText->setText(QString::fromLatin1(c.Text));
    form.FindWholeWord->setChecked(c.WholeWord);
    form.FindMatchCase->setChecked(c.MatchCase);
    // The result is true only when a match is found, so the selection start is checked only then.
    EXPECT_EQ(form.FindDialogFind(), c.Found >= 0);
    if (c.Found >= 0) {
      EXPECT_EQ(form.FieldValueRE->textCursor().selectionStart(), c.Found);
    }
  }
}

TEST(FieldInfoFormTest, TripleDesDecryptIsNotImplemented) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TFieldInfoForm form;
  // The button must show exactly one prompt, with this text.
  form.TripleDesBut->click();
  EXPECT_EQ(prompts.Texts(), QStringList{u"not implemented"_s});
}

}  // namespace
