#include <normalizer/hvStreetIndex.h>

#include "NormalizerFixtures.h"

#include <testing/streetgen/StreetListGenerator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace fixtures;

// The index must give exactly the scan's lines: a differential run over a
// generated street list, before and after extra Adds and aliases.
class hvStreetIndexTest : public ::testing::Test {
protected:
  void SetUp() override {
    mDocs = streetgen::GenerateStreetList(5000, 20240301);
    ThvNormalizeStreetsDefinition def;
    def.SetCaseSensitive(true);
    mStreets = std::make_unique<ThvNormalizeStreets>(&def);
    mStreets->ImportStreetsLtd(Parse(mDocs.StreetsXml).DocumentElement(), true);
    // Half the aliases hidden, so visibility matters.
    mStreets->ImportAliases(Parse(mDocs.AliasesXml).DocumentElement(), false, true);
  }

  std::vector<QString> Queries(std::uint32_t aSeed, int aStreets) const {
    std::mt19937 random(aSeed);
    auto pick = [&random](size_t aCount) { return std::uniform_int_distribution<size_t>(0, aCount - 1)(random); };
    std::vector<QString> queries = {QString(), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("zzqx"),
                                    QStringLiteral("\"\""), QStringLiteral("("), QStringLiteral("main ("),
                                    QStringLiteral("MAIN ST (VEL"), QStringLiteral("st (,east")};
    for (int i = 0; i < aStreets; ++i) {
      const streetgen::TGeneratedStreet& s = mDocs.Streets[pick(mDocs.Streets.size())];
      for (int length : {1, 2, 3, 5}) queries.push_back(s.Name.left(length));
      queries.push_back(s.Name);
      queries.push_back(s.Name.toLower());
      const QStringList words = s.Name.split(QLatin1Char(' '));
      queries.push_back(words.last() + QLatin1Char(' ') + s.Unique1.left(3));
      queries.push_back(QLatin1Char('"') + words.first() + QLatin1Char(' ') + words.at(1).left(2) + QLatin1Char('"'));
      queries.push_back(words.first().left(3) + QStringLiteral(" (") + s.Unique1.left(4));
      queries.push_back(s.Name + QStringLiteral(" (") + s.Unique1 + QLatin1Char(',') + s.Unique2 + QLatin1Char(')'));
      if (!s.Unique2.isEmpty()) queries.push_back(s.Unique2.toLower() + QLatin1Char(',') + words.first().left(1));
    }
    return queries;
  }

  int Compare(const std::vector<QString>& aQueries) {
    int lines = 0;
    for (size_t i = 0; i < aQueries.size(); ++i) {
      const int max = i % 7 == 0 ? 0 : (i % 5 == 0 ? 5 : 100);
      const bool showInvisible = i % 3 != 0;
      TStringList indexed, linear;
      mStreets->AddFQNameMatches(aQueries[i], indexed, max, showInvisible);
      mStreets->AddFQNameMatchesLinear(aQueries[i], linear, max, showInvisible);
      EXPECT_EQ(Lines(indexed), Lines(linear))
          << "query [" << aQueries[i].toStdString() << "] max " << max << " invisible " << showInvisible;
      lines += linear.Count();
    }
    return lines;
  }

  streetgen::TStreetListDocs mDocs;
  std::unique_ptr<ThvNormalizeStreets> mStreets;
};

TEST_F(hvStreetIndexTest, IndexedAndLinearAgreeLineForLine) {
  EXPECT_EQ(mStreets->Count(), 5000);
  const std::vector<QString> queries = Queries(7, 150);
  ASSERT_GE(queries.size(), 1500u);
  // Enough lines to mean something: most queries match.
  EXPECT_GT(Compare(queries), 50000);
}

TEST_F(hvStreetIndexTest, AgreeAfterAddsAndAliases) {
  std::mt19937 random(11);
  // New streets: fresh names, case variants of existing ones, new towns.
  for (int i = 0; i < 600; ++i) {
    const streetgen::TGeneratedStreet& s = mDocs.Streets[static_cast<size_t>(random() % mDocs.Streets.size())];
    switch (i % 3) {
      case 0: mStreets->Add(s.Name.toUpper(), s.Unique1.toLower(), s.Unique2, QString(), true, 1000000 + i); break;
      case 1: mStreets->Add(s.Name + QStringLiteral(" Ext"), s.Unique1, QString(), QString(), true, 1000000 + i); break;
      default: mStreets->Add(QStringLiteral("Zz ") + s.Name, QStringLiteral("New Town %1").arg(i % 4), QString(), QString(), true, 1000000 + i); break;
    }
    if (i == 300) {
      EXPECT_GT(Compare(Queries(13, 20)), 1000);
    }
  }
  for (int i = 0; i < 50; ++i) {
    const streetgen::TGeneratedStreet& from = mDocs.Streets[static_cast<size_t>(random() % mDocs.Streets.size())];
    const streetgen::TGeneratedStreet& to = mDocs.Streets[static_cast<size_t>(random() % mDocs.Streets.size())];
    mStreets->AliasStreet(from.Name, from.Unique1, from.Unique2, to.Name, to.Unique1, to.Unique2, i % 2 == 0);
  }
  // The added streets are found by both searches, not merely missed alike.
  for (const char* added : {"zz", "new town", "ext"}) {
    SCOPED_TRACE(added);
    EXPECT_GE(Compare({QString::fromLatin1(added), QString::fromLatin1(added)}), 100);
  }
  EXPECT_GT(Compare(Queries(17, 80)), 5000);
}

// The rebuilt index ranks exactly as RanksBefore does, on the names where a
// shortcut key could go wrong: shared leads, one name the start of
// another, an embedded U+0000, code units above the ASCII range and
// surrogate pairs (ordered by code unit), equal names told by number.
TEST(hvStreetIndexOrderTest, RebuildRanksAsRanksBefore) {
  const auto def = std::make_shared<const ThvNormalizeStreetsDefinition>();
  const QString names[] = {QStringLiteral("Main"), QStringLiteral("Main St"), QStringLiteral("Main Sq"),
                           QStringLiteral("Mai"), QString(), QStringLiteral("Ma"), QString(QChar(0)),
                           QStringLiteral("Main") + QChar(0), QStringLiteral("Main") + QChar(0) + QLatin1Char('a'),
                           QStringLiteral("main"), QString::fromUtf8("Ma\xef\xbc\xa1n"),
                           QString::fromUtf8("Ma\xf0\x9f\x98\x80n"), QString::fromUtf8("\xc3\x84pfel"),
                           QStringLiteral("Main St"), QStringLiteral("Zed"), QStringLiteral("Main")};
  ThvNormalizedLocationsIDList ids;
  std::vector<ThvStreet*> expected;
  int number = 40;
  for (const QString& name : names) {
    // Numbers run against the name order so ties are told by number.
    auto street = std::make_shared<ThvStreet>(number, name, nullptr, nullptr, QString(), def);
    expected.push_back(street.get());
    ids.Add(number--, street);
  }
  std::sort(expected.begin(), expected.end(), ThvStreetIndex::RanksBefore);
  ThvStreetIndex index;
  index.Rebuild(ids);
  EXPECT_EQ(index.Search({}, true, 0), expected);
}

TEST(hvStreetIndexGeneratorTest, SameSeedSameText) {
  const auto a = streetgen::GenerateStreetList(300, 5);
  const auto b = streetgen::GenerateStreetList(300, 5);
  EXPECT_EQ(a.StreetsXml, b.StreetsXml);
  EXPECT_EQ(a.AliasesXml, b.AliasesXml);
  EXPECT_EQ(a.Aliases.size(), 15u);
  EXPECT_NE(a.StreetsXml, streetgen::GenerateStreetList(300, 6).StreetsXml);
}

}  // namespace
