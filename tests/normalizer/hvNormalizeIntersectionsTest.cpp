/*
 * Tests the intersection normalizer against the fake server's sample streets and intersections.
 * SampleNetwork builds a street normalizer with aliases, shares it with a
 * ThvNormalizeIntersections of size 1000 and imports the 19 sample intersections; most tests start
 * from that network, then add, alias, look up or list cross streets. Other tests build small
 * networks inline to hit the cross-street cap exactly, import documents with a wrong streets GUID,
 * walk the table with ListAliasedIntersections, and check lifetime after the caller's street
 * handle or a copied source is gone, and a round trip through export.
 */
#include <normalizer/hvNormalizeIntersections.h>

#include "NormalizerFixtures.h"

#include <normalizer/hvNormalizeStreets.h>
#include <normalizer/hvNormalizedLocationsList.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace fixtures;

QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Streets is declared before Intersections, so on destruction Intersections goes first while its
// street normalizer is still held here too.
struct TNetwork {
  std::shared_ptr<ThvNormalizeStreets> Streets;
  std::unique_ptr<ThvNormalizeIntersections> Intersections;
};

// def is a local passed by address. The 1000 is what Size() later reports, and streets are loaded
// before the intersections.
TNetwork SampleNetwork() {
  TNetwork network;
  network.Streets = SampleStreets();
  ThvNormalizeIntersectionsDefinition def;
  def.LoadFromXML(Sample(QStringLiteral("objects/normalize-intersections/Velmor Intersections.xml")).DocumentElement(),
                  true);
  network.Intersections = std::make_unique<ThvNormalizeIntersections>(1000, network.Streets, &def);
  network.Intersections->ImportIntersectionsLtd(
      Sample(QStringLiteral("locations/intersections/Velmor Intersections.xml")).DocumentElement(), true);
  return network;
}

// EXPECT_NE does not stop the test, so a missing street hands nullptr to the caller and a later
// check fails instead.
ThvStreet* Street(const TNetwork& aNetwork, const char* aName) {
  ThvStreet* street = aNetwork.Streets->FindStreet(QString::fromUtf8(aName));
  EXPECT_NE(street, nullptr) << aName;
  return street;
}

TEST(hvNormalizeIntersectionsTest, SampleDocumentLoads) {
  const TNetwork network = SampleNetwork();
  EXPECT_EQ(network.Intersections->Count(), 19);
  EXPECT_EQ(network.Intersections->Size(), 1000);
  EXPECT_EQ(network.Intersections->CS().DebugName(), QStringLiteral("qvHashTable:ThvNormalizeIntersections"));
  TStringList cross;
  // With an empty filter and a cap of 100, all four cross streets of Oak St are listed.
  network.Intersections->AddFQCrossStreets(QStringLiteral("Oak St (Velmor)"), QString(), cross, 100, true);
  EXPECT_EQ(Lines(cross), (QStringList{QStringLiteral("1st Ave (Velmor)"), QStringLiteral("2nd Ave (Velmor)"),
                                       QStringLiteral("Mill Rd (Velmor)"), QStringLiteral("Market St (Velmor)")}));
  // cross is not cleared first, yet it holds one line afterwards: each call leaves only its own
  // result in the list. The text "ave 2" keeps only 2nd Ave.
  network.Intersections->AddFQCrossStreets(QStringLiteral("Oak St (Velmor)"), QStringLiteral("ave 2"), cross, 100, true);
  EXPECT_EQ(Lines(cross), QStringList{QStringLiteral("2nd Ave (Velmor)")});
  // A cap of 3 with 4 matches gives the single line "Too many values (4 of 4)" in place of the
  // list.
  network.Intersections->AddFQCrossStreets(QStringLiteral("Oak St (Velmor)"), QString(), cross, 3, true);
  EXPECT_EQ(Lines(cross), QStringList{QStringLiteral("Too many values (4 of 4)")});
  cross.Clear();
  // An unknown primary street gives one message line instead of cross streets.
  network.Intersections->AddFQCrossStreets(QStringLiteral("Nowhere Rd"), QString(), cross, 100, true);
  EXPECT_EQ(Lines(cross), QStringList{QStringLiteral("Primary street not found")});
}

// The cross-street list shows up to the cap and says "Too many" past it:
// exactly at the cap the list is whole.
TEST(hvNormalizeIntersectionsTest, CrossStreetCapEdge) {
  ThvNormalizeStreetsDefinition streetsDef;
  auto streets = std::make_shared<ThvNormalizeStreets>(&streetsDef);
  ThvStreet* oak = streets->Add(QStringLiteral("Oak St"), QStringLiteral("Velmor"), QString(), QString(), true, 1);
  ThvNormalizeIntersectionsDefinition def;
  ThvNormalizeIntersections intersections(1000, streets, &def);
  // Names are zero-padded to three digits, "Cross 000 Ave" to "Cross 100 Ave", so "cross 00" picks
  // exactly 000 to 009 and "cross 0" picks 000 to 099. Street numbers run from 10 to 110 and
  // intersection numbers from 1000 to 1100.
  for (int i = 0; i < 101; ++i) {
    ThvStreet* cross = streets->Add(QStringLiteral("Cross %1 Ave").arg(i, 3, 10, QLatin1Char('0')),
                                    QStringLiteral("Velmor"), QString(), QString(), true, 10 + i);
    intersections.Add(oak, cross, 1000 + i);
  }
  struct Case {
    QString Text;
    int Cap;
    int Lines;
    QString First;
  };
  // In "Too many values" the first number counts the matches and the second all 101 cross streets.
  // "cross 00" matches 10, so cap 9 gives "(10 of 101)" and cap 10 lists all ten; the lowercase
  // text shows matching ignores case.
  const Case cases[] = {
      {QStringLiteral("\"cross 0\""), 100, 100, QStringLiteral("Cross 000 Ave (Velmor)")},  // 100 matches
      {QString(), 100, 1, QStringLiteral("Too many values (101 of 101)")},                    // 101 matches
      {QString(), 101, 101, QStringLiteral("Cross 000 Ave (Velmor)")},
      {QString(), 0, 101, QStringLiteral("Cross 000 Ave (Velmor)")},  // no cap
      {QStringLiteral("\"cross 00\""), 9, 1, QStringLiteral("Too many values (10 of 101)")},
      {QStringLiteral("\"cross 00\""), 10, 10, QStringLiteral("Cross 000 Ave (Velmor)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text.toStdString() + " cap " + std::to_string(c.Cap));
    TStringList lines;
    intersections.AddFQCrossStreets(QStringLiteral("Oak St (Velmor)"), c.Text, lines, c.Cap, true);
    ASSERT_EQ(lines.Count(), c.Lines);
    EXPECT_EQ(lines.Strings(0), c.First);
  }
}

TEST(hvNormalizeIntersectionsTest, OrderAliasAndSelfPair) {
  const TNetwork network = SampleNetwork();
  auto& ints = *network.Intersections;
  ThvStreet* oak = Street(network, "Oak St (Velmor)");
  ThvStreet* elm = Street(network, "Elm St (Velmor)");
  ThvIntersection* first = ints.Add(oak, elm, 100);
  // The pair is unordered: adding elm with oak returns the object already made for oak with elm.
  EXPECT_EQ(ints.Add(elm, oak, 0), first);
  // AsString puts Elm before Oak whichever order the streets were given in.
  EXPECT_EQ(first->AsString(), QStringLiteral("Elm St (Velmor),Oak St (Velmor)"));
  EXPECT_EQ(first->AsGISIntName(), QStringLiteral("Elm St,Velmor at Oak St,Velmor"));
  // Through an alias the intersection lies between the roots.
  ThvStreet* highway = Street(network, "Highway 12 (Velmor)");
  // Highway 12 is an alias, so the intersection is stored between its root, State Hwy 12, and Elm
  // St.
  ThvIntersection* viaAlias = ints.Add(highway, elm, 101);
  EXPECT_EQ(viaAlias->AsString(), QStringLiteral("Elm St (Velmor),State Hwy 12 (Velmor)"));
  // A street crossing itself is listed once on it.
  ThvStreet* pine = Street(network, "Pine Ln (Velmor)");
  const size_t before = pine->IntersectionsList().size();
  ints.Add(pine, pine, 102);
  EXPECT_EQ(pine->IntersectionsList().size(), before + 1);
  // A taken number adds nothing.
  try {
    // Number 1 is already taken by a sample intersection, so Add throws, and LookUp afterwards
    // finds no Oak–Pine intersection.
    ints.Add(oak, pine, 1);
    FAIL();
  } catch (const EhvNormalizeIntersections& e) {
    EXPECT_TRUE(What(e).contains(QStringLiteral("is already in the intersectionIDList"))) << e.what();
  }
  EXPECT_EQ(ints.LookUp(oak, pine), nullptr);
  // A null street is refused with the same exception type.
  EXPECT_THROW(ints.Add(nullptr, pine, 0), EhvNormalizeIntersections);
}

TEST(hvNormalizeIntersectionsTest, FavouriteWrittenForm) {
  const TNetwork network = SampleNetwork();
  ThvStreet* highway = Street(network, "Highway 12 (Velmor)");
  ThvStreet* mainEast = Street(network, "Main St (Velmor,East)");
  // FindIntersection gets the alias Highway 12 first, then the same pair reversed. The checks
  // expect one favourite alias with a hit count of 1, whose Street1 is highway, the street named
  // first in the first call.
  ThvIntersection* found = network.Intersections->FindIntersection(highway, mainEast);
  ASSERT_NE(found, nullptr);
  network.Intersections->FindIntersection(mainEast, highway);
  ASSERT_EQ(found->FavoriteAliases().Count(), 1);
  EXPECT_EQ(found->FavoriteAliases().Items(0).HitCount(), 1);
  auto* favourite = static_cast<ThvDualStreet*>(found->FavoriteAliasObject());
  EXPECT_EQ(favourite->Street1(), highway);
}

TEST(hvNormalizeIntersectionsTest, ForeignStreetsGUIDAddsNothing) {
  TNetwork network;
  network.Streets = SampleStreets();
  ThvNormalizeIntersectionsDefinition def;
  network.Intersections = std::make_unique<ThvNormalizeIntersections>(1000, network.Streets, &def);
  // One document names a different streets GUID and the other has no StreetsGUID; both must be
  // refused and leave Count at 0.
  for (const char* general : {"<General><StreetsGUID>{OTHER}</StreetsGUID></General>", "<General/>"}) {
    SCOPED_TRACE(general);
    try {
      network.Intersections->ImportIntersectionsLtd(
          Parse(QStringLiteral("<qvroot><NormalizeIntersections>%1<Intersections><Intersection>"
                               "<IntersectionNumber>1</IntersectionNumber><Street1Item>1</Street1Item>"
                               "<Street2Item>3</Street2Item></Intersection></Intersections>"
                               "</NormalizeIntersections></qvroot>")
                    .arg(QString::fromUtf8(general)))
              .DocumentElement(),
          true);
      FAIL();
    } catch (const EhvNormalizeIntersections& e) {
      EXPECT_TRUE(What(e).contains(QStringLiteral("Streets GUID changed! You must create a new normalizer.")));
    }
    EXPECT_EQ(network.Intersections->Count(), 0);
  }
}

TEST(hvNormalizeIntersectionsTest, AliasIntersectionRulesAndWarnings) {
  const TNetwork network = SampleNetwork();
  auto& ints = *network.Intersections;
  // good and bad share Oak St; other is Elm St at 2nd Ave.
  ThvIntersection* good = ints.LookUp(Street(network, "Oak St (Velmor)"), Street(network, "1st Ave (Velmor)"));
  ThvIntersection* bad = ints.LookUp(Street(network, "Oak St (Velmor)"), Street(network, "2nd Ave (Velmor)"));
  ThvIntersection* other = ints.LookUp(Street(network, "Elm St (Velmor)"), Street(network, "2nd Ave (Velmor)"));
  // After this, bad resolves to good, and good counts as a root.
  ints.AliasIntersection(bad, good);
  EXPECT_EQ(bad->SelfOrRoot(), good);
  EXPECT_TRUE(good->IsRoot());
  try {
    // bad is itself an alias now, so it cannot serve as the good intersection of another alias.
    ints.AliasIntersection(other, bad);
    FAIL();
  } catch (const EhvNormalizeIntersections& e) {
    EXPECT_TRUE(What(e).contains(QStringLiteral("AliasIntersection - Good Intersection("))) << e.what();
  }
  try {
    // good already has aliases, so it cannot become an alias of another intersection.
    ints.AliasIntersection(good, other);
    FAIL();
  } catch (const EhvNormalizeIntersections& e) {
    EXPECT_TRUE(What(e).contains(QStringLiteral(") is a root street for:"))) << e.what();
  }
  // The text form does not throw on unknown names; it records a warning, here for the unknown
  // first street "Nowhere" in "X".
  ints.AliasIntersection(QStringLiteral("Nowhere"), QStringLiteral("X"), QString(), QStringLiteral("Oak St"),
                         QStringLiteral("Velmor"), QString(), QStringLiteral("Oak St"), QStringLiteral("Velmor"),
                         QString(), QStringLiteral("1st Ave"), QStringLiteral("Velmor"), QString());
  // Pine Ln and Oak St both exist but do not intersect, which gives the second warning.
  ints.AliasIntersection(QStringLiteral("Pine Ln"), QStringLiteral("Velmor"), QString(), QStringLiteral("Oak St"),
                         QStringLiteral("Velmor"), QString(), QStringLiteral("Oak St"), QStringLiteral("Velmor"),
                         QString(), QStringLiteral("1st Ave"), QStringLiteral("Velmor"), QString());
  EXPECT_EQ(Lines(ints.WarningStrings()),
            (QStringList{QStringLiteral("BadIntersectionStreet1 (Nowhere,X,) was not found in the streets hash table"),
                         QStringLiteral("BadIntersection (Pine Ln (Velmor),Oak St (Velmor)) was not found in the "
                                        "Intersection hash table")}));
}

// An alias group of intersections is filled by walking the whole table:
// every alias of the group's root joins it under its AsString, aliases of
// other roots and plain intersections do not, and the walk never stops
// early. A street group has no root intersection and gains nothing.
TEST(hvNormalizeIntersectionsTest, AliasGroupCollectsTheAliasesOfItsRoot) {
  const TNetwork network = SampleNetwork();
  auto& ints = *network.Intersections;
  const auto at = [&](const char* aStreet1, const char* aStreet2) {
    ThvIntersection* found = ints.LookUp(Street(network, aStreet1), Street(network, aStreet2));
    EXPECT_NE(found, nullptr) << aStreet1 << " at " << aStreet2;
    return found;
  };
  ThvIntersection* good = at("Oak St (Velmor)", "1st Ave (Velmor)");
  ThvIntersection* otherRoot = at("Oak St (Velmor)", "Mill Rd (Velmor)");
  ASSERT_TRUE(good && otherRoot);
  ints.AliasIntersection(at("Oak St (Velmor)", "2nd Ave (Velmor)"), good);
  ints.AliasIntersection(at("Elm St (Velmor)", "2nd Ave (Velmor)"), good);
  ints.AliasIntersection(at("Oak St (Velmor)", "Market St (Velmor)"), otherRoot);

  int calls = 0;
  // The callback counts each visit, forwards to ListAliasedIntersections with the group as user
  // data, and asserts it never asks to stop.
  const auto walk = [&](ThvNormalizedLocationsList& aGroup) {
    ints.IterateValues(
        [&calls](const QString& aKey, TObject* aHashObject, TObject* aUserData) {
          ++calls;
          const bool goOn = ThvNormalizeIntersections::ListAliasedIntersections(aKey, aHashObject, aUserData);
          EXPECT_TRUE(goOn);
          return goOn;
        },
        &aGroup);
  };
  ThvNormalizedLocationsList group(good);
  walk(group);
  // One call per intersection shows the walk covered the whole table.
  EXPECT_EQ(calls, ints.Count());
  EXPECT_EQ(group.RootIntersection(), good);
  EXPECT_EQ(Lines(group.StreetList()),
            (QStringList{QStringLiteral("1st Ave (Velmor),Oak St (Velmor)"),
                         QStringLiteral("2nd Ave (Velmor),Elm St (Velmor)"),
                         QStringLiteral("2nd Ave (Velmor),Oak St (Velmor)")}));
  // The intersection the group was made from is its first member.
  EXPECT_EQ(group.GetIntersection(0), good);
  // A second walk finds the same members: each is listed once.
  walk(group);
  // The member count is still 3 after the second walk.
  EXPECT_EQ(group.Count(), 3);

  // A group made from an alias stands for that alias's root.
  ThvNormalizedLocationsList other(at("Oak St (Velmor)", "Market St (Velmor)"));
  // RootIntersection resolves the alias to otherRoot.
  EXPECT_EQ(other.RootIntersection(), otherRoot);
  walk(other);
  // Only the Market St alias is listed; the walk does not add the root, Oak St at Mill Rd.
  EXPECT_EQ(Lines(other.StreetList()), QStringList{QStringLiteral("Market St (Velmor),Oak St (Velmor)")});

  ThvNormalizedLocationsList streets(Street(network, "Oak St (Velmor)"));
  calls = 0;
  walk(streets);
  EXPECT_EQ(calls, ints.Count());
  // A group built from a street still visits every intersection, has no root intersection and
  // lists only the street.
  EXPECT_EQ(streets.RootIntersection(), nullptr);
  EXPECT_EQ(Lines(streets.StreetList()), QStringList{QStringLiteral("Oak St (Velmor)")});
}

TEST(hvNormalizeIntersectionsTest, OutlivesTheCallersStreetPointer) {
  std::unique_ptr<ThvNormalizeIntersections> ints;
  {
    TNetwork network = SampleNetwork();
    // When network goes out of scope its Streets pointer is released, and only the intersection
    // normalizer keeps the street normalizer alive.
    ints = std::move(network.Intersections);
  }
  // The caller's street normalizer handle is gone; the intersection
  // normalizer still holds it.
  TStringList cross;
  // A cap of 0 means no cap, as CrossStreetCapEdge shows, so all four cross streets of the east
  // Main St come back, and all 18 sample streets are still there.
  ints->AddFQCrossStreets(QStringLiteral("Main St (Velmor,East)"), QString(), cross, 0, true);
  EXPECT_EQ(cross.Count(), 4);
  EXPECT_EQ(ints->StreetsNormalizer()->Count(), 18);
}

TEST(hvNormalizeIntersectionsTest, ExportReadsBack) {
  const TNetwork network = SampleNetwork();
  TqvXmlDocument doc = Parse(QStringLiteral("<qvroot/>"));
  // Exporting with a street name writes only that street's intersections, and Oak St has 4.
  network.Intersections->ExportIntersectionsLtd(doc.DocumentElement(), true, QStringLiteral("Oak St (Velmor)"));
  EXPECT_EQ(TqvXmlDom::selectNodes(doc.DocumentElement(), QStringLiteral("//Intersection")).size(), 4u);
  // The full export goes into the same root, which is then written to text and parsed again. The
  // import therefore reads what a saved document would hold, and a fresh normalizer over the same
  // streets gets all 19.
  network.Intersections->ExportIntersectionsLtd(doc.DocumentElement(), true, QString());
  ThvNormalizeIntersectionsDefinition def;
  ThvNormalizeIntersections back(1000, network.Streets, &def);
  back.ImportIntersectionsLtd(Parse(TqvXmlDom::NodeXML(doc.DocumentElement(), false)).DocumentElement(), true);
  EXPECT_EQ(back.Count(), 19);
}

TEST(hvNormalizeIntersectionsTest, CopyOutlivesSource) {
  auto streets = SampleStreets();
  ThvNormalizeIntersectionsDefinition def;
  ThvNormalizeIntersections copy(1000, streets, &def);
  {
    ThvNormalizeIntersections source(1000, streets, &def);
    source.Add(streets->FindStreet(QStringLiteral("Oak St (Velmor)")), streets->FindStreet(QStringLiteral("Elm St (Velmor)")), 0);
    // The copy is made while source exists; the lookup after source is destroyed expects the copy
    // to keep working on its own.
    copy.Copy(source);
  }
  // This LookUp overload takes each street's name and place as text rather than street pointers.
  ThvIntersection* found = copy.LookUp(QStringLiteral("Oak St"), QStringLiteral("Velmor"), QString(),
                                       QStringLiteral("Elm St"), QStringLiteral("Velmor"), QString());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->AsString(), QStringLiteral("Elm St (Velmor),Oak St (Velmor)"));
}

}  // namespace
