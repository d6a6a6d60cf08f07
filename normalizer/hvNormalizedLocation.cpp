/*
 * Builds a location, caching its upper-cased name and packed name lead for sorting, and passes
 * alias hits on to its favourite-alias list.
 */
#include "hvNormalizedLocation.h"

#include "hvNormalizerDefinition.h"

#include <platform/rtl/StrUtils.h>

ThvNormalizedLocation::ThvNormalizedLocation(
    int aLocationNum, const QString& aName,
    std::shared_ptr<const ThvNormalizerDefinition> aNormalizerDefinition,
    TqvObjectCompareFunc aCompareFunc)
    : FNormalizerDefinition(std::move(aNormalizerDefinition)),
      FLocationNum(aLocationNum),
      FName(aName),
      mUpperName(AnsiUpperCase(aName)),
      FFavoriteAliases(std::move(aCompareFunc)) {
  // Each step shifts the lead 16 bits and adds the next code unit, or 0 past the end: Elm packs as
  // E, l, m, 0.
  for (qsizetype i = 0; i < 4; ++i) mNameLead = (mNameLead << 16) | (i < FName.size() ? FName[i].unicode() : 0u);
}

QString ThvNormalizedLocation::DebugText() const {
  return QStringLiteral("[%1] \"%2\" (%3)").arg(FLocationNum).arg(FName).arg(FFavoriteAliases.Count());
}

void ThvNormalizedLocation::AddAliasHit(std::unique_ptr<TObject> aUserData) {
  FFavoriteAliases.AddFavoriteHit(this, std::move(aUserData));
}
