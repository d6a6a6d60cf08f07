// Selecting nodes by path: plain name paths walked directly, anything else
// through libxml2's XPath under the C numeric locale, and the select calls
// built on them.

#include "qvXmlDom.h"

#include "qvXmlDomInternal.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

using namespace qvxmldom;

// ASCII letters, digits, "_", "-" and "." after a letter or "_": an XML
// name that no XPath reads as anything but a name test.
bool qvxmldom::IsPlainName(QStringView aName) {
  // An empty name is refused before front() is read; a prefixed name such as "a:b" fails on the
  // colon and so goes to XPath.
  if (aName.isEmpty()) return false;
  const auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
  if (!letter(aName.front().unicode())) return false;
  // The loop checks the first character again, but only a later character can fail here, where a
  // digit, "-" or "." is also allowed: "Field-2.a" passes, "2Field" does not.
  for (const QChar c : aName) {
    const char16_t u = c.unicode();
    if (!letter(u) && !(u >= u'0' && u <= u'9') && u != u'-' && u != u'.') return false;
  }
  return true;
}

namespace {

// The deleters let unique_ptr free the XPath context and result on every exit, including the
// throws in EvaluateNodes.
struct XPathContextDeleter {
  void operator()(xmlXPathContextPtr aCtx) const { xmlXPathFreeContext(aCtx); }
};
struct XPathObjectDeleter {
  void operator()(xmlXPathObjectPtr aObj) const { xmlXPathFreeObject(aObj); }
};

// A path of plain element names ("Fields/Field", "/qvroot/Settings"):
// aNodes gets what XPath would select, in document order, found by walking
// children without compiling an expression (settings and definitions read
// and write thousands of such paths). An unprefixed name matches only
// elements in no namespace, as in XPath. False, with nothing added, for any
// other path.
class TSimplePath {
public:
  bool Select(xmlNodePtr aContext, const QString& aPath, bool aFirstOnly, std::vector<xmlNodePtr>& aNodes) {
    // The 512-character limit also bounds Walk's recursion: each name takes at least one character
    // plus a slash, so at most 256 levels.
    if (aPath.isEmpty() || aPath.size() > 512) return false;
    qsizetype start = 0;
    // A leading "/" starts from the document node, so "/qvroot/Settings" first looks for a
    // "qvroot" child of the document; a node with no document goes to XPath.
    if (aPath.front() == u'/') {
      aContext = reinterpret_cast<xmlNodePtr>(aContext->doc);
      if (!aContext) return false;
      start = 1;
    } else if (aContext->type != XML_ELEMENT_NODE && !IsDocumentNode(aContext)) {
      return false;
    }
    // The Latin-1 bytes are exact once IsPlainName has passed, because it admits only ASCII, so
    // each name's offsets in aPath are also its byte offsets in mText.
    mText = aPath.toLatin1();
    for (;;) {
      // A path is split at each "/": "/qvroot/Settings" gives (1, 6) and (8, 8). An empty segment,
      // as in "a//b", "a/" or "/", fails IsPlainName and goes to XPath.
      const qsizetype slash = aPath.indexOf(u'/', start);
      const qsizetype end = slash < 0 ? aPath.size() : slash;
      if (!IsPlainName(QStringView(aPath).sliced(start, end - start))) return false;
      mNames.push_back({start, end - start});
      if (slash < 0) break;
      start = slash + 1;
    }
    // The members are set only after every segment has passed, so a refused path leaves aNodes
    // untouched.
    mFirstOnly = aFirstOnly;
    mNodes = &aNodes;
    Walk(aContext, 0);
    return true;
  }

private:
  // Children are searched depth first, so matches are found in document order; true only tells the
  // callers above that the first match has been found and the walk can stop.
  bool Walk(xmlNodePtr aNode, size_t aLevel) {
    const auto [from, length] = mNames[aLevel];
    const char* name = mText.constData() + from;
    for (xmlNodePtr child = aNode->children; child; child = child->next) {
      // Any element with a namespace is skipped, including one in a default namespace, as an
      // unprefixed XPath name test does.
      if (child->type != XML_ELEMENT_NODE || child->ns) continue;
      const auto* own = reinterpret_cast<const char*>(child->name);
      // A shorter element name differs from name at its terminator, so own[length] is read only
      // when own has at least length bytes; the terminator test keeps "Fields" from matching
      // "Field".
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

// aFirstOnly only shortens the plain walk; an XPath still evaluates the whole node set.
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
  // A null result means the expression failed to compile or evaluate; the message is whatever
  // capture collected during that call.
  if (!result)
    throw EqvXMLDom(QStringLiteral("Invalid XPath \"") + aPath + QStringLiteral("\": ") +
                    capture.Text());
  // Expressions that give a number, string or boolean, such as "count(Field)", are refused rather
  // than converted.
  if (result->type != XPATH_NODESET)
    throw EqvXMLDom(QStringLiteral("The XPath \"") + aPath +
                    QStringLiteral("\" does not select nodes"));
  std::vector<xmlNodePtr> nodes;
  // nodesetval may be null for an empty set, which gives an empty vector.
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

// The trimmed text of the first match; nothing for a nil node, no match or a
// bad path.
std::optional<QString> MatchText(xmlNodePtr aContext, const QString& aPath) {
  // The catch turns a bad path, reported by EvaluateNodes as an exception, into no match.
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

QString TqvXmlDom::selectString(const TqvXmlNode& aNode, const QString& aPath,
                                const QString& aDefault, bool aUseNodeValue) {
  // Unlike MatchText, aUseNodeValue returns NodeValue untrimmed; a nil node, no match or any
  // exception gives aDefault.
  if (aNode.IsNil()) return aDefault;
  try {
    const xmlNodePtr found = FirstNode(XmlNodeOf(aNode.Handle()), aPath);
    if (!found) return aDefault;
    return aUseNodeValue ? NodeValue(found) : Trim(TextContent(found));
  } catch (const std::exception&) {
    return aDefault;
  }
}

bool TqvXmlDom::selectBoolean(const TqvXmlNode& aNode, const QString& aPath, bool aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  bool value = aDefault;
  // Text that TryStrToBool does not accept gives aDefault, as does no match.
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
  // The text is read as 64 bits so that out-of-range values are refused rather than wrapped: "-1"
  // or "4294967296" gives aDefault.
  std::int64_t value = 0;
  if (text && TryStrToInt64(*text, value) && value >= 0 && value <= 4294967295LL)
    return static_cast<quint32>(value);
  return aDefault;
}

double TqvXmlDom::selectFloat(const TqvXmlNode& aNode, const QString& aPath, double aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  double value = aDefault;
  // The C locale set in EvaluateNodes covers only the path's evaluation; the number itself is read
  // with DefaultFormatSettings.
  if (text && TryStrToFloat(*text, value, DefaultFormatSettings())) return value;
  return aDefault;
}

double TqvXmlDom::selectDateTime(const TqvXmlNode& aNode, const QString& aPath, double aDefault) {
  const std::optional<QString> text = MatchText(XmlNodeOf(aNode.Handle()), aPath);
  if (!text) return aDefault;
  try {
    // Any std::exception from the conversion gives aDefault.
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

  // A leading "/qvroot/", or else one "/", is stripped so that the elements are created below
  // aNode: "/qvroot/A/B" becomes "A/B".
  QString path = aPath;
  if (path.startsWith(QStringLiteral("/qvroot/")))
    path = path.mid(8);
  else if (path.startsWith(u'/'))
    path = path.mid(1);

  xmlNodePtr current = context;
  QString accumulated;
  // Each growing prefix ("A", then "A/B") is looked up from context. A found element becomes the
  // parent of the next segment; a missing one is created under current and takes its place.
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
  // The path is looked up again rather than current being returned, so a nil node comes back if
  // the created chain does not match the path.
  xmlNodePtr found = FirstNode(context, path);
  return found ? TqvXmlNode(tree, HandleOf(found)) : TqvXmlNode();
}

TqvXmlNodeList TqvXmlDom::selectNodes(const TqvXmlNode& aNode, const QString& aPath) {
  QvAssert(!aNode.IsNil(), QStringLiteral("selectNodes( iXMLNode = nil,") + aPath + u')');
  const std::shared_ptr<TqvXmlTree> tree = aNode.Tree();
  TqvXmlNodeList list;
  // Unlike the typed readers above, this call lets errors from EvaluateNodes propagate to the
  // caller.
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
    // Only EqvXMLDom becomes nullopt, so the caller can tell a bad path from an empty selection;
    // an empty aParentPath uses aPath alone.
    return selectNodes(aNode, aParentPath.isEmpty() ? aPath : aParentPath + u'/' + aPath);
  } catch (const EqvXMLDom&) {
    return std::nullopt;
  }
}
