// A query tab's run as the window sees it: the project saved first, the
// editor's SQL (or its selection) handed to the run (QueryRun.h) with the
// tab's settings, the parameters form for the names it finds, and the
// result bound to the grid afterwards.

#include "ParamsFormU.h"
#include "QueryFrameU.h"
#include <workbench/GridCellText.h>
#include <workbench/QueryResultModel.h>
#include <workbench/QueryRun.h>
#include "QueryScopeSounds.h"

#include <dbaccess/qvConnection.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/ModalForms.h>
#include <platform/gui/PromptService.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

// Entry point of the menu's two Execute items. The busy check comes before the save, so a refused
// run saves nothing. ExecuteQuery still makes its own busy check afterwards.
void TQueryFrame::ExecuteWithSave(bool aSelectedOnly) {
  if (RefusedWhileBusy()) return;
  // From the save on: its log lines let the window take input.
  const TWorkScope work(*this);
  if (SaveCallback) {
    LogStatus(QStringLiteral("Saving application state..."), true, clGreen);
    SaveCallback();
  }
  LogStatus(QString(36, u'-'), false, clGreen);
  ExecuteQuery(aSelectedOnly);
}

// Called through the run's AskParameters hook. The form offers lines built from the names and the
// stored values. Whatever the memo holds when the modal form closes is stored back into
// FParameters, which RerunForExport later reads for its parameters.
void TQueryFrame::AskParameterValues(const QStringList& aNames) {
  TParamsForm form(this);
  form.ParamMemo->setPlainText(OfferedParameterLines(aNames, *FParameters));
  RunModal(form);
  StoreParameterAnswers(form.ParamMemo->toPlainText(), *FParameters);
}

// Binds a run to the tab's connection, dataset and parameter list. Its log lines go to LogStatus
// and its error text comes from ExceptionDisplayText. The parameter prompt and the result sound
// are hooks set after construction.
TQueryRun TQueryFrame::MakeRun() {
  TQueryRun run(
      *mADOConnection, *mADODataSet, *FParameters,
      [this](const QString& aText, bool aStamp, const QColor& aColour) { LogStatus(aText, aStamp, aColour); },
      [](const std::exception& aError) { return ExceptionDisplayText(aError); });
  run.AskParameters = [this](const QStringList& aNames) { AskParameterValues(aNames); };
  run.OnResultReady = [this] { PlayMediaStatus(true); };
  return run;
}

// Read from the tab's settings and boxes each time a run starts, so a change to a box counts from
// the next run.
TQueryRunOptions TQueryFrame::RunOptions() const {
  TQueryRunOptions options;
  options.UseTransactions = mConnection.UseTransactions;
  options.StripComments = FStripComments;
  options.SendAsSingleCommand = FSendAsSingleCommand;
  options.SkipParameters = uxSkipParams->isChecked();
  options.VersionLines = mFlags->ShowQueryDebugInfo;
  options.Sort = SortEd->text();
  options.Filter = FilterEd->text();
  return options;
}

// Hiding the grid also detaches the model from the dataset, so a hidden grid holds no view over
// the rows.
void TQueryFrame::ShowResult(bool aShow) {
  DBGridPanel->setVisible(aShow);
  mResultModel->SetDataSet(aShow ? mADODataSet.get() : nullptr);
}

void TQueryFrame::ExecuteQuery(bool aSelectedOnly) {
  if (Busy()) return;
  const TWorkScope work(*this);
  // mBusy stays raised for the whole run. An std::exception thrown inside is caught below, so the
  // cursor restore and the decrement at the end are still reached.
  ++mBusy;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TQueryRunResult result;
  try {
    SaveColumnWidths();
    // Kept before the run because the field list is refilled afterwards, and these copies put the
    // boxes back.
    const QString findText = uxFind->text();
    const QString findField = uxGridFields->currentText();
    ClearLog();
    mResultModel->SetDataSet(nullptr);
    TQueryRun run = MakeRun();
    run.Prepare(mConnection.Timeout);
    if (uxSkipGrid->isChecked()) {
      LogStatus(QStringLiteral("Skipping grid"), true, clFuchsia);
      DBGridPanel->hide();
    } else {
      DBGridPanel->show();
    }
    --mBusy;  // the refresh counts itself
    RefreshConnection(true);
    ++mBusy;
    // Taken after the connection refresh, so the refresh is not part of the time given to the run.
    const int start = TQueryRun::SecondsNow();
    QStringList lines;
    // The selection counts only while connected; otherwise the whole editor runs. selectedText()
    // marks line breaks as U+2029, so they become "\n" before the split. For example, "SELECT 1",
    // a paragraph mark, then "GO" gives two lines.
    if (aSelectedOnly && mADOConnection->Connected()) {
      LogStatus(QStringLiteral("Executing selected text only"), false, clFuchsia);
      lines = SQLQueryMemo->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n').split(u'\n');
    } else {
      lines = SqlLines();
    }
    run.Run(lines, RunOptions(), start, result);
    // A sort or filter the result refused was taken off it (the log says
    // so): the boxes stop showing what the grid does not.
    if (result.SortDropped) {
      SortEd->clear();
      SortEd->setStyleSheet(QString());
    }
    if (result.FilterDropped) {
      FilterEd->clear();
      FilterEd->setStyleSheet(QString());
    }
    if (!result.HasResult(*mADODataSet)) {
      ShowResult(false);
    } else if (!uxSkipGrid->isChecked()) {
      ShowResult(true);
      ApplyEditMode();
      // Every column starts at 100 pixels before LoadColumnWidths runs, so any width it sets wins.
      for (int column = 0; column < mResultModel->columnCount(); ++column) DBGrid1->setColumnWidth(column, 100);
      uxGridFields->clear();
      uxGridFields->addItems(mADODataSet->FieldNames());
      uxFind->setText(findText);
      uxGridFields->setCurrentText(findField);
      LoadColumnWidths();
    }
    // The tab is locked only when statements actually ran, following the lock checkbox.
    if (!result.NotRun) SetLocked(LockTabChk->isChecked());
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Execute query failed"), true, clRed);
    LogStatus(ExceptionDisplayText(error), false, clRed);
  }
  QApplication::restoreOverrideCursor();
  // On failure the log is shown from its top, which holds only this run's lines since ClearLog.
  if (result.Failed) InfoMemo->moveCursor(QTextCursor::Start);
  --mBusy;
}

void TQueryFrame::ShowSummary() {
  ApplyConnection();
  try {
    // The summary is built by a second connection object that wraps the tab's own ADO connection,
    // passed last, with the settings ApplyConnection has just applied.
    const TConnectionParams& p = mConnection;
    TqvConnection connection(p.ConnectionString, p.Timeout, p.ServerType, p.CursorType, p.CursorLocation, QString(),
                             QString(), QString(), QString(), false, nullptr, false, false, mADOConnection.get());
    const auto lines = connection.AllocSummary(true, QString());
    Prompts().ShowMessage(lines->Text(), this);
  } catch (const std::exception& error) {
    Prompts().MessageDlg(ExceptionDisplayText(error), TMsgDlgType::mtError, mbOK, this);
  }
}

// Searches forward from the row after the current one, or from row 0 with no current cell, in the
// chosen field only, skipping null cells. There is no wrap-around, so if the current row is 4,
// rows 5 onward are tested. No match, an inactive dataset or an unknown field gives a beep.
void TQueryFrame::uxDoFindClick() {
  const QString text = uxFind->text();
  const int column = mADODataSet->Active() ? mADODataSet->FieldNames().indexOf(uxGridFields->currentText()) : -1;
  if (column >= 0) {
    const int start = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
    for (int row = start + 1; row < mResultModel->rowCount(); ++row) {
      if (mADODataSet->Rows()->IsNull(column, mADODataSet->RowAt(row))) continue;
      // The text as the grid shows it: the user looks for what he sees.
      if (ShownCellText(*mADODataSet, row, column).contains(text, Qt::CaseInsensitive)) {
        DBGrid1->setCurrentIndex(mResultModel->index(row, column));
        return;
      }
    }
  }
  WarningBeep();
}

// Ctrl adds " DESC". Shift appends to a non-empty sort as a further key, so clicking "Name" and
// then Shift+Ctrl on "Date" gives "Name, Date DESC". A plain click replaces the sort, and an empty
// header changes nothing.
void TQueryFrame::DBGrid1TitleClick(int aColumn, Qt::KeyboardModifiers aModifiers) {
  QString term = mResultModel->headerData(aColumn, Qt::Horizontal).toString();
  if (term.isEmpty()) return;
  if (aModifiers & Qt::ControlModifier) term += QStringLiteral(" DESC");
  if ((aModifiers & Qt::ShiftModifier) && !SortEd->text().isEmpty())
    SortEd->setText(SortEd->text() + QStringLiteral(", ") + term);
  else
    SortEd->setText(term);
}
