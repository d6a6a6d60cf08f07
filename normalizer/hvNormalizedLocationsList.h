#pragma once

#include <platform/rtl/StringList.h>

#include <memory>

class ThvStreet;

// An alias group: a root street and its members (the root included),
// sorted by AsString ignoring case; a second street with a key already
// present is not added.
class ThvNormalizedLocationsList : public TObject {
public:
  // The root is iRootStreet's own root when it is an alias.
  explicit ThvNormalizedLocationsList(ThvStreet* iRootStreet);
  QString ClassName() const override { return QStringLiteral("ThvNormalizedLocationsList"); }

  ThvStreet* RootStreet() const { return FRoot; }
  void SetRootStreet(ThvStreet* aStreet);
  void AddObject(ThvStreet* iStreetItem);
  ThvStreet* GetStreet(int aIndex) const;
  int Count() const { return FStreetList.Count(); }
  const TStringList& StreetList() const { return FStreetList; }

private:
  ThvStreet* FRoot = nullptr;
  TStringList FStreetList;
};

// Alias groups sorted by their roots' AsString.
class ThvLocationListCollection : public TStringList {
public:
  explicit ThvLocationListCollection(bool aOwnsObjects);
  QString ClassName() const override { return QStringLiteral("ThvLocationListCollection"); }
  ThvNormalizedLocationsList* getLocationListItem(int aIndex) const;
};
