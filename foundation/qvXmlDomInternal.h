#pragma once

// What the files of the XML document unit share; included by them only.
// The unit is one job per file behind qvXmlDom.h:
//   qvXmlDom.cpp       trees, handles, structure and node values
//   qvXmlDomLoad.cpp   parsing files and text, with every refusal and limit
//   qvXmlDomSave.cpp   writing documents and nodes as text and files
//   qvXmlDomXPath.cpp  selecting nodes by path
//   qvXmlDomXslt.cpp   stylesheet transforms
// These files are compiled on their own in unity builds: the helpers below
// are used unqualified there.

#include "qvXmlDom.h"

#include <foundation/qvXsltModule.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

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

namespace qvxmldom {

// A node handle holds the parser's node pointer under a type of our own.
inline TqvXmlNodeHandle* HandleOf(xmlNodePtr aNode) { return reinterpret_cast<TqvXmlNodeHandle*>(aNode); }
inline xmlNodePtr XmlNodeOf(TqvXmlNodeHandle* aHandle) { return reinterpret_cast<xmlNodePtr>(aHandle); }

// ---- small helpers --------------------------------------------------------

inline const xmlChar* X(const QByteArray& aUtf8) {
  return reinterpret_cast<const xmlChar*>(aUtf8.constData());
}

inline QString Q(const xmlChar* aText) {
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

inline QString FileQuoted(const QString& aText) { return u'"' + aText + u'"'; }

// ---- messages of libxml2 and libxslt ---------------------------------------

// Messages that libxml2 and libxslt report outside any context we own go to
// the collector of the calling thread (or nowhere), never to stderr.
inline thread_local QString* tMessageCollector = nullptr;

inline void CollectGenericMessage(void*, const char* aFormat, ...) {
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

// ---- hardening (kept by qvXmlDomLoad.cpp) -------------------------------------

inline thread_local int tSafeDepth = 0;

// Marks the calling thread as running one of our parses or transforms.
class SafeScope {
public:
  SafeScope() { ++tSafeDepth; }
  ~SafeScope() { --tSafeDepth; }
  SafeScope(const SafeScope&) = delete;
  SafeScope& operator=(const SafeScope&) = delete;
};

// Initialises libxml2 once and puts the refusing external-entity loader in
// place; every entry point that calls libxml2 calls it first.
void EnsureInitialised();

struct ParseError {
  QString reason;
  int line = 0;
  int column = 0;
  QString sourceText;
};

// Parses aBytes under the hardening rules (see Harden): the document, or
// nothing with the reason and its place in aError. aIgnoreEncoding reads the
// bytes as UTF-8 whatever the declaration says; aDropBlanks drops
// whitespace-only text between elements.
RawDoc ParseSafely(const QByteArray& aBytes, bool aIgnoreEncoding, bool aDropBlanks, ParseError& aError);
// Parses text the way LoadXML does, raising its error.
RawDoc ParseText(const QString& aXML);

// ---- tree surgery (qvXmlDom.cpp) ---------------------------------------------

bool IsDocumentNode(xmlNodePtr aNode);
// Takes a child out of the tree; it stays allocated until the tree goes.
void Unlink(TqvXmlTree& aTree, xmlNodePtr aNode);
// Links aChild (not in any tree) into aParent before aBefore, or last.
void LinkChild(xmlNodePtr aParent, xmlNodePtr aChild, xmlNodePtr aBefore);
// Moves aChild under aParent (before aBefore when given), checking what the
// DOM checks.
void InsertChecked(xmlNodePtr aParent, xmlNodePtr aChild, xmlNodePtr aBefore);
// A new element named aName (a qualified name) in namespace aNamespace; an
// existing declaration of that namespace in scope at aScope is reused.
xmlNodePtr NewElement(TqvXmlTree& aTree, const QString& aName, const QString& aNamespace, xmlNodePtr aScope);
QString NodeValue(xmlNodePtr aNode);
QString TextContent(xmlNodePtr aNode);
// The path segments that node creation walks: split at "/" outside double
// quotes, up to the first empty one.
QStringList PathSegments(const QString& aPath);
[[noreturn]] void RaiseNil(const QString& aMessage);
// Makes aDoc (taken over; a new empty document when null) the document's
// tree.
void InstallTree(const std::shared_ptr<TqvXmlDocState>& aState, xmlDocPtr aDoc);

// ---- paths (qvXmlDomXPath.cpp) -------------------------------------------------

// ASCII letters, digits, "_", "-" and "." after a letter or "_": an XML
// name that no XPath reads as anything but a name test.
bool IsPlainName(QStringView aName);

}  // namespace qvxmldom
