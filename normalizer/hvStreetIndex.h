#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class ThvStreet;
class ThvNormalizedLocationsIDList;

// The type-ahead index of a street normalizer. It answers "the first n
// matching streets in result order" without looking at every street.
//
// Invariants:
// 1. mRanked holds every street of the id list at the last Rebuild, in
//    result order: bare name (ordinal, letter case counts), then number.
// 2. mGrams maps each 1-, 2- and 3-character substring of a ranked
//    street's upper-cased name to the ascending ranks holding it.
// 3. mQualifiers holds, per field, each distinct upper-cased qualifier name
//    in use with the ascending ranks carrying it.
// 4. Streets added since (mPending) are matched one by one and merged in.
// A needle that occurs in a name contains all of its grams, so the
// intersection of its gram lists, joined with the ranks of the qualifier
// names that contain it, holds every street the needle can match; the
// needle with the fewest such candidates drives, and each candidate is
// checked with the full match in rank order until enough are found.
// Visibility and alias roots are read live from the street, so AliasStreet
// needs no update here.
class ThvStreetIndex {
public:
  enum class TField { AnyField, Name, Unique1, Unique2 };
  struct TNeedle {
    QString Text;  // upper-cased, not empty
    TField Field;
  };
  using TAccept = std::function<bool(const ThvStreet&)>;

  void Rebuild(const ThvNormalizedLocationsIDList& aIDList);
  void Added(ThvStreet* aStreet);
  bool NeedsRebuild() const { return mPending.size() > 512; }

  // The first aLimit streets (all with aLimit 0) in result order that pass
  // aAccept; aNeedles only narrow the candidates and must be implied by
  // aAccept.
  std::vector<ThvStreet*> Search(const std::vector<TNeedle>& aNeedles, const TAccept& aAccept,
                                 int aLimit) const;

  // Result order: bare name ordinally, then number.
  static bool RanksBefore(const ThvStreet* aLeft, const ThvStreet* aRight);

private:
  // Ascending rank lists whose union is a needle's candidates; Owned keeps
  // a list made for the needle (its address survives moves).
  struct TRankLists {
    std::vector<const std::vector<int>*> Lists;
    std::unique_ptr<std::vector<int>> Owned;
  };
  struct TQualifier {
    QString UpperName;
    std::vector<int> Ranks;
  };

  static std::uint64_t GramKey(const QChar* aText, int aLength);
  // The rank lists holding every street the needle can match (none: no
  // street can match).
  TRankLists Candidates(const TNeedle& aNeedle) const;
  static size_t Total(const TRankLists& aLists);

  std::vector<ThvStreet*> mRanked;
  std::unordered_map<std::uint64_t, std::vector<int>> mGrams;
  // Index 0: first qualifier names, 1: second ones.
  std::vector<TQualifier> mQualifiers[2];
  std::vector<ThvStreet*> mPending;
};
