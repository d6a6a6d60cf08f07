/*
 * Declares a GIS node location whose display text, uppercased friendly name and qualifiers are
 * fixed at construction, so matching and sorting need no recomputation.
 */
#pragma once

#include "hvNormalizedLocation.h"
#include "hvUniqueItem.h"

#include <QStringList>

#include <memory>

// A GIS node: its number as name, optional qualifiers, a friendly name.
class ThvNode : public ThvNormalizedLocation {
public:
  // The shared normalizer definition builds the display text; either qualifier may be null.
  ThvNode(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
          std::shared_ptr<ThvUnique2Item> aUnique2,
          std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
          const QString& aFriendlyName);
  QString ClassName() const override { return QStringLiteral("ThvNode"); }

  const QString& FriendlyName() const { return FFriendlyName; }
  ThvUnique1Item* Unique1() const { return FUnique1.get(); }
  ThvUnique2Item* Unique2() const { return FUnique2.get(); }
  // Name and qualifier values, without the friendly name.
  const QString& AsString() const { return mAsString; }

  bool MatchesKeywords(const QStringList& aKeywords) const;
  bool MatchesSyntax(const QString& aName, const QString& aUnique1Name, const QString& aUnique2Name,
                     const QString& aFriendlyName) const;
  // Orders nodes by AsString; it is passed to the base as the location's comparison.
  static int CompareNodes(const TObject* aObject1, const TObject* aObject2);

private:
  QString FFriendlyName;
  // Cached uppercase copy searched by both match methods.
  QString mUpperFriendlyName;
  std::shared_ptr<ThvUnique1Item> FUnique1;
  std::shared_ptr<ThvUnique2Item> FUnique2;
  QString mAsString;
};
