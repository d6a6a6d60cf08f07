/*
 * Tests the list helpers built on the XML DOM wrapper: writing a string list under a path as
 * Name/Value or plain child elements, reading it back into a list, and adding text nodes and
 * attributes. Each test parses text into a document through Root, acts on its document element and
 * checks the result by XPath selection or by the serialised XML.
 */
#include <foundation/qvXmlDomLists.h>

#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// Parses aXML into a new document and returns its document element; the tests go on using that
// node after doc has gone out of scope.
TqvXmlNode Root(const QString& aXML) {
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(doc, aXML);
  return doc.DocumentElement();
}

// Query definitions keep their parameter lists this way: what is written
// must read back the same, except entries whose value is empty.
TEST(XmlDomListsTest, NameValueListsRoundTrip) {
  const TqvXmlNode root = Root(u"<qvroot><Params><Item>old</Item></Params></qvroot>"_s);
  TStringList lines;
  // Three lines: the second holds an '=' inside its value, the third has an empty value.
  lines.SetText(u"A=1\r\nB=two = 2\r\nEmpty=\r\n"_s);
  // With true each line becomes an Item holding Name and Value, split at the first '=', so the
  // second line gives B and 'two = 2'.
  SetXMLNodeContent(root, u"Params"_s, lines, u"Item"_s, true);
  const TqvXmlNodeList items = TqvXmlDom::selectNodes(root, u"Params/*"_s);
  ASSERT_EQ(items.size(), 3u) << "the old content is replaced";
  EXPECT_EQ(TqvXmlDom::NodeXML(items.at(1), false),
            u"<Item><Name>B</Name><Value>two = 2</Value></Item>"_s);
  // The line with an empty value is still written, with its Name.
  EXPECT_EQ(TqvXmlDom::selectString(items.at(2), u"Name"_s), u"Empty"_s);
  TStringList read;
  // The stale entry shows that SelectNodes clears the list before filling it.
  read.Add(u"stale"_s);
  // Reading back skips the entry whose value is empty, so two lines remain.
  SelectNodes(root, u"Params"_s, read, u"Item"_s, true);
  EXPECT_EQ(read.ToStringList(), (QStringList{u"A=1"_s, u"B=two = 2"_s}));
}

TEST(XmlDomListsTest, PlainListsRoundTripAndCreateTheirNode) {
  const TqvXmlNode root = Root(u"<qvroot/>"_s);
  TStringList lines;
  lines.SetText(u"first line\r\n  second <b>&\r\n"_s);
  // With false each line becomes one Line element holding the text, and the missing Lists/Sql
  // nodes are created first.
  SetXMLNodeContent(root, u"Lists/Sql"_s, lines, u"Line"_s, false);
  TStringList read;
  // An empty parent path takes the item path straight from root.
  SelectNodes(root, QString(), read, u"Lists/Sql/Line"_s, false);
  EXPECT_EQ(read.ToStringList(), (QStringList{u"first line"_s, u"second <b>&"_s})) << "texts read back trimmed";
  SelectNodes(root, u"Lists"_s, read, u"Sql/Line"_s, false);
  EXPECT_EQ(read.Count(), 2);
  // '[bad' is no valid path; the list is emptied rather than an exception raised.
  SelectNodes(root, u"Lists"_s, read, u"Sql/[bad"_s, false);
  EXPECT_EQ(read.Count(), 0) << "a bad path leaves the list empty";
}

TEST(XmlDomListsTest, NilNodeIsAnError) {
  TStringList lines;
  try {
    SetXMLNodeContent(TqvXmlNode(), u"Params"_s, lines, u"Item"_s, true);
    ADD_FAILURE() << "no error";
  } catch (const EqvXMLDom& e) {
    EXPECT_TRUE(e.Message().contains(u"SetXMLNodeContent( iXMLNode,Params,...) iXMLNode = nil"_s))
        << e.Message().toStdString();
  }
}

TEST(XmlDomListsTest, TextNodesAndAttributes) {
  const TqvXmlNode root = Root(u"<r><b/></r>"_s);
  const TqvXmlNode b = TqvXmlDom::selectNode(root, u"b"_s);
  // b is the reference node, so a is inserted before b and comes first in the output.
  const TqvXmlNode a = addTextNode(root, u"a"_s, u"x < y"_s, b);
  addTextNode(root, u"c"_s, u"last"_s);
  SetNodeAttribute(a, u"k"_s, u"v&w"_s);
  EXPECT_EQ(TqvXmlDom::NodeXML(root, false), u"<r><a k=\"v&amp;w\">x &lt; y</a><b/><c>last</c></r>"_s);
  const TqvXmlNode text = a.ChildNodes().at(0);
  // A text node cannot carry attributes, so this raises.
  EXPECT_THROW(SetNodeAttribute(text, u"k"_s, u"v"_s), EqvXMLDom);
  EXPECT_THROW(addTextNode(TqvXmlNode(), u"a"_s, u"x"_s), EqvXMLDom);
}

}  // namespace
