#pragma once

#include "hvNormalizedLocation.h"
#include "hvUniqueItem.h"

#include <QStringList>

#include <memory>
#include <vector>

class ThvIntersection;

// A street: name, two qualifier items, database id and, for an alias, its
// root. AsString (the table key) is fixed at creation: name, qualifiers
// and definition never change.
class ThvStreet : public ThvNormalizedLocation {
public:
  ThvStreet(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
            std::shared_ptr<ThvUnique2Item> aUnique2, const QString& aDBID,
            std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition);
  // aAsString: the definition's fully qualified name of these fields, as the
  // caller already built it.
  ThvStreet(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
            std::shared_ptr<ThvUnique2Item> aUnique2, const QString& aDBID,
            std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
            const QString& aAsString);
  QString ClassName() const override { return QStringLiteral("ThvStreet"); }

  // The intersections the street takes part in (held by the intersection
  // normalizer; expired ones are skipped).
  std::vector<std::weak_ptr<ThvIntersection>>& IntersectionsList() { return FIntersectionsList; }
  bool AliasVisible() const { return FAliasVisible; }
  void SetAliasVisible(bool aValue) { FAliasVisible = aValue; }
  ThvUnique1Item* Unique1() const { return FUnique1.get(); }
  ThvUnique2Item* Unique2() const { return FUnique2.get(); }
  const QString& DBID() const { return FDBID; }
  bool IsAliasReference() const { return FIsAliasReference; }
  // Roots are one level deep: a root's own root is never followed. The
  // root lives in the same normalizer tables as the alias.
  ThvStreet* AliasRoot() const { return FAliasRoot; }
  void SetAliasRoot(ThvStreet* aRoot) {
    FAliasRoot = aRoot;
    FIsAliasReference = aRoot != nullptr;
  }
  bool IsAlias() const { return FAliasRoot != nullptr; }
  ThvStreet* SelfOrRoot() { return FAliasRoot ? FAliasRoot : this; }
  const QString& AsString() const { return mAsString; }
  // The displayed fully qualified name under aDefinition: qualifier names
  // (values when unnamed). Built on the first call per definition and kept:
  // the type-ahead shows the same streets keystroke after keystroke.
  const QString& DisplayName(const ThvNormalizerDefinition& aDefinition) const;
  // "Main St,Velmor,East"
  QString AsCleanString() const;
  // The qualifier names (values when unnamed), upper-cased once.
  const QString& UpperU1() const;
  const QString& UpperU2() const;

  // True when every non-empty keyword (already upper-cased) occurs in the
  // upper-cased name or either qualifier name.
  bool MatchesKeywords(const QStringList& aKeywords) const;
  // Every non-empty argument occurs, upper-cased, in its field.
  bool MatchesSyntax(const QString& aName, const QString& aUnique1Name,
                     const QString& aUnique2Name) const;

  // Swaps the two when the first one's AsString sorts after the second's.
  static void OrderStreetOjects(ThvStreet*& aStreet1Item, ThvStreet*& aStreet2Item);
  // The intersection key: both streets in street order, joined by ",".
  static QString IntersectionStreetsAsString(ThvStreet* aStreet1Item, ThvStreet* aStreet2Item);
  // Ordinal comparison of AsString (the favourite lists' comparison).
  static int CompareStreets(const TObject* aObject1, const TObject* aObject2);

private:
  std::vector<std::weak_ptr<ThvIntersection>> FIntersectionsList;
  bool FAliasVisible = true;
  std::shared_ptr<ThvUnique1Item> FUnique1;
  std::shared_ptr<ThvUnique2Item> FUnique2;
  QString FDBID;
  bool FIsAliasReference = false;
  ThvStreet* FAliasRoot = nullptr;
  QString mAsString;
  mutable QString mDisplayName;
  mutable const ThvNormalizerDefinition* mDisplayNameOf = nullptr;
};

// Which written form of an intersection a user picked: its two streets in
// street order.
class ThvDualStreet : public TObject {
public:
  ThvDualStreet(std::shared_ptr<ThvStreet> aStreet1Item, std::shared_ptr<ThvStreet> aStreet2Item);
  QString ClassName() const override { return QStringLiteral("ThvDualStreet"); }
  ThvStreet* Street1() const { return FStreet1.get(); }
  ThvStreet* Street2() const { return FStreet2.get(); }

private:
  std::shared_ptr<ThvStreet> FStreet1;
  std::shared_ptr<ThvStreet> FStreet2;
};

// Occurrence test used by every search: aNeedle empty or inside aHaystack.
inline bool hvContains(const QString& aHaystack, const QString& aNeedle) {
  return aNeedle.isEmpty() || aHaystack.contains(aNeedle);
}
