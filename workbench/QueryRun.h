#pragma once

#include "QueryLog.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class TADOConnection;
class TADODataSet;
class TStringList;

// What a run does besides the commands themselves.
struct TQueryRunOptions {
  bool UseTransactions = true;     // one transaction per run
  bool StripComments = true;       // "--" comments go before splitting
  bool SendAsSingleCommand = false;  // the whole text is one command
  bool SkipParameters = false;     // the text goes to the server as it is
  bool VersionLines = false;       // the connection's version lines (debug)
  // The result's order and filter ("ADO Sort:", "ADO Filter:"); a normal
  // run only.
  QString Sort, Filter;
};

// What a run leaves behind. Failed: a command raised an error other than
// "no result set", or something left the command loop; NoResult: the last
// non-blank command returned no result set (or nothing ran); NotRun: the
// connection was closed, so nothing was tried.
struct TQueryRunResult {
  bool Failed = false;
  bool NoResult = true;
  bool NotRun = false;
  // The sort (and the filter) failed and were taken off the result: the
  // boxes that asked for them no longer stand for what the grid shows.
  bool SortDropped = false;
  bool FilterDropped = false;
  // The grid may show the data set: it holds the last command's rows.
  bool HasResult(const TADODataSet& aDataSet) const;
};

// One run of a query tab's SQL on the tab's connection and data set, with
// the run's status lines: the text cut into commands where statements end,
// parameters asked for and bound from the tab's store (name=value;type),
// one transaction per run that a failure rolls back, schema queries, the
// single-value line, "Done in" and the result's statistics. Knows no
// widget: the tab wires its log, its parameters form and its success sound
// to the hooks below, and binds the grid after the run.
//
// The data set keeps the last command's result for the grid, the exports
// and the documentation. Whatever leaves the command loop (an exception of
// a hook, of the provider) ends the transaction rolled back and is raised
// again with aResult.Failed set.
class TQueryRun {
public:
  TQueryRun(TADOConnection& aConnection, TADODataSet& aDataSet, TStringList& aParameters, TQueryLog aLog,
            TErrorText aErrorText = {});

  // Offers the names with their stored values ("somevalue;string" when new)
  // and writes the answers back into the store. Unset: the store's values
  // as they stand.
  std::function<void(const QStringList& aNames)> AskParameters;
  // A result opened with its sort and filter applied (the success sound).
  std::function<void()> OnResultReady;

  // The data set on the tab's connection, closed, with the time-out.
  void Prepare(int aTimeout);
  // The run of the editor's lines (or its selection), the connection
  // open; aStartSeconds (seconds since midnight) starts "Done in".
  void Run(const QStringList& aLines, const TQueryRunOptions& aOptions, int aStartSeconds,
           TQueryRunResult& aResult);
  // "Log Query": every step logged; the lines as they stand (comments are
  // not stripped), parameters found in the text and added to the data set,
  // no sort or filter.
  void RunLogged(const QStringList& aLines, const TQueryRunOptions& aOptions, int aStartSeconds,
                 TQueryRunResult& aResult);

  // One run's commands: the lines joined (each ending in a line break), as
  // one command or split where statements end.
  static QStringList CommandsOf(const QStringList& aLines, bool aSingleCommand);
  // A schema query's lines ("SCHEMA", then SchemaType=... and restriction
  // values): the schema and its restrictions, blank ones as null.
  static int SchemaRequestOf(const QStringList& aLines, QVariantList& aRestrictions);
  static bool IsSchemaQuery(const QStringList& aLines);
  // Seconds since midnight, the clock of "Done in".
  static int SecondsNow();

private:
  // Runs aCommands inside one transaction when asked, with the run's log
  // lines; aRunOne runs one non-blank command and returns true when it
  // failed (aCheckValue false: no single-value line for its result).
  void RunCommandList(const QStringList& aCommands, const TQueryRunOptions& aOptions, TQueryRunResult& aResult,
                      const std::function<bool(const QString& aCommand, bool& aCheckValue)>& aRunOne);
  void EndTransaction(bool aUseTransactions, bool aFailed);
  bool RunCommand(const QString& aCommand, const TQueryRunOptions& aOptions, TQueryRunResult& aResult);
  bool RunLoggedCommand(const QString& aCommand, const TQueryRunOptions& aOptions, TQueryRunResult& aResult);
  void RunSchemaQuery(const QStringList& aLines, const TQueryRunOptions& aOptions, TQueryRunResult& aResult);
  void ApplySortAndFilter(const TQueryRunOptions& aOptions, TQueryRunResult& aResult);
  void LogDebugLines(const TQueryRunOptions& aOptions);
  // "Done in", then "Returned", "Size Per Row" and "Total Size" of a
  // result (grey).
  void LogEnd(int aStartSeconds, const TQueryRunResult& aResult);
  QString Text(const std::exception& aError) const;

  TADOConnection& mConnection;
  TADODataSet& mDataSet;
  TStringList& mParameters;
  TQueryLog mLog;
  TErrorText mErrorText;
};

// The parameters form's text for aNames: one name=value line per name, the
// store's value or "somevalue;string" for a name never set (a name met
// twice gets one line).
QString OfferedParameterLines(const QStringList& aNames, const TStringList& aStore);
// The form's lines back into the store as name=value; a line whose value
// the user emptied removes that name.
void StoreParameterAnswers(const QString& aAnswers, TStringList& aStore);
