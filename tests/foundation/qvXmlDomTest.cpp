/*
 * Tests the XML DOM wrapper TqvXmlDom end to end: typed reads by path with fallbacks, building and
 * changing trees, writing nodes as text, loading from text and files, streamed loading, XSLT, and
 * atomic file writes. Most tests parse text through Parse, act through Dom, and compare the
 * serialised XML or the exception chain that ChainOf returns. Several tests change process-wide
 * state (the boolean words, DefaultFormatSettings, the C library's locale, the atomic-write fault
 * hooks) and put it back at their end or in the fixture's TearDown. File tests each work in a
 * fresh folder from testenv::NewFolder.
 */
#include <foundation/qvXmlDom.h>

#include <foundation/qvDateTime.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>
#include <tests/support/FileKinds.h>
#include <tests/support/ScopedSystemLocale.h>
#include <tests/support/TestEnv.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include <tests/support/QtPrinters.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using Dom = TqvXmlDom;

// Creates an empty document and loads aXML into it; a parse error propagates to the test as
// EqvXMLDom.
TqvXmlDocument Parse(const QString& aXML) {
  TqvXmlDocument doc = Dom::createDocument();
  Dom::LoadXML(doc, aXML);
  return doc;
}

// The chain an action raises (empty when it raises nothing).
QString ChainOf(const std::function<void()>& aAction) {
  // Returns the message of an EqvException, which holds the chain of causes as <except> entries
  // separated by '\r'; any other std::exception comes back prefixed with 'foreign:', so a test
  // expecting a chain sees the wrong kind.
  try {
    aAction();
  } catch (const EqvException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QStringLiteral("foreign: ") + QString::fromUtf8(e.what());
  }
  return QString();
}

QByteArray ReadBytes(const QString& aFileName) {
  QFile file(aFileName);
  // A missing file reads as '<missing>' instead of failing, so byte comparisons still show a
  // readable mismatch.
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

void WriteBytes(const QString& aFileName, const QByteArray& aBytes) {
  QFile file(aFileName);
  // ASSERT inside a void helper only returns from the helper; the calling test carries on with
  // whatever was written.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(aBytes), aBytes.size());
}

// The words the suite's string unit installs at start-up.
class WordLists {
public:
  // Saves the current true and false word lists, installs the suite's words with
  // SetTrueFalseBoolStrs, and restores the saved lists in the destructor, so a test that reads or
  // writes booleans sees the same words whatever ran before it.
  WordLists() : mTrue(TrueBoolStrs()), mFalse(FalseBoolStrs()) { SetTrueFalseBoolStrs(); }
  ~WordLists() { SetBoolStrs(mTrue, mFalse); }

private:
  QStringList mTrue;
  QStringList mFalse;
};

// ---------------------------------------------------------------------------
// Reading

const QString kValues = QStringLiteral(
    "<qvroot>"
    "<YesBlanks>  Yes  </YesBlanks><Zero>0</Zero><Seven>7</Seven><Word>maybe</Word>"
    "<No>no</No><Empty/><Neg>-1</Neg><Max>4294967295</Max><Over>4294967296</Over>"
    "<Exp>1E3</Exp><Dec>1.5</Dec><Hex>$FF</Hex><Text> a b </Text>"
    "<Date>03/15/2024 13:45:30.250</Date><BadDate>15/03/2024</BadDate>"
    "<Attr name=\" v \"/>"
    "</qvroot>");

TEST(qvXmlDomRead, BooleanTextAndDefaults) {
  WordLists words;
  const TqvXmlDocument doc = Parse(kValues);
  const TqvXmlNode root = doc.DocumentElement();
  struct Case {
    const char* path;
    bool fallback;
    bool expected;
  };
  // Padded 'Yes' is trimmed and read as true, 0 is false and 7 true; the unknown word 'maybe'
  // gives the fallback either way, as do the empty element with true, the missing node and the bad
  // path.
  const Case cases[] = {
      {"YesBlanks", false, true}, {"Zero", true, false},   {"Seven", false, true},
      {"No", true, false},        {"Word", true, true},    {"Word", false, false},
      {"Empty", true, true},      {"Missing", true, true}, {"Bad[", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Dom::selectBoolean(root, QString::fromLatin1(c.path), c.fallback), c.expected);
  }
  // A nil context gives the fallback instead of raising.
  EXPECT_TRUE(Dom::selectBoolean(TqvXmlNode(), QStringLiteral("Zero"), true));
}

TEST(qvXmlDomRead, CardinalAcceptsOnlyWholeNumbersInRange) {
  const TqvXmlNode root = Parse(kValues).DocumentElement();
  struct Case {
    const char* path;
    quint32 expected;
  };
  // 42 is the fallback: -1, 4294967296 (one past the 32-bit maximum 4294967295), exponent and
  // decimal forms, a word, an empty and a missing node all give it, while 7 and the maximum itself
  // are read.
  const Case cases[] = {
      {"Seven", 7}, {"Max", 4294967295u}, {"Neg", 42},   {"Over", 42},    {"Exp", 42},
      {"Dec", 42},  {"Word", 42},         {"Empty", 42}, {"Missing", 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Dom::selectCardinal(root, QString::fromLatin1(c.path), 42), c.expected);
  }
}

TEST(qvXmlDomRead, IntegerFloatDateAndString) {
  const TqvXmlNode root = Parse(kValues).DocumentElement();
  EXPECT_EQ(Dom::selectInteger(root, QStringLiteral("Seven"), 0), 7);
  // '$FF' is taken as hexadecimal, giving 255.
  EXPECT_EQ(Dom::selectInteger(root, QStringLiteral("Hex"), 0), 255);
  // '1.5' is no whole number, so the fallback -3 comes back.
  EXPECT_EQ(Dom::selectInteger(root, QStringLiteral("Dec"), -3), -3);
  // 4294967296 is out of range and also gives the fallback.
  EXPECT_EQ(Dom::selectInteger(root, QStringLiteral("Over"), -3), -3);

  // DefaultFormatSettings is shared by the whole process; a copy is kept and assigned back below
  // so later tests see the separator they expect.
  TFormatSettings& settings = DefaultFormatSettings();
  const TFormatSettings saved = settings;
  // With '.' as separator, '1.5' reads as 1.5 and the word falls back to 2.5.
  settings.DecimalSeparator = u'.';
  EXPECT_DOUBLE_EQ(Dom::selectFloat(root, QStringLiteral("Dec"), 0), 1.5);
  EXPECT_DOUBLE_EQ(Dom::selectFloat(root, QStringLiteral("Word"), 2.5), 2.5);
  settings.DecimalSeparator = u',';  // the current locale's separator decides
  // The same text under ',' no longer parses, so the fallback 2.5 comes back.
  EXPECT_DOUBLE_EQ(Dom::selectFloat(root, QStringLiteral("Dec"), 2.5), 2.5);
  settings = saved;

  // The stored text is month/day/year hours:minutes:seconds.milliseconds; EncodeDateTime gives the
  // serial value it must decode to.
  const double expected = EncodeDateTime(2024, 3, 15, 13, 45, 30, 250);
  EXPECT_NEAR(Dom::selectDateTime(root, QStringLiteral("Date"), 0), expected, 1e-9);
  // '15/03/2024' would be month 15, so it fails and gives -1, as do an empty and a missing node.
  EXPECT_EQ(Dom::selectDateTime(root, QStringLiteral("BadDate"), -1), -1);
  EXPECT_EQ(Dom::selectDateTime(root, QStringLiteral("Empty"), -1), -1);
  EXPECT_EQ(Dom::selectDateTime(root, QStringLiteral("Missing"), -1), -1);

  // The default read trims ' a b ' to 'a b'.
  EXPECT_EQ(Dom::selectString(root, QStringLiteral("Text"), QStringLiteral("d")),
            QStringLiteral("a b"));
  // With the last argument true the value is returned untrimmed; text() selects the text node
  // itself, so its blanks stay.
  EXPECT_EQ(Dom::selectString(root, QStringLiteral("Text/text()"), QStringLiteral("d"), true),
            QStringLiteral(" a b "));
  // An attribute selected with '@' is read the same way, blanks kept.
  EXPECT_EQ(Dom::selectString(root, QStringLiteral("Attr/@name"), QStringLiteral("d"), true),
            QStringLiteral(" v "));
  EXPECT_EQ(Dom::selectString(root, QStringLiteral("Missing"), QStringLiteral("d")),
            QStringLiteral("d"));
  // A path that does not parse gives the default instead of raising.
  EXPECT_EQ(Dom::selectString(root, QStringLiteral("]bad["), QStringLiteral("d")),
            QStringLiteral("d"));
  EXPECT_EQ(Dom::selectString(TqvXmlNode(), QStringLiteral("Text"), QStringLiteral("d")),
            QStringLiteral("d"));
}

TEST(qvXmlDomRead, NodeTextAndValue) {
  const TqvXmlNode root =
      Parse(QStringLiteral("<r> <a>\t x <b>y</b><br/> </a></r>")).DocumentElement();
  const TqvXmlNode a = Dom::selectNode(root, QStringLiteral("a"));
  // The descendant texts '\t x ', 'y' and ' ' join to '\t x y ', which trims to 'x y'; the empty
  // br adds nothing.
  EXPECT_EQ(Dom::XMLNodeText(a), QStringLiteral("x y"));
  EXPECT_EQ(Dom::XMLNodeText(a, true), QString());  // an element has no value
  // The text node's own value comes back untrimmed.
  EXPECT_EQ(Dom::XMLNodeText(Dom::selectNode(root, QStringLiteral("a/text()")), true),
            QStringLiteral("\t x "));
  EXPECT_EQ(Dom::XMLNodeText(TqvXmlNode()), QString());
}

TEST(qvXmlDomRead, SelectNodesAndAttributes) {
  const TqvXmlDocument doc = Parse(QStringLiteral(
      "<qvroot><L><I k=\"1\">a</I><I k=\"2\" xml:lang=\"en\">b</I></L><I>c</I></qvroot>"));
  const TqvXmlNodeList all = Dom::selectNodes(doc, QStringLiteral("//I"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(Dom::XMLNodeText(all[2]), QStringLiteral("c"));
  EXPECT_EQ(Dom::ElementAttribute(all[1], QStringLiteral("k")), QStringLiteral("2"));
  // A prefixed attribute is found by its qualified name.
  EXPECT_EQ(Dom::ElementAttribute(all[1], QStringLiteral("xml:lang")), QStringLiteral("en"));
  // A missing attribute reads as an empty string, not an error.
  EXPECT_EQ(Dom::ElementAttribute(all[2], QStringLiteral("k")), QString());

  const TqvXmlNode root = doc.DocumentElement();
  // The two-path form selects the parent path first, then the item path under it, and returns an
  // optional list.
  const auto listed = Dom::selectNodes(root, QStringLiteral("L"), QStringLiteral("I"));
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->size(), 2u);
  EXPECT_EQ(Dom::selectNodes(root, QString(), QStringLiteral("I"))->size(), 1u);
  // A bad item path gives no value rather than raising.
  EXPECT_FALSE(Dom::selectNodes(root, QStringLiteral("L"), QStringLiteral("[")).has_value());
  // count(I) yields a number, not a node list, and that raises.
  EXPECT_NE(ChainOf([&] { Dom::selectNodes(root, QStringLiteral("count(I)")); }), QString());
}

// ---------------------------------------------------------------------------
// Structure

TEST(qvXmlDomStructure, SelectNodeCreatesOnlyWhatIsMissing) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<qvroot><A><B/></A></qvroot>"));
  const TqvXmlNode root = doc.DocumentElement();
  // Only C is missing under /qvroot/A/B, so creation appends just C under the existing B.
  const TqvXmlNode c = Dom::selectNode(root, QStringLiteral("/qvroot/A/B/C"), true);
  ASSERT_FALSE(c.IsNil());
  EXPECT_EQ(c.NodeName(), QStringLiteral("C"));
  EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<qvroot><A><B><C/></B></A></qvroot>"));
  // A second call finds the C made before, returns the same handle and adds nothing.
  EXPECT_EQ(Dom::selectNode(root, QStringLiteral("/qvroot/A/B/C"), true), c);
  EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<qvroot><A><B><C/></B></A></qvroot>"));

  // Without creation nothing is made; a relative path works the same way.
  EXPECT_TRUE(Dom::selectNode(root, QStringLiteral("X/Y")).IsNil());
  // With creation the relative path makes both X and Y, appended after A.
  Dom::selectNode(root, QStringLiteral("X/Y"), true);
  EXPECT_EQ(Dom::NodeXML(root, false),
            QStringLiteral("<qvroot><A><B><C/></B></A><X><Y/></X></qvroot>"));
  // A segment that is no element name is refused, not written as bad XML.
  EXPECT_TRUE(ChainOf([&] {
                // 'Item[2]' carries a predicate, so it is no element name and creation raises.
                Dom::selectNode(root, QStringLiteral("Item[2]"), true);
              }).contains(QStringLiteral("is not a valid element name")));
}

TEST(qvXmlDomStructure, AddNodeAlwaysAddsAndHonoursTheReference) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<r><A><B/></A><Z/></r>"));
  const TqvXmlNode root = doc.DocumentElement();
  // addNode makes every segment anew even though A/B exists, so a second A with its own B is
  // appended after Z.
  const TqvXmlNode b = Dom::addNode(root, QStringLiteral("A/B"));
  EXPECT_EQ(b.NodeName(), QStringLiteral("B"));
  EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<r><A><B/></A><Z/><A><B/></A></r>"));
  // A path that starts with '/' adds nothing and returns the context node, as the unchanged output
  // below shows.
  EXPECT_EQ(Dom::addNode(root, QStringLiteral("/A")), root);
  // The third argument is the reference node: N is inserted before Z rather than appended.
  Dom::addNode(root, QStringLiteral("N/M"), Dom::selectNode(root, QStringLiteral("Z")));
  EXPECT_EQ(Dom::NodeXML(root, false),
            QStringLiteral("<r><A><B/></A><N><M/></N><Z/><A><B/></A></r>"));
  // Quotes protect a "/" from splitting, so that segment is one (bad) name.
  EXPECT_NE(ChainOf([&] { Dom::addNode(root, QStringLiteral("\"a/b\"")); }), QString());
}

TEST(qvXmlDomStructure, NamespacesOfNewElements) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<r xmlns=\"urn:x\"><a/></r>"));
  // n is created detached, in the document but outside its tree, before any of the other changes.
  const TqvXmlNode loose = Dom::CreateUnAttachedElement(doc, QStringLiteral("n"));
  // m is created in the urn:x namespace directly under r.
  Dom::addNode(doc.DocumentElement(), QStringLiteral("m"), TqvXmlNode(), QStringLiteral("urn:x"));
  doc.DocumentElement().AppendChild(loose);
  // m reuses the declaration in scope; n, made outside the tree, keeps its own.
  EXPECT_EQ(Dom::NodeXML(doc.DocumentElement(), false),
            QStringLiteral("<r xmlns=\"urn:x\"><a/><m/><n xmlns=\"urn:x\"/></r>"));
  // An element taken out of its namespaced tree carries the declaration.
  EXPECT_EQ(Dom::NodeXML(loose, false), QStringLiteral("<n xmlns=\"urn:x\"/>"));

  const TqvXmlDocument empty = Dom::createDocument();
  // On an empty document verifyRootNode creates qvroot in urn:y; the second call, with another
  // name, leaves that root as it is.
  Dom::verifyRootNode(empty, QStringLiteral("qvroot"), QStringLiteral("urn:y"));
  Dom::verifyRootNode(empty, QStringLiteral("other"));
  EXPECT_EQ(Dom::NodeXML(empty, false), QStringLiteral("<qvroot xmlns=\"urn:y\"/>"));
}

TEST(qvXmlDomStructure, SetContentOverloads) {
  WordLists words;
  TFormatSettings& settings = DefaultFormatSettings();
  const TFormatSettings saved = settings;
  // ',' is set so the written float shows which separator the writer uses.
  settings.DecimalSeparator = u',';

  const TqvXmlDocument doc = Parse(QStringLiteral("<qvroot><T>old<x/></T></qvroot>"));
  const TqvXmlNode root = doc.DocumentElement();
  const TqvXmlNode oldChild = Dom::selectNode(root, QStringLiteral("T/x"));
  // T exists, so it needs no creation; its text and its child x are replaced by the new text,
  // escaped on writing, an existing '&amp;' included.
  Dom::setXMLNodeContent(root, QStringLiteral("T"), QStringLiteral("a<b & &amp;c"), false);
  // The other nodes do not exist yet and are created by these calls.
  Dom::setXMLNodeContent(root, QStringLiteral("I"), 42, true);
  Dom::setXMLNodeContent(root, QStringLiteral("L"), qint64(-5000000000), true);
  // true is written with the suite's words, as 'True'.
  Dom::setXMLNodeContent(root, QStringLiteral("B"), true, true);
  // 1.5 comes out as '1,5' under the separator set above.
  Dom::setXMLNodeContent(root, QStringLiteral("F"), 1.5, false, true);
  // The date is written month/day/year with milliseconds: '03/05/2024 07:08:09.010'.
  Dom::setXMLNodeContent(root, QStringLiteral("D"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 10), true,
                         true);
  // The separator is put back before the checks so a failing expectation cannot leave it changed.
  settings = saved;

  EXPECT_EQ(Dom::NodeXML(root, false),
            QStringLiteral("<qvroot><T>a&lt;b &amp; &amp;amp;c</T><I>42</I><L>-5000000000</L>"
                           "<B>True</B><F>1,5</F><D>03/05/2024 07:08:09.010</D></qvroot>"));
  // The replaced child is out of the tree but its handle still works.
  EXPECT_EQ(oldChild.NodeName(), QStringLiteral("x"));
  EXPECT_TRUE(oldChild.ParentNode().IsNil());

  // Setting a path that is missing without creation names the text.
  EXPECT_TRUE(ChainOf([&] {
                // Nope does not exist and may not be created, so setting its text reaches
                // setChildText with a nil node, and the message quotes the text 'v'.
                Dom::setXMLNodeContent(root, QStringLiteral("Nope"), QStringLiteral("v"), false);
              }).contains(QStringLiteral("setChildText( iXMLNode,v) iXMLNode = nil")));
  // An attribute's value is replaced the same way.
  Dom::SetElementAttribute(root, QStringLiteral("k"), QStringLiteral("1"));
  // '@k' selects the attribute, and its value is replaced with the text as given, unescaped.
  Dom::setXMLNodeContent(root, QStringLiteral("@k"), QStringLiteral("2&3"), false);
  EXPECT_EQ(Dom::ElementAttribute(root, QStringLiteral("k")), QStringLiteral("2&3"));
}

TEST(qvXmlDomStructure, AttributesAreStoredAsGiven) {
  const TqvXmlNode root = Parse(QStringLiteral("<r a=\"1\"/>")).DocumentElement();
  // The value is stored literally: '&amp;' is not decoded, so writing escapes its '&' once more.
  Dom::SetElementAttribute(root, QStringLiteral("a"), QStringLiteral("x &amp; <y> \"q\""));
  // An empty value still creates the attribute, written as b="".
  Dom::SetElementAttribute(root, QStringLiteral("b"), QString());
  EXPECT_EQ(Dom::ElementAttribute(root, QStringLiteral("a")), QStringLiteral("x &amp; <y> \"q\""));
  EXPECT_EQ(Dom::NodeXML(root, false),
            QStringLiteral("<r a=\"x &amp;amp; &lt;y&gt; &quot;q&quot;\" b=\"\"/>"));
  // 'a b' is no valid attribute name, so the call raises.
  EXPECT_NE(ChainOf([&] { Dom::SetElementAttribute(root, QStringLiteral("a b"), QString()); }),
            QString());
}

TEST(qvXmlDomStructure, RemovedNodesStayValidUntilTheDocumentGoes) {
  // Declared outside the block so they outlive the document handle made inside it.
  TqvXmlNode kept;
  TqvXmlNode loose;
  {
    const TqvXmlDocument doc = Parse(QStringLiteral("<r><a><b>1</b></a><c/><d/></r>"));
    const TqvXmlNode root = doc.DocumentElement();
    kept = Dom::selectNode(root, QStringLiteral("a/b"));
    // clearNodeList removes b from a, leaving an empty a; kept still refers to b.
    Dom::clearNodeList(Dom::selectNode(root, QStringLiteral("a")));
    // c is a child of root, so it is deleted.
    Dom::deleteNode(root, Dom::selectNode(root, QStringLiteral("c")));
    // An element never attached still has doc as its owner.
    loose = Dom::CreateUnAttachedElement(doc, QStringLiteral("never-attached"));
    EXPECT_EQ(Dom::OwnerDocument(loose), doc);
    EXPECT_EQ(Dom::OwnerDocument(kept), doc);
    EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<r><a/><d/></r>"));
    // Deleting what is not a child of the parent is refused.
    EXPECT_NE(ChainOf([&] { Dom::deleteNode(root, kept); }), QString());
  }
  // The document handle is gone; the node handles keep the tree alive.
  EXPECT_EQ(Dom::XMLNodeText(kept), QStringLiteral("1"));
  // Through loose the owner document and its root r are still reachable after doc's handle is
  // gone.
  EXPECT_EQ(Dom::OwnerDocument(loose).DocumentElement().NodeName(), QStringLiteral("r"));
}

TEST(qvXmlDomStructure, AppendChildChecksWhatTheDomChecks) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<r><a><b/></a></r>"));
  const TqvXmlDocument other = Parse(QStringLiteral("<o/>"));
  const TqvXmlNode root = doc.DocumentElement();
  const TqvXmlNode a = Dom::selectNode(root, QStringLiteral("a"));
  const TqvXmlNode b = Dom::selectNode(root, QStringLiteral("a/b"));
  struct Case {
    const char* name;
    std::function<void()> action;
  };
  // Each action breaks a DOM rule: a node put inside its own child, a second element under the
  // document, a node from another document, a reference that is not a child of root, and a nil
  // child.
  const Case refused[] = {
      {"into its own subtree", [&] { b.AppendChild(a); }},
      {"second root element",
       [&] { doc.AsNode().AppendChild(Dom::CreateUnAttachedElement(doc, QStringLiteral("s"))); }},
      {"node of another document", [&] { root.AppendChild(other.DocumentElement()); }},
      {"reference that is no child",
       [&] { root.InsertBefore(Dom::CreateUnAttachedElement(doc, QStringLiteral("n")), b); }},
      {"nil child", [&] { root.AppendChild(TqvXmlNode()); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(ChainOf(c.action), QString());
  }
  // Every refused call left the tree unchanged.
  EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<r><a><b/></a></r>"));
  root.InsertBefore(b, a);  // moves b out of a
  EXPECT_EQ(Dom::NodeXML(root, false), QStringLiteral("<r><b/><a/></r>"));
  // Moving b, rather than copying it, leaves root with exactly two children.
  ASSERT_EQ(root.ChildNodes().size(), 2u);
  EXPECT_EQ(root.ChildNodes()[0], b);
}

// A part of one document kept in another (a page of a file that could not
// be read, written back into the next save) comes over whole and stays
// whole when its own document is gone.
TEST(qvXmlDomStructure, ImportNodeCopiesAnElementWhole) {
  const TqvXmlDocument target = Parse(QStringLiteral("<r><first/></r>"));
  TqvXmlNode copy;
  {
    const TqvXmlDocument source = Parse(QStringLiteral(
        "<s xmlns:p=\"urn:p\"><Page Name=\" a \"><!-- note --><Text>  x &amp; y </Text>"
        "<Data><![CDATA[<raw>]]></Data><p:Typed p:at=\"1\"/></Page></s>"));
    const TqvXmlNode page = Dom::selectNode(source.DocumentElement(), QStringLiteral("Page"));
    // ImportNode copies page into target and appends the copy under target's document element.
    copy = Dom::ImportNode(target.DocumentElement(), page);
    EXPECT_EQ(Dom::NodeXML(source.DocumentElement(), false).count(u"<Page"_s), 1) << "the source keeps its page";
    EXPECT_EQ(Dom::OwnerDocument(copy), target);
  }
  // The copy keeps the comment, the blanks inside Text, the CDATA section and the prefixed element
  // and attribute, and declares xmlns:p itself since r does not.
  EXPECT_EQ(Dom::NodeXML(target.DocumentElement(), false),
            QStringLiteral("<r><first/><Page xmlns:p=\"urn:p\" Name=\" a \"><!-- note --><Text>  x &amp; y </Text>"
                           "<Data><![CDATA[<raw>]]></Data><p:Typed p:at=\"1\"/></Page></r>"));
  // Refused: importing under the document node, a nil node, a nil parent, and importing a text
  // node rather than an element.
  const QString refused[] = {
      ChainOf([&] { Dom::ImportNode(target.AsNode(), copy); }),
      ChainOf([&] { Dom::ImportNode(target.DocumentElement(), TqvXmlNode()); }),
      ChainOf([&] { Dom::ImportNode(TqvXmlNode(), copy); }),
      ChainOf([&] { Dom::ImportNode(copy, Dom::selectNode(copy, QStringLiteral("Text/text()"))); }),
  };
  for (const QString& message : refused) EXPECT_NE(message, QString());
}

TEST(qvXmlDomStructure, NilArgumentsRaiseTheirMessages) {
  struct Case {
    const char* name;
    std::function<void()> action;
    QString expected;  // the whole chain
  };
  const TqvXmlNode nil;
  // The expected class differs by call: some raise the base EqvException and others EqvXMLDom, and
  // these cases fix which.
  const Case cases[] = {
      {"selectNode", [&] { Dom::selectNode(nil, QStringLiteral("p")); },
       QStringLiteral("<except class=\"EqvException\">selectNode iXMLNode=nil iPath=p</except>")},
      {"selectNodes", [&] { Dom::selectNodes(nil, QStringLiteral("p")); },
       QStringLiteral("<except class=\"EqvException\">selectNodes( iXMLNode = nil,p)</except>")},
      {"selectNodes parent",
       [&] { Dom::selectNodes(nil, QStringLiteral("a"), QStringLiteral("p")); },
       QStringLiteral("<except class=\"EqvException\">selectNodes( iXMLNode = nil,a,p)</except>")},
      {"clearNodeList", [&] { Dom::clearNodeList(nil); },
       QStringLiteral("<except class=\"EqvException\">clearNodeList iXMLNode=nil</except>")},
      {"setXMLNodeContent path", [&] { Dom::setXMLNodeContent(nil, QStringLiteral("p"), 1, true); },
       QStringLiteral("<except class=\"EqvException\">iXMLNode=nil iPath=p</except>")},
      {"SetElementAttribute",
       [&] { Dom::SetElementAttribute(nil, QStringLiteral("n"), QString()); },
       QStringLiteral("<except class=\"EqvException\">iXMLElement=nil iAttributeName=n</except>")},
      {"addNode", [&] { Dom::addNode(nil, QStringLiteral("p")); },
       QStringLiteral("<except class=\"EqvXMLDom\">addNode( iXMLNode,p) iXMLNode = nil</except>")},
      {"deleteNode", [&] { Dom::deleteNode(nil, nil); },
       QStringLiteral("<except class=\"EqvXMLDom\">deleteNode( iParentNode, iNodeToDelete ) "
                      "iParentNode = nil</except>")},
      {"setXMLNodeContent text", [&] { Dom::setXMLNodeContent(nil, QStringLiteral("t")); },
       QStringLiteral(
           "<except class=\"EqvXMLDom\">setChildText( iXMLNode,t) iXMLNode = nil</except>")},
      {"ElementAttribute", [&] { Dom::ElementAttribute(nil, QStringLiteral("n")); },
       QStringLiteral("<except class=\"EqvXMLDom\">ElementAttribute( nil, n)</except>")},
      {"NodeXML", [&] { Dom::NodeXML(nil, true); },
       QStringLiteral("<except class=\"EqvXMLDom\">XML aNode = nil</except>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChainOf(c.action), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Text

TEST(qvXmlDomText, LoadXMLReplacesContentAndReportsErrors) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<a><x>1</x></a>"));
  const TqvXmlNode docNode = doc.AsNode();
  const TqvXmlNode oldX = Dom::selectNode(doc, QStringLiteral("/a/x"));
  // LoadXML replaces the content of the same document object rather than making a new one.
  Dom::LoadXML(doc, QStringLiteral("<b/>"));
  EXPECT_EQ(Dom::NodeXML(docNode, false), QStringLiteral("<b/>"));  // follows the document
  EXPECT_EQ(Dom::XMLNodeText(oldX), QStringLiteral("1"));           // old tree still alive

  // The end tag does not match its start, so loading fails.
  const QString chain =
      ChainOf([&] { Dom::LoadXML(doc, QStringLiteral("<root><child>0123456789</wrong></root>")); });
  // The message quotes the first 30 characters of the input, '<root><child>0123456789</wrong',
  // marks the cut with '...', and writes quotes and brackets as character references.
  EXPECT_TRUE(chain.startsWith(QStringLiteral(
      "<except class=\"EqvXMLDom\">LoadXML( iXMLDocument, &#34;&#60;root&#62;&#60;child&#62;"
      "0123456789&#60;/wrong...&#34;): ")))
      << chain.toStdString();
  EXPECT_TRUE(doc.DocumentElement().IsNil());  // a failed load leaves it empty

  // Text is parsed as the characters it holds, whatever its declaration says.
  Dom::LoadXML(doc,
               QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9\u20ac</a>"));
  // The 'UTF-16' in the declaration is not applied: the QString's characters are parsed as they
  // are.
  EXPECT_EQ(Dom::selectString(doc, QStringLiteral("/a")), QStringLiteral("\u00e9\u20ac"));
}

// Paths of plain names are answered by walking children; the answer must
// be XPath's. Each path is compared with the same path written so that the
// walk does not take it ("./" in front, or "/./" after the root slash):
// repeated names, names that differ in case only, elements in a default or
// prefixed namespace (which an unprefixed name never matches), and from the
// document, the root and a nested element.
// A server reply carries a large county's street list as one text field of
// escaped XML: past 10 MB, where libxml2 stops by default.
TEST(qvXmlDomText, ATextFieldPastTenMegabytesLoadsWhole) {
  // After parsing, each escaped copy becomes one unescaped Street fragment of plain text.
  const QString street = u"&lt;Street&gt;&lt;Name&gt;ELM ST&lt;/Name&gt;&lt;/Street&gt;"_s;
  const QString unescaped = u"<Street><Name>ELM ST</Name></Street>"_s;
  // Enough copies for the unescaped text to pass 12 MiB: the fragment is 36 characters, 12582912 /
  // 36 = 349525, plus one gives 349526 copies, 12582936 characters.
  const int count = 12 * 1024 * 1024 / static_cast<int>(unescaped.size()) + 1;
  QString xml = u"<StreetsList>"_s;
  // Reserving once avoids repeated regrowth of a string built from hundreds of thousands of
  // pieces.
  xml.reserve(qsizetype{count} * street.size() + 64);
  for (int i = 0; i < count; ++i) xml += street;
  xml += u"</StreetsList>"_s;

  const TqvXmlDocument doc = Parse(xml);
  const QString text = Dom::XMLNodeText(doc.DocumentElement());
  // The whole text comes back, none of it cut at a parser limit.
  EXPECT_EQ(text.size(), qsizetype{count} * unescaped.size());
  EXPECT_TRUE(text.endsWith(unescaped));
}

TEST(qvXmlDomNodes, PlainPathsSelectWhatXPathSelects) {
  const TqvXmlDocument doc = Parse(QStringLiteral(
      "<qvroot><A><B>1</B><b>2</b><B>3</B></A><A/><A><B>4</B><C><B>5</B></C></A>"
      "<N xmlns=\"urn:n\"><A><B>6</B></A></N><p:A xmlns:p=\"urn:p\"><B>7</B></p:A>"
      "<x-y.z_1><B>8</B></x-y.z_1><A><B><B>9</B></B></A></qvroot>"));
  const TqvXmlNode root = doc.DocumentElement();
  // './A[3]' goes through XPath: the third unprefixed A, the one that holds C.
  const TqvXmlNode nested = Dom::selectNode(root, QStringLiteral("./A[3]"));
  ASSERT_FALSE(nested.IsNil());
  // The document converts to a node so it can be a context as well.
  const TqvXmlNode docNode = doc;
  struct Case {
    const char* Name;
    TqvXmlNode Context;
    QString Path;
  };
  const Case cases[] = {
      {"child", root, QStringLiteral("A")},
      {"grandchild", root, QStringLiteral("A/B")},
      {"case differs", root, QStringLiteral("A/b")},
      {"three levels", root, QStringLiteral("A/C/B")},
      {"same name nested", root, QStringLiteral("A/B/B")},
      {"default namespace", root, QStringLiteral("N/A/B")},
      {"punctuation in name", root, QStringLiteral("x-y.z_1/B")},
      {"none", root, QStringLiteral("Z/B")},
      {"from nested", nested, QStringLiteral("C/B")},
      {"absolute", nested, QStringLiteral("/qvroot/A/B")},
      {"absolute from the document", docNode, QStringLiteral("/qvroot/A")},
      {"from the document", docNode, QStringLiteral("qvroot/A/C")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A leading slash gets '/.' inserted after it ('/qvroot/A' becomes '/./qvroot/A'); any other
    // path gets './' in front ('A/B' becomes './A/B').
    const QString slow = c.Path.startsWith(u'/') ? QStringLiteral("/.") + c.Path : QStringLiteral("./") + c.Path;
    // fast is answered by walking children, xpath by full evaluation; the lists must hold the same
    // nodes in the same order.
    const std::optional<TqvXmlNodeList> fast = Dom::selectNodes(c.Context, QString(), c.Path);
    const std::optional<TqvXmlNodeList> xpath = Dom::selectNodes(c.Context, QString(), slow);
    ASSERT_TRUE(fast && xpath);
    EXPECT_EQ(*fast, *xpath);
    // The single string read must agree too, including the '-' default when nothing matches.
    EXPECT_EQ(Dom::selectString(c.Context, c.Path, QStringLiteral("-")),
              Dom::selectString(c.Context, slow, QStringLiteral("-")));
  }
  // 1, 3, 4 and 9's parent; not 7, whose A has a prefix.
  EXPECT_EQ(Dom::selectNodes(root, QString(), QStringLiteral("A/B"))->size(), 4u);
}

// NodeXML writes an element once; it must give what writing it, parsing
// that text and writing again gives (FormatXMLText of the saved text): the
// same text, or a refusal too. Each case is a document built through the
// API or parsed; both indent settings.
TEST(qvXmlDomText, NodeXMLGivesWhatAReparseGives) {
  using TBuild = std::function<void(const TqvXmlDocument&)>;
  // built makes r the root and runs aBuild on it; parsed loads the given text instead.
  const auto built = [](std::function<void(const TqvXmlNode&)> aBuild) -> TBuild {
    return [aBuild](const TqvXmlDocument& aDoc) {
      Dom::verifyRootNode(aDoc, QStringLiteral("r"));
      aBuild(aDoc.DocumentElement());
    };
  };
  const auto parsed = [](const QString& aXML) -> TBuild {
    return [aXML](const TqvXmlDocument& aDoc) { Dom::LoadXML(aDoc, aXML); };
  };
  // addNode on a single name always appends a new child of that name.
  const auto add = [](const TqvXmlNode& aNode, const char* aName) {
    return Dom::addNode(aNode, QString::fromLatin1(aName));
  };
  // text makes an element aName holding aText, then a sibling 'after', so the text is always
  // followed by an element.
  const auto text = [add](const char* aName, const QString& aText) {
    return [=](const TqvXmlNode& aRoot) {
      Dom::setXMLNodeContent(add(aRoot, aName), aText);
      add(aRoot, "after");
    };
  };
  struct Case {
    const char* Name;
    TBuild Build;
  };
  // The cases cover text that needs escaping, characters XML cannot hold (U+0001, U+FFFE), blank
  // text where an indenter would be tempted to drop it, attribute values with line breaks and
  // tabs, an attribute named xmlns, deep nesting, and parsed namespaces, comments, CDATA and
  // instructions.
  const Case cases[] = {
      {"plain", built([add](const TqvXmlNode& r) {
         const TqvXmlNode a = add(r, "a");
         Dom::SetElementAttribute(a, QStringLiteral("k"), QStringLiteral("v"));
         Dom::setXMLNodeContent(add(a, "b"), QStringLiteral("t"));
         add(r, "c");
       })},
      {"empty text", built(text("a", QString()))},
      {"line ends and tabs", built(text("a", QStringLiteral("a\r\nb\rc\td\n")))},
      {"markup characters", built(text("a", QStringLiteral("x < y & z > \"q\" 'p' ]]>")))},
      {"character references as text", built(text("a", QStringLiteral("&#xA; &#10; &amp;")))},
      {"control character", built(text("a", QStringLiteral("a\u0001b")))},
      {"non-character", built(text("a", QString(QChar(0xFFFE))))},
      {"non-ASCII", built(text("a", QStringLiteral("\u00e9 \u20ac \U0001F600")))},
      {"blank text", built(text("a", QStringLiteral(" \n ")))},
      {"blank text among elements", built([add](const TqvXmlNode& r) {
         const TqvXmlNode m = add(r, "m");
         Dom::setXMLNodeContent(m, QStringLiteral("  \n  "));
         add(m, "x");
       })},
      {"mixed content", built([add](const TqvXmlNode& r) {
         const TqvXmlNode m = add(r, "m");
         Dom::setXMLNodeContent(m, QStringLiteral("words "));
         add(m, "i");
       })},
      {"attribute escapes", built([add](const TqvXmlNode& r) {
         Dom::SetElementAttribute(add(r, "a"), QStringLiteral("k"), QStringLiteral("x\ny\tz\r\"<&>' &#xA;"));
         Dom::SetElementAttribute(add(r, "b"), QStringLiteral("e"), QString());
       })},
      {"attribute named xmlns", built([add](const TqvXmlNode& r) {
         const TqvXmlNode a = add(r, "a");
         Dom::SetElementAttribute(a, QStringLiteral("k"), QStringLiteral("1"));
         Dom::SetElementAttribute(a, QStringLiteral("xmlns"), QStringLiteral("urn:q"));
       })},
      {"deep nesting", built([add](const TqvXmlNode& r) {
         TqvXmlNode node = r;
         // 300 nested d elements, each new one added under the last.
         for (int i = 0; i < 300; ++i) node = add(node, "d");
       })},
      {"namespaces", parsed(QStringLiteral("<r xmlns=\"urn:a\" xmlns:p=\"urn:p\"><p:x p:k=\"1\"/><y/></r>"))},
      {"comment, CDATA and instruction",
       parsed(QStringLiteral("<r><!-- a &#xA; b --><c><![CDATA[x\r\ny]]></c><?pi data?></r>"))},
  };
  // One folder for all cases; each case overwrites saved.xml.
  const QString folder = testenv::NewFolder(QStringLiteral("nodexml"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TqvXmlDocument doc = Dom::createDocument();
    c.Build(doc);
    const QString file = folder + QStringLiteral("/saved.xml");
    Dom::Save(doc, file, false);
    // Save writes the three-byte UTF-8 byte-order mark first; it is skipped before decoding.
    const QString saved = QString::fromUtf8(ReadBytes(file).mid(3));  // after the byte-order mark
    for (bool indent : {false, true}) {
      SCOPED_TRACE(indent ? "indented" : "flat");
      QString expected, actual;
      // The expected text is what formatting the saved file gives; NodeXML of the live tree must
      // give the same text, and must fail exactly when that formatting fails.
      const QString expectedError = ChainOf([&] { expected = Dom::FormatXMLText(saved, indent); });
      const QString actualError = ChainOf([&] { actual = Dom::NodeXML(doc.DocumentElement(), indent); });
      EXPECT_EQ(actualError.isEmpty(), expectedError.isEmpty()) << actualError.toStdString();
      EXPECT_EQ(actual, expected);
    }
  }
}

// NodeXML of an element writes it in place when no ancestor declares a
// namespace, taking empty text nodes out only while it writes; the tree,
// and so what Save writes, is the same afterwards.
TEST(qvXmlDomText, NodeXMLOfElementsLeavesTheTreeAsItWas) {
  const QString folder = testenv::NewFolder(QStringLiteral("nodexml-inplace"));
  const TqvXmlDocument doc = Parse(QStringLiteral(
      "<!--top--><r xmlns:p=\"urn:p\"><p:a><b>x</b></p:a><m><n>t</n><e/></m><c k=\"1\"/></r>"));
  const TqvXmlNode root = doc.DocumentElement();
  const std::vector<TqvXmlNode> children = root.ChildNodes();
  ASSERT_EQ(children.size(), 3u);
  const TqvXmlNode a = children[0], m = children[1], c = children[2];
  // m's second child is e.
  Dom::setXMLNodeContent(m.ChildNodes()[1], QString());  // an empty text node under e
  // c gets an empty text node as well.
  Dom::setXMLNodeContent(c, QString());
  // before.xml is written while the empty text nodes are in place; after.xml, written at the end,
  // must match it byte for byte.
  Dom::Save(doc, folder + QStringLiteral("/before.xml"), false);

  EXPECT_EQ(Dom::NodeXML(root, false),
            QStringLiteral("<r xmlns:p=\"urn:p\"><p:a><b>x</b></p:a><m><n>t</n><e/></m><c k=\"1\"/></r>"));
  // Indented output equals reformatting the flat output with indentation.
  EXPECT_EQ(Dom::NodeXML(root, true), Dom::FormatXMLText(Dom::NodeXML(root, false), true));
  // Under a declaring ancestor: written from a copy that declares it.
  EXPECT_EQ(Dom::NodeXML(a, false), QStringLiteral("<p:a xmlns:p=\"urn:p\"><b>x</b></p:a>"));
  // c uses no prefix and is written without the declaration r carries.
  EXPECT_EQ(Dom::NodeXML(c, true), QStringLiteral("<c k=\"1\"/>"));

  // plain has no namespace declaration, so its element is written in place.
  const TqvXmlDocument plain = Parse(QStringLiteral("<r><m><n>t</n><e/></m><z/></r>"));
  const TqvXmlNode inner = plain.DocumentElement().ChildNodes()[0];
  // An empty text node under e, as in doc.
  Dom::setXMLNodeContent(inner.ChildNodes()[1], QString());
  Dom::Save(plain, folder + QStringLiteral("/plain-before.xml"), false);
  EXPECT_EQ(Dom::NodeXML(inner, false), QStringLiteral("<m><n>t</n><e/></m>"));
  EXPECT_EQ(Dom::NodeXML(inner, true), Dom::FormatXMLText(QStringLiteral("<m><n>t</n><e/></m>"), true));
  // A refused write still leaves the tree as it was.
  Dom::setXMLNodeContent(inner.ChildNodes()[0], QStringLiteral("a\u0001b"));
  // The control character U+0001 cannot be written, so NodeXML raises for inner.
  const QString refused = ChainOf([&] { Dom::NodeXML(inner, false); });
  EXPECT_NE(refused, QString());
  // The text is set back to 't' so plain can be compared with plain-before.xml.
  Dom::setXMLNodeContent(inner.ChildNodes()[0], QStringLiteral("t"));

  Dom::Save(doc, folder + QStringLiteral("/after.xml"), false);
  Dom::Save(plain, folder + QStringLiteral("/plain-after.xml"), false);
  EXPECT_EQ(ReadBytes(folder + QStringLiteral("/after.xml")), ReadBytes(folder + QStringLiteral("/before.xml")));
  EXPECT_EQ(ReadBytes(folder + QStringLiteral("/plain-after.xml")),
            ReadBytes(folder + QStringLiteral("/plain-before.xml")));
  // e's empty text node survives into the saved file as a start tag and an end tag.
  EXPECT_TRUE(ReadBytes(folder + QStringLiteral("/after.xml")).contains("<e></e>"));
}

// The one-pass child reader gives what the node calls give: the first
// child element of the qualified name, and its trimmed text content.
TEST(qvXmlDomValues, ChildElementsReadWhatTheNodeCallsRead) {
  const TqvXmlDocument doc = Parse(QStringLiteral(
      "<r xmlns:q=\"urn:q\"><a>  x \t</a><a>second</a><e/><m>t<i> u </i></m><c><![CDATA[ cd ]]></c>"
      "<q:p>pre</q:p><p>plain</p><\u00e9>\u00e9t\u00e9</\u00e9><blank> \n </blank><!--note--><z>last</z></r>"));
  const TqvXmlNode root = doc.DocumentElement();
  // The reader takes root's children in one pass; below it is compared with the element children
  // of ChildNodes, index by index.
  const TqvXmlChildElements children(root);
  std::vector<TqvXmlNode> elements;
  for (const TqvXmlNode& child : root.ChildNodes())
    if (child.IsElement()) elements.push_back(child);
  // Text, comment and CDATA nodes are not counted, only elements.
  ASSERT_EQ(children.Count(), static_cast<int>(elements.size()));
  for (int i = 0; i < children.Count(); ++i) {
    SCOPED_TRACE(elements[static_cast<size_t>(i)].NodeName().toStdString());
    EXPECT_EQ(children.At(i), elements[static_cast<size_t>(i)]);
    EXPECT_TRUE(children.NameIs(i, elements[static_cast<size_t>(i)].NodeName()));
    EXPECT_EQ(children.TextAt(i), Dom::XMLNodeText(elements[static_cast<size_t>(i)]));
  }
  // Besides the names present, 'missing' is absent, 'A' differs from 'a' by case, 'a ' by a
  // trailing blank, and 'q' is only the prefix of q:p; none of these may match.
  for (const QString& name : {u"a"_s, u"e"_s, u"m"_s, u"c"_s, u"q:p"_s, u"p"_s, u"\u00e9"_s, u"blank"_s, u"z"_s,
                             u"missing"_s, u"A"_s, u"q"_s, u"a "_s}) {
    SCOPED_TRACE(name.toStdString());
    TqvXmlNode first;
    // first is the first element whose qualified name equals name, or nil when none does.
    for (const TqvXmlNode& element : elements)
      if (!first && element.NodeName() == name) first = element;
    EXPECT_EQ(children.Find(name), first);
    const std::optional<QString> text = children.Text(name);
    // Text has a value exactly when an element of that name exists.
    ASSERT_EQ(text.has_value(), static_cast<bool>(first));
    if (text) {
      EXPECT_EQ(*text, Dom::XMLNodeText(first));
    }
  }
  // Of the two a elements the first counts, and '  x \t' trims to 'x'.
  EXPECT_EQ(*children.Text(u"a"), u"x"_s);
  // m's own 't' and i's ' u ' join to 't u ', which trims to 't u'.
  EXPECT_EQ(*children.Text(u"m"), u"t u"_s);
  // A nil parent has no children to count.
  EXPECT_EQ(TqvXmlChildElements(TqvXmlNode()).Count(), 0);
}

// Appending value elements makes the document the generic calls make,
// byte for byte, and fails where they fail.
TEST(qvXmlDomValues, ChildWriterMakesWhatTheGenericCallsMake) {
  const QString folder = testenv::NewFolder(QStringLiteral("childwriter"));
  // '1bad' and 'a b' are no valid element names, so both the writer and the generic calls must
  // fail on them.
  const QString names[] = {u"Name"_s, u"a.b-c_1"_s, u"\u00e9l"_s, u"p:q"_s, u"1bad"_s, u"a b"_s};
  // The texts include a null and an empty string, markup characters, a character outside the basic
  // plane, CRLF, and 9 units with a NUL in the middle.
  const QString texts[] = {QString(), u""_s, u" v "_s, u"x < & > \"q\""_s, u"\u00e9 \u20ac \U0001F600"_s,
                           u"a\r\nb"_s, QString(reinterpret_cast<const QChar*>(u"nul\0after"), 9)};
  // Every combination runs once without and once with a default namespace on the root.
  for (const QString& rootNamespace : {QString(), u"urn:x"_s}) {
    SCOPED_TRACE(rootNamespace.toStdString());
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString());
      const TqvXmlDocument fast = Dom::createDocument();
      const TqvXmlDocument generic = Dom::createDocument();
      QString fastError, genericError;
      // Both documents get the same root and a 'before' element, so appending starts after
      // existing content.
      for (const TqvXmlDocument& doc : {fast, generic}) {
        Dom::verifyRootNode(doc, u"qvroot"_s, rootNamespace);
        Dom::setXMLNodeContent(Dom::addNode(doc.DocumentElement(), u"before"_s), u"b"_s);
      }
      const TqvXmlNode fastParent = Dom::addNode(fast.DocumentElement(), u"v"_s);
      const TqvXmlNode genericParent = Dom::addNode(generic.DocumentElement(), u"v"_s);
      TqvXmlChildWriter writer(fastParent);
      for (const QString& text : texts) {
        // The chains from all texts are concatenated; equal strings mean the same texts failed
        // with the same messages in the same order.
        fastError += ChainOf([&] { writer.Append(name, text); });
        genericError += ChainOf([&] {
          const TqvXmlNode element = Dom::CreateUnAttachedElement(generic, name);
          genericParent.AppendChild(element);
          Dom::setXMLNodeContent(element, text);
        });
      }
      EXPECT_EQ(fastError, genericError);
      Dom::Save(fast, folder + u"/fast.xml"_s, false);
      Dom::Save(generic, folder + u"/generic.xml"_s, false);
      // The saved files must be identical byte for byte.
      EXPECT_EQ(ReadBytes(folder + u"/fast.xml"_s), ReadBytes(folder + u"/generic.xml"_s));
      EXPECT_EQ(Dom::NodeXML(fast.DocumentElement(), true), Dom::NodeXML(generic.DocumentElement(), true));
    }
  }
}

TEST(qvXmlDomText, FormatXMLText) {
  // Without indentation the existing whitespace is kept as it is.
  EXPECT_EQ(Dom::FormatXMLText(QStringLiteral("<a>\n  <b>t</b>\n</a>"), false),
            QStringLiteral("<a>\n  <b>t</b>\n</a>"));
  // With indentation the declaration is dropped and each level is indented by two spaces.
  EXPECT_EQ(Dom::FormatXMLText(QStringLiteral("<?xml version=\"1.0\"?><a><b>t</b><c/></a>"), true),
            QStringLiteral("<a>\n  <b>t</b>\n  <c/>\n</a>"));
  // The character reference is resolved into a real line break.
  EXPECT_EQ(Dom::FormatXMLText(QStringLiteral("<a>x&#xA;y</a>"), false),
            QStringLiteral("<a>x\ny</a>"));
  EXPECT_NE(ChainOf([] { Dom::FormatXMLText(QStringLiteral("<a>"), false); }), QString());
  // An empty input is an error, not an empty result.
  EXPECT_NE(ChainOf([] { Dom::FormatXMLText(QString(), false); }), QString());
}

TEST(qvXmlDomText, UnEscapeXML) {
  struct Case {
    QString input;
    QString expected;
  };
  // Names are matched whatever their case (&AMP;, &Lt;), decimal references may have leading
  // zeros, and a decoded result is decoded again, so '&amp;lt;' and '&#038;#60;' both end as '<';
  // &nbsp; and &#61; are left as written.
  const Case cases[] = {
      {QStringLiteral("&amp;lt;"), QStringLiteral("<")},
      {QStringLiteral("&AMP;&Lt;&#038;&#60;&gt;&#62;"), QStringLiteral("&<&<>>")},
      {QStringLiteral("&quot;&#34;&apos;&#39;"), QStringLiteral("\"\"''")},
      {QStringLiteral("&#038;#60;"), QStringLiteral("<")},
      {QStringLiteral("&nbsp; &#61;"), QStringLiteral("&nbsp; &#61;")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    EXPECT_EQ(Dom::UnEscapeXML(c.input), c.expected);
  }
}

// Messages quote a file's bytes through this: a NUL or a lone surrogate
// shown as text, a character pair and plain text left whole.
TEST(qvXmlDomText, EscapeControlCharsShowsWhatAMessageCannotCarry) {
  struct Case {
    QString input;
    bool keepLineBreaks;
    QString expected;
  };
  // A tab stays; LF and CR become \x0a and \x0d unless line breaks are kept; DEL, ESC, U+FFFE and
  // U+FFFF are always escaped; a lone high or low surrogate becomes its hex code while a valid
  // pair stays.
  const Case cases[] = {
      {QStringLiteral("plain\ttext"), false, QStringLiteral("plain\ttext")},
      {QString::fromUtf16(u"a\0b", 3), false, QStringLiteral("a\\x00b")},
      {QStringLiteral("x\ny\r"), false, QStringLiteral("x\\x0ay\\x0d")},
      {QStringLiteral("x\ny\r"), true, QStringLiteral("x\ny\r")},
      {QStringLiteral("\x7f\x1b"), true, QStringLiteral("\\x7f\\x1b")},
      {QString(QChar(0xFFFE)) + QChar(0xFFFF), false, QStringLiteral("\\xfffe\\xffff")},
      {QString::fromUtf16(u"\U0001F600"), false, QString::fromUtf16(u"\U0001F600")},
      {QString(QChar(0xD800)) + u'z', false, QStringLiteral("\\xd800z")},
      {QStringLiteral("z") + QChar(0xDC00), false, QStringLiteral("z\\xdc00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(Dom::EscapeControlChars(c.input, c.keepLineBreaks), c.expected);
  }
}

TEST(qvXmlDomText, XSLTransform) {
  const QString xml = QStringLiteral("<list><i>b</i><i>a</i></list>");
  // Uses the EXSLT str:padding extension: each sorted item, 'a' then 'b', is repeated to two
  // characters, giving 'aabb'.
  const QString xsl = QStringLiteral(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
      " xmlns:str=\"http://exslt.org/strings\" extension-element-prefixes=\"str\">"
      "<xsl:output method=\"text\"/>"
      "<xsl:template match=\"/\"><xsl:for-each select=\"list/i\"><xsl:sort/>"
      "<xsl:value-of select=\"str:padding(2, .)\"/></xsl:for-each></xsl:template>"
      "</xsl:stylesheet>");
  EXPECT_EQ(Dom::XSLTransform(xml, xsl), QStringLiteral("aabb"));

  // '((' is no XPath expression, so the stylesheet cannot be compiled and the error names
  // XSLTransform.
  const QString bad = QStringLiteral(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><xsl:value-of select=\"((\"/></xsl:template></xsl:stylesheet>");
  EXPECT_TRUE(
      ChainOf([&] { Dom::XSLTransform(xml, bad); }).contains(QStringLiteral("XSLTransform")));
  // Unparsable input is reported through LoadXML's message.
  EXPECT_TRUE(ChainOf([&] {
                Dom::XSLTransform(QStringLiteral("<a"), xsl);
              }).contains(QStringLiteral("LoadXML( iXMLDocument")));
}

// Numbers that XPath and XSLT turn into text keep "." whatever the C
// library's numeric locale is, on any thread, without the program's main
// having set it back to C.
TEST(qvXmlDomText, XPathAndXsltNumbersKeepThePointUnderEveryLocale) {
  const QString xml = u"<r><a>1234.5</a></r>"_s;
  const QString xsl = QStringLiteral(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of select=\"r/a div 10\"/>"
      "</xsl:template></xsl:stylesheet>");
  // de_DE and fi_FI both use a comma as decimal separator, and C is the reference.
  for (const char* name : {"de_DE.UTF-8", "fi_FI.UTF-8", "C"}) {
    SCOPED_TRACE(name);
    const testenv::ScopedSystemLocale locale(QString::fromLatin1(name),
                                             testenv::ScopedSystemLocale::TNumeric::FromEnvironment);
    // The case cannot run unless the locale exists on this machine.
    ASSERT_TRUE(locale.Active);
    int selected = -1;
    QString transformed;
    // The work runs on a fresh thread, so nothing set up on the test's own thread can help it.
    std::thread worker([&] {
      const TqvXmlDocument doc = Parse(xml);
      // number(.) of '1234.5' must turn back into the text '1234.5', with a point.
      selected = static_cast<int>(Dom::selectNodes(doc, u"/r/a[string(number(.)) = '1234.5']"_s).size());
      transformed = Dom::XSLTransform(xml, xsl);
    });
    worker.join();
    EXPECT_EQ(selected, 1);
    // 1234.5 div 10 is 123.45, written with a point.
    EXPECT_EQ(transformed, u"123.45"_s);
    const TqvXmlDocument doc = Parse(xml);
    // The same check on the test's own thread.
    EXPECT_EQ(Dom::selectNodes(doc, u"/r/a[string(number(.) div 10) = '123.45']"_s).size(), 1u);
  }
}

// ---------------------------------------------------------------------------
// Hardening: no entity, no outside resource, no file written by a stylesheet

class qvXmlDomSafe : public ::testing::Test {
protected:
  // Text that must never show up in a result or message.
  static bool Leaks(const QString& aText) {
    // 'root:' would come from reading the system password file, and 'lolololol' from expanding the
    // nested entities below.
    return aText.contains(QStringLiteral("root:")) || aText.contains(QStringLiteral("lolololol"));
  }
};

TEST_F(qvXmlDomSafe, DocumentsThatDeclareEntitiesAreRefused) {
  struct Case {
    const char* name;
    QString xml;
  };
  // Four ways a DOCTYPE can bring in content: an external file entity, ten levels of entities that
  // expand to 10^9 copies of 'lol', a parameter entity and an unparsed entity.
  const Case cases[] = {
      {"external entity",
       QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY x SYSTEM "
                      "\"file:///etc/passwd\">\n]>\n<r>&x;</r>")},
      {"billion laughs",
       QStringLiteral(
           "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
           "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
           "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
           "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
           "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
           "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
           "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
           "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
           "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
           "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
           "]><lolz>&lol9;</lolz>")},
      {"parameter entity",
       QStringLiteral("<!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><r/>")},
      {"unparsed entity",
       QStringLiteral("<!DOCTYPE r [<!NOTATION n SYSTEM \"x\">"
                      "<!ENTITY u SYSTEM \"file:///etc/passwd\" NDATA n>]><r/>")},
  };
  const QString folder = testenv::NewFolder(QStringLiteral("safe"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TqvXmlDocument doc = Dom::createDocument();
    // Loading from text must name the DOCTYPE as the reason.
    const QString fromText = ChainOf([&] { Dom::LoadXML(doc, c.xml); });
    EXPECT_TRUE(fromText.contains(QStringLiteral("(DOCTYPE) is not accepted")))
        << fromText.toStdString();
    EXPECT_FALSE(Leaks(fromText));

    const QString file = folder + QStringLiteral("/doc.xml");
    WriteBytes(file, c.xml.toUtf8());
    // The same bytes, loaded from a file, are refused the same way and the message names Load.
    const QString fromFile = ChainOf([&] { Dom::Load(doc, file); });
    EXPECT_TRUE(fromFile.contains(QStringLiteral("(DOCTYPE) is not accepted")));
    EXPECT_TRUE(fromFile.startsWith(
        QStringLiteral("<except class=\"EqvXMLDom\">Load( iXMLDocument, &#34;")));
    EXPECT_FALSE(Leaks(fromFile));
    // After the failed loads the document has no root.
    EXPECT_TRUE(doc.DocumentElement().IsNil());

    // Every other way in parses the same way.
    EXPECT_NE(ChainOf([&] { Dom::FormatXMLText(c.xml, true); }), QString());
    EXPECT_NE(ChainOf([&] {
                Dom::XSLTransform(
                    c.xml, QStringLiteral("<xsl:stylesheet version=\"1.0\" "
                                          "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"/>"));
              }),
              QString());
  }
}

// What each way into the parser refuses, in the words a user reads
// (the chain's plain form: the file, line and column, the reason; control
// characters as escapes), leaving the document empty: never a part of a
// document, or one with text gone, as if it were the whole.
TEST_F(qvXmlDomSafe, LoaderRefusals) {
  QByteArray deep;
  // kMaxDepth + 1 nested a elements, one level past the limit.
  for (int i = 0; i <= Dom::kMaxDepth; ++i) deep += "<a>";
  deep += "x";
  for (int i = 0; i <= Dom::kMaxDepth; ++i) deep += "</a>";
  QByteArray within;  // exactly at the limit: loads
  // Exactly kMaxDepth levels, which must still load.
  for (int i = 0; i < Dom::kMaxDepth; ++i) within += "<a>";
  for (int i = 0; i < Dom::kMaxDepth; ++i) within += "</a>";
  // 1 MiB, 1048576 bytes, passed as the size limit below.
  constexpr qint64 kLimit = qint64(1) << 20;
  // The value alone fills the limit, so the whole file is larger than it.
  const QByteArray large = "<qvroot><a>" + QByteArray(kLimit, 'v') + "</a></qvroot>";
  struct Case {
    const char* name;
    QByteArray bytes;
    QString reason;  // what the plain message says
    bool fileOnly = false;  // a size limit is the file loader's
  };
  // Each case pairs bytes with the reason the plain message must carry; '(1 @ ' and similar check
  // that the line and column are given, and the UTF-16 case shows its NUL bytes as \x00.
  const Case cases[] = {
      {"internal entity", "<!DOCTYPE qvroot [<!ENTITY e \"x\">]><qvroot><a>&e;</a></qvroot>",
       u"A document type declaration (DOCTYPE) is not accepted (1 @ "_s},
      {"parameter entity",
       "<!DOCTYPE qvroot [<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;]><qvroot><a>&e;</a></qvroot>",
       u"(DOCTYPE) is not accepted"_s},
      {"external DOCTYPE over http",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\">\n<qvroot><a>&e;</a></qvroot>",
       u"(DOCTYPE) is not accepted (2 @ "_s},
      {"external DOCTYPE from a file",
       "<!DOCTYPE qvroot SYSTEM \"file:///etc/passwd\"><qvroot><a>&e;</a></qvroot>", u"(DOCTYPE) is not accepted"_s},
      {"XInclude",
       "<qvroot xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"/etc/passwd\" parse=\"text\"/></qvroot>",
       u"XInclude is not accepted"_s},
      {"undefined entity", "<qvroot><a>&e;</a></qvroot>", u"Entity 'e' not defined (1 @ "_s},
      {"deeper than the limit", deep, u"Elements are nested deeper than 256 levels (1 @ "_s},
      {"a value past the size limit", large, u"The file is larger than 1 MiB"_s, true},
      {"NUL byte", QByteArray("<qvroot><a>x\0y</a></qvroot>", 27), u"<qvroot><a>x\\x00y</a></qvroot>"_s},
      {"UTF-16 without a mark",
       QStringEncoder(QStringEncoder::Utf16LE)(u"<qvroot><a>x</a></qvroot>"_s), u"\\x00q\\x00v"_s},
      {"cut mid-tag", "<qvroot>\n<a>1</a>\n<b", u"(3 @ "_s},
  };
  const QString folder = testenv::NewFolder(u"refusals"_s);
  const QString file = folder + u"/Settings.xml"_s;
  // Turns an error into its plain form and checks it: only printable characters, CR and LF, no
  // <except> tags or character references, nothing from the password file.
  const auto plain = [](const std::exception& aError) {
    const QString text = ExceptionSimpleFormat(&aError, false);
    for (const QChar c : text)
      EXPECT_TRUE(c.unicode() >= 0x20 || c == u'\r' || c == u'\n') << text.toStdString();
    EXPECT_FALSE(text.contains(u"<except"_s) || text.contains(u"&#"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"root:"_s)) << text.toStdString();
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The document starts with a root, so an emptied document shows that the failed load removed
    // it.
    const TqvXmlDocument doc = Parse(u"<old/>"_s);
    WriteBytes(file, c.bytes);
    try {
      // true allows a byte-order mark, QString() forces no declaration, and kLimit is the size
      // limit.
      Dom::Load(doc, file, true, QString(), kLimit);
      ADD_FAILURE() << "loaded";
    } catch (const EqvXMLDom& e) {
      const QString text = plain(e);
      EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
      // The message names the file, quoted.
      EXPECT_TRUE(text.contains(u"Load( iXMLDocument, \""_s + file + u'"')) << text.toStdString();
    }
    EXPECT_TRUE(doc.DocumentElement().IsNil());
    // The text loaders take no size limit, so the size case ends here.
    if (c.fileOnly) continue;
    const QString xml = QString::fromUtf8(c.bytes);
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(streamed ? "LoadXMLStreamed" : "LoadXML");
      const TqvXmlDocument text = Parse(u"<old/>"_s);
      int handed = 0;
      try {
        if (streamed)
          Dom::LoadXMLStreamed(text, xml, {u"a"_s}, [&handed](const TqvXmlChildElements&) { ++handed; });
        else
          Dom::LoadXML(text, xml);
        ADD_FAILURE() << "loaded";
      } catch (const EqvXMLDom& e) {
        plain(e);
      }
      EXPECT_TRUE(text.DocumentElement().IsNil());
    }
  }
  // At the limits themselves the documents load.
  WriteBytes(file, within);
  const TqvXmlDocument doc = Dom::createDocument();
  EXPECT_NO_THROW(Dom::Load(doc, file));
  // large cut to kLimit - 20 bytes and closed again: 11 bytes of head, kLimit - 31 v's and 13
  // bytes of tail make kLimit - 7 bytes, under the limit.
  WriteBytes(file, large.left(kLimit - 20) + "</a></qvroot>");
  EXPECT_NO_THROW(Dom::Load(doc, file, true, QString(), kLimit));
  // The value left is the kLimit - 31 v's.
  EXPECT_EQ(Dom::selectString(doc, u"/qvroot/a"_s).size(), kLimit - 31);
}

TEST_F(qvXmlDomSafe, StylesheetsCannotReachFilesOrNetwork) {
  const QString folder = testenv::NewFolder(QStringLiteral("xslt"));
  const QString written = folder + QStringLiteral("/written.txt");
  // Declares the exsl prefix so the last case can use exsl:document.
  const QString head = QStringLiteral(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
      " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">");
  struct Case {
    const char* name;
    QString body;
  };
  // Each case reaches outside the transform: reading a file by path or URL, fetching over the
  // network, importing or including a file, or writing one.
  const Case cases[] = {
      {"document() of a file",
       QStringLiteral("<xsl:template match=\"/\"><xsl:copy-of select=\"document('/etc/passwd')\"/>"
                      "</xsl:template>")},
      {"document() of a file URL",
       QStringLiteral("<xsl:template match=\"/\"><xsl:value-of "
                      "select=\"document('file:///etc/passwd')\"/></xsl:template>")},
      {"document() over the network",
       QStringLiteral("<xsl:template match=\"/\"><xsl:value-of "
                      "select=\"document('http://127.0.0.1:9/x.xml')\"/></xsl:template>")},
      {"xsl:import", QStringLiteral("<xsl:import href=\"/etc/passwd\"/>")},
      {"xsl:include", QStringLiteral("<xsl:include href=\"file:///etc/passwd\"/>")},
      {"exsl:document writes a file",
       QStringLiteral("<xsl:template match=\"/\"><exsl:document href=\"") + written +
           QStringLiteral("\" method=\"text\">x</exsl:document></xsl:template>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString output;
    const QString chain = ChainOf([&] {
      output = Dom::XSLTransform(QStringLiteral("<r/>"),
                                 head + c.body + QStringLiteral("</xsl:stylesheet>"));
    });
    // Each case must end in an XSLTransform error rather than in output.
    EXPECT_TRUE(chain.startsWith(QStringLiteral("<except class=\"EqvXMLDom\">XSLTransform")))
        << chain.toStdString();
    EXPECT_FALSE(Leaks(chain));
    EXPECT_FALSE(Leaks(output));
  }
  // The file exsl:document would have written does not exist.
  EXPECT_FALSE(QFile::exists(written));
}

// ---------------------------------------------------------------------------
// Files

class qvXmlDomFiles : public ::testing::Test {
protected:
  void SetUp() override { mFolder = testenv::NewFolder(QStringLiteral("files")); }
  // The fault hooks are process-wide; clearing them here keeps a failing test from breaking the
  // ones after it.
  void TearDown() override {
    SetAtomicWriteFaultForTesting({});
    SetAtomicFullDiskForTesting({});
  }

  QString Path(const char* aName) const { return mFolder + u'/' + QString::fromLatin1(aName); }
  QStringList FolderEntries() const {
    // Hidden entries are listed too, so any leftover temporary shows up in comparisons.
    return QDir(mFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  QString mFolder;
};

TEST_F(qvXmlDomFiles, SaveWritesBomAndDeclarationAndLoadsBack) {
  const TqvXmlDocument doc = Parse(QStringLiteral("<qvroot><a>\u00e9</a><b/></qvroot>"));
  Dom::Save(doc, Path("plain.xml"), false);
  // The bytes are the UTF-8 mark EF BB BF, the declaration naming utf-8, a newline, the content
  // with é as C3 A9, and a final newline.
  EXPECT_EQ(ReadBytes(Path("plain.xml")),
            QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<qvroot><a>\xC3\xA9</a><b/></qvroot>\n"));
  Dom::Save(doc, Path("indented.xml"), true);
  EXPECT_EQ(ReadBytes(Path("indented.xml")),
            QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<qvroot>\n  <a>\xC3\xA9</a>\n  <b/>\n</qvroot>\n"));

  // This UTF-8 file loads with either setting of the mark flag, and the indentation whitespace
  // does not come back.
  for (bool allowBOM : {true, false}) {
    SCOPED_TRACE(allowBOM);
    const TqvXmlDocument back = Dom::createDocument();
    Dom::Load(back, Path("indented.xml"), allowBOM);
    EXPECT_EQ(Dom::NodeXML(back, false), QStringLiteral("<qvroot><a>\u00e9</a><b/></qvroot>"));
  }
  // Loading never changes the file.
  EXPECT_TRUE(ReadBytes(Path("indented.xml")).startsWith("\xEF\xBB\xBF"));

  // A document far larger than one piece of the serialiser's output is
  // written whole, in order.
  QString large = u"<qvroot>"_s;
  QByteArray expected = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot>";
  // 20000 elements, far more text than one piece of output.
  for (int i = 0; i < 20000; ++i) {
    large += u"<a n=\"%1\">\u00e9</a>"_s.arg(i);
    expected += "<a n=\"" + QByteArray::number(i) + "\">\xC3\xA9</a>";
  }
  large += u"</qvroot>"_s;
  expected += "</qvroot>\n";
  Dom::Save(Parse(large), Path("large.xml"), false);
  EXPECT_EQ(ReadBytes(Path("large.xml")), expected);
}

TEST_F(qvXmlDomFiles, LoadErrorsNameTheFileAndThePlace) {
  WriteBytes(Path("bad.xml"), "<r>\n  <a></b>\n</r>");
  const TqvXmlDocument doc = Dom::createDocument();
  const QString chain = ChainOf([&] { Dom::Load(doc, Path("bad.xml")); });
  // The chain has two entries separated by '\r': Load's own naming the file, then the parser's
  // error.
  EXPECT_TRUE(chain.startsWith(
      QStringLiteral("<except class=\"EqvXMLDom\">Load( iXMLDocument, &#34;") + Path("bad.xml") +
      QStringLiteral("&#34;)</except>\r<except class=\"EqvXMLDom\">XML.Load error: ")))
      << chain.toStdString();
  EXPECT_TRUE(chain.contains(QStringLiteral(" (2 @ ")));
  // The quote is the whole offending line, '  <a></b>', escaped.
  EXPECT_TRUE(chain.endsWith(QStringLiteral("):   &#60;a&#62;&#60;/b&#62;</except>")))
      << chain.toStdString();

  const QString missing = ChainOf([&] { Dom::Load(doc, Path("missing.xml")); });
  // A missing file is named in the message.
  EXPECT_TRUE(missing.contains(QStringLiteral("missing.xml"))) << missing.toStdString();
}

// A byte that is not UTF-8 is reported where it stands, not where its
// consequences end the parse (a tag that no longer matches, or data that
// ends too early at the end of the file).
TEST_F(qvXmlDomFiles, ABadByteIsReportedWhereItIs) {
  const QByteArray head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot>\n  <S>\n    <a>1</a>\n";
  const QByteArray tail = "    <b>2</b>\n  </S>\n</qvroot>\n";
  struct Case {
    const char* Name;
    QByteArray Line5;
    QString Place;  // " (line @ column): "
  };
  const Case cases[] = {
      {"in a start tag's name", "    <Us\xFFr>x</User>\n", QStringLiteral(" (5 @ 8): ")},
      {"in an end tag's name", "    <User>x</Us\xFFr>\n", QStringLiteral(" (5 @ 16): ")},
      {"in the outer element's end tag", "    <User>x</User>\n  </\xFFS>\n", QStringLiteral(" (6 @ 5): ")},
      {"in text", "    <User>x\xFFy</User>\n", QStringLiteral(" (5 @ 12): ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(Path("bad.xml"), head + c.Line5 + tail);
    const TqvXmlDocument doc = Dom::createDocument();
    const QString chain = ChainOf([&] { Dom::Load(doc, Path("bad.xml"), true); });
    EXPECT_TRUE(chain.contains(QStringLiteral("Input is not proper UTF-8"))) << chain.toStdString();
    EXPECT_TRUE(chain.contains(c.Place)) << chain.toStdString();
  }
}

TEST_F(qvXmlDomFiles, ALoadErrorOnAHugeLineQuotesOnlyTheTextAroundIt) {
  // A deeply nested file on one line: the message quotes a short stretch
  // around the error, not the whole line.
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Near;     // text that sits right at the error
    QString Excerpt;  // the whole quote, when it is known
  };
  // 50000 empty siblings, 200000 bytes on one line.
  const QByteArray siblings = QByteArray("<a/>").repeated(50000);
  const Case cases[] = {
      {"error at the end", "<r>" + siblings + "<oops></r>", QStringLiteral("&#60;oops&#62;&#60;/r&#62;"), QString()},
      {"error at the start", "<r><a></b>" + siblings + "</r>", QStringLiteral("&#60;r&#62;&#60;a&#62;&#60;/b&#62;"),
       QString()},
      {"nested too deep", "<r>" + QByteArray("<a>").repeated(60000) + "</r>", QString(), QString()},
      {"short line whole", "<r>\n<x>&</x>\n</r>", QString(), QStringLiteral("&#60;x&#62;&#038;&#60;/x&#62;")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(Path("deep.xml"), c.Bytes);
    const TqvXmlDocument doc = Dom::createDocument();
    const QString chain = ChainOf([&] { Dom::Load(doc, Path("deep.xml")); });
    ASSERT_TRUE(chain.contains(QStringLiteral("XML.Load error: "))) << chain.toStdString();
    // However long the line, the whole chain stays under 1000 characters.
    EXPECT_LT(chain.size(), 1000) << chain.left(2000).toStdString();
    // The quote is what follows the last '): ', minus the closing tag.
    const QString quote = chain.section(QStringLiteral("): "), -1).chopped(QStringLiteral("</except>").size());
    if (!c.Excerpt.isEmpty()) {
      EXPECT_EQ(quote, c.Excerpt);
    } else {
      if (!c.Near.isEmpty()) {
        EXPECT_TRUE(quote.contains(c.Near)) << quote.toStdString();
      }
      // A quote cut from a longer line is marked with '...' at a cut end.
      EXPECT_TRUE(quote.startsWith(QStringLiteral("...")) || quote.endsWith(QStringLiteral("...")))
          << quote.toStdString();
    }
  }
}

TEST_F(qvXmlDomFiles, LoadRefusesUtf16WhenTheMarkIsNotAllowed) {
  // FF FE is the UTF-16 little-endian mark; the text's 16-bit units follow in the machine's byte
  // order.
  QByteArray utf16("\xFF\xFE");
  const QString text = QStringLiteral("<r>x</r>");
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  WriteBytes(Path("wide.xml"), utf16);
  const TqvXmlDocument doc = Dom::createDocument();
  // With the mark not allowed, the load fails with the file named and 'Failed to remove BOM' as
  // the cause.
  EXPECT_EQ(ChainOf([&] { Dom::Load(doc, Path("wide.xml"), false); }),
            QStringLiteral("<except class=\"EqvXMLDom\">Load( iXMLDocument, &#34;") +
                Path("wide.xml") +
                QStringLiteral(
                    "&#34;)</except>\r<except class=\"EqvXMLDom\">Failed to remove BOM</except>"));
  Dom::Load(doc, Path("wide.xml"), true);  // with the mark allowed it loads
  EXPECT_EQ(Dom::selectString(doc, QStringLiteral("/r")), QStringLiteral("x"));
  EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("wide.xml")});  // no copies left
}

TEST_F(qvXmlDomFiles, LoadWithForcedDeclaration) {
  // Latin-1 bytes under a declaration that claims UTF-8.
  const QByteArray original("<?xml version=\"1.0\" encoding=\"utf-8\"?><r>caf\xE9</r>");
  WriteBytes(Path("latin.xml"), original);
  const TqvXmlDocument doc = Dom::createDocument();
  // Read as UTF-8, byte E9 followed by '<' is invalid, so the plain load fails.
  EXPECT_NE(ChainOf([&] { Dom::Load(doc, Path("latin.xml")); }), QString());
  // The forced declaration takes the place of the file's own for this load, and the file itself is
  // not changed.
  Dom::Load(doc, Path("latin.xml"), false,
            QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
  EXPECT_EQ(Dom::selectString(doc, QStringLiteral("/r")), QStringLiteral("caf\u00e9"));
  EXPECT_EQ(ReadBytes(Path("latin.xml")), original);

  // A parse error then shows the first 100 characters it worked on.
  WriteBytes(Path("broken.xml"), "<r><a></r>");
  const QString chain = ChainOf(
      [&] { Dom::Load(doc, Path("broken.xml"), true, QStringLiteral("<?xml version=\"1.0\"?>")); });
  // The excerpt shows the text as parsed, with the forced declaration in front of the file's
  // content.
  EXPECT_TRUE(chain.contains(QStringLiteral(
      "First 100 chars in file: &#34;&#60;?xml version=&#34;1.0&#34;?&#62;&#60;r&#62;&#60;a&#62;"
      "&#60;/r&#62;&#34; XML.Load error: ")))
      << chain.toStdString();

  // A file with a byte-order mark cannot take a forced declaration.
  WriteBytes(Path("bom.xml"), "\xEF\xBB\xBF<r/>");
  // With the mark allowed, a forced declaration on a file that starts with the mark is refused.
  EXPECT_TRUE(ChainOf([&] {
                Dom::Load(doc, Path("bom.xml"), true, QStringLiteral("<?xml version=\"1.0\"?>"));
              }).contains(QStringLiteral("Can not change declaration. File has BOM")));
  // The same file and declaration load when the flag is false.
  Dom::Load(doc, Path("bom.xml"), false, QStringLiteral("<?xml version=\"1.0\"?>"));
  EXPECT_EQ(Dom::NodeXML(doc, false), QStringLiteral("<r/>"));
}

TEST_F(qvXmlDomFiles, XmlDeclarationPosition) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool found;
    qint64 start;
    qint64 end;
  };
  // end is the offset just past '?>': the declaration is 21 bytes, so 0..21, or 3..24 after the
  // 3-byte mark; only the first 200 bytes are searched, so one starting at 200 is not found, and
  // one starting at 190 ends at 211, giving start 190 and end -1.
  const Case cases[] = {
      {"at the start", "<?xml version=\"1.0\"?><r/>", true, 0, 21},
      {"after a mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><r/>", true, 3, 24},
      {"none", "<r/>", false, -1, -1},
      {"beyond 200 bytes", QByteArray(200, ' ') + "<?xml version=\"1.0\"?><r/>", false, -1, -1},
      {"end beyond 200 bytes", QByteArray(190, ' ') + "<?xml version=\"1.0\"?><r/>", false, 190,
       -1},
      {"no end", "<?xml version=\"1.0\"<r/>", false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("decl.xml"), c.bytes);
    // 99 shows that both outputs are written in every case, with -1 where nothing was found.
    qint64 start = 99;
    qint64 end = 99;
    EXPECT_EQ(XmlDeclarationPosition(Path("decl.xml"), start, end), c.found);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  qint64 start = 0;
  qint64 end = 0;
  EXPECT_TRUE(
      ChainOf([&] {
        // An unreadable file raises under the XmlDeclarationSize name.
        XmlDeclarationPosition(Path("missing.xml"), start, end);
      }).startsWith(QStringLiteral("<except class=\"EqvXMLDom\">XmlDeclarationSize</except>\r")));
}

TEST_F(qvXmlDomFiles, ForceXMLDeclaration) {
  const QByteArray input("junk<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>");
  WriteBytes(Path("in.xml"), input);
  // Everything up to the end of the old declaration, 'junk' included, is replaced; é in the new
  // declaration is written as C3 A9.
  ForceXMLDeclaration(Path("in.xml"), QStringLiteral("<?xml version=\"1.0\" encoding=\"\u00e9\"?>"),
                      Path("out.xml"));
  EXPECT_EQ(ReadBytes(Path("out.xml")),
            QByteArray("<?xml version=\"1.0\" encoding=\"\xC3\xA9\"?><r/>"));
  // With an output name given, the input file is left as it was.
  EXPECT_EQ(ReadBytes(Path("in.xml")), input);

  WriteBytes(Path("nodecl.xml"), "<r/>");
  // Without an output name the file is changed in place; with no declaration in it the new one is
  // put in front.
  ForceXMLDeclaration(Path("nodecl.xml"), QStringLiteral("<?xml version=\"1.0\"?>"));
  EXPECT_EQ(ReadBytes(Path("nodecl.xml")), QByteArray("<?xml version=\"1.0\"?><r/>"));
  // in.xml, out.xml and nodecl.xml, and nothing else.
  EXPECT_EQ(FolderEntries().size(), 3);  // no temporary left behind

  // Refusals: the same name in another case before touching any file, a
  // file with a byte-order mark.
  EXPECT_EQ(ChainOf([&] { ForceXMLDeclaration(Path("none.xml"), QString(), Path("NONE.xml")); }),
            QStringLiteral("<except class=\"EqvException\">ForceXMLDeclaration</except>\r"
                           "<except class=\"EqvXMLDom\">Input and output filenames must not be the "
                           "same</except>"));
  WriteBytes(Path("bom.xml"), "\xEF\xBB\xBF<r/>");
  EXPECT_TRUE(ChainOf([&] {
                ForceXMLDeclaration(Path("bom.xml"), QStringLiteral("<?xml?>"));
              }).contains(QStringLiteral("Can not change declaration. File has BOM")));
  // The refused file is left as it was.
  EXPECT_EQ(ReadBytes(Path("bom.xml")), QByteArray("\xEF\xBB\xBF<r/>"));
}

TEST_F(qvXmlDomFiles, FailedWritesLeaveTheOldFile) {
  const QByteArray old("<?xml version=\"1.0\"?><old/>");
  WriteBytes(Path("target.xml"), old);
  WriteBytes(Path("source.xml"), "<new/>");
  // blocker is a file, so blocker/x.xml cannot be created.
  WriteBytes(Path("blocker"), "a file where a folder should be");
  // folder.xml is a directory standing where a file would be written.
  QDir().mkpath(Path("folder.xml"));
  const TqvXmlDocument doc = Parse(QStringLiteral("<new/>"));

  // Where the write fails: after the temporary file is written, or at its
  // every write as on a full disk.
  enum class TFault { None, Rename, FullDisk };
  struct Case {
    const char* name;
    TFault fault;
    std::function<void()> action;
    QString target;
  };
  const Case cases[] = {
      {"Save, failing write", TFault::Rename, [&] { Dom::Save(doc, Path("target.xml"), true); },
       Path("target.xml")},
      {"Save, folder is a file", TFault::None, [&] { Dom::Save(doc, Path("blocker/x.xml"), true); },
       Path("target.xml")},
      {"Save over a folder", TFault::None, [&] { Dom::Save(doc, Path("folder.xml"), true); },
       Path("target.xml")},
      {"Save of many pieces, disk full", TFault::FullDisk,
       [&] {
         QString many = u"<r>"_s;
         for (int i = 0; i < 20000; ++i) many += u"<a>x</a>"_s;
         Dom::Save(Parse(many + u"</r>"_s), Path("target.xml"), false);
       },
       Path("target.xml")},
      {"Force in place, failing write", TFault::Rename,
       [&] { ForceXMLDeclaration(Path("target.xml"), QStringLiteral("<?xml version=\"1.1\"?>")); },
       Path("target.xml")},
      {"Force to output, failing write", TFault::Rename,
       [&] {
         ForceXMLDeclaration(Path("source.xml"), QStringLiteral("<?xml?>"), Path("target.xml"));
       },
       Path("target.xml")},
      {"Force, folder is a file", TFault::None,
       [&] {
         ForceXMLDeclaration(Path("source.xml"), QStringLiteral("<?xml?>"), Path("blocker/x.xml"));
       },
       Path("target.xml")},
  };
  // The entries before any case; after each failure the folder must list exactly these, so no
  // temporary is left.
  const QStringList before = FolderEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto always = [](const QString&) { return true; };
    // A Rename fault fails every atomic write after its temporary is written; a FullDisk fault
    // fails each write call.
    SetAtomicWriteFaultForTesting(c.fault == TFault::Rename ? std::function<bool(const QString&)>(always) : nullptr);
    SetAtomicFullDiskForTesting(c.fault == TFault::FullDisk ? std::function<bool(const QString&)>(always) : nullptr);
    EXPECT_NE(ChainOf(c.action), QString());
    // Whatever failed, the target still holds its old bytes.
    EXPECT_EQ(ReadBytes(Path("target.xml")), old);
    EXPECT_EQ(ReadBytes(Path("source.xml")), QByteArray("<new/>"));
    EXPECT_EQ(FolderEntries(), before);
    EXPECT_TRUE(QFileInfo(Path("folder.xml")).isDir());
  }
}

// A file is read only when it is a regular file (a link followed to one):
// a named pipe would hang the open until some writer came, a link to
// /dev/zero would be read until the size limit (and shows size 0 to a check
// made before reading), a folder is no document. Each is refused naming
// the file, before anything is read, and leaves the document empty.
TEST_F(qvXmlDomFiles, OnlyRegularFilesAreRead) {
  const QByteArray xml = "<?xml version=\"1.0\"?><r><a>x</a></r>";
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    // Slashes in the kind's name are replaced so it makes one file name.
    const QString file = mFolder + u'/' + QString::fromLatin1(kind.Name).replace(u'/', u'_') + u".xml"_s;
    ASSERT_TRUE(testenv::MakeFileOfKind(file, kind.Kind, xml));
    const QString output = file + u".out"_s;
    // What each reader gives for the file, or the chain it raises.
    struct Reader {
      const char* name;
      std::function<QString()> read;
    };
    const Reader readers[] = {
        {"Load",
         [&] {
           const TqvXmlDocument doc = Parse(u"<old/>"_s);
           // A limit of 4096 bytes, so a file that never ends is not read without bound.
           const QString chain = ChainOf([&] { Dom::Load(doc, file, true, QString(), 4096); });
           // ' [old kept]' marks a failure that left the old root in place.
           return chain.isEmpty() ? Dom::selectString(doc, u"/r/a"_s)
                                  : chain + (doc.DocumentElement().IsNil() ? u""_s : u" [old kept]"_s);
         }},
        {"Load, declaration forced",
         [&] {
           const TqvXmlDocument doc = Dom::createDocument();
           const QString chain = ChainOf([&] { Dom::Load(doc, file, true, u"<?xml version=\"1.0\"?>"_s); });
           return chain.isEmpty() ? Dom::selectString(doc, u"/r/a"_s) : chain;
         }},
        {"XmlDeclarationPosition",
         [&] {
           qint64 start = 0, end = 0;
           bool found = false;
           const QString chain = ChainOf([&] { found = XmlDeclarationPosition(file, start, end); });
           return chain.isEmpty() ? u"%1 %2 %3"_s.arg(found).arg(start).arg(end) : chain;
         }},
        {"ForceXMLDeclaration",
         [&] {
           const QString chain = ChainOf([&] { ForceXMLDeclaration(file, u"<?xml?>"_s, output); });
           return chain.isEmpty() ? QString::fromUtf8(ReadBytes(output)) : chain;
         }},
    };
    // For a regular file, in reader order: x from both loads, the declaration found at 0..21, and
    // the file with its declaration replaced.
    const QString expected[] = {u"x"_s, u"x"_s, u"1 0 21"_s, u"<?xml?><r><a>x</a></r>"_s};
    int i = 0;
    for (const Reader& reader : readers) {
      SCOPED_TRACE(reader.name);
      const QString outcome = reader.read();
      if (!kind.Refusal) {
        EXPECT_EQ(outcome, expected[i++]);
        continue;
      }
      // i still advances so the next reader is compared with its own expectation.
      ++i;
      // Each refusal names the file and the kind's reason.
      EXPECT_TRUE(outcome.contains(file)) << outcome.toStdString();
      EXPECT_TRUE(outcome.contains(QString::fromLatin1(kind.Refusal))) << outcome.toStdString();
      // Nothing loaded and nothing written: the old document is gone (as
      // after any failed load), and no output file was made.
      EXPECT_FALSE(outcome.contains(u"[old kept]"_s)) << outcome.toStdString();
      EXPECT_FALSE(QFileInfo::exists(output));
    }
  }
}

// ---- streamed loading --------------------------------------------------------

// The tree below aNode, one line per node: kind, name and value, so that
// node boundaries show (two text nodes differ from one).
void StreamedDump(const TqvXmlNode& aNode, int aDepth, QStringList& aLines) {
  // Children come before their own children, so the lines follow document order.
  for (const TqvXmlNode& child : aNode.ChildNodes()) {
    aLines << QString(aDepth, u' ') + QString::number(static_cast<int>(child.Kind())) + u' ' + child.NodeName() +
                  u" ["_s + Dom::XMLNodeText(child, true) + u"] "_s + Dom::ElementAttribute(child, u"a"_s);
    StreamedDump(child, aDepth + 1, aLines);
  }
}

// What one streamed element's reader shows.
QString StreamedReader(const TqvXmlChildElements& aReader) {
  QStringList fields;
  // One field per child element, name and trimmed text, joined with ';'.
  for (int i = 0; i < aReader.Count(); ++i) fields << aReader.At(i).NodeName() + u'=' + aReader.TextAt(i);
  return fields.join(u';');
}

struct TStreamedOutcome {
  QStringList Elements;  // the readers, in the order handed over
  QStringList Tree;      // the document left
  QString Failure;
};

// Collects each reader LoadXMLStreamed hands over, then dumps what the document keeps; a failure
// is kept as its chain.
TStreamedOutcome Streamed(const QString& aXML, const QStringList& aPath) {
  TStreamedOutcome out;
  const TqvXmlDocument doc = Dom::createDocument();
  out.Failure = ChainOf([&] {
    Dom::LoadXMLStreamed(doc, aXML, aPath,
                         [&out](const TqvXmlChildElements& aReader) { out.Elements << StreamedReader(aReader); });
  });
  StreamedDump(doc, 0, out.Tree);
  return out;
}

// The same from LoadXML and the DOM: the elements the path names, read
// through the DOM, then deleted.
TStreamedOutcome Loaded(const QString& aXML, const QStringList& aPath) {
  TStreamedOutcome out;
  const TqvXmlDocument doc = Dom::createDocument();
  out.Failure = ChainOf([&] { Dom::LoadXML(doc, aXML); });
  TqvXmlNode parent = doc.DocumentElement();
  // Path steps before the last are children of the document element downward, each taking the
  // first element of that name; a step without a match ends the walk with a nil parent.
  for (qsizetype level = 0; !parent.IsNil() && level + 1 < aPath.size(); ++level) {
    TqvXmlNode first;
    for (const TqvXmlNode& child : parent.ChildNodes())
      if (child.IsElement() && child.NodeName() == aPath[level]) {
        first = child;
        break;
      }
    parent = first;
  }
  // Each child matching the last step is read and then deleted, which the streamed load must match
  // by leaving them out of the tree.
  if (!parent.IsNil() && !aPath.isEmpty()) {
    for (const TqvXmlNode& child : parent.ChildNodes()) {
      if (!child.IsElement() || child.NodeName() != aPath.last()) continue;
      out.Elements << StreamedReader(TqvXmlChildElements(child));
      // ChildNodes returns a vector, so deleting a child does not disturb the loop over it.
      Dom::deleteNode(parent, child);
    }
  }
  StreamedDump(doc, 0, out.Tree);
  return out;
}

TEST(qvXmlDomStreamed, GivesWhatLoadXMLAndTheDomGive) {
  struct Case {
    const char* name;
    QString xml;
    QStringList path;
    int elements;  // how many the path names
  };
  const QStringList li = {u"L"_s, u"i"_s};
  // Cases cover only the first element of each earlier step, a namesake nested inside an item,
  // text and blanks between items, prefixed and default-namespace names, attributes, mixed content
  // and CDATA, a path of one step, a document element that shares a step's name, no match and an
  // empty path.
  const Case cases[] = {
      {"list", u"<r><L><i><a>1</a><b> x </b></i><i><a>2</a></i></L></r>"_s, li, 2},
      {"first namesake only",
       u"<r><L><i><a>1</a></i></L><L><i><a>later</a></i></L><M><L><i/></L></M></r>"_s, li, 1},
      {"nested namesake stays inside", u"<r><L><x/><i><i><a>deep</a></i></i>tail<i/></L></r>"_s, li, 2},
      {"text between stays apart", u"<r><L>abc<i/>def<i a=\"1\">x</i>ghi</L></r>"_s, li, 2},
      {"blank text as LoadXML drops it", u"<r>\n <L>\n  <i>\n   <a> 1 </a>\n  </i>\n  <i><a>2</a></i>\n </L>\n <L/>\n</r>\n"_s,
       li, 2},
      {"blanks around the last one", u"<r><L> <i/> x <i/>  </L><L>\n<i/>\n</L></r>"_s, li, 2},
      {"prefixed names",
       u"<r xmlns:p=\"urn:p\"><L><p:i><a>1</a></p:i><i><a>2</a></i><q:i xmlns:q=\"urn:p\"/></L></r>"_s,
       {u"L"_s, u"p:i"_s}, 1},
      {"default namespace", u"<r xmlns=\"urn:d\"><L><i><a>1</a></i></L></r>"_s, li, 1},
      {"attributes and declarations", u"<r><L><i xmlns:z=\"urn:z\" z:a=\"1\" a=\"2\"><z:b>t</z:b></i><i/></L></r>"_s,
       li, 2},
      {"mixed content, CDATA, references",
       u"<r><L><i><a> x<b>y</b>z </a><!--c--><a><![CDATA[ q ]]></a><c>&lt;&#x41;&amp;</c></i></L></r>"_s, li, 1},
      {"one name", u"<r><i><a>1</a></i>text<!--c--><i/><?pi x?></r>"_s, {u"i"_s}, 2},
      {"document element is no path element", u"<L><L><i/></L><i/></L>"_s, li, 1},
      {"no such path", u"<r><M/></r>"_s, li, 0},
      {"empty path", u"<r><i/></r>"_s, {}, 0},
  };
  int compared = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStreamedOutcome streamed = Streamed(c.xml, c.path);
    const TStreamedOutcome loaded = Loaded(c.xml, c.path);
    // Neither way may fail on these documents.
    EXPECT_EQ(streamed.Failure, QString());
    EXPECT_EQ(loaded.Failure, QString());
    EXPECT_EQ(streamed.Elements, loaded.Elements);
    EXPECT_EQ(streamed.Elements.size(), c.elements);
    EXPECT_EQ(streamed.Tree, loaded.Tree);
    compared += static_cast<int>(loaded.Elements.size() + loaded.Tree.size());
  }
  // 71 is the number of elements and dump lines compared over all cases; a smaller total would
  // mean the cases compare less than intended.
  EXPECT_EQ(compared, 71);
}

TEST(qvXmlDomStreamed, LongTextIsConvertedPieceByPieceAsAWhole) {
  // Pieces are 16384 UTF-16 units: a pair straddles the first edge, a lone
  // surrogate ends the second piece, and pairs and lone ones are spread on.
  QString xml = u"<r><L>"_s;
  int row = 0;
  const auto addRow = [&](const QString& aText) {
    xml += u"<i><a>"_s + QString::number(row++) + u" \u00e9\u4e2d"_s + aText + u"</a></i>"_s;
  };
  const auto padTo = [&](qsizetype aEdge, const QString& aText) {
    // fixed counts what addRow puts before aText: the row number, the 3 characters ' é中' and the 6
    // of '<i><a>'; the padding then puts aText's first unit at index aEdge - 1.
    const qsizetype fixed = xml.size() + QString::number(row).size() + 3 + 6;
    addRow(QString(aEdge - 1 - fixed, u'p') + aText);
    EXPECT_EQ(xml.indexOf(aText), aEdge - 1);
  };
  // The pair's high half ends the first piece at 16383 and its low half starts the next at 16384.
  padTo(16384, QString::fromUcs4(U"\U0001F600"));
  // The lone D800 is unit 32767, the last of the second piece.
  padTo(2 * 16384, QString(QChar(0xD800)) + u'z');
  while (xml.size() < 120000) {
    QString text = QString(row % 3 + 1, u'x');
    for (int k = 0; k < row % 5; ++k) text += QString::fromUcs4(U"\U0001F600");
    // Every 97th row also ends with a lone high surrogate.
    if (row % 97 == 0) text += QChar(0xDBFF);
    addRow(text);
  }
  xml += u"</L></r>"_s;
  const TStreamedOutcome streamed = Streamed(xml, {u"L"_s, u"i"_s});
  const TStreamedOutcome loaded = Loaded(xml, {u"L"_s, u"i"_s});
  EXPECT_EQ(streamed.Failure, QString());
  // Every row is handed over as one element.
  ASSERT_EQ(streamed.Elements.size(), row);
  EXPECT_EQ(streamed.Elements, loaded.Elements);
  EXPECT_EQ(streamed.Tree, loaded.Tree);
}

TEST(qvXmlDomStreamed, FailuresAreLoadXMLsAndLeaveTheDocumentEmpty) {
  // Empty input, a blank, a lone byte-order mark, plain words, cut text, a misplaced end tag, two
  // roots, a DOCTYPE, an undefined entity and an undeclared prefix.
  const QString cases[] = {
      QString(),
      u" "_s,
      u"\uFEFF"_s,
      u"not xml"_s,
      u"<r><L><i/><i/><i"_s,
      u"<r><L><i></L></r>"_s,
      u"<r/><x/>"_s,
      u"<!DOCTYPE r [<!ENTITY e \"x\">]><r><L><i>&e;</i></L></r>"_s,
      u"<r><L><i>&undefined;</i></L></r>"_s,
      u"<r xmlns:p=\"urn:p\"><L><q:i/></L></r>"_s,
  };
  for (const QString& xml : cases) {
    SCOPED_TRACE(xml.toStdString());
    const TStreamedOutcome streamed = Streamed(xml, {u"L"_s, u"i"_s});
    const TStreamedOutcome loaded = Loaded(xml, {u"L"_s, u"i"_s});
    EXPECT_TRUE(streamed.Failure.contains(u">LoadXML( iXMLDocument, "_s)) << streamed.Failure.toStdString();
    // The streamed chain must equal LoadXML's word for word.
    EXPECT_EQ(streamed.Failure, loaded.Failure);
    EXPECT_EQ(streamed.Tree, QStringList());
  }
  // A nil document raises before anything is parsed.
  EXPECT_NE(ChainOf([] { Dom::LoadXMLStreamed(TqvXmlDocument(), u"<r/>"_s, {}, [](const TqvXmlChildElements&) {}); }),
            QString());
}

TEST(qvXmlDomStreamed, ACallerFailureEndsTheParse) {
  const TqvXmlDocument doc = Parse(u"<old/>"_s);
  int calls = 0;
  const QString chain = ChainOf([&] {
    Dom::LoadXMLStreamed(doc, u"<r><L><i/><i/><i/></L></r>"_s, {u"L"_s, u"i"_s}, [&calls](const TqvXmlChildElements&) {
      // Throwing on the second element stops the parse, so the third is never handed over.
      if (++calls == 2) throw EqvXMLDom(u"enough"_s);
    });
  });
  // The callback's own exception comes out as it was thrown, with no entries added.
  EXPECT_EQ(chain, u"<except class=\"EqvXMLDom\">enough</except>"_s);
  EXPECT_EQ(calls, 2);
  // The old root is gone after the interrupted load, as after any failed one.
  EXPECT_TRUE(doc.DocumentElement().IsNil());
}

}  // namespace
