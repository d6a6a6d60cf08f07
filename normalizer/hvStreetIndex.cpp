#include "hvStreetIndex.h"

#include "hvNormalizedLocationIDList.h"
#include "hvStreet.h"

#include <algorithm>
#include <iterator>

namespace {

std::u16string_view Utf16Key(const QString& aText) {
  return {reinterpret_cast<const char16_t*>(aText.utf16()), static_cast<size_t>(aText.size())};
}

bool KeyHolds(std::u16string_view aHaystack, std::u16string_view aNeedle) {
  return aHaystack.find(aNeedle) != std::u16string_view::npos;
}

// A forward cursor over an ascending rank list.
struct TRankCursor {
  const int* At;
  const int* End;

  // Whether aRank is in the list; aRank never decreases between calls.
  // Galloping: a long list is crossed in steps that double.
  bool Reaches(int aRank) {
    if (At == End || *At > aRank) return At != End && *At == aRank;
    std::ptrdiff_t step = 1;
    const int* low = At;
    while (End - low > step && low[step] < aRank) {
      low += step;
      step *= 2;
    }
    const int* high = End - low > step ? low + step + 1 : End;
    At = std::lower_bound(low, high, aRank);
    return At != End && *At == aRank;
  }
};

// Walks the union of ascending rank lists in rank order, each rank once.
class TRankUnion {
public:
  explicit TRankUnion(const std::vector<const std::vector<int>*>& aLists) {
    for (const std::vector<int>* list : aLists)
      if (!list->empty()) mCursors.push_back({list->data(), list->data() + list->size()});
  }
  // The next rank, or -1 at the end.
  int Next() {
    if (mCursors.size() == 1) {
      TRankCursor& only = mCursors.front();
      return only.At == only.End ? -1 : *only.At++;
    }
    int least = -1;
    for (const TRankCursor& cursor : mCursors)
      if (cursor.At != cursor.End && (least < 0 || *cursor.At < least)) least = *cursor.At;
    if (least < 0) return -1;
    for (TRankCursor& cursor : mCursors)
      if (cursor.At != cursor.End && *cursor.At == least) ++cursor.At;
    return least;
  }

private:
  std::vector<TRankCursor> mCursors;
};

// The index of that upper-cased qualifier name, added when new (-1 for an
// empty name); aSeen remembers the indexes of items already met.
int QualifierIndex(std::vector<QString>& aNames, std::vector<std::vector<int>>& aLists,
                   std::unordered_map<const QString*, int>& aSeen, const QString& aUpperName) {
  if (aUpperName.isEmpty()) return -1;
  const auto seen = aSeen.find(&aUpperName);
  if (seen != aSeen.end()) return seen->second;
  size_t index = 0;
  while (index < aNames.size() && aNames[index] != aUpperName) ++index;
  if (index == aNames.size()) {
    aNames.push_back(aUpperName);
    aLists.emplace_back();
  }
  aSeen.emplace(&aUpperName, static_cast<int>(index));
  return static_cast<int>(index);
}

}  // namespace

// What one needle needs during a search: its text, where it may occur, and
// its candidate lists.
struct ThvStreetIndex::TProbe {
  std::u16string_view Text;
  bool InName = false;
  // Per qualifier field: whether each qualifier name holds the needle.
  std::vector<char> InQualifier[2];
  // The ranks of the qualifier names holding the needle, then those of its
  // rarest gram (left out when some gram is in no name).
  std::vector<const std::vector<int>*> Lists;
  size_t Estimate = 0;
  // Over Lists, while another needle drives: a rank in none of them cannot
  // hold the needle, and the lists are read in order, unlike the keys.
  std::vector<TRankCursor> Cursors;

  bool MayHold(int aRank) {
    for (TRankCursor& cursor : Cursors)
      if (cursor.Reaches(aRank)) return true;
    return false;
  }
};

bool ThvStreetIndex::RanksBefore(const ThvStreet* aLeft, const ThvStreet* aRight) {
  const int byName = aLeft->Name().compare(aRight->Name());
  if (byName != 0) return byName < 0;
  return aLeft->LocationNumber() < aRight->LocationNumber();
}

bool ThvStreetIndex::Matches(const ThvStreet& aStreet, const std::vector<TNeedle>& aNeedles, bool aShowInvisible) {
  if (!aShowInvisible && !aStreet.AliasVisible()) return false;
  for (const TNeedle& needle : aNeedles) {
    const std::u16string_view text = Utf16Key(needle.Text);
    const bool any = needle.Field == TField::AnyField;
    const bool found = ((any || needle.Field == TField::Name) && KeyHolds(Utf16Key(aStreet.UpperName()), text)) ||
                       ((any || needle.Field == TField::Unique1) && KeyHolds(Utf16Key(aStreet.UpperU1()), text)) ||
                       ((any || needle.Field == TField::Unique2) && KeyHolds(Utf16Key(aStreet.UpperU2()), text));
    if (!found) return false;
  }
  return true;
}

std::uint64_t ThvStreetIndex::GramKey(const char16_t* aText, int aLength) {
  std::uint64_t key = static_cast<std::uint64_t>(aLength);
  for (int i = 0; i < aLength; ++i) key = (key << 16) | aText[i];
  return key;
}

void ThvStreetIndex::Rebuild(const ThvNormalizedLocationsIDList& aIDList) {
  mRanked.clear();
  mNames.clear();
  mNameAt.clear();
  mGrams.clear();
  mPending.clear();
  // Sorted on keys gathered once: comparing streets through their objects
  // costs a cache miss or two per comparison at import sizes. The names'
  // leads settle most comparisons; an ended name packs as zeros and so
  // sorts before its continuations, as the full compare does (equal leads
  // fall through to it).
  struct TSortKey {
    std::uint64_t Lead;
    std::u16string_view Name;
    int Number;
    ThvStreet* Street;
  };
  std::vector<TSortKey> keys;
  keys.reserve(aIDList.Entries().size());
  for (const auto& entry : aIDList.Entries()) {
    ThvStreet* street = static_cast<ThvStreet*>(entry.second.get());
    keys.push_back({street->NameLead(), Utf16Key(street->Name()), street->LocationNumber(), street});
  }
  std::sort(keys.begin(), keys.end(), [](const TSortKey& aLeft, const TSortKey& aRight) {
    if (aLeft.Lead != aRight.Lead) return aLeft.Lead < aRight.Lead;
    const int byName = aLeft.Name.compare(aRight.Name);
    if (byName != 0) return byName < 0;
    return aLeft.Number < aRight.Number;
  });
  mRanked.reserve(keys.size());
  for (const TSortKey& key : keys) mRanked.push_back(key.Street);

  // Qualifier items are shared by many streets: their upper-cased names are
  // told apart by address first.
  std::vector<QString> names[2];
  std::vector<std::vector<int>> lists[2];
  std::unordered_map<const QString*, int> seen[2];
  mGrams.reserve(mRanked.size() * 4);
  mNameAt.reserve(mRanked.size() + 1);
  for (int field = 0; field < 2; ++field) mQualifierOf[field].assign(mRanked.size(), -1);
  for (int rank = 0; rank < static_cast<int>(mRanked.size()); ++rank) {
    const ThvStreet* street = mRanked[static_cast<size_t>(rank)];
    for (int field = 0; field < 2; ++field) {
      const QString& upper = field == 0 ? street->UpperU1() : street->UpperU2();
      const int index = QualifierIndex(names[field], lists[field], seen[field], upper);
      mQualifierOf[field][static_cast<size_t>(rank)] = index;
      if (index >= 0) lists[field][static_cast<size_t>(index)].push_back(rank);
    }
    const std::u16string_view name = Utf16Key(street->UpperName());
    mNameAt.push_back(mNames.size());
    mNames.append(name);
    const int length = static_cast<int>(name.size());
    for (int gram = 1; gram <= 3; ++gram) {
      for (int at = 0; at + gram <= length; ++at) {
        std::vector<int>& ranks = mGrams[GramKey(name.data() + at, gram)];
        if (ranks.empty() || ranks.back() != rank) ranks.push_back(rank);
      }
    }
  }
  mNameAt.push_back(mNames.size());
  for (int field = 0; field < 2; ++field) {
    mQualifiers[field].clear();
    for (size_t i = 0; i < names[field].size(); ++i)
      mQualifiers[field].push_back({names[field][i], std::move(lists[field][i])});
  }
}

void ThvStreetIndex::Added(ThvStreet* aStreet) { mPending.push_back(aStreet); }

ThvStreetIndex::TProbe ThvStreetIndex::MakeProbe(const TNeedle& aNeedle) const {
  TProbe probe;
  probe.Text = Utf16Key(aNeedle.Text);
  const bool any = aNeedle.Field == TField::AnyField;
  for (int field = 0; field < 2; ++field) {
    const TField own = field == 0 ? TField::Unique1 : TField::Unique2;
    std::vector<char>& in = probe.InQualifier[field];
    in.assign(mQualifiers[field].size(), 0);
    if (!any && aNeedle.Field != own) continue;
    for (size_t i = 0; i < mQualifiers[field].size(); ++i) {
      const TQualifier& qualifier = mQualifiers[field][i];
      if (!KeyHolds(Utf16Key(qualifier.UpperName), probe.Text)) continue;
      in[i] = 1;
      probe.Lists.push_back(&qualifier.Ranks);
      probe.Estimate += qualifier.Ranks.size();
    }
  }
  probe.InName = any || aNeedle.Field == TField::Name;
  if (!probe.InName) return probe;
  const int length = static_cast<int>(probe.Text.size());
  const int gram = std::min(length, 3);
  const std::vector<int>* rarest = nullptr;
  for (int at = 0; at + gram <= length; ++at) {
    const auto it = mGrams.find(GramKey(probe.Text.data() + at, gram));
    // A missing gram: no name holds the needle.
    if (it == mGrams.end()) return probe;
    if (!rarest || it->second.size() < rarest->size()) rarest = &it->second;
  }
  if (rarest) {
    probe.Lists.push_back(rarest);
    probe.Estimate += rarest->size();
  }
  return probe;
}

bool ThvStreetIndex::Holds(int aRank, const TProbe& aProbe) const {
  const size_t rank = static_cast<size_t>(aRank);
  for (int field = 0; field < 2; ++field) {
    const int qualifier = mQualifierOf[field][rank];
    if (qualifier >= 0 && aProbe.InQualifier[field][static_cast<size_t>(qualifier)]) return true;
  }
  return aProbe.InName && KeyHolds(NameAt(aRank), aProbe.Text);
}

std::vector<ThvStreet*> ThvStreetIndex::Search(const std::vector<TNeedle>& aNeedles, bool aShowInvisible,
                                               int aLimit) const {
  std::vector<ThvStreet*> found;
  const size_t limit = aLimit > 0 ? static_cast<size_t>(aLimit) : SIZE_MAX;

  // The pending streets can match wherever they rank; only the first
  // `limit` of them matter.
  std::vector<ThvStreet*> pending;
  for (ThvStreet* street : mPending)
    if (Matches(*street, aNeedles, aShowInvisible)) pending.push_back(street);
  std::sort(pending.begin(), pending.end(), RanksBefore);
  if (pending.size() > limit) pending.resize(limit);

  const auto take = [&](int aRank) {
    ThvStreet* street = mRanked[static_cast<size_t>(aRank)];
    if (!aShowInvisible && !street->AliasVisible()) return true;
    found.push_back(street);
    return found.size() < limit;
  };
  if (aNeedles.empty()) {
    for (int rank = 0; rank < static_cast<int>(mRanked.size()); ++rank)
      if (!take(rank)) break;
  } else {
    std::vector<TProbe> probes;
    probes.reserve(aNeedles.size());
    for (const TNeedle& needle : aNeedles) probes.push_back(MakeProbe(needle));
    // The fewest candidates drive; the most selective needles are checked
    // first.
    std::sort(probes.begin(), probes.end(),
              [](const TProbe& aLeft, const TProbe& aRight) { return aLeft.Estimate < aRight.Estimate; });
    const TProbe& driver = probes.front();
    const auto others = probes.begin() + 1;
    for (auto probe = others; probe != probes.end(); ++probe)
      for (const std::vector<int>* list : probe->Lists)
        probe->Cursors.push_back({list->data(), list->data() + list->size()});
    // Up to three characters the driver's lists hold exactly its matches.
    const bool driverExact = driver.Text.size() <= 3;
    TRankUnion candidates(driver.Lists);
    for (int rank = candidates.Next(); rank >= 0; rank = candidates.Next()) {
      if (!std::all_of(others, probes.end(), [rank](TProbe& aProbe) { return aProbe.MayHold(rank); })) continue;
      if (!driverExact && !Holds(rank, driver)) continue;
      if (!std::all_of(others, probes.end(), [this, rank](const TProbe& aProbe) { return Holds(rank, aProbe); }))
        continue;
      if (!take(rank)) break;
    }
  }
  if (pending.empty()) return found;
  std::vector<ThvStreet*> merged;
  merged.reserve(found.size() + pending.size());
  std::merge(found.begin(), found.end(), pending.begin(), pending.end(), std::back_inserter(merged), RanksBefore);
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}
