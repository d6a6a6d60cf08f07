#pragma once

// A synthetic county for the junction binder's benchmark: street names made
// of syllables with suffixes and direction prefixes, GIS nodes where two or
// three streets meet, and crash intersections spelled as crash reports
// spell them (missing or shortened suffixes, other case, swapped order),
// some at places no node has. The same seed gives the same county.

#include <QString>
#include <QStringList>

#include <vector>

struct TCountyNode {
  int Number;
  QString Name;
  QString Streets;  // joined by " / "
};

struct TCountyIntersection {
  QString Primary;
  QString Cross;
  int PrimaryId;
  int CrossId;
  int UnMatched;  // crashes without a node
  int Matched;    // crashes with one
};

struct TCounty {
  QStringList Suffixes;
  // The streets table: street id i + 1 is Streets[i], spelled as the nodes
  // spell it.
  QStringList Streets;
  std::vector<TCountyNode> Nodes;
  std::vector<TCountyIntersection> Intersections;
};

TCounty GenerateCounty(unsigned aSeed, int aNodeCount, int aIntersectionCount);
