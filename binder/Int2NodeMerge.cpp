// The duplicate-street merge: a street name held by exactly two streets
// becomes one street, one transaction per name, on a connection of its own.
#include "BinderScopes.h"
#include "ConnectionLogin.h"
#include "Int2NodeMapper.h"
#include "Int2NodeQueryRun.h"
#include "ProcessLog.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Format.h>

#include <QTextStream>

#include <algorithm>

using namespace int2node;

namespace {

// Merges streets that share a name. All street rows are read, lower-cased and grouped by name. For
// each name held by exactly two ids, the crash records' primary and cross streets are moved to the
// lower id and the higher-id street is deleted, in one transaction per name.
// RemoveDuplicateStreets drives the gathering, grouping and merging phases on a connection it
// opens itself; MergeGroup decides for each name whether to merge, and MergePair runs the three
// statements and commits. Each name lands in a TMergeOutcome as merged, refused or rolled back,
// and the rows changed by committed pairs are totalled.
bool Cancelled(TqvProgress* aProgress, bool& aCancelled) {
  aCancelled = aProgress && aProgress->Cancelled();
  return aCancelled;
}

struct TGroup {
  QString Name;  // lower case
  // Pointers into the street items that RemoveDuplicateStreets owns, in the order the query
  // returned them.
  std::vector<const TStreetItem*> Streets;
};

// One pair in the open transaction; answers the rows it changed, or raises with
// the transaction ended (rolled back unless the COMMIT went through).
int MergePair(TADOConnection& aConnection, const TDuplicateStreetsSettings& aSettings, const TStreetItem& aFrom,
              const TStreetItem& aTo, QTextStream& aLog) {
  try {
    auto run = [&](const QString& aSqlTemplate, const std::vector<TqvSqlArg>& aArgs) {
      // A negative count from Execute counts as no rows.
      return std::max(0, aConnection.Execute(RenderSqlTemplate(aSqlTemplate, aArgs).Text));
    };
    // The kept id comes first, so each update template's first placeholder is the id kept and its
    // second the id dropped. For ids 7 and 12 the arguments are (7, 12).
    const std::vector<TqvSqlArg> toFrom = {TqvSqlArg::Integer(aTo.StreetId), TqvSqlArg::Integer(aFrom.StreetId)};
    int rows = 0;
    LogLine(aLog, Format(QStringLiteral("Changing all crash records primary street from %d to %d"),
                         {aFrom.StreetId, aTo.StreetId}));
    // Crash rows are moved off the old id before its street row is deleted.
    rows += run(aSettings.UpdateCrashPrimaryStreetSQL(), toFrom);
    LogLine(aLog, Format(QStringLiteral("Changing all crash records cross street from %d to %d"),
                         {aFrom.StreetId, aTo.StreetId}));
    rows += run(aSettings.UpdateCrashCrossStreetSQL(), toFrom);
    LogLine(aLog, Format(QStringLiteral("Deleting street from the database: %d \"%s\""),
                         {aFrom.StreetId, aFrom.StreetName}));
    rows += run(aSettings.DeleteStreetsSQL(), {TqvSqlArg::Integer(aFrom.StreetId)});
    // A refused COMMIT is rolled back by the connection before it raises.
    aConnection.CommitTrans();
    return rows;
  } catch (...) {
    // Rolled back only while the transaction is still open; the first error is then rethrown
    // unchanged.
    if (aConnection.InTransaction()) {
      try {
        aConnection.RollbackTrans();
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

// One name: logged, merged when it is a pair of two ids, its rows added to
// aTotal when committed.
void MergeGroup(TADOConnection& aConnection, const TDuplicateStreetsSettings& aSettings, const TGroup& aGroup,
                int& aTotal, QTextStream& aLog, TMergeOutcome& aOutcome) {
  LogLine(aLog, Format(QStringLiteral("Merging instances of street named: \"%s\""), {aGroup.Name}));
  // Groups that reach here hold at least two streets. Three or more are refused, and nothing is
  // run for them.
  if (aGroup.Streets.size() > 2) {
    LogLine(aLog, Format(QStringLiteral("FAILED to merging instances of street named: \"%s\" because there were %d instances"),
                         {aGroup.Name, static_cast<int>(aGroup.Streets.size())}));
    aOutcome.Refused.push_back({aGroup.Name, Format(QStringLiteral("%d streets have this name; only pairs are merged"),
                                                 {static_cast<int>(aGroup.Streets.size())})});
    return;
  }
  const TStreetItem& a = *aGroup.Streets[0];
  const TStreetItem& b = *aGroup.Streets[1];
  if (a.StreetId == b.StreetId) {
    // Merging a street into itself would delete it.
    LogLine(aLog, Format(QStringLiteral("Skipped street named: \"%s\" because both instances have id %d"),
                         {aGroup.Name, a.StreetId}));
    aOutcome.Refused.push_back({aGroup.Name, Format(QStringLiteral("both streets have id %d"), {a.StreetId})});
    return;
  }
  // The higher id is merged into the lower, so ids 12 and 7 keep 7.
  const TStreetItem& from = a.StreetId > b.StreetId ? a : b;
  const TStreetItem& to = a.StreetId > b.StreetId ? b : a;
  try {
    aConnection.BeginTrans();
  } catch (const std::exception& e) {
    // Nothing ran: the pair is left as it is.
    LogLine(aLog, QStringLiteral("Not merged, no transaction could be started: ") + PlainError(e));
    aOutcome.RolledBack.push_back({aGroup.Name, QStringLiteral("no transaction could be started: ") + PlainError(e)});
    return;
  }
  try {
    const int rows = MergePair(aConnection, aSettings, from, to, aLog);
    LogLine(aLog, QStringLiteral("Committed"));
    // Rows count toward aTotal only after the commit went through; a rolled-back pair adds
    // nothing.
    aTotal += rows;
    aOutcome.Merged.append(aGroup.Name);
  } catch (const std::exception& e) {
    LogLine(aLog, QStringLiteral("Rolled back: ") + PlainError(e));
    aOutcome.RolledBack.push_back({aGroup.Name, PlainError(e)});
  }
}

}  // namespace

int TInt2NodeMapper::RemoveDuplicateStreets(QTextStream& aLog, TqvProgress* aProgress, bool& aCancelled,
                                            TMergeOutcome* aOutcome) {
  // A null aOutcome is written to a local that is then dropped, so the code below never checks for
  // null.
  TMergeOutcome ignored;
  TMergeOutcome& outcome = aOutcome ? *aOutcome : ignored;
  // Cleared first, so a reused outcome never carries names from an earlier run.
  outcome = {};
  const TDuplicateStreetsSettings& settings = mMapperSettings->DuplicateStreetsSettings();
  LogLine(aLog, QStringLiteral("Removing duplicate streets"));
  TADOConnection connection;
  // The merge runs on a connection of its own, opened from the duplicate-streets settings.
  OpenWithLogin(connection, settings);

  // Gathering.
  std::vector<std::unique_ptr<TStreetItem>> streets;
  int unnamed = 0;
  {
    TADODataSet query(&connection);
    // A client cursor gives RecordCount up front for the progress range.
    query.SetCursorLocation(adUseClient);
    query.SetParamCheck(false);
    query.SetCommandText(settings.AllStreetsSQL());
    query.Open();
    TProgressRange range(aProgress, QStringLiteral("Gathering street names"), 0, query.RecordCount());
    TField& id = query.FieldByName(QStringLiteral("StreetId"));
    TField& name = query.FieldByName(QStringLiteral("StreetName"));
    while (!query.Eof()) {
      if (aProgress) aProgress->IncCurValue(1);
      // A street without a name is no duplicate of another without one.
      const QString lower = int2node::NameOf(name).toLower();
      if (lower.trimmed().isEmpty()) {
        ++unnamed;
      } else {
        streets.push_back(std::make_unique<TStreetItem>(id.AsInteger(), lower));
      }
      query.Next();
      if (Cancelled(aProgress, aCancelled)) break;
    }
  }
  // The total counts named and unnamed rows alike.
  LogLine(aLog, Format(QStringLiteral("Found %d total street records"), {static_cast<int>(streets.size()) + unnamed}));
  if (unnamed > 0) {
    LogLine(aLog, Format(QStringLiteral("Skipped %d street records without a name"), {unnamed}));
  }
  // A cancel during gathering returns before any grouping, so nothing is merged.
  if (aCancelled) return 0;

  // Grouping: sorted by name, equal names in the order the query gave them.
  std::vector<TGroup> groups;
  {
    TProgressRange range(aProgress, QStringLiteral("Processing streets"), 0, static_cast<double>(streets.size()));
    std::vector<const TStreetItem*> sorted;
    sorted.reserve(streets.size());
    for (const auto& street : streets) sorted.push_back(street.get());
    // A stable sort keeps equal names in query order, so each group lists its streets as they were
    // read.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TStreetItem* a, const TStreetItem* b) { return a->StreetName < b->StreetName; });
    for (const TStreetItem* street : sorted) {
      if (aProgress) aProgress->IncCurValue(1);
      // Equal names sit next to each other after sorting, so a name starts a new group only when
      // it differs from the last group's name.
      if (groups.empty() || groups.back().Name != street->StreetName) groups.push_back({street->StreetName, {}});
      groups.back().Streets.push_back(street);
      if (Cancelled(aProgress, aCancelled)) return 0;
    }
  }
  LogLine(aLog, Format(QStringLiteral("Found %d unique street names"), {static_cast<int>(groups.size())}));
  {
    TProgressRange range(aProgress, QStringLiteral("Processing more streets"), 0, static_cast<double>(groups.size()));
    // Single-street names are not duplicates. For example, (3, oak), (8, oak) and (5, elm) leave
    // only oak, with ids 3 and 8.
    std::erase_if(groups, [](const TGroup& g) { return g.Streets.size() == 1; });
  }
  LogLine(aLog, Format(QStringLiteral("Found %d duplicate street names"), {static_cast<int>(groups.size())}));
  outcome.Duplicates = static_cast<int>(groups.size());

  // Merging.
  int total = 0;
  {
    TProgressRange range(aProgress, QStringLiteral("And more street names"), 0, static_cast<double>(groups.size()));
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // Progress is set only every 20 names.
      if (aProgress && g % 20 == 0) aProgress->SetCurrentValue(static_cast<double>(g));
      MergeGroup(connection, settings, groups[g], total, aLog, outcome);
      // Cancel is checked only after a name is finished, so the name being merged is always
      // committed or rolled back first.
      if (Cancelled(aProgress, aCancelled)) break;
    }
  }
  aLog.flush();
  connection.Close();
  LogLine(aLog, QStringLiteral("Done removing duplicate streets"));
  // Changed and the return value both hold only rows changed by committed pairs.
  outcome.Changed = total;
  return total;
}
