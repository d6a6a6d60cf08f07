/*
 * Registers the six functions of category "UTILITY.XML". XMLTOSTRING and STRINGTOXML pass the text
 * through with only its type tag changed, and APPLYXSL hands both texts to
 * TqvXmlDom::XSLTransform. The three path functions parse the first argument into a fresh document
 * through Loaded, find a node by path from the root element, and return text from it. Text reads
 * an argument by index and drops its null flag, so those three functions treat a null argument as
 * whatever text it carries.
 */
#include "qvExprFuncs_XML.h"

#include <foundation/qvXmlDom.h>

#include <array>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_XML>;

// The null flag is discarded here; callers that must tell null from empty read the parameter
// themselves.
QString Text(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return aCall->getParameter(aIndex)->GetExprString(isNull);
}

// A new document holding the parsed text; a text that does not parse raises.
TqvXmlDocument Loaded(const QString& aXML) {
  // A new document for each call, so no parsed state is shared between calls or between
  // expressions.
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, aXML);
  return document;
}

}  // namespace

void TqvExprFuncs_XML::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_XML;
  const auto x = TqvExprType::XML;
  const std::array<Def, 6> defs = {{
      {QStringLiteral("XMLTOSTRING"), TqvExprType::Str, QStringLiteral("x"), false, Method<&T::FuncXmlToString>,
       QStringLiteral("XmlToString( aXMLValue )"),
       QStringLiteral("Returns the string representation of the specified XML content")},
      {QStringLiteral("STRINGTOXML"), x, QStringLiteral("s"), false, Method<&T::FuncStringToXml>,
       QStringLiteral("StringToXml( aString )"), QStringLiteral("Returns the XML document result of parsing aString")},
      {QStringLiteral("APPLYXSL"), x, QStringLiteral("xx"), false, Method<&T::FuncApplyXsl>,
       QStringLiteral("ApplyXsl( aXMLDocument, aXmlXsl )"),
       QStringLiteral("Returns an xml document that is the result of applying aXmlXsl stylesheet to aXMLDocument")},
      {QStringLiteral("XPATHXML"), x, QStringLiteral("xs"), false, Method<&T::FuncXPathXML>,
       QStringLiteral("XPathXML( aXMLDocument, aXPath )"),
       QStringLiteral("Returns the string value resulting from the evaluation of the XPath query")},
      {QStringLiteral("SETNODEVALUE"), x, QStringLiteral("xss"), false, Method<&T::FuncSetNodeValue>,
       QStringLiteral("SetNodeValue( aXMLDocument, aXPath, aValue )"),
       QStringLiteral("Returns an XML document with the node specified in XPath, set to a value")},
      {QStringLiteral("DELETENODE"), x, QStringLiteral("xs"), false, Method<&T::FuncDeleteNode>,
       QStringLiteral("DeleteNode( aXMLDocument, aXPath )"),
       QStringLiteral("Returns an XML document with the specified node deleted.")},
  }};
  for (const Def& def : defs) RegisterDef(aToList, QStringLiteral("UTILITY.XML"), def);
}

void TqvExprFuncs_XML::FuncXmlToString(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = aCall->getParameter(1)->GetExprString(isNull);
  // The text is copied as it is, with its null flag kept; no parsing takes place.
  aCall->SetExprValue(text, isNull, TqvExprType::Str);
}

void TqvExprFuncs_XML::FuncStringToXml(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = aCall->getParameter(1)->GetExprString(isNull);
  // The text is stored unchanged under the XML type, with its null flag kept.
  aCall->SetExprValue(text, isNull, TqvExprType::XML);
}

void TqvExprFuncs_XML::FuncApplyXsl(TqvExprFunctionCall* aCall) {
  bool xmlNull = false;
  bool xslNull = false;
  const QString xml = aCall->getParameter(1)->GetExprString(xmlNull);
  const QString xsl = aCall->getParameter(2)->GetExprString(xslNull);
  // If either input is null, the result is a null XML value and no transformation runs.
  if (xmlNull || xslNull) return aCall->SetExprValue(QString(), true, TqvExprType::XML);
  aCall->SetExprValue(TqvXmlDom::XSLTransform(xml, xsl), false, TqvExprType::XML);
}

void TqvExprFuncs_XML::FuncXPathXML(TqvExprFunctionCall* aCall) {
  const TqvXmlDocument document = Loaded(Text(aCall, 1));
  // The empty default makes a missing node and a node with empty content give the same result.
  const QString value = TqvXmlDom::selectString(document.DocumentElement(), Text(aCall, 2), QString());
  // An empty selection is reported as null, so XPathXML on a path that matches nothing gives a
  // null String.
  aCall->SetExprValue(value, value.isEmpty(), TqvExprType::Str);
}

void TqvExprFuncs_XML::FuncSetNodeValue(TqvExprFunctionCall* aCall) {
  const TqvXmlDocument document = Loaded(Text(aCall, 1));
  // Passing true creates the node along the path when it is missing, so setting a value never
  // fails for lack of a node.
  const TqvXmlNode node = TqvXmlDom::selectNode(document.DocumentElement(), Text(aCall, 2), true);
  TqvXmlDom::setXMLNodeContent(node, Text(aCall, 3));
  // The whole document is serialized, not just the changed node.
  aCall->SetExprValue(TqvXmlDom::NodeXML(document, false), false, TqvExprType::Str);
}

void TqvExprFuncs_XML::FuncDeleteNode(TqvExprFunctionCall* aCall) {
  const TqvXmlDocument document = Loaded(Text(aCall, 1));
  // A missing node is created first and then deleted, so the path's missing
  // ancestors stay behind as empty elements.
  const TqvXmlNode node = TqvXmlDom::selectNode(document.DocumentElement(), Text(aCall, 2), true);
  // The node is removed through its parent.
  TqvXmlDom::deleteNode(node.ParentNode(), node);
  aCall->SetExprValue(TqvXmlDom::NodeXML(document, false), false, TqvExprType::Str);
}
