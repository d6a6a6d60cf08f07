#pragma once

#include <binder/MapperSettings.h>
#include <binder/NodeWordIndex.h>
#include <foundation/qvExceptions.h>
#include <foundation/qvSqlTemplate.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/TObject.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextStream;
class TADOConnection;
class TADODataSet;
class TqvProgress;

QV_DECLARE_EXCEPTION(EInt2NodeMapper, EqvException)

// One GIS node.
class TNodeItem : public TObject {
public:
  TNodeItem(int aNodeNumber, const QString& aUniqueName, const QString& aStreets)
      : Number(aNodeNumber), UniqueName(aUniqueName), Streets(aStreets) {}

  int Number;
  QString UniqueName;
  // The street names as the nodes query gives them, separated by the
  // settings' NodeStreetDelimiter.
  QString Streets;
  // The street list split into parts, built by the first token match and
  // dropped when the delimiter changes.
  std::optional<QStringList> Tokenized;

  QString LBName() const { return UniqueName; }
  // Streets with every aDelimiter (ignoring case) replaced by "|" when the
  // delimiter has two or more characters; unchanged otherwise.
  QString getStreets(const QString& aDelimiter) const;

  QString ClassName() const override { return QStringLiteral("TNodeItem"); }
};

// One crash intersection: a pair of street names as the crashes spell them.
class TIntItem : public TObject {
public:
  TIntItem(const QString& aStreet1Name, const QString& aStreet2Name)
      : Street1Name(aStreet1Name), Street2Name(aStreet2Name) {}

  QString Street1Name;
  QString Street2Name;
  int Street1ID = 0;
  int Street2ID = 0;
  // Nodes whose streets match the name; -1 while not counted.
  int PotentialNodes = -1;
  int MatchedCount = 0;
  int UnMatchedCount = 0;

  QString IntName() const { return CalcIntName(Street1Name, Street2Name, false); }
  bool ContainsTwoStreets() const;
  // The names joined by " & ", the ordinally greater first (smaller first
  // with aReverse).
  static QString CalcIntName(const QString& aStreet1, const QString& aStreet2, bool aReverse);

  QString ClassName() const override { return QStringLiteral("TIntItem"); }
};

// One crash row.
class TCrashItem : public TObject {
public:
  explicit TCrashItem(const QString& aCaseId) : CaseId(aCaseId) {}

  QString CaseId;
  TDateTime CrashDate = 0;
  int NodeId = -1;  // -1: no node (NULL)
  QString PrimaryStreet;
  QString CrossStreet;
  int PrimaryStreetID = 0;
  int CrossStreetId = 0;
  QString Dir1;
  QString Dir2;

  // "CaseId |NodeId | PrimaryStreet |CrossStreet |Dir1 |Dir2", the node id
  // left out for a crash with none.
  QString LBName() const;
  QString ClassName() const override { return QStringLiteral("TCrashItem"); }
};

class TStreetItem : public TObject {
public:
  TStreetItem(int aStreetId, const QString& aStreetName) : StreetId(aStreetId), StreetName(aStreetName) {}
  int StreetId;
  QString StreetName;
  QString ClassName() const override { return QStringLiteral("TStreetItem"); }
};

enum class TNodeQueryType { All, NullOnly, NonNullOnly };

// What the duplicate-street merge did, name by name (lower-cased names), for
// the window to show beside the log.
struct TMergeOutcome {
  struct TNotMerged {
    QString Name;
    QString Reason;
  };
  int Duplicates = 0;  // names held by more than one street
  int Changed = 0;     // rows changed by the committed merges
  QStringList Merged;
  std::vector<TNotMerged> RolledBack;  // tried and undone: the failure
  std::vector<TNotMerged> Refused;     // not tried: why
};

// What an auto-map did besides its result, for the window's closing
// message (the process log has each crash).
struct TAutoMapOutcome {
  int Mapped = 0;       // the result AutoAssignPerfectMatches answers
  int Failed = 0;       // crashes whose own write failed (no street id, a refused update)
  int NotWritten = 0;   // crashes of lists undone with a failed crash, or whose transaction failed
  int NotReturned = 0;  // crashes counted at an intersection that its crashes query did not return
};

// A cache file that did not load: where its copy went ("" when none could
// be made) and why it did not load, in one line.
struct TCacheLoadFailure {
  QString KeptAs;
  QString Reason;
};

// --- statistics ---

enum TInt2NodeCountType : int { MatchedCrashes, UnMatchedCrashes, Crashes, Intersections };

class TInt2NodeCount : public TObject {
public:
  int With0Nodes = 0;
  int With1Node = 0;
  int WithnNodes = 0;
  void Clear() { With0Nodes = With1Node = WithnNodes = 0; }
  void Copy(const TInt2NodeCount& aCount);
  int Total() const { return With0Nodes + With1Node + WithnNodes; }
  bool operator==(const TInt2NodeCount& aOther) const {
    return With0Nodes == aOther.With0Nodes && With1Node == aOther.With1Node && WithnNodes == aOther.WithnNodes;
  }
  QString ClassName() const override { return QStringLiteral("TInt2NodeCount"); }
};

// Running totals of crashes and intersections by how many potential nodes
// their intersection has: 0, 1, more.
class TInt2NodeStats : public TObject {
public:
  void Clear();
  void CopyFrom(const TInt2NodeStats& aStats);
  const TInt2NodeCount& Counts(TInt2NodeCountType aIndex) const { return mCounts[aIndex]; }
  int Total(TInt2NodeCountType aIndex) const { return mCounts[aIndex].Total(); }
  // Raise EInt2NodeMapper "Stats.AddCrashes aNodeCount=-1" for an
  // intersection that is not counted, and "Crash counts out of range" when a
  // count or a total would leave the int range; either leaves the
  // statistics unchanged.
  void AddIntersection(int aMatchedCrashesCount, int aUnMatchedCrashesCount, int aNumberOfPotentialNodes);
  void AdjustCrashCounts(int aMatchedCrashesDelta, int aUnMatchedCrashesDelta, int aNumberOfPotentialNodes);
  // Takes back what AddIntersection added: for an intersection whose
  // potential-node count changes bucket.
  void RemoveIntersection(int aMatchedCrashesCount, int aUnMatchedCrashesCount, int aNumberOfPotentialNodes);
  bool operator==(const TInt2NodeStats& aOther) const { return mCounts == aOther.mCounts; }
  QString ClassName() const override { return QStringLiteral("TInt2NodeStats"); }

private:
  void Move(qint64 aMatchedDelta, qint64 aUnMatchedDelta, qint64 aIntersectionsDelta, int aNumberOfPotentialNodes);

  std::array<TInt2NodeCount, 4> mCounts;
};

// The texts the main window shows for the statistics: the 5 x 5 grid
// (row-major) and the four intersection labels.
struct TInt2NodeStatsTexts {
  std::array<std::array<QString, 5>, 5> Grid;
  QString Show0MatchesLbl;
  QString Show1MatchLbl;
  QString ShownMatchesLbl;
  QString ShowMatchesTotalLbl;
};
TInt2NodeStatsTexts Int2NodeStatsTexts(const TInt2NodeStats& aStats);

// The trimmed-street cache of one matching run: each distinct street name
// is trimmed once, and each token's nodes are looked up once.
struct TTrimmedStreetsCache {
  QHash<QString, QString> Trimmed;
  QHash<QString, std::vector<int>> TokenNodes;
  quint64 IndexGeneration = 0;
  // The last node's street list (as matched) split into its distinct
  // parts, each also as the NameKey of a blank and the part, for the street
  // spellings of its crashes: the crashes of a list share their node.
  QString NodeStreets;
  QStringList NodeParts;
  QStringList NodePartKeys;
};

// --- the engine ---

class TInt2NodeMapper : public TObject {
public:
  explicit TInt2NodeMapper(const TMapperSettings& aMapperSettings);
  ~TInt2NodeMapper() override;
  TInt2NodeMapper(const TInt2NodeMapper&) = delete;
  TInt2NodeMapper& operator=(const TInt2NodeMapper&) = delete;

  const TMapperSettings& MapperSettings() const { return *mMapperSettings; }
  const TInt2NodeStats& Stats() const { return mStats; }
  // Sets aInt's crash counts to the numbers just read from the database and
  // moves the statistics by the difference (when its nodes are counted), so
  // the totals keep matching the intersections.
  void UpdateIntCrashCounts(TIntItem& aInt, int aMatchedCount, int aUnMatchedCount);
  // aInt's counts read again through the crashes query (its NodeIsNullCond
  // and NodeIsNotNullCond crashes), as UpdateIntCrashCounts takes them.
  // Connections open.
  void ReReadIntCrashCounts(TIntItem& aInt);
  int NodeCount() const { return static_cast<int>(mAllNodes.size()); }
  int IntCount() const { return static_cast<int>(mAllInts.size()); }
  TNodeItem& Node(int aIndex) const { return *mAllNodes.at(aIndex); }
  TIntItem& Intersection(int aIndex) const { return *mAllInts.at(aIndex); }
  // Index in the sorted lists (ignoring case), or -1.
  int IndexOfNode(const QString& aUniqueName) const;
  // The intersection of an IntName, or of two street names: either order,
  // any case (the key of the list, IntPairKey). -1 when not listed.
  int IndexOfInt(const QString& aIntName) const;
  int IndexOfInt(const QString& aStreet1, const QString& aStreet2) const;
  // False after a reload that failed or was cancelled, or a cache that did
  // not load: the lists are partial (empty after a cache that did not load)
  // and must not replace a good cache.
  bool ListsComplete() const { return mListsComplete; }

  // Opens the six connections (one per stored query kind). A failure
  // raises EInt2NodeMapper naming the kind and the masked connection string,
  // and leaves none open. A PostgreSQL server with
  // standard_conforming_strings off is refused.
  void AllocAllConnections();
  void FreeAllConnections();
  bool ConnectionsOpen() const;

  // --- loading (connections open) ---
  void ReFillAllNodesList(TqvProgress* aProgress, bool& aCancelled);
  void ReFillAllIntsList(bool aPreservePotentialNodeCounts, TqvProgress* aProgress, bool& aCancelled);
  void PopulateNodeCounts(bool aReCountAll, TqvProgress* aProgress, bool& aCancelled);
  // Adopts the settings, reloading what they make stale (it opens and
  // closes the connections itself); returns the notes, one per line.
  QString ChangeMapperSettings(TMapperSettings& aMapperSettings, TqvProgress* aProgress, bool& aCancelled);
  // The crashes of aInt under aType's condition: the crashes query asked
  // with the item's names and then with every other spelling of them that
  // the list merged into it (as the count query returned them), each crash
  // once (by case id), in the order the queries return them, less those
  // whose own spelling is another listed intersection's (a server that
  // folds more letters than the list returns them for both).
  std::vector<std::unique_ptr<TCrashItem>> AllocCrashesFromInt(const TIntItem& aInt, TNodeQueryType aType);
  std::vector<std::unique_ptr<TCrashItem>> AllocCrashesFromIntName(const QString& aIntName,
                                                                   TNodeQueryType aType);

  // --- matching ---
  QString TrimStreetSuffixes(const QString& aStreetName, TTrimmedStreetsCache& aCache);
  QStringList AllocRequiredTokens(const QString& aIntName, TTrimmedStreetsCache& aCache);
  // The token match as a plain scan of the node's parts; the engine counts
  // through the word index, which gives the same answer.
  bool AllTokensExistInNodeStreets(const QStringList& aTokens, TNodeItem& aNode) const;
  // Matching nodes (indexes in node-list order).
  std::vector<int> AllocNodesFromIntName(const QString& aIntName, TqvProgress* aProgress,
                                         TTrimmedStreetsCache& aCache, bool& aCancelled);
  int CountNodesFromIntName(const QString& aIntName, TqvProgress* aProgress, TTrimmedStreetsCache& aCache,
                            bool& aCancelled);
  // The same by the plain scan, node by node.
  std::vector<int> ScanNodesFromIntName(const QString& aIntName, TTrimmedStreetsCache& aCache);
  int FindStreetId(const QString& aStreetName);
  // With aPrimaryPart and aCrossPart, the node's street each name matched
  // comes back there also when it has no street id ("" when none matched).
  void BestStreetNameMatches(const QString& aPrimaryStreetName, const QString& aCrossStreetName,
                             const QString& aNodeStreets, TTrimmedStreetsCache& aCache, int& aPrimaryStreetMatch,
                             int& aCrossStreetMatch, QString& aPrimaryStreetMatchStr,
                             QString& aCrossStreetMatchStr, QString& aProblems, QString* aPrimaryPart = nullptr,
                             QString* aCrossPart = nullptr);
  // A node's street list split by the settings' delimiter.
  QStringList SplitNodeStreets(const QString& aStreets) const;

  // --- assignments (connections open) ---
  // The process log aLog is the caller's: every step writes one line and
  // flushes it. Every write is one transaction on the UpdateCrashQuery
  // connection; a failure never leaves part of a list (or a pair) behind.

  // Writes one crash: UpdateCrashQuery, and InsertCrashQuery when the update
  // changed no row; answers the rows affected by the last command. Raises
  // EInt2NodeMapper for a node (or, with streets, a street) id of -1, for no
  // row updated and no insert query, and when the driver cannot tell the
  // rows the update changed (the insert is then not run); a failing command
  // is logged "Failed. NodeOnly|NodeAndStreets: ..." and raised again.
  int InternalUpdateNodeAndStreets(const QString& aCaseID, int aNode, int aPrimaryStreetID, int aCrossStreetID,
                                   bool aNodeOnly, QTextStream& aLog);
  // Writes one crash to aNodeItem; with streets, the node's own spellings
  // of the crash's two streets and their ids come back in the aNew...
  // arguments (-1 and empty in node-only mode). Failures are logged
  // ("FAILED: ...") and raised again; a street refused says why: it matches
  // none of the node's streets, or the node's street it matches is not in
  // the streets table.
  int UpdateNodeAndStreets(const TCrashItem& aCrashItem, const TNodeItem& aNodeItem, bool aNodeOnly,
                           TTrimmedStreetsCache& aTrimmedStreetsCache, int& aNewPrimaryStreetID,
                           int& aNewCrossStreetID, QString& aNewPrimaryStreet, QString& aNewCrossStreet,
                           QTextStream& aLog);
  // Writes the crashes of aIntItem (an intersection of this engine's list)
  // to aNodeItem in one transaction; answers the rows affected, or 0 when
  // nothing was kept (a crash failed, BEGIN or COMMIT failed: all logged).
  // After the COMMIT the counts of aIntItem and of the target (the
  // intersection of the node's spellings; aIntItem in node-only mode) are
  // read again from the database, since only its queries tell where the
  // crashes now count: an update of street ids leaves them under their
  // names, a count query that reads names through the ids moves them. A
  // new target holding crashes joins the list (and the statistics), which
  // may shift the indexes of the list. Counts that cannot be read again
  // are logged and left as they were.
  // With aFailures, each failure that kept the list from being written
  // lands there too, on a line of its own ("<case id>: <reason>", or the
  // transaction's step and reason).
  int AssignListOfCrashes(const std::vector<const TCrashItem*>& aCrashes, const TNodeItem& aNodeItem,
                          TIntItem& aIntItem, TTrimmedStreetsCache& aTrimmedStreetsCache, QTextStream& aLog,
                          QStringList* aFailures = nullptr);
  int AssignListOfCrashes(const std::vector<std::unique_ptr<TCrashItem>>& aCrashes, const TNodeItem& aNodeItem,
                          TIntItem& aIntItem, TTrimmedStreetsCache& aTrimmedStreetsCache, QTextStream& aLog);
  // Auto-map: every intersection present at the start (each once; targets
  // created meanwhile are not visited) with exactly one potential node gets
  // its crashes (with aReMapAll all of them, else those without a node)
  // assigned to that node. Answers the number of distinct crashes written
  // by the lists kept (a crash two lists wrote counts once). An
  // intersection whose crashes (under all its spellings) are fewer than it
  // counts gets a log line saying how many the crashes query does not
  // return. Intersections left without crashes leave the list and the
  // statistics at the end, as a full reload would not list them. There is
  // no cancel point; aCancelled is left as it is.
  // On SQLite and PostgreSQL, when the crashes query and the street-id
  // look-up read the database the updates write (the same connection
  // settings), the lists share transactions (each list under a savepoint, a
  // commit every kAutoMapBatchWrites crashes): what is written, the counts
  // and the log are those of one transaction per list.
  // With aOutcome, the counts of what was not mapped land there as well.
  int AutoAssignPerfectMatches(bool aReMapAll, QTextStream& aLog, TqvProgress* aProgress, bool& aCancelled,
                               TAutoMapOutcome* aOutcome = nullptr);
  // Crashes written per shared transaction. Larger batches save COMMITs
  // (each waits for the disk) but hold more work in one transaction: a
  // program killed mid-batch loses up to this many assignments, rolled back
  // whole by the database (never a half-written list or batch), and a later
  // auto-map finds those crashes still unmatched and writes them again.
  // At 5,000 the county's auto-map commits 27 times instead of 61,517.
  static constexpr int kAutoMapBatchWrites = 5000;
  // Smaller batches, for tests that need several of them on a small
  // database.
  void SetAutoMapBatchWritesForTesting(int aWrites) { mAutoMapBatchWrites = aWrites; }
  // Runs right after each batch's COMMIT (and the counts read after it): a
  // test ends auto-map there by raising, as a program killed after the
  // COMMIT would end.
  void SetAfterBatchCommitForTesting(std::function<void()> aHook) { mAfterBatchCommit = std::move(aHook); }

  // --- the duplicate-street merge (its own connection) ---
  // Every street name held by exactly two streets (names compared lower
  // case; empty and NULL names never) is merged: crashes pointing at the
  // higher id get the lower one and the higher-id street is deleted, one
  // transaction per name. Answers the rows changed by the committed pairs.
  // A failing pair is rolled back and logged; the run goes on. Connection
  // and street-query failures raise. With aOutcome, what happened to each
  // name lands there as well (as far as the run got when it raises).
  int RemoveDuplicateStreets(QTextStream& aLog, TqvProgress* aProgress, bool& aCancelled,
                             TMergeOutcome* aOutcome = nullptr);

  // --- configuration tests (they open and close their own connections) ---
  // Runs every configured query once, each in a transaction that is rolled
  // back, and reports each step in aLog; true when no step failed. With
  // aFailures, each failure also lands there as one line led by its step's
  // name ("Lookup Street Id: Failed! ..."). Never raises.
  bool TestGeneralSettings(QStringList& aLog, TqvProgress* aProgress, QStringList* aFailures = nullptr);
  // Rereads the node list and reports every node street without a street
  // id (by node, then by street); true when there is none. Never raises.
  bool TestNodeStreets(QStringList& aLog, TqvProgress* aProgress, bool& aCancelled);

  // --- the cache file ---
  void SaveCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled) const;
  // Replaces the lists and statistics with the file's. Rows of one
  // intersection (names that differ in case or order, from a file an
  // earlier version wrote) are merged: their counts added, each spelling
  // kept for the crashes query, the potential nodes counted again. A file that
  // does not load (not XML, a node number that is not a number, an
  // intersection whose potential nodes are not counted, a negative count,
  // counts beyond the int range) is set aside as a private copy
  // (KeepUnreadableCopy: IntCache-bad*.xml, one per content) and removed,
  // the lists and statistics are left empty and EInt2NodeMapper names the
  // file and the place; aFailure gets the copy and the reason in one line.
  // A file whose copy cannot be made stays.
  void LoadCache(const QString& aFileName, TqvProgress* aProgress, bool& aCancelled,
                 TCacheLoadFailure* aFailure = nullptr);

  // Adds a node or an intersection to its sorted list; false (and nothing
  // added) when the name is there already.
  bool AddNode(std::unique_ptr<TNodeItem> aNode);
  bool AddIntersection(std::unique_ptr<TIntItem> aInt);

  QString ClassName() const override { return QStringLiteral("TInt2NodeMapper"); }

private:
  struct TTestStep;

  TADOConnection& Connection(msQueryType aKind) const;
  QString Render(msQueryType aKind, const std::vector<TqvSqlArg>& aArgs) const;
  // aSqlKind's text rendered for the connection of aConnectionKind.
  QString RenderFor(msQueryType aSqlKind, msQueryType aConnectionKind, const std::vector<TqvSqlArg>& aArgs) const;
  // Whether the server reads "\" in a literal as an escape (MySQL); raises
  // for a PostgreSQL server with standard_conforming_strings off, where a
  // quoted value could end its literal. aName names the connection.
  static bool ReadsBackslashEscapes(TADOConnection& aConnection, const QString& aName);
  void RecountPotentialNodes(TIntItem& aItem, int aPotentialNodes);
  // (matched, unmatched) as the crashes query returns them for aInt.
  std::pair<int, int> ReadCrashCounts(const TIntItem& aInt);
  // What ReadCrashCounts answers for each of aItems, a few statements for
  // all: the crashes query under each condition wrapped in a COUNT(*)
  // grouped by the crashes' own two names (a row per spelling, those of
  // another listed intersection left out, as AllocCrashesFromInt leaves
  // them), where ReadCrashCounts fetches and builds every crash in two
  // statements. For reads outside a transaction
  // only (a statement that fails takes a PostgreSQL transaction down with
  // it); a query the wrap does not take is read through ReadCrashCounts
  // from then on. An intersection whose counts could not be read has the
  // error in aErrors (else empty there).
  std::vector<std::pair<int, int>> CountCrashesOutsideTransaction(const std::vector<const TIntItem*>& aItems,
                                                                  QStringList& aErrors);
  // The crashes query for one spelling under aType's condition: its values
  // as parameters where the connection keeps statements prepared.
  TqvSqlTemplateResult CrashesSql(const QString& aStreet1, const QString& aStreet2, TNodeQueryType aType) const;
  // The crashes query for one spelling of an intersection's two names.
  std::vector<std::unique_ptr<TCrashItem>> AllocCrashesOfSpelling(const QString& aStreet1, const QString& aStreet2,
                                                                  TNodeQueryType aType);
  // Whether the list merged other spellings into aInt.
  bool HasOtherSpellings(const TIntItem& aInt) const;
  // The listed intersection (with the open batch's new targets) that a
  // crash spelled aStreet1, aStreet2 counts under, or nullptr.
  const TIntItem* OwnerOf(const QString& aStreet1, const QString& aStreet2) const;
  // Whether a crash of that spelling, returned by aInt's crashes query,
  // counts under another listed intersection (and so not under aInt).
  // aIntKey: IntKey(aInt).
  bool CountsElsewhere(const TIntItem& aInt, const QString& aIntKey, const QString& aStreet1,
                       const QString& aStreet2) const;
  // aSql opened client side on aConnection, every row fetched; closed when
  // the answer goes. With parameters ("?" markers) the data set stays
  // prepared for the next open of the same text on the connection.
  class TQueryRun;
  TQueryRun RunQuery(TADOConnection& aConnection, const TqvSqlTemplateResult& aSql);
  void LogUnlistedCrashes(const TIntItem& aInt, int aCounted,
                          const std::vector<std::unique_ptr<TCrashItem>>& aListed, QTextStream& aLog);
  bool TestQuery(const TTestStep& aStep, QStringList& aLog, QHash<QString, QString>& aReturns,
                 QStringList* aFailures);
  void PartialIntersectionCountQuery(bool aNullNodes, QHash<QString, int>& aIndex, TqvProgress* aProgress,
                                     bool& aCancelled);
  void ClearNodes();
  void DropTokenized();
  const TNodeWordIndex& WordIndex();
  const std::vector<int>& TokenNodes(const QString& aToken, TTrimmedStreetsCache& aCache);
  std::vector<int> MatchTokens(const QStringList& aTokens, TTrimmedStreetsCache& aCache);
  void SortInts();
  // The cache's intersections (aKeys: each one's IntKey) sorted, rows of one
  // key merged into one (Int2NodeCache.cpp).
  void MergeRowsOfOneKey(std::vector<QString> aKeys);
  // Records a spelling of aItem's streets other than its own.
  void NoteSpelling(const TIntItem& aItem, const QString& aStreet1, const QString& aStreet2);

  // Auto-map's open transaction while lists share one (Int2NodeAssign.cpp).
  struct TAutoMapBatch;
  bool AutoMapCanBatch();
  void RecoverLostBatch(TTrimmedStreetsCache& aCache, QTextStream& aLog);
  void ReadCountsAfterBatchCommit(QTextStream& aLog);
  // Removes the intersections that count no crash, matched or not, from the
  // list and the statistics.
  void DropEmptyIntersections();
  // Adds aCreated (a target an assignment created) to the list when the
  // database counts crashes under it (aCounts: matched, unmatched).
  void JoinIfCounted(std::unique_ptr<TIntItem> aCreated, std::pair<int, int> aCounts);

  std::unique_ptr<TMapperSettings> mMapperSettings;
  std::array<std::unique_ptr<TADOConnection>, msStoredQueryCount> mConnections;
  std::array<bool, msStoredQueryCount> mBackslashEscapes{};
  // The crashes query's values go as parameters on this connection: SQLite
  // parses each new text afresh (most of the time of a short query), and
  // a literal and a parameter of the same text compare alike there.
  std::array<bool, msStoredQueryCount> mValuesAsParameters{};
  // Prepared data sets by connection and text; declared after the
  // connections, so that they go first.
  std::map<std::pair<const TADOConnection*, QString>, std::unique_ptr<TADODataSet>> mPreparedQueries;
  std::vector<std::unique_ptr<TNodeItem>> mAllNodes;
  std::vector<std::unique_ptr<TIntItem>> mAllInts;
  QHash<QString, int> mStreets;  // case-folded name -> id; hits only
  // Per intersection (case-folded name), the other spellings of its two
  // streets that the count query returned and the list merged into it;
  // kept in the cache file with their intersection.
  QHash<QString, std::vector<std::pair<QString, QString>>> mOtherSpellings;
  TInt2NodeStats mStats;
  // The settings' suffixes, each as the NameKey of a blank and the suffix.
  QStringList mSuffixKeys;
  void TakeSuffixes();
  std::unique_ptr<TNodeWordIndex> mWordIndex;
  quint64 mIndexGeneration = 0;
  bool mListsComplete = true;
  // Set while auto-map writes lists under savepoints.
  TAutoMapBatch* mBatch = nullptr;
  // Set while auto-map runs: the case ids of the crashes its kept lists
  // wrote (committed, or released inside the open batch).
  QSet<QString>* mAutoMapWritten = nullptr;
  // Set while an auto-map that reports its outcome runs.
  TAutoMapOutcome* mOutcome = nullptr;
  // Auto-map's progress in crashes: the intersection being visited starts
  // at Base and ends at End; its list's writes move it on, never back.
  struct TAutoMapProgress {
    TqvProgress* Progress = nullptr;
    double Base = 0;
    double End = 0;
    double Shown = 0;
    void Advance(int aWritten);
  };
  TAutoMapProgress mAutoMapProgress;
  // A list of aCrashes that was not kept, aFailed of them failing
  // themselves: counted into mOutcome.
  void NoteListNotKept(std::size_t aCrashes, int aFailed);
  int mAutoMapBatchWrites = kAutoMapBatchWrites;
  std::function<void()> mAfterBatchCommit;
  bool mCountWrapRefused = false;
  // The connection a read of aKind runs on: the update connection while a
  // batch is open, so the crashes query sees what the batch wrote, and no
  // read waits on the batch's locks (SQLite keeps other connections out of
  // a file while a long write holds it).
  msQueryType ReadOn(msQueryType aKind) const { return mBatch ? UpdateCrashQuery : aKind; }
};

// True when the statistics equal a recount from the intersections; else
// false with the first difference in aWhy.
bool CheckStatsInvariant(const TInt2NodeMapper& aMapper, QString* aWhy = nullptr);
