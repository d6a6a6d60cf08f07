/*
 * Runs a query tab's SQL text on an ADO connection and data set, writing each step to the injected
 * log callback. Run and RunLogged both check the connection, turn the lines into commands with
 * CommandsOf, and pass a per-command callback to RunCommandList. RunCommandList wraps the loop in
 * an optional transaction and ends it through EndTransaction, after which LogEnd writes timing and
 * size statistics. Each command reopens the shared data set, so after a run it holds only the last
 * command's result, and the TQueryRunResult flags tell the caller whether that result may be
 * shown. Parameter values come from the shared name=value store, which OfferedParameterLines and
 * StoreParameterAnswers fill from the user's answers.
 */
#include "QueryRun.h"

#include "QueryDebugLines.h"
#include "QuerySqlText.h"

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvSqlConst.h>
#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvTime.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/StringList.h>

#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

// The provider's answer to a command that returns no rows: not a failure.
const QString kNoResultSet = QStringLiteral("CommandText does not return a result set");

// A command as the log shows it: without the blank lines around it (the
// line break after the ";" before it, the editor's last one).
QString CommandForLog(const QString& aCommand) {
  // Splits on line feeds only and trims each line just for the blank test, so blank lines inside
  // the command are kept. Example: "\nSELECT 1\n" gives the lines "", "SELECT 1" and "", which log
  // as just "SELECT 1".
  QStringList lines = aCommand.split(u'\n');
  while (!lines.isEmpty() && lines.first().trimmed().isEmpty()) lines.removeFirst();
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  return lines.join(u'\n');
}

// Rounded to the nearest integer, halves to even.
qint64 RoundHalfEven(double aValue) { return static_cast<qint64>(std::nearbyint(aValue)); }

}  // namespace

// All three flags must be clear and the data set open. Because a run resets the result to its
// defaults, where NoResult starts true, a run whose every command was blank also reports no
// result.
bool TQueryRunResult::HasResult(const TADODataSet& aDataSet) const {
  return !NotRun && !NoResult && !Failed && aDataSet.Active();
}

// The lines are collected in a TStringList so a repeated name is caught with IndexOfName, and its
// first occurrence wins. Example: names A, B, A with only "A=5;string" stored give the lines
// "A=5;string" and "B=somevalue;string".
QString OfferedParameterLines(const QStringList& aNames, const TStringList& aStore) {
  TStringList lines;
  for (const QString& name : aNames) {
    const QString stored =
        aStore.IndexOfName(name) >= 0 ? aStore.Values(name) : QStringLiteral("somevalue;string");
    if (lines.IndexOfName(name) < 0) lines.Add(name + u'=' + stored);
  }
  return lines.Text();
}

// Parses the form text with SetText and writes each named line back with SetValues. Lines whose
// Names entry is empty are skipped, and a name given twice keeps its last value.
void StoreParameterAnswers(const QString& aAnswers, TStringList& aStore) {
  TStringList answers;
  answers.SetText(aAnswers);
  for (int i = 0; i < answers.Count(); ++i) {
    const QString name = answers.Names(i);
    if (name.isEmpty()) continue;
    // An emptied value removes the name from the store.
    aStore.SetValues(name, answers.ValueFromIndex(i));
  }
}

// Only references to the connection, data set and parameter store are held, so all three must
// outlive this object; the log and error-text callbacks are moved in.
TQueryRun::TQueryRun(TADOConnection& aConnection, TADODataSet& aDataSet, TStringList& aParameters, TQueryLog aLog,
                     TErrorText aErrorText)
    : mConnection(aConnection),
      mDataSet(aDataSet),
      mParameters(aParameters),
      mLog(std::move(aLog)),
      mErrorText(std::move(aErrorText)) {}

// Prefers the injected formatter; without one, the exception's plain message is used.
QString TQueryRun::Text(const std::exception& aError) const {
  return mErrorText ? mErrorText(aError) : ExceptionMessage(aError);
}

// Milliseconds are truncated, so "Done in" counts whole seconds, and the value starts again from
// zero at midnight.
int TQueryRun::SecondsNow() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

// Binds the data set to this connection and closes any earlier result before the time-out is set
// for the next Open.
void TQueryRun::Prepare(int aTimeout) {
  mDataSet.SetConnection(&mConnection);
  mDataSet.Close();
  mDataSet.SetCommandTimeout(aTimeout);
}

// Each line gets its own line feed, so the text always ends in one and a line's end is never glued
// to the next line. With aSingleCommand the split is skipped and the provider receives the whole
// text.
QStringList TQueryRun::CommandsOf(const QStringList& aLines, bool aSingleCommand) {
  QString text;
  for (const QString& line : aLines) text += line + u'\n';
  return aSingleCommand ? QStringList{text} : SplitSqlCommands(text);
}

// Only the first line decides, ignoring case and surrounding blanks: " schema " counts, "SCHEMA x"
// does not.
bool TQueryRun::IsSchemaQuery(const QStringList& aLines) {
  return !aLines.isEmpty() && aLines.first().trimmed().toUpper() == QLatin1String("SCHEMA");
}

// Lines after the first are read as name=value pairs, and SchemaType selects the entry whose
// comma-separated params give the restriction order. Each restriction is looked up by name, so a
// missing or blank one becomes a null QVariant in its slot and the positions stay aligned.
// Example: params "A,B" with only B=x given yield [null, "x"].
int TQueryRun::SchemaRequestOf(const QStringList& aLines, QVariantList& aRestrictions) {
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

void TQueryRun::Run(const QStringList& aLines, const TQueryRunOptions& aOptions, int aStartSeconds,
                    TQueryRunResult& aResult) {
  // Every flag is reset first, so a closed connection leaves only NotRun set and NoResult at its
  // default of true.
  aResult = {};
  if (!mConnection.Connected()) {
    // Nothing can run, and nothing must look committed.
    mLog(QStringLiteral("The connection is not open; nothing was run"), true, clRed);
    aResult.NotRun = true;
    return;
  }
  // Comments are stripped from a copy, and both the schema check and the schema request read that
  // copy rather than the caller's lines.
  QStringList lines = aLines;
  if (aOptions.StripComments) StripSqlComments(lines);
  const bool schemaQuery = IsSchemaQuery(lines);
  // For a schema query, each non-blank command runs the whole schema request instead of its own
  // text and clears checkValue so no single-value line follows. If the retried OpenSchema also
  // fails, the exception leaves the loop, so RunCommandList rolls back and rethrows.
  RunCommandList(CommandsOf(lines, aOptions.SendAsSingleCommand), aOptions, aResult,
                 [&](const QString& aCommand, bool& aCheckValue) {
                   if (!schemaQuery) return RunCommand(aCommand, aOptions, aResult);
                   RunSchemaQuery(lines, aOptions, aResult);
                   aCheckValue = false;
                   return false;
                 });
  // Reached only when the command loop returned normally; an exception from it skips the timing
  // and statistics lines.
  LogEnd(aStartSeconds, aResult);
}

void TQueryRun::RunLogged(const QStringList& aLines, const TQueryRunOptions& aOptions, int aStartSeconds,
                          TQueryRunResult& aResult) {
  aResult = {};
  if (!mConnection.Connected()) {
    mLog(QStringLiteral("The connection is not open; nothing was run"), true, clRed);
    aResult.NotRun = true;
    return;
  }
  // Unlike Run, the lines are used without stripping comments, and the schema branch opens the
  // schema itself, with a retry but no sort or filter.
  const bool schemaQuery = IsSchemaQuery(aLines);
  RunCommandList(CommandsOf(aLines, aOptions.SendAsSingleCommand), aOptions, aResult,
                 [&](const QString& aCommand, bool& aCheckValue) {
                   if (!schemaQuery) return RunLoggedCommand(aCommand, aOptions, aResult);
                   QVariantList restrictions;
                   const int schema = SchemaRequestOf(aLines, restrictions);
                   mLog(QStringLiteral("Opening Schema..."), false, clGreen);
                   try {
                     mConnection.OpenSchema(schema, restrictions, QVariant(), mDataSet);
                   } catch (const std::exception& error) {
                     mLog(QStringLiteral("Exception, trying again without restrictions. Error= ") + Text(error),
                          false, clBlack);
                     mConnection.OpenSchema(schema, QVariantList(), QVariant(), mDataSet);
                   }
                   mLog(QStringLiteral("Schema Opened."), false, clGreen);
                   aCheckValue = false;
                   return false;
                 });
  LogEnd(aStartSeconds, aResult);
}

void TQueryRun::RunCommandList(const QStringList& aCommands, const TQueryRunOptions& aOptions,
                               TQueryRunResult& aResult,
                               const std::function<bool(const QString&, bool&)>& aRunOne) {
  // BeginTrans is called outside the try, so if it throws, no rollback is attempted and the
  // exception goes straight to the caller.
  if (aOptions.UseTransactions) {
    mConnection.BeginTrans();
    mLog(QStringLiteral("Begin transaction"), false, clGreen);
  } else {
    mLog(QStringLiteral("Begin (TRANSACTIONS DISABLED)"), false, clFuchsia);
  }
  try {
    for (int i = 0; i < aCommands.size(); ++i) {
      const QString& command = aCommands[i];
      // White space and comments after the last ";" run nothing and keep
      // the previous command's result.
      if (IsBlankSqlCommand(command)) {
        mLog(QStringLiteral("Skipping blank query"), false, clGreen);
        continue;
      }
      // Cleared for each non-blank command so that NoResult describes the last one; the runner
      // sets it again when the provider answers with no result set.
      aResult.NoResult = false;
      // Closing before each command means a failed Open leaves no rows of the previous command
      // standing as this command's result.
      if (mDataSet.Active()) mDataSet.Close();
      mLog(QStringLiteral("Starting Query %1 of %2").arg(i + 1).arg(aCommands.size()), false, clGreen);
      bool checkValue = true;
      // Failed is only ever set, never cleared. Later commands still run, but one failure makes
      // EndTransaction roll back the whole run.
      if (aRunOne(command, checkValue)) aResult.Failed = true;
      // The single-value line needs an open result of exactly one row and one column. Because
      // Failed stays set, an earlier failure also suppresses the line for every later command.
      if (checkValue && !aResult.NoResult && !aResult.Failed && mDataSet.Active() && mDataSet.RecordCount() == 1 &&
          mDataSet.FieldCount() == 1)
        mLog(QStringLiteral("Single value returned: ") + mDataSet.TextAt(0, 0), false, clBlue);
    }
  } catch (...) {
    // Whatever left the loop, the run cannot be trusted: nothing is kept.
    aResult.Failed = true;
    // Rollback is forced whatever Failed says, so the caller receives the original exception with
    // the transaction already ended.
    EndTransaction(aOptions.UseTransactions, true);
    throw;
  }
  EndTransaction(aOptions.UseTransactions, aResult.Failed);
}

// A rollback error is logged and swallowed so the rolled-back line still follows, while a commit
// error propagates to the caller. Without transactions, only the outcome is logged.
void TQueryRun::EndTransaction(bool aUseTransactions, bool aFailed) {
  if (aUseTransactions) {
    if (aFailed) {
      try {
        mConnection.RollbackTrans();
      } catch (const std::exception& error) {
        // A lost connection has rolled back on its own.
        mLog(Text(error), false, clRed);
      }
      mLog(QStringLiteral("Rolled back transaction"), false, clRed);
    } else {
      mConnection.CommitTrans();
      mLog(QStringLiteral("Committed transaction"), false, clGreen);
    }
  } else if (aFailed) {
    mLog(QStringLiteral("Done - error (TRANSACTIONS DISABLED)"), false, clRed);
  } else {
    mLog(QStringLiteral("Done - success (TRANSACTIONS DISABLED)"), false, clFuchsia);
  }
}

// Dumps the connection's and the data set's properties in teal, plus the connection's version list
// when VersionLines is set. Both command runners call this just before Open, so the lines show the
// state the command runs with.
void TQueryRun::LogDebugLines(const TQueryRunOptions& aOptions) {
  for (const QString& line : ComponentToText(mConnection, QStringLiteral("ADOConnection"))) mLog(line, false, clTeal);
  for (const QString& line : ComponentToText(mDataSet, QStringLiteral("ADOConnection"))) mLog(line, false, clTeal);
  if (aOptions.VersionLines) {
    TStringList versions;
    PopulateVersions(mConnection, versions);
    for (int i = 0; i < versions.Count(); ++i) mLog(versions[i], false, clTeal);
  }
}

// One non-blank command; true when it failed. aResult.NoResult is set when
// it returned no rows.
bool TQueryRun::RunCommand(const QString& aCommand, const TQueryRunOptions& aOptions, TQueryRunResult& aResult) {
  // The command text is set first because the loops below read the parameters the data set found
  // in it. The names are offered to AskParameters, which may rewrite the store, before any value
  // is read back.
  mDataSet.SetCommandText(aCommand);
  if (aOptions.SkipParameters) {
    mLog(QStringLiteral("Skipping parameters"), false, clFuchsia);
  } else {
    QStringList names;
    for (int i = 0; i < mDataSet.Parameters().Count(); ++i) names.append(mDataSet.Parameters()[i].Name());
    if (!names.isEmpty() && AskParameters) AskParameters(names);
    for (int i = 0; i < mDataSet.Parameters().Count(); ++i) {
      TParameter& parameter = mDataSet.Parameters()[i];
      // Each stored entry carries both a type and a value, split apart by ParameterTypeItem and
      // ParameterValueItem.
      const QString stored = mParameters.Values(parameter.Name());
      parameter.SetDataType(SqlFieldType(ParameterTypeItem(stored)));
      parameter.SetValue(ParameterValueItem(stored));
    }
  }
  LogDebugLines(aOptions);
  try {
    // ApplySortAndFilter catches its own errors, so the catch below sees only failures of Open.
    mDataSet.Open();
    ApplySortAndFilter(aOptions, aResult);
  } catch (const std::exception& error) {
    // The message is matched at its end, so a longer provider message ending in this text still
    // counts. Such a command counts as success with NoResult set, and no error lines are written.
    if (ExceptionMessage(error).endsWith(kNoResultSet)) {
      aResult.NoResult = true;
      return false;
    }
    mLog(QStringLiteral("Exception: ") + Text(error), true, clRed);
    mLog(QStringLiteral("Offending commandText:"), true, clFuchsia);
    mLog(CommandForLog(aCommand), false, clFuchsia);
    return true;
  }
  return false;
}

// Unlike RunCommand, this clears the data set's parameters and adds one for each name
// FindParameters finds in the text, logging every step. No sort or filter is applied afterwards.
bool TQueryRun::RunLoggedCommand(const QString& aCommand, const TQueryRunOptions& aOptions,
                                 TQueryRunResult& aResult) {
  mLog(QStringLiteral("Setting Command Text"), false, clGreen);
  mLog(CommandForLog(aCommand), false, clGreen);
  mDataSet.SetCommandText(aCommand);
  mDataSet.Parameters().Clear();
  if (aOptions.SkipParameters) {
    mLog(QStringLiteral("Skipping paramater search"), false, clFuchsia);
  } else {
    mLog(QStringLiteral("Searching for Params"), false, clGreen);
    const QStringList names = FindParameters(aCommand);
    if (!names.isEmpty() && AskParameters) AskParameters(names);
    mLog(QStringLiteral("Parameters before setting:"), false, clTeal);
    for (int p = 0; p < mDataSet.Parameters().Count(); ++p)
      mLog(QStringLiteral("Parameter %1: %2=%3")
               .arg(p)
               .arg(mDataSet.Parameters()[p].Name(), mDataSet.Parameters()[p].Value().toString()),
           false, clTeal);
    mLog(QStringLiteral("Setting Params..."), false, clGreen);
    for (const QString& name : names) {
      const QString stored = mParameters.Values(name);
      mDataSet.Parameters().AddParameter(name, SqlFieldType(ParameterTypeItem(stored)), ParameterValueItem(stored));
    }
    mLog(QStringLiteral("Done Setting Params."), false, clGreen);
  }
  LogDebugLines(aOptions);
  mLog(QStringLiteral("Opening Dataset..."), false, clGreen);
  try {
    mDataSet.Open();
    mLog(QStringLiteral("Done Opening Dataset."), false, clGreen);
  } catch (const std::exception& error) {
    if (ExceptionMessage(error).endsWith(kNoResultSet)) {
      aResult.NoResult = true;
      return false;
    }
    mLog(QStringLiteral("Exception: ") + Text(error), true, clRed);
    mLog(QStringLiteral("Offending commandText:"), true, clFuchsia);
    mLog(CommandForLog(aCommand), false, clFuchsia);
    return true;
  }
  return false;
}

// An empty filter turns filtering off instead of setting an empty filter. On success both Dropped
// flags are cleared and OnResultReady fires, so only the last command's outcome is reported.
void TQueryRun::ApplySortAndFilter(const TQueryRunOptions& aOptions, TQueryRunResult& aResult) {
  try {
    mDataSet.SetSort(aOptions.Sort);
    if (!aOptions.Filter.isEmpty()) {
      mDataSet.SetFilter(aOptions.Filter);
      mDataSet.SetFiltered(true);
    } else {
      mDataSet.SetFiltered(false);
    }
    // The last result is the one shown.
    aResult.SortDropped = aResult.FilterDropped = false;
    if (OnResultReady) OnResultReady();
  } catch (const std::exception& error) {
    // The flags name only the options that were actually requested, and the data set goes back to
    // unsorted and unfiltered. An error during that cleanup is ignored so the rows stay available.
    mLog(QStringLiteral("Invalid sort or filter option (disabling sort and filter): ") + Text(error), false, clRed);
    aResult.SortDropped = !aOptions.Sort.isEmpty();
    aResult.FilterDropped = !aOptions.Filter.isEmpty();
    try {
      mDataSet.SetFiltered(false);
      mDataSet.SetFilter(QString());
      mDataSet.SetSort(QString());
    } catch (const std::exception&) {
    }
  }
}

// OpenSchema is retried without restrictions when the restricted call throws. A failure of the
// retry is not caught here and leaves the command loop.
void TQueryRun::RunSchemaQuery(const QStringList& aLines, const TQueryRunOptions& aOptions,
                               TQueryRunResult& aResult) {
  QVariantList restrictions;
  const int schema = SchemaRequestOf(aLines, restrictions);
  try {
    mConnection.OpenSchema(schema, restrictions, QVariant(), mDataSet);
  } catch (const std::exception& error) {
    mLog(QStringLiteral("Exception in OpenSchema (reissued using EmptyParams): ") + Text(error), false, clRed);
    mConnection.OpenSchema(schema, QVariantList(), QVariant(), mDataSet);
  }
  // Filtering is switched off before any filter is set, so a run without a filter never keeps a
  // filter from before.
  try {
    mDataSet.SetSort(aOptions.Sort);
    mDataSet.SetFiltered(false);
    if (!aOptions.Filter.isEmpty()) {
      mDataSet.SetFilter(aOptions.Filter);
      mDataSet.SetFiltered(true);
    }
    aResult.SortDropped = aResult.FilterDropped = false;
    if (OnResultReady) OnResultReady();
  } catch (const std::exception& error) {
    mLog(QStringLiteral("Invalid sort option (disabling sort): ") + Text(error), false, clRed);
    // Nothing after the failing step was applied either.
    aResult.SortDropped = !aOptions.Sort.isEmpty();
    aResult.FilterDropped = !aOptions.Filter.isEmpty();
    // Recovery resets only the sort, and an error while doing so is ignored.
    try {
      mDataSet.SetSort(QString());
    } catch (const std::exception&) {
    }
  }
}

void TQueryRun::LogEnd(int aStartSeconds, const TQueryRunResult& aResult) {
  mLog(QStringLiteral("Done in: ") + SecondsToTimeStr(SecondsNow() - aStartSeconds) + QStringLiteral(" seconds"),
       false, clGray);
  if (!aResult.HasResult(mDataSet)) return;
  // RecordCount can be negative when the provider cannot count rows. The count is then logged as
  // 0, and the branch below uses defined sizes instead.
  const int count = std::max(0, mDataSet.RecordCount());
  mLog(QStringLiteral("Returned: %1 records").arg(count), false, clGray);
  // What the rows really take in memory, not the defined size times the
  // count: a text column's defined size is the longest value it may hold,
  // which made a result of 9 MB look like 1.5 GB. The size per row is the
  // total's share of one row, so that the two figures agree.
  const TRowStore* rows = mDataSet.Rows();
  if (!rows || mDataSet.RecordCount() < 0) {
    // A forward-only result holds only the rows read last: the defined
    // size is the one figure there is, and no total (64 bits: wide rows
    // pass 65,535 bytes).
    qint64 defined = 0;
    // Negative defined sizes count as zero in the sum.
    for (int c = 0; c < mDataSet.FieldCount(); ++c) defined += std::max(0, mDataSet.Fields(c).DefinedSize());
    mLog(QStringLiteral("Size Per Row: %1 bytes").arg(defined), false, clGray);
    return;
  }
  // Example of the total: 2,621,440 held bytes print as 2560 kilobytes and 2 megabytes, because
  // 2.5 rounds to the even 2.
  const double total = double(rows->HeldBytes());
  // Example of the per-row size: 10,000 held bytes over 3 rows give 3333.33, printed as 3333. A
  // count of 0 prints 0 instead of dividing.
  mLog(QStringLiteral("Size Per Row: %1 bytes").arg(count > 0 ? RoundHalfEven(total / count) : 0), false, clGray);
  // Under a kilobyte the kilobytes would read 0.
  if (total < 1024)
    mLog(QStringLiteral("Total Size: %1 bytes").arg(qint64(total)), false, clGray);
  else
    mLog(QStringLiteral("Total Size: %1 kilobytes (%2 megabytes)")
             .arg(RoundHalfEven(total / 1024))
             .arg(RoundHalfEven(total / 1048576)),
         false, clGray);
}
