// The SQL editor's tools of a query tab: its context menu with the XML
// clipboard and the runs, "Clean debug SQL", and the SQL as a file.
//
// The editor is a plain-text box: nothing is coloured, and its undo history
// has no step limit (Qt offers no setting for one). The tools that rewrite
// the whole text do it as one undoable step.

#include "QueryFrameU.h"

#include <workbench/QueryEditorTools.h>

#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/StringList.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

void TQueryFrame::BuildEditorMenu() {
  SQLQueryMemoPopup = new QMenu(SQLQueryMemo);
  SQLQueryMemoPopup->setObjectName(QStringLiteral("SQLQueryMemoPopup"));
  const struct {
    const char* name;
    const char* caption;
    std::function<void()> run;
  } items[] = {
      {"SqlQueryCut", "Cut", [this] { SQLQueryMemo->cut(); }},
      {"SqlQueryCopy", "Copy", [this] { SQLQueryMemo->copy(); }},
      {"SqlQueryPaste", "Paste", [this] { SQLQueryMemo->paste(); }},
      {"SqlQuerySelectAll", "Select all", [this] { SQLQueryMemo->selectAll(); }},
      {nullptr, nullptr, {}},
      {"SqlQueryCopyXML", "Copy as XML", [this] { SqlQueryCopyXMLClick(); }},
      {"SQLQueryPasteXML", "Paste from XML", [this] { SQLQueryPasteXMLClick(); }},
      {nullptr, nullptr, {}},
      {"SqlQueryExecute", "Execute", [this] { ExecuteWithSave(false); }},
      {"SqlQueryExecuteSelected", "Execute selected", [this] { ExecuteWithSave(true); }},
  };
  for (const auto& item : items) {
    if (!item.name) {
      SQLQueryMemoPopup->addSeparator();
      continue;
    }
    QAction* action = SQLQueryMemoPopup->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    connect(action, &QAction::triggered, this, [this, run = item.run] { Guarded(run, this); });
  }
  SQLQueryMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  // A scroll area reports the position in its viewport's coordinates.
  connect(SQLQueryMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& aPos) {
    SQLQueryMemoPopup->popup(SQLQueryMemo->viewport()->mapToGlobal(aPos));
  });
  connect(CleanSQLLbl, &QLabel::linkActivated, this,
          [this] { Guarded([this] { CleanSQLButClick(); }, this); });
}

void TQueryFrame::ReplaceEditorLines(const QStringList& aLines) {
  QTextCursor cursor(SQLQueryMemo->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(aLines.join(u'\n'));
  cursor.endEditBlock();
}

void TQueryFrame::SqlQueryCopyXMLClick() {
  // The selection goes through the clipboard as text, as the user's own
  // copy would give it.
  SQLQueryMemo->copy();
  QClipboard* clipboard = QGuiApplication::clipboard();
  TStringList lines;
  lines.SetText(clipboard->text());
  clipboard->setText(SqlLinesToXml(lines.ToStringList()));
}

void TQueryFrame::SQLQueryPasteXMLClick() {
  if (IsLocked()) return;
  QStringList lines;
  try {
    lines = SqlLinesFromXml(QGuiApplication::clipboard()->text());
  } catch (const std::exception& error) {
    ShowException(error, this);
    return;
  }
  ReplaceEditorLines(lines);
}

void TQueryFrame::CleanSQLButClick() {
  if (IsLocked()) return;
  ReplaceEditorLines(CleanDebugSql(SqlLines()));
}

void TQueryFrame::LoadQueryFromFile(const QString& iFileName) {
  TStringList lines;
  lines.LoadFromFile(iFileName);
  ReplaceEditorLines(lines.ToStringList());
  // Bytes that are not UTF-8 (and carry no byte-order mark) were read as
  // Windows-1252: right for an old Windows file, wrong for one in any other
  // code page, so the user is told before running or saving it.
  if (lines.Encoding() == TEncoding::ANSI)
    Prompts().MessageDlg(QStringLiteral("\"%1\" is not UTF-8 text. It was read as Windows-1252 (ANSI): check the "
                                        "characters outside ASCII before running it. Save SQL writes it as UTF-8.")
                             .arg(iFileName),
                         TMsgDlgType::mtWarning, mbOK, this);
}

void TQueryFrame::SaveQueryToFile(const QString& iFileName) {
  // UTF-8 without a byte-order mark, CR LF; the old file stays when the
  // write fails.
  TStringList lines;
  lines.AddStrings(SqlLines());
  lines.SaveToFile(iFileName);
}
