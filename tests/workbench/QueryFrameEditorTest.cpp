/*
 * Drives the SQL editor of query tabs in a started main window through its popup actions,
 * keystrokes, drag-and-drop events, the clean-SQL link and the form's save and load commands. The
 * checks cover the editor's lines, its undo steps, the clipboard, bytes on disk and the prompts
 * the fixture records. Each test opens its tabs through AddTab, which starts the form on first
 * use. File dialogs and messages go through mPrompts: a dialog's answer is queued with Add before
 * the command that asks for it, and Shown, Texts and Problems are read afterwards. The
 * atomic-write fault hook is set around a single save and cleared straight after it.
 */
#include <workbench/ui/MainUnit.h>

#include "WorkbenchFixture.h"

#include <platform/rtl/AtomicFile.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace workbenchtest;

namespace {

// The editor's tools on tabs of a started main window.
class QueryFrameEditorTest : public WorkbenchTest {
protected:
  // Starts the form only when none exists yet. When the form has no default connection string, a
  // Rejected answer is queued for its next dialog before the Add Query button's handler runs, so
  // the test does not wait on that dialog. Returns the tab that became active.
  TQueryFrame* AddTab(const QString& aName) {
    if (!mForm) StartForm();
    if (mForm->DefaultConnection().ConnectionString.isEmpty()) AnswerForm([](QDialog&) { return int(QDialog::Rejected); });
    mForm->AddQuery2ButClick();
    TQueryFrame* frame = mForm->ActiveQueryFrame();
    frame->SetName(aName);
    return frame;
  }
  // Finds the action by object name among the popup's children. ASSERT_NE only returns from this
  // helper, so a missing name is reported as a failure while the calling test goes on.
  static void Trigger(TQueryFrame* aFrame, const QString& aAction) {
    QAction* action = aFrame->SQLQueryMemoPopup->findChild<QAction*>(aAction);
    ASSERT_NE(action, nullptr) << aAction.toStdString();
    action->trigger();
  }
  // Selects whole lines aFirst..aLast (0-based) of the editor.
  static void SelectLines(TQueryFrame* aFrame, int aFirst, int aLast) {
    QTextCursor cursor(aFrame->SQLQueryMemo->document()->findBlockByNumber(aFirst));
    const QTextBlock last = aFrame->SQLQueryMemo->document()->findBlockByNumber(aLast);
    // A block's length counts its line separator, so subtracting one ends the selection at the end
    // of the last line without its break.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    aFrame->SQLQueryMemo->setTextCursor(cursor);
  }
  static QString Clipboard() { return QGuiApplication::clipboard()->text(); }
};

TEST_F(QueryFrameEditorTest, EditorMenuHoldsTheClipboardToolsAndTheRuns) {
  TQueryFrame* tab = AddTab(u"A"_s);
  QStringList captions;
  for (const QAction* action : tab->SQLQueryMemoPopup->actions())
    if (!action->isSeparator()) captions.append(action->text());
  EXPECT_EQ(captions, (QStringList{u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Select all"_s, u"Copy as XML"_s,
                                   u"Paste from XML"_s, u"Execute"_s, u"Execute selected"_s}));
  tab->SetSqlLines({u"select 1"_s, u"from t"_s});
  // Select all, then cut, then paste makes a round trip through the system clipboard: the editor
  // empties and both lines come back.
  Trigger(tab, u"SqlQuerySelectAll"_s);
  Trigger(tab, u"SqlQueryCut"_s);
  EXPECT_EQ(tab->SQLQueryMemo->toPlainText(), QString());
  Trigger(tab, u"SqlQueryPaste"_s);
  EXPECT_EQ(tab->SqlLines(), (QStringList{u"select 1"_s, u"from t"_s}));
}

// SQL copied from a web page or a word processor comes with its formatting:
// the editor takes its plain text only, whichever way it arrives.
TEST_F(QueryFrameEditorTest, PastedOrDroppedRichTextArrivesAsItsPlainText) {
  TQueryFrame* tab = AddTab(u"A"_s);
  // Confirms that the editor is a QPlainTextEdit named SQLQueryMemo, the widget that the
  // formatting checks below inspect.
  ASSERT_NE(tab->findChild<QPlainTextEdit*>(u"SQLQueryMemo"_s), nullptr);
  const QString html = u"<b style=\"color:red\">SELECT</b> <a href=\"https://example.org\">x</a><br>"
                       u"<table><tr><td>FROM t</td></tr></table>"_s;
  const QString plain = u"SELECT x\nFROM t"_s;
  // Builds a new QMimeData on each call, because the clipboard takes ownership of the object given
  // to setMimeData.
  const auto richData = [&] {
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(plain);
    return data;
  };
  // The three routes are the popup's Paste action, Ctrl+V with the editor focused, and a
  // drag-enter followed by a drop sent to the viewport.
  const std::function<void()> ways[] = {
      [&] {
        QGuiApplication::clipboard()->setMimeData(richData());
        Trigger(tab, u"SqlQueryPaste"_s);
      },
      [&] {
        QGuiApplication::clipboard()->setMimeData(richData());
        tab->SQLQueryMemo->setFocus();
        QTest::keyClick(tab->SQLQueryMemo, Qt::Key_V, Qt::ControlModifier);
      },
      [&] {
        // The application hands a drop to the widget that took the drag.
        const std::unique_ptr<QMimeData> data(richData());
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers both events synchronously, so the drop has been handled before the
        // checks after way() run.
        QCoreApplication::sendEvent(tab->SQLQueryMemo->viewport(), &enter);
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab->SQLQueryMemo->viewport(), &drop);
      },
  };
  for (const auto& way : ways) {
    // Each route starts from an empty editor, so text left by an earlier route cannot satisfy the
    // check.
    tab->SetSqlLines({});
    way();
    EXPECT_EQ(tab->SQLQueryMemo->toPlainText(), plain);
    // No table, and not one character bold, coloured or a link.
    const QTextDocument* document = tab->SQLQueryMemo->document();
    // A pasted HTML table would add a child frame under the root frame.
    EXPECT_TRUE(document->rootFrame()->childFrames().isEmpty());
    // Walks every fragment of every block: an anchor, a set font weight or a foreground brush
    // would mean formatting from the HTML survived.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextCharFormat format = fragment.fragment().charFormat();
        EXPECT_FALSE(format.isAnchor()) << fragment.fragment().text().toStdString();
        EXPECT_FALSE(format.hasProperty(QTextFormat::FontWeight)) << fragment.fragment().text().toStdString();
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush)) << fragment.fragment().text().toStdString();
      }
  }
  // HTML with no plain text beside it brings nothing, not its markup.
  tab->SetSqlLines({u"kept"_s});
  // The clipboard takes this object; with HTML and no plain text, the paste must leave the one
  // kept line in place.
  auto* htmlOnly = new QMimeData;
  htmlOnly->setHtml(html);
  QGuiApplication::clipboard()->setMimeData(htmlOnly);
  Trigger(tab, u"SqlQueryPaste"_s);
  EXPECT_EQ(tab->SqlLines(), QStringList{u"kept"_s});
}

TEST_F(QueryFrameEditorTest, LinesCopiedAsXmlPasteIntoAnotherTabUnchanged) {
  TQueryFrame* source = AddTab(u"source"_s);
  // Besides '<' and '&', the lines hold a non-ASCII identifier, an empty line and a euro sign, all
  // of which must survive the round trip.
  const QStringList lines{u"SELECT a, 'x < y & z' AS \"Straße\""_s, u""_s, u"FROM t -- €"_s};
  source->SetSqlLines(QStringList{u"-- not copied"_s} + lines + QStringList{u"-- nor this"_s});
  SelectLines(source, 1, 3);
  Trigger(source, u"SqlQueryCopyXML"_s);
  EXPECT_TRUE(Clipboard().startsWith(u"<qvroot>"_s)) << Clipboard().toStdString();
  // Shows that '<' and '&' are written as entities inside a Line element.
  EXPECT_TRUE(Clipboard().contains(u"<Line>SELECT a, 'x &lt; y &amp; z' AS \"Straße\"</Line>"_s));

  TQueryFrame* target = AddTab(u"target"_s);
  target->SetSqlLines({u"old"_s});
  // The pasted lines replace "old" rather than being added to it.
  Trigger(target, u"SQLQueryPasteXML"_s);
  EXPECT_EQ(target->SqlLines(), lines);
  // Well-formed XML pastes without any prompt.
  EXPECT_TRUE(mPrompts.Shown().empty());
  // One step to undo.
  target->SQLQueryMemo->undo();
  EXPECT_EQ(target->SqlLines(), QStringList{u"old"_s});
}

TEST_F(QueryFrameEditorTest, BadClipboardXmlShowsAMessageAndChangesNothing) {
  TQueryFrame* tab = AddTab(u"A"_s);
  tab->SetSqlLines({u"kept"_s});
  // Three inputs to refuse: plain text, XML whose tags do not match, and a document that declares
  // an internal entity.
  const QString cases[] = {
      u"SELECT 1"_s,
      u"<qvroot><SqlScript><Lines><Line>x</Lines>"_s,
      u"<!DOCTYPE qvroot [<!ENTITY big \"boom\">]><qvroot><SqlScript><Lines><Line>&big;</Line></Lines>"
      u"</SqlScript></qvroot>"_s,
  };
  int shown = 0;
  for (const QString& text : cases) {
    QGuiApplication::clipboard()->setText(text);
    Trigger(tab, u"SQLQueryPasteXML"_s);
    EXPECT_EQ(tab->SqlLines(), QStringList{u"kept"_s}) << text.toStdString();
    // shown rises by one per case, so each bad input adds exactly one prompt, and that prompt is
    // an error.
    ASSERT_EQ(int(mPrompts.Shown().size()), ++shown) << text.toStdString();
    EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtError);
  }
}

TEST_F(QueryFrameEditorTest, CleanDebugSqlLinkRewritesTheEditorAsOneStep) {
  TQueryFrame* tab = AddTab(u"A"_s);
  // Debug-style SQL: quoted pieces joined with +, with doubled quotes inside the last piece.
  const QStringList debug{u"'select * ' +"_s, u"    'from t ' +"_s, u"    'where a = ''x'''"_s};
  tab->SetSqlLines(debug);
  // Emitting linkActivated directly runs the label's handler without a mouse click.
  emit tab->CleanSQLLbl->linkActivated(u"#"_s);
  // The pieces become one line with their outer quotes and plus signs removed, while the doubled
  // quotes inside the literal stay.
  EXPECT_EQ(tab->SqlLines(), QStringList{u"select * from t where a = ''x''"_s});
  // A single undo restores all three original lines, which shows the rewrite was one edit.
  tab->SQLQueryMemo->undo();
  EXPECT_EQ(tab->SqlLines(), debug);
}

TEST_F(QueryFrameEditorTest, LockedTabKeepsItsSqlFromTheTools) {
  TQueryFrame* tab = AddTab(u"A"_s);
  tab->SetSqlLines({u"'x' +"_s});
  tab->LockTabChk->setChecked(true);
  // The clipboard holds valid XML, so the refusal can only come from the lock.
  QGuiApplication::clipboard()->setText(u"<qvroot><SqlScript><Lines><Line>y</Line></Lines></SqlScript></qvroot>"_s);
  emit tab->CleanSQLLbl->linkActivated(u"#"_s);
  Trigger(tab, u"SQLQueryPasteXML"_s);
  EXPECT_EQ(tab->SqlLines(), QStringList{u"'x' +"_s});
  // Both the clean link and the XML paste are refused with the same message, hence two entries.
  EXPECT_EQ(mPrompts.Texts(), (QStringList{u"You must unlock this tab to change or delete it"_s,
                                           u"You must unlock this tab to change or delete it"_s}));
}

TEST_F(QueryFrameEditorTest, SqlFilesSaveAndLoadThroughTheCommands) {
  TQueryFrame* source = AddTab(u"source"_s);
  const QStringList lines{u"SELECT 'Ärzte', '€', '日本'"_s, u""_s, u"  FROM t"_s};
  source->SetSqlLines(lines);
  const QString file = testenv::NewFolder(u"sql"_s) + u"/query.sql"_s;
  // Queues the file name as the save dialog's answer before the command asks for it.
  mPrompts.Add({QString(), mrNone, file});
  mForm->findChild<QAction*>(u"Savequery1"_s)->trigger();
  ASSERT_FALSE(mPrompts.Shown().empty());
  // The last prompt shown is the save dialog with this title.
  EXPECT_EQ(mPrompts.Shown().back().Text, u"Save query lines to file"_s);
  // UTF-8 without a byte-order mark, CR LF.
  EXPECT_EQ(ReadBytes(file), u"SELECT 'Ärzte', '€', '日本'\r\n\r\n  FROM t\r\n"_s.toUtf8());

  TQueryFrame* target = AddTab(u"target"_s);
  mPrompts.Add({QString(), mrNone, file});
  mForm->findChild<QAction*>(u"Loadquery1"_s)->trigger();
  EXPECT_EQ(mPrompts.Shown().back().Text, u"Load query lines from file"_s);
  EXPECT_EQ(target->SqlLines(), lines);

  // Only the two file dialogs were shown: a UTF-8 file loads without a warning.
  EXPECT_EQ(mPrompts.Shown().size(), 2u) << mPrompts.Texts().join(u'|').toStdString();

  // A file that is not UTF-8 loads as Windows-1252 without loss, and the
  // user is told how it was read; one with a byte-order mark says nothing.
  const QString ansi = testenv::NewFolder(u"ansi"_s) + u"/ansi.sql"_s;
  // Each case pairs the bytes written to disk with the lines expected after loading them.
  const struct {
    QByteArray Bytes;
    QStringList Lines;
  } files[] = {
      {"SELECT 'Caf\xe9 \x80 \x93quoted\x94'\r\nFROM t\r\n", {u"SELECT 'Café € “quoted”'"_s, u"FROM t"_s}},
      {"SELECT 'bad\xc3('", {u"SELECT 'badÃ('"_s}},
  };
  for (const auto& file : files) {
    WriteBytes(ansi, file.Bytes);
    mPrompts.Add({QString(), mrNone, ansi});
    mForm->findChild<QAction*>(u"Loadquery1"_s)->trigger();
    EXPECT_EQ(target->SqlLines(), file.Lines);
    // After a fallback load, the last prompt is a warning message that follows the file dialog.
    ASSERT_EQ(mPrompts.Shown().back().Kind, TShownPrompt::TKind::Message);
    EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtWarning);
    EXPECT_EQ(mPrompts.Shown().back().Text,
              u'"' + ansi +
                  u"\" is not UTF-8 text. It was read as Windows-1252 (ANSI): check the characters outside ASCII "
                  u"before running it. Save SQL writes it as UTF-8."_s);
  }
  const std::size_t shown = mPrompts.Shown().size();
  // A file with a UTF-8 byte-order mark is loaded directly: no dialog and no message are added,
  // and the mark does not show up in the line.
  WriteBytes(ansi, QByteArray("\xef\xbb\xbfSELECT '\xc3\xa9'"));
  target->LoadQueryFromFile(ansi);
  EXPECT_EQ(target->SqlLines(), QStringList{u"SELECT 'é'"_s});
  EXPECT_EQ(mPrompts.Shown().size(), shown);
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'|').toStdString();
}

TEST_F(QueryFrameEditorTest, FailedSaveKeepsTheOldFileAndIsShown) {
  TQueryFrame* tab = AddTab(u"A"_s);
  const QString file = testenv::NewFolder(u"sql"_s) + u"/query.sql"_s;
  WriteBytes(file, "old\r\n");
  tab->SetSqlLines({u"new"_s});
  // The hook makes every atomic write fail; clearing it right after the save keeps later writes in
  // the process unaffected.
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  mPrompts.Add({QString(), mrNone, file});
  mForm->findChild<QAction*>(u"Savequery1"_s)->trigger();
  SetAtomicWriteFaultForTesting({});
  // The failed write leaves the earlier bytes exactly as they were.
  EXPECT_EQ(ReadBytes(file), QByteArray("old\r\n"));
  ASSERT_FALSE(mPrompts.Shown().empty());
  EXPECT_EQ(mPrompts.Shown().back().Type, TMsgDlgType::mtError);
  // The error message names the file it could not write.
  EXPECT_TRUE(mPrompts.Shown().back().Text.contains(u"query.sql"_s)) << mPrompts.Shown().back().Text.toStdString();
}

TEST_F(QueryFrameEditorTest, LockedTabRefusesLoadSqlBeforeAskingForAFile) {
  TQueryFrame* tab = AddTab(u"A"_s);
  tab->SetSqlLines({u"kept"_s});
  tab->LockTabChk->setChecked(true);
  // No file answer is queued here: Texts holding only the lock message shows that no file dialog
  // was opened.
  mForm->findChild<QAction*>(u"Loadquery1"_s)->trigger();
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"You must unlock this tab to change or delete it"_s});
  EXPECT_EQ(tab->SqlLines(), QStringList{u"kept"_s});
  // Saving a locked tab's SQL is fine; a cancelled dialog writes nothing.
  mPrompts.Add({QString(), mrNone, QString()});
  mForm->findChild<QAction*>(u"Savequery1"_s)->trigger();
  // Saving is still offered for a locked tab: the last prompt is the save dialog itself.
  EXPECT_EQ(mPrompts.Shown().back().Kind, TShownPrompt::TKind::SaveFile);
}

}  // namespace
