#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The word-start index of the nodes' street parts: for every part (case
// folded once, NameKey) and every word start in it (position 0 or just after a space), the
// text from there to the end, sorted. A token occurs at the start of a word
// of a part exactly when it is a prefix of one of these texts, so the nodes
// a token matches are one equal range of the sorted array.
class TNodeWordIndex {
public:
  // aParts[i] holds the street parts of node i.
  explicit TNodeWordIndex(const std::vector<QStringList>& aParts);

  // The nodes (ascending, each once) with a part where aToken starts a
  // word, ignoring case (NameKey).
  std::vector<int> NodesWithWordPrefix(const QString& aToken) const;
  int NodeCount() const { return mNodeCount; }

private:
  struct TEntry {
    QStringView Text;
    int Node;
  };
  std::vector<QString> mParts;  // owns the texts the entries view
  std::vector<TEntry> mEntries;
  int mNodeCount;
};
