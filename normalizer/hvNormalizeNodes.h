#pragma once

#include "hvNode.h"
#include "hvNormalizeNodesDefinition.h"
#include "hvNormalizer.h"

#include <memory>

QV_DECLARE_EXCEPTION(EhvNormalizeNodes, EqvException)

class TStrings;
class TqvXmlNode;

// The nodes of the GIS street network, each under its node number (with
// qualifiers when the definition gives them) and a friendly name.
class ThvNormalizeNodes : public ThvNormalizer {
public:
  ThvNormalizeNodes(const ThvNormalizeNodesDefinition* aNormalizerDef, bool aOwnsObjects = true,
                    std::shared_ptr<ThvNormalizeNodes> aMasterHash = nullptr);
  QString ClassName() const override { return QStringLiteral("ThvNormalizeNodes"); }

  std::shared_ptr<ThvNormalizerDefinition> CreateNormalizerDef() const override;
  const ThvNormalizeNodesDefinition& NodesDef() const;

  // A node whose name and qualifiers are taken (in any letter case) raises
  // "Attempted to insert node already in hash list"; nothing is added then.
  ThvNode* Add(const QString& aName, const QString& aUnique1, const QString& aUnique2,
               const QString& aFriendlyName, int aID);
  // Nodes added before a failure stay.
  void ImportNodesLtd(const TqvXmlNode& aNode, bool aReadContainerTag);
  // NodeNumber = name, NodeName = friendly name: the import's inverse.
  void ExportNodesLtd(const TqvXmlNode& aNode, bool aWriteContainerTag, const QString& aSearchString) const;
  QString BuildFQName(const ThvNode& aNode) const;
  void ParseFQName(const QString& aFullName, QString& aName, QString& aU1, QString& aU2,
                   QString& aFriendlyName) const;
  void ParseFQName(const QString& aFullName, QString& aName, QString& aU1, QString& aU2) const override;
  // Over the nodes whose names are integers; others are skipped.
  void MinMaxCountLocationNumber(int& aMin, int& aMax, int& aCount) const;
  // aMaxItems 0 means no limit.
  void AddFQNameMatches(const QString& aPartialFQName, TStrings& aFQMatches, int aMaxItems) const;
};
