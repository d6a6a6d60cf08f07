/*
 * Checks the crash statistics kept per potential-node bucket: adding and adjusting counts,
 * refusing an uncounted intersection, the display grid under the C and German locales, and the
 * invariant check against a mapper's items.
 */
#include <binder/Int2NodeMapper.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

namespace {

TEST(Int2NodeStats, BucketsFollowPotentialNodes) {
  TInt2NodeStats stats;
  // The arguments are matched, unmatched and potential nodes: 1 files the 2 and 3 crashes under
  // one node, 5 crashes in all.
  stats.AddIntersection(2, 3, 1);
  EXPECT_EQ(stats.Counts(MatchedCrashes).With1Node, 2);
  EXPECT_EQ(stats.Counts(UnMatchedCrashes).With1Node, 3);
  EXPECT_EQ(stats.Counts(Crashes).With1Node, 5);
  EXPECT_EQ(stats.Counts(Intersections).With1Node, 1);
  stats.AddIntersection(0, 4, 0);
  stats.AddIntersection(1, 1, 7);
  // Totals add all buckets: (2+3) + (0+4) + (1+1) = 11 crashes over 3 intersections.
  EXPECT_EQ(stats.Total(Crashes), 11);
  EXPECT_EQ(stats.Total(Intersections), 3);
  // Moving 3 crashes to matched in one bucket keeps crashes and intersections.
  stats.AdjustCrashCounts(3, 0, 1);
  // Afterwards the one-node bucket holds 2 + 3 = 5 matched and 3 - 3 = 0 unmatched.
  stats.AdjustCrashCounts(0, -3, 1);
  EXPECT_EQ(stats.Counts(MatchedCrashes).With1Node, 5);
  EXPECT_EQ(stats.Counts(UnMatchedCrashes).With1Node, 0);
  EXPECT_EQ(stats.Counts(Crashes).With1Node, 5);
  EXPECT_EQ(stats.Counts(Intersections).With1Node, 1);
  // Not counted: refused, nothing changes.
  const TInt2NodeStats before = [&] {
    TInt2NodeStats copy;
    copy.CopyFrom(stats);
    return copy;
  }();
  // A potential-node count of -1 makes both calls throw; the comparison below shows that nothing
  // changed.
  EXPECT_THROW(stats.AddIntersection(1, 1, -1), EInt2NodeMapper);
  EXPECT_THROW(stats.AdjustCrashCounts(1, 1, -1), EInt2NodeMapper);
  EXPECT_TRUE(stats == before);
  stats.Clear();
  EXPECT_EQ(stats.Total(Crashes), 0);
}

// The percentages are shown in the user's locale (decimal comma under
// German), whatever locale the program was started in.
TEST(Int2NodeStats, DisplayTexts) {
  TInt2NodeStats stats;
  stats.AddIntersection(1, 2, 1);
  stats.AddIntersection(1, 0, 5);
  // The rows: one node has 2 unmatched and 1 matched (33.3 %), more nodes 1 and 1 (50.0 %), the
  // total 2 of 5 matched (40.0 %).
  stats.AddIntersection(0, 1, 5);
  for (const char* locale : {"C", "de_DE"}) {
    SCOPED_TRACE(locale);
    const testenv::ScopedLocale scoped{QString::fromLatin1(locale)};
    auto percent = [&](const char* aText) {
      // The expected percentages are written with a point, which becomes a comma for any locale
      // but C.
      return QString::fromLatin1(aText).replace(u'.', QString::fromLatin1(locale) == u"C" ? u'.' : u',');
    };
    const TInt2NodeStatsTexts texts = Int2NodeStatsTexts(stats);
    const std::array<QString, 5> head = {"CRASHES", "Unmatched", "Matched", "Total", "% done"};
    EXPECT_EQ(texts.Grid[0], head);
    const std::array<QString, 5> none = {"No potential nodes:", "0", "0", "0", percent("  0.0")};  // no crashes: 0
    EXPECT_EQ(texts.Grid[1], none);
    const std::array<QString, 5> one = {"One potential node:", "2", "1", "3", percent(" 33.3")};
    EXPECT_EQ(texts.Grid[2], one);
    const std::array<QString, 5> more = {"GT 1 potential nodes:", "1", "1", "2", percent(" 50.0")};
    EXPECT_EQ(texts.Grid[3], more);
    const std::array<QString, 5> total = {"Total:", "3", "2", "5", percent(" 40.0")};
    EXPECT_EQ(texts.Grid[4], total);
    // The labels count intersections: 0 with no potential node, 1 with one, 2 with more, 3 in all.
    EXPECT_EQ(texts.Show0MatchesLbl, "0");
    EXPECT_EQ(texts.Show1MatchLbl, "1");
    EXPECT_EQ(texts.ShownMatchesLbl, "2");
    EXPECT_EQ(texts.ShowMatchesTotalLbl, "3");
  }
}

TEST(Int2NodeStats, InvariantSeesADrift) {
  TInt2NodeMapper mapper{TMapperSettings()};
  auto item = std::make_unique<TIntItem>("A ST", "B ST");
  item->PotentialNodes = 1;
  item->UnMatchedCount = 2;
  TIntItem& kept = *item;
  mapper.AddIntersection(std::move(item));
  bool cancelled = false;
  mapper.PopulateNodeCounts(false, nullptr, cancelled);
  EXPECT_TRUE(CheckStatsInvariant(mapper));
  // Changing the item behind the statistics' back must fail the check and give a reason.
  kept.MatchedCount = 1;
  QString why;
  EXPECT_FALSE(CheckStatsInvariant(mapper, &why));
  EXPECT_FALSE(why.isEmpty());
}

}  // namespace
