#pragma once

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Server street documents made from a fixed seed, for tests and benchmarks
// that need many streets: stems and suffixes, 30 towns, about 30% with a
// second qualifier, gaps in the street numbers, 5% of streets aliased to
// another street. The same seed always gives the same text.
namespace streetgen {

struct TGeneratedStreet {
  int Number = 0;
  QString Name, Unique1, Unique2, DBID;
};

struct TStreetListDocs {
  QString GUID;
  QString StreetsXml;  // a "NormalizeStreets" document under "qvroot"
  QString AliasesXml;  // its "AliasTable", same GUID
  std::vector<TGeneratedStreet> Streets;
  std::vector<std::pair<int, int>> Aliases;  // alias number, root number
  std::vector<QString> Towns;
};

TStreetListDocs GenerateStreetList(int aCount, std::uint32_t aSeed);

}  // namespace streetgen
