#pragma once

#include "hvNormalizerDefinition.h"

#include <expr/qvExprValue.h>

class TqvXmlNode;

// The node normalizer's definition; a node's displayed name is followed by
// the friendly-name delimiter and its friendly name.
class ThvNormalizeNodesDefinition : public ThvNormalizerDefinition {
public:
  using ThvNormalizerDefinition::ThvNormalizerDefinition;
  QString ClassName() const override { return QStringLiteral("ThvNormalizeNodesDefinition"); }

  bool U1Defined() const override { return !Unique1Expression.isEmpty(); }
  bool U2Defined() const override { return !Unique2Expression.isEmpty(); }
  void Copy(const ThvNormalizerDefinition& aDefinition) override;

  // Without the container nothing changes.
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  void UnloadToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;

  // The base form, then " - Friendly" when aFriendlyName is not empty.
  using ThvNormalizerDefinition::BuildFQName;
  QString BuildFQName(const QString& aName, const QString& aUnique1, const QString& aUnique2,
                      const QString& aFriendlyName) const;

  QString NodeExpression;
  TqvExprType NodeDataType = TqvExprType::NA;
  QString Unique1Expression, Unique1LookupQuery;
  TqvExprType Unique1DataType = TqvExprType::NA;
  QString Unique2Expression, Unique2LookupQuery;
  TqvExprType Unique2DataType = TqvExprType::NA;
  QString DistinctNodesQuery;
  QString FriendlyNameExpression;
  TqvExprType FriendlyNameType = TqvExprType::NA;
  QString FriendlyNameDelimiter;  // empty until read
};
