#include <expr/qvLookup.h>

#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <QString>

namespace {

// Two databases; Crash.Collision holds codes in insertion order.
class LookupTest : public ::testing::Test {
protected:
  LookupTest() {
    L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("2"),
                   QStringLiteral("Head-On"));
    L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("10"),
                   QStringLiteral("Angle"));
    L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("1"),
                   QStringLiteral("Rear End"));
    L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Severity"), QStringLiteral("3"),
                   QStringLiteral("Injury"));
    L.AddValuePair(QStringLiteral("Roads"), QStringLiteral("Street"), QStringLiteral("Suffix"), QStringLiteral("ST"),
                   QStringLiteral("Street"));
  }

  TqvLookup L;
};

TEST_F(LookupTest, GetLookupAndItsTwoMessages) {
  const QString db = QStringLiteral("crash");  // names ignore case
  EXPECT_EQ(L.GetLookup(db, QStringLiteral("ACCIDENT"), QStringLiteral("collision"), QStringLiteral("10"), false, {}),
            QStringLiteral("Angle"));
  EXPECT_EQ(L.GetLookup(db, QStringLiteral("Accident"), QStringLiteral("Collision"), QString(), false, {}), QString());
  EXPECT_EQ(L.GetLookup(db, QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("9"), true,
                        QStringLiteral("$QV$NO$")),
            QStringLiteral("$QV$NO$"));
  try {
    L.GetLookup(db, QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("9"), false, {});
    FAIL() << "no exception";
  } catch (const EqvLookup& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false), QStringLiteral("EqvLookup: GetLookup( crash, Accident, Collision, 9 ) Lookup value not found\r\n "));
  }
  try {
    L.GetLookup(db, QStringLiteral("Accident"), QStringLiteral("Weather"), QStringLiteral("1"), false, {});
    FAIL() << "no exception";
  } catch (const EqvLookup& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false), QStringLiteral("EqvLookup: GetLookup( crash, Accident, Weather, 1 ) Lookup table not found\r\n "));
  }
  EXPECT_EQ(L.GetLookup(QStringLiteral("x"), true, QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(LookupTest, AddingReplacesInPlaceAndAnEmptyTextRemoves) {
  L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("10"),
                 QStringLiteral("Side"));
  auto values = L.AllocValues(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), false);
  EXPECT_EQ(values->CommaText(), QStringLiteral("2,10,1"));
  auto texts = L.AllocValues(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), true);
  EXPECT_EQ(texts->CommaText(), QStringLiteral("Head-On,Side,\"Rear End\""));
  L.AddValuePair(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), QStringLiteral("2"),
                 QString());
  EXPECT_EQ(L.LookupCount(), 4);
  EXPECT_EQ(L.LongestLookupLength(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision")), 8);
  EXPECT_EQ(L.AllocFields(QStringLiteral("Crash"), QStringLiteral("Accident"))->CommaText(),
            QStringLiteral("Collision,Severity"));
  EXPECT_EQ(L.AllocFields(QStringLiteral("None"), QStringLiteral("Accident"))->Count(), 0);
  EXPECT_FALSE(L.LookupsExistFor(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Weather")));
}

TEST_F(LookupTest, AReversedCopyMapsTextsToValues) {
  const TqvLookup reversed(L, true);
  EXPECT_EQ(reversed.GetLookup(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"),
                               QStringLiteral("rear end"), false, {}),
            QStringLiteral("1"));
  EXPECT_EQ(reversed.LookupCount(), L.LookupCount());
  TqvLookup back(reversed, true);
  EXPECT_EQ(back.GetLookup(QStringLiteral("Roads"), QStringLiteral("Street"), QStringLiteral("Suffix"),
                           QStringLiteral("ST"), false, {}),
            QStringLiteral("Street"));
}

TEST_F(LookupTest, PopulateListFormatsAndSorts) {
  const struct {
    TLUSort sort;
    const char* expected;
  } cases[] = {
      {TLUSort::lusNumValue, "Rear End (1),Head-On (2),Angle (10)"},
      {TLUSort::lusStrValue, "Rear End (1),Angle (10),Head-On (2)"},
      {TLUSort::lusStrLookup, "Angle (10),Head-On (2),Rear End (1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LUSortName(c.sort).toStdString());
    TStringList list(true);
    L.PopulateList(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"), list,
                   TLUFormat::lufLookupValue, c.sort);
    list.SetStrictDelimiter(true);
    EXPECT_EQ(list.DelimitedText(), QString::fromUtf8(c.expected));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(static_cast<TqvLookupItem*>(list.Objects(0))->Field(), QStringLiteral("Collision"));
  }
  TStringList notOwning;
  EXPECT_THROW(L.PopulateList(QStringLiteral("Crash"), QStringLiteral("Accident"), QStringLiteral("Collision"),
                              notOwning, TLUFormat::lufValue, TLUSort::lusNumValue),
               EqvLookup);
}

TEST(LookupItem, FormatsAndEnumNames) {
  const TqvLookupItem item(QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("3"),
                           QStringLiteral("Injury"));
  EXPECT_EQ(item.Format(TLUFormat::lufLookupValue), QStringLiteral("Injury (3)"));
  EXPECT_EQ(item.Format(TLUFormat::lufValueLookup), QStringLiteral("3: Injury"));
  EXPECT_EQ(item.Format(TLUFormat::lufValue), QStringLiteral("3"));
  EXPECT_EQ(item.Format(TLUFormat::lufUnknown), QStringLiteral("Injury"));
  EXPECT_EQ(TqvLookupItem(item).Lookup(), QStringLiteral("Injury"));
  EXPECT_EQ(StrToLUFormat(QStringLiteral("Lookup+Value")), TLUFormat::lufLookupValue);
  EXPECT_EQ(StrToLUFormat(QStringLiteral("lookup+value")), TLUFormat::lufUnknown);
  EXPECT_EQ(StrToLUSort(QStringLiteral("NumberLookup")), TLUSort::lusNumLookup);
  EXPECT_EQ(StrToLUSort(QStringLiteral("")), TLUSort::lusUnknown);
}

TEST_F(LookupTest, CopyMatchingLookupsNeedsEveryText) {
  TStringList search;
  search.Add(QStringLiteral("e"));
  search.Add(QStringLiteral("on"));
  TqvLookup found;
  L.CopyMatchingLookups(search, found);
  EXPECT_EQ(found.LookupCount(), 1);  // Head-On
  search.Add(QString());
  TqvLookup none;
  L.CopyMatchingLookups(search, none);
  EXPECT_EQ(none.LookupCount(), 0);
  TqvLookup all;
  L.CopyMatchingLookups(TStringList(), all);
  EXPECT_EQ(all.LookupCount(), L.LookupCount());
}

TEST_F(LookupTest, XmlRoundTripAndAnItemWithoutTable) {
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::verifyRootNode(document, QStringLiteral("qvroot"));
  L.SaveToXML(document.DocumentElement(), true);
  const QString xml = TqvXmlDom::NodeXML(document.DocumentElement(), false);
  EXPECT_TRUE(xml.contains(QStringLiteral("<Item><DB>Crash</DB><Table>Accident</Table><Field>Collision</Field>"
                                          "<Value>1</Value><Lookup>Rear End</Lookup></Item>")))
      << xml.toStdString();

  // Read back from the text, not from the document written.
  TqvXmlDocument reread = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(reread, xml);
  TqvLookup copy;
  copy.LoadFromXML(reread.DocumentElement(), true);
  EXPECT_EQ(copy.LookupCount(), L.LookupCount());
  EXPECT_EQ(copy.AllocHtmlReport()->Text(), L.AllocHtmlReport()->Text());

  TqvXmlDocument partial = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(partial, QStringLiteral(
      "<qvroot><Item><DB>A</DB><Table>T1</Table><Field>F</Field><Value> 1 </Value><Lookup>One</Lookup></Item>"
      "<Item><DB>A</DB><Field>G</Field><Value>2</Value><Lookup>Two</Lookup></Item></qvroot>"));
  TqvLookup items;
  items.LoadFromXML(partial.DocumentElement(), false);
  EXPECT_EQ(items.GetLookup(QStringLiteral("A"), QStringLiteral("T1"), QStringLiteral("G"), QStringLiteral("2"), false, {}),
            QStringLiteral("Two"));
  EXPECT_EQ(items.GetLookup(QStringLiteral("A"), QStringLiteral("T1"), QStringLiteral("F"), QStringLiteral("1"), false, {}),
            QStringLiteral("One"));

  try {
    L.SaveToXML(TqvXmlNode(), true);
    FAIL() << "no exception";
  } catch (const EqvLookup& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false), QStringLiteral("EqvLookup: SaveToXML( nil, -1)\r\n "));
  }
  try {
    copy.LoadFromXML(TqvXmlNode(), false);
    FAIL() << "no exception";
  } catch (const EqvLookup& e) {
    EXPECT_EQ(ExceptionSimpleFormat(&e, false), QStringLiteral("EqvLookup: LoadFrom( nil, 0)\r\n "));
  }
}

TEST(LookupReport, PlainValuesGiveTheLinesAndMarkupIsEscaped) {
  TqvLookup lookup;
  lookup.AddValuePair(QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("2"), QStringLiteral("Two"));
  lookup.AddValuePair(QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("1"), QStringLiteral("One"));
  lookup.AddValuePair(QStringLiteral("D"), QStringLiteral("T"), QStringLiteral("G"), QStringLiteral("<b>"),
                      QStringLiteral("\"Tom\" & Jerry"));
  const QStringList expected = {
      QStringLiteral("<html><head><title>Lookups</title></head><body>"),
      QStringLiteral("<table>"),
      QStringLiteral("  <tr bgcolor=\"silver\">"),
      QStringLiteral("    <td>DB</td> <td>Table</td> <td>Field</td> <td>Value</td> <td>Lookup</td>"),
      QStringLiteral("  </tr>"),
      QStringLiteral("  <tr bgcolor=\"silver\">"),
      QStringLiteral("    <td>D</td> <td>T</td> <td>F</td> <td>1</td> <td>One</td>"),
      QStringLiteral("  </tr>"),
      QStringLiteral("  <tr>"),
      QStringLiteral("    <td>D</td> <td>T</td> <td>F</td> <td>2</td> <td>Two</td>"),
      QStringLiteral("  </tr>"),
      QStringLiteral("  <tr bgcolor=\"silver\">"),
      QStringLiteral("    <td>D</td> <td>T</td> <td>G</td> <td>&lt;b&gt;</td> <td>&quot;Tom&quot; &amp; Jerry</td>"),
      QStringLiteral("  </tr>"),
      QStringLiteral("</table></body></html>"),
  };
  EXPECT_EQ(lookup.AllocHtmlReport()->ToStringList(), expected);
}

}  // namespace
