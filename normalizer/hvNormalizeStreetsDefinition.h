#pragma once

#include "hvNormalizerDefinition.h"

#include <expr/qvExprValue.h>

#include <memory>
#include <vector>

class TqvXmlNode;

// An enabled alias group of a street definition.
struct ThvAliasGroup {
  QString Name;
  bool Visible = true;
};

// The street normalizer's definition: the server's expressions and queries
// (texts only the server evaluates) and the name syntax.
class ThvNormalizeStreetsDefinition : public ThvNormalizerDefinition {
public:
  using ThvNormalizerDefinition::ThvNormalizerDefinition;
  QString ClassName() const override { return QStringLiteral("ThvNormalizeStreetsDefinition"); }

  bool U1Defined() const override { return !Unique1Expression.isEmpty(); }
  bool U2Defined() const override { return !Unique2Expression.isEmpty(); }
  // The DB id expression and type are not copied (no normalizer reads them).
  void Copy(const ThvNormalizerDefinition& aDefinition) override;

  // A nil node raises "LoadFrom( nil, -1)". Without the container nothing
  // but the alias list (emptied) changes.
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  void UnloadToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;

  QString StreetExpression;
  TqvExprType StreetDataType = TqvExprType::NA;
  QString Unique1Expression, Unique1LookupQuery;
  TqvExprType Unique1DataType = TqvExprType::NA;
  QString Unique2Expression, Unique2LookupQuery;
  TqvExprType Unique2DataType = TqvExprType::NA;
  QString DBIDExpression;
  TqvExprType DBIDDatatype = TqvExprType::NA;
  QString DistinctStreetsQuery;
  std::vector<ThvAliasGroup> EnabledAliases;
};
