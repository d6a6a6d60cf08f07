#include "hvNormalizedLocationsList.h"

#include "hvStreet.h"

ThvNormalizedLocationsList::ThvNormalizedLocationsList(ThvStreet* iRootStreet) {
  FStreetList.SetSorted(true);
  FStreetList.SetDuplicates(TDuplicates::dupIgnore);
  SetRootStreet(iRootStreet);
  AddObject(iRootStreet);
}

void ThvNormalizedLocationsList::SetRootStreet(ThvStreet* aStreet) {
  FRoot = aStreet && aStreet->AliasRoot() ? aStreet->AliasRoot() : aStreet;
}

void ThvNormalizedLocationsList::AddObject(ThvStreet* iStreetItem) {
  FStreetList.AddObject(iStreetItem->AsString(), iStreetItem);
}

ThvStreet* ThvNormalizedLocationsList::GetStreet(int aIndex) const {
  return static_cast<ThvStreet*>(FStreetList.Objects(aIndex));
}

ThvLocationListCollection::ThvLocationListCollection(bool aOwnsObjects) : TStringList(aOwnsObjects) {
  SetSorted(true);
  SetDuplicates(TDuplicates::dupIgnore);
}

ThvNormalizedLocationsList* ThvLocationListCollection::getLocationListItem(int aIndex) const {
  return static_cast<ThvNormalizedLocationsList*>(Objects(aIndex));
}
