/*
 * Keeps two sorted in-memory lists loaded from configured queries: nodes (an id, a name and their
 * streets) and intersections (two street names with crash counts and a count of potential nodes).
 * AllocAllConnections opens one ADO connection per query kind and records, for each, whether
 * literals need backslash escaping and whether values go as parameters (SQLite only); Connection
 * throws for a kind that is not open, so loading needs the connections first. Loading the
 * intersections records other spellings of the same key, and crash reads ask for each spelling,
 * then drop crashes that another listed intersection owns. RunQuery keeps up to sixteen prepared
 * data sets, keyed by connection and SQL text. ChangeMapperSettings compares the new settings with
 * the old, reloads only the stale lists, and puts the old settings back when the reload fails or
 * is cancelled.
 */
#include "Int2NodeMapper.h"
#include "BinderScopes.h"
#include "ConnectionLogin.h"
#include "Int2NodeQueryRun.h"
#include "ProcessLog.h"
#include "SortedItemList.h"

#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/ConnectionString.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Exception.h>

#include <QSet>

#include <algorithm>

using namespace int2node;

namespace {

// Both progress helpers accept a null progress, so callers need not check; with no progress there
// is no cancelling.
void SetCurrent(TqvProgress* aProgress, double aValue) {
  if (aProgress) aProgress->SetCurrentValue(aValue);
}

bool IsCancelled(TqvProgress* aProgress) { return aProgress && aProgress->Cancelled(); }

// A client-side record set over rendered text: every row is fetched at
// Open and the statement freed, so the six connections can share one
// SQLite file; a ":" in the user's SQL is no parameter.
std::unique_ptr<TADODataSet> OpenQuery(TADOConnection& aConnection, const QString& aSql) {
  auto dataSet = std::make_unique<TADODataSet>(&aConnection);
  dataSet->SetCursorLocation(adUseClient);
  dataSet->SetParamCheck(false);
  dataSet->SetCommandText(aSql);
  dataSet->Open();
  return dataSet;
}

}  // namespace

TInt2NodeMapper::TQueryRun TInt2NodeMapper::RunQuery(TADOConnection& aConnection, const TqvSqlTemplateResult& aSql) {
  // With nothing to bind, a one-shot data set owned by the returned run is used, and the cache is
  // not touched.
  if (aSql.Parameters.isEmpty()) return TQueryRun(OpenQuery(aConnection, aSql.Text));
  auto setUp = [&](TADODataSet& aDataSet) {
    aDataSet.SetCursorLocation(adUseClient);
    aDataSet.SetParamCheck(false);
    aDataSet.SetCommandText(aSql.Text);
    TParameters& parameters = aDataSet.Parameters();
    // A cached data set first comes here with no parameters, so the list is rebuilt with unnamed
    // wide-string parameters in the order of aSql.Parameters; on later uses of the same text the
    // count matches and only the values are overwritten, which keeps the prepared list.
    if (parameters.Count() != static_cast<int>(aSql.Parameters.size())) {
      parameters.Clear();
      for (const QString& value : aSql.Parameters) parameters.AddParameter(QString(), ftWideString, value);
    } else {
      for (int i = 0; i < parameters.Count(); ++i) parameters[i].SetValue(aSql.Parameters[i]);
    }
  };
  // A handful of texts at a time (one per condition and per chunk size of
  // the counts); past that the idle ones go. A kept statement ran to its
  // end and was closed: like a freed one it holds no lock on a SQLite file
  // the other connections share.
  constexpr std::size_t kMostPrepared = 16;
  // The connection is part of the key, so the same text run on two connections gets two entries.
  const auto key = std::make_pair(static_cast<const TADOConnection*>(&aConnection), aSql.Text);
  auto found = mPreparedQueries.find(key);
  // Pruning happens only when a new entry is needed and the cache is full; entries still open
  // further up stay, so the cache can remain at sixteen and then no entry is added.
  if (found == mPreparedQueries.end() && mPreparedQueries.size() >= kMostPrepared)
    std::erase_if(mPreparedQueries, [](const auto& aEntry) { return !aEntry.second->Active(); });
  if (found == mPreparedQueries.end() && mPreparedQueries.size() < kMostPrepared) {
    auto dataSet = std::make_unique<TADODataSet>(&aConnection);
    dataSet->SetPrepared(true);
    found = mPreparedQueries.emplace(key, std::move(dataSet)).first;
  }
  // Here found is still end when pruning freed no room, and that also falls back to an unshared
  // data set.
  if (found == mPreparedQueries.end() || found->second->Active()) {
    // In use further up: this open gets a data set of its own.
    auto dataSet = std::make_unique<TADODataSet>(&aConnection);
    setUp(*dataSet);
    dataSet->Open();
    return TQueryRun(std::move(dataSet));
  }
  // The cached data set is reused; the run is built from a reference here, where the branches
  // above hand it an owned pointer.
  TADODataSet& dataSet = *found->second;
  setUp(dataSet);
  dataSet.Open();
  return TQueryRun(dataSet);
}

// --- items ---

QString TNodeItem::getStreets(const QString& aDelimiter) const {
  // A delimiter shorter than two characters leaves the text as it is; otherwise each
  // case-insensitive match becomes "|", so "MAIN ST AND OAK AVE" with " AND " gives "MAIN ST|OAK
  // AVE".
  if (aDelimiter.size() < 2) return Streets;
  return QString(Streets).replace(aDelimiter, QStringLiteral("|"), Qt::CaseInsensitive);
}

bool TIntItem::ContainsTwoStreets() const {
  // Whitespace-only names count as missing, so both streets need visible text.
  return !Street1Name.trimmed().isEmpty() && !Street2Name.trimmed().isEmpty();
}

// QString::compare orders by UTF-16 code units and is case-sensitive. Without aReverse the greater
// name leads: "OAK" and "ELM" give "OAK & ELM", and with aReverse "ELM & OAK". Equal names put
// aStreet2 first, which reads the same.
QString TIntItem::CalcIntName(const QString& aStreet1, const QString& aStreet2, bool aReverse) {
  const bool firstGreater = QString::compare(aStreet1, aStreet2) > 0;
  const bool firstFirst = aReverse ? !firstGreater : firstGreater;
  return firstFirst ? aStreet1 + QStringLiteral(" & ") + aStreet2 : aStreet2 + QStringLiteral(" & ") + aStreet1;
}

// A negative NodeId leaves the node part blank. CaseId "C1", node 12, MAIN, OAK, N, S gives "C1
// |12 | MAIN |OAK |N |S".
QString TCrashItem::LBName() const {
  const QString node = NodeId < 0 ? QString() : QString::number(NodeId);
  return CaseId + QStringLiteral(" |") + node + QStringLiteral(" | ") + PrimaryStreet +
         QStringLiteral(" |") + CrossStreet + QStringLiteral(" |") + Dir1 + QStringLiteral(" |") + Dir2;
}

// --- construction and connections ---

TInt2NodeMapper::TInt2NodeMapper(const TMapperSettings& aMapperSettings)
    : mMapperSettings(std::make_unique<TMapperSettings>()) {
  // The settings are copied, not referenced, and the suffix keys derived from them are built right
  // after.
  mMapperSettings->CopyFrom(aMapperSettings);
  TakeSuffixes();
}

void TInt2NodeMapper::TakeSuffixes() {
  mSuffixKeys.clear();
  const TStringList& suffixes = mMapperSettings->StreetSuffixes();
  // Each key comes from the suffix with a leading space. The keys are rebuilt wherever
  // mMapperSettings changes: here, in ChangeMapperSettings, and when that method rolls back.
  for (int i = 0; i < suffixes.Count(); ++i) mSuffixKeys << NameKey(u' ' + suffixes.Strings(i));
}

TInt2NodeMapper::~TInt2NodeMapper() = default;

int TInt2NodeMapper::IndexOfNode(const QString& aUniqueName) const {
  // The binary search needs mAllNodes ordered by NodeKey, which AddNode and ReFillAllNodesList
  // keep.
  return BinaryIndexOfKey(mAllNodes, Key(aUniqueName), NodeKey);
}

int TInt2NodeMapper::IndexOfInt(const QString& aIntName) const {
  // The name's two streets are not known from the text alone when a street
  // holds " & " itself: every split is tried (one finds it; names with a
  // second " & " are rare).
  const QLatin1StringView separator(" & ");
  // "A & B & C" tries ("A", "B & C") and then ("A & B", "C"); a name with no " & " returns -1 at
  // once.
  for (qsizetype at = aIntName.indexOf(separator); at >= 0; at = aIntName.indexOf(separator, at + 1)) {
    const int index = IndexOfInt(aIntName.left(at), aIntName.mid(at + separator.size()));
    if (index >= 0) return index;
  }
  return -1;
}

int TInt2NodeMapper::IndexOfInt(const QString& aStreet1, const QString& aStreet2) const {
  // The binary search needs mAllInts ordered by IntKey, which SortInts restores after each load.
  return BinaryIndexOfKey(mAllInts, IntPairKey(aStreet1, aStreet2), IntKey);
}

bool TInt2NodeMapper::AddNode(std::unique_ptr<TNodeItem> aNode) {
  const bool added = InsertSorted(mAllNodes, std::move(aNode), NodeKey);
  // The word index is dropped only when the node list really changed; a rejected node leaves it
  // valid.
  if (added) mWordIndex.reset();
  return added;
}

bool TInt2NodeMapper::AddIntersection(std::unique_ptr<TIntItem> aInt) {
  // Intersections have no word index to drop.
  return InsertSorted(mAllInts, std::move(aInt), IntKey);
}

void TInt2NodeMapper::AllocAllConnections() {
  // Reopening first frees the current connections and their cached data sets.
  FreeAllConnections();
  try {
    // If any kind fails, the outer catch frees those already opened, so the connections are all
    // open or none are.
    for (int kind = 0; kind < msStoredQueryCount; ++kind) {
      const TQuerySettings& settings = mMapperSettings->Queries(static_cast<msQueryType>(kind));
      auto connection = std::make_unique<TADOConnection>();
      try {
        OpenWithLogin(*connection, settings);
      } catch (const std::exception& e) {
        // The message shows the masked connection string and the login that was tried, and it
        // keeps the cause.
        throw EInt2NodeMapper(QStringLiteral("Cannot open the %1 connection (%2) with %3")
                                  .arg(msQueryNames[static_cast<std::size_t>(kind)],
                                       MaskConnectionString(settings.ConnectionString()), LoginTried(settings)),
                              &e);
      }
      // Both flags are read from the open connection before it is stored, so every stored
      // connection has its flags.
      mBackslashEscapes[static_cast<std::size_t>(kind)] =
          ReadsBackslashEscapes(*connection, msQueryNames[static_cast<std::size_t>(kind)]);
      // Values are passed as parameters only when the DBMS name contains "SQLite", in any case.
      mValuesAsParameters[static_cast<std::size_t>(kind)] = connection->Property(QStringLiteral("DBMS Name"))
                                                                .toString()
                                                                .contains(QStringLiteral("SQLite"), Qt::CaseInsensitive);
      mConnections[static_cast<std::size_t>(kind)] = std::move(connection);
    }
  } catch (...) {
    FreeAllConnections();
    throw;
  }
}

bool TInt2NodeMapper::ReadsBackslashEscapes(TADOConnection& aConnection, const QString& aName) {
  const QString dbms = aConnection.Property(QStringLiteral("DBMS Name")).toString();
  // For PostgreSQL the setting is read from the server, and escaping is never turned on there.
  // MySQL and MariaDB get backslash escaping; any other DBMS gets none.
  if (dbms.contains(QStringLiteral("PostgreSQL"), Qt::CaseInsensitive)) {
    // Quotes are doubled, never backslash-escaped: a server that reads
    // backslashes in plain literals would let a name end its literal.
    auto show = OpenQuery(aConnection, QStringLiteral("SHOW standard_conforming_strings"));
    // Any value but "on", in any case, throws, and that makes AllocAllConnections free every
    // connection.
    if (show->Fields(0).AsString().compare(QStringLiteral("on"), Qt::CaseInsensitive) != 0) {
      throw EInt2NodeMapper(
          QStringLiteral("The %1 connection is refused: the server has standard_conforming_strings off").arg(aName));
    }
    return false;
  }
  return dbms.contains(QStringLiteral("MySQL"), Qt::CaseInsensitive) ||
         dbms.contains(QStringLiteral("MariaDB"), Qt::CaseInsensitive);
}

void TInt2NodeMapper::FreeAllConnections() {
  // The cached data sets were made on these connections, so they go first.
  mPreparedQueries.clear();
  for (auto& connection : mConnections) connection.reset();
}

bool TInt2NodeMapper::ConnectionsOpen() const {
  // False after a failed AllocAllConnections or before the first one.
  return std::all_of(mConnections.begin(), mConnections.end(), [](const auto& c) { return c != nullptr; });
}

TADOConnection& TInt2NodeMapper::Connection(msQueryType aKind) const {
  // at() throws std::out_of_range for a kind outside the array before the null check is reached.
  const auto& connection = mConnections.at(static_cast<std::size_t>(aKind));
  if (!connection) {
    throw EInt2NodeMapper(QStringLiteral("The %1 connection is not open").arg(msQueryNames[aKind]));
  }
  return *connection;
}

QString TInt2NodeMapper::Render(msQueryType aKind, const std::vector<TqvSqlArg>& aArgs) const {
  TqvSqlTemplateOptions options;
  // Only the rendered text is returned; no ValuesAsParameters is set here, and any parameters in
  // the result are dropped.
  options.BackslashEscapes = mBackslashEscapes[static_cast<std::size_t>(aKind)];
  return RenderSqlTemplate(mMapperSettings->Queries(aKind).SQLText(), aArgs, options).Text;
}

// --- loading ---

void TInt2NodeMapper::ClearNodes() {
  // The word index is built from the nodes, so it goes with them.
  mAllNodes.clear();
  mWordIndex.reset();
}

void TInt2NodeMapper::DropTokenized() {
  // Nothing worked out under the previous suffixes or delimiter stays: each node's tokens and the
  // word index are dropped.
  for (auto& node : mAllNodes) node->Tokenized.reset();
  mWordIndex.reset();
}

void TInt2NodeMapper::ReFillAllNodesList(TqvProgress* aProgress, bool& aCancelled) {
  try {
    ClearNodes();
    auto query = OpenQuery(Connection(NodesQuery), mMapperSettings->Queries(NodesQuery).SQLText());
    // The range runs from the current record number to the record count.
    TProgressRange range(aProgress, QStringLiteral("Populating nodes list"), query->RecNo(), query->RecordCount());
    TField& id = query->FieldByName(QStringLiteral("NodeId"));
    TField& name = query->FieldByName(QStringLiteral("NodeName"));
    TField& streets = query->FieldByName(QStringLiteral("Streets"));
    // A negative record count, where the count is unknown, reserves nothing.
    mAllNodes.reserve(static_cast<std::size_t>(std::max(0, query->RecordCount())));
    // The progress moves one per row, shown every twentieth: a display
    // cannot follow more, and each change costs the display a call.
    const double first = query->RecNo();
    int rows = 0;
    while (!query->Eof()) {
      // The display moves at rows 20, 40 and so on; the exact total is set once the loop ends.
      if (aProgress && ++rows % 20 == 0) aProgress->SetCurrentValue(first + rows);
      mAllNodes.push_back(std::make_unique<TNodeItem>(id.AsInteger(), NameOf(name), NameOf(streets)));
      query->Next();
      // Cancelling is checked after each row, so the row just read is kept.
      aCancelled = IsCancelled(aProgress);
      if (aCancelled) break;
    }
    if (aProgress) aProgress->SetCurrentValue(first + rows);
    // Rows come in query order, so sorting and dropping later duplicates is what makes IndexOfNode
    // work.
    SortKeepFirst(mAllNodes, NodeKey);
    mWordIndex.reset();
  } catch (const std::exception& e) {
    // A partly filled list is still sorted before the error leaves, so searches on it stay valid.
    SortKeepFirst(mAllNodes, NodeKey);
    throw EInt2NodeMapper(QStringLiteral("ReFillAllNodesList"), &e);
  }
}

void TInt2NodeMapper::PartialIntersectionCountQuery(bool aNullNodes, QHash<QString, int>& aIndex,
                                                    TqvProgress* aProgress, bool& aCancelled) {
  // The null-node pass adds to UnMatchedCount and the other pass adds to MatchedCount.
  const QString condition = aNullNodes ? mMapperSettings->NodeIsNullCond : mMapperSettings->NodeIsNotNullCond;
  auto query = OpenQuery(Connection(IntCountQuery), Render(IntCountQuery, {TqvSqlArg::Fragment(condition)}));
  TProgressRange range(aProgress, QStringLiteral("Populating intersection list"), query->RecNo(),
                    query->RecordCount());
  TField& primary = query->FieldByName(QStringLiteral("PrimaryStreet"));
  TField& cross = query->FieldByName(QStringLiteral("CrossStreet"));
  TField& primaryId = query->FieldByName(QStringLiteral("PrimaryStreetID"));
  TField& crossId = query->FieldByName(QStringLiteral("CrossStreetID"));
  TField& count = query->FieldByName(QStringLiteral("CrashCount"));
  while (!query->Eof()) {
    if (query->RecNo() % 20 == 0) SetCurrent(aProgress, query->RecNo());
    const QString street1 = NameOf(primary);
    const QString street2 = NameOf(cross);
    const int crashes = count.AsInteger();
    TIntItem* item = nullptr;
    // aIndex maps a key to its position in mAllInts and is shared by both passes, so the second
    // pass finds items the first created. The positions hold because mAllInts is only appended to
    // until SortInts.
    const QString key = IntPairKey(street1, street2);
    if (auto hit = aIndex.constFind(key); hit != aIndex.cend()) item = mAllInts[static_cast<std::size_t>(*hit)].get();
    if (item) {
      // The first spelling seen names the item and gives its street ids; later spellings under the
      // same key are only recorded.
      NoteSpelling(*item, street1, street2);
    } else {
      auto created = std::make_unique<TIntItem>(street1, street2);
      created->Street1ID = primaryId.AsInteger();
      created->Street2ID = crossId.AsInteger();
      item = created.get();
      aIndex.insert(key, static_cast<int>(mAllInts.size()));
      mAllInts.push_back(std::move(created));
    }
    (aNullNodes ? item->UnMatchedCount : item->MatchedCount) += crashes;
    query->Next();
    aCancelled = IsCancelled(aProgress);
    if (aCancelled) break;
  }
}

void TInt2NodeMapper::NoteSpelling(const TIntItem& aItem, const QString& aStreet1, const QString& aStreet2) {
  // The stored spelling in either order is not recorded.
  const bool same = (aStreet1 == aItem.Street1Name && aStreet2 == aItem.Street2Name) ||
                    (aStreet1 == aItem.Street2Name && aStreet2 == aItem.Street1Name);
  if (same) return;
  // operator[] creates the key's list on first use; a pair already known, in either order, is not
  // added twice.
  std::vector<std::pair<QString, QString>>& spellings = mOtherSpellings[IntKey(aItem)];
  const auto known = std::find_if(spellings.begin(), spellings.end(), [&](const auto& aSpelling) {
    return (aSpelling.first == aStreet1 && aSpelling.second == aStreet2) ||
           (aSpelling.first == aStreet2 && aSpelling.second == aStreet1);
  });
  if (known == spellings.end()) spellings.emplace_back(aStreet1, aStreet2);
}

void TInt2NodeMapper::SortInts() {
  // The passes keep one item per key already; this only orders them.
  SortKeepFirst(mAllInts, IntKey);
}

void TInt2NodeMapper::ReFillAllIntsList(bool aPreservePotentialNodeCounts, TqvProgress* aProgress,
                                        bool& aCancelled) {
  // Five steps: keep the counts, the null pass, the other pass, restore the counts, then count the
  // nodes.
  TProgressRange range(aProgress, QStringLiteral("Null nodes"), 0, 5);
  QHash<QString, int> kept;
  // PotentialNodes is saved by key, because the positions change with the reload.
  if (aPreservePotentialNodeCounts) {
    TProgressStatus status(aProgress, QStringLiteral("Preserving potential node counts"));
    kept.reserve(static_cast<qsizetype>(mAllInts.size()));
    for (const auto& item : mAllInts) kept.insert(IntKey(*item), item->PotentialNodes);
  }
  SetCurrent(aProgress, 1);
  // Spellings, street ids and statistics describe the old list, so they are cleared with it.
  mAllInts.clear();
  mOtherSpellings.clear();
  mStreets.clear();
  mStats.Clear();
  QHash<QString, int> index;
  try {
    PartialIntersectionCountQuery(true, index, aProgress, aCancelled);
    SetCurrent(aProgress, 2);
    if (!aCancelled) {
      TProgressStatus status(aProgress, QStringLiteral("non null nodes"));
      PartialIntersectionCountQuery(false, index, aProgress, aCancelled);
    }
  } catch (...) {
    // Even a failed load leaves the list sorted for the binary searches.
    SortInts();
    throw;
  }
  SortInts();
  SetCurrent(aProgress, 3);
  if (aPreservePotentialNodeCounts) {
    TProgressStatus status(aProgress, QStringLiteral("Restoring potential node counts"));
    // Intersections that are new to the list get -1, which PopulateNodeCounts takes as not yet
    // counted.
    for (auto& item : mAllInts) item->PotentialNodes = kept.value(IntKey(*item), -1);
  }
  // A cancelled load stops before counting, so some PotentialNodes may stay -1.
  if (aCancelled) return;
  SetCurrent(aProgress, 4);
  // When the counts were kept, only the items still at -1 are counted.
  PopulateNodeCounts(!aPreservePotentialNodeCounts, aProgress, aCancelled);
  SetCurrent(aProgress, 5);
}

void TInt2NodeMapper::PopulateNodeCounts(bool aReCountAll, TqvProgress* aProgress, bool& aCancelled) {
  // The statistics are built again from every item, so a cancelled run leaves them covering only
  // the items passed.
  mStats.Clear();
  TProgressRange range(aProgress, QStringLiteral("Processing intersections"), 0, IntCount() - 1);
  TTrimmedStreetsCache cache;
  for (int i = 0; i < IntCount(); ++i) {
    TIntItem& item = *mAllInts[static_cast<std::size_t>(i)];
    // Every twentieth intersection is shown, and the count itself reports
    // nothing: a range per intersection, gone within microseconds, cost
    // the window's load a third more than the work.
    if (aProgress && i % 20 == 0) aProgress->SetStatusAndCurrentValue(item.IntName(), i);
    if (aReCountAll || item.PotentialNodes == -1) {
      bool unused = false;
      // The trimmed-streets cache is shared by the whole loop; the cancel flag of the count is not
      // used.
      item.PotentialNodes = CountNodesFromIntName(item.IntName(), nullptr, cache, unused);
    }
    mStats.AddIntersection(item.MatchedCount, item.UnMatchedCount, item.PotentialNodes);
    aCancelled = IsCancelled(aProgress);
    if (aCancelled) return;
  }
}

TqvSqlTemplateResult TInt2NodeMapper::CrashesSql(const QString& aStreet1, const QString& aStreet2,
                                                 TNodeQueryType aType) const {
  // All uses an always-true condition, so the template keeps one shape for the three types.
  const QString condition = aType == TNodeQueryType::All        ? QStringLiteral("(1=1)")
                            : aType == TNodeQueryType::NullOnly ? mMapperSettings->NodeIsNullCond
                                                                : mMapperSettings->NodeIsNotNullCond;
  // Escaping and parameters follow the connection the crashes query is read on, not the query kind
  // itself.
  const msQueryType on = ReadOn(CrashesQuery);
  TqvSqlTemplateOptions options;
  options.BackslashEscapes = mBackslashEscapes[static_cast<std::size_t>(on)];
  options.ValuesAsParameters = mValuesAsParameters[static_cast<std::size_t>(on)];
  // The street pair is passed twice, in the same order both times; the template decides where each
  // copy goes.
  return RenderSqlTemplate(mMapperSettings->Queries(CrashesQuery).SQLText(),
                           {TqvSqlArg::Fragment(condition), TqvSqlArg::Value(aStreet1), TqvSqlArg::Value(aStreet2),
                            TqvSqlArg::Value(aStreet1), TqvSqlArg::Value(aStreet2)},
                           options);
}

bool TInt2NodeMapper::HasOtherSpellings(const TIntItem& aInt) const {
  // With no other spellings at all, the key is not worked out.
  if (mOtherSpellings.isEmpty()) return false;
  const auto found = mOtherSpellings.constFind(IntKey(aInt));
  return found != mOtherSpellings.cend() && !found->empty();
}

bool TInt2NodeMapper::CountsElsewhere(const TIntItem& aInt, const QString& aIntKey, const QString& aStreet1,
                                      const QString& aStreet2) const {
  // Most crashes are spelled as the intersection that asked for them.
  if (IntPairKey(aStreet1, aStreet2) == aIntKey) return false;
  // Otherwise it moves only when its spelling names a different listed intersection; a spelling of
  // no listed one stays with aInt.
  const TIntItem* owner = OwnerOf(aStreet1, aStreet2);
  return owner && owner != &aInt;
}

std::vector<std::unique_ptr<TCrashItem>> TInt2NodeMapper::AllocCrashesFromInt(const TIntItem& aInt,
                                                                              TNodeQueryType aType) {
  // The item's own names: a street name holding "&" stays whole.
  std::vector<std::unique_ptr<TCrashItem>> crashes = AllocCrashesOfSpelling(aInt.Street1Name, aInt.Street2Name, aType);
  const auto others = mOtherSpellings.isEmpty() ? mOtherSpellings.cend() : mOtherSpellings.constFind(IntKey(aInt));
  if (others != mOtherSpellings.cend() && !others->empty()) {
    // The crashes query may compare names exactly, or fold only some
    // letters (SQLite's UPPER folds ASCII alone): each spelling the list
    // merged is asked for, and a crash that several return is taken once.
    QSet<QString> seen;
    // The seen set starts with the first result, so later spellings add only CaseIds not taken
    // yet.
    for (const auto& crash : crashes) seen.insert(crash->CaseId);
    for (const auto& [street1, street2] : *others) {
      for (auto& crash : AllocCrashesOfSpelling(street1, street2, aType)) {
        if (seen.contains(crash->CaseId)) continue;
        seen.insert(crash->CaseId);
        crashes.push_back(std::move(crash));
      }
    }
  }
  // The server may fold more than the list does (PostgreSQL's upper('ı') is
  // 'I', which case folding keeps apart from 'i'): a crash whose own
  // spelling is another listed intersection's counts there alone.
  const QString key = IntKey(aInt);
  // The filter runs over the merged list, so a crash from any spelling can be passed to its owner.
  std::erase_if(crashes, [&](const std::unique_ptr<TCrashItem>& aCrash) {
    return CountsElsewhere(aInt, key, aCrash->PrimaryStreet, aCrash->CrossStreet);
  });
  return crashes;
}

std::vector<std::unique_ptr<TCrashItem>> TInt2NodeMapper::AllocCrashesOfSpelling(const QString& aStreet1,
                                                                                 const QString& aStreet2,
                                                                                 TNodeQueryType aType) {
  std::vector<std::unique_ptr<TCrashItem>> crashes;
  const auto query = RunQuery(Connection(ReadOn(CrashesQuery)), CrashesSql(aStreet1, aStreet2, aType));
  // An empty result returns before any field is looked up.
  if (query->Eof()) return crashes;
  TField& caseId = query->FieldByName(QStringLiteral("CaseId"));
  TField& crashDate = query->FieldByName(QStringLiteral("CrashDate"));
  TField& nodeId = query->FieldByName(QStringLiteral("NodeId"));
  TField& primaryStreet = query->FieldByName(QStringLiteral("PrimaryStreet"));
  TField& crossStreet = query->FieldByName(QStringLiteral("CrossStreet"));
  TField& primaryStreetId = query->FieldByName(QStringLiteral("PrimaryStreetId"));
  TField& crossStreetId = query->FieldByName(QStringLiteral("CrossStreetId"));
  TField& dir1 = query->FieldByName(QStringLiteral("Dir1"));
  TField& dir2 = query->FieldByName(QStringLiteral("Dir2"));
  while (!query->Eof()) {
    auto crash = std::make_unique<TCrashItem>(NameOf(caseId));
    crash->CrashDate = crashDate.AsDateTime();
    // A null node becomes -1, which LBName shows as a blank.
    crash->NodeId = nodeId.IsNull() ? -1 : nodeId.AsInteger();
    crash->PrimaryStreet = NameOf(primaryStreet);
    crash->CrossStreet = NameOf(crossStreet);
    crash->PrimaryStreetID = primaryStreetId.AsInteger();
    crash->CrossStreetId = crossStreetId.AsInteger();
    crash->Dir1 = NameOf(dir1);
    crash->Dir2 = NameOf(dir2);
    crashes.push_back(std::move(crash));
    query->Next();
  }
  return crashes;
}

std::vector<std::pair<int, int>> TInt2NodeMapper::CountCrashesOutsideTransaction(
    const std::vector<const TIntItem*>& aItems, QStringList& aErrors) {
  // Intersections per statement: each adds two subqueries to one
  // statement, well within what SQLite takes in one compound SELECT.
  constexpr std::size_t kPerStatement = 50;
  const std::size_t n = aItems.size();
  // In each pair, first is the not-null-node count and second the null-node count; an entry of
  // aErrors stays empty unless reading that item failed.
  std::vector<std::pair<int, int>> counts(n);
  aErrors = QStringList(static_cast<qsizetype>(n));
  // Each query as a subquery: a trailing semicolon would end the statement,
  // and a comment on its last line would take the rest of the line (hence
  // the line breaks).
  QStringList parameters;
  // Each subquery's parameters are appended in the order the subqueries are joined, so the
  // combined list follows the text.
  auto bare = [&](const TIntItem& aItem, TNodeQueryType aType) {
    TqvSqlTemplateResult rendered = CrashesSql(aItem.Street1Name, aItem.Street2Name, aType);
    parameters += rendered.Parameters;
    QString sql = rendered.Text.trimmed();
    while (sql.endsWith(u';')) sql = sql.chopped(1).trimmed();
    return sql;
  };
  for (std::size_t first = 0; first < n; first += kPerStatement) {
    const std::size_t last = std::min(n, first + kPerStatement);
    // An intersection of several spellings is read spelling by spelling
    // (ReadCrashCounts): one crash that two spellings return counts once.
    std::vector<std::size_t> wrapped;
    std::vector<std::size_t> read;
    // Intersections with other spellings always go to the per-item read.
    for (std::size_t i = first; i < last; ++i) (HasOtherSpellings(*aItems[i]) ? read : wrapped).push_back(i);
    bool done = wrapped.empty();
    // mCountWrapRefused is a member, so one refusal holds for later calls too.
    if (!done && !mCountWrapRefused) {
      // The rows are counted by their own spelling, so that a crash the
      // server returns for another listed intersection is left to it, as
      // AllocCrashesFromInt leaves it.
      parameters.clear();
      QString sql;
      for (std::size_t k = 0; k < wrapped.size(); ++k) {
        for (const TNodeQueryType type : {TNodeQueryType::NonNullOnly, TNodeQueryType::NullOnly}) {
          if (!sql.isEmpty()) sql += QStringLiteral(" UNION ALL ");
          // Each row gives the position in wrapped, 1 for not-null or 0 for null, the spelling and
          // its count; three wrapped items make six subqueries joined by UNION ALL.
          sql += QStringLiteral("SELECT %1, %2, qv_c.PrimaryStreet, qv_c.CrossStreet, COUNT(*) FROM (\n")
                     .arg(k)
                     .arg(type == TNodeQueryType::NonNullOnly ? 1 : 0) +
                 bare(*aItems[wrapped[k]], type) +
                 QStringLiteral("\n) qv_c GROUP BY qv_c.PrimaryStreet, qv_c.CrossStreet");
        }
      }
      std::vector<std::pair<int, int>> sums(wrapped.size());
      QStringList keys;
      for (const std::size_t i : wrapped) keys << IntKey(*aItems[i]);
      try {
        const auto query = RunQuery(Connection(ReadOn(CrashesQuery)), {sql, 0, parameters});
        bool fits = true;
        while (!query->Eof() && fits) {
          const int k = query->Fields(0).AsInteger();
          // A position outside sums stops the read and leaves the batch unfinished, so its items
          // are read one by one.
          fits = k >= 0 && static_cast<std::size_t>(k) < sums.size();
          if (fits && !CountsElsewhere(*aItems[wrapped[static_cast<std::size_t>(k)]], keys[k],
                                       NameOf(query->Fields(2)), NameOf(query->Fields(3)))) {
            const int rows = query->Fields(4).AsInteger();
            std::pair<int, int>& sum = sums[static_cast<std::size_t>(k)];
            (query->Fields(1).AsInteger() == 1 ? sum.first : sum.second) += rows;
          }
          query->Next();
        }
        if (fits) {
          for (std::size_t k = 0; k < wrapped.size(); ++k) counts[wrapped[k]] = sums[k];
          done = true;
        }
      } catch (const std::exception&) {
      }
      // A query the wrap does not take: its rows are read, for the rest of
      // the run too.
      if (!done) mCountWrapRefused = true;
    }
    // Items of a refused or failed batch join the ones that already needed reading.
    if (!done) read.insert(read.end(), wrapped.begin(), wrapped.end());
    for (const std::size_t i : read) {
      try {
        counts[i] = ReadCrashCounts(*aItems[i]);
      } catch (const std::exception& e) {
        // A failed item keeps the counts (0, 0) and gets its message; the other items go on.
        aErrors[static_cast<qsizetype>(i)] = PlainError(e);
      }
    }
  }
  return counts;
}

std::vector<std::unique_ptr<TCrashItem>> TInt2NodeMapper::AllocCrashesFromIntName(const QString& aIntName,
                                                                                  TNodeQueryType aType) {
  const int index = IndexOfInt(aIntName);
  if (index >= 0) return AllocCrashesFromInt(Intersection(index), aType);
  // A name of no listed intersection: its two "&"-separated parts.
  const qsizetype amp = aIntName.indexOf(u'&');
  // "MAIN ST & OAK AVE" splits at the first '&' into "MAIN ST" and "OAK AVE"; with no '&',
  // left(-1) keeps the whole name and the second street is empty.
  TIntItem item(aIntName.left(amp).trimmed(), amp < 0 ? QString() : aIntName.mid(amp + 1).trimmed());
  return AllocCrashesFromInt(item, aType);
}

// --- settings ---

QString TInt2NodeMapper::ChangeMapperSettings(TMapperSettings& aMapperSettings, TqvProgress* aProgress,
                                              bool& aCancelled) {
  // old refers to the current settings, so every comparison is made before they are overwritten
  // below.
  const TMapperSettings& old = *mMapperSettings;
  QStringList notes;
  bool nodesStale = false, intsStale = false, countsStale = false, streetIdsStale = false;
  if (aMapperSettings.FullReset) {
    notes << QStringLiteral("Full reset selected.  All data has been reloaded");
    // A full reset marks all four parts stale, whatever else changed.
    nodesStale = intsStale = countsStale = streetIdsStale = true;
  }
  if (aMapperSettings.NodeIsNullCond != old.NodeIsNullCond ||
      aMapperSettings.NodeIsNotNullCond != old.NodeIsNotNullCond ||
      !aMapperSettings.Queries(IntCountQuery).IsEqual(old.Queries(IntCountQuery))) {
    notes << QStringLiteral(
        "Definition of intersection list has been changed\" Cached intersection data has been re-loaded.");
    intsStale = true;
  }
  if (!aMapperSettings.Queries(NodesQuery).IsEqual(old.Queries(NodesQuery))) {
    notes << QStringLiteral("Nodes query has been changed, the cached nodes list has re-filled.");
    nodesStale = true;
    // New nodes make every potential-node count stale too.
    countsStale = true;
  }
  if (!aMapperSettings.Queries(LookupStreetIdQuery).IsEqual(old.Queries(LookupStreetIdQuery))) {
    notes << QStringLiteral("Lookup street id query has changed. Cached street ids have been re-filled.");
    streetIdsStale = true;
  }
  if (aMapperSettings.StreetSuffixes().Text() != old.StreetSuffixes().Text() ||
      aMapperSettings.NodeStreetDelimiter != old.NodeStreetDelimiter) {
    notes << QStringLiteral("Node mapping settings have changed.  Node counts in intersection list have been re-loaded.");
    countsStale = true;
  }

  // The new settings are adopted only when the reload succeeds; the old
  // ones come back otherwise, and the caller's FullReset stays.
  auto previous = std::make_unique<TMapperSettings>();
  previous->CopyFrom(*mMapperSettings);
  mMapperSettings->CopyFrom(aMapperSettings);
  // The stored copy never keeps FullReset; the caller's flag is cleared only after the reload
  // succeeds.
  mMapperSettings->FullReset = false;
  const bool anyStale = nodesStale || intsStale || countsStale || streetIdsStale;
  try {
    if (anyStale) {
      // A changed nodes query marks nodes and counts stale, so two steps are added to the
      // progress's current end.
      const int staleParts = int(nodesStale) + int(intsStale) + int(countsStale) + int(streetIdsStale);
      const double end = (aProgress ? aProgress->EndValue() : 0) + staleParts;
      TProgressRange range(aProgress, QStringLiteral("Refilling data"), 0, end);
      // The lease lasts for the whole reload, up to the end of this block.
      const TConnectionLease connections(*this);
      // Suffix keys and street ids follow the new settings before anything is loaded or counted.
      TakeSuffixes();
      if (streetIdsStale) mStreets.clear();
      if (countsStale) DropTokenized();
      SetCurrent(aProgress, 1);
      if (nodesStale && !aCancelled) ReFillAllNodesList(aProgress, aCancelled);
      SetCurrent(aProgress, 2);
      // Counts are kept only when they are not stale; otherwise the load counts every intersection
      // itself.
      if (intsStale && !aCancelled) ReFillAllIntsList(!countsStale, aProgress, aCancelled);
      SetCurrent(aProgress, 3);
      // A separate recount is needed only when the intersections were not reloaded, because the
      // reload already counts them.
      if (countsStale && !intsStale && !aCancelled) PopulateNodeCounts(true, aProgress, aCancelled);
      SetCurrent(aProgress, 4);
      // A cancel is turned into an error, so the rollback below runs.
      if (aCancelled) throw EInt2NodeMapper(QStringLiteral("Cancelled"));
    }
  } catch (...) {
    // The old settings come back with their suffix keys, and the tokens made under the new ones
    // are dropped. If any reload started, the lists are marked incomplete; a cancel returns the
    // notes instead of throwing.
    mMapperSettings = std::move(previous);
    TakeSuffixes();
    DropTokenized();
    if (anyStale) mListsComplete = false;
    if (aCancelled) return notes.join(u'\n');
    throw;
  }
  aMapperSettings.FullReset = false;
  // Only a successful reload marks the lists complete; when nothing was stale the flag stays as it
  // was.
  if (anyStale) mListsComplete = true;
  return notes.join(u'\n');
}
