/*
 * Tests the list types: TqvList capacity growth, index errors, the Notify hook seen by a
 * descendant, Sort with a comparator that can cancel, and the Assign set operators; TqvObjectList
 * ownership on Delete versus Extract; and TqvFavoriteAliasList hit counting. TItem counts its own
 * destructions through an optional counter, which is how ownership is observed.
 */
#include <normalizer/qvObjectList.h>

#include <normalizer/qvFavoriteAliasList.h>
#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

namespace {

// Each destruction increments *mFreed when a counter was given.
class TItem : public TObject {
public:
  explicit TItem(int aValue, int* aFreed = nullptr) : Value(aValue), mFreed(aFreed) {}
  ~TItem() override {
    if (mFreed) ++*mFreed;
  }
  int Value;

private:
  int* mFreed;
};

// Records every Notify call with its action, so tests can check which notifications fire and in
// what order.
class TCountingList : public TqvList {
public:
  QString ClassName() const override { return QStringLiteral("TCountingList"); }
  std::vector<std::pair<TObject*, TListNotification>> Seen;

protected:
  void Notify(TObject* aItem, TListNotification aAction) override { Seen.emplace_back(aItem, aAction); }
};

TEST(qvObjectListTest, CapacityGrowsInTheListSteps) {
  TqvList list;
  std::vector<int> capacities;
  TItem item(0);
  for (int i = 0; i < 95; ++i) {
    const int before = list.Capacity();
    list.Add(&item);
    if (list.Capacity() != before) capacities.push_back(list.Capacity());
  }
  // The steps add 4 while capacity is at most 8, then 16 up to 64, then a quarter: 76 + 19 = 95.
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(qvObjectListTest, IndexErrorsNameTheIndex) {
  TqvList list;
  try {
    list.Last();
    FAIL();
  } catch (const EListError& e) {
    // The message names the offending index, 0 here for Last on an empty list.
    EXPECT_STREQ(e.what(), "List index out of bounds (0)");
  }
  TItem item(1);
  list.Add(&item);
  EXPECT_THROW(list.Get(1), EListError);
  EXPECT_THROW(list.Insert(3, &item), EListError);
  // A capacity below the current count of 1 is refused, as is a negative count.
  EXPECT_THROW(list.SetCapacity(0), EListError);
  EXPECT_THROW(list.SetCount(-1), EListError);
}

TEST(qvObjectListTest, NotificationsOfDescendants) {
  TItem a(1), b(2);
  TCountingList list;
  list.Add(&a);
  list.Put(0, &b);
  list.Extract(&b);
  // Put reports the replaced item as deleted before the new one as added, Extract reports
  // extracted, and adding nullptr raises no notification at all.
  list.Add(nullptr);
  using N = TListNotification;
  const std::vector<std::pair<TObject*, N>> expected = {
      {&a, N::lnAdded}, {&a, N::lnDeleted}, {&b, N::lnAdded}, {&b, N::lnExtracted}};
  EXPECT_EQ(list.Seen, expected);
}

TEST(qvObjectListTest, OwningListFreesDeletedButNotExtracted) {
  int freed = 0;
  auto* kept = new TItem(1, &freed);
  {
    TqvObjectList list;
    list.Add(new TItem(0, &freed));
    list.Add(kept);
    list.Add(new TItem(2, &freed));
    // The owning list frees on Delete, but Extract hands the item back unfreed; the list's
    // destruction frees the remaining item, so the count reaches 2 and the test deletes kept
    // itself.
    list.Delete(0);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(list.Extract(kept), kept);
  }
  EXPECT_EQ(freed, 2);
  delete kept;
}

TEST(qvObjectListTest, SortOrdersAndCanBeCanceled) {
  std::vector<std::unique_ptr<TItem>> items;
  TqvList list;
  for (int v : {5, 3, 9, 1, 7, 3}) {
    items.push_back(std::make_unique<TItem>(v));
    list.Add(items.back().get());
  }
  auto byValue = [](TObject* a, TObject* b, TObject*, bool&) {
    return static_cast<TItem*>(a)->Value - static_cast<TItem*>(b)->Value;
  };
  // canceled starts true to show Sort resets it when nothing cancels.
  bool canceled = true;
  list.Sort(byValue, nullptr, canceled);
  EXPECT_FALSE(canceled);
  std::vector<int> values;
  for (int i = 0; i < list.Count(); ++i) values.push_back(static_cast<TItem*>(list.Get(i))->Value);
  EXPECT_EQ(values, (std::vector<int>{1, 3, 3, 5, 7, 9}));

  int calls = 0;
  TqvList one;
  one.Add(items[0].get());
  // A one-item list is never compared, so the counter stays 0.
  one.Sort([&calls](TObject*, TObject*, TObject*, bool&) { ++calls; return 0; }, nullptr, canceled);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(canceled);

  // A comparator that sets aCancel stops the sort and leaves canceled true.
  list.Sort([&calls](TObject*, TObject*, TObject*, bool& aCancel) { ++calls; aCancel = true; return 0; },
            nullptr, canceled);
  EXPECT_TRUE(canceled);
}

TEST(qvObjectListTest, AssignOperators) {
  TItem i1(1), i2(2), i3(3), i4(4);
  auto make = [](std::initializer_list<TObject*> aItems) {
    auto list = std::make_unique<TqvList>();
    for (TObject* item : aItems) list->Add(item);
    return list;
  };
  auto values = [](const TqvList& aList) {
    std::vector<int> out;
    for (int i = 0; i < aList.Count(); ++i) out.push_back(static_cast<TItem*>(aList.Get(i))->Value);
    return out;
  };
  const auto source = make({&i2, &i3, &i4});
  struct TCase {
    TListAssignOp Op;
    std::vector<int> Expected;
  };
  // Each case assigns {2,3,4} onto {1,2,3}: And keeps common items, Or appends the missing 4, Xor
  // keeps items in one list only, SrcUnique leaves {1} and DestUnique leaves {4}.
  for (const TCase& c : {TCase{TListAssignOp::laCopy, {2, 3, 4}}, TCase{TListAssignOp::laAnd, {2, 3}},
                         TCase{TListAssignOp::laOr, {1, 2, 3, 4}}, TCase{TListAssignOp::laXor, {1, 4}},
                         TCase{TListAssignOp::laSrcUnique, {1}}, TCase{TListAssignOp::laDestUnique, {4}}}) {
    SCOPED_TRACE(static_cast<int>(c.Op));
    auto list = make({&i1, &i2, &i3});
    list->Assign(*source, c.Op);
    EXPECT_EQ(values(*list), c.Expected);
  }
}

TEST(qvFavoriteAliasListTest, HitsCountAndLaterWinsTies) {
  auto byValue = [](const TObject* a, const TObject* b) {
    return static_cast<const TItem*>(a)->Value - static_cast<const TItem*>(b)->Value;
  };
  TqvFavoriteAliasList list(byValue);
  EXPECT_EQ(list.FavoriteObject(), nullptr);
  int freed = 0;
  // Objects equal under byValue count as one entry: the second equal object is freed, leaving one
  // entry with HitCount 1.
  list.AddFavoriteHit(nullptr, std::make_unique<TItem>(1, &freed));
  list.AddFavoriteHit(nullptr, std::make_unique<TItem>(1, &freed));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).HitCount(), 1);
  EXPECT_EQ(freed, 1);
  list.AddFavoriteHit(nullptr, std::make_unique<TItem>(2));
  list.AddFavoriteHit(nullptr, std::make_unique<TItem>(2));
  // After two hits on value 2 the later entry is the favorite.
  EXPECT_EQ(static_cast<TItem*>(list.FavoriteObject())->Value, 2);
}

}  // namespace
