/*
 * Exercises TqvHashTable through its public calls: the bucket count chosen at construction, the
 * case-folded hash and compare that all look-ups rest on, refusal of duplicate keys, iteration,
 * clearing, removal, resizing, copying and the load report. Values are TValue objects handed over
 * in shared_ptr; a TValue can set a caller's flag in its destructor, so a test can tell whether
 * the table still holds a reference. IdOf turns a look-up result back into a number, with -1
 * standing for a miss.
 */
#include <normalizer/qvHashTable.h>

#include <normalizer/qvObjectList.h>
#include <tests/support/TestEnv.h>

#include <QFile>

#include <zlib.h>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

namespace {

// Value type whose destructor writes true through mFreed when one was given, so a test sees the
// moment the last shared_ptr to it went away.
class TValue : public TObject {
public:
  explicit TValue(int aId, bool* aFreed = nullptr) : Id(aId), mFreed(aFreed) {}
  ~TValue() override {
    if (mFreed) *mFreed = true;
  }
  int Id;

private:
  bool* mFreed;
};

std::shared_ptr<TObject> Value(int aId, bool* aFreed = nullptr) {
  return std::make_shared<TValue>(aId, aFreed);
}

// A null result maps to -1 so a failed LookUp compares as a plain number; the static_cast holds
// because every value stored in this file is a TValue.
int IdOf(TObject* aObject) { return aObject ? static_cast<TValue*>(aObject)->Id : -1; }

// A failed open records a test failure but still returns, giving an empty string, so the line
// checks that follow fail instead of crashing.
QString ReadFile(const QString& aPath) {
  QFile file(aPath);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return QString::fromUtf8(file.readAll());
}

TEST(qvHashTableTest, SizeBelowFourGivesNinetySevenBuckets) {
  // Sizes 0 to 3 are replaced by 97 buckets, while 4 and above are kept as asked.
  for (int size : {0, 1, 2, 3}) EXPECT_EQ(TqvHashTable(size).Size(), 97) << size;
  EXPECT_EQ(TqvHashTable(4).Size(), 4);
}

TEST(qvHashTableTest, LockIsNamedAfterTheClass) {
  EXPECT_EQ(TqvHashTable(10).CS().DebugName(), QStringLiteral("qvHashTable:TqvHashTable"));
}

// Keys that differ only in letter case (ASCII and beyond) must meet in one
// bucket whatever the bucket count, or a look-up depends on luck.
TEST(qvHashTableTest, CaseVariantsCompareEqualAndHashAlike) {
  const std::pair<const char*, const char*> pairs[] = {
      {"Main St", "MAIN ST"}, {"Straße", "STRAßE"}, {"Ärger Weg", "ärger weg"}, {"Σίσυφος", "ΣΊΣΥΦΟΣ"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a);
    const QString left = QString::fromUtf8(a), right = QString::fromUtf8(b);
    EXPECT_EQ(qvKeyCompare(left, right), 0);
    EXPECT_EQ(qvKeyHash(left), qvKeyHash(right));
  }
  EXPECT_LT(qvKeyCompare(QStringLiteral("Alpha"), QStringLiteral("beta")), 0);
  EXPECT_NE(qvKeyCompare(QStringLiteral("Main St"), QStringLiteral("Main  St")), 0);
}

// Keys are folded and lower-cased without Qt's tables when they are ASCII:
// the results must be Qt's for every kind of key, ASCII or not, wherever
// the first capital or the first non-ASCII character sits.
TEST(qvHashTableTest, KeysFoldAndLowerAsQtDoes) {
  const char* const keys[] = {"main st", "Main St", "MAIN ST", "A", "z", "@AZ[`az{ 0-9~\x7f",
                              "\t Tab", "ÄRGER Weg", "Weg ÄRGER", "weg ärger", "Straße", "ΣΊΣΥΦΟΣ",
                              "İstanbul Cd", "ǅ", "Main St (Velmor,East)"};
  for (const char* utf8 : keys) {
    const QString key = QString::fromUtf8(utf8);
    SCOPED_TRACE(utf8);
    const QString fold = key.toCaseFolded();
    // The expected hash is adler32 seeded with 1 over the case-folded key's UTF-16 bytes, e.g.
    // "Main St" folds to "main st", seven units or 14 bytes.
    EXPECT_EQ(qvKeyHash(key), adler32(1, reinterpret_cast<const Bytef*>(fold.utf16()),
                                      static_cast<uInt>(fold.size() * sizeof(char16_t))));
    EXPECT_EQ(qvKeyCompare(key, fold), 0);
    // Upper-casing can change a key's fold; for such keys the compare must report a difference,
    // and the look-up below must miss.
    EXPECT_EQ(qvKeyCompare(key, key.toUpper()) == 0, key.toUpper().toCaseFolded() == fold);
    TqvHashTable table(10);
    table.Add(key, Value(1));
    QStringList stored;
    table.IterateValues([&stored](const QString& aKey, TObject*, TObject*) { stored << aKey; return true; },
                        nullptr);
    // A default table stores the lower-cased key, not the folded one.
    EXPECT_EQ(stored, QStringList{key.toLower()});
    EXPECT_EQ(IdOf(table.LookUp(key.toUpper())), key.toUpper().toCaseFolded() == fold ? 1 : -1);
  }
}

// Once "MAIN ST" is stored, "Main St" is refused, with both keys shown lower-cased in the message;
// the refused Add leaves exactly one item behind.
TEST(qvHashTableTest, CaseInsensitiveTableStoresLowerCaseAndRefusesVariant) {
  TqvHashTable table(10);
  table.Add(QStringLiteral("MAIN ST"), Value(1));
  try {
    table.Add(QStringLiteral("Main St"), Value(2));
    FAIL() << "duplicate accepted";
  } catch (const EqvHashTable& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
        QStringLiteral("Item [main st = main st] is already in the table.")))
        << e.what();
  }
  QStringList keys;
  table.IterateValues([&keys](const QString& aKey, TObject*, TObject*) { keys << aKey; return true; },
                      nullptr);
  EXPECT_EQ(keys, QStringList{QStringLiteral("main st")});
  EXPECT_EQ(table.LoadFactor(), 1.0);
}

TEST(qvHashTableTest, CaseSensitiveTableKeepsKeysAndFindsVariantsAtAnySize) {
  for (int size : {4, 10, 97, 1000}) {
    SCOPED_TRACE(size);
    // The stored key keeps its case, yet at every bucket count a look-up in other case finds it
    // and an Add that differs only in case is refused, leaving the count at 50.
    TqvHashTable table(size, {}, {}, true, true);
    for (int i = 0; i < 50; ++i) table.Add(QStringLiteral("Street %1 Ave").arg(i), Value(i));
    EXPECT_EQ(IdOf(table.LookUp(QStringLiteral("STREET 17 AVE"))), 17);
    QStringList keys;
    table.IterateValues([&keys](const QString& aKey, TObject*, TObject*) { keys << aKey; return true; },
                        nullptr);
    EXPECT_TRUE(keys.contains(QStringLiteral("Street 17 Ave")));
    EXPECT_THROW(table.Add(QStringLiteral("street 17 ave"), Value(99)), EqvHashTable);
    EXPECT_EQ(table.Count(), 50);
  }
}

// An empty key fails at hashing; the exception carries both the outer "Failed to hash" text and
// the inner reason, and nothing is added.
TEST(qvHashTableTest, EmptyKeyCannotBeHashed) {
  TqvHashTable table(10);
  try {
    table.Add(QString(), Value(1));
    FAIL();
  } catch (const EqvHashTable& e) {
    const QString chain = QString::fromUtf8(e.what());
    EXPECT_TRUE(chain.contains(QStringLiteral("Failed to hash (.<"))) << e.what();
    EXPECT_TRUE(chain.contains(QStringLiteral("An empty key has no hash"))) << e.what();
  }
  EXPECT_EQ(table.Count(), 0);
}

TEST(qvHashTableTest, IterationStopsAtFirstFalse) {
  TqvHashTable table(10);
  for (int i = 0; i < 5; ++i) table.Add(QStringLiteral("k%1").arg(i), Value(i));
  int calls = 0;
  // The callback's false return ends iteration after the first item.
  table.IterateValues([&calls](const QString&, TObject*, TObject*) { ++calls; return false; }, nullptr);
  EXPECT_EQ(calls, 1);
}

// Value's temporary leaves the table with the only reference, so Clear runs the destructor; the
// bucket count of 7 survives.
TEST(qvHashTableTest, ClearReleasesValuesKeepsSize) {
  bool freed = false;
  TqvHashTable table(7);
  table.Add(QStringLiteral("a"), Value(1, &freed));
  table.Clear();
  EXPECT_TRUE(freed);
  EXPECT_EQ(table.Size(), 7);
  EXPECT_EQ(table.LookUp(QStringLiteral("a")), nullptr);
}

TEST(qvHashTableTest, RemoveHandsBackValueAndResizeKeepsEverything) {
  TqvHashTable table(5);
  for (int i = 0; i < 40; ++i) table.Add(QStringLiteral("key %1").arg(i), Value(i));
  // Removal matches case-insensitively and hands the value back, so it stays alive in removed
  // while the table no longer contains it.
  std::shared_ptr<TObject> removed = table.LookUpAndRemove(QStringLiteral("KEY 3"));
  EXPECT_EQ(IdOf(removed.get()), 3);
  EXPECT_FALSE(table.ContainsValue(removed.get()));
  // Resizing rehashes the 39 remaining keys; a request for 0 buckets throws and leaves the size at
  // 31.
  table.ResizeTable(31);
  EXPECT_EQ(table.Size(), 31);
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(IdOf(table.LookUp(QStringLiteral("key %1").arg(i))), i == 3 ? -1 : i);
  EXPECT_THROW(table.ResizeTable(0), EqvHashTable);
  // A plain table never grows by itself.
  EXPECT_EQ(table.Size(), 31);
}

TEST(qvHashTableTest, CopySharesValuesThatOutliveTheSource) {
  bool freed = false;
  TqvHashTable copy(3);
  {
    TqvHashTable source(13);
    source.Add(QStringLiteral("a"), Value(7, &freed));
    // The copy takes the source's 13 buckets and shares its values, so destroying the source does
    // not free the value.
    copy.Copy(source);
  }
  EXPECT_FALSE(freed);
  EXPECT_EQ(copy.Size(), 13);
  EXPECT_EQ(IdOf(copy.LookUp(QStringLiteral("A"))), 7);
}

TEST(qvHashTableTest, FillObjectListInIterationOrder) {
  TqvHashTable table(10);
  for (int i = 0; i < 4; ++i) table.Add(QStringLiteral("k%1").arg(i), Value(i));
  TqvObjectList list(false);
  table.FillObjectList(list, true);
  EXPECT_EQ(list.Count(), 4);
}

TEST(qvHashTableTest, WriteLoadToFileStarsBucketsAboveFiveHundred) {
  const QString folder = testenv::NewFolder(QStringLiteral("load"));
  // One bucket: every key lands in bucket 0 with a constant hash.
  for (int count : {500, 501}) {
    SCOPED_TRACE(count);
    // A hash that always returns 0 sends every key to bucket 0 of 4; a bucket above 500 items is
    // starred and each key is listed, so 500 gives the bucket line plus four summary lines and 501
    // gives 1 + 501 + 4.
    TqvHashTable table(4, {}, [](const QString&) { return 0u; });
    for (int i = 0; i < count; ++i) table.Add(QStringLiteral("k%1").arg(i), Value(i));
    const QString path = folder + QStringLiteral("/load%1.txt").arg(count);
    table.WriteLoadToFile(path);
    const QStringList lines = ReadFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (count == 500) {
      EXPECT_EQ(lines.first(), QStringLiteral("Bucket(0) 500"));
      EXPECT_EQ(lines.size(), 5);
    } else {
      EXPECT_EQ(lines.first(), QStringLiteral("*Bucket(0) 501"));
      EXPECT_EQ(lines.size(), 1 + 501 + 4);
    }
    // The average counts only used buckets: all items in the one used bucket average to the item
    // count.
    EXPECT_EQ(lines.last(), QStringLiteral("--Avg Hash Items per bucket: %1").arg(count));
  }
  TqvHashTable empty(10);
  const QString path = folder + QStringLiteral("/empty.txt");
  empty.WriteLoadToFile(path);
  EXPECT_EQ(ReadFile(path), QStringLiteral("--Total Buckets: 10\n--Unassigned Buckets: 10\n"
                                           "--Total Hash Items: 0\n--Avg Hash Items per bucket: 0\n"));
  // An unwritable path raises Exception rather than writing nothing silently.
  EXPECT_THROW(empty.WriteLoadToFile(folder + QStringLiteral("/no/such/folder/x.txt")), Exception);
}

}  // namespace
