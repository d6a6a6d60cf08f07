// "Log Query": a run of the editor's whole text that logs every step it
// takes (cursor, refresh, parameters, opening) and binds nothing to the
// grid; statistics and the transaction end as in a normal run.

#include "QueryDebugLines.h"
#include "QueryFrameU.h"
#include "QueryResultModel.h"
#include "QuerySqlText.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvTime.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/PromptService.h>
#include <platform/rtl/Exception.h>

#include <QCheckBox>
#include <QTextEdit>
#include <QTime>

#include <cmath>

namespace {

// Whole seconds since midnight by the local clock; the run's time is the difference of two
// readings.
int SecondsNow() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

}  // namespace

// Unlike ExecuteWithSave, this raises the busy count before saving and sets no wait cursor.
void TQueryFrame::SaveAndExecuteLogOnly() {
  if (Busy()) {
    Prompts().ShowMessage(QStringLiteral("This tab is busy; wait until its current work has finished."), this);
    return;
  }
  ++mBusy;
  const int start = SecondsNow();
  bool failed = false;
  bool noResult = true;
  try {
    if (SaveCallback) {
      LogStatus(QStringLiteral("Saving application state..."), true, clGreen);
      SaveCallback();
    }
    LogStatus(QString(36, u'-'), false, clGreen);
    TADODataSet& dataSet = *mADODataSet;
    // The model is detached here and never rebound in this method, so the grid shows nothing of
    // this run.
    mResultModel->SetDataSet(nullptr);
    dataSet.SetConnection(mADOConnection.get());
    dataSet.Close();
    dataSet.SetCommandTimeout(mConnection.Timeout);
    LogStatus(QStringLiteral("Setting cursor type"), false, clGreen);
    // The cursor type is set to keyset before the connection is refreshed and before any command
    // opens.
    dataSet.SetCursorType(adOpenKeyset);
    LogStatus(QStringLiteral("Refreshing Connection..."), false, clGreen);
    --mBusy;  // the refresh counts itself
    RefreshConnection(true);
    ++mBusy;
    LogStatus(QStringLiteral("Refresh Connection Done."), false, clGreen);
    // Leaving here skips the final decrement, so the busy count is lowered by hand.
    if (!mADOConnection->Connected()) {
      // Nothing can run, and nothing must look committed.
      LogStatus(QStringLiteral("The connection is not open; nothing was run"), true, clRed);
      DBGridPanel->hide();
      --mBusy;
      return;
    }
    // No comment stripping or selection handling is applied here; the lines go to CommandsOf as
    // SqlLines gives them.
    const QStringList lines = SqlLines();
    const bool schemaQuery = !lines.isEmpty() && lines.first().trimmed().toUpper() == QLatin1String("SCHEMA");
    RunCommandList(CommandsOf(lines), noResult, failed, [&](const QString& command, bool& aCheckValue) {
      // A schema request logs each step and retries without restrictions if the provider rejects
      // them. Clearing aCheckValue keeps the schema rows from being echoed as a single value.
      if (schemaQuery) {
        QVariantList restrictions;
        const int schema = SchemaRequestOf(lines, restrictions);
        LogStatus(QStringLiteral("Opening Schema..."), false, clGreen);
        try {
          mADOConnection->OpenSchema(schema, restrictions, QVariant(), dataSet);
        } catch (const std::exception& error) {
          LogStatus(QStringLiteral("Exception, trying again without restrictions. Error= ") +
                        ExceptionDisplayText(error),
                    false, clBlack);
          mADOConnection->OpenSchema(schema, QVariantList(), QVariant(), dataSet);
        }
        LogStatus(QStringLiteral("Schema Opened."), false, clGreen);
        aCheckValue = false;
        return false;
      }
      LogStatus(QStringLiteral("Setting Command Text"), false, clGreen);
      LogStatus(command, false, clGreen);
      dataSet.SetCommandText(command);
      // The parameters are cleared and rebuilt from the names FindParameters reads in the command
      // text, each added with the type and value stored for it.
      dataSet.Parameters().Clear();
      if (uxSkipParams->isChecked()) {
        LogStatus(QStringLiteral("Skipping paramater search"), false, clFuchsia);
      } else {
        LogStatus(QStringLiteral("Searching for Params"), false, clGreen);
        const QStringList names = FindParameters(command);
        if (!names.isEmpty()) AskParameterValues(names);
        LogStatus(QStringLiteral("Parameters before setting:"), false, clTeal);
        for (int p = 0; p < dataSet.Parameters().Count(); ++p)
          LogStatus(QStringLiteral("Parameter %1: %2=%3")
                        .arg(p)
                        .arg(dataSet.Parameters()[p].Name(), dataSet.Parameters()[p].Value().toString()),
                    false, clTeal);
        LogStatus(QStringLiteral("Setting Params..."), false, clGreen);
        for (const QString& name : names) {
          const QString stored = FParameters->Values(name);
          dataSet.Parameters().AddParameter(name, SqlFieldType(ParameterTypeItem(stored)),
                                            ParameterValueItem(stored));
        }
        LogStatus(QStringLiteral("Done Setting Params."), false, clGreen);
      }
      for (const QString& line : ComponentToText(*mADOConnection, QStringLiteral("ADOConnection"))) LogStatus(line, false, clTeal);
      for (const QString& line : ComponentToText(dataSet, QStringLiteral("ADOConnection"))) LogStatus(line, false, clTeal);
      if (mFlags->ShowQueryDebugInfo) {
        TStringList versions;
        PopulateVersions(*mADOConnection, versions);
        for (int v = 0; v < versions.Count(); ++v) LogStatus(versions[v], false, clTeal);
      }
      LogStatus(QStringLiteral("Opening Dataset..."), false, clGreen);
      // A command that opens no record set sets noResult and is not a failure. Any other error is
      // logged with the command and fails the run, which is rolled back at its end.
      try {
        dataSet.Open();
        LogStatus(QStringLiteral("Done Opening Dataset."), false, clGreen);
      } catch (const std::exception& error) {
        if (ExceptionMessage(error).endsWith(QStringLiteral("CommandText does not return a result set"))) {
          noResult = true;
        } else {
          LogStatus(QStringLiteral("Exception: ") + ExceptionDisplayText(error), true, clRed);
          LogStatus(QStringLiteral("Offending commandText:"), true, clFuchsia);
          LogStatus(command, false, clFuchsia);
          return true;
        }
      }
      return false;
    });
    LogStatus(QStringLiteral("Done in: ") + SecondsToTimeStr(SecondsNow() - start) + QStringLiteral(" seconds"),
              false, clGray);
    // Only statistics are logged for a result, and the grid panel is hidden when nothing usable
    // came back.
    if (noResult || failed || !dataSet.Active()) {
      DBGridPanel->hide();
    } else {
      LogResultStatistics(dataSet);
    }
  } catch (const std::exception& error) {
    // Errors that escape the command list, including those rethrown after a rollback, end the run
    // here.
    LogStatus(QStringLiteral("Execute query failed"), true, clRed);
    LogStatus(ExceptionDisplayText(error), false, clRed);
  }
  // After a failure the log is scrolled back to its start. The busy count is lowered on every path
  // that reaches this point, including caught errors.
  if (failed) InfoMemo->moveCursor(QTextCursor::Start);
  --mBusy;
}
