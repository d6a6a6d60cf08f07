// Design notes
//
// Ownership. A TqvXmlTree owns one libxml2 document plus every node that was
// taken out of it (removed children, replaced roots, elements created but
// never attached): libxml2 frees a node only with the tree it hangs in, so
// those "loose" nodes are freed with the tree, never earlier, and a handle
// to a removed node stays valid. Node handles share their tree; a
// TqvXmlDocState (the document object) points at its current tree, which a
// load replaces. The document node itself is resolved through the document
// state, so it follows loads as the document object does.
//
// Invariants:
//   1. A node handle's node belongs to the handle's tree (same xmlDoc).
//   2. Nodes are linked and unlinked only by LinkChild / Unlink below, never
//      by libxml2 calls that merge or free nodes (xmlAddChild merges text).
//      The one exception is LoadXMLStreamed's parse, which frees each
//      streamed element before the tree has any handle.
//   3. Every parse goes through ParseSafely (qvXmlDomLoad.cpp, whose top
//      lists what a parse refuses): no network, no DTD loading, no entity
//      substitution; a DOCTYPE, an XInclude element, an element nested
//      deeper than kMaxDepth or an undeclared entity fails the parse, and a
//      failed parse gives no document at all. The process-wide
//      external-entity loader refuses every load made while one of our
//      parses or transforms runs, and every load from inside a document
//      being parsed.
//   4. Stylesheets run with every file, folder and network access refused;
//      a refused access fails the transform (qvXmlDomXslt.cpp).
//
// The unit's files, one job each, are listed in qvXmlDomInternal.h.

#include "qvXmlDom.h"

#include "qvXmlDomInternal.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <libxml/tree.h>

using namespace qvxmldom;

namespace {

bool CanHoldChildren(xmlNodePtr aNode) {
  return aNode->type == XML_ELEMENT_NODE || IsDocumentNode(aNode) ||
         aNode->type == XML_DOCUMENT_FRAG_NODE;
}

bool HasElementChild(xmlNodePtr aNode) {
  for (xmlNodePtr child = aNode->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
}

}  // namespace

namespace qvxmldom {

bool IsDocumentNode(xmlNodePtr aNode) {
  return aNode->type == XML_DOCUMENT_NODE || aNode->type == XML_HTML_DOCUMENT_NODE;
}


// Takes a child out of the tree; it stays allocated until the tree goes.
void Unlink(TqvXmlTree& aTree, xmlNodePtr aNode) {
  xmlUnlinkNode(aNode);
  aTree.loose.push_back(aNode);
}

// Links aChild (not in any tree) into aParent before aBefore, or last.
void LinkChild(xmlNodePtr aParent, xmlNodePtr aChild, xmlNodePtr aBefore) {
  aChild->parent = aParent;
  if (aBefore) {
    aChild->next = aBefore;
    aChild->prev = aBefore->prev;
    if (aBefore->prev)
      aBefore->prev->next = aChild;
    else
      aParent->children = aChild;
    aBefore->prev = aChild;
  } else {
    aChild->prev = aParent->last;
    aChild->next = nullptr;
    if (aParent->last)
      aParent->last->next = aChild;
    else
      aParent->children = aChild;
    aParent->last = aChild;
  }
}


// Moves aChild under aParent (before aBefore when given), checking what the
// DOM checks.
void InsertChecked(xmlNodePtr aParent, xmlNodePtr aChild, xmlNodePtr aBefore) {
  if (aChild->doc != aParent->doc)
    throw EqvXMLDom(QStringLiteral("The node belongs to another document"));
  if (!CanHoldChildren(aParent)) throw EqvXMLDom(QStringLiteral("This node cannot have children"));
  switch (aChild->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      break;
    default:
      throw EqvXMLDom(QStringLiteral("This kind of node cannot be inserted as a child"));
  }
  if (aBefore && aBefore->parent != aParent)
    throw EqvXMLDom(QStringLiteral("The reference node is not a child of this node"));
  for (xmlNodePtr up = aParent; up; up = up->parent)
    if (up == aChild) throw EqvXMLDom(QStringLiteral("A node cannot be inserted into itself"));
  if (IsDocumentNode(aParent)) {
    if (aChild->type == XML_TEXT_NODE || aChild->type == XML_CDATA_SECTION_NODE)
      throw EqvXMLDom(QStringLiteral("Text cannot be inserted at the top level of a document"));
    if (aChild->type == XML_ELEMENT_NODE && aChild->parent != aParent && HasElementChild(aParent))
      throw EqvXMLDom(QStringLiteral("Only one top level element is allowed in an XML document"));
  }
  if (aChild == aBefore) return;
  if (aChild->parent) xmlUnlinkNode(aChild);
  LinkChild(aParent, aChild, aBefore);
}

// A new element named aName (a qualified name) in namespace aNamespace; an
// existing declaration of that namespace in scope at aScope is reused.
xmlNodePtr NewElement(TqvXmlTree& aTree, const QString& aName, const QString& aNamespace,
                      xmlNodePtr aScope) {
  const QByteArray name = aName.toUtf8();
  if (aName.isEmpty() || xmlValidateQName(X(name), 0) != 0)
    throw EqvXMLDom(QStringLiteral("\"") + aName +
                    QStringLiteral("\" is not a valid element name"));
  QByteArray prefix;
  QByteArray local = name;
  if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
    prefix = name.left(colon);
    local = name.mid(colon + 1);
  }
  if (!prefix.isEmpty() && aNamespace.isEmpty())
    throw EqvXMLDom(QStringLiteral("The prefix of \"") + aName +
                    QStringLiteral("\" needs a namespace"));
  xmlNodePtr node = xmlNewDocNode(aTree.doc, nullptr, X(local), nullptr);
  if (!node) throw EqvXMLDom(QStringLiteral("Out of memory"));
  aTree.loose.push_back(node);  // until attached
  if (!aNamespace.isEmpty()) {
    const QByteArray href = aNamespace.toUtf8();
    xmlNsPtr ns = nullptr;
    if (aScope) {
      ns = xmlSearchNsByHref(aTree.doc, aScope, X(href));
      const QByteArray found =
          ns && ns->prefix ? QByteArray(reinterpret_cast<const char*>(ns->prefix)) : QByteArray();
      if (ns && found != prefix) ns = nullptr;
    }
    if (!ns) ns = xmlNewNs(node, X(href), prefix.isEmpty() ? nullptr : X(prefix));
    xmlSetNs(node, ns);
  }
  return node;
}

QString NodeValue(xmlNodePtr aNode) {
  switch (aNode->type) {
    case XML_ATTRIBUTE_NODE:
      return Q(XmlText(xmlNodeGetContent(aNode)).get());
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return Q(aNode->content);
    default:
      return QString();
  }
}

QString TextContent(xmlNodePtr aNode) { return Q(XmlText(xmlNodeGetContent(aNode)).get()); }

// The path segments that node creation walks: split at "/" outside double
// quotes, up to the first empty one.
QStringList PathSegments(const QString& aPath) {
  QStringList segments;
  for (int k = 1;; ++k) {
    const QString segment = SafeGetnParameter(aPath, QStringLiteral("/"), k, u'"');
    if (segment.isEmpty()) break;
    segments.append(segment);
  }
  return segments;
}

[[noreturn]] void RaiseNil(const QString& aMessage) { throw EqvXMLDom(aMessage); }

// Makes aDoc (taken over; a new empty document when null) the document's
// tree.
void InstallTree(const std::shared_ptr<TqvXmlDocState>& aState, xmlDocPtr aDoc) {
  if (!aDoc) aDoc = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
  if (!aDoc) throw EqvXMLDom(QStringLiteral("Out of memory"));
  auto tree = std::make_shared<TqvXmlTree>(aDoc);
  tree->owner = aState;
  aState->tree = std::move(tree);
}

}  // namespace qvxmldom

// ---------------------------------------------------------------------------
// Handles

TqvXmlNodeHandle* TqvXmlNode::Handle() const {
  if (mDocument) return mDocument->tree ? HandleOf(reinterpret_cast<xmlNodePtr>(mDocument->tree->doc)) : nullptr;
  return mNode;
}

std::shared_ptr<TqvXmlTree> TqvXmlNode::Tree() const { return mDocument ? mDocument->tree : mTree; }

TqvXmlNode::TNodeKind TqvXmlNode::Kind() const {
  const xmlNodePtr node = XmlNodeOf(Handle());
  if (!node) return TNodeKind::Other;
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return TNodeKind::Element;
    case XML_ATTRIBUTE_NODE:
      return TNodeKind::Attribute;
    case XML_TEXT_NODE:
      return TNodeKind::Text;
    case XML_CDATA_SECTION_NODE:
      return TNodeKind::CData;
    case XML_COMMENT_NODE:
      return TNodeKind::Comment;
    case XML_PI_NODE:
      return TNodeKind::ProcessingInstruction;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return TNodeKind::Document;
    default:
      return TNodeKind::Other;
  }
}

QString TqvXmlNode::NodeName() const {
  const xmlNodePtr node = XmlNodeOf(Handle());
  if (!node) return QString();
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      const QString local = Q(node->name);
      return node->ns && node->ns->prefix ? Q(node->ns->prefix) + u':' + local : local;
    }
    case XML_TEXT_NODE:
      return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
      return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
      return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return QStringLiteral("#document");
    default:
      return Q(node->name);
  }
}

TqvXmlNode TqvXmlNode::ParentNode() const {
  const xmlNodePtr node = XmlNodeOf(Handle());
  if (!node || IsDocumentNode(node) || node->type == XML_ATTRIBUTE_NODE || !node->parent)
    return TqvXmlNode();
  return TqvXmlNode(Tree(), HandleOf(node->parent));
}

std::vector<TqvXmlNode> TqvXmlNode::ChildNodes() const {
  std::vector<TqvXmlNode> children;
  const xmlNodePtr node = XmlNodeOf(Handle());
  if (!node || node->type == XML_ATTRIBUTE_NODE) return children;
  const std::shared_ptr<TqvXmlTree> tree = Tree();
  for (xmlNodePtr child = node->children; child; child = child->next)
    children.push_back(TqvXmlNode(tree, HandleOf(child)));
  return children;
}

void TqvXmlNode::AppendChild(const TqvXmlNode& aChild) const { InsertBefore(aChild, TqvXmlNode()); }

void TqvXmlNode::InsertBefore(const TqvXmlNode& aChild, const TqvXmlNode& aReference) const {
  if (IsNil() || aChild.IsNil()) throw EqvXMLDom(QStringLiteral("InsertBefore: node = nil"));
  const std::shared_ptr<TqvXmlTree> tree = Tree();
  if (aChild.Tree() != tree)
    throw EqvXMLDom(QStringLiteral("The node belongs to another document"));
  InsertChecked(XmlNodeOf(Handle()), XmlNodeOf(aChild.Handle()), XmlNodeOf(aReference.Handle()));
}

TqvXmlNode TqvXmlDocument::AsNode() const { return mState ? TqvXmlNode(mState) : TqvXmlNode(); }

TqvXmlDocument::operator TqvXmlNode() const { return AsNode(); }

TqvXmlNode TqvXmlDocument::DocumentElement() const {
  if (!mState || !mState->tree) return TqvXmlNode();
  xmlNodePtr root = xmlDocGetRootElement(mState->tree->doc);
  return root ? TqvXmlNode(mState->tree, HandleOf(root)) : TqvXmlNode();
}

// ---------------------------------------------------------------------------
// Reading

QString TqvXmlDom::XMLNodeText(const TqvXmlNode& aNode, bool aUseNodeValue) {
  const xmlNodePtr node = XmlNodeOf(aNode.Handle());
  if (!node) return QString();
  return aUseNodeValue ? NodeValue(node) : Trim(TextContent(node));
}

QString TqvXmlDom::ElementAttribute(const TqvXmlNode& aElement, const QString& aName) {
  const xmlNodePtr node = XmlNodeOf(aElement.Handle());
  if (!node) RaiseNil(QStringLiteral("ElementAttribute( nil, ") + aName + u')');
  if (node->type != XML_ELEMENT_NODE) return QString();
  for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
    const QString local = Q(attr->name);
    const QString name = attr->ns && attr->ns->prefix ? Q(attr->ns->prefix) + u':' + local : local;
    if (name == aName) return TextContent(reinterpret_cast<xmlNodePtr>(attr));
  }
  return QString();
}

TqvXmlDocument TqvXmlDom::OwnerDocument(const TqvXmlNode& aNode) {
  if (aNode.mDocument) return TqvXmlDocument(aNode.mDocument);
  if (!aNode.mTree || !aNode.mNode) return TqvXmlDocument();
  if (auto owner = aNode.mTree->owner.lock()) return TqvXmlDocument(owner);
  // Every handle of the document object is gone: a new one is made around
  // the node's tree.
  auto state = std::make_shared<TqvXmlDocState>();
  state->tree = aNode.mTree;
  aNode.mTree->owner = state;
  return TqvXmlDocument(state);
}

// ---------------------------------------------------------------------------
// Value elements

namespace {

// aName equals the qualified name of the element (UTF-8 "prefix:local").
bool QualifiedNameIs(xmlNodePtr aNode, QStringView aName) {
  const auto* local = reinterpret_cast<const unsigned char*>(aNode->name);
  const auto* prefix = aNode->ns && aNode->ns->prefix ? reinterpret_cast<const unsigned char*>(aNode->ns->prefix) : nullptr;
  qsizetype at = 0;
  const auto matches = [&](const unsigned char* aPart) -> int {  // 1 equal so far, 0 differs, -1 not ASCII
    for (; *aPart; ++aPart, ++at) {
      if (*aPart >= 0x80) return -1;
      if (at >= aName.size() || aName[at].unicode() != *aPart) return 0;
    }
    return 1;
  };
  int result = 1;
  if (prefix) {
    result = matches(prefix);
    if (result == 1) {
      if (at >= aName.size() || aName[at] != u':') return false;
      ++at;
    }
  }
  if (result == 1) result = matches(local);
  if (result == 1) return at == aName.size();
  if (result == 0) return false;
  const QString name = Q(aNode->name);
  return (prefix ? Q(aNode->ns->prefix) + u':' + name : name) == aName;
}

}  // namespace

TqvXmlChildElements::TqvXmlChildElements(const TqvXmlNode& aElement) {
  const xmlNodePtr node = XmlNodeOf(aElement.Handle());
  if (!node || node->type == XML_ATTRIBUTE_NODE) return;
  mTree = aElement.Tree();
  for (xmlNodePtr child = node->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) mElements.push_back(HandleOf(child));
}

TqvXmlNodeHandle* TqvXmlChildElements::FindHandle(QStringView aName) const {
  for (TqvXmlNodeHandle* handle : mElements)
    if (QualifiedNameIs(XmlNodeOf(handle), aName)) return handle;
  return nullptr;
}

TqvXmlNode TqvXmlChildElements::Find(QStringView aName) const {
  TqvXmlNodeHandle* handle = FindHandle(aName);
  return handle ? TqvXmlNode(mTree, handle) : TqvXmlNode();
}

TqvXmlNode TqvXmlChildElements::At(int aIndex) const {
  return TqvXmlNode(mTree, mElements.at(static_cast<size_t>(aIndex)));
}

bool TqvXmlChildElements::NameIs(int aIndex, QStringView aName) const {
  return QualifiedNameIs(XmlNodeOf(mElements.at(static_cast<size_t>(aIndex))), aName);
}

int TqvXmlChildElements::NameIndex(int aIndex, std::initializer_list<QStringView> aNames) const {
  const xmlNodePtr node = XmlNodeOf(mElements.at(static_cast<size_t>(aIndex)));
  int index = 0;
  if (!node->ns || !node->ns->prefix) {
    // The usual unprefixed ASCII name: measured once, then held against each.
    const auto* local = reinterpret_cast<const unsigned char*>(node->name);
    qsizetype length = 0;
    while (local[length] && local[length] < 0x80) ++length;
    if (!local[length]) {
      for (const QStringView name : aNames) {
        if (name.size() == length &&
            std::equal(name.begin(), name.end(), local, [](QChar a, unsigned char b) { return a.unicode() == b; }))
          return index;
        ++index;
      }
      return -1;
    }
  }
  for (const QStringView name : aNames) {
    if (QualifiedNameIs(node, name)) return index;
    ++index;
  }
  return -1;
}

QString TqvXmlChildElements::TextAt(int aIndex) const { return TextOf(mElements.at(static_cast<size_t>(aIndex))); }

std::optional<QString> TqvXmlChildElements::Text(QStringView aName) const {
  TqvXmlNodeHandle* handle = FindHandle(aName);
  if (!handle) return std::nullopt;
  return TextOf(handle);
}

QString TqvXmlChildElements::TextOf(TqvXmlNodeHandle* aHandle) const {
  const xmlNodePtr node = XmlNodeOf(aHandle);
  const xmlNodePtr child = node->children;
  if (!child) return QString::fromUtf8("", 0);  // as the text content of an empty element
  if (child->type != XML_TEXT_NODE || child->next || !child->content)
    return TqvXmlDom::XMLNodeText(TqvXmlNode(mTree, HandleOf(node)));
  // One text node: trimmed as bytes, since every character Trim removes
  // is a single byte in UTF-8.
  const auto* text = reinterpret_cast<const char*>(child->content);
  qsizetype first = 0, last = static_cast<qsizetype>(std::strlen(text));
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return QString::fromUtf8(text + first, last - first);
}

void TqvXmlChildElements::Gather(TqvXmlNodeHandle* aElement) {
  mTree.reset();
  mElements.clear();
  for (xmlNodePtr child = aElement ? XmlNodeOf(aElement)->children : nullptr; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) mElements.push_back(HandleOf(child));
}

TqvXmlChildWriter::TqvXmlChildWriter(const TqvXmlNode& aParent) : mParent(aParent) {
  const xmlNodePtr parent = XmlNodeOf(aParent.Handle());
  if (!parent || parent->type != XML_ELEMENT_NODE) return;
  const xmlNodePtr root = xmlDocGetRootElement(parent->doc);
  mDirect = !root || !root->ns;
}

void TqvXmlChildWriter::Append(const QString& aName, const QString& aText) {
  if (!mDirect || !IsPlainName(aName)) {
    const TqvXmlNode element = TqvXmlDom::CreateUnAttachedElement(TqvXmlDom::OwnerDocument(mParent), aName);
    mParent.AppendChild(element);
    TqvXmlDom::setXMLNodeContent(element, aText);
    return;
  }
  const xmlNodePtr parent = XmlNodeOf(mParent.Handle());
  const QByteArray name = aName.toLatin1();
  const QByteArray text = aText.toUtf8();
  xmlNodePtr element = xmlNewDocNode(parent->doc, nullptr, X(name), nullptr);
  if (!element) throw EqvXMLDom(QStringLiteral("Out of memory"));
  xmlNodePtr textNode = xmlNewDocText(parent->doc, X(text));
  if (!textNode) {
    xmlFreeNode(element);
    throw EqvXMLDom(QStringLiteral("Out of memory"));
  }
  LinkChild(element, textNode, nullptr);
  LinkChild(parent, element, nullptr);
}

// ---------------------------------------------------------------------------
// Writing and structure

TqvXmlDocument TqvXmlDom::createDocument() {
  EnsureInitialised();
  auto state = std::make_shared<TqvXmlDocState>();
  InstallTree(state, nullptr);
  return TqvXmlDocument(state);
}

void TqvXmlDom::verifyRootNode(const TqvXmlDocument& aDocument, const QString& aRootName,
                               const QString& aNamespace) {
  try {
    if (aDocument.IsNil()) throw EqvXMLDom(QStringLiteral("iXMLDocument = nil"));
    TqvXmlTree& tree = *aDocument.mState->tree;
    if (xmlDocGetRootElement(tree.doc)) return;
    const xmlNodePtr docNode = reinterpret_cast<xmlNodePtr>(tree.doc);
    xmlNodePtr root = NewElement(tree, aRootName, aNamespace, nullptr);
    InsertChecked(docNode, root, nullptr);
  } catch (const std::exception& e) {
    throw EqvXMLDom(QStringLiteral("verifyRootNode"), &e);
  }
}

TqvXmlNode TqvXmlDom::addNode(const TqvXmlNode& aNode, const QString& aPath,
                              const TqvXmlNode& aReference, const QString& aNamespace) {
  if (aNode.IsNil())
    RaiseNil(QStringLiteral("addNode( iXMLNode,") + aPath + QStringLiteral(") iXMLNode = nil"));
  const std::shared_ptr<TqvXmlTree> tree = aNode.Tree();
  if (!aReference.IsNil() && aReference.Tree() != tree)
    throw EqvXMLDom(QStringLiteral("The reference node belongs to another document"));
  xmlNodePtr current = XmlNodeOf(aNode.Handle());
  xmlNodePtr before = XmlNodeOf(aReference.Handle());  // only the first level goes before it
  for (const QString& segment : PathSegments(aPath)) {
    xmlNodePtr element = NewElement(*tree, segment, aNamespace, current);
    InsertChecked(current, element, before);
    before = nullptr;
    current = element;
  }
  return current == XmlNodeOf(aNode.Handle()) ? aNode : TqvXmlNode(tree, HandleOf(current));
}

TqvXmlNode TqvXmlDom::CreateUnAttachedElement(const TqvXmlDocument& aDocument, const QString& aName,
                                              const QString& aNamespace) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("CreateUnAttachedElement iXMLDocument = nil"));
  const std::shared_ptr<TqvXmlTree> tree = aDocument.mState->tree;
  QString ns = aNamespace;
  if (ns.isEmpty()) {
    xmlNodePtr root = xmlDocGetRootElement(tree->doc);
    if (root && root->ns) ns = Q(root->ns->href);
  }
  return TqvXmlNode(tree, HandleOf(NewElement(*tree, aName, ns, nullptr)));
}

TqvXmlNode TqvXmlDom::ImportNode(const TqvXmlNode& aParent, const TqvXmlNode& aSource) {
  if (aParent.IsNil() || aSource.IsNil()) RaiseNil(QStringLiteral("ImportNode node = nil"));
  const xmlNodePtr source = XmlNodeOf(aSource.Handle());
  if (source->type != XML_ELEMENT_NODE)
    throw EqvXMLDom(QStringLiteral("ImportNode: only an element can be copied"));
  const std::shared_ptr<TqvXmlTree> tree = aParent.Tree();
  xmlNodePtr copy = xmlDocCopyNode(source, tree->doc, 1);
  if (!copy) throw EqvXMLDom(QStringLiteral("Out of memory"));
  tree->loose.push_back(copy);  // until attached
  InsertChecked(XmlNodeOf(aParent.Handle()), copy, nullptr);
  // Namespaces the source took from its ancestors are declared on the copy.
  xmlReconciliateNs(tree->doc, copy);
  return TqvXmlNode(tree, HandleOf(copy));
}

void TqvXmlDom::setXMLNodeContent(const TqvXmlNode& aNode, const QString& aText) {
  const xmlNodePtr node = XmlNodeOf(aNode.Handle());
  if (!node)
    RaiseNil(QStringLiteral("setChildText( iXMLNode,") + aText +
             QStringLiteral(") iXMLNode = nil"));
  const QByteArray text = aText.toUtf8();
  switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      TqvXmlTree& tree = *aNode.Tree();
      clearNodeList(aNode);
      xmlNodePtr textNode = xmlNewDocText(tree.doc, X(text));
      if (!textNode) throw EqvXMLDom(QStringLiteral("Out of memory"));
      LinkChild(node, textNode, nullptr);
      break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      // Raw content for these kinds: no entity parsing.
      xmlNodeSetContent(node, X(text));
      break;
    default:
      throw EqvXMLDom(QStringLiteral("The text of this node cannot be set"));
  }
}

void TqvXmlDom::setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath,
                                  const QString& aText, bool aCreate) {
  QvAssert(!aNode.IsNil(), QStringLiteral("iXMLNode=nil iPath=") + aPath);
  setXMLNodeContent(selectNode(aNode, aPath, aCreate), aText);
}

void TqvXmlDom::SetContentInteger(const TqvXmlNode& aNode, const QString& aPath, qint64 aValue,
                                  bool aCreate) {
  setXMLNodeContent(aNode, aPath, IntToStr(aValue), aCreate);
}

void TqvXmlDom::setXMLNodeContent(const TqvXmlNode& aNode, const QString& aPath, double aValue,
                                  bool aIsDateTime, bool aCreate) {
  setXMLNodeContent(
      aNode, aPath,
      aIsDateTime ? qvDateTimeToUSStr(true, aValue) : FloatToStr(aValue, DefaultFormatSettings()),
      aCreate);
}

void TqvXmlDom::SetContentBoolean(const TqvXmlNode& aNode, const QString& aPath, bool aValue,
                                  bool aCreate) {
  setXMLNodeContent(aNode, aPath, BoolToStr(aValue, true), aCreate);
}

void TqvXmlDom::SetElementAttribute(const TqvXmlNode& aElement, const QString& aName,
                                    const QString& aValue) {
  QvAssert(!aElement.IsNil(), QStringLiteral("iXMLElement=nil iAttributeName=") + aName);
  const xmlNodePtr node = XmlNodeOf(aElement.Handle());
  if (node->type != XML_ELEMENT_NODE)
    throw EqvXMLDom(QStringLiteral("SetElementAttribute: the node is not an element"));
  const QByteArray name = aName.toUtf8();
  if (aName.isEmpty() || xmlValidateQName(X(name), 0) != 0)
    throw EqvXMLDom(QStringLiteral("\"") + aName +
                    QStringLiteral("\" is not a valid attribute name"));
  // xmlSetProp stores the value as one text node; it does not parse entities.
  if (!xmlSetProp(node, X(name), X(aValue.toUtf8())))
    throw EqvXMLDom(QStringLiteral("SetElementAttribute: out of memory"));
}

void TqvXmlDom::clearNodeList(const TqvXmlNode& aNode) {
  QvAssert(!aNode.IsNil(), QStringLiteral("clearNodeList iXMLNode=nil"));
  const xmlNodePtr node = XmlNodeOf(aNode.Handle());
  TqvXmlTree& tree = *aNode.Tree();
  while (xmlNodePtr last = node->last) Unlink(tree, last);
}

void TqvXmlDom::deleteNode(const TqvXmlNode& aParent, const TqvXmlNode& aChild) {
  if (aParent.IsNil())
    RaiseNil(QStringLiteral("deleteNode( iParentNode, iNodeToDelete ) iParentNode = nil"));
  const xmlNodePtr child = XmlNodeOf(aChild.Handle());
  if (!child || child->type == XML_ATTRIBUTE_NODE || child->parent != XmlNodeOf(aParent.Handle()))
    throw EqvXMLDom(QStringLiteral("deleteNode: the node to delete is not a child of the parent"));
  Unlink(*aParent.Tree(), child);
}

QString TqvXmlDom::UnEscapeXML(const QString& aText) {
  static const std::pair<const char16_t*, QChar> kPasses[] = {
      {u"&amp;", u'&'}, {u"&#038;", u'&'}, {u"&lt;", u'<'},  {u"&#60;", u'<'},   {u"&gt;", u'>'},
      {u"&#62;", u'>'}, {u"&quot;", u'"'}, {u"&#34;", u'"'}, {u"&apos;", u'\''}, {u"&#39;", u'\''},
  };
  QString text = aText;
  for (const auto& [entity, character] : kPasses)
    text.replace(QString::fromUtf16(entity), QString(character), Qt::CaseInsensitive);
  return text;
}
