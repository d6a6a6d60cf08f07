/*
 * Builds a test county from one seed: a single mt19937 drives every choice, so equal arguments
 * give an equal county. Streets come first and fix the ids that the other parts use (index + 1).
 * Nodes join two or three of those streets. Intersections are drawn mostly from node street pairs
 * and spelled through the reported lambda, which varies suffix and case. Each stage loops until
 * its count is reached and throws away draws that repeat a name or pair.
 */
#include "CountyGenerator.h"

#include <QSet>

#include <random>

namespace {

const QStringList kSyllables = {"KAR", "LOW", "MA",  "IN",  "OAK", "EL",  "DEN", "PINE", "RO",  "SE",
                                "VAL", "LEY", "HIL", "TON", "BR",  "OOK", "MIL", "FOR",  "EST", "WIL",
                                "LOW", "ASH", "BUR", "TON", "CED", "AR",  "MAP", "LE",   "SUN", "SET"};
const QStringList kSuffixes = {"ST", "AVE", "RD", "LN", "BLVD", "DR", "CT", "WAY", "PL", "HWY"};
const QStringList kShort = {"ST", "AV", "RD", "LN", "BLV", "DR", "CT", "WY", "PL", "HY"};
const QStringList kPrefixes = {"N", "S", "E", "W"};

}  // namespace

TCounty GenerateCounty(unsigned aSeed, int aNodeCount, int aIntersectionCount) {
  std::mt19937 random(aSeed);
  // Draws in [0, aLimit) by modulo; aLimit must be positive.
  auto below = [&](int aLimit) { return static_cast<int>(random() % static_cast<unsigned>(aLimit)); };
  TCounty county;
  county.Suffixes = kSuffixes;

  // Streets: about one per two nodes, names unique.
  struct TStreet {
    QString Base;
    int Suffix;
  };
  std::vector<TStreet> streets;
  QSet<QString> taken;
  // At least four streets: 10 nodes give 5, and 6 nodes give 4.
  const int streetCount = std::max(4, aNodeCount / 2);
  while (static_cast<int>(streets.size()) < streetCount) {
    QString base;
    for (int n = 2 + below(2); n > 0; --n) base += kSyllables[below(kSyllables.size())];
    // One draw in eight adds a direction prefix; one in ten adds a number from 1 to 99.
    if (below(8) == 0) base = kPrefixes[below(4)] + u' ' + base;
    if (below(10) == 0) base += QStringLiteral(" ") + QString::number(1 + below(99));
    const int suffix = below(kSuffixes.size());
    const QString full = base + u' ' + kSuffixes[suffix];
    // A repeated full name is drawn again, so Streets holds no duplicates.
    if (taken.contains(full)) continue;
    taken.insert(full);
    streets.push_back({base, suffix});
  }
  auto fullName = [&](int aStreet) {
    return streets[static_cast<std::size_t>(aStreet)].Base + u' ' +
           kSuffixes[streets[static_cast<std::size_t>(aStreet)].Suffix];
  };
  for (int s = 0; s < streetCount; ++s) county.Streets << fullName(s);
  // A crash report's spelling: mostly exact, else suffix dropped or
  // shortened, or lower case.
  auto reported = [&](int aStreet) {
    const TStreet& s = streets[static_cast<std::size_t>(aStreet)];
    // Cases 0, 1 and 2 each come one draw in ten; the other seven give the exact name as Streets
    // spells it.
    switch (below(10)) {
      case 0: return s.Base;
      case 1: return s.Base + u' ' + kShort[s.Suffix];
      case 2: return (s.Base + u' ' + kSuffixes[s.Suffix]).toLower();
      default: return s.Base + u' ' + kSuffixes[s.Suffix];
    }
  };

  // Nodes: two streets, some three.
  std::vector<std::vector<int>> nodeStreets;
  QSet<QString> nodeNames;
  while (static_cast<int>(county.Nodes.size()) < aNodeCount) {
    std::vector<int> parts = {below(streetCount), below(streetCount)};
    if (below(6) == 0) parts.push_back(below(streetCount));
    // Only the first two streets are compared, and an equal pair is drawn again.
    if (parts[0] == parts[1]) continue;
    QStringList names;
    for (int p : parts) names << fullName(p);
    const QString joined = names.join(QStringLiteral(" / "));
    if (nodeNames.contains(joined)) continue;
    nodeNames.insert(joined);
    // Numbers run from 1 in creation order; Name and Streets both carry the " / "-joined full
    // names.
    county.Nodes.push_back({static_cast<int>(county.Nodes.size()) + 1, joined, joined});
    nodeStreets.push_back(parts);
  }

  // Intersections: most at a node, the rest anywhere; pairs kept unique.
  QSet<QString> pairs;
  while (static_cast<int>(county.Intersections.size()) < aIntersectionCount) {
    int a = 0, b = 0;
    // Eight draws in ten take a node's first two streets, so such a pair has a node. The draw
    // indexes nodeStreets by below(aNodeCount), which relies on every node having been made.
    if (below(10) < 8) {
      const auto& parts = nodeStreets[static_cast<std::size_t>(below(aNodeCount))];
      a = parts[0];
      b = parts[1];
    } else {
      a = below(streetCount);
      b = below(streetCount);
      if (a == b) continue;
    }
    // Swapped half the time, so which street is primary varies.
    if (below(2)) std::swap(a, b);
    const QString primary = reported(a);
    const QString cross = reported(b);
    // The smaller spelling goes first and the key is case-folded, so two spellings in either
    // order, or differing only in case, give one key.
    const QString key = (primary < cross ? primary + u'&' + cross : cross + u'&' + primary).toCaseFolded();
    if (pairs.contains(key)) continue;
    pairs.insert(key);
    const bool matched = below(4) == 0;
    // The ids are street index + 1, as TCounty::Streets numbers them. Each intersection gets 1 to
    // 3 unmatched crashes, and one in four also gets 1 or 2 matched crashes.
    county.Intersections.push_back({primary, cross, a + 1, b + 1, 1 + below(3), matched ? 1 + below(2) : 0});
  }
  return county;
}
