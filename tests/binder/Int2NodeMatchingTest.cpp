#include <binder/Int2NodeMapper.h>

#include <gtest/gtest.h>

#include <random>

namespace {

std::unique_ptr<TMapperSettings> Settings(const QString& aDelimiter) {
  auto settings = std::make_unique<TMapperSettings>();
  settings->NodeStreetDelimiter = aDelimiter;
  settings->StreetSuffixes().SetCommaText("ST,AVE,RD");
  return settings;
}

QList<int> Numbers(TInt2NodeMapper& aMapper, const std::vector<int>& aIndexes) {
  QList<int> numbers;
  for (int i : aIndexes) numbers << aMapper.Node(i).Number;
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The matching rules, each checked on the word index and on the plain scan.
TEST(Int2NodeMatching, TokensMatchAtWordStarts) {
  for (const QString& delimiter : {QStringLiteral(" / "), QStringLiteral(",")}) {
    SCOPED_TRACE(delimiter.toStdString());
    TInt2NodeMapper mapper(*Settings(delimiter));
    auto add = [&](int aNumber, const QString& a, const QString& b) {
      mapper.AddNode(std::make_unique<TNodeItem>(aNumber, a + " x " + b, a + delimiter + b));
    };
    add(1, "N MAIN ST", "1ST AVE");
    add(2, "MAINLAND RD", "1ST AVE");
    add(3, "DOMAIN ST", "1ST AVE");
    add(4, "O'NEIL ST", "OAK AVE");
    add(5, "ZZZ ST", "1ST AVE");
    add(6, "DOMAIN ST", "OAK AVE");
    add(7, "ΟΔΟΣ", "OAK AVE");
    add(8, "ΜΥΛΟΥ", "OAK AVE");
    struct Case {
      QString name;
      QList<int> nodes;
    };
    const std::vector<Case> cases = {
        {"MAIN ST & 1ST AVE", {1, 2}},      // MAIN starts MAINLAND, not DOMAIN
        {"DOMAIN ST & 1ST AVE", {3}},
        {"1ST AV", {1, 2, 3, 5}},           // words of a search text; AV starts AVE
        {"main 1st", {1, 2}},               // case ignored
        {"O'NEIL ST & OAK AVE", {4}},
        {"N MAIN ST & 1ST AVE", {1}},       // a token with a space inside
        {"ZZ & 1ST AVE", {5}},
        {"OAK AVE & 1ST AVE", {}},
        {"", {1, 2, 3, 4, 5, 6, 7, 8}},     // no tokens: every node
        // Case folded, as the list's key folds: the final sigma is a sigma,
        // the micro sign a mu (lower-casing keeps both apart).
        {"οδος & OAK AVE", {7}},
        {"οδοσ & oak ave", {7}},
        {"µυλου & OAK AVE", {8}},
        {" ST & AVE ", {1, 3, 4, 5, 6}},    // a lone suffix has no blank before it: it stays a token
    };
    TTrimmedStreetsCache cache;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name.toStdString());
      bool cancelled = false;
      EXPECT_EQ(Numbers(mapper, mapper.AllocNodesFromIntName(c.name, nullptr, cache, cancelled)), c.nodes);
      EXPECT_EQ(Numbers(mapper, mapper.ScanNodesFromIntName(c.name, cache)), c.nodes);
      EXPECT_EQ(mapper.CountNodesFromIntName(c.name, nullptr, cache, cancelled), c.nodes.size());
    }
  }
}

TEST(Int2NodeMatching, RequiredTokens) {
  TInt2NodeMapper mapper(*Settings(" / "));
  TTrimmedStreetsCache cache;
  EXPECT_EQ(mapper.AllocRequiredTokens("MAIN ST & 1ST AVE", cache), QStringList({"MAIN", "1ST"}));
  EXPECT_EQ(mapper.AllocRequiredTokens("OAK MAIN", cache), QStringList({"OAK", "MAIN"}));
  EXPECT_EQ(mapper.AllocRequiredTokens("A=B ST & C ST", cache), QStringList({"A=B", "C"}));
  EXPECT_EQ(mapper.AllocRequiredTokens(" & ", cache), QStringList());
  // The settings keep their own spelling of the suffixes.
  EXPECT_EQ(mapper.MapperSettings().StreetSuffixes().CommaText(), "ST,AVE,RD");
  // A suffix ends a name whatever its case, by the same rule as the rest of
  // the matching (Unicode case folding, not ASCII alone).
  auto settings = Settings(" / ");
  settings->StreetSuffixes().SetCommaText("ST,ΟΔΟΣ,STRASSE");
  TInt2NodeMapper greek(*settings);
  EXPECT_EQ(greek.AllocRequiredTokens("ερμου οδος & Oak St", cache), QStringList({"ερμου", "Oak"}));
  EXPECT_EQ(greek.AllocRequiredTokens("ΕΡΜΟΥ ΟΔΟΣ & AN DER STRASSE", cache), QStringList({"ΕΡΜΟΥ", "AN DER"}));
  EXPECT_EQ(greek.TrimStreetSuffixes("  ερμου   οδοσ ", cache), "ερμου");
}

TEST(Int2NodeMatching, DelimiterSplitsNodeStreets) {
  struct Case {
    QString delimiter, streets;
    QStringList parts;
  };
  const std::vector<Case> cases = {
      {" / ", "A ST / B AVE", {"A ST", "B AVE"}},
      {" / ", "A ST / b ave", {"A ST", "b ave"}},
      {",", "A ST,B AVE", {"A ST", "B AVE"}},
      {"", "A ST,B AVE", {"A ST,B AVE"}},
      {" AND ", "A ST and B AVE", {"A ST", "B AVE"}},  // replaced ignoring case
  };
  for (const Case& c : cases) {
    TInt2NodeMapper mapper(*Settings(c.delimiter));
    TNodeItem node(1, "n", c.streets);
    EXPECT_EQ(mapper.SplitNodeStreets(node.getStreets(c.delimiter)), c.parts) << c.streets.toStdString();
  }
}

// The word index against the plain scan on random towns: every delimiter
// length, mixed case, inner and doubled spaces, non-ASCII letters.
TEST(Int2NodeMatching, IndexEqualsScanOnRandomData) {
  std::mt19937 random(20261214);
  const QStringList words = {"MAIN", "Main", "MAINLAND", "DOMAIN", "OAK", "oak", "1ST", "N", "ÉLAN", "élan",
                             "STRAßE", "O'NEIL", "A", "AB", "B", "ZZ", "ZZZ", "ÖL", "öl", "SAINT"};
  const QStringList suffixes = {"ST", "AVE", "RD", "", "st"};
  auto pick = [&](const QStringList& aList) { return aList[random() % aList.size()]; };
  auto street = [&] {
    QString name = pick(words);
    if (random() % 2) name += (random() % 5 ? " " : "  ") + pick(words);
    const QString suffix = pick(suffixes);
    return suffix.isEmpty() ? name : name + " " + suffix;
  };
  for (const QString& delimiter : {QString(), QStringLiteral("|"), QStringLiteral(" / ")}) {
    SCOPED_TRACE(delimiter.toStdString());
    TInt2NodeMapper mapper(*Settings(delimiter));
    const QString joint = delimiter.isEmpty() ? QStringLiteral(" ") : delimiter;
    for (int i = 0; i < 300; ++i) {
      QString streets = street();
      for (int k = random() % 3; k > 0; --k) streets += joint + street();
      mapper.AddNode(std::make_unique<TNodeItem>(i, QString::number(i), streets));
    }
    TTrimmedStreetsCache cache;
    for (int i = 0; i < 400; ++i) {
      const QString name = random() % 4 ? street() + " & " + street() : street();
      SCOPED_TRACE(name.toStdString());
      bool cancelled = false;
      ASSERT_EQ(mapper.AllocNodesFromIntName(name, nullptr, cache, cancelled), mapper.ScanNodesFromIntName(name, cache));
    }
  }
}

TEST(Int2NodeMatching, IntNamesAndSortedLists) {
  EXPECT_EQ(TIntItem::CalcIntName("MAIN ST", "1ST AVE", false), "MAIN ST & 1ST AVE");
  EXPECT_EQ(TIntItem::CalcIntName("1ST AVE", "MAIN ST", false), "MAIN ST & 1ST AVE");
  EXPECT_EQ(TIntItem::CalcIntName("1ST AVE", "MAIN ST", true), "1ST AVE & MAIN ST");
  EXPECT_EQ(TIntItem::CalcIntName("A", "A", true), "A & A");
  EXPECT_FALSE(TIntItem("A", " ").ContainsTwoStreets());

  TInt2NodeMapper mapper(*Settings(" / "));
  EXPECT_TRUE(mapper.AddNode(std::make_unique<TNodeItem>(1, "Main St", "")));
  EXPECT_FALSE(mapper.AddNode(std::make_unique<TNodeItem>(2, "MAIN ST", "")));  // the first stays
  EXPECT_TRUE(mapper.AddNode(std::make_unique<TNodeItem>(3, "Alpha", "")));
  ASSERT_EQ(mapper.NodeCount(), 2);
  EXPECT_EQ(mapper.Node(0).Number, 3);
  EXPECT_EQ(mapper.Node(mapper.IndexOfNode("main st")).Number, 1);
  EXPECT_EQ(mapper.IndexOfNode("Beta"), -1);
}

}  // namespace
