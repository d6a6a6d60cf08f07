/*
 * Builds alias groups and a sorted collection of them. Each group is seeded with its root street
 * or intersection, which also becomes its first member; later members go into a sorted list keyed
 * by AsString, and a key already present is ignored. Asserts keep the two kinds apart: the street
 * methods require that there is no root intersection, and the intersection methods require that
 * there is no root street.
 */
#include "hvNormalizedLocationsList.h"

#include "hvIntersection.h"
#include "hvStreet.h"

ThvNormalizedLocationsList::ThvNormalizedLocationsList(ThvStreet* iRootStreet) {
  FStreetList.SetSorted(true);
  FStreetList.SetDuplicates(TDuplicates::dupIgnore);
  SetRootStreet(iRootStreet);
  // FRoot is set before this call, and the street AddObject only asserts that there is no root
  // intersection, so the order does not trip it.
  AddObject(iRootStreet);
}

ThvNormalizedLocationsList::ThvNormalizedLocationsList(ThvIntersection* iRootIntersection) {
  FStreetList.SetSorted(true);
  FStreetList.SetDuplicates(TDuplicates::dupIgnore);
  // The root is set before AddObject runs; that assert checks only that FRoot is still nullptr.
  mRootIntersection = iRootIntersection->SelfOrRoot();
  AddObject(iRootIntersection);
}

void ThvNormalizedLocationsList::SetRootStreet(ThvStreet* aStreet) {
  // Only one level is followed: an alias is replaced by its root and a root stays itself. A
  // nullptr argument leaves FRoot nullptr.
  FRoot = aStreet && aStreet->AliasRoot() ? aStreet->AliasRoot() : aStreet;
}

void ThvNormalizedLocationsList::AddObject(ThvStreet* iStreetItem) {
  Q_ASSERT(!mRootIntersection);
  FStreetList.AddObject(iStreetItem->AsString(), iStreetItem);
}

void ThvNormalizedLocationsList::AddObject(ThvIntersection* aIntersection) {
  Q_ASSERT(!FRoot);
  FStreetList.AddObject(aIntersection->AsString(), aIntersection);
}

ThvStreet* ThvNormalizedLocationsList::GetStreet(int aIndex) const {
  Q_ASSERT(!mRootIntersection);
  // The unchecked cast relies on the group holding only streets, which the assert checks in debug
  // builds.
  return static_cast<ThvStreet*>(FStreetList.Objects(aIndex));
}

ThvIntersection* ThvNormalizedLocationsList::GetIntersection(int aIndex) const {
  Q_ASSERT(mRootIntersection);
  return static_cast<ThvIntersection*>(FStreetList.Objects(aIndex));
}

ThvLocationListCollection::ThvLocationListCollection(bool aOwnsObjects) : TStringList(aOwnsObjects) {
  SetSorted(true);
  SetDuplicates(TDuplicates::dupIgnore);
}

ThvNormalizedLocationsList* ThvLocationListCollection::getLocationListItem(int aIndex) const {
  return static_cast<ThvNormalizedLocationsList*>(Objects(aIndex));
}
