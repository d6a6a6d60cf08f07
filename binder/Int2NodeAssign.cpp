// Assignments: writing node ids (and the node's street ids) into crash
// records, one transaction per list of crashes, and auto-map.
//
// What always holds after an operation here: the statistics equal a
// recount of the intersections (CheckStatsInvariant), and the counts change
// only after a COMMIT the server accepted. A list whose BEGIN, any crash or
// COMMIT fails leaves the database, the counts and the statistics as they
// were, and answers 0. After a COMMIT the counts of the intersections it
// touched are read again from the database, not moved by assumption: where
// a written crash counts depends on the user's queries (an update of street
// ids keeps it under its names; a count query that names streets through
// their ids moves it to the node's spelling), and counts moved by a guess
// drift from the database at the next read of the intersection.
#include "BinderScopes.h"
#include "Int2NodeMapper.h"
#include "ProcessLog.h"
#include "SortedItemList.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/rtl/Format.h>

#include <QSet>
#include <QTextStream>

using namespace int2node;

namespace {

// The bucket of a potential-node count, as the statistics keep them.
int BucketOf(int aPotentialNodes) { return aPotentialNodes < 2 ? aPotentialNodes : 2; }

}  // namespace

QString TInt2NodeMapper::RenderFor(msQueryType aSqlKind, msQueryType aConnectionKind,
                                   const std::vector<TqvSqlArg>& aArgs) const {
  TqvSqlTemplateOptions options;
  options.BackslashEscapes = mBackslashEscapes[static_cast<std::size_t>(aConnectionKind)];
  return RenderSqlTemplate(mMapperSettings->Queries(aSqlKind).SQLText(), aArgs, options).Text;
}

int TInt2NodeMapper::InternalUpdateNodeAndStreets(const QString& aCaseID, int aNode, int aPrimaryStreetID,
                                                  int aCrossStreetID, bool aNodeOnly, QTextStream& aLog) {
  if (aNode == -1) {
    throw EInt2NodeMapper(
        Format(QStringLiteral("InternalUpdateNodeAndStreets( \"%s\", %d [, %d, %d] ) received a -1 for node"),
               {aCaseID, aNode, aPrimaryStreetID, aCrossStreetID}));
  }
  if (!aNodeOnly && (aPrimaryStreetID == -1 || aCrossStreetID == -1)) {
    throw EInt2NodeMapper(
        Format(QStringLiteral("InternalUpdateNodeAndStreets( \"%s\", %d, %d, %d ) received a -1 for a street"),
               {aCaseID, aNode, aPrimaryStreetID, aCrossStreetID}));
  }
  try {
    // The insert runs on the update's connection, inside its transaction.
    TADOConnection& connection = Connection(UpdateCrashQuery);
    QString sql;
    if (aNodeOnly) {
      sql = RenderFor(UpdateCrashQuery, UpdateCrashQuery, {TqvSqlArg::Integer(aNode), TqvSqlArg::Value(aCaseID)});
      LogLine(aLog, Format(QStringLiteral("Preparing to map CaseId: \"%s\" TO node %d"), {aCaseID, aNode}));
    } else {
      sql = RenderFor(UpdateCrashQuery, UpdateCrashQuery,
                      {TqvSqlArg::Integer(aNode), TqvSqlArg::Integer(aPrimaryStreetID),
                       TqvSqlArg::Integer(aCrossStreetID), TqvSqlArg::Value(aCaseID)});
      LogLine(aLog, Format(QStringLiteral("Preparing to map CaseId: \"%s\" TO node %d [%d & %d]"),
                           {aCaseID, aNode, aPrimaryStreetID, aCrossStreetID}));
    }
    int rows = connection.Execute(sql);
    if (rows < 0) {
      // Running the insert on a guess could give the crash a second row.
      throw EInt2NodeMapper(QStringLiteral("The driver cannot tell how many rows the update changed; "
                                           "the insert was not run"));
    }
    if (rows == 0) {
      if (mMapperSettings->Queries(InsertCrashQuery).SQLText().trimmed().isEmpty()) {
        throw EInt2NodeMapper(QStringLiteral("No rows affected and no insert query defined"));
      }
      try {
        if (aNodeOnly) {
          sql = RenderFor(InsertCrashQuery, UpdateCrashQuery, {TqvSqlArg::Value(aCaseID), TqvSqlArg::Integer(aNode)});
          LogLine(aLog, Format(QStringLiteral("Preparing to INSERT mapping for CaseId: \"%s\" = %d"), {aCaseID, aNode}));
        } else {
          sql = RenderFor(InsertCrashQuery, UpdateCrashQuery,
                          {TqvSqlArg::Value(aCaseID), TqvSqlArg::Integer(aNode), TqvSqlArg::Integer(aPrimaryStreetID),
                           TqvSqlArg::Integer(aCrossStreetID)});
          LogLine(aLog, Format(QStringLiteral("Preparing to INSERT mapping for CaseId: \"%s\" = node %d [%d & %d]"),
                               {aCaseID, aNode, aPrimaryStreetID, aCrossStreetID}));
        }
        rows = connection.Execute(sql);
      } catch (const std::exception& e) {
        throw EInt2NodeMapper(QStringLiteral("Insert mapping failed"), &e);
      }
    }
    return rows;
  } catch (const std::exception& e) {
    LogLine(aLog, Format(QStringLiteral("Failed. %s: %s"),
                         {aNodeOnly ? QStringLiteral("NodeOnly") : QStringLiteral("NodeAndStreets"), PlainError(e)}));
    throw;
  }
}

int TInt2NodeMapper::UpdateNodeAndStreets(const TCrashItem& aCrashItem, const TNodeItem& aNodeItem, bool aNodeOnly,
                                          TTrimmedStreetsCache& aTrimmedStreetsCache, int& aNewPrimaryStreetID,
                                          int& aNewCrossStreetID, QString& aNewPrimaryStreet,
                                          QString& aNewCrossStreet, QTextStream& aLog) {
  LogLine(aLog, Format(QStringLiteral("Mapping crash with CaseId: \"%s\" TO \"%s\""),
                       {aCrashItem.CaseId, aNodeItem.UniqueName}));
  aNewPrimaryStreetID = -1;
  aNewCrossStreetID = -1;
  aNewPrimaryStreet.clear();
  aNewCrossStreet.clear();
  QString problems;
  try {
    if (!aNodeOnly) {
      BestStreetNameMatches(aCrashItem.PrimaryStreet, aCrashItem.CrossStreet,
                            aNodeItem.getStreets(mMapperSettings->NodeStreetDelimiter), aTrimmedStreetsCache,
                            aNewPrimaryStreetID, aNewCrossStreetID, aNewPrimaryStreet, aNewCrossStreet, problems);
      if (aNewPrimaryStreetID < 0) {
        throw EInt2NodeMapper(QStringLiteral("Not in streets table (primary street): \"%1\"").arg(aCrashItem.PrimaryStreet));
      }
      if (aNewCrossStreetID < 0) {
        throw EInt2NodeMapper(QStringLiteral("Not in streets tabe: (cross street)\"%1\"").arg(aCrashItem.CrossStreet));
      }
    }
    return InternalUpdateNodeAndStreets(aCrashItem.CaseId, aNodeItem.Number, aNewPrimaryStreetID, aNewCrossStreetID,
                                        aNodeOnly, aLog);
  } catch (const std::exception& e) {
    if (!problems.isEmpty()) {
      for (const QString& line : problems.split(u'\n')) LogLine(aLog, line);
    }
    LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    throw;
  }
}

int TInt2NodeMapper::AssignListOfCrashes(const std::vector<std::unique_ptr<TCrashItem>>& aCrashes,
                                         const TNodeItem& aNodeItem, TIntItem& aIntItem,
                                         TTrimmedStreetsCache& aTrimmedStreetsCache, QTextStream& aLog) {
  std::vector<const TCrashItem*> crashes;
  crashes.reserve(aCrashes.size());
  for (const auto& crash : aCrashes) crashes.push_back(crash.get());
  return AssignListOfCrashes(crashes, aNodeItem, aIntItem, aTrimmedStreetsCache, aLog);
}

int TInt2NodeMapper::AssignListOfCrashes(const std::vector<const TCrashItem*>& aCrashes,
                                         const TNodeItem& aNodeItem, TIntItem& aIntItem,
                                         TTrimmedStreetsCache& aTrimmedStreetsCache, QTextStream& aLog) {
  if (aCrashes.empty()) return 0;
  bool cancelled = false;
  if (aIntItem.PotentialNodes == -1) {
    // Counted (and in the statistics) before anything is written, so that
    // nothing after the COMMIT can fail.
    RecountPotentialNodes(aIntItem, CountNodesFromIntName(aIntItem.IntName(), nullptr, aTrimmedStreetsCache, cancelled));
  }
  TADOConnection& connection = Connection(UpdateCrashQuery);
  try {
    connection.BeginTrans();
  } catch (const std::exception& e) {
    LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    return 0;
  }
  const bool nodeOnly = mMapperSettings->NodesOnly;
  int total = 0;
  bool failed = false;
  int newPrimaryId = -1, newCrossId = -1;
  QString newPrimary, newCross;
  for (const TCrashItem* crash : aCrashes) {
    try {
      total += UpdateNodeAndStreets(*crash, aNodeItem, nodeOnly, aTrimmedStreetsCache, newPrimaryId, newCrossId,
                                    newPrimary, newCross, aLog);
    } catch (const std::exception&) {
      // Logged already; the others still run so that every failure shows.
      failed = true;
    }
  }
  if (failed) {
    try {
      connection.RollbackTrans();
    } catch (const std::exception& e) {
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    }
    return 0;
  }

  // The target is settled before the COMMIT; it joins the list after it
  // when the database counts crashes there.
  TIntItem* target = &aIntItem;
  std::unique_ptr<TIntItem> created;
  if (!nodeOnly) {
    const int index = IndexOfInt(TIntItem::CalcIntName(newPrimary, newCross, false));
    if (index >= 0) {
      target = &Intersection(index);
    } else {
      created = std::make_unique<TIntItem>(newPrimary, newCross);
      created->Street1ID = newPrimaryId;
      created->Street2ID = newCrossId;
      created->PotentialNodes = CountNodesFromIntName(created->IntName(), nullptr, aTrimmedStreetsCache, cancelled);
      target = created.get();
    }
  }
  try {
    connection.CommitTrans();
  } catch (const std::exception& e) {
    // A refused COMMIT is rolled back by the connection.
    LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    return 0;
  }

  try {
    ReReadIntCrashCounts(aIntItem);
    if (created) {
      const auto [matched, unmatched] = ReadCrashCounts(*created);
      if (matched + unmatched > 0) {
        created->MatchedCount = matched;
        created->UnMatchedCount = unmatched;
        mStats.AddIntersection(matched, unmatched, created->PotentialNodes);
        AddIntersection(std::move(created));
      }
    } else if (target != &aIntItem) {
      ReReadIntCrashCounts(*target);
    }
  } catch (const std::exception& e) {
    LogLine(aLog, Format(QStringLiteral("Written, but the crash counts of \"%s\" could not be read again: %s"),
                         {aIntItem.IntName(), PlainError(e)}));
  }
  return total;
}

std::pair<int, int> TInt2NodeMapper::ReadCrashCounts(const TIntItem& aInt) {
  const auto matched = AllocCrashesFromInt(aInt, TNodeQueryType::NonNullOnly);
  const auto unmatched = AllocCrashesFromInt(aInt, TNodeQueryType::NullOnly);
  return {static_cast<int>(matched.size()), static_cast<int>(unmatched.size())};
}

void TInt2NodeMapper::ReReadIntCrashCounts(TIntItem& aInt) {
  const auto [matched, unmatched] = ReadCrashCounts(aInt);
  UpdateIntCrashCounts(aInt, matched, unmatched);
}

void TInt2NodeMapper::LogUnlistedCrashes(const TIntItem& aInt, TNodeQueryType aType, int aCounted,
                                         const std::vector<std::unique_ptr<TCrashItem>>& aListed,
                                         QTextStream& aLog) {
  QSet<QString> seen;
  for (const auto& crash : aListed) seen.insert(crash->CaseId);
  QStringList missing;
  QString failure;
  try {
    // The crashes query asked with each other spelling the count query gave.
    for (const auto& [street1, street2] : mOtherSpellings.value(Key(aInt.IntName()))) {
      for (const auto& crash : AllocCrashesFromInt(TIntItem(street1, street2), aType)) {
        if (seen.contains(crash->CaseId)) continue;
        seen.insert(crash->CaseId);
        missing << Format(QStringLiteral("%s (\"%s\" & \"%s\")"),
                          {crash->CaseId, crash->PrimaryStreet, crash->CrossStreet});
      }
    }
  } catch (const std::exception& e) {
    failure = PlainError(e);
  }
  const int listed = static_cast<int>(aListed.size());
  QString line = Format(QStringLiteral("\"%s\": %d crashes counted, %d returned by the crashes query"),
                        {aInt.IntName(), aCounted, listed});
  if (!missing.isEmpty()) line += QStringLiteral("; not returned: ") + missing.join(QStringLiteral(", "));
  const int unknown = aCounted - listed - static_cast<int>(missing.size());
  if (unknown > 0) {
    line += Format(QStringLiteral("; %d not returned and not found under another spelling"), {unknown});
    if (!failure.isEmpty()) line += QStringLiteral(" (") + failure + u')';
  }
  LogLine(aLog, line);
}

void TInt2NodeMapper::RecountPotentialNodes(TIntItem& aItem, int aPotentialNodes) {
  const int old = aItem.PotentialNodes;
  aItem.PotentialNodes = aPotentialNodes;
  if (old == -1) {
    mStats.AddIntersection(aItem.MatchedCount, aItem.UnMatchedCount, aPotentialNodes);
  } else if (BucketOf(old) != BucketOf(aPotentialNodes)) {
    mStats.RemoveIntersection(aItem.MatchedCount, aItem.UnMatchedCount, old);
    mStats.AddIntersection(aItem.MatchedCount, aItem.UnMatchedCount, aPotentialNodes);
  }
}

int TInt2NodeMapper::AutoAssignPerfectMatches(bool aReMapAll, QTextStream& aLog, TqvProgress* aProgress,
                                              bool& aCancelled) {
  (void)aCancelled;
  // The intersections present now: a target created by an assignment joins
  // the sorted list and may land before the one being visited.
  std::vector<TIntItem*> snapshot;
  snapshot.reserve(mAllInts.size());
  for (const auto& item : mAllInts) snapshot.push_back(item.get());

  const TProgressRange range(aProgress, QStringLiteral("Autoprocessing \"1 match\" ints"), 0,
                             static_cast<double>(snapshot.size()));
  TTrimmedStreetsCache cache;
  int total = 0;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    TIntItem& item = *snapshot[i];
    if (aProgress) aProgress->SetStatusAndCurrentValue(item.IntName(), static_cast<double>(i));
    // Re-mapping all takes the matched crashes too; the counts are read
    // again after each list, so nothing is moved beforehand.
    const int counted = aReMapAll ? item.UnMatchedCount + item.MatchedCount : item.UnMatchedCount;
    if (counted == 0) continue;
    bool cancelled = false;
    const std::vector<int> nodes = AllocNodesFromIntName(item.IntName(), nullptr, cache, cancelled);
    RecountPotentialNodes(item, static_cast<int>(nodes.size()));
    if (nodes.size() != 1) continue;
    const TNodeItem& node = Node(nodes.front());
    const TNodeQueryType type = aReMapAll ? TNodeQueryType::All : TNodeQueryType::NullOnly;
    const auto crashes = AllocCrashesFromInt(item, type);
    if (static_cast<int>(crashes.size()) < counted) LogUnlistedCrashes(item, type, counted, crashes, aLog);
    if (!crashes.empty()) total += AssignListOfCrashes(crashes, node, item, cache, aLog);
  }
  return total;
}
