// A query tab's documentation and script commands as the window sees them:
// the tables list's menu, its selected entries handed to the documentation
// (TableDocumentation.h) over the tab's connection, the lines saved to a
// new temporary file that is opened when complete; and the copy into the
// Access stand-in.

#include <workbench/AccessCopy.h>
#include "QueryFrameU.h"
#include <workbench/TableDocumentation.h>

#include <dbaccess/qvConnection.h>
#include <platform/adodb/Connection.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>

void TQueryFrame::BuildTablesPopup() {
  // The documentation commands join the tables list's one context menu,
  // after the template menus.
  TablesPopup = TablesLBPopup;
  TablesPopup->addSeparator();
  const struct {
    const char* name;
    const char* caption;
    void (TQueryFrame::*handler)();
  } commands[] = {{"GenerateCREATEScript1", "CREATE table script(s)", &TQueryFrame::GenerateCREATEScriptClick},
                  {"CREATEMDBFile1", "CREATE MDB File", &TQueryFrame::CREATEMDBFile1Click},
                  {"Summarize1", "Summarize", &TQueryFrame::Summarize1Click},
                  {"Documentstructure1", "Document structure", &TQueryFrame::Documentstructure1Click},
                  {"Documentcontent1", "Document content", &TQueryFrame::Documentcontent1Click}};
  for (const auto& command : commands) {
    QAction* action = TablesPopup->addAction(QString::fromLatin1(command.caption));
    action->setObjectName(QString::fromLatin1(command.name));
    const auto handler = command.handler;
    connect(action, &QAction::triggered, this,
            [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
  }
}

QStringList TQueryFrame::SelectedTables() const {
  QStringList result;
  for (int i = 0; i < TablesLB->count(); ++i)
    if (TablesLB->item(i)->isSelected()) result.append(TablesLB->item(i)->text());
  return result;
}

TTableDocumentation TQueryFrame::Documentation() {
  return TTableDocumentation(
      *mADOConnection, mConnection,
      [this](const QString& aText, bool aStamp, const QColor& aColour) { LogStatus(aText, aStamp, aColour); },
      [](const std::exception& aError) { return ExceptionDisplayText(aError); });
}

void TQueryFrame::Documentcontent1Click() {
  ApplyConnection();
  ReportWrittenFile(SaveAndOpenDocument(QStringLiteral("TableDoc"), QStringLiteral("html"),
                                        Documentation().ContentPage(SelectedTables())));
}

void TQueryFrame::Documentstructure1Click() {
  ApplyConnection();
  // The first failing table ends the command: no file is written.
  ReportWrittenFile(SaveAndOpenDocument(QStringLiteral("TableDoc"), QStringLiteral("html"),
                                        Documentation().StructurePage(SelectedTables())));
}

void TQueryFrame::Summarize1Click() {
  ApplyConnection();
  ReportWrittenFile(SaveAndOpenDocument(QStringLiteral("TableDoc"), QStringLiteral("html"),
                                        Documentation().SummaryPage(SelectedTables())));
}

void TQueryFrame::GenerateCREATEScript() {
  ReportWrittenFile(SaveAndOpenDocument(QStringLiteral("CreateTables"), QStringLiteral("txt"),
                                        TTableDocumentation::ResultCreateScript(*mADODataSet)));
}

void TQueryFrame::GenerateCREATEScriptClick() {
  ApplyConnection();
  ReportWrittenFile(SaveAndOpenDocument(QStringLiteral("CreateTables"), QStringLiteral("txt"),
                                        Documentation().CreateScripts(SelectedTables())));
}

void TQueryFrame::ReportWrittenFile(const TWrittenFile& aFile) {
  const QString notice = WrittenFileNotice(aFile);
  LogStatus(notice, true, aFile.Opened ? clBlack : clFuchsia);
  StatusPanel->setText(notice);
}

void TQueryFrame::CREATEMDBFile1Click() {
  ApplyConnection();
  {
    const TConnectionParams& p = mConnection;
    TqvConnection connection(p.ConnectionString, p.Timeout, p.ServerType, p.CursorType, p.CursorLocation, QString(),
                             QString(), QString(), QString(), false, nullptr, false, false, mADOConnection.get());
    CopyTablesToAccessFile(connection, nullptr, AccessTemplateFile(), AccessTargetFile());
  }
  // The target is a setting the user may not know by heart: say where it went.
  Prompts().ShowMessage(QStringLiteral("done: ") + AccessTargetFile(), this);
}
