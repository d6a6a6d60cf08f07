// A query tab's run: the editor's SQL cut into commands, parameters asked
// for and bound, one transaction per run, the result bound to the grid and
// the statistics written to the log.

#include "ParamsFormU.h"
#include "QueryDebugLines.h"
#include "QueryFrameU.h"
#include "QueryResultModel.h"
#include "QueryScopeSounds.h"
#include "QuerySqlText.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvTime.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/Exception.h>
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
#include <QTime>

#include <cmath>

namespace {

// The text is matched against the end of the error message, so a prefix added by the provider
// still counts as a command that returned no rows.
const QString kNoResultSet = QStringLiteral("CommandText does not return a result set");

// Whole seconds since midnight by the local clock; a run's time is the difference of two readings.
int SecondsNow() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

// Rounded to the nearest integer, halves to even.
qint64 RoundHalfEven(double aValue) { return static_cast<qint64>(std::nearbyint(aValue)); }

}  // namespace

// Refuses while the tab is busy, before anything is saved. Then it saves through the callback, if
// one is set, and writes a 36-dash separator so each run stands apart in the log.
void TQueryFrame::ExecuteWithSave(bool aSelectedOnly) {
  if (Busy()) {
    Prompts().ShowMessage(QStringLiteral("This tab is busy; wait until its current work has finished."),
                          this);
    return;
  }
  if (SaveCallback) {
    LogStatus(QStringLiteral("Saving application state..."), true, clGreen);
    SaveCallback();
  }
  LogStatus(QString(36, u'-'), false, clGreen);
  ExecuteQuery(aSelectedOnly);
}

// Shows one line name=stored for each distinct name, with a placeholder where nothing is stored
// yet, so names [a, b, a] give two lines. Whatever the user leaves in the memo is written back to
// the store, and lines whose name part is empty are skipped.
void TQueryFrame::AskParameterValues(const QStringList& aNames) {
  TParamsForm form(this);
  TStringList lines;
  for (const QString& name : aNames) {
    const QString stored = FParameters->IndexOfName(name) >= 0 ? FParameters->Values(name)
                                                               : QStringLiteral("somevalue;string");
    if (lines.IndexOfName(name) < 0) lines.Add(name + u'=' + stored);
  }
  form.ParamMemo->setPlainText(lines.Text());
  RunModal(form);
  TStringList answers;
  answers.SetText(form.ParamMemo->toPlainText());
  for (int i = 0; i < answers.Count(); ++i) {
    const QString name = answers.Names(i);
    if (name.isEmpty()) continue;
    // An emptied value removes the name from the store.
    FParameters->SetValues(name, answers.ValueFromIndex(i));
  }
}

// Detaching the model when the grid is hidden keeps it from reading a data set whose result is not
// meant to be shown.
void TQueryFrame::ShowResult(bool aShow) {
  DBGridPanel->setVisible(aShow);
  mResultModel->SetDataSet(aShow ? mADODataSet.get() : nullptr);
}

// An empty filter box turns filtering off rather than setting an empty filter. Any error is logged
// and the sort, filter and flag are reset, with each reset's own error swallowed, so a bad option
// never fails the command that opened the set.
void TQueryFrame::ApplySortAndFilter() {
  try {
    mADODataSet->SetSort(SortEd->text());
    if (!FilterEd->text().isEmpty()) {
      mADODataSet->SetFilter(FilterEd->text());
      mADODataSet->SetFiltered(true);
    } else {
      mADODataSet->SetFiltered(false);
    }
    PlayMediaStatus(true);
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Invalid sort or filter option (disabling sort and filter): ") +
                  ExceptionDisplayText(error),
              false, clRed);
    try {
      mADODataSet->SetFiltered(false);
      mADODataSet->SetFilter(QString());
      mADODataSet->SetSort(QString());
    } catch (const std::exception&) {
    }
  }
}

// One non-blank command; true when it failed. aNoResult is set when it
// returned no rows.
bool TQueryFrame::RunCommand(const QString& aCommand, bool& aNoResult) {
  TADODataSet& dataSet = *mADODataSet;
  dataSet.SetCommandText(aCommand);
  if (uxSkipParams->isChecked()) {
    LogStatus(QStringLiteral("Skipping parameters"), false, clFuchsia);
  } else {
    // Every parameter name the data set found in the command is asked for in one form. Then each
    // parameter gets its type and value from the text stored under its name.
    QStringList names;
    for (int i = 0; i < dataSet.Parameters().Count(); ++i) names.append(dataSet.Parameters()[i].Name());
    if (!names.isEmpty()) AskParameterValues(names);
    for (int i = 0; i < dataSet.Parameters().Count(); ++i) {
      TParameter& parameter = dataSet.Parameters()[i];
      const QString stored = FParameters->Values(parameter.Name());
      parameter.SetDataType(SqlFieldType(ParameterTypeItem(stored)));
      parameter.SetValue(ParameterValueItem(stored));
    }
  }
  for (const QString& line : ComponentToText(*mADOConnection, QStringLiteral("ADOConnection"))) LogStatus(line, false, clTeal);
  for (const QString& line : ComponentToText(dataSet, QStringLiteral("ADOConnection"))) LogStatus(line, false, clTeal);
  if (mFlags->ShowQueryDebugInfo) {
    TStringList versions;
    PopulateVersions(*mADOConnection, versions);
    for (int i = 0; i < versions.Count(); ++i) LogStatus(versions[i], false, clTeal);
  }
  try {
    // Only Open's errors reach the catch below, because ApplySortAndFilter handles its own.
    dataSet.Open();
    ApplySortAndFilter();
  } catch (const std::exception& error) {
    const QString message = ExceptionDisplayText(error);
    // A command that opens no record set is flagged as having no result, not as a failure, and
    // nothing is logged for it.
    if (ExceptionMessage(error).endsWith(kNoResultSet)) {
      aNoResult = true;
      return false;
    }
    LogStatus(QStringLiteral("Exception: ") + message, true, clRed);
    LogStatus(QStringLiteral("Offending commandText:"), true, clFuchsia);
    LogStatus(aCommand, false, clFuchsia);
    // True marks the run as failed, so the transaction is rolled back at its end.
    return true;
  }
  return false;
}

// Each line is joined back with a newline after it, so ["select 1;", "select 2"] becomes one text.
// Sent as a single command it stays whole; otherwise it is split into commands.
QStringList TQueryFrame::CommandsOf(const QStringList& aLines) const {
  QString text;
  for (const QString& line : aLines) text += line + u'\n';
  return FSendAsSingleCommand ? QStringList{text} : SplitSqlCommands(text);
}

void TQueryFrame::RunCommandList(const QStringList& aCommands, bool& aNoResult, bool& aFailed,
                                 const std::function<bool(const QString&, bool&)>& aRunOne) {
  bool& failed = aFailed;
  // One transaction spans the whole list, so a failure in any command also undoes every earlier
  // one.
  if (mConnection.UseTransactions) {
    mADOConnection->BeginTrans();
    LogStatus(QStringLiteral("Begin transaction"), false, clGreen);
  } else {
    LogStatus(QStringLiteral("Begin (TRANSACTIONS DISABLED)"), false, clFuchsia);
  }
  try {
    for (int i = 0; i < aCommands.size(); ++i) {
      const QString& command = aCommands[i];
      // White space and comments after the last ";" run nothing and keep
      // the previous command's result.
      if (IsBlankSqlCommand(command)) {
        LogStatus(QStringLiteral("Skipping blank query"), false, clGreen);
        continue;
      }
      // The flag is reset and the previous set closed for each non-blank command, so after the
      // loop both describe only the last command that ran.
      aNoResult = false;
      if (mADODataSet->Active()) mADODataSet->Close();
      LogStatus(QStringLiteral("Starting Query %1 of %2").arg(i + 1).arg(aCommands.size()), false, clGreen);
      bool checkValue = true;
      // A failure does not stop the loop: later commands still run, but failed stays true and the
      // end rolls everything back. The runner may clear checkValue to skip the single-value line.
      if (aRunOne(command, checkValue)) failed = true;
      // A result of exactly one row and one column is echoed to the log.
      if (checkValue && !aNoResult && !failed && mADODataSet->Active() && mADODataSet->RecordCount() == 1 &&
          mADODataSet->FieldCount() == 1)
        LogStatus(QStringLiteral("Single value returned: ") + mADODataSet->TextAt(0, 0), false, clBlue);
    }
  } catch (...) {
    // Whatever left the loop, the run cannot be trusted: nothing is kept.
    failed = true;
    // On this path the transaction is ended once, before the exception goes on to the caller.
    EndTransaction(failed);
    throw;
  }
  EndTransaction(failed);
}

void TQueryFrame::ExecuteQuery(bool aSelectedOnly) {
  if (Busy()) return;
  ++mBusy;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool failed = false;
  bool noResult = true;
  try {
    SaveColumnWidths();
    // The find text and field are kept because the field combo is cleared and refilled after a
    // successful run, where they are put back.
    const QString findText = uxFind->text();
    const QString findField = uxGridFields->currentText();
    ClearLog();
    mResultModel->SetDataSet(nullptr);
    // The data set is bound to this tab's connection and closed before anything runs, so a run
    // that stops early leaves no old result open.
    mADODataSet->SetConnection(mADOConnection.get());
    mADODataSet->Close();
    mADODataSet->SetCommandTimeout(mConnection.Timeout);
    if (uxSkipGrid->isChecked()) {
      LogStatus(QStringLiteral("Skipping grid"), true, clFuchsia);
      DBGridPanel->hide();
    } else {
      DBGridPanel->show();
    }
    --mBusy;  // the refresh counts itself
    RefreshConnection(true);
    ++mBusy;
    // This early return must restore the cursor and the busy count itself, since it skips the end
    // of the method.
    if (!mADOConnection->Connected()) {
      // Nothing can run, and nothing must look committed.
      LogStatus(QStringLiteral("The connection is not open; nothing was run"), true, clRed);
      DBGridPanel->hide();
      QApplication::restoreOverrideCursor();
      --mBusy;
      return;
    }
    const int start = SecondsNow();
    QString sql;
    if (aSelectedOnly) {
      LogStatus(QStringLiteral("Executing selected text only"), false, clFuchsia);
      // A selection separates its lines with U+2029, which is turned into newlines so the split
      // below sees lines.
      sql = SQLQueryMemo->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
    }
    QStringList lines = aSelectedOnly ? sql.split(u'\n') : SqlLines();
    if (FStripComments) StripSqlComments(lines);
    // A text whose first line is SCHEMA, in any case and with any spacing, is a schema request:
    // each of its commands reopens the schema from all the lines instead of running SQL.
    const bool schemaQuery = !lines.isEmpty() && lines.first().trimmed().toUpper() == QLatin1String("SCHEMA");
    // The lambda writes the same noResult that RunCommandList resets and reads, so both see one
    // flag.
    RunCommandList(CommandsOf(lines), noResult, failed, [&](const QString& aCommand, bool& aCheckValue) {
      if (!schemaQuery) return RunCommand(aCommand, noResult);
      RunSchemaQuery(lines);
      aCheckValue = false;
      return false;
    });
    LogStatus(QStringLiteral("Done in: ") + SecondsToTimeStr(SecondsNow() - start) + QStringLiteral(" seconds"),
              false, clGray);
    // The grid is filled only when the last command left an open result and nothing failed.
    if (noResult || failed || !mADODataSet->Active()) {
      ShowResult(false);
    } else {
      LogResultStatistics(*mADODataSet);
      if (!uxSkipGrid->isChecked()) {
        ShowResult(true);
        ApplyEditMode();
        // Every column first gets a width of 100, and LoadColumnWidths then puts back the widths
        // saved at the start of the run.
        for (int column = 0; column < mResultModel->columnCount(); ++column) DBGrid1->setColumnWidth(column, 100);
        uxGridFields->clear();
        uxGridFields->addItems(mADODataSet->FieldNames());
        uxFind->setText(findText);
        uxGridFields->setCurrentText(findField);
        LoadColumnWidths();
      }
    }
    SetLocked(LockTabChk->isChecked());
  } catch (const std::exception& error) {
    // An exception that RunCommandList rethrows after its rollback lands here; the cursor and busy
    // count are still restored below.
    LogStatus(QStringLiteral("Execute query failed"), true, clRed);
    LogStatus(ExceptionDisplayText(error), false, clRed);
  }
  QApplication::restoreOverrideCursor();
  if (failed) InfoMemo->moveCursor(QTextCursor::Start);
  --mBusy;
}

void TQueryFrame::LogResultStatistics(TADODataSet& aDataSet) {
  // The record count is clamped at zero when the provider reports it as negative, and so is each
  // field's defined size.
  const int count = std::max(0, aDataSet.RecordCount());
  // 64 bits: wide rows (memo and blob columns) pass 65,535 bytes.
  qint64 size = 0;
  for (int c = 0; c < aDataSet.FieldCount(); ++c) size += std::max(0, aDataSet.Fields(c).DefinedSize());
  // The product is taken in double so that a large count times a wide row cannot overflow. With
  // fields of 4, 50 and 8 bytes, a row is 62 bytes; 10,000 rows make 620,000 bytes, shown as 605
  // kilobytes and 1 megabyte.
  const double total = double(size) * double(count);
  LogStatus(QStringLiteral("Returned: %1 records").arg(count), false, clGray);
  LogStatus(QStringLiteral("Size Per Row: %1 bytes").arg(size), false, clGray);
  LogStatus(QStringLiteral("Total Size: %1 kilobytes (%2 megabytes)")
                .arg(RoundHalfEven(total / 1024))
                .arg(RoundHalfEven(total / 1048576)),
            false, clGray);
}

void TQueryFrame::EndTransaction(bool aFailed) {
  if (mConnection.UseTransactions) {
    if (aFailed) {
      // A rollback error is only logged, and the rolled-back line is still written. A commit error
      // is not caught and goes to the caller.
      try {
        mADOConnection->RollbackTrans();
      } catch (const std::exception& error) {
        // A lost connection has rolled back on its own.
        LogStatus(ExceptionDisplayText(error), false, clRed);
      }
      LogStatus(QStringLiteral("Rolled back transaction"), false, clRed);
    } else {
      mADOConnection->CommitTrans();
      LogStatus(QStringLiteral("Committed transaction"), false, clGreen);
    }
  } else if (aFailed) {
    LogStatus(QStringLiteral("Done - error (TRANSACTIONS DISABLED)"), false, clRed);
  } else {
    LogStatus(QStringLiteral("Done - success (TRANSACTIONS DISABLED)"), false, clFuchsia);
  }
}

// Lines after the first are read as name=value pairs. SchemaType picks the schema, and one
// restriction is built for each name in that schema's comma-separated list, in list order; a blank
// or absent value gives a null restriction. With a list "A,B" and only A=x given, the restrictions
// are [x, null].
int TQueryFrame::SchemaRequestOf(const QStringList& aLines, QVariantList& aRestrictions) {
  TStringList values;
  for (int i = 1; i < aLines.size(); ++i) values.Add(aLines[i]);
  const int schema = SchemaInfoFromName(values.Values(QStringLiteral("SchemaType")));
  aRestrictions.clear();
  for (const QStringView name : sqlSchemaInfo[size_t(schema)].params.split(u',', Qt::SkipEmptyParts)) {
    const QString value = values.Values(name.toString());
    aRestrictions.append(value.trimmed().isEmpty() ? QVariant() : QVariant(value));
  }
  return schema;
}

void TQueryFrame::RunSchemaQuery(const QStringList& aLines) {
  QVariantList restrictions;
  const int schema = SchemaRequestOf(aLines, restrictions);
  // If the provider rejects the restrictions, the schema is opened again with none; a second
  // failure goes to the caller.
  try {
    mADOConnection->OpenSchema(schema, restrictions, QVariant(), *mADODataSet);
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Exception in OpenSchema (reissued using EmptyParams): ") + ExceptionDisplayText(error),
              false, clRed);
    mADOConnection->OpenSchema(schema, QVariantList(), QVariant(), *mADODataSet);
  }
  try {
    mADODataSet->SetSort(SortEd->text());
    // Filtering is switched off before a new filter is set, and on any error only the sort is
    // cleared.
    mADODataSet->SetFiltered(false);
    if (!FilterEd->text().isEmpty()) {
      mADODataSet->SetFilter(FilterEd->text());
      mADODataSet->SetFiltered(true);
    }
    PlayMediaStatus(true);
  } catch (const std::exception& error) {
    LogStatus(QStringLiteral("Invalid sort option (disabling sort): ") + ExceptionDisplayText(error), false, clRed);
    try {
      mADODataSet->SetSort(QString());
    } catch (const std::exception&) {
    }
  }
}

void TQueryFrame::ShowSummary() {
  ApplyConnection();
  // The summary object wraps the tab's connection with its stored settings, and any error is shown
  // in an error dialog instead of escaping.
  try {
    TqvConnection connection(mConnection.ConnectionString, mConnection.Timeout, mConnection.ServerType, mConnection.CursorType, mConnection.CursorLocation,
                             QString(), QString(), QString(), QString(), false, nullptr, false, false,
                             mADOConnection.get());
    const auto lines = connection.AllocSummary(true, QString());
    Prompts().ShowMessage(lines->Text(), this);
  } catch (const std::exception& error) {
    Prompts().MessageDlg(ExceptionDisplayText(error), TMsgDlgType::mtError, mbOK, this);
  }
}

void TQueryFrame::uxDoFindClick() {
  const QString text = uxFind->text();
  // The column is -1 when no set is open or the chosen field is not among its names, which falls
  // through to the beep.
  const int column = mADODataSet->Active() ? mADODataSet->FieldNames().indexOf(uxGridFields->currentText()) : -1;
  if (column >= 0) {
    const int start = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : -1;
    // The search runs down from the row after the current one to the end, without wrapping. NULL
    // cells are skipped, and a match is a case-insensitive substring.
    for (int row = start + 1; row < mResultModel->rowCount(); ++row) {
      if (mADODataSet->Rows()->IsNull(column, mADODataSet->RowAt(row))) continue;
      if (mADODataSet->TextAt(row, column).contains(text, Qt::CaseInsensitive)) {
        DBGrid1->setCurrentIndex(mResultModel->index(row, column));
        return;
      }
    }
  }
  WarningBeep();
}

void TQueryFrame::DBGrid1TitleClick(int aColumn, Qt::KeyboardModifiers aModifiers) {
  QString term = mResultModel->headerData(aColumn, Qt::Horizontal).toString();
  if (term.isEmpty()) return;
  // Ctrl adds DESC and Shift appends to a non-empty sort, so Shift+Ctrl on Age after Name gives
  // "Name, Age DESC"; otherwise the term replaces the sort text.
  if (aModifiers & Qt::ControlModifier) term += QStringLiteral(" DESC");
  if ((aModifiers & Qt::ShiftModifier) && !SortEd->text().isEmpty())
    SortEd->setText(SortEd->text() + QStringLiteral(", ") + term);
  else
    SortEd->setText(term);
}
