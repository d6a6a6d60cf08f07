/*
 * Implements a chained, string-keyed table of shared objects. Each key becomes a probe once: its
 * stored form, the hash of that stored form and its case fold. The hash modulo the bucket count
 * picks the bucket. Nodes keep their fold and hash, so FindNode can compare folds and ResizeTable
 * can reuse hashes. Add, the look-ups and removal all go through Probe and FindNode, and Insert
 * may grow the table before placing a node.
 */
#include "qvHashTable.h"

#include "qvObjectList.h"

#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>

#include <QFile>
#include <QTextStream>

#include <zlib.h>

int qvKeyCompare(const QString& aVal1, const QString& aVal2) {
  const QString fold1 = AnsiCaseFold(aVal1);
  const QString fold2 = AnsiCaseFold(aVal2);
  // Equal folds are decided first, so for example "Main" and "MAIN" give 0 whatever the locale
  // says.
  if (fold1 == fold2) return 0;
  const int byLocale = AnsiCompareText(aVal1, aVal2);
  // When the locale calls two differently folded texts equal, the ordinal order of the folds
  // breaks the tie, so 0 stays reserved for equal folds.
  if (byLocale != 0) return byLocale;
  return fold1 < fold2 ? -1 : 1;
}

std::uint32_t qvKeyHash(const QString& aKey) {
  // Probe hashes the stored key, so with the default hash an empty key raises here on Add and on
  // every look-up.
  if (aKey.isEmpty()) throw EqvHashTable(QStringLiteral("An empty key has no hash"));
  const QString fold = AnsiCaseFold(aKey);
  // zlib's adler32 is the published algorithm (modulo 65521, start 1,
  // reductions every 5552 bytes); the bytes are the UTF-16 code units in
  // the machine's order, as the key is held in memory.
  return static_cast<std::uint32_t>(
      adler32(1, reinterpret_cast<const Bytef*>(fold.utf16()),
              static_cast<uInt>(fold.size() * sizeof(char16_t))));
}

TqvHashTable::TqvHashTable(int aSize, THashCompareFunc aCmpFunc, THashFunc aHashFunc,
                           bool aOwnsObjects, bool aCaseSensitive)
    : FCS(std::make_unique<TqvCriticalSection>(QString())),
      fCompare(aCmpFunc ? std::move(aCmpFunc) : THashCompareFunc(qvKeyCompare)),
      fSize(aSize < 4 ? 97 : aSize),
      FOwnsObjects(aOwnsObjects),
      FCaseSensitive(aCaseSensitive) {
  if (aHashFunc) {
    fHash = std::move(aHashFunc);
  } else {
    // Wraps qvKeyHash so that any failure reaches the caller as EqvHashTable, carrying the key and
    // the exception that caused it.
    fHash = [](const QString& aKey) {
      try {
        return qvKeyHash(aKey);
      } catch (const std::exception& e) {
        throw EqvHashTable(QStringLiteral("Failed to hash (") + aKey + QStringLiteral("."), &e);
      }
    };
  }
  // Each bucket starts as an empty slot, and its vector is only allocated by its first Insert.
  fBuckets.resize(static_cast<size_t>(fSize));
  using TCompareFn = int (*)(const QString&, const QString&);
  // target yields a pointer only when fCompare holds a plain function pointer of this type; any
  // other callable leaves mFoldCompare false, so FindNode calls fCompare per node.
  const TCompareFn* compare = fCompare.target<TCompareFn>();
  mFoldCompare = compare && *compare == &qvKeyCompare;
  NameLock(QStringLiteral("TqvHashTable"));
}

TqvHashTable::~TqvHashTable() = default;

void TqvHashTable::NameLock(const QString& aClassName) {
  FCS->SetDebugName(QStringLiteral("qvHashTable:") + aClassName);
}

QString TqvHashTable::StoredKey(const QString& aKey) const {
  return FCaseSensitive ? aKey : AnsiLowerCase(aKey);
}

TqvHashTable::TKeyProbe TqvHashTable::Probe(const QString& aKey) const {
  TKeyProbe probe;
  probe.Stored = StoredKey(aKey);
  // The hash and the fold are both taken of the stored form: in the default case-insensitive
  // table, "Main" is stored, hashed and folded as "main".
  probe.Hash = fHash(probe.Stored);
  probe.Fold = AnsiCaseFold(probe.Stored);
  return probe;
}

const THashNode* TqvHashTable::FindNode(const TKeyProbe& aProbe, int& aBucket, int& aIndex) const {
  // For example, hash 200 with 97 buckets picks bucket 200 % 97 = 6; Insert and ResizeTable place
  // nodes by the same modulo.
  aBucket = static_cast<int>(aProbe.Hash % static_cast<std::uint32_t>(fSize));
  aIndex = -1;
  const auto& bucket = fBuckets[static_cast<size_t>(aBucket)];
  if (!bucket) return nullptr;
  for (size_t i = 0; i < bucket->size(); ++i) {
    const THashNode& node = (*bucket)[i];
    // For qvKeyCompare both tests agree, but comparing the kept fold avoids calling it, and
    // folding again, for every node.
    const bool equal = mFoldCompare ? node.mFold == aProbe.Fold : fCompare(node.FKey, aProbe.Stored) == 0;
    if (equal) {
      aIndex = static_cast<int>(i);
      return &node;
    }
  }
  return nullptr;
}

const THashNode* TqvHashTable::Find(const TKeyProbe& aProbe) const {
  int bucket = 0;
  int index = 0;
  return FindNode(aProbe, bucket, index);
}

void TqvHashTable::RaisePresent(const TKeyProbe& aProbe, const THashNode& aNode) const {
  throw EqvHashTable(QStringLiteral("Item [") + aProbe.Stored + QStringLiteral(" = ") + aNode.FKey +
                     QStringLiteral("] is already in the table."));
}

void TqvHashTable::CheckNotPresent(const QString& aKey) const {
  const TKeyProbe probe = Probe(aKey);
  if (const THashNode* node = Find(probe)) RaisePresent(probe, *node);
}

void TqvHashTable::Insert(TKeyProbe&& aProbe, std::shared_ptr<TObject> aValue) {
  // Growth comes before the bucket is chosen, so the node lands in a bucket of the new size: with
  // 97 buckets and 388 nodes, the 389th node first resizes the table to 195.
  if (mAutoGrow && mCount + 1 > 4 * fSize) ResizeTable(2 * fSize + 1);
  auto& bucket = fBuckets[static_cast<size_t>(aProbe.Hash % static_cast<std::uint32_t>(fSize))];
  if (!bucket) bucket = std::make_unique<THashBucket>();
  bucket->push_back(THashNode{std::move(aProbe.Stored), std::move(aValue), std::move(aProbe.Fold), aProbe.Hash});
  ++mCount;
}

void TqvHashTable::Add(const QString& aKey, std::shared_ptr<TObject> aValue) {
  TKeyProbe probe = Probe(aKey);
  // The check runs before Insert, so a duplicate raises with the table unchanged and not grown.
  if (const THashNode* node = Find(probe)) RaisePresent(probe, *node);
  Insert(std::move(probe), std::move(aValue));
}

TObject* TqvHashTable::LookUp(const QString& aKey) const {
  const THashNode* node = Find(Probe(aKey));
  return node ? node->FValue.get() : nullptr;
}

std::shared_ptr<TObject> TqvHashTable::LookUpShared(const QString& aKey) const {
  const THashNode* node = Find(Probe(aKey));
  return node ? node->FValue : nullptr;
}

std::shared_ptr<TObject> TqvHashTable::LookUpAndRemove(const QString& aKey) {
  int bucket = 0;
  int index = 0;
  if (!FindNode(Probe(aKey), bucket, index)) return nullptr;
  auto& list = *fBuckets[static_cast<size_t>(bucket)];
  // The value is moved out before erase, which shifts the bucket's later nodes down by one.
  std::shared_ptr<TObject> value = std::move(list[static_cast<size_t>(index)].FValue);
  list.erase(list.begin() + index);
  --mCount;
  return value;
}

bool TqvHashTable::ContainsValue(const TObject* aValue) const {
  for (const auto& bucket : fBuckets) {
    if (!bucket) continue;
    for (const THashNode& node : *bucket)
      if (node.FValue.get() == aValue) return true;
  }
  return false;
}

void TqvHashTable::IterateValues(const THashEnumFunc& aIterateFunction, TObject* aUserData) const {
  for (const auto& bucket : fBuckets) {
    if (!bucket) continue;
    for (const THashNode& node : *bucket)
      if (!aIterateFunction(node.FKey, node.FValue.get(), aUserData)) return;
  }
}

void TqvHashTable::FillObjectList(TqvObjectList& aObjectList, bool aClearFirst) const {
  if (aClearFirst) aObjectList.Clear();
  for (const auto& bucket : fBuckets) {
    if (!bucket) continue;
    // Adds raw pointers in bucket order; the table keeps its own shared hold on each value.
    for (const THashNode& node : *bucket) aObjectList.Add(node.FValue.get());
  }
}

void TqvHashTable::Clear() {
  // Values go when their last holder lets go; a copy may still hold them.
  fBuckets.clear();
  fBuckets.resize(static_cast<size_t>(fSize));
  mCount = 0;
}

void TqvHashTable::ResizeTable(int aSize) {
  // Checked before anything moves, so a bad size leaves the table intact.
  if (aSize < 1)
    throw EqvHashTable(QStringLiteral("ResizeTable - Must resize to a value greater than 0"));
  std::vector<std::unique_ptr<THashBucket>> old = std::move(fBuckets);
  fSize = aSize;
  fBuckets.clear();
  fBuckets.resize(static_cast<size_t>(fSize));
  const auto target = [this](const THashNode& aNode) {
    return static_cast<size_t>(aNode.mHash % static_cast<std::uint32_t>(fSize));
  };
  // Counted first, so that each bucket is allocated once at its size.
  std::vector<int> counts(static_cast<size_t>(fSize), 0);
  for (auto& bucket : old) {
    if (!bucket) continue;
    for (THashNode& node : *bucket) {
      // After a Copy the kept hashes may come from another hash function, so they are worked out
      // again from the stored key with this table's fHash.
      if (!mOwnHashes) node.mHash = fHash(node.FKey);
      ++counts[target(node)];
    }
  }
  for (auto& bucket : old) {
    if (!bucket) continue;
    for (THashNode& node : *bucket) {
      auto& into = fBuckets[target(node)];
      if (!into) {
        into = std::make_unique<THashBucket>();
        into->reserve(static_cast<size_t>(counts[target(node)]));
      }
      into->push_back(std::move(node));
    }
  }
  mOwnHashes = true;
}

void TqvHashTable::Copy(TqvHashTable& aHashTable) {
  // Only the source is locked; the catch releases that lock before rethrowing.
  aHashTable.Lock();
  try {
    fSize = aHashTable.fSize;
    FCaseSensitive = aHashTable.FCaseSensitive;
    fBuckets.clear();
    fBuckets.resize(static_cast<size_t>(fSize));
    for (size_t i = 0; i < aHashTable.fBuckets.size(); ++i)
      if (aHashTable.fBuckets[i]) fBuckets[i] = std::make_unique<THashBucket>(*aHashTable.fBuckets[i]);
    mCount = aHashTable.mCount;
    // Marks the copied hashes as foreign so that the next ResizeTable rehashes them.
    mOwnHashes = false;
  } catch (...) {
    aHashTable.Unlock();
    throw;
  }
  aHashTable.Unlock();
}

void TqvHashTable::WriteLoadToFile(const QString& iFilePath) const {
  QString text;
  QTextStream out(&text);
  int used = 0;
  for (int i = 0; i < fSize; ++i) {
    const auto& bucket = fBuckets[static_cast<size_t>(i)];
    if (!bucket) continue;
    ++used;
    const int count = static_cast<int>(bucket->size());
    // Buckets holding over 500 nodes are flagged with * and list their keys, while the rest give
    // only their count.
    if (count > 500) {
      out << "*Bucket(" << i << ") " << count << "\n";
      for (const THashNode& node : *bucket) out << node.FKey << "\n";
    } else {
      out << "Bucket(" << i << ") " << count << "\n";
    }
  }
  out << "--Total Buckets: " << fSize << "\n";
  out << "--Unassigned Buckets: " << (fSize - used) << "\n";
  out << "--Total Hash Items: " << mCount << "\n";
  // An empty table averages 0 rather than dividing by zero.
  const double average = used == 0 ? 0.0 : static_cast<double>(mCount) / used;
  out << "--Avg Hash Items per bucket: " << QString::number(average, 'g', 15) << "\n";
  out.flush();
  QFile file(iFilePath);
  // The whole report is built in memory and written in one call; a failed open or write raises.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(text.toUtf8()) < 0) {
    throw EInOutError(QStringLiteral("Cannot write ") + iFilePath, 5);
  }
}
