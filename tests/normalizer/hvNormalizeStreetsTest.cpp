/*
 * Tests for the street normalizer. Streets come from the sample documents, the StreetsXml fixture
 * or direct Add calls. The tests check how case variants merge, how sparse location numbers
 * behave, that failed adds roll back, and how aliases are imported and resolved. They also cover
 * qualifier-aware searching, list and CSV exports, copying, and sharing through a master. Search
 * runs both the indexed and the linear matcher and requires the same lines from each, so every
 * search assertion tests both paths. ImportOutcome records everything an import leaves behind, so
 * the one-pass text import can be compared line by line with the document import.
 */
#include <normalizer/hvNormalizeStreets.h>

#include "NormalizerFixtures.h"

#include <normalizer/hvNormalizedLocationsList.h>
#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Exception.h>
#include <testing/streetgen/StreetListGenerator.h>

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace fixtures;

// Turns the UTF-8 message into a QString so the checks can use QString::contains.
QString What(const std::exception& e) { return QString::fromUtf8(e.what()); }

// EXPECT is used instead of ASSERT because ASSERT cannot return a QString. If the file will not
// open, the test goes on with an empty string and fails at the comparison.
QString ReadFile(const QString& aPath) {
  QFile file(aPath);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

// Streets with a gap at 3, a case variant of Main St, a quote and a comma
// in names.
std::unique_ptr<ThvNormalizeStreets> SmallStreets() {
  ThvNormalizeStreetsDefinition def;
  auto streets = std::make_unique<ThvNormalizeStreets>(&def);
  // Fixture rows are number, name, Unique1 and Unique2. Row 6 equals row 1 apart from letter case
  // and merges into it, which leaves 5 streets while numbers run up to 7.
  streets->ImportStreetsLtd(Parse(StreetsXml({{1, "Main St", "Velmor", "East"},
                                              {2, "Oak St", "Velmor", ""},
                                              {4, "O\"Brien Rd", "Brinsley", ""},
                                              {5, "King, Jr Blvd", "Velmor", ""},
                                              {6, "MAIN ST", "VELMOR", "EAST"},
                                              {7, "Main St", "Brinsley", ""}}))
                                .DocumentElement(),
                            true);
  return streets;
}

// aShowInvisible defaults to true, so hidden aliases are listed unless a test asks otherwise.
QStringList Search(ThvNormalizeStreets& aStreets, const QString& aText, int aMax = 100,
                   bool aShowInvisible = true) {
  TStringList indexed, linear;
  aStreets.AddFQNameMatches(aText, indexed, aMax, aShowInvisible);
  aStreets.AddFQNameMatchesLinear(aText, linear, aMax, aShowInvisible);
  // The query text is streamed into the message, so a disagreement shows which search differed.
  EXPECT_EQ(Lines(indexed), Lines(linear)) << aText.toStdString();
  return Lines(indexed);
}

TEST(hvNormalizeStreetsTest, SampleDocumentsLoadWithAliasesResolved) {
  const auto streets = SampleStreets();
  EXPECT_EQ(streets->Count(), 18);
  EXPECT_EQ(streets->GUID(), QStringLiteral("{5C6D2A41-93E7-4B8A-A1F0-2E7B9C4D8F13}"));
  EXPECT_EQ(streets->CS().DebugName(), QStringLiteral("qvHashTable:ThvNormalizeStreets"));
  // The sample definition makes lookups ignore case. The lower-case lookup of "old mill rd
  // (velmor)" below depends on this.
  EXPECT_FALSE(streets->CaseSensitive());
  ThvStreet* highway = streets->FindStreet(QStringLiteral("Highway 12 (Velmor)"));
  ASSERT_NE(highway, nullptr);
  EXPECT_TRUE(highway->IsAlias());
  // With true, the lookup follows the alias to its root street instead of returning the alias
  // itself.
  EXPECT_EQ(streets->FindRootStreet(QStringLiteral("Highway 12 (Velmor)"), true)->AsString(),
            QStringLiteral("State Hwy 12 (Velmor)"));
  EXPECT_EQ(streets->FindRootStreet(QStringLiteral("old mill rd (velmor)"), true)->AsString(),
            QStringLiteral("Mill Rd (Velmor)"));
  // The DBID is kept and compared as text.
  EXPECT_EQ(streets->FindStreet(QStringLiteral("Main St (Velmor,West)"))->DBID(), QStringLiteral("102"));
  // "main" matches both Main St rows, which differ only in Unique2. They sort by the full
  // qualified name.
  EXPECT_EQ(Search(*streets, QStringLiteral("main")),
            (QStringList{QStringLiteral("Main St (Velmor,East)"), QStringLiteral("Main St (Velmor,West)")}));
  int min = 0, max = 0, count = 0;
  // DBIDs in the sample run 101 to 118 with no gaps, so the count equals max − min + 1.
  streets->MinMaxCountDBID(min, max, count);
  EXPECT_EQ(min, 101);
  EXPECT_EQ(max, 118);
  EXPECT_EQ(count, 18);
}

TEST(hvNormalizeStreetsTest, CaseVariantsMergeAndGapsStayEmpty) {
  const auto streets = SmallStreets();
  EXPECT_EQ(streets->Count(), 5);
  // The ID list's Count is the highest number plus one (7 + 1 = 8), not the number of stored
  // streets. Number 3 was never given, and number 6 merged into 1, so both slots are empty.
  EXPECT_EQ(streets->IDList().Count(), 8);
  EXPECT_EQ(streets->IDList().getLocation(3), nullptr);
  EXPECT_EQ(streets->IDList().getLocation(6), nullptr);
  // The variant found the first street; its own id was not stored.
  ThvStreet* main = streets->FindStreet(QStringLiteral("MAIN ST (velmor,east)"));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->LocationNumber(), 1);
  EXPECT_EQ(main->DBID(), QStringLiteral("101"));
  // The DBID of the merged row finds nothing, because only the first street's DBID is held.
  EXPECT_EQ(streets->StreetFromDBID(QStringLiteral("106")), nullptr);
  // Inside quotes, a doubled quote stands for one literal quote, so the text searched is o"brien.
  EXPECT_EQ(Search(*streets, QStringLiteral("\"o\"\"brien\"")), QStringList{QStringLiteral("O\"Brien Rd (Brinsley)")});
  // The quotes keep the comma and space as part of one search text, matched without regard to
  // case.
  EXPECT_EQ(Search(*streets, QStringLiteral("\"KING, JR\"")), QStringList{QStringLiteral("King, Jr Blvd (Velmor)")});
  // Without quotes, the comma splits the text into "king" and "jr", and both must occur in the
  // name.
  EXPECT_EQ(Search(*streets, QStringLiteral("king,jr")), QStringList{QStringLiteral("King, Jr Blvd (Velmor)")});
}

TEST(hvNormalizeStreetsTest, FailedAddLeavesNothing) {
  auto streets = SmallStreets();
  struct TCase {
    int Number;
    const char* Cause;
  };
  // One case uses a number already taken; the other uses −1, which is out of range for the ID
  // list. After either, the checks below require that nothing changed: count, ID list, name lookup
  // and search index.
  for (const TCase& c : {TCase{2, "This is already in the StreetIDList"}, TCase{-1, "List index out of bounds (-1)"}}) {
    SCOPED_TRACE(c.Number);
    try {
      streets->Add(QStringLiteral("Elm St"), QStringLiteral("Velmor"), QString(), QStringLiteral("9"), true, c.Number);
      FAIL();
    } catch (const EhvNormalizer& e) {
      EXPECT_TRUE(What(e).contains(
          QStringLiteral("ThvNormalizeStreets.Add (MasterNormalizer) failed to add the street: Elm St,Velmor,")));
      EXPECT_TRUE(What(e).contains(QString::fromUtf8(c.Cause))) << e.what();
    }
    EXPECT_EQ(streets->Count(), 5);
    EXPECT_EQ(streets->IDList().Count(), 8);
    EXPECT_EQ(streets->FindStreet(QStringLiteral("Elm St (Velmor)")), nullptr);
    // The search index keeps no trace of the failed add either.
    EXPECT_EQ(Search(*streets, QStringLiteral("\"elm st\"")), QStringList());
  }
  // Sparse numbers: a very high number costs one entry.
  ThvStreet* far = streets->Add(QStringLiteral("Elm St"), QStringLiteral("Velmor"), QString(), QString(), true,
                                2000000000);
  EXPECT_EQ(far->LocationNumber(), 2000000000);
  // Count becomes 2000000001, the highest number plus one, while Entries holds only the 6 stored
  // streets.
  EXPECT_EQ(streets->IDList().Count(), 2000000001);
  EXPECT_EQ(streets->IDList().Entries().size(), 6u);
  // A number past the end of the list raises EListError instead of returning null.
  EXPECT_THROW(streets->IDList().getLocation(2000000001), EListError);
  EXPECT_EQ(Search(*streets, QStringLiteral("\"elm st\"")), QStringList{QStringLiteral("Elm St (Velmor)")});
}

TEST(hvNormalizeStreetsTest, RunningNumberAndTableGrowth) {
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets streets(&def);
  // A new table starts with 10 buckets.
  EXPECT_EQ(streets.Size(), 10);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(streets.Add(QStringLiteral("Street %1").arg(i), QString(), QString(), QString(), true, 0)->LocationNumber(), i);
  // Grown to 2n+1 whenever the nodes passed four per bucket.
  EXPECT_EQ(streets.Size(), 87);
  // "street 5" matches "Street 5" apart from letter case, so Add returns the existing street
  // numbered 5 instead of making street 200.
  EXPECT_EQ(streets.Add(QStringLiteral("street 5"), QString(), QString(), QString(), true, 0)->LocationNumber(), 5);
}

TEST(hvNormalizeStreetsTest, BadDocumentsRaiseAndLeaveNormalizerUsable) {
  auto streets = SmallStreets();
  const QString before = streets->GUID();
  struct TCase {
    const char* Xml;
    const char* Message;
  };
  // Each document lacks one part, and the expected text names which part is missing.
  const TCase cases[] = {
      {"<qvroot><NormalizeStreets><Streets/></NormalizeStreets></qvroot>", "ImportLiterals no General node"},
      {"<qvroot><NormalizeStreets><General/></NormalizeStreets></qvroot>", "ImportLiterals no Streets node"},
      {"<qvroot><Other/></qvroot>", "selectNode iXMLNode=nil"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Xml);
    try {
      streets->ImportStreetsLtd(Parse(QString::fromUtf8(c.Xml)).DocumentElement(), true);
      FAIL();
    } catch (const EqvException& e) {
      EXPECT_TRUE(What(e).contains(QString::fromUtf8(c.Message))) << e.what();
    }
  }
  try {
    // A nil node raises the normalizer's own exception, not the DOM exception.
    streets->ImportStreetsLtd(TqvXmlNode(), true);
    FAIL();
  } catch (const EhvNormalizer& e) {
    EXPECT_TRUE(What(e).contains(QStringLiteral("ImportLiterals( nil, -1)"))) << e.what();
  }
  // Parse refuses documents that declare entities.
  EXPECT_THROW(Parse(QStringLiteral("<!DOCTYPE x [<!ENTITY e \"boom\">]><x>&e;</x>")), EqvXMLDom);
  // None of the failed imports changed the GUID, the streets or the search index.
  EXPECT_EQ(streets->GUID(), before);
  EXPECT_EQ(streets->Count(), 5);
  EXPECT_EQ(Search(*streets, QStringLiteral("oak")), QStringList{QStringLiteral("Oak St (Velmor)")});
}

TEST(hvNormalizeStreetsTest, ImportAliasesRulings) {
  auto streets = SmallStreets();
  // Builds an AliasTable document with the given GUID and Alias rows.
  auto aliases = [](const QString& aGUID, const QString& aRows) {
    return Parse(QStringLiteral("<qvroot><AliasTable><General><GUID>%1</GUID></General><Aliases>%2</Aliases>"
                                "</AliasTable></qvroot>")
                     .arg(aGUID, aRows));
  };
  try {
    // The GUID here differs from the normalizer's GUID only in letter case, and the comparison
    // treats that as a different GUID. The import raises before any row is applied.
    streets->ImportAliases(aliases(QStringLiteral("{guid-1}"),
                                   QStringLiteral("<Alias><StreetNumber>2</StreetNumber><Root>1</Root></Alias>"))
                               .DocumentElement(),
                           true, true);
    FAIL() << "a GUID in other letter case is foreign";
  } catch (const EhvNormalizer& e) {
    EXPECT_TRUE(What(e).contains(QStringLiteral("GUID changed! You must create a new Normalizer."))) << e.what();
  }
  EXPECT_FALSE(streets->FindStreet(QStringLiteral("Oak St (Velmor)"))->IsAlias());

  streets->ImportAliases(
      aliases(QStringLiteral("{GUID-1}"),
              QStringLiteral("<Alias><StreetNumber>2</StreetNumber><Root>99</Root></Alias>"   // unknown root
                             "<Alias><StreetNumber>5</StreetNumber><Root>5</Root></Alias>"    // self-root
                             "<Alias><StreetNumber>4</StreetNumber><Root>1</Root></Alias>"))
          .DocumentElement(),
      false, true);
  EXPECT_FALSE(streets->FindStreet(QStringLiteral("Oak St (Velmor)"))->IsAlias());
  ThvStreet* king = streets->FindStreet(QStringLiteral("King, Jr Blvd (Velmor)"));
  // A street that is not an alias reports itself as its own root.
  EXPECT_EQ(king->AliasRoot(), king);
  EXPECT_EQ(streets->FindRootStreet(king), king);
  ThvStreet* obrien = streets->FindStreet(QStringLiteral("O\"Brien Rd (Brinsley)"));
  EXPECT_EQ(obrien->AliasRoot()->LocationNumber(), 1);
  // This row has no visibility element, and the alias comes out hidden.
  EXPECT_FALSE(obrien->AliasVisible());
  // Hidden aliases show only when asked.
  EXPECT_EQ(Search(*streets, QStringLiteral("brien"), 100, false), QStringList());
  EXPECT_EQ(Search(*streets, QStringLiteral("brien"), 100, true), QStringList{QStringLiteral("O\"Brien Rd (Brinsley)")});
  // Aliasing to an alias goes to its root.
  streets->AliasStreet(QStringLiteral("Oak St"), QStringLiteral("Velmor"), QString(), QStringLiteral("O\"Brien Rd"),
                       QStringLiteral("Brinsley"), QString(), true);
  // Oak St gets number 1, Main St, as its root, not O"Brien Rd. Aliases therefore never form
  // chains.
  EXPECT_EQ(streets->FindStreet(QStringLiteral("Oak St (Velmor)"))->AliasRoot()->LocationNumber(), 1);
}

TEST(hvNormalizeStreetsTest, SearchModesAndLimits) {
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets streets(&def);
  // The names are zero-padded to three digits, numbered 1 to 101. Even i gets Brinsley and odd i
  // gets Velmor, so "Ridge 000 Rd" is in Brinsley.
  for (int i = 0; i < 101; ++i)
    streets.Add(QStringLiteral("Ridge %1 Rd").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? QStringLiteral("Velmor") : QStringLiteral("Brinsley"),
                QString(), QString(), true, i + 1);
  streets.Add(QStringLiteral("Main St"), QStringLiteral("Velmor"), QStringLiteral("East"), QString(), true, 500);
  streets.Add(QStringLiteral("Main Street Ext"), QStringLiteral("Brinsley"), QString(), QString(), true, 501);
  // 101 matches against the default limit of 100 give 100 lines plus the marker.
  const QStringList ridges = Search(streets, QStringLiteral("ridge"));
  ASSERT_EQ(ridges.size(), 101);
  EXPECT_EQ(ridges.first(), QStringLiteral("Ridge 000 Rd (Brinsley)"));
  EXPECT_EQ(ridges.last(), QStringLiteral("More values exist..."));
  // "ridge 0" matches Ridge 000 to 099, exactly 100 streets. Reaching the limit without passing it
  // adds no marker.
  EXPECT_EQ(Search(streets, QStringLiteral("\"ridge 0\"")).size(), 100) << "exactly 100 matches";
  // A limit of 0 means no limit: all 101 streets and no marker.
  EXPECT_EQ(Search(streets, QStringLiteral("ridge"), 0).size(), 101);
  // A text with an opening parenthesis is read as name plus a partial qualifier. "VEL" matches the
  // start of Velmor, and Main Street Ext is left out.
  EXPECT_EQ(Search(streets, QStringLiteral("MAIN ST (VEL")), QStringList{QStringLiteral("Main St (Velmor,East)")});
  // Qualifier syntax ignores letter case in every part; names sharing all
  // their three-letter groups with the text but not holding it stay out.
  EXPECT_EQ(Search(streets, QStringLiteral("main st (vel,ea")), QStringList{QStringLiteral("Main St (Velmor,East)")});
  // Every "Ridge 00x Rd" holds the words of the text but not the exact phrase "ridge 00 rd", so
  // nothing matches.
  EXPECT_EQ(Search(streets, QStringLiteral("\"ridge 00 rd\"")), QStringList());
  // A quoted text can start and end in the middle of a word.
  EXPECT_EQ(Search(streets, QStringLiteral("\"dge 010\"")), QStringList{QStringLiteral("Ridge 010 Rd (Brinsley)")});
  // Unquoted words match independently, and "st" also matches inside "Street".
  EXPECT_EQ(Search(streets, QStringLiteral("main st")),
            (QStringList{QStringLiteral("Main St (Velmor,East)"), QStringLiteral("Main Street Ext (Brinsley)")}));
  // A word can match a qualifier part. "east" is found in Unique2.
  EXPECT_EQ(Search(streets, QStringLiteral("main east")), QStringList{QStringLiteral("Main St (Velmor,East)")});
  EXPECT_EQ(Search(streets, QStringLiteral("zzz")), QStringList());
  // An empty text matches every street, so a limit of 3 gives three lines plus the marker.
  EXPECT_EQ(Search(streets, QString(), 3).size(), 4);
}

TEST(hvNormalizeStreetsTest, ParseFQNameMapsQualifierNames) {
  const auto streets = SampleStreets();
  QString name, u1, u2;
  // Parsing through the normalizer gives the qualifier values as plain Unique1 and Unique2.
  streets->ParseFQName(QStringLiteral("Main St (Velmor,West)"), name, u1, u2);
  EXPECT_EQ(u1, QStringLiteral("Velmor"));
  EXPECT_EQ(u2, QStringLiteral("West"));
  // DBID 110 belongs to the root street of the Highway 12 alias.
  EXPECT_EQ(streets->StreetFromDBID(QStringLiteral("110"))->AsString(), QStringLiteral("State Hwy 12 (Velmor)"));
}

TEST(hvNormalizeStreetsTest, StreetFromDBIDTakesLowestNumber) {
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets streets(&def);
  // Both streets share DBID 7, and B is added first.
  streets.Add(QStringLiteral("B"), QString(), QString(), QStringLiteral("7"), true, 9);
  streets.Add(QStringLiteral("A"), QString(), QString(), QStringLiteral("7"), true, 4);
  // When a DBID is shared, the lowest location number wins (4 over 9), not the first street added.
  EXPECT_EQ(streets.StreetFromDBID(QStringLiteral("7"))->Name(), QStringLiteral("A"));
  ThvNormalizeStreets empty(&def);
  int min = 0, max = 0, count = 0;
  empty.MinMaxCountDBID(min, max, count);
  // An empty normalizer reports INT_MAX and INT_MIN with a count of 0. Callers have to check the
  // count before using min or max.
  EXPECT_EQ(min, 2147483647);
  EXPECT_EQ(max, -2147483647 - 1);
  EXPECT_EQ(count, 0);
}

TEST(hvNormalizeStreetsTest, CopyIsReadableAfterSourceIsGone) {
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets copy(&def);
  {
    auto source = SampleStreets();
    // The GUID is set separately, after Copy. The source is destroyed at the end of the block.
    copy.Copy(*source);
    copy.SetGUID(source->GUID());
  }
  EXPECT_EQ(copy.Count(), 18);
  // The checks below read the alias root, the definition and the search index after the source is
  // gone.
  ThvStreet* highway = copy.FindStreet(QStringLiteral("Highway 12 (Velmor)"));
  ASSERT_NE(highway, nullptr);
  EXPECT_EQ(highway->AliasRoot()->AsString(), QStringLiteral("State Hwy 12 (Velmor)"));
  EXPECT_EQ(highway->NormalizerDefinition().UniqueStarters(), QStringLiteral("("));
  EXPECT_EQ(Search(copy, QStringLiteral("hwy")), QStringList{QStringLiteral("State Hwy 12 (Velmor)")});
  // The copy still takes new streets and indexes them for search.
  copy.Add(QStringLiteral("New Rd"), QStringLiteral("Velmor"), QString(), QString(), true, 0);
  EXPECT_EQ(Search(copy, QStringLiteral("new")), QStringList{QStringLiteral("New Rd (Velmor)")});
}

TEST(hvNormalizeStreetsTest, MasterAddsAndSharesStreets) {
  ThvNormalizeStreetsDefinition def;
  auto master = std::make_shared<ThvNormalizeStreets>(&def);
  {
    // A normalizer built on a master raises the master's InUseCount and takes its GUID.
    ThvNormalizeStreets personal(&def, true, master);
    EXPECT_EQ(master->InUseCount(), 1);
    EXPECT_EQ(personal.GUID(), master->GUID());
    // The add goes to the master, which returns the same street pointer.
    ThvStreet* street = personal.Add(QStringLiteral("Oak St"), QStringLiteral("Velmor"), QString(), QString(), true, 42);
    EXPECT_EQ(master->FindStreet(QStringLiteral("Oak St (Velmor)")), street);
    EXPECT_EQ(Search(personal, QStringLiteral("oak")), QStringList{QStringLiteral("Oak St (Velmor)")});
  }
  // Destroying the normalizer built on the master lowers the master's InUseCount again.
  EXPECT_EQ(master->InUseCount(), 0);
}

TEST(hvNormalizeStreetsTest, ListsAndAliasGroups) {
  const auto streets = SampleStreets();
  // Mode 0 lists all 18 streets. Mode 1 lists the 2 aliases, and mode 2 gives the other 16.
  EXPECT_EQ(streets->AllocStreets(0)->Count(), 18);
  EXPECT_EQ(Lines(*streets->AllocStreets(1)),
            (QStringList{QStringLiteral("Highway 12 (Velmor)"), QStringLiteral("Old Mill Rd (Velmor)")}));
  EXPECT_EQ(streets->AllocStreets(2)->Count(), 16);
  // 14 is 18 minus the 2 aliases and the 2 roots that mode 4 lists.
  EXPECT_EQ(streets->AllocStreets(3)->Count(), 14);
  EXPECT_EQ(Lines(*streets->AllocStreets(4)),
            (QStringList{QStringLiteral("Mill Rd (Velmor)"), QStringLiteral("State Hwy 12 (Velmor)")}));
  // An unhandled mode gives an empty list, not an error.
  EXPECT_EQ(streets->AllocStreets(7)->Count(), 0);

  const auto groups = streets->AllocAliasGroups();
  // 16 groups, the same number as the non-alias streets from mode 2.
  EXPECT_EQ(groups->Count(), 16);
  const QString folder = testenv::NewFolder(QStringLiteral("groups"));
  // Mode 3 writes a header and then one quoted alias–root pair per line.
  ThvNormalizeStreets::ExportAliasGroups(*groups, 3, folder + QStringLiteral("/g3.txt"));
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/g3.txt")),
            QStringLiteral("\"Alias\",\"Root Street\"\n"
                           "\"Old Mill Rd (Velmor)\",\"Mill Rd (Velmor)\"\n"
                           "\"Highway 12 (Velmor)\",\"State Hwy 12 (Velmor)\"\n"));
  ThvNormalizeStreets::ExportAliasGroups(*groups, 1, folder + QStringLiteral("/g1.txt"));
  // Mode 1 writes each pair with the root first.
  EXPECT_TRUE(ReadFile(folder + QStringLiteral("/g1.txt"))
                  .endsWith(QStringLiteral("\"State Hwy 12 (Velmor)\",\"Highway 12 (Velmor)\"\n")));
  ThvNormalizeStreets::ExportAliasGroups(*groups, 9, folder + QStringLiteral("/g9.txt"));
  // Mode 9 still creates the file but leaves it empty.
  EXPECT_EQ(ReadFile(folder + QStringLiteral("/g9.txt")), QString());

  streets->ExportStreetsDebug(folder + QStringLiteral("/debug.csv"));
  const QStringList debug = ReadFile(folder + QStringLiteral("/debug.csv")).split(QLatin1Char('\n'));
  EXPECT_EQ(debug[0], QStringLiteral("StreetName,DBID,CleanedName,RootStreetName,RootDBID"));
  // An alias row carries its root's name and DBID. The cleaned name joins the name and the
  // qualifier values with a comma.
  EXPECT_TRUE(debug.contains(QStringLiteral("\"Highway 12 (Velmor)\",111,\"Highway 12,Velmor\",\"State Hwy 12 (Velmor)\",110")));
  // A street that is not an alias leaves both root columns empty.
  EXPECT_TRUE(debug.contains(QStringLiteral("\"Oak St (Velmor)\",106,\"Oak St,Velmor\",,")));
}

// A list export replaces the file whole: when the write fails the previous
// list stays and the caller gets the file's name in the error.
TEST(hvNormalizeStreetsTest, FailedListExportKeepsThePreviousFile) {
  const auto streets = SampleStreets();
  const QString file = testenv::NewFolder(QStringLiteral("failedexport")) + QStringLiteral("/debug.csv");
  streets->ExportStreetsDebug(file);
  const QString before = ReadFile(file);
  // Every atomic write now fails. The hook must be cleared afterwards so later exports in the same
  // process work.
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  try {
    streets->ExportStreetsDebug(file);
    ADD_FAILURE() << "the export reported success";
  } catch (const EInOutError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot write ") + file)) << e.Message().toStdString();
  }
  // An empty function clears the hook.
  SetAtomicWriteFaultForTesting({});
  EXPECT_EQ(ReadFile(file), before);
  // A path that treats a file as a folder also raises EInOutError.
  EXPECT_THROW(streets->ExportStreetsDebug(file + QStringLiteral("/nofolder/x.csv")), EInOutError);
}

TEST(hvNormalizeStreetsTest, ExportsReadBack) {
  const auto streets = SampleStreets();
  TqvXmlDocument doc = Parse(QStringLiteral("<qvroot/>"));
  streets->ExportStreetsLtd(doc.DocumentElement(), true);
  // The sample definition is used so that the qualifier characters match the exported names.
  ThvNormalizeStreetsDefinition def = SampleStreetsDefinition();
  ThvNormalizeStreets back(&def);
  back.ImportStreetsLtd(Parse(TqvXmlDom::NodeXML(doc.DocumentElement(), false)).DocumentElement(), true);
  EXPECT_EQ(back.Count(), 18);
  EXPECT_EQ(back.GUID(), streets->GUID());
  EXPECT_NE(back.FindStreet(QStringLiteral("Main St (Velmor,West)")), nullptr);

  TqvXmlDocument aliasDoc = Parse(QStringLiteral("<qvroot/>"));
  streets->ExportAliases(aliasDoc.DocumentElement(), true);
  // Aliases are exported to a separate document and imported back on top of the reloaded streets.
  back.ImportAliases(Parse(TqvXmlDom::NodeXML(aliasDoc.DocumentElement(), false)).DocumentElement(), true, true);
  EXPECT_EQ(back.FindRootStreet(QStringLiteral("Highway 12 (Velmor)"), true)->AsString(),
            QStringLiteral("State Hwy 12 (Velmor)"));

  ThvNormalizeStreets none(&def);
  TqvXmlDocument emptyDoc = Parse(QStringLiteral("<qvroot/>"));
  // With no aliases, the export still writes the AliasTable, including its GUID, but no rows.
  none.ExportAliases(emptyDoc.DocumentElement(), true);
  EXPECT_EQ(TqvXmlDom::selectNodes(emptyDoc.DocumentElement(), QStringLiteral("AliasTable/Aliases/*")).size(), 0u);
  EXPECT_FALSE(TqvXmlDom::selectNode(emptyDoc.DocumentElement(), QStringLiteral("AliasTable/General/GUID")).IsNil());
}

TEST(hvNormalizeStreetsTest, PopulateLists) {
  const auto streets = SampleStreets();
  TStringList names;
  streets->PopulateWithStreetNames(names, false, true);
  // Main St appears twice with different Unique2 values, but its name is listed once: 18 streets
  // give 17 names.
  EXPECT_EQ(names.Count(), 17);  // Main St once
  TStringList locations;
  // This lists every qualified street whose bare name is Main St.
  streets->PopulateWithLocations(locations, QStringLiteral("Main St"));
  EXPECT_EQ(Lines(locations), (QStringList{QStringLiteral("Main St (Velmor,East)"), QStringLiteral("Main St (Velmor,West)")}));
}

// Everything an import leaves in a normalizer, one line per street, and
// how it failed.
QStringList ImportOutcome(const std::function<void(ThvNormalizeStreets&)>& aImport) {
  ThvNormalizeStreetsDefinition def;
  ThvNormalizeStreets streets(&def);
  // An unchanged GUID is written as a marker, so outcomes from two separate normalizers compare
  // equal whatever GUIDs they started with.
  const QString initialGUID = streets.GUID();
  QStringList out;
  try {
    // An exception becomes a line instead of ending the test. Failure messages, and whatever the
    // import left before failing, are compared too.
    aImport(streets);
  } catch (const std::exception& e) {
    out << QStringLiteral("failed: ") + What(e);
  }
  out << (streets.GUID() == initialGUID ? QStringLiteral("<initial GUID>") : streets.GUID())
      << QString::number(streets.Count());
  for (const auto& [number, location] : streets.IDList().Entries()) {
    // The cast relies on every entry of this ID list being a ThvStreet.
    const auto* street = static_cast<const ThvStreet*>(location.get());
    out << QStringLiteral("%1|%2|%3|%4|%5|%6")
               .arg(number)
               .arg(street->AsString(), street->DBID(), street->Name(), street->Unique1()->Value(),
                    street->Unique2()->Value());
  }
  return out;
}

// The one-pass text import against LoadXML and the document import.
TEST(hvNormalizeStreetsTest, TextImportAgreesWithDocumentImport) {
  // Row 6 is a case variant of row 1, so both imports must merge it the same way.
  const QString small = StreetsXml({{1, "Main St", "Velmor", "East"}, {2, "Oak St", "Velmor", ""},
                                    {4, "O\"Brien Rd", "Brinsley", ""}, {6, "MAIN ST", "VELMOR", "EAST"}});
  const QString general = QStringLiteral("<General><GUID>{G}</GUID><DateModified>03/01/2024</DateModified></General>");
  const auto street = [](const char* aFields) {
    return QStringLiteral("<Street>%1</Street>").arg(QString::fromUtf8(aFields));
  };
  struct TCase {
    const char* Name;
    QString Xml;
    bool Container;
  };
  // Besides the plain lists, the cases cover foreign-namespace, nested, stray and repeated Streets
  // content, a second container, and repeated GUID elements. They also cover comments, CDATA,
  // repeated Name elements, a non-integer number, a mixed-content DBID, a number reused partway
  // through, missing parts, cut-off text, an entity declaration and empty input.
  const TCase cases[] = {
      {"small list", small, true},
      {"generated list", streetgen::GenerateStreetList(3000, 7).StreetsXml, true},
      {"without container flag",
       QStringLiteral("<NormalizeStreets>") + general + QStringLiteral("<Streets>") + street("<Name>A</Name>") +
           QStringLiteral("</Streets></NormalizeStreets>"),
       false},
      {"first container, first Streets, Streets elements only",
       QStringLiteral("<qvroot><NormalizeStreets><Streets>") + street("<Name>A</Name><StreetNumber>3</StreetNumber>") +
           QStringLiteral("<p:Street xmlns:p=\"urn:p\"><Name>P</Name></p:Street><Other><Street><Name>deep</Name></Street></Other>") +
           street("<Name>B</Name>") + QStringLiteral("</Streets>") + street("<Name>loose</Name>") +
           QStringLiteral("<Streets>") + street("<Name>second Streets</Name>") + QStringLiteral("</Streets>") + general +
           QStringLiteral("</NormalizeStreets><NormalizeStreets>") + general + QStringLiteral("<Streets>") +
           street("<Name>second container</Name>") + QStringLiteral("</Streets></NormalizeStreets></qvroot>"),
       true},
      {"field forms",
       QStringLiteral("<qvroot><NormalizeStreets><General><GUID>{A}</GUID><GUID> {B} </GUID></General><Streets>\n  ") +
           street("\n <Name> Elm <!-- c --> St </Name><Name><![CDATA[Elm Rd]]></Name><Unique1>Velmor</Unique1>"
                  "<StreetNumber> x </StreetNumber><DBID>7<b>8</b></DBID><Visable>False</Visable>\n") +
           QStringLiteral("\n  ") + street("<Name>Fir &amp; Pine</Name><StreetNumber>9</StreetNumber>") +
           QStringLiteral("\n</Streets></NormalizeStreets></qvroot>"),
       true},
      {"number taken halfway",
       QStringLiteral("<qvroot><NormalizeStreets>") + general + QStringLiteral("<Streets>") +
           street("<Name>A</Name><StreetNumber>4</StreetNumber>") + street("<Name>B</Name><StreetNumber>4</StreetNumber>") +
           street("<Name>C</Name><StreetNumber>5</StreetNumber>") + QStringLiteral("</Streets></NormalizeStreets></qvroot>"),
       true},
      {"no General", QStringLiteral("<qvroot><NormalizeStreets><Streets/></NormalizeStreets></qvroot>"), true},
      {"no Streets", QStringLiteral("<qvroot><NormalizeStreets>") + general + QStringLiteral("</NormalizeStreets></qvroot>"),
       true},
      {"no container", QStringLiteral("<qvroot><Other/></qvroot>"), true},
      {"cut short after streets", small.left(small.size() - 40), true},
      {"entity declared", QStringLiteral("<!DOCTYPE qvroot [<!ENTITY e \"x\">]>") + small, true},
      {"empty text", QString(), true},
  };
  int compared = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QStringList byText =
        ImportOutcome([&c](ThvNormalizeStreets& aStreets) { aStreets.ImportStreetsLtdXML(c.Xml, c.Container); });
    const QStringList byDocument = ImportOutcome([&c](ThvNormalizeStreets& aStreets) {
      aStreets.ImportStreetsLtd(Parse(c.Xml).DocumentElement(), c.Container);
    });
    EXPECT_EQ(byText, byDocument);
    compared += static_cast<int>(byDocument.size());
  }
  // A fixed total makes the test fail if any case quietly yields fewer lines on both paths, which
  // the per-case equality check would miss.
  EXPECT_EQ(compared, 3040);
}

}  // namespace
