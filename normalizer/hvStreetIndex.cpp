#include "hvStreetIndex.h"

#include "hvNormalizedLocationIDList.h"
#include "hvStreet.h"

#include <QSet>

#include <algorithm>
#include <iterator>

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

void ThvStreetIndex::Rebuild(const ThvNormalizedLocationsIDList& aIDList) {
  mRanked.clear();
  mGrams.clear();
  mPending.clear();
  mRanked.reserve(aIDList.Entries().size());
  QSet<QString> qualifiers;
  for (const auto& entry : aIDList.Entries()) {
    auto* street = static_cast<ThvStreet*>(entry.second.get());
    mRanked.push_back(street);
    qualifiers.insert(street->UpperU1());
    qualifiers.insert(street->UpperU2());
  }
  qualifiers.remove(QString());
  mQualifierNames = QStringList(qualifiers.begin(), qualifiers.end());
  std::sort(mRanked.begin(), mRanked.end(), RanksBefore);
  mGrams.reserve(mRanked.size() * 4);
  for (int rank = 0; rank < static_cast<int>(mRanked.size()); ++rank) {
    const QString& name = mRanked[static_cast<size_t>(rank)]->UpperName();
    const int length = static_cast<int>(name.size());
    for (int gram = 1; gram <= 3; ++gram) {
      for (int at = 0; at + gram <= length; ++at) {
        std::vector<int>& ranks = mGrams[GramKey(name.constData() + at, gram)];
        if (ranks.empty() || ranks.back() != rank) ranks.push_back(rank);
      }
    }
  }
}

void ThvStreetIndex::Added(ThvStreet* aStreet) { mPending.push_back(aStreet); }

const std::vector<int>* ThvStreetIndex::Candidates(const TNeedle& aNeedle, bool& aNoMatch) const {
  aNoMatch = false;
  if (aNeedle.Field == TField::Unique1 || aNeedle.Field == TField::Unique2) return nullptr;
  if (aNeedle.Field == TField::AnyField) {
    for (const QString& qualifier : mQualifierNames)
      if (qualifier.contains(aNeedle.Text)) return nullptr;
  }
  const int length = static_cast<int>(aNeedle.Text.size());
  const int gram = std::min(length, 3);
  const std::vector<int>* best = nullptr;
  for (int at = 0; at + gram <= length; ++at) {
    const auto it = mGrams.find(GramKey(aNeedle.Text.constData() + at, gram));
    if (it == mGrams.end()) {
      aNoMatch = true;
      return nullptr;
    }
    if (!best || it->second.size() < best->size()) best = &it->second;
  }
  return best;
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

  const std::vector<int>* driver = nullptr;
  bool noMatch = false;
  for (const TNeedle& needle : aNeedles) {
    bool none = false;
    const std::vector<int>* candidates = Candidates(needle, none);
    if (none) {
      noMatch = true;
      break;
    }
    if (candidates && (!driver || candidates->size() < driver->size())) driver = candidates;
  }
  if (!noMatch) {
    if (driver) {
      for (int rank : *driver) {
        ThvStreet* street = mRanked[static_cast<size_t>(rank)];
        if (aAccept(*street)) {
          found.push_back(street);
          if (found.size() >= limit) break;
        }
      }
    } else {
      for (ThvStreet* street : mRanked) {
        if (aAccept(*street)) {
          found.push_back(street);
          if (found.size() >= limit) break;
        }
      }
    }
  }
  if (pending.empty()) return found;
  std::vector<ThvStreet*> merged;
  merged.reserve(found.size() + pending.size());
  std::merge(found.begin(), found.end(), pending.begin(), pending.end(), std::back_inserter(merged),
             RanksBefore);
  if (merged.size() > limit) merged.resize(limit);
  return merged;
}
