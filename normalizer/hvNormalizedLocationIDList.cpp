/*
 * Keeps locations in a map keyed by number. Add checks the number with CheckFree before storing,
 * and lookups check it against Count before searching, so a free number inside the range gives
 * nullptr rather than an error.
 */
#include "hvNormalizedLocationIDList.h"

#include "hvNormalizedLocation.h"

#include <platform/rtl/Exception.h>

namespace {
[[noreturn]] void RaiseIndex(int aIndex) {
  throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
}
}  // namespace

void ThvNormalizedLocationsIDList::RaiseTaken(const QString&) const {
  throw EhvNormalizedLocationsIDList(QStringLiteral("This is already in the StreetIDList"));
}

void ThvNormalizedLocationsIDList::CheckFree(int iIndex, const QString& aNewText) const {
  if (iIndex < 0) RaiseIndex(iIndex);
  if (mIDList.count(iIndex) != 0) RaiseTaken(aNewText);
}

void ThvNormalizedLocationsIDList::Add(int iIndex,
                                       std::shared_ptr<ThvNormalizedLocation> iStreetHashItem,
                                       const QString& aNewText) {
  CheckFree(iIndex, aNewText);
  // Imports add in rising number order: the end is then the place.
  mIDList.emplace_hint(mIDList.end(), iIndex, std::move(iStreetHashItem));
}

std::shared_ptr<ThvNormalizedLocation> ThvNormalizedLocationsIDList::Shared(int aIndex) const {
  // Count is the highest stored number plus one: with 2 and 7 stored, 5 returns nullptr and 8
  // raises.
  if (aIndex < 0 || aIndex >= Count()) RaiseIndex(aIndex);
  const auto it = mIDList.find(aIndex);
  return it == mIDList.end() ? nullptr : it->second;
}

ThvNormalizedLocation* ThvNormalizedLocationsIDList::getLocation(int aIndex) const {
  return Shared(aIndex).get();
}
