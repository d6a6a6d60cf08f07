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
//   3. Every parse goes through ParseSafely: no network, no DTD loading, no
//      entity substitution; a DOCTYPE, an XInclude element, an element
//      nested deeper than kMaxDepth or an undeclared entity fails the
//      parse, and a failed parse gives no document at all. The
//      process-wide external-entity loader refuses every load made while
//      one of our parses or transforms runs, and every load from
//      inside a document being parsed.
//   4. Stylesheets run with every file, folder and network access refused;
//      a refused access fails the transform.

#include "qvXmlDom.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvXsltModule.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Encoding.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/LoadableModule.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StrUtils.h>

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <dlfcn.h>
#include <locale.h>

// ---------------------------------------------------------------------------
// Trees and documents

struct TqvXmlTree {
  explicit TqvXmlTree(xmlDocPtr aDoc) : doc(aDoc) {}
  TqvXmlTree(const TqvXmlTree&) = delete;
  TqvXmlTree& operator=(const TqvXmlTree&) = delete;
  ~TqvXmlTree() {
    // Only nodes still without a parent are roots of loose subtrees; a loose
    // node attached again is freed with whatever holds it now. Gather before
    // freeing, since freeing one subtree may free another listed node.
    std::sort(loose.begin(), loose.end());
    loose.erase(std::unique(loose.begin(), loose.end()), loose.end());
    std::vector<xmlNodePtr> roots;
    for (xmlNodePtr node : loose)
      if (node->parent == nullptr) roots.push_back(node);
    for (xmlNodePtr node : roots) xmlFreeNode(node);
    xmlFreeDoc(doc);
  }

  xmlDocPtr doc;
  std::vector<xmlNodePtr> loose;
  std::weak_ptr<TqvXmlDocState> owner;  // the document object it was loaded into
};

struct TqvXmlDocState {
  std::shared_ptr<TqvXmlTree> tree;
};

namespace {

// A node handle holds the parser's node pointer under a type of our own.
TqvXmlNodeHandle* HandleOf(xmlNodePtr aNode) { return reinterpret_cast<TqvXmlNodeHandle*>(aNode); }
xmlNodePtr XmlNodeOf(TqvXmlNodeHandle* aHandle) { return reinterpret_cast<xmlNodePtr>(aHandle); }

// ---- small helpers --------------------------------------------------------

const xmlChar* X(const QByteArray& aUtf8) {
  return reinterpret_cast<const xmlChar*>(aUtf8.constData());
}

QString Q(const xmlChar* aText) {
  return aText ? QString::fromUtf8(reinterpret_cast<const char*>(aText)) : QString();
}

struct XmlFreeDeleter {
  void operator()(xmlChar* aText) const { xmlFree(aText); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFreeDeleter>;

struct DocDeleter {
  void operator()(xmlDocPtr aDoc) const { xmlFreeDoc(aDoc); }
};
using RawDoc = std::unique_ptr<xmlDoc, DocDeleter>;

struct ParserCtxtDeleter {
  void operator()(xmlParserCtxtPtr aCtxt) const { xmlFreeParserCtxt(aCtxt); }
};
struct XPathContextDeleter {
  void operator()(xmlXPathContextPtr aCtx) const { xmlXPathFreeContext(aCtx); }
};
struct XPathObjectDeleter {
  void operator()(xmlXPathObjectPtr aObj) const { xmlXPathFreeObject(aObj); }
};
struct BufferDeleter {
  void operator()(xmlBufferPtr aBuffer) const { xmlBufferFree(aBuffer); }
};

QString FileQuoted(const QString& aText) { return u'"' + aText + u'"'; }

// ---- messages of libxml2 and libxslt ---------------------------------------

// Messages that libxml2 and libxslt report outside any context we own go to
// the collector of the calling thread (or nowhere), never to stderr.
thread_local QString* tMessageCollector = nullptr;

void CollectGenericMessage(void*, const char* aFormat, ...) {
  if (!tMessageCollector) return;
  va_list args;
  va_start(args, aFormat);
  xsltmodule::AppendFormatted(*tMessageCollector, aFormat, args);
  va_end(args);
}

// Collects this thread's stray messages while it lives.
class MessageCapture {
public:
  MessageCapture() : mPrevious(tMessageCollector) {
    tMessageCollector = &mMessages;
    mPreviousHandler = xmlGenericError;
    mPreviousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, CollectGenericMessage);
  }
  ~MessageCapture() {
    xmlSetGenericErrorFunc(mPreviousContext, mPreviousHandler);
    tMessageCollector = mPrevious;
  }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;

  // The distinct message lines, on one line.
  QString Text() const {
    QStringList lines;
    for (const QString& line : mMessages.split(u'\n')) {
      const QString text = line.simplified();
      if (!text.isEmpty() && !lines.contains(text)) lines.append(text);
    }
    return lines.join(u' ');
  }

private:
  QString mMessages;
  QString* mPrevious;
  xmlGenericErrorFunc mPreviousHandler;
  void* mPreviousContext;
};

// ---- numbers -------------------------------------------------------------------

// Runs the calling thread under the C locale while it lives. libxml2 and
// libxslt write the numbers that XPath and XSLT turn into text with the C
// library's printf, which follows LC_NUMERIC: under de_DE string(1234.5)
// would be "1234,5". With this around their calls, the fixed form no longer
// depends on a program's main setting the numeric locale back to C, and
// every thread and tool gets it. (The whole C locale, one object shared by
// all threads, rather than the thread's own with its numeric part replaced:
// nothing else of the locale matters inside those calls, and glibc's
// newlocale allocates, and with LOCPATH set leaks, on every call.)
class CLocaleScope {
public:
  CLocaleScope() {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale) mPrevious = uselocale(cLocale);
  }
  ~CLocaleScope() {
    if (mPrevious) uselocale(mPrevious);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
  locale_t mPrevious = static_cast<locale_t>(0);
};

// ---- hardening --------------------------------------------------------------

thread_local int tSafeDepth = 0;

// Marks the calling thread as running one of our parses or transforms.
class SafeScope {
public:
  SafeScope() { ++tSafeDepth; }
  ~SafeScope() { --tSafeDepth; }
  SafeScope(const SafeScope&) = delete;
  SafeScope& operator=(const SafeScope&) = delete;
};

xmlParserInputPtr RefusingEntityLoader(const char* aUrl, const char* aId, xmlParserCtxtPtr aCtxt) {
  // Our documents never need an outside resource. Other code of the process
  // may still open a top-level document by name, but never over the network
  // and never an external subset or entity from inside a document.
  if (tSafeDepth > 0 || (aCtxt && aCtxt->inputNr > 0)) return nullptr;
  return xmlNoNetExternalEntityLoader(aUrl, aId, aCtxt);
}

void EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefusingEntityLoader);
  });
}

// The XSLT module, loaded by the first transform and kept (libxslt keeps
// process-wide state). A failed load raises EqvXMLDom with the reason and
// is tried again by the next transform.
const xsltmodule::TInterface& XsltModule() {
  static std::mutex mutex;
  static const xsltmodule::TInterface* loaded = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (loaded) return *loaded;
  const QString path = rtl::ModuleFilePath(xsltmodule::kFileName, "QVPRISM_XSLT_MODULE");
  const auto opening = rtl::OpenModule<xsltmodule::TInterface>(path, RTLD_NOW | RTLD_LOCAL, xsltmodule::kEntryPoint,
                                                               xsltmodule::kInterfaceVersion);
  if (!opening.Interface)
    throw EqvXMLDom(QStringLiteral("XSLTransform: ") +
                    rtl::ModuleFaultText(opening.Fault, path, QStringLiteral("XSLT module"), opening.Reason));
  loaded = opening.Interface;
  return *loaded;
}

// ---- parsing -----------------------------------------------------------------

struct ParseError {
  QString reason;
  int line = 0;
  int column = 0;
  QString sourceText;
};

// What a hardened parse notes beside libxml2's own state (the context's
// _private): a refused entity declaration, and the first error. libxml2
// keeps only its last error, which is often a consequence of the first: a
// byte that is not UTF-8 in a tag name reads as a tag mismatch further on,
// or the parse ends as "Premature end of data" at the end of the file.
struct ParseWatch {
  bool refused = false;
  QString refusal;  // why the parse was stopped
  int line = 0;
  int column = 0;
  bool failed = false;
  QString firstReason;
  int firstLine = 0;
  int firstColumn = 0;
};

// Stops the parse at the current place with aReason.
void Refuse(void* aCtx, const QString& aReason) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
  if (auto refusal = static_cast<ParseWatch*>(ctxt->_private); refusal && !refusal->refused) {
    refusal->refused = true;
    refusal->refusal = aReason;
    if (ctxt->input) {
      refusal->line = ctxt->input->line;
      refusal->column = ctxt->input->col;
    }
  }
  xmlStopParser(ctxt);
}

const QString& DocumentTypeRefusal() {
  static const QString reason = QStringLiteral("A document type declaration (DOCTYPE) is not accepted");
  return reason;
}

// A DOCTYPE is refused as soon as its name is read, before anything it
// declares or names is parsed: none of the suite's documents has one, and
// with no DTD ever loaded its only effects would be entities (text that
// grows without limit, or an undeclared one that reads as nothing).
void RefuseDocumentType(void* aCtx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

void RefuseEntityDecl(void* aCtx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

void RefuseUnparsedEntityDecl(void* aCtx, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*) {
  Refuse(aCtx, DocumentTypeRefusal());
}

// The start of each element, checked before the tree grows: the
// depth past which a document is refused rather than built (libxml2 itself
// has no limit under XML_PARSE_HUGE, and code walking a tree recursively
// would run out of stack long before 100,000 levels).
void StartElementWithinDepth(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix,
                             const xmlChar* aURI, int aNbNamespaces, const xmlChar** aNamespaces,
                             int aNbAttributes, int aNbDefaulted, const xmlChar** aAttributes) {
  auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
  // nameNr counts the elements open around this one.
  if (ctxt->nameNr >= TqvXmlDom::kMaxDepth) {
    Refuse(aCtx, QStringLiteral("Elements are nested deeper than %1 levels").arg(TqvXmlDom::kMaxDepth));
    return;
  }
  // Includes are never resolved; one kept as a plain element would stand
  // for content the document does not hold.
  if (aURI && (xmlStrEqual(aURI, BAD_CAST "http://www.w3.org/2001/XInclude") ||
               xmlStrEqual(aURI, BAD_CAST "http://www.w3.org/2003/XInclude"))) {
    Refuse(aCtx, QStringLiteral("XInclude is not accepted"));
    return;
  }
  xmlSAX2StartElementNs(aCtx, aLocalName, aPrefix, aURI, aNbNamespaces, aNamespaces, aNbAttributes,
                        aNbDefaulted, aAttributes);
}

// The structured error handler of a hardened parse: keeps the first error
// (warnings do not count, but for an undeclared entity, which would read as
// no text at all).
void NoteFirstError(void*, xmlErrorPtr aError) {
  if (!aError || !aError->ctxt) return;
  if (aError->level < XML_ERR_ERROR && aError->code != XML_WAR_UNDECLARED_ENTITY) return;
  auto watch = static_cast<ParseWatch*>(static_cast<xmlParserCtxtPtr>(aError->ctxt)->_private);
  if (!watch || watch->failed) return;
  watch->failed = true;
  watch->firstReason = aError->message ? QString::fromUtf8(aError->message).trimmed() : QString();
  watch->firstLine = aError->line;
  watch->firstColumn = aError->int2;
}

// What an error message quotes of the input: line aLine (1-based) whole
// when it is short, else about kExcerptChars characters around aColumn with
// "..." where it was cut. A document on a few long lines (generated files,
// deep nesting) must not put a whole line of many kilobytes into a message.
constexpr int kExcerptChars = 80;

QString SourceExcerpt(const QByteArray& aBytes, int aLine, int aColumn) {
  if (aLine < 1) return QString();
  qsizetype start = 0;
  for (int line = 1; line < aLine; ++line) {
    start = aBytes.indexOf('\n', start);
    if (start < 0) return QString();
    ++start;
  }
  qsizetype end = aBytes.indexOf('\n', start);
  if (end < 0) end = aBytes.size();
  QByteArray bytes = aBytes.mid(start, end - start);
  if (bytes.endsWith('\r')) bytes.chop(1);
  const QString line = QString::fromUtf8(bytes);
  if (line.size() <= kExcerptChars) return TqvXmlDom::EscapeControlChars(line, false);
  const qsizetype at = std::clamp<qsizetype>(aColumn - 1, 0, line.size());
  const qsizetype from = std::max<qsizetype>(0, std::min(at - kExcerptChars / 2, line.size() - kExcerptChars));
  const qsizetype to = std::min(line.size(), from + kExcerptChars);
  return (from > 0 ? QStringLiteral("...") : QString()) + TqvXmlDom::EscapeControlChars(line.mid(from, to - from), false) +
         (to < line.size() ? QStringLiteral("...") : QString());
}

// Applies the hardening rules to a new parser context (invariant 3).
// aIgnoreEncoding reads the bytes as UTF-8 whatever the declaration says
// (for text that came from a QString); aDropBlanks drops whitespace-only
// text between elements. aWatch, which must outlive the parse, is where a
// refused entity declaration and the first error are noted (the context's
// _private).
//
// XML_PARSE_HUGE lifts libxml2's cap of 10,000,000 characters on one text
// node, past which it cuts the text short and still calls the document
// well-formed. The server sends a county's whole street list as one text
// field, which passes the cap at about 170,000 streets. What the cap guards
// against (text multiplied by entities) is refused here in any case.
void Harden(xmlParserCtxtPtr aCtxt, bool aIgnoreEncoding, bool aDropBlanks, ParseWatch& aWatch) {
  int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
  if (aDropBlanks) options |= XML_PARSE_NOBLANKS;
  if (aIgnoreEncoding) options |= XML_PARSE_IGNORE_ENC;
  xmlCtxtUseOptions(aCtxt, options);
  aCtxt->replaceEntities = 0;
  aCtxt->loadsubset = 0;
  aCtxt->validate = 0;
  aCtxt->sax->internalSubset = RefuseDocumentType;
  aCtxt->sax->entityDecl = RefuseEntityDecl;
  aCtxt->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
  aCtxt->sax->startElementNs = StartElementWithinDepth;
  aCtxt->sax->serror = NoteFirstError;
  aCtxt->_private = &aWatch;
}

// Runs a hardened parse: the document when it is well-formed, else nothing,
// with the reason and its position in aError.
RawDoc RunHardened(xmlParserCtxtPtr aCtxt, const ParseWatch& aWatch, ParseError& aError) {
  {
    SafeScope scope;
    MessageCapture capture;
    xmlParseDocument(aCtxt);
  }
  RawDoc doc(aCtxt->myDoc);
  aCtxt->myDoc = nullptr;

  if (aWatch.refused) {
    aError.reason = aWatch.refusal;
    aError.line = aWatch.line;
    aError.column = aWatch.column;
  } else if (!doc || !aCtxt->wellFormed || !aCtxt->nsWellFormed || aWatch.failed) {
    if (aWatch.failed && !aWatch.firstReason.isEmpty()) {
      aError.reason = aWatch.firstReason;
      aError.line = aWatch.firstLine;
      aError.column = aWatch.firstColumn;
    } else {
      const xmlError& error = aCtxt->lastError;
      aError.reason = error.message ? QString::fromUtf8(error.message).trimmed()
                                    : QStringLiteral("The document is not well-formed");
      aError.line = error.line;
      aError.column = error.int2;
    }
  } else {
    return doc;
  }
  return {};
}

// The failure of an empty document, before any parse.
void EmptyDocumentError(ParseError& aError) {
  aError.reason = QStringLiteral("The document is empty");
  aError.line = 1;
  aError.column = 1;
}

// Parses aBytes under the hardening rules (see Harden for the flags).
RawDoc ParseSafely(const QByteArray& aBytes, bool aIgnoreEncoding, bool aDropBlanks,
                   ParseError& aError) {
  EnsureInitialised();
  aError = ParseError();
  if (aBytes.isEmpty()) {
    EmptyDocumentError(aError);
    return {};
  }
  if (aBytes.size() > INT_MAX) {
    aError.reason = QStringLiteral("The document is too large");
    return {};
  }
  std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(
      xmlCreateMemoryParserCtxt(aBytes.constData(), static_cast<int>(aBytes.size())));
  if (!ctxt) {
    aError.reason = QStringLiteral("Out of memory");
    return {};
  }
  ParseWatch refusal;
  Harden(ctxt.get(), aIgnoreEncoding, aDropBlanks, refusal);
  RawDoc doc = RunHardened(ctxt.get(), refusal, aError);
  if (!doc) aError.sourceText = SourceExcerpt(aBytes, aError.line, aError.column);
  return doc;
}

// LoadXML's failure for aXML; the place follows the reason, as Load gives
// it, when the parser named one.
[[noreturn]] void RaiseLoadXML(const QString& aXML, const ParseError& aError) {
  const QString place =
      aError.line > 0 ? QStringLiteral(" (%1 @ %2)").arg(aError.line).arg(aError.column) : QString();
  throw EqvXMLDom(QStringLiteral("LoadXML( iXMLDocument, \"") + TqvXmlDom::EscapeControlChars(aXML.left(30), false) +
                  QStringLiteral("...\"): ") + aError.reason + place);
}

// Parses text the way LoadXML does, raising its error.
RawDoc ParseText(const QString& aXML) {
  ParseError error;
  RawDoc doc = ParseSafely(aXML.toUtf8(), true, true, error);
  if (!doc) RaiseLoadXML(aXML, error);
  return doc;
}

// ---- tree surgery --------------------------------------------------------------

bool IsDocumentNode(xmlNodePtr aNode) {
  return aNode->type == XML_DOCUMENT_NODE || aNode->type == XML_HTML_DOCUMENT_NODE;
}

bool CanHoldChildren(xmlNodePtr aNode) {
  return aNode->type == XML_ELEMENT_NODE || IsDocumentNode(aNode) ||
         aNode->type == XML_DOCUMENT_FRAG_NODE;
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

bool HasElementChild(xmlNodePtr aNode) {
  for (xmlNodePtr child = aNode->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE) return true;
  return false;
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

// ---- XPath -----------------------------------------------------------------------

// ASCII letters, digits, "_", "-" and "." after a letter or "_": an XML
// name that no XPath reads as anything but a name test.
bool IsPlainName(QStringView aName) {
  if (aName.isEmpty()) return false;
  const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
  if (!letter(aName.front().unicode())) return false;
  for (const QChar c : aName) {
    const char16_t u = c.unicode();
    if (!letter(u) && !(u >= u'0' && u <= u'9') && u != u'-' && u != u'.') return false;
  }
  return true;
}

// A path of plain element names ("Fields/Field", "/qvroot/Settings"):
// aNodes gets what XPath would select, in document order, found by walking
// children without compiling an expression (settings and definitions read
// and write thousands of such paths). An unprefixed name matches only
// elements in no namespace, as in XPath. False, with nothing added, for any
// other path.
class TSimplePath {
public:
  bool Select(xmlNodePtr aContext, const QString& aPath, bool aFirstOnly, std::vector<xmlNodePtr>& aNodes) {
    if (aPath.isEmpty() || aPath.size() > 512) return false;
    qsizetype start = 0;
    if (aPath.front() == u'/') {
      aContext = reinterpret_cast<xmlNodePtr>(aContext->doc);
      if (!aContext) return false;
      start = 1;
    } else if (aContext->type != XML_ELEMENT_NODE && !IsDocumentNode(aContext)) {
      return false;
    }
    mText = aPath.toLatin1();
    for (;;) {
      const qsizetype slash = aPath.indexOf(u'/', start);
      const qsizetype end = slash < 0 ? aPath.size() : slash;
      if (!IsPlainName(QStringView(aPath).sliced(start, end - start))) return false;
      mNames.push_back({start, end - start});
      if (slash < 0) break;
      start = slash + 1;
    }
    mFirstOnly = aFirstOnly;
    mNodes = &aNodes;
    Walk(aContext, 0);
    return true;
  }

private:
  bool Walk(xmlNodePtr aNode, size_t aLevel) {
    const auto [from, length] = mNames[aLevel];
    const char* name = mText.constData() + from;
    for (xmlNodePtr child = aNode->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE || child->ns) continue;
      const auto* own = reinterpret_cast<const char*>(child->name);
      if (std::strncmp(own, name, static_cast<size_t>(length)) != 0 || own[length] != '\0') continue;
      if (aLevel + 1 < mNames.size()) {
        if (Walk(child, aLevel + 1)) return true;
      } else {
        mNodes->push_back(child);
        if (mFirstOnly) return true;
      }
    }
    return false;
  }

  QByteArray mText;
  std::vector<std::pair<qsizetype, qsizetype>> mNames;  // start and length in mText
  bool mFirstOnly = false;
  std::vector<xmlNodePtr>* mNodes = nullptr;
};

std::vector<xmlNodePtr> EvaluateNodes(xmlNodePtr aContext, const QString& aPath, bool aFirstOnly = false) {
  EnsureInitialised();
  if (std::vector<xmlNodePtr> nodes; TSimplePath().Select(aContext, aPath, aFirstOnly, nodes)) return nodes;
  std::unique_ptr<xmlXPathContext, XPathContextDeleter> ctx(xmlXPathNewContext(aContext->doc));
  if (!ctx) throw EqvXMLDom(QStringLiteral("Out of memory"));
  ctx->node = aContext;
  const QByteArray path = aPath.toUtf8();
  MessageCapture capture;  // XPath reports its errors as loose messages
  std::unique_ptr<xmlXPathObject, XPathObjectDeleter> result;
  {
    const CLocaleScope numbers;  // string(number(.)) inside a predicate
    result.reset(xmlXPathEvalExpression(X(path), ctx.get()));
  }
  if (!result)
    throw EqvXMLDom(QStringLiteral("Invalid XPath \"") + aPath + QStringLiteral("\": ") +
                    capture.Text());
  if (result->type != XPATH_NODESET)
    throw EqvXMLDom(QStringLiteral("The XPath \"") + aPath +
                    QStringLiteral("\" does not select nodes"));
  std::vector<xmlNodePtr> nodes;
  if (xmlNodeSetPtr set = result->nodesetval) {
    nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Namespace nodes are copies that die with the result.
      if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(set->nodeTab[i]);
    }
  }
  return nodes;
}

xmlNodePtr FirstNode(xmlNodePtr aContext, const QString& aPath) {
  const std::vector<xmlNodePtr> nodes = EvaluateNodes(aContext, aPath, true);
  return nodes.empty() ? nullptr : nodes.front();
}

// ---- serialising -------------------------------------------------------------------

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

// ---- text ----------------------------------------------------------------------------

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

// ---- files -----------------------------------------------------------------------------

// aBytes in MiB for a message, rounded up ("16 MiB").
QString MebibytesText(qint64 aBytes) {
  return QStringLiteral("%1 MiB").arg((aBytes + (qint64(1) << 20) - 1) >> 20);
}

// The whole file; one larger than aMaxBytes (when given) is refused by its
// size before it is read, and again when it grew past it while read.
QByteArray ReadWholeFile(const QString& aFileName, qint64 aMaxBytes = -1) {
  QFile file(aFileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EqvXMLDom(QStringLiteral("Cannot open ") + FileQuoted(aFileName) + QStringLiteral(": ") +
                    file.errorString());
  const auto tooLarge = [aMaxBytes] {
    return EqvXMLDom(QStringLiteral("The file is larger than ") + MebibytesText(aMaxBytes) +
                     QStringLiteral(", more than a file of its kind ever holds"));
  };
  if (aMaxBytes >= 0 && file.size() > aMaxBytes) throw tooLarge();
  // Read a piece at a time into room for the size the file has now: the
  // file may grow meanwhile (or be a device), and room for the limit would
  // cost the limit's memory whatever the file's size.
  QByteArray bytes;
  if (!file.isSequential()) bytes.reserve(file.size());
  char piece[65536];
  for (;;) {
    const qint64 count = file.read(piece, sizeof piece);
    if (count <= 0) break;
    bytes.append(piece, static_cast<qsizetype>(count));
    if (aMaxBytes >= 0 && bytes.size() > aMaxBytes) throw tooLarge();
  }
  if (file.error() != QFileDevice::NoError)
    throw EqvXMLDom(QStringLiteral("Cannot read ") + FileQuoted(aFileName) + QStringLiteral(": ") +
                    file.errorString());
  return bytes;
}

constexpr qsizetype kDeclarationWindow = 200;

// The declaration's place in the first 200 bytes, as XmlDeclarationPosition.
bool DeclarationPosition(const QByteArray& aBytes, qint64& aStart, qint64& aEnd) {
  aStart = -1;
  aEnd = -1;
  const QByteArray window = aBytes.left(kDeclarationWindow);
  const qsizetype start = window.indexOf("<?xml");
  if (start < 0) return false;
  aStart = start;
  const qsizetype close = window.indexOf("?>", start);
  if (close < 0) return false;
  aEnd = close + 2;
  return true;
}

// The bytes with their declaration replaced (the whole of ForceXMLDeclaration
// but the files).
QByteArray ReplaceDeclaration(const QByteArray& aBytes, const QString& aDeclaration) {
  if (DetectEncodingFromBOM(aBytes).has_value())
    throw EqvXMLDom(QStringLiteral("Can not change declaration. File has BOM"));
  qint64 start = -1;
  qint64 end = -1;
  DeclarationPosition(aBytes, start, end);
  return aDeclaration.toUtf8() + aBytes.mid(end >= 0 ? end : 0);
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

}  // namespace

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

QString TqvXmlDom::selectString(const TqvXmlNode& aNode, const QString& aPath,
                                const QString& aDefault, bool aUseNodeValue) {
  if (aNode.IsNil()) return aDefault;
  try {
    const xmlNodePtr found = FirstNode(XmlNodeOf(aNode.Handle()), aPath);
    if (!found) return aDefault;
    return aUseNodeValue ? NodeValue(found) : Trim(TextContent(found));
  } catch (const std::exception&) {
    return aDefault;
  }
}

namespace {

// The trimmed text of the first match; nothing for a nil node, no match or a
// bad path.
std::optional<QString> MatchText(xmlNodePtr aContext, const QString& aPath) {
  if (!aContext) return std::nullopt;
  try {
    const xmlNodePtr found = FirstNode(aContext, aPath);
    if (!found) return std::nullopt;
    return Trim(TextContent(found));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool TqvXmlDom::selectBoolean(const TqvXmlNode& aNode, const QString& aPath, bool aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  bool value = aDefault;
  if (text && TryStrToBool(*text, value)) return value;
  return aDefault;
}

int TqvXmlDom::selectInteger(const TqvXmlNode& aNode, const QString& aPath, int aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  int value = aDefault;
  if (text && TryStrToInt(*text, value)) return value;
  return aDefault;
}

quint32 TqvXmlDom::selectCardinal(const TqvXmlNode& aNode, const QString& aPath, quint32 aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  std::int64_t value = 0;
  if (text && TryStrToInt64(*text, value) && value >= 0 && value <= 4294967295LL)
    return static_cast<quint32>(value);
  return aDefault;
}

double TqvXmlDom::selectFloat(const TqvXmlNode& aNode, const QString& aPath, double aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  double value = aDefault;
  if (text && TryStrToFloat(*text, value, DefaultFormatSettings())) return value;
  return aDefault;
}

double TqvXmlDom::selectDateTime(const TqvXmlNode& aNode, const QString& aPath, double aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  if (!text) return aDefault;
  try {
    return qvUSStrToDateTime(*text);
  } catch (const std::exception&) {
    return aDefault;
  }
}

TqvXmlNode TqvXmlDom::selectNode(const TqvXmlNode& aNode, const QString& aPath, bool aCreate) {
  QvAssert(!aNode.IsNil(), QStringLiteral("selectNode iXMLNode=nil iPath=") + aPath);
  const std::shared_ptr<TqvXmlTree> tree = aNode.Tree();
  const xmlNodePtr context = XmlNodeOf(aNode.Handle());
  if (xmlNodePtr found = FirstNode(context, aPath)) return TqvXmlNode(tree, HandleOf(found));
  if (!aCreate) return TqvXmlNode();

  QString path = aPath;
  if (path.startsWith(QStringLiteral("/qvroot/")))
    path = path.mid(8);
  else if (path.startsWith(u'/'))
    path = path.mid(1);

  xmlNodePtr current = context;
  QString accumulated;
  for (const QString& segment : PathSegments(path)) {
    accumulated = accumulated.isEmpty() ? segment : accumulated + u'/' + segment;
    if (xmlNodePtr found = FirstNode(context, accumulated)) {
      current = found;
      continue;
    }
    xmlNodePtr element = NewElement(*tree, segment, QString(), current);
    InsertChecked(current, element, nullptr);
    current = element;
  }
  xmlNodePtr found = FirstNode(context, path);
  return found ? TqvXmlNode(tree, HandleOf(found)) : TqvXmlNode();
}

TqvXmlNodeList TqvXmlDom::selectNodes(const TqvXmlNode& aNode, const QString& aPath) {
  QvAssert(!aNode.IsNil(), QStringLiteral("selectNodes( iXMLNode = nil,") + aPath + u')');
  const std::shared_ptr<TqvXmlTree> tree = aNode.Tree();
  TqvXmlNodeList list;
  for (xmlNodePtr node : EvaluateNodes(XmlNodeOf(aNode.Handle()), aPath))
    list.push_back(TqvXmlNode(tree, HandleOf(node)));
  return list;
}

std::optional<TqvXmlNodeList> TqvXmlDom::selectNodes(const TqvXmlNode& aNode,
                                                     const QString& aParentPath,
                                                     const QString& aPath) {
  QvAssert(!aNode.IsNil(),
           QStringLiteral("selectNodes( iXMLNode = nil,") + aParentPath + u',' + aPath + u')');
  try {
    return selectNodes(aNode, aParentPath.isEmpty() ? aPath : aParentPath + u'/' + aPath);
  } catch (const EqvXMLDom&) {
    return std::nullopt;
  }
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

// True when no ancestor of aNode declares a namespace: the element then
// writes the same in place as from a copy that is a document of its own.
static bool NeedsNoInheritedNamespaces(xmlNodePtr aNode) {
  for (xmlNodePtr up = aNode->parent; up; up = up->parent)
    if (up->type == XML_ELEMENT_NODE && up->nsDef) return false;
  return true;
}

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

// ---------------------------------------------------------------------------
// Streamed loading
//
// libxml2's own handlers build the tree exactly as for LoadXML; wrappers
// around its two element callbacks follow the path and, when a streamed
// element ends, hand it over and free its content on the spot, so the
// memory of one element is reused by the next. This is the one place where
// nodes leave a tree other than through Unlink (invariant 2): the parse
// still owns the tree, no handle to it exists yet, and the reader handed
// over is emptied before the content goes.

struct TqvXmlStreamAccess {
  static void Gather(TqvXmlChildElements& aReader, xmlNodePtr aElement) { aReader.Gather(HandleOf(aElement)); }
};

namespace {

// The UTF-8 of a text, made a piece at a time as the parser reads. A piece
// never ends inside a surrogate pair, so each converts as the whole text
// would.
class TUtf8Pieces {
public:
  explicit TUtf8Pieces(QStringView aText) : mText(aText) {}

  static int Read(void* aContext, char* aBuffer, int aLength) {
    return static_cast<TUtf8Pieces*>(aContext)->ReadInto(aBuffer, aLength);
  }

private:
  static constexpr qsizetype kPieceUnits = 16384;

  int ReadInto(char* aBuffer, int aLength) {
    if (mPieceAt == mPiece.size()) {
      if (mAt == mText.size()) return 0;
      qsizetype count = std::min(kPieceUnits, mText.size() - mAt);
      if (mAt + count < mText.size() && mText[mAt + count - 1].isHighSurrogate()) --count;
      mPiece = mText.sliced(mAt, count).toUtf8();
      mAt += count;
      mPieceAt = 0;
    }
    const qsizetype length = std::min<qsizetype>(aLength, mPiece.size() - mPieceAt);
    std::memcpy(aBuffer, mPiece.constData() + mPieceAt, static_cast<size_t>(length));
    mPieceAt += length;
    return static_cast<int>(length);
  }

  QStringView mText;
  qsizetype mAt = 0;
  QByteArray mPiece;
  qsizetype mPieceAt = 0;
};

// The element's qualified name ("prefix:local", as NodeName gives it) is
// aName (UTF-8).
bool ElementNameIs(xmlNodePtr aNode, const QByteArray& aName) {
  const char* name = aName.constData();
  size_t length = static_cast<size_t>(aName.size());
  if (aNode->ns && aNode->ns->prefix) {
    const auto* prefix = reinterpret_cast<const char*>(aNode->ns->prefix);
    const size_t prefixLength = std::strlen(prefix);
    if (prefixLength >= length || std::memcmp(name, prefix, prefixLength) != 0 || name[prefixLength] != ':')
      return false;
    name += prefixLength + 1;
    length -= prefixLength + 1;
  }
  const auto* local = reinterpret_cast<const char*>(aNode->name);
  return std::strlen(local) == length && std::memcmp(local, name, length) == 0;
}

// One LoadXMLStreamed parse. Depths count from the document element (0).
// Invariants while it runs:
//   1. The open elements at depths 0..mPathDepth are the document element
//      and the first elements of the path's names, each inside the one
//      before (the path elements); mFirstMet[i] tells whether the element
//      for name i was met (once met, a later namesake is not it).
//   2. mStreamed is the open element named last on the path whose parent
//      is the last path element, or null.
//   3. mHusk is the last streamed element that ended, emptied, or null;
//      every earlier one is freed.
struct TStreamParse : ParseWatch {  // the refusal first: the hardening's _private
  TStreamParse(const QStringList& aPath, const std::function<void(const TqvXmlChildElements&)>& aElement)
      : mElement(aElement), mReader(TqvXmlNode()) {
    for (const QString& name : aPath) mPath.push_back(name.toUtf8());
    mFirstMet.assign(mPath.size(), false);
  }

  static TStreamParse& Of(void* aCtx) {
    return *static_cast<TStreamParse*>(static_cast<ParseWatch*>(static_cast<xmlParserCtxtPtr>(aCtx)->_private));
  }

  static void Start(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix, const xmlChar* aURI,
                    int aNbNamespaces, const xmlChar** aNamespaces, int aNbAttributes, int aNbDefaulted,
                    const xmlChar** aAttributes) {
    TStreamParse& parse = Of(aCtx);
    parse.mStart(aCtx, aLocalName, aPrefix, aURI, aNbNamespaces, aNamespaces, aNbAttributes, aNbDefaulted,
                 aAttributes);
    parse.Opened(static_cast<xmlParserCtxtPtr>(aCtx)->node);
  }

  static void End(void* aCtx, const xmlChar* aLocalName, const xmlChar* aPrefix, const xmlChar* aURI) {
    const auto ctxt = static_cast<xmlParserCtxtPtr>(aCtx);
    TStreamParse& parse = Of(aCtx);
    const xmlNodePtr node = ctxt->node;
    parse.mEnd(aCtx, aLocalName, aPrefix, aURI);
    if (parse.mDepth == parse.mPathDepth && parse.mDepth > 0) --parse.mPathDepth;
    --parse.mDepth;
    if (node && node == parse.mStreamed) parse.HandOver(ctxt, node);
  }

  void Opened(xmlNodePtr aNode) {
    ++mDepth;
    if (mDepth == 0 || mDepth != mPathDepth + 1 || static_cast<size_t>(mDepth) > mPath.size()) return;
    if (!aNode || aNode->type != XML_ELEMENT_NODE) return;
    const size_t level = static_cast<size_t>(mDepth) - 1;
    if (!ElementNameIs(aNode, mPath[level])) return;
    if (level + 1 == mPath.size()) {
      mStreamed = aNode;
    } else if (!mFirstMet[level]) {
      mFirstMet[level] = true;
      mPathDepth = mDepth;
    }
  }

  // The element's reader goes to the caller; then the element is emptied
  // to a husk, which stays until the next streamed element ends: libxml2
  // decides whether blank text is dropped, and appends text to a last text
  // node, by looking at the parent's last child, so the rest of the tree
  // grows as LoadXML's would.
  void HandOver(xmlParserCtxtPtr aCtxt, xmlNodePtr aNode) {
    mStreamed = nullptr;
    if (!mFailure) {
      try {
        TqvXmlStreamAccess::Gather(mReader, aNode);
        mElement(mReader);
      } catch (...) {
        mFailure = std::current_exception();
        xmlStopParser(aCtxt);
      }
      TqvXmlStreamAccess::Gather(mReader, nullptr);
    }
    xmlFreeNodeList(aNode->children);
    aNode->children = aNode->last = nullptr;
    xmlFreePropList(aNode->properties);
    aNode->properties = nullptr;
    DropHusk();
    mHusk = aNode;
  }

  // After a parse that succeeded, this leaves the document as LoadXML gives
  // it, less the streamed elements.
  void DropHusk() {
    if (!mHusk) return;
    xmlUnlinkNode(mHusk);
    xmlFreeNode(mHusk);
    mHusk = nullptr;
  }

  startElementNsSAX2Func mStart = nullptr;
  endElementNsSAX2Func mEnd = nullptr;
  const std::function<void(const TqvXmlChildElements&)>& mElement;
  std::vector<QByteArray> mPath;
  std::vector<bool> mFirstMet;
  int mDepth = -1;
  int mPathDepth = 0;
  xmlNodePtr mStreamed = nullptr;
  xmlNodePtr mHusk = nullptr;
  TqvXmlChildElements mReader;
  std::exception_ptr mFailure;
};

}  // namespace

void TqvXmlDom::LoadXMLStreamed(const TqvXmlDocument& aDocument, const QString& aXML,
                                const QStringList& aPath,
                                const std::function<void(const TqvXmlChildElements&)>& aElement) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("LoadXML iXMLDocument = nil"));
  EnsureInitialised();
  RawDoc doc;
  try {
    ParseError error;
    if (aXML.isEmpty()) {
      EmptyDocumentError(error);
      RaiseLoadXML(aXML, error);
    }
    TUtf8Pieces source(aXML);
    std::unique_ptr<xmlParserCtxt, ParserCtxtDeleter> ctxt(
        xmlCreateIOParserCtxt(nullptr, nullptr, TUtf8Pieces::Read, nullptr, &source, XML_CHAR_ENCODING_NONE));
    if (!ctxt) {
      error.reason = QStringLiteral("Out of memory");
      RaiseLoadXML(aXML, error);
    }
    TStreamParse parse(aPath, aElement);
    Harden(ctxt.get(), true, true, parse);
    parse.mStart = ctxt->sax->startElementNs;
    parse.mEnd = ctxt->sax->endElementNs;
    ctxt->sax->startElementNs = TStreamParse::Start;
    ctxt->sax->endElementNs = TStreamParse::End;
    doc = RunHardened(ctxt.get(), parse, error);
    if (parse.mFailure) std::rethrow_exception(parse.mFailure);
    if (!doc) RaiseLoadXML(aXML, error);
    parse.DropHusk();
  } catch (...) {
    InstallTree(aDocument.mState, nullptr);  // as after a failed LoadXML
    throw;
  }
  InstallTree(aDocument.mState, doc.release());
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

// ---------------------------------------------------------------------------
// Files and text

void TqvXmlDom::Save(const TqvXmlDocument& aDocument, const QString& aFileName, bool aIndent, TFileAccess aAccess) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("Save iXMLDocument = nil"));
  QByteArray bytes = EncodingPreamble(TEncoding::UTF8);
  bytes += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  bytes += Serialize(reinterpret_cast<xmlNodePtr>(aDocument.mState->tree->doc), aIndent);
  WriteFileAtomically(aFileName, bytes, aAccess);
}

void TqvXmlDom::Load(const TqvXmlDocument& aDocument, const QString& aFileName, bool aAllowBOM,
                     const QString& aForcedDeclaration, qint64 aMaxBytes) {
  try {
    if (aDocument.IsNil()) throw EqvXMLDom(QStringLiteral("iXMLDocument = nil"));
    // The file is worked on in memory: the byte-order mark and declaration
    // changes never touch the file itself.
    QByteArray bytes = ReadWholeFile(aFileName, std::min<qint64>(aMaxBytes, INT_MAX));
    if (!aAllowBOM) {
      const std::optional<TEncoding> bom = DetectEncodingFromBOM(bytes);
      if (bom && *bom != TEncoding::UTF8) throw EqvXMLDom(QStringLiteral("Failed to remove BOM"));
      if (bom) bytes.remove(0, EncodingPreamble(*bom).size());
    }
    const bool forced = !aForcedDeclaration.isEmpty();
    if (forced) {
      try {
        bytes = ReplaceDeclaration(bytes, aForcedDeclaration);
      } catch (const std::exception& e) {
        throw EqvException(QStringLiteral("ForceXMLDeclaration"), &e);
      }
    }
    ParseError error;
    RawDoc doc = ParseSafely(bytes, false, true, error);
    if (!doc) {
      // The working bytes carry no byte-order mark here unless one was
      // allowed; show them as UTF-8 either way.
      const QString prefix = forced ? QString::fromUtf8(bytes.left(8192)).left(100) : QString();
      const QString format =
          forced
              ? QStringLiteral("First 100 chars in file: \"%s\" XML.Load error: %s (%d @ %d): %s")
              : QStringLiteral("%sXML.Load error: %s (%d @ %d): %s");
      throw EqvXMLDom(
          Format(format, {prefix, error.reason, error.line, error.column, error.sourceText}));
    }
    InstallTree(aDocument.mState, doc.release());
  } catch (const std::exception& e) {
    // As after a failed parse, the document is left empty.
    if (!aDocument.IsNil()) InstallTree(aDocument.mState, nullptr);
    throw EqvXMLDom(QStringLiteral("Load( iXMLDocument, \"") + aFileName + QStringLiteral("\")"),
                    &e);
  }
}

void TqvXmlDom::LoadXML(const TqvXmlDocument& aDocument, const QString& aXML) {
  if (aDocument.IsNil()) RaiseNil(QStringLiteral("LoadXML iXMLDocument = nil"));
  RawDoc doc;
  try {
    doc = ParseText(aXML);
  } catch (...) {
    InstallTree(aDocument.mState, nullptr);  // a failed parse leaves the document empty
    throw;
  }
  InstallTree(aDocument.mState, doc.release());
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

QString TqvXmlDom::XSLTransform(const QString& aXML, const QString& aXSL) {
  RawDoc xml = ParseText(aXML);
  RawDoc xsl = ParseText(aXSL);
  const xsltmodule::TInterface& module = XsltModule();

  MessageCapture capture;
  SafeScope scope;
  const CLocaleScope numbers;
  const xsltmodule::TOutcome outcome = module.Transform(xml.get(), xsl.release(), CollectGenericMessage);
  switch (outcome.Failure) {
    case xsltmodule::TFailure::None:
      break;
    case xsltmodule::TFailure::InvalidStylesheet:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the stylesheet is not valid: ") + capture.Text());
    case xsltmodule::TFailure::OutOfMemory:
      throw EqvXMLDom(QStringLiteral("XSLTransform: out of memory"));
    case xsltmodule::TFailure::Refused:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the stylesheet may not access ") + FileQuoted(outcome.Detail));
    case xsltmodule::TFailure::Failed:
      throw EqvXMLDom(QStringLiteral("XSLTransform: ") +
                      (outcome.Detail.trimmed().isEmpty() ? capture.Text() : outcome.Detail.simplified()));
    case xsltmodule::TFailure::CannotWrite:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the result cannot be written"));
  }
  if (!outcome.Encoding.isEmpty() && outcome.Encoding.compare("UTF-8", Qt::CaseInsensitive) != 0) {
    QStringDecoder decoder(outcome.Encoding.constData());
    if (decoder.isValid()) return decoder.decode(outcome.Output);
  }
  return QString::fromUtf8(outcome.Output);
}

QString TqvXmlDom::EscapeControlChars(const QString& aText, bool aKeepLineBreaks) {
  const auto escaped = [aKeepLineBreaks](QChar aChar) {
    const char16_t u = aChar.unicode();
    if (u == u'\t' || (aKeepLineBreaks && (u == u'\n' || u == u'\r'))) return false;
    return u < 0x20 || u == 0x7F || u == 0xFFFE || u == 0xFFFF || aChar.isSurrogate();
  };
  QString text;
  qsizetype copied = 0;  // aText up to here is in text
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c.isHighSurrogate() && i + 1 < aText.size() && aText[i + 1].isLowSurrogate()) {
      ++i;  // a whole pair stays
      continue;
    }
    if (!escaped(c)) continue;
    text += QStringView(aText).mid(copied, i - copied);
    text += QStringLiteral("\\x%1").arg(c.unicode(), c.unicode() > 0xFF ? 4 : 2, 16, QLatin1Char('0'));
    copied = i + 1;
  }
  if (copied == 0) return aText;
  text += QStringView(aText).mid(copied);
  return text;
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

// ---------------------------------------------------------------------------
// Declarations of files

bool XmlDeclarationPosition(const QString& aFileName, qint64& aStart, qint64& aEnd) {
  aStart = -1;
  aEnd = -1;
  try {
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
      throw EqvXMLDom(QStringLiteral("Cannot open ") + FileQuoted(aFileName) +
                      QStringLiteral(": ") + file.errorString());
    const QByteArray window = file.read(kDeclarationWindow);
    if (file.error() != QFileDevice::NoError)
      throw EqvXMLDom(QStringLiteral("Cannot read ") + FileQuoted(aFileName) +
                      QStringLiteral(": ") + file.errorString());
    return DeclarationPosition(window, aStart, aEnd);
  } catch (const std::exception& e) {
    throw EqvXMLDom(QStringLiteral("XmlDeclarationSize"), &e);
  }
}

void ForceXMLDeclaration(const QString& aInput, const QString& aDeclaration,
                         const QString& aOutput) {
  try {
    if (aInput.compare(aOutput, Qt::CaseInsensitive) == 0)
      throw EqvXMLDom(QStringLiteral("Input and output filenames must not be the same"));
    const QByteArray bytes = ReadWholeFile(aInput);
    // The target (the input itself when no output is named) is replaced
    // atomically: a failed write leaves it as it was.
    WriteFileAtomically(aOutput.isEmpty() ? aInput : aOutput,
                        ReplaceDeclaration(bytes, aDeclaration));
  } catch (const std::exception& e) {
    throw EqvException(QStringLiteral("ForceXMLDeclaration"), &e);
  }
}
