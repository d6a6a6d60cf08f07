/*
 * Tests for normalizer definitions. They cover how street definitions build and split qualified
 * names of the form "Name (U1,U2)", and how two street names combine into a cross-street name.
 * They read and write definitions as XML with elements present, empty or missing, and check fields
 * specific to the intersection and node definitions. Parse loads text into a new document through
 * the DOM layer directly.
 */
#include <normalizer/hvNormalizerDefinition.h>

#include <normalizer/hvNormalizeIntersectionsDefinition.h>
#include <normalizer/hvNormalizeNodesDefinition.h>
#include <normalizer/hvNormalizeStreets.h>
#include <normalizer/hvNormalizeStreetsDefinition.h>

#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

namespace {

TqvXmlDocument Parse(const QString& aXML) {
  TqvXmlDocument doc = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(doc, aXML);
  return doc;
}

TEST(hvNormalizerDefinitionTest, BuildFQName) {
  const ThvNormalizeStreetsDefinition def;
  // Parts are trimmed. A Unique2 without a Unique1 is dropped, leaving only the name.
  EXPECT_EQ(def.BuildFQName(QStringLiteral(" Main St "), QString(), QStringLiteral("East")),
            QStringLiteral("Main St"));
  EXPECT_EQ(def.BuildFQName(QStringLiteral("Main St"), QStringLiteral("Velmor"), QString()),
            QStringLiteral("Main St (Velmor)"));
  // Trimming applies to the qualifier values too.
  EXPECT_EQ(def.BuildFQName(QStringLiteral("Main St"), QStringLiteral(" Velmor"), QStringLiteral("East ")),
            QStringLiteral("Main St (Velmor,East)"));
}

TEST(hvNormalizerDefinitionTest, ParseFQNameTable) {
  struct TCase {
    const char *Text, *Name, *U1, *U2;
  };
  const TCase cases[] = {
      {"Main St (Velmor,East)", "Main St", "Velmor", "East"},
      // No finisher: the last character stands in for it.
      {"Main St (Velmor", "Main St", "Velmo", ""},
      {"Main St (", "Main St (", "", ""},
      {"Main St) (Velmor,East)", "Main St)", "Velmor", "East"},
      {"Main St, Velmor", "Main St", "Velmor", ""},
      {"  Oak St  ", "Oak St", "", ""},
      {"Main St (\"Velmor, North\",East)", "Main St", "\"Velmor, North\"", "East"},
      {"Main St (A,B,C)", "Main St", "A", "B"},
      {"", "", "", ""},
  };
  const ThvNormalizeStreetsDefinition def;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    QString name, u1, u2;
    def.ParseFQName(QString::fromUtf8(c.Text), name, u1, u2);
    EXPECT_EQ(name, QString::fromUtf8(c.Name));
    EXPECT_EQ(u1, QString::fromUtf8(c.U1));
    EXPECT_EQ(u2, QString::fromUtf8(c.U2));
  }
}

TEST(hvNormalizerDefinitionTest, CrossStreetNamesAndThreeNameParse) {
  const ThvNormalizeStreetsDefinition def;
  // When both qualifiers match apart from letter case, one is written, taken from the second name.
  // Different qualifiers are each kept.
  EXPECT_EQ(def.BuildFQName(QStringLiteral("Main St (Velmor)"), QStringLiteral("Oak St (VELMOR)")),
            QStringLiteral("Main St & Oak St (VELMOR)"));
  EXPECT_EQ(def.BuildFQName(QStringLiteral("Main St (Velmor)"), QStringLiteral("Oak St (Brinsley)")),
            QStringLiteral("Main St (Velmor) & Oak St (Brinsley)"));
  QString n1, n2, n3, u1, u2;
  // The unique values come from the second name, the first that has a qualifier. Elm St's Brinsley
  // is not used.
  def.ParseFQName(QStringLiteral("Main St"), QStringLiteral("Oak St (Velmor,Ward 3 NE)"),
                  QStringLiteral("Elm St (Brinsley)"), n1, n2, n3, u1, u2);
  EXPECT_EQ(QStringList({n1, n2, n3}),
            QStringList({QStringLiteral("Main St"), QStringLiteral("Oak St"), QStringLiteral("Elm St")}));
  EXPECT_EQ(u1, QStringLiteral("Velmor"));
  // The expected Unique2 is "Ward 3", without the trailing "NE".
  EXPECT_EQ(u2, QStringLiteral("Ward 3"));
}

TEST(hvNormalizerDefinitionTest, StreetDocumentWithAndWithoutElements) {
  ThvNormalizeStreetsDefinition full;
  full.LoadFromXML(Parse(QStringLiteral(
                             "<qvroot><NormalizeStreets><StreetExpression>STREET_NAME</StreetExpression>"
                             "<Unique1Expression>TOWN</Unique1Expression><DBIDDataType>Number</DBIDDataType>"
                             "<CaseSensitive>False</CaseSensitive><psDelims>;x</psDelims>"
                             "<psEnclStarters>[</psEnclStarters><psEnclFinishers>]</psEnclFinishers>"
                             "<SearchDelim>|</SearchDelim><SearchQuote>'</SearchQuote><Aliases>"
                             "<Alias><Name> Renamed </Name><Visable>False</Visable></Alias>"
                             "<Alias><Visable>True</Visable></Alias></Aliases>"
                             "</NormalizeStreets></qvroot>"))
                       .DocumentElement(),
                   true);
  EXPECT_EQ(full.StreetExpression, QStringLiteral("STREET_NAME"));
  // Only Unique1Expression is set, so U1 is defined and U2 is not.
  EXPECT_TRUE(full.U1Defined());
  EXPECT_FALSE(full.U2Defined());
  // "Number" reads as Num. The street data type is not given and reads as Str.
  EXPECT_EQ(full.DBIDDatatype, TqvExprType::Num);
  EXPECT_EQ(full.StreetDataType, TqvExprType::Str);
  EXPECT_FALSE(full.CaseSensitive());
  // Only the first character of psDelims is used: ";x" gives ";".
  EXPECT_EQ(full.UniqueDelimiters(), QStringLiteral(";"));
  // The starter, delimiter and finisher read from the document are used when building names.
  EXPECT_EQ(full.BuildFQName(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")),
            QStringLiteral("A [B;C]"));
  EXPECT_EQ(full.SearchDelim(), QLatin1Char('|'));
  EXPECT_EQ(full.SearchQuote(), QLatin1Char('\''));
  // An Alias without a Name is skipped. The kept name is trimmed, and Visable False makes it
  // hidden.
  ASSERT_EQ(full.EnabledAliases.size(), 1u);
  EXPECT_EQ(full.EnabledAliases[0].Name, QStringLiteral("Renamed"));
  EXPECT_FALSE(full.EnabledAliases[0].Visible);

  // Missing CaseSensitive means case-sensitive; empty separators read as
  // their defaults, never as NUL.
  ThvNormalizeStreetsDefinition bare;
  bare.LoadFromXML(Parse(QStringLiteral("<qvroot><NormalizeStreets><psDelims/><psEnclStarters></psEnclStarters>"
                                        "<psEnclFinishers/><SearchDelim/><SearchQuote/>"
                                        "</NormalizeStreets></qvroot>"))
                       .DocumentElement(),
                   true);
  EXPECT_TRUE(bare.CaseSensitive());
  EXPECT_EQ(bare.UniqueDelimiters(), QStringLiteral(","));
  EXPECT_EQ(bare.UniqueStarters(), QStringLiteral("("));
  EXPECT_EQ(bare.UniqueFinishers(), QStringLiteral(")"));
  EXPECT_EQ(bare.SearchDelim(), QLatin1Char(','));
  EXPECT_EQ(bare.SearchQuote(), QLatin1Char('"'));
  ThvNormalizeStreets streets(&bare);
  // The normalizer takes its case sensitivity from the definition it is given.
  EXPECT_TRUE(streets.CaseSensitive());
  QString name, u1, u2;
  streets.ParseFQName(QStringLiteral("Main St (Velmor,East)"), name, u1, u2);
  // The defaults also parse a full qualifier correctly.
  EXPECT_EQ(u2, QStringLiteral("East"));

  // A nil node raises instead of leaving the defaults in place.
  EXPECT_THROW(bare.LoadFromXML(TqvXmlNode(), true), EhvNormalizeStreetsDefinition);
}

TEST(hvNormalizerDefinitionTest, IntersectionCaseFlagNeverReachesTheTable) {
  ThvNormalizeIntersectionsDefinition def;
  def.LoadFromXML(Parse(QStringLiteral("<qvroot><NormalizeIntersections><CaseSensitive>True</CaseSensitive>"
                                       "<NormalizeStreets>Velmor Streets</NormalizeStreets>"
                                       "<Aliases><Alias><Name>A</Name></Alias><Alias><Name>B</Name></Alias>"
                                       "</Aliases></NormalizeIntersections></qvroot>"))
                      .DocumentElement(),
                  true);
  // The CaseSensitive element sets IntersectionCaseSensitive, while CaseSensitive() stays false.
  EXPECT_TRUE(def.IntersectionCaseSensitive);
  EXPECT_FALSE(def.CaseSensitive());
  // Intersection aliases are read as plain names, in document order.
  EXPECT_EQ(def.EnabledAliases, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // Loading the definition alone does not make it populated.
  EXPECT_FALSE(def.IsPopulated());
}

TEST(hvNormalizerDefinitionTest, NodeFriendlyNameDelimiter) {
  ThvNormalizeNodesDefinition fromCode;
  // A definition built in code has an empty delimiter.
  EXPECT_EQ(fromCode.FriendlyNameDelimiter, QString());
  ThvNormalizeNodesDefinition read;
  read.LoadFromXML(Parse(QStringLiteral("<qvroot><NormalizeNodes><NodeDataType>Number</NodeDataType>"
                                        "</NormalizeNodes></qvroot>"))
                       .DocumentElement(),
                   true);
  // Loading the container sets the delimiter to "-" even though the document has no element for
  // it.
  EXPECT_EQ(read.FriendlyNameDelimiter, QStringLiteral("-"));
  EXPECT_EQ(read.NodeDataType, TqvExprType::Num);
  // The friendly name follows the qualified name after " - ".
  EXPECT_EQ(read.BuildFQName(QStringLiteral("12"), QStringLiteral("Velmor"), QString(),
                             QStringLiteral("Main St and 1st Ave")),
            QStringLiteral("12 (Velmor) - Main St and 1st Ave"));
  // Without the container nothing changes.
  ThvNormalizeNodesDefinition untouched;
  untouched.LoadFromXML(Parse(QStringLiteral("<qvroot/>")).DocumentElement(), true);
  EXPECT_EQ(untouched.FriendlyNameDelimiter, QString());
}

TEST(hvNormalizerDefinitionTest, WrittenDefinitionReadsBack) {
  ThvNormalizeStreetsDefinition def;
  def.StreetExpression = QStringLiteral("NAME");
  def.Unique1Expression = QStringLiteral("TOWN");
  def.StreetDataType = TqvExprType::Str;
  def.SetUniqueStarters(QStringLiteral("["));
  // The alias is added as hidden, so the read-back can check visibility.
  def.EnabledAliases.push_back({QStringLiteral("Renamed"), false});
  TqvXmlDocument doc = Parse(QStringLiteral("<qvroot/>"));
  def.UnloadToXML(doc.DocumentElement(), true);
  ThvNormalizeStreetsDefinition back;
  back.LoadFromXML(doc.DocumentElement(), true);
  EXPECT_EQ(back.StreetExpression, def.StreetExpression);
  EXPECT_EQ(back.Unique1Expression, def.Unique1Expression);
  EXPECT_EQ(back.UniqueStarters(), QStringLiteral("["));
  // A missing CaseSensitive element reads as true, so reading back false shows the writer stores
  // the flag explicitly.
  EXPECT_FALSE(back.CaseSensitive());
  ASSERT_EQ(back.EnabledAliases.size(), 1u);
  EXPECT_FALSE(back.EnabledAliases[0].Visible);
}

}  // namespace
