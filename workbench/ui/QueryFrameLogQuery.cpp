// "Log Query": a run of the editor's whole text that logs every step it
// takes (cursor, refresh, parameters, opening) and binds nothing to the
// grid; statistics and the transaction end as in a normal run.

#include "QueryFrameU.h"
#include <workbench/QueryResultModel.h>
#include <workbench/QueryRun.h>

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ExceptionGuard.h>

#include <QTextEdit>

void TQueryFrame::SaveAndExecuteLogOnly() {
  if (RefusedWhileBusy()) return;
  const TWorkScope work(*this);
  ++mBusy;
  const int start = TQueryRun::SecondsNow();
  TQueryRunResult result;
  try {
    if (SaveCallback) {
      LogStatus(QStringLiteral("Saving application state..."), true, clGreen);
      SaveCallback();
    }
    LogStatus(QString(36, u'-'), false, clGreen);
    mResultModel->SetDataSet(nullptr);
    TQueryRun run = MakeRun();
    run.Prepare(mConnection.Timeout);
    LogStatus(QStringLiteral("Setting cursor type"), false, clGreen);
    mADODataSet->SetCursorType(adOpenKeyset);
    LogStatus(QStringLiteral("Refreshing Connection..."), false, clGreen);
    --mBusy;  // the refresh counts itself
    RefreshConnection(true);
    ++mBusy;
    LogStatus(QStringLiteral("Refresh Connection Done."), false, clGreen);
    run.RunLogged(SqlLines(), RunOptions(), start, result);
    // Nothing is bound to the grid; without a result it hides.
    if (!result.HasResult(*mADODataSet)) DBGridPanel->hide();
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Execute query failed"), true, clRed);
    LogStatus(ExceptionDisplayText(error), false, clRed);
  }
  if (result.Failed) InfoMemo->moveCursor(QTextCursor::Start);
  --mBusy;
}
