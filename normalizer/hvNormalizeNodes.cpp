/*
 * Keeps a normalizer's GIS nodes, each keyed by the text its AsString gives and by a location
 * number. A node has a name, optional Unique1 and Unique2 qualifiers and a friendly name. A
 * normalizer with a master forwards every Add to the master and keeps shared references to the
 * master's nodes. Nodes come in from, and go out to, a NormalizeNodes XML element. They can be
 * searched by partial fully qualified name, and those names are parsed and built through the nodes
 * definition.
 */
#include "hvNormalizeNodes.h"

#include "qvObjectList.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <algorithm>

using namespace hvDefinitionXml;

ThvNormalizeNodes::ThvNormalizeNodes(const ThvNormalizeNodesDefinition* aNormalizerDef,
                                     bool aOwnsObjects, std::shared_ptr<ThvNormalizeNodes> aMasterHash)
    : ThvNormalizer(aNormalizerDef, std::make_shared<ThvNormalizeNodesDefinition>(), aOwnsObjects,
                    std::move(aMasterHash)) {
  // Gives this table's lock a name; the base constructor already received the definition and an
  // empty nodes definition of its own.
  NameLock(QStringLiteral("ThvNormalizeNodes"));
}

std::shared_ptr<ThvNormalizerDefinition> ThvNormalizeNodes::CreateNormalizerDef() const {
  return std::make_shared<ThvNormalizeNodesDefinition>();
}

const ThvNormalizeNodesDefinition& ThvNormalizeNodes::NodesDef() const {
  return static_cast<const ThvNormalizeNodesDefinition&>(NormalizerDef());
}

ThvNode* ThvNormalizeNodes::Add(const QString& aName, const QString& aUnique1, const QString& aUnique2,
                                const QString& aFriendlyName, int aID) {
  try {
    TqvHashTableLock lock(*this);
    if (FMasterNormalizer) {
      auto& master = static_cast<ThvNormalizeNodes&>(*FMasterNormalizer);
      // The master picks the number (ID 0). This table then stores the master's own object under
      // the same number and key, so both tables hold one shared node.
      ThvNode* node = master.Add(aName, aUnique1, aUnique2, aFriendlyName, 0);
      const int number = node->LocationNumber();
      Store(number, node->AsString(), master.IDList().Shared(number));
      return node;
    }
    // NumberFor chooses the location number from aID. Only when aID is 0 does mCurLocationNumber
    // advance afterwards, so caller-supplied IDs never move the automatic counter.
    const int number = NumberFor(aID);
    // Name and value are both set to the given text. These items are created before the duplicate
    // check, so they remain even when that check throws.
    std::shared_ptr<ThvUnique1Item> unique1 = FUnique1List.GetOrAddUnique1(aUnique1, aUnique1);
    std::shared_ptr<ThvUnique2Item> unique2 = unique1->GetOrAddUnique2(aUnique2, aUnique2);
    auto node = std::make_shared<ThvNode>(number, aName, unique1, unique2, SharedDefinition(),
                                          aFriendlyName);
    // The key is the node's AsString text. A hit means a duplicate, and the throw below happens
    // before Store, so the table does not change.
    if (auto* existing = static_cast<ThvNode*>(TqvHashTable::LookUp(node->AsString())))
      throw EhvNormalizeNodes(QStringLiteral("Attempted to insert node already in hash list: \"") +
                              existing->AsString() + QLatin1Char('"'));
    Store(number, node->AsString(), node);
    if (aID == 0) ++mCurLocationNumber;
    return node.get();
  } catch (const std::exception& e) {
    // Every failure, the duplicate error included, is rethrown as EhvNormalizer with the three
    // name parts in the message and the original exception attached.
    throw EhvNormalizer(
        QStringLiteral("Add - MasterNormalizer failed to add the node: %1,%2,%3").arg(aName, aUnique1, aUnique2),
        &e);
  }
}

void ThvNormalizeNodes::ImportNodesLtd(const TqvXmlNode& aNode, bool aReadContainerTag) {
  if (aNode.IsNil())
    throw EhvNormalizeNodes(QStringLiteral("ImportNodesLtd( nil, ") + FlagText(aReadContainerTag) +
                            QStringLiteral(")"));
  // With aReadContainerTag the NormalizeNodes child is used; otherwise aNode itself is the
  // container.
  const TqvXmlNode container =
      aReadContainerTag ? ChildElement(aNode, QStringLiteral("NormalizeNodes")) : aNode;
  // A missing container fails here, as a selection from a nil node does.
  if (container.IsNil()) TqvXmlDom::selectNode(container, QStringLiteral("General"));
  const QString date = TqvXmlDom::XMLNodeText(
      ChildElement(ChildElement(container, QStringLiteral("General")), QStringLiteral("DateModified")));
  try {
    // An absent or unparsable DateModified falls back to the current time rather than failing the
    // import.
    SetDateModified(qvUSStrToDateTime(date));
  } catch (const std::exception&) {
    SetDateModified(Now());
  }
  const TqvXmlNode nodes = ChildElement(container, QStringLiteral("Nodes"));
  // Without a Nodes element only the date changes.
  if (nodes.IsNil()) return;
  for (const TqvXmlNode& item : nodes.ChildNodes()) {
    if (!item.IsElement() || item.NodeName() != QLatin1String("Node")) continue;
    // A Node without NodeNumber gets the name "0".
    QString number = QStringLiteral("0");
    QString name;
    for (const TqvXmlNode& field : item.ChildNodes()) {
      if (field.NodeName() == QLatin1String("NodeNumber")) number = TqvXmlDom::XMLNodeText(field);
      else if (field.NodeName() == QLatin1String("NodeName")) name = TqvXmlDom::XMLNodeText(field);
    }
    // NodeNumber becomes the node's name, with empty qualifiers and NodeName as the friendly name.
    // ID 0 always takes the next automatic location number, so numbers from the file are not kept
    // as location numbers.
    Add(number, QString(), QString(), name, 0);
  }
}

void ThvNormalizeNodes::ExportNodesLtd(const TqvXmlNode& aNode, bool aWriteContainerTag,
                                       const QString&) const {
  if (aNode.IsNil())
    throw EhvNormalizeNodes(QStringLiteral("ExportNodesLtd( nil, ") + FlagText(aWriteContainerTag) +
                            QStringLiteral(")"));
  // Existing children of aNode are removed first, so repeated exports do not pile up.
  TqvXmlDom::clearNodeList(aNode);
  const TqvXmlNode target =
      aWriteContainerTag ? TqvXmlDom::addNode(aNode, QStringLiteral("NormalizeNodes")) : aNode;
  const TqvXmlNode general = TqvXmlDom::addNode(target, QStringLiteral("General"));
  Write(general, QStringLiteral("GUID"), GUID());
  // NodesGUID is written with the same value as GUID.
  Write(general, QStringLiteral("NodesGUID"), GUID());
  Write(general, QStringLiteral("DateModified"), qvDateTimeToUSStr(true, DateModified()));
  const TqvXmlNode list = TqvXmlDom::addNode(target, QStringLiteral("Nodes"));
  // Only name and friendly name are written per node; qualifiers are not, which matches the import
  // that reads back only those two fields.
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    const auto* node = static_cast<const ThvNode*>(entry.second.get());
    const TqvXmlNode element = TqvXmlDom::addNode(list, QStringLiteral("Node"));
    Write(element, QStringLiteral("NodeNumber"), node->Name());
    Write(element, QStringLiteral("NodeName"), node->FriendlyName());
  }
}

QString ThvNormalizeNodes::BuildFQName(const ThvNode& aNode) const {
  // A missing qualifier item gives an empty part rather than a null dereference.
  return NodesDef().BuildFQName(aNode.Name(), aNode.Unique1() ? aNode.Unique1()->Name() : QString(),
                                aNode.Unique2() ? aNode.Unique2()->Name() : QString(),
                                aNode.FriendlyName());
}

void ThvNormalizeNodes::ParseFQName(const QString& aFullName, QString& aName, QString& aU1,
                                    QString& aU2, QString& aFriendlyName) const {
  const QString& delimiter = NodesDef().FriendlyNameDelimiter;
  // An empty delimiter skips the search, so the whole text goes to the base parser with no
  // friendly name.
  const int anyChar = delimiter.isEmpty() ? 0 : PosAny(delimiter, aFullName);
  if (anyChar == 0) {
    aFriendlyName.clear();
    NormalizerDef().ParseFQName(aFullName, aName, aU1, aU2);
    return;
  }
  const int whole = Pos(delimiter, aFullName);
  // Positions count from 1, as the zero checks show. With delimiter "-" and "12 (A) - Oak",
  // firstChar is 8: the friendly name is Trim(" Oak") = "Oak", and the base parser gets the first
  // 7 characters, "12 (A) ".
  const int firstChar = Pos(delimiter.left(1), aFullName);
  aFriendlyName = firstChar > 0 ? Trim(aFullName.mid(firstChar)) : QString();
  // When only some characters of a multi-character delimiter occur, whole is 0 and the base parser
  // gets an empty string.
  NormalizerDef().ParseFQName(whole > 0 ? aFullName.left(whole - 1) : QString(), aName, aU1, aU2);
}

void ThvNormalizeNodes::ParseFQName(const QString& aFullName, QString& aName, QString& aU1,
                                    QString& aU2) const {
  QString friendly;
  ParseFQName(aFullName, aName, aU1, aU2, friendly);
}

void ThvNormalizeNodes::MinMaxCountLocationNumber(int& aMin, int& aMax, int& aCount) const {
  TMinMaxCountObj sums;
  IterateValues(
      [&sums](const QString&, TObject* aHashObject, TObject*) {
        int number = 0;
        // Names that are not integers, such as "N12", add nothing, so aCount can be lower than the
        // number of nodes.
        if (TryStrToInt(static_cast<ThvNode*>(aHashObject)->Name(), number)) sums.AddToSums(number);
        return true;
      },
      nullptr);
  aMin = sums.Min();
  aMax = sums.Max();
  aCount = sums.Count();
}

void ThvNormalizeNodes::AddFQNameMatches(const QString& aPartialFQName, TStrings& aFQMatches,
                                         int aMaxItems) const {
  const ThvNormalizeNodesDefinition& def = NodesDef();
  // Syntax mode is used when the text has a unique starter or the friendly-name delimiter.
  // Otherwise the text is split into comma-separated keywords, with double quotes grouping words.
  const bool syntax =
      (!def.UniqueStarters().isEmpty() && aPartialFQName.contains(def.UniqueStarters())) ||
      (!def.FriendlyNameDelimiter.isEmpty() && aPartialFQName.contains(def.FriendlyNameDelimiter));
  QString name, u1, u2, friendly;
  QStringList keywords;
  if (syntax)
    ParseFQName(aPartialFQName, name, u1, u2, friendly);
  else
    keywords = hvSearchKeywords(aPartialFQName, QLatin1Char(','), QLatin1Char('"'));
  TqvObjectList matches(false);
  for (const auto& entry : FNormalizedLocationsIDList.Entries()) {
    auto* node = static_cast<ThvNode*>(entry.second.get());
    if (syntax ? node->MatchesSyntax(name, u1, u2, friendly) : node->MatchesKeywords(keywords))
      matches.Add(node);
  }
  // For a numeric node data type, names compare as integers, so "9" sorts before "10". Non-integer
  // names count as 0. Otherwise names compare as plain strings.
  const bool numeric = def.NodeDataType == TqvExprType::Num;
  bool canceled = false;
  // Equal keys go by location number, so the order is always the same.
  matches.Sort(
      [numeric](TObject* aItem1, TObject* aItem2, TObject*, bool&) {
        const auto* n1 = static_cast<const ThvNode*>(aItem1);
        const auto* n2 = static_cast<const ThvNode*>(aItem2);
        int order = 0;
        if (numeric) {
          const int v1 = StrToIntDef(n1->Name(), 0);
          const int v2 = StrToIntDef(n2->Name(), 0);
          order = v1 < v2 ? -1 : (v1 > v2 ? 1 : 0);
        } else {
          order = n1->Name().compare(n2->Name());
        }
        if (order != 0) return order;
        return n1->LocationNumber() < n2->LocationNumber() ? -1
               : n1->LocationNumber() > n2->LocationNumber() ? 1 : 0;
      },
      nullptr, canceled);
  // aMaxItems of 0 or less shows every match. For example, 5 matches with aMaxItems 3 give 3 lines
  // plus "More values exist...".
  const int shown = aMaxItems > 0 ? std::min(aMaxItems, matches.Count()) : matches.Count();
  for (int i = 0; i < shown; ++i) aFQMatches.Add(BuildFQName(*static_cast<ThvNode*>(matches.Get(i))));
  if (matches.Count() > shown) aFQMatches.Add(QStringLiteral("More values exist..."));
}
