/*
 * Finds or creates qualifier items, matching keys by case fold and adding a new shared item on a
 * miss.
 */
#include "hvUniqueItem.h"

#include <platform/rtl/StrUtils.h>

ThvUnique2Item::ThvUnique2Item(const QString& iValue, const QString& iName)
    : FValue(iValue), FName(Trim(iName)), mUpperName(AnsiUpperCase(Name())) {}

std::shared_ptr<ThvUnique2Item> ThvUnique1Item::GetOrAddUnique2(const QString& aName, const QString& aCreateValue) {
  // The name is matched against the value keys, while a new item is keyed by aCreateValue instead.
  if (auto found = FUnique2.FindRemembered(aName)) return found;
  return FUnique2.Add(aCreateValue, std::make_shared<ThvUnique2Item>(aCreateValue, aName));
}

std::shared_ptr<ThvUnique1Item> ThvUniqueList::GetOrAddUnique1(const QString& aName, const QString& aCreateValue) {
  if (auto found = mItems.FindRemembered(aName)) return found;
  return mItems.Add(aCreateValue, std::make_shared<ThvUnique1Item>(aCreateValue, aName));
}

void ThvUniqueList::AddShared(const std::shared_ptr<ThvUnique1Item>& aItem) {
  // A value already present keeps its first item, and aItem is not added.
  if (!mItems.Find(aItem->Value())) mItems.Add(aItem->Value(), aItem);
}
