#include "hvStreetIndex.h"

#include "hvNormalizedLocationIDList.h"
#include "hvStreet.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

bool ThvStreetIndex::RanksBefore(const ThvStreet* aLeft, const ThvStreet* aRight) {
  const int byName = aLeft->Name().compare(aRight->Name());
  if (byName != 0) return byName < 0;
  return aLeft->LocationNumber() < aRight->LocationNumber();
}

std::uint64_t ThvStreetIndex::GramKey(const QChar* aText, int aLength) {
  std::uint64_t key = static_cast<std::uint64_t>(aLength);
  for (int i = 0; i < aLength; ++i) key = (key << 16) | aText[i].unicode();
  return key;
}

namespace {

// Walks the union of ascending rank lists in rank order, each rank once.
class TRankUnion {
public:
  explicit TRankUnion(const std::vector<const std::vector<int>*>& aLists) {
    for (const std::vector<int>* list : aLists)
      if (!list->empty()) mCursors.push_back({list->data(), list->data() + list->size()});
  }
  // The next rank, or -1 at the end.
  int Next() {
    int least = -1;
    for (const TCursor& cursor : mCursors)
      if (cursor.At != cursor.End && (least < 0 || *cursor.At < least)) least = *cursor.At;
    if (least < 0) return -1;
    for (TCursor& cursor : mCursors)
      if (cursor.At != cursor.End && *cursor.At == least) ++cursor.At;
    return least;
  }

private:
  struct TCursor {
    const int* At;
    const int* End;
  };
  std::vector<TCursor> mCursors;
};

// The list of that upper-cased qualifier name, added when new; aSeen
// remembers the lists of items already met.
std::vector<int>* QualifierRanks(std::vector<QString>& aNames, std::vector<std::vector<int>>& aLists,
                                 std::unordered_map<const QString*, size_t>& aSeen,
                                 const QString& aUpperName) {
  if (aUpperName.isEmpty()) return nullptr;
  const auto seen = aSeen.find(&aUpperName);
  if (seen != aSeen.end()) return &aLists[seen->second];
  size_t index = 0;
  while (index < aNames.size() && aNames[index] != aUpperName) ++index;
  if (index == aNames.size()) {
    aNames.push_back(aUpperName);
    aLists.emplace_back();
  }
  aSeen.emplace(&aUpperName, index);
  return &aLists[index];
}

}  // namespace

void ThvStreetIndex::Rebuild(const ThvNormalizedLocationsIDList& aIDList) {
  mRanked.clear();
  mGrams.clear();
  mPending.clear();
  mRanked.reserve(aIDList.Entries().size());
  for (const auto& entry : aIDList.Entries()) mRanked.push_back(static_cast<ThvStreet*>(entry.second.get()));
  std::sort(mRanked.begin(), mRanked.end(), RanksBefore);

  // Qualifier items are shared by many streets: their upper-cased names are
  // told apart by address first.
  std::vector<QString> names[2];
  std::vector<std::vector<int>> lists[2];
  std::unordered_map<const QString*, size_t> seen[2];
  mGrams.reserve(mRanked.size() * 4);
  for (int rank = 0; rank < static_cast<int>(mRanked.size()); ++rank) {
    const ThvStreet* street = mRanked[static_cast<size_t>(rank)];
    for (int field = 0; field < 2; ++field) {
      const QString& upper = field == 0 ? street->UpperU1() : street->UpperU2();
      if (std::vector<int>* ranks = QualifierRanks(names[field], lists[field], seen[field], upper))
        ranks->push_back(rank);
    }
    const QString& name = street->UpperName();
    const int length = static_cast<int>(name.size());
    for (int gram = 1; gram <= 3; ++gram) {
      for (int at = 0; at + gram <= length; ++at) {
        std::vector<int>& ranks = mGrams[GramKey(name.constData() + at, gram)];
        if (ranks.empty() || ranks.back() != rank) ranks.push_back(rank);
      }
    }
  }
  for (int field = 0; field < 2; ++field) {
    mQualifiers[field].clear();
    for (size_t i = 0; i < names[field].size(); ++i)
      mQualifiers[field].push_back({names[field][i], std::move(lists[field][i])});
  }
}

void ThvStreetIndex::Added(ThvStreet* aStreet) { mPending.push_back(aStreet); }

ThvStreetIndex::TRankLists ThvStreetIndex::Candidates(const TNeedle& aNeedle) const {
  TRankLists candidates;
  std::vector<const std::vector<int>*>& lists = candidates.Lists;
  for (int field = 0; field < 2; ++field) {
    const TField own = field == 0 ? TField::Unique1 : TField::Unique2;
    if (aNeedle.Field != own && aNeedle.Field != TField::AnyField) continue;
    for (const TQualifier& qualifier : mQualifiers[field])
      if (qualifier.UpperName.contains(aNeedle.Text)) lists.push_back(&qualifier.Ranks);
  }
  if (aNeedle.Field != TField::Name && aNeedle.Field != TField::AnyField) return candidates;
  const int length = static_cast<int>(aNeedle.Text.size());
  const int gram = std::min(length, 3);
  std::vector<const std::vector<int>*> grams;
  for (int at = 0; at + gram <= length; ++at) {
    const auto it = mGrams.find(GramKey(aNeedle.Text.constData() + at, gram));
    // A missing gram: no name holds the needle.
    if (it == mGrams.end()) return candidates;
    grams.push_back(&it->second);
  }
  if (grams.empty()) return candidates;
  std::sort(grams.begin(), grams.end(),
            [](const std::vector<int>* aLeft, const std::vector<int>* aRight) { return aLeft->size() < aRight->size(); });
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  if (grams.size() == 1) {
    lists.push_back(grams.front());
    return candidates;
  }
  // A name holds every gram of the needle: walking only the ranks common to
  // all gram lists spares the full match on names that merely share the
  // rarest gram. Shortest lists first keep the common ranks few early.
  auto common = std::make_unique<std::vector<int>>(*grams.front());
  for (size_t i = 1; i < grams.size() && !common->empty(); ++i) {
    const std::vector<int>& other = *grams[i];
    auto from = other.begin();
    size_t kept = 0;
    for (const int rank : *common) {
      from = std::lower_bound(from, other.end(), rank);
      if (from == other.end()) break;
      if (*from == rank) (*common)[kept++] = rank;
    }
    common->resize(kept);
  }
  lists.push_back(common.get());
  candidates.Owned = std::move(common);
  return candidates;
}

size_t ThvStreetIndex::Total(const TRankLists& aLists) {
  size_t total = 0;
  for (const std::vector<int>* list : aLists.Lists) total += list->size();
  return total;
}

std::vector<ThvStreet*> ThvStreetIndex::Search(const std::vector<TNeedle>& aNeedles,
                                               const TAccept& aAccept, int aLimit) const {
  std::vector<ThvStreet*> found;
  const size_t limit = aLimit > 0 ? static_cast<size_t>(aLimit) : SIZE_MAX;

  // The pending streets can match wherever they rank; only the first
  // `limit` of them matter.
  std::vector<ThvStreet*> pending;
  for (ThvStreet* street : mPending)
    if (aAccept(*street)) pending.push_back(street);
  std::sort(pending.begin(), pending.end(), RanksBefore);
  if (pending.size() > limit) pending.resize(limit);

  const auto take = [&](ThvStreet* aStreet) {
    if (!aAccept(*aStreet)) return true;
    found.push_back(aStreet);
    return found.size() < limit;
  };
  if (aNeedles.empty()) {
    for (ThvStreet* street : mRanked)
      if (!take(street)) break;
  } else {
    TRankLists driver;
    bool first = true;
    for (const TNeedle& needle : aNeedles) {
      TRankLists lists = Candidates(needle);
      if (first || Total(lists) < Total(driver)) driver = std::move(lists);
      first = false;
      if (driver.Lists.empty()) break;
    }
    TRankUnion candidates(driver.Lists);
    for (int rank = candidates.Next(); rank >= 0; rank = candidates.Next())
      if (!take(mRanked[static_cast<size_t>(rank)])) break;
  }
  if (pending.empty()) return found;
  std::vector<ThvStreet*> merged;
  merged.reserve(found.size() + pending.size());
  std::merge(found.begin(), found.end(), pending.begin(), pending.end(), std::back_inserter(merged),
             RanksBefore);
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}
