/*
 * Builds a reproducible set of synthetic streets and renders it as two XML texts: a streets
 * document and an alias table that share one GUID. GenerateStreetList seeds one Mersenne Twister
 * and takes every random choice from it in a fixed order. Reordering, adding or removing a draw,
 * or resizing any word table, therefore changes every street after that point for a given seed.
 * Streets are drawn until the requested count of distinct keys exists. Aliases then pair streets
 * not yet used. Last, both lists are written out as text, with names escaped.
 */
#include "StreetListGenerator.h"

#include <QSet>
#include <QStringList>

#include <random>

namespace streetgen {
namespace {

// Word pool for street names. A name takes one or two stems. Entries with an apostrophe and a
// period put punctuation into the generated names.
const char* const kStems[] = {
    "Main", "Oak", "Maple", "Cedar", "Pine", "Elm", "Walnut", "Chestnut", "Birch", "Willow",
    "Lake", "Hill", "River", "Park", "Church", "Market", "Mill", "Spring", "Harbor", "Meadow",
    "Forest", "Sunset", "Highland", "Valley", "Ridge", "Brook", "Bridge", "School", "Station",
    "Orchard", "Garden", "Prospect", "Liberty", "Union", "Franklin", "Washington", "Lincoln",
    "Jefferson", "Madison", "Monroe", "Jackson", "Adams", "Grant", "Clay", "Hickory", "Aspen",
    "Laurel", "Magnolia", "Dogwood", "Sycamore", "Poplar", "Spruce", "Hemlock", "Juniper",
    "Fox", "Deer", "Eagle", "Hawk", "Quail", "Heron", "Otter", "Beaver", "Falcon", "Raven",
    "North", "South", "East", "West", "Center", "Front", "High", "Water", "Bay", "Shore",
    "Canal", "Ferry", "Quarry", "Kings", "Queens", "Bishop", "Abbey", "Castle", "Tower", "Gate",
    "O'Neil", "St. Mary", "Zephyr", "Yukon", "Vista", "Xavier"};
// Exactly one suffix is appended to every name, whatever form the name took.
const char* const kSuffixes[] = {"St", "Ave", "Rd", "Ln", "Dr", "Ct", "Pl", "Way", "Blvd",
                                 "Ter", "Cir", "Pkwy", "Trl", "Hwy", "Row"};
// Copied whole into docs.Towns in this order. Each street's Unique1 is then drawn from that copy.
const char* const kTownParts[] = {"Velmor", "Brinsley", "Ashford", "Corwin", "Dunmore", "Elsby",
                                  "Fairhaven", "Glenrock", "Hartwell", "Ivydale", "Juniper Falls",
                                  "Kelso", "Linwood", "Marlow", "Norcross", "Oakhurst", "Pembrook",
                                  "Quincy", "Redmond", "Stanton", "Thorne", "Upton", "Vance",
                                  "Westbury", "Yardley", "Zellwood", "Alder Creek", "Birchfield",
                                  "Coldspring", "Dover Mills"};
// Optional second qualifier, given to a street when a draw falls below 0.3.
const char* const kSections[] = {"East", "West", "North", "South", "Upper", "Lower"};

// Escapes element text only. '&' must be replaced first; otherwise the '&' of the '&lt;' and
// '&gt;' just inserted would be escaped again. Example: 'A<B & C' becomes 'A&lt;B &amp; C'.
QString Escape(const QString& aText) {
  QString out = aText;
  out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
  out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
  out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
  return out;
}

// Uses the array's compile-time size N to draw a uniform index in [0, N-1]. Each call consumes
// draws from the shared generator, and the chosen entry is converted from UTF-8.
template <class T, size_t N>
QString Pick(std::mt19937& aRandom, const T (&aList)[N]) {
  return QString::fromUtf8(aList[std::uniform_int_distribution<size_t>(0, N - 1)(aRandom)]);
}

}  // namespace

TStreetListDocs GenerateStreetList(int aCount, std::uint32_t aSeed) {
  std::mt19937 random(aSeed);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  TStreetListDocs docs;
  // The seed, written as 8 zero-padded hex digits and upper-cased with the rest, forms the first
  // group, so each seed has its own GUID. Seed 255 gives {000000FF-0000-4000-8000-000000000000}.
  docs.GUID = QStringLiteral("{%1-0000-4000-8000-000000000000}")
                  .arg(aSeed, 8, 16, QLatin1Char('0'))
                  .toUpper();
  for (const char* town : kTownParts) docs.Towns.push_back(QString::fromUtf8(town));

  QSet<QString> keys;
  int number = 1;
  // A duplicate key is skipped without adding a street, so the loop runs until aCount distinct
  // streets exist. Skipped attempts still consume draws. A count of zero or less adds no street.
  while (static_cast<int>(docs.Streets.size()) < aCount) {
    TGeneratedStreet street;
    QString name = Pick(random, kStems);
    // One draw picks the name's form. Below 0.45 a second stem is added ('Oak Hill St'). From 0.45
    // to 0.6 a number from 1 to 120 goes in front ('42 Main Ave'). Otherwise the name is a single
    // stem.
    const double shape = chance(random);
    if (shape < 0.45)
      name += QLatin1Char(' ') + Pick(random, kStems);
    else if (shape < 0.6)
      name = QString::number(std::uniform_int_distribution<int>(1, 120)(random)) + QLatin1Char(' ') + name;
    name += QLatin1Char(' ') + Pick(random, kSuffixes);
    street.Name = name;
    // Draws from docs.Towns, so Towns must be filled before this loop runs.
    street.Unique1 = docs.Towns[std::uniform_int_distribution<size_t>(0, docs.Towns.size() - 1)(random)];
    if (chance(random) < 0.3) street.Unique2 = Pick(random, kSections);
    // Name, town and section are joined with '|' and case-folded. Two streets that differ only in
    // letter case therefore count as duplicates. An empty Unique2 still leaves a trailing '|'.
    const QString key = (street.Name + QLatin1Char('|') + street.Unique1 + QLatin1Char('|') + street.Unique2)
                            .toCaseFolded();
    // The skip comes before the gap draw, so a rejected duplicate neither uses a number nor shifts
    // the numbering.
    if (keys.contains(key)) continue;
    keys.insert(key);
    // Gaps: about one number in ten is skipped.
    number += chance(random) < 0.1 ? 2 : 1;
    // number starts at 1 and is raised before use. The first street gets 2 or 3, and numbers
    // strictly increase.
    street.Number = number;
    // DBID is the number offset by 100000: street 2 gets '100002'.
    street.DBID = QString::number(100000 + number);
    docs.Streets.push_back(street);
  }

  // Marks streets already in a pair, so no street appears in two aliases or as both alias and
  // root.
  std::vector<bool> taken(docs.Streets.size(), false);
  // One alias per 20 requested streets, rounded down: 100 streets give 5, and fewer than 20 give
  // none.
  const int aliasCount = aCount / 20;
  // tries caps attempts at ten per requested street, so the loop ends even when free pairs run
  // short; fewer than aliasCount aliases may then be made.
  for (int made = 0, tries = 0; made < aliasCount && tries < aCount * 10; ++tries) {
    const size_t from = std::uniform_int_distribution<size_t>(0, docs.Streets.size() - 1)(random);
    const size_t to = std::uniform_int_distribution<size_t>(0, docs.Streets.size() - 1)(random);
    if (from == to || taken[from] || taken[to]) continue;
    taken[from] = taken[to] = true;
    // Stored as street Numbers, not vector indexes, in (alias, root) order.
    docs.Aliases.emplace_back(docs.Streets[from].Number, docs.Streets[to].Number);
    ++made;
  }

  QString streets;
  streets.reserve(aCount * 170);
  streets += QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot>\n<NormalizeStreets>\n"
                            "<General><GUID>%1</GUID><DateModified>03/01/2024 08:00:00.000</DateModified></General>\n"
                            "<Streets>\n")
                 .arg(docs.GUID);
  // Number and DBID hold only digits and are written as they are. Name, Unique1 and Unique2 go
  // through Escape.
  for (const TGeneratedStreet& s : docs.Streets) {
    streets += QStringLiteral("<Street><StreetNumber>") + QString::number(s.Number) +
               QStringLiteral("</StreetNumber><Name>") + Escape(s.Name) + QStringLiteral("</Name><Unique1>") +
               Escape(s.Unique1) + QStringLiteral("</Unique1><Unique2>") + Escape(s.Unique2) +
               QStringLiteral("</Unique2><DBID>") + s.DBID +
               QStringLiteral("</DBID><Visable>True</Visable></Street>\n");
  }
  streets += QStringLiteral("</Streets>\n</NormalizeStreets>\n</qvroot>\n");
  docs.StreetsXml = streets;

  QString aliases = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<qvroot>\n<AliasTable>\n"
                                   "<General><GUID>%1</GUID><DateModified>03/01/2024 08:00:00.000</DateModified></General>\n"
                                   "<Aliases>\n")
                        .arg(docs.GUID);
  // Each pair becomes one Alias element: the alias goes under StreetNumber and the root under
  // Root.
  for (const auto& [from, to] : docs.Aliases)
    aliases += QStringLiteral("<Alias><StreetNumber>%1</StreetNumber><Root>%2</Root></Alias>\n").arg(from).arg(to);
  aliases += QStringLiteral("</Aliases>\n</AliasTable>\n</qvroot>\n");
  docs.AliasesXml = aliases;
  return docs;
}

}  // namespace streetgen
