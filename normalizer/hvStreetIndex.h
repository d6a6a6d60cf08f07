#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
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
// 3. Streets added since (mPending) are matched one by one and merged in.
// A needle that occurs in a name contains all of its grams, so the
// shortest gram list of a needle is a superset of the streets whose name
// holds it; every candidate is then checked with the full match, in rank
// order, until enough are found. Visibility and alias roots are read
// live from the street, so AliasStreet needs no update here.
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
  static std::uint64_t GramKey(const QChar* aText, int aLength);
  // The candidate ranks for a needle; nullptr when the needle cannot
  // narrow (it may match through a qualifier).
  const std::vector<int>* Candidates(const TNeedle& aNeedle, bool& aNoMatch) const;

  std::vector<ThvStreet*> mRanked;
  std::unordered_map<std::uint64_t, std::vector<int>> mGrams;
  // Upper-cased qualifier names in use, to tell when a needle may match
  // outside the name.
  QStringList mQualifierNames;
  std::vector<ThvStreet*> mPending;
};
