#pragma once

#include "hvNormalizerDefinition.h"

#include <QStringList>

class TqvXmlNode;

// The intersection normalizer's definition. Its own case flag is the one
// the XML carries; the inherited one, which the table uses, stays False.
class ThvNormalizeIntersectionsDefinition : public ThvNormalizerDefinition {
public:
  ThvNormalizeIntersectionsDefinition() : ThvNormalizerDefinition(false) {}
  QString ClassName() const override { return QStringLiteral("ThvNormalizeIntersectionsDefinition"); }

  bool U1Defined() const override { return !UniquePrimary1Expression.isEmpty(); }
  bool U2Defined() const override { return !UniquePrimary2Expression.isEmpty(); }
  void Copy(const ThvNormalizerDefinition& aDefinition) override;
  bool IsPopulated() const;

  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  void UnloadToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;

  QString PrimaryStreetExpression, UniquePrimary1Expression, UniquePrimary2Expression,
      PrimaryStreetDBIDExpression, CrossStreetExpression, UniqueCross1Expression,
      UniqueCross2Expression, CrossStreetDBIDExpression, DistinctIntersectionsQuery;
  QStringList EnabledAliases;
  bool IntersectionCaseSensitive = false;
  QString NormalizeStreets, OrderedStreets;
};
