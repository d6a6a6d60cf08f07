#pragma once

#include <foundation/qvCriticalSection.h>
#include <foundation/qvExceptions.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TqvObjectList;

QV_DECLARE_EXCEPTION(EqvHashTable, EqvException)

// The one key comparison of the normalizer: 0 exactly when the two texts'
// Unicode case folds are equal; otherwise the locale order of
// AnsiCompareText, ties broken ordinally on the folds (so it never reports
// 0 for texts the hash may put into different buckets).
int qvKeyCompare(const QString& aVal1, const QString& aVal2);
// Adler-32 over the UTF-16 bytes of the key's case fold, so that keys that
// compare equal always share a bucket. Raises for an empty key.
std::uint32_t qvKeyHash(const QString& aKey);

using THashCompareFunc = std::function<int(const QString&, const QString&)>;
using THashFunc = std::function<std::uint32_t(const QString&)>;
// False stops an iteration.
using THashEnumFunc =
    std::function<bool(const QString& aKey, TObject* aHashObject, TObject* aUserData)>;

struct THashNode {
  QString FKey;
  std::shared_ptr<TObject> FValue;
  // FKey's case fold and hash, kept so that look-ups and resizes do not
  // work them out again for every node.
  QString mFold;
  std::uint32_t mHash = 0;
};
using THashBucket = std::vector<THashNode>;

// A string-keyed hash table of objects with chained buckets. Values are
// shared: a Copy holds the same objects, so either table may go first.
// Adds and look-ups take no lock; owners that share a table call Lock.
class TqvHashTable : public TObject {
public:
  // aSize below 4 gives 97 buckets. Missing functions default to
  // qvKeyCompare and qvKeyHash.
  TqvHashTable(int aSize, THashCompareFunc aCmpFunc = {}, THashFunc aHashFunc = {},
               bool aOwnsObjects = true, bool aCaseSensitive = false);
  ~TqvHashTable() override;
  TqvHashTable(const TqvHashTable&) = delete;
  TqvHashTable& operator=(const TqvHashTable&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvHashTable"); }

  // Raises EqvHashTable "Item [key = stored] is already in the table." for a
  // key that compares equal to a stored one; the table is then unchanged.
  virtual void Add(const QString& aKey, std::shared_ptr<TObject> aValue);
  virtual void Copy(TqvHashTable& aHashTable);

  TObject* LookUp(const QString& aKey) const;
  std::shared_ptr<TObject> LookUpShared(const QString& aKey) const;
  // Removes the node; the value is handed back, not freed.
  std::shared_ptr<TObject> LookUpAndRemove(const QString& aKey);
  bool ContainsValue(const TObject* aValue) const;
  // Bucket 0 first, each bucket in insertion order; the first False ends it.
  void IterateValues(const THashEnumFunc& aIterateFunction, TObject* aUserData) const;
  void FillObjectList(TqvObjectList& aObjectList, bool aClearFirst) const;
  void Clear();
  // Moves every node to its bucket for the new size. Below 1 raises.
  void ResizeTable(int aSize);

  void Lock() { FCS->Acquire(); }
  void Unlock() { FCS->Release(); }
  const TqvCriticalSection& CS() const { return *FCS; }

  int Size() const { return fSize; }
  bool CaseSensitive() const { return FCaseSensitive; }
  bool OwnsObjects() const { return FOwnsObjects; }
  // The number of nodes (the name is the table's historical one).
  double LoadFactor() const { return static_cast<double>(mCount); }
  int Count() const { return mCount; }
  const std::vector<std::unique_ptr<THashBucket>>& Buckets() const { return fBuckets; }

  // Bucket report; raises EInOutError when the file cannot be written.
  void WriteLoadToFile(const QString& iFilePath) const;

protected:
  // A key made ready for look-up and insertion: stored form, its case fold
  // and hash, each worked out once.
  struct TKeyProbe {
    QString Stored;
    QString Fold;
    std::uint32_t Hash = 0;
  };
  // Raises as the hash function does (an empty key with the default one).
  TKeyProbe Probe(const QString& aKey) const;
  const THashNode* Find(const TKeyProbe& aProbe) const;
  // Adds a key known to be absent (after Find), growing first when due.
  void Insert(TKeyProbe&& aProbe, std::shared_ptr<TObject> aValue);
  // The already-present error for a probe whose key is stored.
  [[noreturn]] void RaisePresent(const TKeyProbe& aProbe, const THashNode& aNode) const;

  // The key as stored: lower-cased unless the table is case-sensitive.
  QString StoredKey(const QString& aKey) const;
  // Turns on growth: once the nodes exceed 4 per bucket, the table resizes
  // to 2n+1 buckets (normalizer tables grow; a plain table keeps its size).
  void SetAutoGrow(bool aValue) { mAutoGrow = aValue; }
  void NameLock(const QString& aClassName);
  // Raises when the key is already stored, without changing anything.
  void CheckNotPresent(const QString& aKey) const;

  std::unique_ptr<TqvCriticalSection> FCS;
  THashCompareFunc fCompare;
  THashFunc fHash;

private:
  const THashNode* FindNode(const TKeyProbe& aProbe, int& aBucket, int& aIndex) const;

  int fSize = 0;
  std::vector<std::unique_ptr<THashBucket>> fBuckets;
  bool FOwnsObjects = true;
  bool FCaseSensitive = false;
  bool mAutoGrow = false;
  int mCount = 0;
  // The comparison is qvKeyCompare, whose 0 means equal case folds: a
  // look-up then compares the kept folds.
  bool mFoldCompare = false;
  // The nodes' kept hashes came from fHash (not so after a Copy from a
  // table that may hash otherwise).
  bool mOwnHashes = true;
};

// Holds a table's lock for a scope.
class TqvHashTableLock {
public:
  explicit TqvHashTableLock(TqvHashTable& aTable) : mTable(aTable) { mTable.Lock(); }
  ~TqvHashTableLock() { mTable.Unlock(); }
  TqvHashTableLock(const TqvHashTableLock&) = delete;
  TqvHashTableLock& operator=(const TqvHashTableLock&) = delete;

private:
  TqvHashTable& mTable;
};
