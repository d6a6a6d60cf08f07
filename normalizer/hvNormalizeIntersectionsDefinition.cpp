/*
 * Holds the settings that tell the intersection normalizer which expressions and query produce
 * primary and cross streets, and moves them between objects and XML. LoadFromXML and UnloadToXML
 * use the same tag names, so an unloaded definition loads back to the same values.
 */
#include "hvNormalizeIntersectionsDefinition.h"

#include <foundation/qvXmlDom.h>
#include <platform/rtl/BoolConv.h>

using namespace hvDefinitionXml;

// The base part is always copied, the intersection fields only when the source is of this type.
// Aliases are appended, not replaced, so copying twice repeats them; the DBID expressions and
// IntersectionCaseSensitive keep their current values.
void ThvNormalizeIntersectionsDefinition::Copy(const ThvNormalizerDefinition& aDefinition) {
  ThvNormalizerDefinition::Copy(aDefinition);
  const auto* s = dynamic_cast<const ThvNormalizeIntersectionsDefinition*>(&aDefinition);
  if (!s) return;
  PrimaryStreetExpression = s->PrimaryStreetExpression;
  CrossStreetExpression = s->CrossStreetExpression;
  UniquePrimary1Expression = s->UniquePrimary1Expression;
  UniquePrimary2Expression = s->UniquePrimary2Expression;
  UniqueCross1Expression = s->UniqueCross1Expression;
  UniqueCross2Expression = s->UniqueCross2Expression;
  DistinctIntersectionsQuery = s->DistinctIntersectionsQuery;
  NormalizeStreets = s->NormalizeStreets;
  OrderedStreets = s->OrderedStreets;
  EnabledAliases += s->EnabledAliases;
}

// Only the primary and cross expressions, the distinct-intersections query and NormalizeStreets
// are required; unique and DBID expressions may be empty.
bool ThvNormalizeIntersectionsDefinition::IsPopulated() const {
  return !PrimaryStreetExpression.isEmpty() && !CrossStreetExpression.isEmpty() &&
         !DistinctIntersectionsQuery.isEmpty() && !NormalizeStreets.isEmpty();
}

void ThvNormalizeIntersectionsDefinition::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  if (aNode.IsNil())
    throw EhvNormalizeIntersectionsDefinition(QStringLiteral("LoadFromXML( nil, ") +
                                              FlagText(aReadContainerTag) + QStringLiteral(")"));
  // Aliases are cleared before the container is checked, so a missing container leaves an empty
  // alias list but every other field unchanged.
  EnabledAliases.clear();
  const TqvXmlNode c = Container(aNode, QStringLiteral("NormalizeIntersections"), aReadContainerTag);
  if (c.IsNil()) return;
  PrimaryStreetExpression = Text(c, QStringLiteral("PrimaryStreetExpression"));
  UniquePrimary1Expression = Text(c, QStringLiteral("UniquePrimary1Expression"));
  UniquePrimary2Expression = Text(c, QStringLiteral("UniquePrimary2Expression"));
  PrimaryStreetDBIDExpression = Text(c, QStringLiteral("PrimaryStreetDBIDExpression"));
  CrossStreetExpression = Text(c, QStringLiteral("CrossStreetExpression"));
  UniqueCross1Expression = Text(c, QStringLiteral("UniqueCross1Expression"));
  UniqueCross2Expression = Text(c, QStringLiteral("UniqueCross2Expression"));
  CrossStreetDBIDExpression = Text(c, QStringLiteral("CrossStreetDBIDExpression"));
  DistinctIntersectionsQuery = Text(c, QStringLiteral("DistinctIntersectionsQuery"));
  // The XML's CaseSensitive goes into IntersectionCaseSensitive only; the inherited flag set by
  // the constructor is not touched.
  IntersectionCaseSensitive = Boolean(c, QStringLiteral("CaseSensitive"), true);
  NormalizeStreets = Text(c, QStringLiteral("NormalizeStreets"));
  OrderedStreets = Text(c, QStringLiteral("OrderedStreets"));
  // Each Aliases/Alias/Name text becomes one enabled alias, in document order.
  for (const TqvXmlNode& name : TqvXmlDom::selectNodes(c, QStringLiteral("Aliases/Alias/Name")))
    EnabledAliases << TqvXmlDom::XMLNodeText(name);
}

void ThvNormalizeIntersectionsDefinition::UnloadToXML(const TqvXmlNode& aNode,
                                                      bool aWriteContainerTag) const {
  if (aNode.IsNil())
    throw EhvNormalizeIntersectionsDefinition(QStringLiteral("UnLoadToXML( nil, ") +
                                              FlagText(aWriteContainerTag) + QStringLiteral(")"));
  const TqvXmlNode t = WriteTarget(aNode, QStringLiteral("NormalizeIntersections"), aWriteContainerTag);
  Write(t, QStringLiteral("PrimaryStreetExpression"), PrimaryStreetExpression);
  Write(t, QStringLiteral("UniquePrimary1Expression"), UniquePrimary1Expression);
  Write(t, QStringLiteral("UniquePrimary2Expression"), UniquePrimary2Expression);
  Write(t, QStringLiteral("PrimaryStreetDBIDExpression"), PrimaryStreetDBIDExpression);
  Write(t, QStringLiteral("CrossStreetExpression"), CrossStreetExpression);
  Write(t, QStringLiteral("UniqueCross1Expression"), UniqueCross1Expression);
  Write(t, QStringLiteral("UniqueCross2Expression"), UniqueCross2Expression);
  Write(t, QStringLiteral("CrossStreetDBIDExpression"), CrossStreetDBIDExpression);
  Write(t, QStringLiteral("DistinctIntersectionsQuery"), DistinctIntersectionsQuery);
  Write(t, QStringLiteral("CaseSensitive"), BoolToStr(IntersectionCaseSensitive, true));
  Write(t, QStringLiteral("NormalizeStreets"), NormalizeStreets);
  Write(t, QStringLiteral("OrderedStreets"), OrderedStreets);
  // An Aliases element is written even when the list is empty, with one Alias holding a Name child
  // per entry, matching the path LoadFromXML reads.
  const TqvXmlNode aliases = TqvXmlDom::addNode(t, QStringLiteral("Aliases"));
  for (const QString& name : EnabledAliases)
    Write(TqvXmlDom::addNode(aliases, QStringLiteral("Alias")), QStringLiteral("Name"), name);
}
