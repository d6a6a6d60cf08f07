/*
 * Tests for the node normalizer. Node lists are built either from the sample documents or from a
 * small NodeNumber/NodeName document made by Nodes. The tests then check counts, the integer range
 * of location numbers, name searches and their sort order per data type, and the splitting of
 * names that hold the friendly-name delimiter. They also check that duplicate numbers are refused
 * in either letter case, and that exported XML imports back to the same listing.
 */
#include <normalizer/hvNormalizeNodes.h>

#include "NormalizerFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace fixtures;

// Turns the UTF-8 message into a QString so the checks can use QString::contains.
QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Each number becomes one Node named "Node <number>", and the delimiter is "-". For example
// {"12","7"} lists as "12 - Node 12" and "7 - Node 7".
std::unique_ptr<ThvNormalizeNodes> Nodes(TqvExprType aType, std::initializer_list<const char*> aNumbers) {
  ThvNormalizeNodesDefinition def;
  def.NodeDataType = aType;
  def.FriendlyNameDelimiter = QStringLiteral("-");
  auto nodes = std::make_unique<ThvNormalizeNodes>(&def);
  QString xml = QStringLiteral("<qvroot><NormalizeNodes><General/><Nodes>");
  for (const char* number : aNumbers)
    xml += QStringLiteral("<Node><NodeNumber>%1</NodeNumber><NodeName>Node %1</NodeName></Node>").arg(QString::fromUtf8(number));
  // With true, the element passed is the qvroot element, which holds the NormalizeNodes container.
  nodes->ImportNodesLtd(Parse(xml + QStringLiteral("</Nodes></NormalizeNodes></qvroot>")).DocumentElement(), true);
  return nodes;
}

TEST(hvNormalizeNodesTest, SampleDocumentLoads) {
  ThvNormalizeNodesDefinition def;
  def.LoadFromXML(Sample(QStringLiteral("objects/normalize-nodes/Velmor Nodes.xml")).DocumentElement(), true);
  ThvNormalizeNodes nodes(&def);
  nodes.ImportNodesLtd(Sample(QStringLiteral("locations/nodes/Velmor Nodes.xml")).DocumentElement(), true);
  // The sample numbers run without gaps, so the count, min and max all agree: 19 nodes from 1001
  // to 1019.
  EXPECT_EQ(nodes.Count(), 19);
  int min = 0, max = 0, count = 0;
  nodes.MinMaxCountLocationNumber(min, max, count);
  EXPECT_EQ(min, 1001);
  EXPECT_EQ(max, 1019);
  EXPECT_EQ(count, 19);
  TStringList found;
  // Both words must match somewhere in the line. A limit of 0 returns every match.
  nodes.AddFQNameMatches(QStringLiteral("oak 2nd"), found, 0);
  EXPECT_EQ(Lines(found), QStringList{QStringLiteral("1006 - Oak St and 2nd Ave")});
}

TEST(hvNormalizeNodesTest, SortByDataTypeTiesByNumber) {
  TStringList numeric;
  // Num compares as numbers, so 7 sorts before 12. Str compares as text, so "12" sorts before "7".
  Nodes(TqvExprType::Num, {"12", "7"})->AddFQNameMatches(QString(), numeric, 10);
  EXPECT_EQ(Lines(numeric), (QStringList{QStringLiteral("7 - Node 7"), QStringLiteral("12 - Node 12")}));
  TStringList text;
  Nodes(TqvExprType::Str, {"12", "7"})->AddFQNameMatches(QString(), text, 10);
  EXPECT_EQ(Lines(text), (QStringList{QStringLiteral("12 - Node 12"), QStringLiteral("7 - Node 7")}));
  TStringList limited;
  // Three matches with a limit of 2 give two lines plus the "More values exist..." marker, for a
  // count of 3.
  Nodes(TqvExprType::Str, {"12", "7", "9"})->AddFQNameMatches(QString(), limited, 2);
  EXPECT_EQ(limited.Count(), 3);
  EXPECT_EQ(limited.Strings(2), QStringLiteral("More values exist..."));
}

TEST(hvNormalizeNodesTest, DelimiterInNameAndMinMaxSkipsNonIntegers) {
  auto nodes = Nodes(TqvExprType::Str, {"3", "10", "I-25", "7"});
  QString name, u1, u2, friendly;
  // The split happens at the delimiter even though it is part of the node number. "I-25" becomes
  // name "I" and friendly "25".
  nodes->ParseFQName(QStringLiteral("I-25"), name, u1, u2, friendly);
  EXPECT_EQ(name, QStringLiteral("I"));
  EXPECT_EQ(friendly, QStringLiteral("25"));
  int min = 0, max = 0, count = 0;
  // Only numbers that read as integers are counted: "I-25" is skipped, which leaves 3 of 4. Min
  // and max are compared as numbers, so they are 3 and 10 rather than "10" and "7".
  nodes->MinMaxCountLocationNumber(min, max, count);
  EXPECT_EQ(min, 3);
  EXPECT_EQ(max, 10);
  EXPECT_EQ(count, 3);
}

TEST(hvNormalizeNodesTest, DuplicatesAndCaseVariantsRaise) {
  // Both an exact copy and a lower-case variant collide with "A12". The error names the key being
  // added and the stored key, with the quotes written as &#34;.
  for (const char* second : {"A12", "a12"}) {
    SCOPED_TRACE(second);
    try {
      // FAIL is reached only if the third node is accepted.
      Nodes(TqvExprType::Str, {"A12", "5", second});
      FAIL();
    } catch (const EhvNormalizer& e) {
      EXPECT_TRUE(What(e).contains(QStringLiteral("Add - MasterNormalizer failed to add the node: %1,,").arg(QString::fromUtf8(second))))
          << e.what();
      EXPECT_TRUE(What(e).contains(QStringLiteral("Attempted to insert node already in hash list: &#34;A12&#34;")))
          << e.what();
    }
  }
  auto nodes = Nodes(TqvExprType::Str, {"A12"});
  // Number 0 takes the next free number, here 1. Asking for the taken 1 then throws. The failed
  // add changes neither count, so both stay at 2.
  EXPECT_EQ(nodes->Add(QStringLiteral("B1"), QString(), QString(), QString(), 0)->LocationNumber(), 1);
  EXPECT_THROW(nodes->Add(QStringLiteral("B2"), QString(), QString(), QString(), 1), EhvNormalizer);
  EXPECT_EQ(nodes->Count(), 2);
  EXPECT_EQ(nodes->IDList().Count(), 2);
}

TEST(hvNormalizeNodesTest, ExportIsTheImportsInverse) {
  auto nodes = Nodes(TqvExprType::Str, {"12", "7"});
  TqvXmlDocument doc = Parse(QStringLiteral("<qvroot/>"));
  // The third argument has no effect that this round trip can observe.
  nodes->ExportNodesLtd(doc.DocumentElement(), true, QStringLiteral("ignored"));
  ThvNormalizeNodesDefinition def;
  def.FriendlyNameDelimiter = QStringLiteral("-");
  ThvNormalizeNodes back(&def);
  // The document is serialized to text and parsed again. The new definition sets only the
  // delimiter, and its listing shows "12" before "7".
  back.ImportNodesLtd(Parse(TqvXmlDom::NodeXML(doc.DocumentElement(), false)).DocumentElement(), true);
  TStringList lines;
  back.AddFQNameMatches(QString(), lines, 0);
  EXPECT_EQ(Lines(lines), (QStringList{QStringLiteral("12 - Node 12"), QStringLiteral("7 - Node 7")}));
}

}  // namespace
