/*
 * Builds and queries a word-start index over the nodes' street parts. The constructor folds every
 * part with NameKey and stores the folded strings in mParts. It then records one entry for each
 * word start: a view from that position to the end of the part, tagged with the part's node, and
 * sorts the entries. NodesWithWordPrefix folds the token the same way, takes the run of entries
 * that begin with it, and returns their distinct nodes. The entries hold views into mParts, so
 * mParts must not change after they are made.
 */
#include "NodeWordIndex.h"

#include "NameKey.h"

#include <algorithm>

TNodeWordIndex::TNodeWordIndex(const std::vector<QStringList>& aParts)
    : mNodeCount(static_cast<int>(aParts.size())) {
  std::size_t partCount = 0;
  for (const QStringList& parts : aParts) partCount += static_cast<std::size_t>(parts.size());
  // Reserved to the exact total of parts, so the push_back calls below never reallocate mParts.
  mParts.reserve(partCount);
  std::vector<int> partNode;
  partNode.reserve(partCount);
  for (int node = 0; node < mNodeCount; ++node) {
    for (const QString& part : aParts[static_cast<std::size_t>(node)]) {
      mParts.push_back(int2node::NameKey(part));
      partNode.push_back(node);
    }
  }
  // The part strings no longer move: views into them stay valid.
  for (std::size_t i = 0; i < mParts.size(); ++i) {
    const QString& text = mParts[i];
    for (qsizetype at = 0; at < text.size(); ++at) {
      // Example: the folded part "oak ave" gives two entries, "oak ave" (at 0) and "ave" (at 4),
      // so the token "av" finds it and "ak" does not.
      if (at == 0 || text[at - 1] == u' ') mEntries.push_back({QStringView(text).mid(at), partNode[i]});
    }
  }
  // The entries are ordered by text, which the binary searches below need; equal texts are ordered
  // by node.
  std::sort(mEntries.begin(), mEntries.end(), [](const TEntry& a, const TEntry& b) {
    const int order = a.Text.compare(b.Text);
    return order != 0 ? order < 0 : a.Node < b.Node;
  });
}

std::vector<int> TNodeWordIndex::NodesWithWordPrefix(const QString& aToken) const {
  // Folded exactly as the parts were, so "OAK" and "oak" give the same range.
  const QString token = int2node::NameKey(aToken);
  const QStringView key(token);
  // Entries with the prefix form one run: those not less than the token and
  // whose first token.size() characters equal it.
  auto first = std::lower_bound(mEntries.begin(), mEntries.end(), key,
                                [](const TEntry& e, QStringView k) { return e.Text.compare(k) < 0; });
  // Compares the token only with each entry's first token.size() characters; among entries sorted
  // by text, those with that prefix all come before any whose prefix is greater. An empty token
  // equals every prefix, so it returns every node that has a part.
  auto last = std::upper_bound(first, mEntries.end(), key, [](QStringView k, const TEntry& e) {
    return k.compare(e.Text.left(k.size())) < 0;
  });
  std::vector<int> nodes;
  nodes.reserve(static_cast<std::size_t>(last - first));
  for (auto it = first; it != last; ++it) nodes.push_back(it->Node);
  // One node can match through several parts or word starts ("oak st" and "oak ave" both match
  // "oak"), so the nodes are sorted and duplicates dropped.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}
