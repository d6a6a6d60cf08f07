#pragma once

// The engine's sorted lists: vectors of owned items ordered by a key that
// ignores case (a node's name; an intersection's two street names in either
// order), each key once (the first one added stays).

#include <binder/Int2NodeMapper.h>
#include <binder/NameKey.h>

#include <QString>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace int2node {

// The key the sorted lists compare and the hash look-ups use: case ignored
// (NameKey's rule).
inline QString Key(const QString& aName) { return NameKey(aName); }

// The key of the intersection of two street names: both folded, then the
// greater first. Folding first makes the key one for every spelling and
// either order: ordering first would put "istiklal" after "OAK AVE" but
// "ISTIKLAL" before it. Every look-up and every creation of an
// intersection goes through this key.
inline QString IntPairKey(const QString& aStreet1, const QString& aStreet2) {
  return TIntItem::CalcIntName(Key(aStreet1), Key(aStreet2), false);
}

// aKey as the list keys its items (Key() of the name, or IntPairKey()).
template <typename T, typename KeyOf>
int BinaryIndexOfKey(const std::vector<std::unique_ptr<T>>& aList, const QString& aKey, KeyOf aKeyOf) {
  auto it = std::lower_bound(aList.begin(), aList.end(), aKey,
                             [&](const std::unique_ptr<T>& e, const QString& k) { return aKeyOf(*e) < k; });
  if (it == aList.end() || aKeyOf(**it) != aKey) return -1;
  return static_cast<int>(it - aList.begin());
}

// Inserts into a sorted list unless the key is there; one shift per insert,
// used only for single additions (the loaders sort once instead).
template <typename T, typename KeyOf>
bool InsertSorted(std::vector<std::unique_ptr<T>>& aList, std::unique_ptr<T> aItem, KeyOf aKeyOf) {
  const QString key = aKeyOf(*aItem);
  auto it = std::lower_bound(aList.begin(), aList.end(), key,
                             [&](const std::unique_ptr<T>& e, const QString& k) { return aKeyOf(*e) < k; });
  if (it != aList.end() && aKeyOf(**it) == key) return false;
  aList.insert(it, std::move(aItem));
  return true;
}

// Sorts a list filled in arrival order and drops later duplicates, so the
// first of equal keys stays (what adding one by one would keep). aKeys:
// each item's key, in list order.
template <typename T>
void SortKeepFirst(std::vector<std::unique_ptr<T>>& aList, std::vector<QString> aKeys) {
  Q_ASSERT(aKeys.size() == aList.size());
  std::vector<std::pair<QString, std::size_t>> keys;
  keys.reserve(aList.size());
  for (std::size_t i = 0; i < aList.size(); ++i) keys.emplace_back(std::move(aKeys[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::unique_ptr<T>> sorted;
  sorted.reserve(aList.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0 && keys[i].first == keys[i - 1].first) continue;
    sorted.push_back(std::move(aList[keys[i].second]));
  }
  aList = std::move(sorted);
}

// The same with the keys made by aKeyOf (an item's key as the list
// compares it: NodeKey, IntKey).
template <typename T, typename KeyOf>
void SortKeepFirst(std::vector<std::unique_ptr<T>>& aList, KeyOf aKeyOf) {
  std::vector<QString> keys;
  keys.reserve(aList.size());
  for (const auto& item : aList) keys.push_back(aKeyOf(*item));
  SortKeepFirst(aList, std::move(keys));
}

inline QString NodeKey(const TNodeItem& aNode) { return Key(aNode.UniqueName); }
inline QString IntKey(const TIntItem& aInt) { return IntPairKey(aInt.Street1Name, aInt.Street2Name); }

}  // namespace int2node
