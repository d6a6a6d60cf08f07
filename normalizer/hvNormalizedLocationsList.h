#pragma once

#include <platform/rtl/StringList.h>

#include <memory>

class ThvIntersection;
class ThvStreet;

// An alias group: a root location and its members (the root included),
// sorted by AsString ignoring case; a second member with a key already
// present is not added. A group holds streets or intersections, never
// both: a street group has a RootStreet, an intersection group a
// RootIntersection.
class ThvNormalizedLocationsList : public TObject {
public:
  // The root is iRootStreet's own root when it is an alias.
  explicit ThvNormalizedLocationsList(ThvStreet* iRootStreet);
  // The root is iRootIntersection's own root when it is an alias.
  explicit ThvNormalizedLocationsList(ThvIntersection* iRootIntersection);
  QString ClassName() const override { return QStringLiteral("ThvNormalizedLocationsList"); }

  // nullptr in an intersection group.
  ThvStreet* RootStreet() const { return FRoot; }
  void SetRootStreet(ThvStreet* aStreet);
  // nullptr in a street group.
  ThvIntersection* RootIntersection() const { return mRootIntersection; }
  void AddObject(ThvStreet* iStreetItem);
  void AddObject(ThvIntersection* aIntersection);
  ThvStreet* GetStreet(int aIndex) const;
  ThvIntersection* GetIntersection(int aIndex) const;
  int Count() const { return FStreetList.Count(); }
  // The members under their AsString.
  const TStringList& StreetList() const { return FStreetList; }

private:
  ThvStreet* FRoot = nullptr;
  ThvIntersection* mRootIntersection = nullptr;
  TStringList FStreetList;
};

// Alias groups sorted by their roots' AsString.
class ThvLocationListCollection : public TStringList {
public:
  explicit ThvLocationListCollection(bool aOwnsObjects);
  QString ClassName() const override { return QStringLiteral("ThvLocationListCollection"); }
  ThvNormalizedLocationsList* getLocationListItem(int aIndex) const;
};
