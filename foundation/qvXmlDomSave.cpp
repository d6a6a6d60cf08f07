// Writing documents and nodes as text and files: libxml2's serialiser, and
// the checks that let a node be written once instead of written, parsed and
// written again.

#include "qvXmlDom.h"

#include "qvXmlDomInternal.h"

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Encoding.h>
#include <platform/rtl/Format.h>

#include <vector>

#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

using namespace qvxmldom;

namespace {

struct BufferDeleter {
  void operator()(xmlBufferPtr aBuffer) const { xmlBufferFree(aBuffer); }
};

QByteArray Serialize(xmlNodePtr aNode, bool aIndent) {
  EnsureInitialised();
  std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
  if (!buffer) throw EqvXMLDom(QStringLiteral("Out of memory"));
  int options = XML_SAVE_NO_DECL;
  if (aIndent) options |= XML_SAVE_FORMAT;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer.get(), "UTF-8", options);
  if (!save) throw EqvXMLDom(QStringLiteral("Out of memory"));
  if (IsDocumentNode(aNode))
    xmlSaveDoc(save, reinterpret_cast<xmlDocPtr>(aNode));
  else
    xmlSaveTree(save, aNode);
  xmlSaveClose(save);
  return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                    xmlBufferLength(buffer.get()));
}

// Writing a node once gives FormatXMLText's text when a parse of the
// written text would give back the same tree. The two checks below send
// anything else the long way (write, parse, write again), whose parse also
// reports what it refuses.
//
// PrepareSingleWrite takes empty text nodes out for the write (written
// "<a></a>", read back as "<a/>") and answers false for blank
// text under indentation (the parse drops some of it), comments, CDATA,
// processing instructions, entity references and unescaped text, names that are no XML
// names, attributes a parse takes as namespace declarations or refuses as
// duplicates, and nesting deeper than the parser accepts.
// The node after aNode in document order inside aRoot's subtree (nullptr
// after the last); aDepth follows the levels moved.
xmlNodePtr NextInSubtree(xmlNodePtr aNode, xmlNodePtr aRoot, int& aDepth) {
  if (aNode->type == XML_ELEMENT_NODE && aNode->children) {
    ++aDepth;
    return aNode->children;
  }
  while (aNode != aRoot && !aNode->next) {
    aNode = aNode->parent;
    --aDepth;
  }
  return aNode == aRoot ? nullptr : aNode->next;
}

// Empty text nodes write as "<a></a>" where a parse gives "<a/>": they are
// taken out of the tree while it is written and put back afterwards, in
// reverse order so that each one's next sibling is in place again.
class TEmptyTextSet {
public:
  TEmptyTextSet() = default;
  TEmptyTextSet(const TEmptyTextSet&) = delete;
  TEmptyTextSet& operator=(const TEmptyTextSet&) = delete;
  ~TEmptyTextSet() { Restore(); }
  void Take(xmlNodePtr aNode) {
    mTaken.push_back({aNode, aNode->parent, aNode->next});
    xmlUnlinkNode(aNode);
  }
  void Restore() {
    for (auto it = mTaken.rbegin(); it != mTaken.rend(); ++it) LinkChild(it->Parent, it->Node, it->Next);
    mTaken.clear();
  }

private:
  struct TTaken {
    xmlNodePtr Node, Parent, Next;
  };
  std::vector<TTaken> mTaken;
};

bool PrepareSingleWrite(xmlNodePtr aRoot, bool aIndent, TEmptyTextSet& aEmpty) {
  constexpr int kMaxDepth = 200;  // the parser stops at 256
  int depth = 0;
  std::vector<xmlNodePtr> empty;
  for (xmlNodePtr node = aRoot; node; node = NextInSubtree(node, aRoot, depth))
    if (node->type == XML_TEXT_NODE && (!node->content || !*node->content)) empty.push_back(node);
  for (xmlNodePtr node : empty) aEmpty.Take(node);
  const auto validName = [](const xmlChar* aName) { return aName && xmlValidateNCName(aName, 0) == 0; };
  depth = 0;
  for (xmlNodePtr node = aRoot; node; node = NextInSubtree(node, aRoot, depth)) {
    if (node->type == XML_TEXT_NODE) {
      if (node->name == xmlStringTextNoenc) return false;  // written unescaped
      if (!aIndent) continue;
      bool blank = true;
      for (const xmlChar* p = node->content; *p && blank; ++p)
        blank = *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
      if (blank) return false;
      continue;
    }
    if (node->type != XML_ELEMENT_NODE || !validName(node->name) || depth > kMaxDepth) return false;
    for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
      for (xmlNsPtr other = ns->next; other; other = other->next)
        if (xmlStrEqual(ns->prefix, other->prefix)) return false;
    for (xmlAttrPtr attr = node->properties; attr; attr = attr->next) {
      if (!validName(attr->name) || xmlStrEqual(attr->name, BAD_CAST "xmlns") ||
          (attr->ns && xmlStrEqual(attr->ns->prefix, BAD_CAST "xmlns")))
        return false;
      for (xmlNodePtr value = attr->children; value; value = value->next)
        if (value->type != XML_TEXT_NODE) return false;
      for (xmlAttrPtr other = attr->next; other; other = other->next)
        if (xmlStrEqual(attr->name, other->name) &&
            (attr->ns ? other->ns && xmlStrEqual(attr->ns->href, other->ns->href) : !other->ns))
          return false;
    }
  }
  return true;
}

// False when the written bytes hold what a parse refuses or changes: a
// control character, a raw carriage return, a character reference other
// than a tab, line feed or carriage return (so also the "&#xA;" that
// FormatXMLText replaces first), U+FFFE or U+FFFF, or more text than the
// parser takes in one node.
bool WrittenTextReadsBack(const QByteArray& aBytes) {
  constexpr qsizetype kMaxBytes = 8 * 1024 * 1024;  // the parser refuses text nodes over 10 MB
  if (aBytes.size() > kMaxBytes) return false;
  const char* data = aBytes.constData();
  const qsizetype n = aBytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 && c != '\t' && c != '\n') return false;
    if (c == '&' && i + 1 < n && data[i + 1] == '#') {
      const QByteArrayView rest(data + i, n - i);
      if (!rest.startsWith("&#9;") && !rest.startsWith("&#10;") && !rest.startsWith("&#13;")) return false;
    } else if (c == 0xEF && i + 2 < n && static_cast<unsigned char>(data[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(data[i + 2]) & 0xFE) == 0xBE) {
      return false;
    }
  }
  return true;
}

// True when no ancestor of aNode declares a namespace: the element then
// writes the same in place as from a copy that is a document of its own.
bool NeedsNoInheritedNamespaces(xmlNodePtr aNode) {
  for (xmlNodePtr up = aNode->parent; up; up = up->parent)
    if (up->type == XML_ELEMENT_NODE && up->nsDef) return false;
  return true;
}

}  // namespace

QString TqvXmlDom::NodeXML(const TqvXmlNode& aNode, bool aIndent) {
  const xmlNodePtr node = XmlNodeOf(aNode.Handle());
  if (!node) RaiseNil(QStringLiteral("XML aNode = nil"));
  if (node->type != XML_ELEMENT_NODE)
    return FormatXMLText(QString::fromUtf8(Serialize(node, false)), aIndent);
  if (NeedsNoInheritedNamespaces(node)) {
    // Written in place; the tree is as before when this returns or throws.
    QByteArray bytes;
    bool single = false;
    {
      TEmptyTextSet empty;
      single = PrepareSingleWrite(node, aIndent, empty);
      bytes = Serialize(node, single && aIndent);
    }
    if (single && WrittenTextReadsBack(bytes)) return QString::fromUtf8(bytes);
    // Without its empty text nodes the long way reads back the same tree.
    if (single && aIndent) bytes = Serialize(node, false);
    return FormatXMLText(QString::fromUtf8(bytes), aIndent);
  }
  // An element is written from a copy that is the root of its own document,
  // so the namespaces it uses from its ancestors are declared on it.
  RawDoc copy(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  xmlNodePtr root = copy ? xmlDocCopyNode(node, copy.get(), 1) : nullptr;
  if (!root) throw EqvXMLDom(QStringLiteral("NodeXML: out of memory"));
  xmlDocSetRootElement(copy.get(), root);
  const xmlNodePtr whole = reinterpret_cast<xmlNodePtr>(copy.get());
  {
    TEmptyTextSet empty;
    if (PrepareSingleWrite(root, aIndent, empty)) {
      QByteArray bytes = Serialize(whole, aIndent);
      if (WrittenTextReadsBack(bytes)) {
        if (bytes.endsWith('\n')) bytes.chop(1);
        return QString::fromUtf8(bytes);
      }
    }
  }
  return FormatXMLText(QString::fromUtf8(Serialize(whole, false)), aIndent);
}

void TqvXmlDom::Save(const TqvXmlDocument& aDocument, const QString& aFileName, bool aIndent, TFileAccess aAccess) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("Save iXMLDocument = nil"));
  QByteArray bytes = EncodingPreamble(TEncoding::UTF8);
  bytes += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  bytes += Serialize(reinterpret_cast<xmlNodePtr>(aDocument.mState->tree->doc), aIndent);
  WriteFileAtomically(aFileName, bytes, aAccess);
}

QString TqvXmlDom::FormatXMLText(const QString& aXML, bool aIndent) {
  QString text = aXML;
  text.replace(QStringLiteral("&#xA;"), QStringLiteral("\r\n"));
  ParseError error;
  RawDoc doc = ParseSafely(text.toUtf8(), true, aIndent, error);
  if (!doc)
    throw EqvXMLDom(Format(QStringLiteral("FormatXMLText: %s (%d @ %d): %s"),
                           {error.reason, error.line, error.column, error.sourceText}));
  QByteArray bytes = Serialize(reinterpret_cast<xmlNodePtr>(doc.get()), aIndent);
  if (bytes.endsWith('\n')) bytes.chop(1);
  return QString::fromUtf8(bytes);
}
