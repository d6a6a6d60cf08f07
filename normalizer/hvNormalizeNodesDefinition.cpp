/*
 * Holds the node normalizer's settings: expressions, lookup queries and data types for the node
 * and its two qualifiers, the distinct-nodes query, the friendly-name settings and the delimiters
 * that split names. Copy takes these fields over from another nodes definition. BuildFQName
 * appends the friendly name to the base display form. LoadFromXML and UnloadToXML read and write
 * the same elements inside a NormalizeNodes container.
 */
#include "hvNormalizeNodesDefinition.h"

#include <foundation/qvXmlDom.h>
#include <platform/rtl/BoolConv.h>

using namespace hvDefinitionXml;

void ThvNormalizeNodesDefinition::Copy(const ThvNormalizerDefinition& aDefinition) {
  // The base fields are copied first. A source that is not a nodes definition stops the copy
  // there, leaving these node fields unchanged.
  ThvNormalizerDefinition::Copy(aDefinition);
  const auto* s = dynamic_cast<const ThvNormalizeNodesDefinition*>(&aDefinition);
  if (!s) return;
  NodeExpression = s->NodeExpression;
  NodeDataType = s->NodeDataType;
  Unique1Expression = s->Unique1Expression;
  Unique1LookupQuery = s->Unique1LookupQuery;
  Unique1DataType = s->Unique1DataType;
  Unique2Expression = s->Unique2Expression;
  Unique2LookupQuery = s->Unique2LookupQuery;
  Unique2DataType = s->Unique2DataType;
  DistinctNodesQuery = s->DistinctNodesQuery;
  FriendlyNameDelimiter = s->FriendlyNameDelimiter;
}

QString ThvNormalizeNodesDefinition::BuildFQName(const QString& aName, const QString& aUnique1,
                                                 const QString& aUnique2,
                                                 const QString& aFriendlyName) const {
  QString result = ThvNormalizerDefinition::BuildFQName(aName, aUnique1, aUnique2);
  if (!aFriendlyName.isEmpty())
    result += QLatin1Char(' ') + FriendlyNameDelimiter + QLatin1Char(' ') + aFriendlyName;
  return result;
}

void ThvNormalizeNodesDefinition::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  if (aNode.IsNil())
    throw EhvNormalizeStreetsDefinition(QStringLiteral("LoadFrom( nil, ") + FlagText(aReadContainerTag) +
                                        QStringLiteral(")"));
  // A missing container returns before any field is touched, so earlier values survive.
  const TqvXmlNode c = Container(aNode, QStringLiteral("NormalizeNodes"), aReadContainerTag);
  if (c.IsNil()) return;
  // Each data type reads "String" when its element is absent, before conversion by StrToExprType.
  const QString str = QStringLiteral("String");
  NodeExpression = Text(c, QStringLiteral("NodeExpression"));
  NodeDataType = StrToExprType(Text(c, QStringLiteral("NodeDataType"), str));
  Unique1Expression = Text(c, QStringLiteral("Unique1Expression"));
  Unique1LookupQuery = Text(c, QStringLiteral("Unique1LookupQuery"));
  Unique1DataType = StrToExprType(Text(c, QStringLiteral("Unique1DataType"), str));
  Unique2Expression = Text(c, QStringLiteral("Unique2Expression"));
  Unique2LookupQuery = Text(c, QStringLiteral("Unique2LookupQuery"));
  Unique2DataType = StrToExprType(Text(c, QStringLiteral("Unique2DataType"), str));
  FriendlyNameExpression = Text(c, QStringLiteral("FriendlyNameExpression"));
  FriendlyNameType = StrToExprType(Text(c, QStringLiteral("FriendlyNameType"), str));
  DistinctNodesQuery = Text(c, QStringLiteral("DistinctNodesQuery"));
  // Every field is assigned, so an element missing from the XML resets that field to the default
  // given here. It does not keep the previous value.
  FCaseSensitive = Boolean(c, QStringLiteral("CaseSensitive"), true);
  FUniqueDelimiters = Text(c, QStringLiteral("UniqueDelimiters"), QStringLiteral(","));
  FUniqueStarters = Text(c, QStringLiteral("UniqueStarters"), QStringLiteral("("));
  FUniqueFinishers = Text(c, QStringLiteral("UniqueFinishers"), QStringLiteral(")"));
  // The default "-" matches the form that ParseFQName in the normalizer splits on.
  FriendlyNameDelimiter = Text(c, QStringLiteral("FriendlyNameDelimiter"), QStringLiteral("-"));
}

void ThvNormalizeNodesDefinition::UnloadToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (aNode.IsNil())
    throw EhvNormalizeStreetsDefinition(QStringLiteral("UnLoadToXML( nil, ") +
                                        FlagText(aWriteContainerTag) + QStringLiteral(")"));
  // Elements are written in a different order than they are read. Loading looks each one up by
  // name, so order does not matter.
  const TqvXmlNode t = WriteTarget(aNode, QStringLiteral("NormalizeNodes"), aWriteContainerTag);
  Write(t, QStringLiteral("NodeExpression"), NodeExpression);
  // ExprTypeNames gives the text that StrToExprType turns back into the same type on load.
  Write(t, QStringLiteral("NodeDataType"), ExprTypeNames(NodeDataType));
  Write(t, QStringLiteral("Unique1Expression"), Unique1Expression);
  Write(t, QStringLiteral("Unique2Expression"), Unique2Expression);
  Write(t, QStringLiteral("Unique1LookupQuery"), Unique1LookupQuery);
  Write(t, QStringLiteral("Unique2LookupQuery"), Unique2LookupQuery);
  Write(t, QStringLiteral("Unique1DataType"), ExprTypeNames(Unique1DataType));
  Write(t, QStringLiteral("Unique2DataType"), ExprTypeNames(Unique2DataType));
  Write(t, QStringLiteral("FriendlyNameExpression"), FriendlyNameExpression);
  Write(t, QStringLiteral("FriendlyNameType"), ExprTypeNames(FriendlyNameType));
  // The boolean is written in its text form, which Boolean reads back on load.
  Write(t, QStringLiteral("CaseSensitive"), BoolToStr(FCaseSensitive, true));
  Write(t, QStringLiteral("DistinctNodesQuery"), DistinctNodesQuery);
  Write(t, QStringLiteral("UniqueDelimiters"), FUniqueDelimiters);
  Write(t, QStringLiteral("UniqueStarters"), FUniqueStarters);
  Write(t, QStringLiteral("UniqueFinishers"), FUniqueFinishers);
  Write(t, QStringLiteral("FriendlyNameDelimiter"), FriendlyNameDelimiter);
}
