#pragma once

#include "hvNormalizedLocation.h"

#include <memory>

class ThvStreet;

// An unordered pair of streets, kept in street order, with an optional
// root intersection it is an alias of. It holds its streets, so it stays
// valid whoever else lets go of them.
class ThvIntersection : public ThvNormalizedLocation {
public:
  ThvIntersection(int aIntersectionNumber, std::shared_ptr<ThvStreet> aStreet1Item,
                  std::shared_ptr<ThvStreet> aStreet2Item,
                  std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition);
  QString ClassName() const override { return QStringLiteral("ThvIntersection"); }

  ThvStreet* Street1Item() const { return FStreet1Item.get(); }
  ThvStreet* Street2Item() const { return FStreet2Item.get(); }
  const std::shared_ptr<ThvStreet>& SharedStreet1() const { return FStreet1Item; }
  const std::shared_ptr<ThvStreet>& SharedStreet2() const { return FStreet2Item; }
  // The root lives in the same normalizer table.
  ThvIntersection* Root() const { return FRoot; }
  void SetRoot(ThvIntersection* aRoot) { FRoot = aRoot; }
  bool IsRoot() const { return FIsRoot; }
  void SetIsRoot(bool aValue) { FIsRoot = aValue; }
  ThvIntersection* SelfOrRoot() { return FRoot ? FRoot : this; }
  QString AsString() const;
  // "Main St,Velmor,East at 1st Ave,Velmor"
  QString AsGISIntName() const;

  // Two ThvDualStreet objects by first, then second street (ordinal).
  static int CompareDualStreets(const TObject* aObject1, const TObject* aObject2);

private:
  std::shared_ptr<ThvStreet> FStreet1Item;
  std::shared_ptr<ThvStreet> FStreet2Item;
  ThvIntersection* FRoot = nullptr;
  bool FIsRoot = false;
};
