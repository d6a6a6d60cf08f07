/*
 * Copies, reads and writes the street normalizer's definition: the street, qualifier and id
 * expressions with their data types, the lookup and distinct-streets queries, the name-syntax
 * characters and the enabled alias groups. LoadFromXML and UnloadToXML work on a NormalizeStreets
 * element through the shared hvDefinitionXml helpers (Container, Text, Write and the like), so
 * what UnloadToXML writes reads back through LoadFromXML. Copy first runs the base copy, then
 * takes the street fields only when the source is itself a street definition.
 */
#include "hvNormalizeStreetsDefinition.h"

#include <foundation/qvXmlDom.h>
#include <platform/rtl/BoolConv.h>

using namespace hvDefinitionXml;

void ThvNormalizeStreetsDefinition::Copy(const ThvNormalizerDefinition& aDefinition) {
  ThvNormalizerDefinition::Copy(aDefinition);
  const auto* source = dynamic_cast<const ThvNormalizeStreetsDefinition*>(&aDefinition);
  // A plain base definition carries no street fields, so only the base part is copied and every
  // street field keeps its value.
  if (!source) return;
  StreetExpression = source->StreetExpression;
  StreetDataType = source->StreetDataType;
  Unique1Expression = source->Unique1Expression;
  Unique1LookupQuery = source->Unique1LookupQuery;
  Unique1DataType = source->Unique1DataType;
  Unique2Expression = source->Unique2Expression;
  Unique2LookupQuery = source->Unique2LookupQuery;
  Unique2DataType = source->Unique2DataType;
  DistinctStreetsQuery = source->DistinctStreetsQuery;
  // Appends rather than replaces: groups this definition already holds stay, ahead of the
  // source's.
  EnabledAliases.insert(EnabledAliases.end(), source->EnabledAliases.begin(),
                        source->EnabledAliases.end());
}

void ThvNormalizeStreetsDefinition::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  if (aNode.IsNil())
    throw EhvNormalizeStreetsDefinition(QStringLiteral("LoadFrom( nil, ") + FlagText(aReadContainerTag) +
                                        QStringLiteral(")"));
  EnabledAliases.clear();
  const TqvXmlNode c = Container(aNode, QStringLiteral("NormalizeStreets"), aReadContainerTag);
  if (c.IsNil()) return;
  const QString str = QStringLiteral("String");
  StreetExpression = Text(c, QStringLiteral("StreetExpression"));
  // An absent data-type element reads as "String" before conversion, and the same holds for both
  // qualifier types and the id type.
  StreetDataType = StrToExprType(Text(c, QStringLiteral("StreetDataType"), str));
  Unique1Expression = Text(c, QStringLiteral("Unique1Expression"));
  Unique1LookupQuery = Text(c, QStringLiteral("Unique1LookupQuery"));
  Unique1DataType = StrToExprType(Text(c, QStringLiteral("Unique1DataType"), str));
  Unique2Expression = Text(c, QStringLiteral("Unique2Expression"));
  Unique2LookupQuery = Text(c, QStringLiteral("Unique2LookupQuery"));
  Unique2DataType = StrToExprType(Text(c, QStringLiteral("Unique2DataType"), str));
  DBIDExpression = Text(c, QStringLiteral("DBIDExpression"));
  DBIDDatatype = StrToExprType(Text(c, QStringLiteral("DBIDDataType"), str));
  DistinctStreetsQuery = Text(c, QStringLiteral("DistinctStreetsQuery"));
  // Case sensitivity is on when the element is absent.
  FCaseSensitive = Boolean(c, QStringLiteral("CaseSensitive"), true);
  // An empty element reads as the default: a NUL delimiter or quote would
  // make every name unparsable.
  FUniqueDelimiters = FirstChar(c, QStringLiteral("psDelims"), QLatin1Char(','));
  FUniqueStarters = FirstChar(c, QStringLiteral("psEnclStarters"), QLatin1Char('('));
  FUniqueFinishers = FirstChar(c, QStringLiteral("psEnclFinishers"), QLatin1Char(')'));
  FSearchDelim = FirstChar(c, QStringLiteral("SearchDelim"), QLatin1Char(','));
  FSearchQuote = FirstChar(c, QStringLiteral("SearchQuote"), QLatin1Char('"'));
  // An Alias without a Name child is skipped. Its visibility comes from the Visable element, the
  // same tag UnloadToXML writes, and is on when that element is absent.
  for (const TqvXmlNode& alias : TqvXmlDom::selectNodes(c, QStringLiteral("Aliases/Alias"))) {
    if (TqvXmlDom::selectNode(alias, QStringLiteral("Name")).IsNil()) continue;
    EnabledAliases.push_back(
        {Text(alias, QStringLiteral("Name")), Boolean(alias, QStringLiteral("Visable"), true)});
  }
}

void ThvNormalizeStreetsDefinition::UnloadToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (aNode.IsNil())
    throw EhvNormalizeStreetsDefinition(QStringLiteral("UnLoadToXML( nil, ") +
                                        FlagText(aWriteContainerTag) + QStringLiteral(")"));
  const TqvXmlNode t = WriteTarget(aNode, QStringLiteral("NormalizeStreets"), aWriteContainerTag);
  Write(t, QStringLiteral("StreetExpression"), StreetExpression);
  Write(t, QStringLiteral("StreetDataType"), ExprTypeNames(StreetDataType));
  Write(t, QStringLiteral("Unique1Expression"), Unique1Expression);
  Write(t, QStringLiteral("Unique2Expression"), Unique2Expression);
  Write(t, QStringLiteral("Unique1LookupQuery"), Unique1LookupQuery);
  Write(t, QStringLiteral("Unique2LookupQuery"), Unique2LookupQuery);
  Write(t, QStringLiteral("Unique1DataType"), ExprTypeNames(Unique1DataType));
  Write(t, QStringLiteral("Unique2DataType"), ExprTypeNames(Unique2DataType));
  Write(t, QStringLiteral("DBIDExpression"), DBIDExpression);
  Write(t, QStringLiteral("DBIDDataType"), ExprTypeNames(DBIDDatatype));
  Write(t, QStringLiteral("CaseSensitive"), BoolToStr(FCaseSensitive, true));
  Write(t, QStringLiteral("DistinctStreetsQuery"), DistinctStreetsQuery);
  // Only the first character of each qualifier syntax string is written, the one LoadFromXML reads
  // back through FirstChar.
  Write(t, QStringLiteral("psDelims"), FUniqueDelimiters.left(1));
  Write(t, QStringLiteral("psEnclStarters"), FUniqueStarters.left(1));
  Write(t, QStringLiteral("psEnclFinishers"), FUniqueFinishers.left(1));
  // The search delimiter and quote are single characters, written as one-character strings.
  Write(t, QStringLiteral("SearchDelim"), QString(FSearchDelim));
  Write(t, QStringLiteral("SearchQuote"), QString(FSearchQuote));
  // The Aliases element is always added, left empty when no group is enabled.
  const TqvXmlNode aliases = TqvXmlDom::addNode(t, QStringLiteral("Aliases"));
  for (const ThvAliasGroup& group : EnabledAliases) {
    const TqvXmlNode alias = TqvXmlDom::addNode(aliases, QStringLiteral("Alias"));
    Write(alias, QStringLiteral("Name"), group.Name);
    Write(alias, QStringLiteral("Visable"), BoolToStr(group.Visible, true));
  }
}
