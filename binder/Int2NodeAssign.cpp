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
//
// Auto-map's batches. A COMMIT waits for the disk (the county's 60,000
// lists spent most of their time there), so auto-map lets lists share a
// transaction (TAutoMapBatch): each list runs under a savepoint, taken back
// to it when a crash fails, released when all went in; the batch commits
// every kAutoMapBatchWrites crashes and at the end. States of a batch:
// closed (no transaction), open (lists written, not committed), lost (a
// savepoint step or the COMMIT failed). Invariants:
//   1. While open, the crashes query and the street-id look-ups run on the
//      update connection (ReadOn): each list is read as it would be after
//      its predecessors' COMMITs, and no read waits for the batch's locks.
//   2. The counts are read again once per batch, right after its COMMIT,
//      for every intersection any of its lists touched (each once), and the
//      targets its lists created join the list then (the reads count what
//      the crashes query returns, many intersections to a statement:
//      CountCrashesOutsideTransaction). While a batch is open the counts
//      and the statistics are those of the last COMMIT: what every other
//      reader of the database sees. An intersection the batch touched and
//      the loop visits again has its counts read inside the batch for the
//      decision alone (what a list there would take), not for the
//      statistics.
//   3. Losing the batch rolls it back, drops the targets it created, reads
//      the counts of every intersection it touched again (as the database
//      holds them now), and writes its lists again one transaction each,
//      as auto-map without batches does (each list reading its counts after
//      its own COMMIT); later lists run that way too.
//   4. A list that failed on its own was taken back to its savepoint and
//      logged once; it is not written again.
// Batches are used only where savepoints are known to work (SQLite,
// PostgreSQL) and the crashes query and the look-ups read the database the
// update writes (the same connection settings).
#include "BinderScopes.h"
#include "Int2NodeMapper.h"
#include "ProcessLog.h"
#include "SortedItemList.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/rtl/Format.h>

#include <QScopeGuard>
#include <QSet>
#include <QTextStream>

#include <algorithm>

using namespace int2node;

namespace {

// The bucket of a potential-node count, as the statistics keep them.
int BucketOf(int aPotentialNodes) { return aPotentialNodes < 2 ? aPotentialNodes : 2; }

constexpr QLatin1StringView kListSavepoint("qv_automap_list");

// A failure for the user: the log's text less the engine's own class name.
QString Reason(const std::exception& aError) {
  QString text = PlainError(aError);
  const QLatin1StringView own("EInt2NodeMapper: ");
  if (text.startsWith(own)) text.remove(0, own.size());
  return text;
}

}  // namespace

struct TInt2NodeMapper::TAutoMapBatch {
  enum TListState { Pending, Kept, FailedItself };
  // One list of the open batch: its crashes (kept to write them again).
  struct TList {
    std::vector<std::unique_ptr<TCrashItem>> Crashes;
    const TNodeItem* Node = nullptr;
    TIntItem* Source = nullptr;
    TListState State = Pending;
  };

  TAutoMapBatch(TADOConnection& aConnection, const std::vector<std::unique_ptr<TIntItem>>& aInts)
      : Connection(aConnection) {
    Index.reserve(static_cast<qsizetype>(aInts.size()));
    for (const auto& item : aInts) Index.insert(IntKey(*item), item.get());
  }

  // Starts the current list (the last of Lists): the transaction when none
  // is open (a refused BEGIN fails the list alone), then its savepoint.
  bool BeginList(QTextStream& aLog) {
    if (!Open) {
      try {
        Connection.BeginTrans();
        Open = true;
      } catch (const std::exception& e) {
        LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
        Lists.back().State = FailedItself;
        return false;
      }
    }
    return Run(QStringLiteral("SAVEPOINT ") + kListSavepoint, aLog);
  }
  // Ends the current list: back to its savepoint when a crash failed, then
  // the savepoint released.
  bool EndList(bool aFailed, QTextStream& aLog) {
    if (aFailed) {
      Lists.back().State = FailedItself;
      if (!Run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kListSavepoint, aLog)) return false;
    }
    return Run(QStringLiteral("RELEASE SAVEPOINT ") + kListSavepoint, aLog);
  }
  bool Commit(QTextStream& aLog) {
    if (!Open) return true;
    Open = false;
    try {
      Connection.CommitTrans();
    } catch (const std::exception& e) {
      // A refused COMMIT is rolled back by the connection.
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
      Lost = true;
      return false;
    }
    if (Written) {
      for (const TList& list : Lists) {
        if (list.State != Kept) continue;
        for (const auto& crash : list.Crashes) Written->insert(crash->CaseId);
      }
    }
    Lists.clear();
    Writes = 0;
    return true;
  }

  // An intersection on the list whose counts a written list may have
  // changed; read again after the COMMIT.
  void Touch(TIntItem* aItem) {
    if (!Created.contains(aItem) && !TouchedSet.contains(aItem)) {
      TouchedSet.insert(aItem);
      Touched.push_back(aItem);
    }
  }
  // A target a written list created: it is found by the batch's later lists
  // and joins the list after the COMMIT when the database counts crashes
  // under it.
  void AddCreated(std::unique_ptr<TIntItem> aItem) {
    Index.insert(IntKey(*aItem), aItem.get());
    Created.insert(aItem.get());
    CreatedItems.push_back(std::move(aItem));
  }
  // Hands over the created targets (off the index) and forgets the touched
  // intersections.
  std::vector<std::unique_ptr<TIntItem>> TakeChanges() {
    for (const auto& item : CreatedItems) Index.remove(IntKey(*item));
    Created.clear();
    Touched.clear();
    TouchedSet.clear();
    return std::move(CreatedItems);
  }

  TADOConnection& Connection;
  // The intersections by key (IntKey, as IndexOfInt finds them), for the targets
  // of the lists: a binary search folds the case of every name it meets.
  QHash<QString, TIntItem*> Index;
  std::vector<TList> Lists;
  // In the order first touched; each once.
  std::vector<TIntItem*> Touched;
  QSet<const TIntItem*> TouchedSet;
  std::vector<std::unique_ptr<TIntItem>> CreatedItems;
  QSet<const TIntItem*> Created;
  int Writes = 0;
  bool Open = false;
  bool Lost = false;
  // Receives the case ids of the lists a COMMIT kept.
  QSet<QString>* Written = nullptr;

private:
  bool Run(const QString& aSql, QTextStream& aLog) {
    try {
      Connection.Execute(aSql);
      return true;
    } catch (const std::exception& e) {
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
      Lost = true;
      return false;
    }
  }
};

const TIntItem* TInt2NodeMapper::OwnerOf(const QString& aStreet1, const QString& aStreet2) const {
  // The batch's index holds the targets its lists created too.
  if (mBatch) return mBatch->Index.value(IntPairKey(aStreet1, aStreet2));
  const int index = IndexOfInt(aStreet1, aStreet2);
  return index < 0 ? nullptr : &Intersection(index);
}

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
      const QString nodeStreets = aNodeItem.getStreets(mMapperSettings->NodeStreetDelimiter);
      QString primaryPart, crossPart;
      BestStreetNameMatches(aCrashItem.PrimaryStreet, aCrashItem.CrossStreet, nodeStreets, aTrimmedStreetsCache,
                            aNewPrimaryStreetID, aNewCrossStreetID, aNewPrimaryStreet, aNewCrossStreet, problems,
                            &primaryPart, &crossPart);
      // The reason names what was looked for where: a street of the crash
      // that no street of the node matches is not a street missing from the
      // streets table.
      auto refuse = [&](const QString& aWhich, const QString& aCrashStreet, const QString& aPart) {
        if (aPart.isEmpty()) {
          QStringList quoted;
          for (const QString& part : aTrimmedStreetsCache.NodeParts) quoted << u'"' + part + u'"';
          throw EInt2NodeMapper(QStringLiteral("The %1 street \"%2\" matches none of the streets of node \"%3\" (%4)")
                                    .arg(aWhich, aCrashStreet, aNodeItem.UniqueName, quoted.join(QStringLiteral(", "))));
        }
        throw EInt2NodeMapper(QStringLiteral("Not in streets table (%1 street): \"%2\", the street of node \"%3\" "
                                             "that \"%4\" matches")
                                  .arg(aWhich, aPart, aNodeItem.UniqueName, aCrashStreet));
      };
      if (aNewPrimaryStreetID < 0) refuse(QStringLiteral("primary"), aCrashItem.PrimaryStreet, primaryPart);
      if (aNewCrossStreetID < 0) refuse(QStringLiteral("cross"), aCrashItem.CrossStreet, crossPart);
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
                                         TTrimmedStreetsCache& aTrimmedStreetsCache, QTextStream& aLog,
                                         QStringList* aFailures) {
  if (aCrashes.empty()) return 0;
  auto failure = [aFailures](const QString& aWhat, const std::exception& aError) {
    if (aFailures) *aFailures << aWhat + QStringLiteral(": ") + Reason(aError);
  };
  bool cancelled = false;
  if (aIntItem.PotentialNodes == -1) {
    // Counted (and in the statistics) before anything is written, so that
    // nothing after the COMMIT can fail.
    RecountPotentialNodes(aIntItem, CountNodesFromIntName(aIntItem.IntName(), nullptr, aTrimmedStreetsCache, cancelled));
  }
  TADOConnection& connection = Connection(UpdateCrashQuery);
  if (mBatch) {
    // A list that cannot start its savepoint is written again with the
    // batch's others.
    if (!mBatch->BeginList(aLog)) {
      if (mBatch->Lists.back().State == TAutoMapBatch::FailedItself) NoteListNotKept(aCrashes.size(), 0);
      return 0;
    }
  } else {
    try {
      connection.BeginTrans();
    } catch (const std::exception& e) {
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
      failure(QStringLiteral("BEGIN"), e);
      NoteListNotKept(aCrashes.size(), 0);
      return 0;
    }
  }
  const bool nodeOnly = mMapperSettings->NodesOnly;
  int total = 0;
  int failures = 0;
  int newPrimaryId = -1, newCrossId = -1;
  QString newPrimary, newCross;
  int done = 0;
  for (const TCrashItem* crash : aCrashes) {
    if (mAutoMapProgress.Progress && ++done % 20 == 0) mAutoMapProgress.Advance(done);
    try {
      total += UpdateNodeAndStreets(*crash, aNodeItem, nodeOnly, aTrimmedStreetsCache, newPrimaryId, newCrossId,
                                    newPrimary, newCross, aLog);
    } catch (const std::exception& e) {
      // Logged already; the others still run so that every failure shows.
      ++failures;
      failure(crash->CaseId, e);
    }
  }
  if (failures > 0) {
    NoteListNotKept(aCrashes.size(), failures);
    if (mBatch) {
      mBatch->EndList(true, aLog);
      return 0;
    }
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
    TIntItem* found = nullptr;
    if (mBatch) {
      found = mBatch->Index.value(IntPairKey(newPrimary, newCross));
    } else if (const int index = IndexOfInt(newPrimary, newCross); index >= 0) {
      found = &Intersection(index);
    }
    if (found) {
      target = found;
    } else {
      created = std::make_unique<TIntItem>(newPrimary, newCross);
      created->Street1ID = newPrimaryId;
      created->Street2ID = newCrossId;
      created->PotentialNodes = CountNodesFromIntName(created->IntName(), nullptr, aTrimmedStreetsCache, cancelled);
      target = created.get();
    }
  }
  if (mBatch) {
    // Lost: auto-map writes the batch's lists again.
    if (!mBatch->EndList(false, aLog)) return 0;
    // The counts are read after the batch's COMMIT.
    mBatch->Touch(&aIntItem);
    if (created)
      mBatch->AddCreated(std::move(created));
    else
      mBatch->Touch(target);
    TAutoMapBatch::TList& list = mBatch->Lists.back();
    list.State = TAutoMapBatch::Kept;
    return total;
  } else {
    try {
      connection.CommitTrans();
    } catch (const std::exception& e) {
      // A refused COMMIT is rolled back by the connection.
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
      failure(QStringLiteral("COMMIT"), e);
      NoteListNotKept(aCrashes.size(), 0);
      return 0;
    }
  }

  if (mAutoMapWritten) {
    for (const TCrashItem* crash : aCrashes) mAutoMapWritten->insert(crash->CaseId);
  }
  try {
    // A new target joins first: the source's crashes spelled as the target
    // count there from then on, not at the source too.
    if (created) {
      const auto counts = ReadCrashCounts(*created);
      JoinIfCounted(std::move(created), counts);
    } else if (target != &aIntItem) {
      ReReadIntCrashCounts(*target);
    }
    ReReadIntCrashCounts(aIntItem);
  } catch (const std::exception& e) {
    LogLine(aLog, Format(QStringLiteral("Written, but the crash counts of \"%s\" could not be read again: %s"),
                         {aIntItem.IntName(), PlainError(e)}));
  }
  return total;
}

void TInt2NodeMapper::TAutoMapProgress::Advance(int aWritten) {
  const double value = std::min(Base + aWritten, End);
  if (value <= Shown) return;
  Shown = value;
  Progress->SetCurrentValue(value);
}

void TInt2NodeMapper::NoteListNotKept(std::size_t aCrashes, int aFailed) {
  if (!mOutcome) return;
  mOutcome->Failed += aFailed;
  mOutcome->NotWritten += static_cast<int>(aCrashes) - aFailed;
}

void TInt2NodeMapper::JoinIfCounted(std::unique_ptr<TIntItem> aCreated, std::pair<int, int> aCounts) {
  // An intersection an assignment created joins the list only when the
  // database counts crashes under it.
  const auto [matched, unmatched] = aCounts;
  if (matched + unmatched == 0) return;
  aCreated->MatchedCount = matched;
  aCreated->UnMatchedCount = unmatched;
  mStats.AddIntersection(matched, unmatched, aCreated->PotentialNodes);
  if (mBatch) mBatch->Index.insert(IntKey(*aCreated), aCreated.get());
  AddIntersection(std::move(aCreated));
}

void TInt2NodeMapper::DropEmptyIntersections() {
  std::erase_if(mAllInts, [this](const std::unique_ptr<TIntItem>& aItem) {
    if (aItem->MatchedCount != 0 || aItem->UnMatchedCount != 0) return false;
    if (aItem->PotentialNodes >= 0) mStats.RemoveIntersection(0, 0, aItem->PotentialNodes);
    mOtherSpellings.remove(IntKey(*aItem));
    return true;
  });
}

void TInt2NodeMapper::ReadCountsAfterBatchCommit(QTextStream& aLog) {
  const std::vector<TIntItem*> touched = mBatch->Touched;
  std::vector<const TIntItem*> items(touched.begin(), touched.end());
  for (const auto& item : mBatch->CreatedItems) items.push_back(item.get());
  // Read while the new targets are still on the batch's index: a crash
  // spelled as one of them counts there, not at its old intersection too.
  QStringList errors;
  const std::vector<std::pair<int, int>> counts = CountCrashesOutsideTransaction(items, errors);
  std::vector<std::unique_ptr<TIntItem>> created = mBatch->TakeChanges();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool isCreated = i >= touched.size();
    if (!errors[static_cast<qsizetype>(i)].isEmpty()) {
      LogLine(aLog, Format(QStringLiteral("Written, but the crash counts of \"%s\" could not be read again: %s"),
                           {items[i]->IntName(), errors[static_cast<qsizetype>(i)]}));
    } else if (isCreated) {
      JoinIfCounted(std::move(created[i - touched.size()]), counts[i]);
    } else {
      UpdateIntCrashCounts(*touched[i], counts[i].first, counts[i].second);
    }
  }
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

void TInt2NodeMapper::LogUnlistedCrashes(const TIntItem& aInt, int aCounted,
                                         const std::vector<std::unique_ptr<TCrashItem>>& aListed,
                                         QTextStream& aLog) {
  // The list holds what the crashes query returns under every spelling the
  // count query gave the intersection; what it still misses, the query does
  // not find by these names at all, and only the count query knows of it.
  const auto others = mOtherSpellings.constFind(IntKey(aInt));
  const int spellings = 1 + (others == mOtherSpellings.cend() ? 0 : static_cast<int>(others->size()));
  const int listed = static_cast<int>(aListed.size());
  LogLine(aLog, Format(QStringLiteral("\"%s\": %d crashes counted, %d returned by the crashes query (asked with "
                                      "%d spelling(s) of the names); %d not returned by it, which its figures "
                                      "no longer count once they are read again"),
                       {aInt.IntName(), aCounted, listed, spellings, aCounted - listed}));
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

bool TInt2NodeMapper::AutoMapCanBatch() {
  const TConnectionSettings& update = mMapperSettings->Queries(UpdateCrashQuery);
  for (msQueryType kind : {CrashesQuery, LookupStreetIdQuery}) {
    if (!mMapperSettings->Queries(kind).TConnectionSettings::IsEqual(update)) return false;
  }
  const QString dbms = Connection(UpdateCrashQuery).Property(QStringLiteral("DBMS Name")).toString();
  return dbms.contains(QStringLiteral("SQLite"), Qt::CaseInsensitive) ||
         dbms.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive);
}

void TInt2NodeMapper::RecoverLostBatch(TTrimmedStreetsCache& aCache, QTextStream& aLog) {
  TAutoMapBatch& batch = *mBatch;
  if (batch.Open) {
    batch.Open = false;
    try {
      batch.Connection.RollbackTrans();
    } catch (const std::exception& e) {
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    }
  }
  std::vector<TAutoMapBatch::TList> lists = std::move(batch.Lists);
  batch.Lists.clear();
  // The targets the batch created never joined the list: they go with it.
  const std::vector<TIntItem*> touched = batch.Touched;
  batch.TakeChanges();
  mBatch = nullptr;
  LogLine(aLog, QStringLiteral("The transaction of the last lists was lost: writing them again, one transaction each"));

  // The intersections the batch touched still hold the counts of the last
  // COMMIT; read them again all the same, as the database holds them after
  // the rollback (a COMMIT refused by the connection may yet have reached
  // the server), before the lists are written again.
  for (TIntItem* item : touched) {
    try {
      ReReadIntCrashCounts(*item);
    } catch (const std::exception& e) {
      LogLine(aLog, Format(QStringLiteral("The crash counts of \"%s\" could not be read again: %s"),
                           {item->IntName(), PlainError(e)}));
    }
  }

  for (TAutoMapBatch::TList& list : lists) {
    if (list.State != TAutoMapBatch::FailedItself)
      AssignListOfCrashes(list.Crashes, *list.Node, *list.Source, aCache, aLog);
  }
}

int TInt2NodeMapper::AutoAssignPerfectMatches(bool aReMapAll, QTextStream& aLog, TqvProgress* aProgress,
                                              bool& aCancelled, TAutoMapOutcome* aOutcome) {
  (void)aCancelled;
  TAutoMapOutcome outcome;
  mOutcome = &outcome;
  // The intersections present now: a target created by an assignment joins
  // the sorted list and may land before the one being visited.
  std::vector<TIntItem*> snapshot;
  snapshot.reserve(mAllInts.size());
  for (const auto& item : mAllInts) snapshot.push_back(item.get());

  // The range counts crashes, not intersections: the crashes each
  // intersection counts when the run starts (those it would write), passed
  // when it is visited and advanced crash by crash while its list is
  // written. An intersection of thousands of crashes is most of the run,
  // and the bar moves while it is written, as the grid's figures do.
  std::vector<double> share(snapshot.size());
  double crashes = 0;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    share[i] = static_cast<double>(snapshot[i]->UnMatchedCount) + (aReMapAll ? snapshot[i]->MatchedCount : 0);
    crashes += share[i];
  }
  const TProgressRange range(aProgress, QStringLiteral("Autoprocessing \"1 match\" ints"), 0, crashes);
  mAutoMapProgress = {aProgress, 0, 0, 0};
  const auto forgetProgress = qScopeGuard([this] { mAutoMapProgress = {}; });
  double passed = 0;
  TTrimmedStreetsCache cache;
  // A crash may be written by two lists (re-mapping all, at its old
  // intersection and again where it counts after the first write): the
  // answer counts it once.
  QSet<QString> written;
  mAutoMapWritten = &written;
  const auto forgetWritten = qScopeGuard([this] { mAutoMapWritten = nullptr; });
  std::unique_ptr<TAutoMapBatch> batch;
  if (AutoMapCanBatch()) {
    batch = std::make_unique<TAutoMapBatch>(Connection(UpdateCrashQuery), mAllInts);
    batch->Written = &written;
  }
  mBatch = batch.get();
  mCountWrapRefused = false;
  // Until the COMMIT every other reader of the database sees the counts of
  // the last one, and so do the statistics; right after it the counts of
  // every intersection the batch touched are read again, so that the
  // statistics equal the database after each COMMIT.
  auto commit = [&] {
    if (!mBatch) return;
    const bool open = mBatch->Open;
    if (mBatch->Commit(aLog)) {
      ReadCountsAfterBatchCommit(aLog);
      if (open && mAfterBatchCommit) mAfterBatchCommit();
    } else {
      RecoverLostBatch(cache, aLog);
    }
  };
  // A failure that ends the run keeps what the batch wrote, as each list's
  // own COMMIT kept it (nothing is raised from here: it runs while the
  // failure unwinds).
  const auto closeBatch = qScopeGuard([&] {
    try {
      commit();
    } catch (const std::exception& e) {
      LogLine(aLog, QStringLiteral("FAILED: ") + PlainError(e));
    } catch (...) {
    }
    mBatch = nullptr;
    mOutcome = nullptr;
    outcome.Mapped = static_cast<int>(written.size());
    if (aOutcome) *aOutcome = outcome;
  });
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    TIntItem& item = *snapshot[i];
    if (aProgress) {
      mAutoMapProgress.Base = passed;
      mAutoMapProgress.End = passed + share[i];
      mAutoMapProgress.Shown = std::max(mAutoMapProgress.Shown, passed);
      aProgress->SetStatusAndCurrentValue(item.IntName(), mAutoMapProgress.Shown);
    }
    passed += share[i];
    // Re-mapping all takes the matched crashes too; the counts are read
    // again after each COMMIT, so nothing is moved beforehand.
    const TNodeQueryType type = aReMapAll ? TNodeQueryType::All : TNodeQueryType::NullOnly;
    int counted = aReMapAll ? item.UnMatchedCount + item.MatchedCount : item.UnMatchedCount;
    std::vector<std::unique_ptr<TCrashItem>> crashes;
    bool listed = false;
    if (mBatch && mBatch->TouchedSet.contains(&item)) {
      // A list of the open batch changed what is counted here: decide on
      // the counts as the batch sees them, as a COMMIT per list would.
      if (!aReMapAll) {
        // The count of unmatched crashes is the number of rows this very
        // query returns: the list is read now, and is its own count.
        crashes = AllocCrashesFromInt(item, type);
        listed = true;
        counted = static_cast<int>(crashes.size());
      } else {
        try {
          const auto [matched, unmatched] = ReadCrashCounts(item);
          counted = matched + unmatched;
        } catch (const std::exception& e) {
          LogLine(aLog, Format(QStringLiteral("Written, but the crash counts of \"%s\" could not be read again: %s"),
                               {item.IntName(), PlainError(e)}));
        }
      }
    }
    if (counted == 0) continue;
    bool cancelled = false;
    const std::vector<int> nodes = AllocNodesFromIntName(item.IntName(), nullptr, cache, cancelled);
    RecountPotentialNodes(item, static_cast<int>(nodes.size()));
    if (nodes.size() != 1) continue;
    const TNodeItem& node = Node(nodes.front());
    if (!listed) crashes = AllocCrashesFromInt(item, type);
    if (static_cast<int>(crashes.size()) < counted) {
      LogUnlistedCrashes(item, counted, crashes, aLog);
      outcome.NotReturned += counted - static_cast<int>(crashes.size());
    }
    if (crashes.empty()) continue;
    if (!mBatch) {
      AssignListOfCrashes(crashes, node, item, cache, aLog);
      continue;
    }
    mBatch->Lists.push_back({std::move(crashes), &node, &item});
    const TAutoMapBatch::TList& list = mBatch->Lists.back();
    AssignListOfCrashes(list.Crashes, node, item, cache, aLog);
    mBatch->Writes += static_cast<int>(list.Crashes.size());
    if (mBatch->Lost)
      RecoverLostBatch(cache, aLog);
    else if (mBatch->Writes >= mAutoMapBatchWrites)
      commit();
  }
  commit();
  DropEmptyIntersections();
  return static_cast<int>(written.size());
}
