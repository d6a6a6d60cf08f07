/*
 * Connects the main window's export and script actions to the active tab. Each action is looked up
 * by object name. On trigger, the command runs through Guarded, and only when there is an active
 * tab and RefusedWhileBusy does not refuse. The command runs inside the tab's TWorkScope. A file
 * export either asks the user for a name or writes a new temporary file, which is then opened and
 * reported in the tab. A std::exception thrown by an export is rethrown as EQueryFrame naming the
 * file.
 */
#include "MainExportCommands.h"

#include "MainUnit.h"
#include "QueryFrameU.h"

#include <workbench/WrittenFile.h>

#include <foundation/qvFiles.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>

#include <QAction>

#include <functional>

namespace {

// The filter strings list their choices separated by ";;", with the first choice preselected.
const QString kExportTitle = QStringLiteral("Select file to export query to:");
const QString kExportFilter =
    QStringLiteral("Comma seperated variables (*.csv);;Text (*.txt);;All files (*)");
const QString kXmlFilter = QStringLiteral("XML (*.xml);;All files (*)");

// The export into aFile; a failure names the file, and its cause ("No
// space left on device") comes with it.
void ExportInto(const QString& aFile, const std::function<void()>& aExport) {
  try {
    aExport();
  } catch (const std::exception& error) {
    // Only std::exception is rewrapped, with the original passed as the cause. Anything else
    // passes through unchanged.
    throw EQueryFrame(QStringLiteral("Export to \"%1\" failed").arg(aFile), &error);
  }
}

// A new temporary file for the export, handed to the desktop once written
// and reported in the tab.
void ExportToTempFile(TQueryFrame& aFrame, const QString& aExt,
                      const std::function<void(TQueryFrame&, const QString&)>& aExport) {
  // A new temporary name with the prefix QueryScope and the given extension.
  const QString file = qvGetTempFileName(QStringLiteral("QueryScope"), aExt);
  ExportInto(file, [&] { aExport(aFrame, file); });
  // Reached only when the export did not throw, so a failed export is never opened or reported.
  aFrame.ReportWrittenFile(OpenWrittenFile(file));
}

}  // namespace

void ConnectExportCommands(TQueryScopeMainForm& aForm) {
  TQueryScopeMainForm* form = &aForm;
  const auto wire = [form](const char* aName, std::function<void(TQueryFrame&)> aCommand) {
    // An action with no matching object name is skipped, and its command is never wired.
    QAction* action = form->findChild<QAction*>(QString::fromLatin1(aName));
    if (!action) return;
    // An export is the tab's work: the window is busy until it is written.
    QObject::connect(action, &QAction::triggered, form, [form, aCommand] {
      Guarded(
          [form, &aCommand] {
            TQueryFrame* frame = form->ActiveQueryFrame();
            // No active tab, or a refusal while busy, means nothing runs.
            if (!frame || form->RefusedWhileBusy()) return;
            // The scope stays open until the command returns or throws.
            const TQueryFrame::TWorkScope work(*frame);
            aCommand(*frame);
          },
          form);
    });
  };
  wire("Export2", [form](TQueryFrame& aFrame) {
    const QString file =
        Prompts().SaveFileName(kExportTitle, QStringLiteral("output"), QStringLiteral("csv"), kExportFilter, form);
    // An empty name means the save dialog was cancelled, and nothing is written.
    if (!file.isEmpty()) ExportInto(file, [&] { aFrame.ExportASCII(file, false); });
  });
  wire("uxExportasINSERTstatements", [](TQueryFrame& aFrame) {
    ExportToTempFile(aFrame, QStringLiteral("TXT"),
                     [](TQueryFrame& aTab, const QString& aFile) { aTab.ExportAsInsert(aFile); });
  });
  wire("ExportMSXML1", [form](TQueryFrame& aFrame) {
    const QString file = Prompts().SaveFileName(QString(), QString(), QStringLiteral("xml"), kXmlFilter, form);
    // An empty name from the dialog skips the XML export.
    if (!file.isEmpty()) ExportInto(file, [&] { aFrame.ExportXML(file); });
  });
  // The tab handles the file choice itself, so no temporary file or wrapping applies here.
  wire("ExportusingQvExpr1", [](TQueryFrame& aFrame) { aFrame.ExportExpr(); });
  wire("ExporttoExcel2", [](TQueryFrame& aFrame) {
    ExportToTempFile(aFrame, QStringLiteral("csv"),
                     [](TQueryFrame& aTab, const QString& aFile) { aTab.ExportASCII(aFile, true); });
  });
  wire("ExporttoExcel1", [](TQueryFrame& aFrame) {
    ExportToTempFile(aFrame, QStringLiteral("csv"),
                     [](TQueryFrame& aTab, const QString& aFile) { aTab.ExportASCII(aFile, false); });
  });
  // Like the QvExpr export, this passes to the tab without wrapping.
  wire("GenerateCREATEtablescript1", [](TQueryFrame& aFrame) { aFrame.GenerateCREATEScript(); });
}
