/*
 * Checks how the intersection list model filters, sorts and keeps its rows. Engine builds a
 * TInt2NodeMapper in memory from TIntRow values, and Refill copies the intersections that pass a
 * TIntersectionFilter into the model. Captions reads the rows back in their shown order, so one
 * list comparison checks both which rows are present and their order. The sort test drives
 * ColumnClicked and watches layoutChanged. The last test replaces the mapper after a Refill to
 * show that the rows do not depend on it.
 */
#include <binder/ui/IntersectionListModel.h>

#include <binder/Int2NodeMapper.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One intersection for Engine: two street names and the three counts copied onto the TIntItem. A
// negative PotentialNodes, as -1 for PINE RD, marks an uncounted row, and such a row appears in no
// expected list below.
struct TIntRow {
  const char* Street1;
  const char* Street2;
  int PotentialNodes;
  int UnMatched;
  int Matched;
};

// An engine holding only intersections (no database).
std::unique_ptr<TInt2NodeMapper> Engine(std::initializer_list<TIntRow> aRows) {
  auto mapper = std::make_unique<TInt2NodeMapper>(TMapperSettings());
  for (const TIntRow& row : aRows) {
    auto item = std::make_unique<TIntItem>(QString::fromUtf8(row.Street1), QString::fromUtf8(row.Street2));
    item->PotentialNodes = row.PotentialNodes;
    item->UnMatchedCount = row.UnMatched;
    item->MatchedCount = row.Matched;
    // Ownership of each item moves into the mapper, so the mapper alone decides how long the
    // intersections live.
    mapper->AddIntersection(std::move(item));
  }
  return mapper;
}

// Walks rowCount in row order, so the result reflects the model's current sort as well as its
// filter.
QStringList Captions(const TIntersectionListModel& aModel) {
  QStringList captions;
  for (int row = 0; row < aModel.rowCount(); ++row) captions << aModel.Caption(row);
  return captions;
}

// Every switch is open: rows with 0 unmatched are included, single-street rows are kept, and all
// three node-count boxes are on. Each case below closes exactly one of these.
TIntersectionFilter AllShown() {
  TIntersectionFilter filter;
  filter.Include0UnMatched = true;
  filter.HideSingleStreets = false;
  filter.Show0Matches = filter.Show1Match = filter.ShowNMatches = true;
  return filter;
}

// The filter rules decide what the user can work on: an intersection that
// is wrongly hidden cannot be mapped, one wrongly shown wastes a look-up.
TEST(IntersectionFilterTest, RulesTable) {
  // Worked table: PotentialNodes is 1 for MAIN, ELM and CEDAR, 2 for N MAIN, 0 for OAK and -1 for
  // PINE. CEDAR is the only row with 0 unmatched, and ELM is the only one with an empty second
  // street.
  auto mapper = Engine({{"MAIN ST", "1ST AVE", 1, 2, 0},
                        {"N MAIN ST", "1ST AVE", 2, 1, 1},
                        {"OAK AVE", "MAIN ST", 0, 1, 0},
                        {"ELM ST", "", 1, 3, 0},
                        {"PINE RD", "A & B RD", -1, 2, 0},
                        {"CEDAR LN", "ELM ST", 1, 0, 4}});
  struct TCase {
    const char* Name;
    TIntersectionFilter Filter;
    QStringList Expected;
  };
  TIntersectionFilter words = AllShown();
  // The words are comma-separated, each must occur, and case is ignored. OAK AVE & MAIN ST has no
  // "1st", so only the two rows on 1ST AVE are left.
  words.Text = u"main,1st"_s;
  TIntersectionFilter hideSingle = AllShown();
  hideSingle.HideSingleStreets = true;
  TIntersectionFilter no0 = AllShown();
  no0.Include0UnMatched = false;
  TIntersectionFilter only1 = AllShown();
  // The three match boxes select by PotentialNodes. Show1Match alone keeps the count-1 rows (ELM,
  // CEDAR, MAIN), Show0Matches alone keeps OAK, and ShowNMatches alone keeps N MAIN with its count
  // of 2.
  only1.Show0Matches = only1.ShowNMatches = false;
  TIntersectionFilter none = AllShown();
  none.Show1Match = none.ShowNMatches = false;
  TIntersectionFilter many = AllShown();
  many.Show0Matches = many.Show1Match = false;
  // Every expected list is in ascending caption order, which is how a fresh model sorts after
  // Refill.
  const TCase cases[] = {
      {"every counted intersection",
       AllShown(),
       {u"ELM ST & "_s, u"ELM ST & CEDAR LN"_s, u"MAIN ST & 1ST AVE"_s, u"N MAIN ST & 1ST AVE"_s,
        u"OAK AVE & MAIN ST"_s}},
      {"both words, case ignored", words, {u"MAIN ST & 1ST AVE"_s, u"N MAIN ST & 1ST AVE"_s}},
      {"single streets hidden",
       hideSingle,
       {u"ELM ST & CEDAR LN"_s, u"MAIN ST & 1ST AVE"_s, u"N MAIN ST & 1ST AVE"_s, u"OAK AVE & MAIN ST"_s}},
      {"no intersection without unmatched crashes",
       no0,
       {u"ELM ST & "_s, u"MAIN ST & 1ST AVE"_s, u"N MAIN ST & 1ST AVE"_s, u"OAK AVE & MAIN ST"_s}},
      {"exactly one node", only1, {u"ELM ST & "_s, u"ELM ST & CEDAR LN"_s, u"MAIN ST & 1ST AVE"_s}},
      {"no node", none, {u"OAK AVE & MAIN ST"_s}},
      {"more than one node", many, {u"N MAIN ST & 1ST AVE"_s}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new model for each case, so that no sort or rows carry over from the previous case.
    TIntersectionListModel model;
    model.Refill(mapper.get(), c.Filter);
    EXPECT_EQ(Captions(model), c.Expected);
  }
}

// An intersection whose nodes were never counted is under no match box.
TEST(IntersectionFilterTest, UncountedIntersectionNeverShown) {
  TIntItem item(u"PINE RD"_s, u"A & B RD"_s);
  EXPECT_FALSE(IntersectionPassesFilter(item, AllShown()));
  item.PotentialNodes = 3;
  EXPECT_TRUE(IntersectionPassesFilter(item, AllShown()));
}

// A count column clicked twice reverses; equal counts stay in caption order
// both ways, so rows do not jump around between clicks.
TEST(IntersectionListModelTest, SortByCountsTiesByCaption) {
  // The UnMatched counts are D=2, B=5, A=2 and C=9. A and D tie on purpose, so the tie-break can
  // be tested.
  auto mapper = Engine({{"D ST", "X AVE", 1, 2, 0},
                        {"B ST", "X AVE", 1, 5, 0},
                        {"A ST", "X AVE", 1, 2, 0},
                        {"C ST", "X AVE", 1, 9, 0}});
  TIntersectionListModel model;
  model.Refill(mapper.get(), AllShown());
  // Insertion order is D, B, A, C, but the first Refill already sorts by caption.
  EXPECT_EQ(Captions(model), (QStringList{u"X AVE & A ST"_s, u"X AVE & B ST"_s, u"X AVE & C ST"_s, u"X AVE & D ST"_s}));

  // Counts one layoutChanged per click: the model reorders its rows rather than being rebuilt.
  QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
  model.ColumnClicked(TIntersectionListModel::ColUnMatched);
  EXPECT_EQ(layout.count(), 1);
  EXPECT_TRUE(model.Ascending());
  // Ascending by unmatched count: A and D tie at 2 and keep caption order, then B with 5 and C
  // with 9.
  EXPECT_EQ(Captions(model), (QStringList{u"X AVE & A ST"_s, u"X AVE & D ST"_s, u"X AVE & B ST"_s, u"X AVE & C ST"_s}));
  model.ColumnClicked(TIntersectionListModel::ColUnMatched);
  EXPECT_FALSE(model.Ascending());
  // The second click on the same column reverses to C with 9 and B with 5. The tie is still A
  // before D, because ties are not reversed.
  EXPECT_EQ(Captions(model), (QStringList{u"X AVE & C ST"_s, u"X AVE & B ST"_s, u"X AVE & A ST"_s, u"X AVE & D ST"_s}));
  // Another column keeps the direction.
  model.ColumnClicked(TIntersectionListModel::ColIntersection);
  EXPECT_EQ(model.SortColumn(), TIntersectionListModel::ColIntersection);
  // The caption column now sorts descending, since switching columns kept the direction from the
  // previous click.
  EXPECT_EQ(Captions(model), (QStringList{u"X AVE & D ST"_s, u"X AVE & C ST"_s, u"X AVE & B ST"_s, u"X AVE & A ST"_s}));
  // A refill keeps the sort.
  model.Refill(mapper.get(), AllShown());
  EXPECT_EQ(model.Caption(0), u"X AVE & D ST"_s);
}

// Rows are copies: an engine that drops its intersections (a reload in
// progress) leaves the rows readable, and Item() finds nothing stale.
TEST(IntersectionListModelTest, RowsSurviveEngineReload) {
  auto mapper = Engine({{"MAIN ST", "1ST AVE", 1, 2, 3}});
  TIntersectionListModel model;
  model.Refill(mapper.get(), AllShown());
  ASSERT_EQ(model.rowCount(), 1);
  // Item looks the row up in the mapper it is given, so its result depends on that mapper and not
  // on the model.
  ASSERT_NE(model.Item(*mapper, 0), nullptr);
  // The old mapper is destroyed here; the model's rows are copies and still read back below.
  mapper = Engine({});
  EXPECT_EQ(model.data(model.index(0, 0)).toString(), u"MAIN ST & 1ST AVE"_s);
  // Columns 1 and 2 show the UnMatched and Matched counts (2 and 3) from the engine row.
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), u"2"_s);
  EXPECT_EQ(model.data(model.index(0, 2)).toString(), u"3"_s);
  // The replacement mapper holds no such intersection, so the lookup finds nothing.
  EXPECT_EQ(model.Item(*mapper, 0), nullptr);
  // The count columns are right-aligned.
  EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
            Qt::AlignRight);
}

}  // namespace
