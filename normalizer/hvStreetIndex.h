#pragma once

#include <QString>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

class ThvStreet;
class ThvNormalizedLocationsIDList;

// The type-ahead index of a street normalizer. It answers "the first n
// matching streets in result order" without looking at every street, and
// without touching a street object until it is found.
//
// Invariants:
// 1. mRanked holds every street of the id list at the last Rebuild, in
//    result order: bare name (ordinal, letter case counts), then number.
// 2. mNames holds the upper-cased names of mRanked back to back; rank r's
//    name runs from mNameAt[r] to mNameAt[r + 1].
// 3. mGrams maps each 1-, 2- and 3-character substring of a ranked
//    street's upper-cased name to the ascending ranks holding it.
// 4. mQualifiers holds, per field, each distinct upper-cased qualifier name
//    in use with the ascending ranks carrying it; mQualifierOf[field][r] is
//    the index of rank r's qualifier there, or -1 when it has no name.
// 5. Streets added since (mPending) are matched one by one and merged in.
// A needle that occurs in a name contains all of its grams, so its
// rarest gram's list, joined with the ranks of the qualifier names that
// contain it, holds every street the needle can match. The needle with the
// fewest such candidates drives: its candidates are walked in rank order
// until enough are found. A candidate missing from another needle's lists
// is dropped there (the lists are read forward, the keys at random); the
// rest are checked on the stored keys.
// Visibility and alias roots are read live from the street, so AliasStreet
// needs no update here.
class ThvStreetIndex {
public:
  // A keyword may occur in the name or either qualifier name; the other
  // fields only in their own text.
  enum class TField { AnyField, Name, Unique1, Unique2 };
  struct TNeedle {
    QString Text;  // upper-cased, not empty
    TField Field;
  };

  void Rebuild(const ThvNormalizedLocationsIDList& aIDList);
  void Added(ThvStreet* aStreet);
  bool NeedsRebuild() const { return mPending.size() > 512; }

  // The first aLimit streets (all with aLimit 0) in result order in which
  // every needle occurs in its field; hidden aliases only with
  // aShowInvisible.
  std::vector<ThvStreet*> Search(const std::vector<TNeedle>& aNeedles, bool aShowInvisible, int aLimit) const;

  // Result order: bare name ordinally, then number.
  static bool RanksBefore(const ThvStreet* aLeft, const ThvStreet* aRight);
  // The same test as the index's on a street's own texts (the pending
  // streets, and a reference for tests).
  static bool Matches(const ThvStreet& aStreet, const std::vector<TNeedle>& aNeedles, bool aShowInvisible);

private:
  struct TQualifier {
    QString UpperName;
    std::vector<int> Ranks;
  };
  struct TProbe;

  static std::uint64_t GramKey(const char16_t* aText, int aLength);
  TProbe MakeProbe(const TNeedle& aNeedle) const;
  bool Holds(int aRank, const TProbe& aProbe) const;
  std::u16string_view NameAt(int aRank) const {
    return {mNames.data() + mNameAt[static_cast<size_t>(aRank)],
            mNameAt[static_cast<size_t>(aRank) + 1] - mNameAt[static_cast<size_t>(aRank)]};
  }

  std::vector<ThvStreet*> mRanked;
  std::u16string mNames;
  std::vector<size_t> mNameAt;
  std::unordered_map<std::uint64_t, std::vector<int>> mGrams;
  // Index 0: first qualifier names, 1: second ones.
  std::vector<TQualifier> mQualifiers[2];
  std::vector<int> mQualifierOf[2];
  std::vector<ThvStreet*> mPending;
};
