// The engine's running totals, their display texts and the check that they
// equal a recount.
#include "Int2NodeMapper.h"

#include <foundation/qvNumberHelpers.h>
#include <platform/rtl/Format.h>

#include <limits>

namespace {

// Keeps four running counts: matched crashes, unmatched crashes, all crashes and intersections.
// Each is split into intersections with no, one or several potential nodes. Every change goes
// through Move, which updates all four counts on a copy and keeps the result only if no bucket or
// row total leaves the int range. Intersections are added and removed whole, and their crash
// counts are adjusted by deltas. Int2NodeStatsTexts turns the counts into the grid and labels
// shown, and CheckStatsInvariant rebuilds the counts from every intersection to compare them with
// the kept ones.
int& Bucket(TInt2NodeCount& aCount, int aNumberOfPotentialNodes) {
  if (aNumberOfPotentialNodes == -1) throw EInt2NodeMapper(QStringLiteral("Stats.AddCrashes aNodeCount=-1"));
  if (aNumberOfPotentialNodes == 0) return aCount.With0Nodes;
  if (aNumberOfPotentialNodes == 1) return aCount.With1Node;
  return aCount.WithnNodes;
}

}  // namespace

void TInt2NodeCount::Copy(const TInt2NodeCount& aCount) {
  With0Nodes = aCount.With0Nodes;
  With1Node = aCount.With1Node;
  WithnNodes = aCount.WithnNodes;
}

void TInt2NodeStats::Clear() {
  for (TInt2NodeCount& count : mCounts) count.Clear();
}

void TInt2NodeStats::CopyFrom(const TInt2NodeStats& aStats) {
  for (std::size_t i = 0; i < mCounts.size(); ++i) mCounts[i].Copy(aStats.mCounts[i]);
}

void TInt2NodeStats::Move(qint64 aMatchedDelta, qint64 aUnMatchedDelta, qint64 aIntersectionsDelta,
                          int aNumberOfPotentialNodes) {
  // Worked on a copy in 64 bits: a bucket or a row total that would leave
  // the int range refuses the whole move, so the totals shown never wrap.
  std::array<TInt2NodeCount, 4> next = mCounts;
  // The deltas line up with the count types by index: matched, unmatched, their sum as all
  // crashes, then intersections.
  const qint64 deltas[] = {aMatchedDelta, aUnMatchedDelta, aMatchedDelta + aUnMatchedDelta, aIntersectionsDelta};
  for (int type = 0; type < 4; ++type) {
    // All four count types move in the same bucket, chosen by the number of potential nodes. A
    // count of -1 throws before anything is kept.
    int& bucket = Bucket(next[static_cast<std::size_t>(type)], aNumberOfPotentialNodes);
    const qint64 value = bucket + deltas[type];
    const TInt2NodeCount& count = next[static_cast<std::size_t>(type)];
    // The row total is summed from the copy before this bucket changes, plus the delta; e.g.
    // buckets 5/2/0 with a delta of +3 give a total of 10.
    const qint64 total = qint64(count.With0Nodes) + count.With1Node + count.WithnNodes + deltas[type];
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max() ||
        total < std::numeric_limits<int>::min() || total > std::numeric_limits<int>::max())
      throw EInt2NodeMapper(QStringLiteral("Crash counts out of range (%1 more of %2)")
                                .arg(deltas[type])
                                .arg(bucket));
    bucket = static_cast<int>(value);
  }
  // Assigned only after all four counts passed, so a refused move leaves mCounts untouched.
  mCounts = next;
}

void TInt2NodeStats::AddIntersection(int aMatchedCrashesCount, int aUnMatchedCrashesCount,
                                     int aNumberOfPotentialNodes) {
  // An intersection counts once and brings all its crashes with it.
  Move(aMatchedCrashesCount, aUnMatchedCrashesCount, 1, aNumberOfPotentialNodes);
}

void TInt2NodeStats::AdjustCrashCounts(int aMatchedCrashesDelta, int aUnMatchedCrashesDelta,
                                       int aNumberOfPotentialNodes) {
  // Crash counts change while the intersection count stays the same.
  Move(aMatchedCrashesDelta, aUnMatchedCrashesDelta, 0, aNumberOfPotentialNodes);
}

void TInt2NodeStats::RemoveIntersection(int aMatchedCrashesCount, int aUnMatchedCrashesCount,
                                        int aNumberOfPotentialNodes) {
  // Widened before negating, so the lowest int value negates without overflow.
  Move(-qint64(aMatchedCrashesCount), -qint64(aUnMatchedCrashesCount), -1, aNumberOfPotentialNodes);
}

TInt2NodeStatsTexts Int2NodeStatsTexts(const TInt2NodeStats& aStats) {
  TInt2NodeStatsTexts texts;
  texts.Grid[0] = {QStringLiteral("CRASHES"), QStringLiteral("Unmatched"), QStringLiteral("Matched"),
                   QStringLiteral("Total"), QStringLiteral("% done")};
  auto row = [](const QString& aTitle, int aUnmatched, int aMatched, int aCrashes) {
    // A row with no crashes shows 0.0 without calling Percent.
    const double done = aCrashes == 0 ? 0.0 : Percent(aCrashes, aMatched);
    return std::array<QString, 5>{aTitle, Format(QStringLiteral("%d"), {aUnmatched}),
                                  Format(QStringLiteral("%d"), {aMatched}), Format(QStringLiteral("%d"), {aCrashes}),
                                  Format(QStringLiteral("%5.1n"), {done})};
  };
  const TInt2NodeCount& un = aStats.Counts(UnMatchedCrashes);
  const TInt2NodeCount& ma = aStats.Counts(MatchedCrashes);
  const TInt2NodeCount& all = aStats.Counts(Crashes);
  texts.Grid[1] = row(QStringLiteral("No potential nodes:"), un.With0Nodes, ma.With0Nodes, all.With0Nodes);
  texts.Grid[2] = row(QStringLiteral("One potential node:"), un.With1Node, ma.With1Node, all.With1Node);
  texts.Grid[3] = row(QStringLiteral("GT 1 potential nodes:"), un.WithnNodes, ma.WithnNodes, all.WithnNodes);
  // The total row uses each count's total across all three buckets.
  texts.Grid[4] = row(QStringLiteral("Total:"), un.Total(), ma.Total(), all.Total());
  const TInt2NodeCount& ints = aStats.Counts(Intersections);
  texts.Show0MatchesLbl = Format(QStringLiteral("%d"), {ints.With0Nodes});
  texts.Show1MatchLbl = Format(QStringLiteral("%d"), {ints.With1Node});
  texts.ShownMatchesLbl = Format(QStringLiteral("%d"), {ints.WithnNodes});
  texts.ShowMatchesTotalLbl = Format(QStringLiteral("%d"), {ints.Total()});
  return texts;
}

bool CheckStatsInvariant(const TInt2NodeMapper& aMapper, QString* aWhy) {
  TInt2NodeStats recount;
  // The recount goes through AddIntersection, so it uses the same bucket choice and range checks
  // as the kept counts.
  for (int i = 0; i < aMapper.IntCount(); ++i) {
    const TIntItem& item = aMapper.Intersection(i);
    // An intersection still at -1 potential nodes cannot be placed in a bucket, so the check fails
    // at once.
    if (item.PotentialNodes == -1) {
      if (aWhy) *aWhy = QStringLiteral("\"%1\" is not counted").arg(item.IntName());
      return false;
    }
    recount.AddIntersection(item.MatchedCount, item.UnMatchedCount, item.PotentialNodes);
  }
  if (recount == aMapper.Stats()) return true;
  if (aWhy) {
    static const char* const kNames[] = {"MatchedCrashes", "UnMatchedCrashes", "Crashes", "Intersections"};
    // Only the first count type that differs is described, in the order matched, unmatched,
    // crashes, intersections, with its buckets shown as none/one/several.
    for (int t = 0; t < 4; ++t) {
      const auto type = static_cast<TInt2NodeCountType>(t);
      const TInt2NodeCount& want = recount.Counts(type);
      const TInt2NodeCount& have = aMapper.Stats().Counts(type);
      if (want == have) continue;
      *aWhy = QStringLiteral("%1: kept %2/%3/%4, recounted %5/%6/%7")
                  .arg(QString::fromLatin1(kNames[t]))
                  .arg(have.With0Nodes)
                  .arg(have.With1Node)
                  .arg(have.WithnNodes)
                  .arg(want.With0Nodes)
                  .arg(want.With1Node)
                  .arg(want.WithnNodes);
      break;
    }
  }
  return false;
}

void TInt2NodeMapper::UpdateIntCrashCounts(TIntItem& aInt, int aMatchedCount, int aUnMatchedCount) {
  const int matchedDelta = aMatchedCount - aInt.MatchedCount;
  const int unMatchedDelta = aUnMatchedCount - aInt.UnMatchedCount;
  // An intersection at -1 potential nodes is not in the counts, so only its own fields change. For
  // example, counts of 3/1 becoming 5/1 move the matched bucket by +2.
  if ((matchedDelta != 0 || unMatchedDelta != 0) && aInt.PotentialNodes >= 0)
    mStats.AdjustCrashCounts(matchedDelta, unMatchedDelta, aInt.PotentialNodes);
  aInt.MatchedCount = aMatchedCount;
  aInt.UnMatchedCount = aUnMatchedCount;
}
