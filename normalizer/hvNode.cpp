/*
 * Builds GIS nodes with their display text and an uppercased friendly name cached at construction,
 * and matches them against keywords or per-field patterns. Nodes compare by that cached text.
 */
#include "hvNode.h"

#include "hvNormalizerDefinition.h"
#include "hvStreet.h"

#include <platform/rtl/StrUtils.h>

ThvNode::ThvNode(int aStreetNum, const QString& aName, std::shared_ptr<ThvUnique1Item> aUnique1,
                 std::shared_ptr<ThvUnique2Item> aUnique2,
                 std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
                 const QString& aFriendlyName)
    : ThvNormalizedLocation(aStreetNum, aName, std::move(aNormalizerDefinition), &CompareNodes),
      FFriendlyName(aFriendlyName),
      mUpperFriendlyName(AnsiUpperCase(aFriendlyName)),
      FUnique1(std::move(aUnique1)),
      FUnique2(std::move(aUnique2)) {
  // Absent qualifiers go to BuildFQName as empty strings.
  mAsString = NormalizerDefinition().BuildFQName(Name(), FUnique1 ? FUnique1->Value() : QString(),
                                                 FUnique2 ? FUnique2->Value() : QString());
}

bool ThvNode::MatchesKeywords(const QStringList& aKeywords) const {
  const QString none;
  const QString& u1 = FUnique1 ? FUnique1->UpperName() : none;
  const QString& u2 = FUnique2 ? FUnique2->UpperName() : none;
  // Each non-empty keyword must occur in at least one of the four uppercased fields; an empty
  // list, or one of only empty keywords, matches. Keywords are not uppercased here.
  for (const QString& keyword : aKeywords) {
    if (keyword.isEmpty()) continue;
    if (!UpperName().contains(keyword) && !u1.contains(keyword) && !u2.contains(keyword) &&
        !mUpperFriendlyName.contains(keyword))
      return false;
  }
  return true;
}

bool ThvNode::MatchesSyntax(const QString& aName, const QString& aUnique1Name,
                            const QString& aUnique2Name, const QString& aFriendlyName) const {
  const QString none;
  // Unlike MatchesKeywords, every argument is uppercased here, and each must pass hvContains
  // against its own field, with a missing qualifier standing as an empty string.
  return hvContains(UpperName(), AnsiUpperCase(aName)) &&
         hvContains(FUnique1 ? FUnique1->UpperName() : none, AnsiUpperCase(aUnique1Name)) &&
         hvContains(FUnique2 ? FUnique2->UpperName() : none, AnsiUpperCase(aUnique2Name)) &&
         hvContains(mUpperFriendlyName, AnsiUpperCase(aFriendlyName));
}

int ThvNode::CompareNodes(const TObject* aObject1, const TObject* aObject2) {
  return static_cast<const ThvNode*>(aObject1)->AsString().compare(
      static_cast<const ThvNode*>(aObject2)->AsString());
}
