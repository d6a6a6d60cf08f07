/*
 * Checks TStringList: entries with attached objects, index errors, case sensitivity, sorted lists
 * and duplicates, name=value entries, Text and delimited text, copying, object ownership, change
 * events, and loading and saving through bytes, streams and files in several encodings. L builds
 * expected QStringLists, and Fill refills a list while keeping its settings. Tracked counts live
 * objects so deletions can be observed, and StringListErrorOf captures an EStringListError message
 * for comparison. The file tests share a fixture that supplies a folder for their files and clears
 * any injected write failure after each test.
 */
#include <platform/rtl/StringList.h>

#include <platform/rtl/AtomicFile.h>
#include <platform/rtl/Exception.h>

#include <tests/support/FileKinds.h>
#include <tests/support/TestEnv.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

// Builds a QStringList from UTF-8 literals, for expected values.
QStringList L(std::initializer_list<const char*> aItems) {
  QStringList result;
  for (const char* item : aItems) {
    result.append(QString::fromUtf8(item));
  }
  return result;
}

// Clearing first keeps the list's settings, such as a strict delimiter set beforehand, while
// replacing its entries.
void Fill(TStrings& aList, const QStringList& aItems) {
  aList.Clear();
  aList.AddStrings(aItems);
}

// Counts the live instances, so a test sees exactly when the list deletes.
class Tracked : public TObject {
public:
  // The counter is held by reference and must outlive every Tracked made with it.
  explicit Tracked(int& aAlive) : mAlive(aAlive) { ++mAlive; }
  ~Tracked() override { --mAlive; }

private:
  int& mAlive;
};

template <typename F>
QString StringListErrorOf(F aAction) {
  try {
    aAction();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  return QStringLiteral("<no EStringListError>");
}

}  // namespace

// --- entries and index errors ---

TEST(StringList, EntriesKeepTheirObjectsThroughInsertExchangeMoveDelete) {
  TStringList list;
  // Stack objects, held by a non-owning list, which must not delete them.
  TObject a, b, c;
  list.AddObject(QStringLiteral("a"), &a);
  list.AddObject(QStringLiteral("c"), &c);
  list.InsertObject(1, QStringLiteral("b"), &b);
  EXPECT_EQ(list.ToStringList(), L({"a", "b", "c"}));
  // Exchange swaps the objects along with the strings, so c's object is now at 0.
  list.Exchange(0, 2);
  EXPECT_EQ(list.ToStringList(), L({"c", "b", "a"}));
  EXPECT_EQ(list.Objects(0), &c);
  // The entry at 0 is taken out and reinserted at 2: c, b, a becomes b, a, c.
  list.Move(0, 2);
  EXPECT_EQ(list.ToStringList(), L({"b", "a", "c"}));
  EXPECT_EQ(list.Objects(2), &c);
  EXPECT_EQ(list.IndexOfObject(&a), 1);
  list.Delete(0);
  EXPECT_EQ(list.ToStringList(), L({"a", "c"}));
  EXPECT_EQ(list[1], QStringLiteral("c"));
  EXPECT_EQ(list.IndexOfObject(&b), -1);
  // An index equal to Count appends, and a plain Insert leaves the object null.
  list.Insert(2, QStringLiteral("end"));
  EXPECT_EQ(list.Strings(2), QStringLiteral("end"));
  EXPECT_EQ(list.Objects(2), nullptr);
}

TEST(StringList, IndexOutsideTheListRaisesWithTheIndex) {
  TStringList list;
  list.AddStrings(L({"a", "b"}));
  // Each call uses an index outside 0..Count-1 and must throw naming that index. Insert accepts
  // Count (2) but not 3, and Move's target must be an existing index. The lambdas capture list by
  // reference, and the final check shows that no failed call changed it.
  const struct {
    const char* name;
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {"Strings(-1)", [&] { (void)list.Strings(-1); }, "List index out of bounds (-1)"},
      {"Strings(Count)", [&] { (void)list.Strings(2); }, "List index out of bounds (2)"},
      {"Objects", [&] { (void)list.Objects(5); }, "List index out of bounds (5)"},
      {"SetStrings", [&] { list.SetStrings(2, QStringLiteral("x")); }, "List index out of bounds (2)"},
      {"Delete", [&] { list.Delete(-3); }, "List index out of bounds (-3)"},
      {"Insert beyond Count", [&] { list.Insert(3, QStringLiteral("x")); }, "List index out of bounds (3)"},
      {"Exchange second", [&] { list.Exchange(0, 7); }, "List index out of bounds (7)"},
      {"Move target", [&] { list.Move(0, 2); }, "List index out of bounds (2)"},
      {"Names", [&] { (void)list.Names(2); }, "List index out of bounds (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StringListErrorOf(c.action), QString::fromUtf8(c.message));
  }
  EXPECT_EQ(list.ToStringList(), L({"a", "b"}));
}

TEST(StringList, IgnoresCaseByDefault) {
  TStringList list;
  list.AddStrings(L({"Alpha", "beta=1"}));
  // By default IndexOf, IndexOfName and Values compare without case.
  EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA")), 0);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("BETA")), 1);
  EXPECT_EQ(list.Values(QStringLiteral("Beta")), QStringLiteral("1"));
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA")), -1);
  EXPECT_EQ(list.IndexOf(QStringLiteral("Alpha")), 0);
  EXPECT_EQ(list.IndexOfName(QStringLiteral("BETA")), -1);
}

// --- sorted lists ---

TEST(StringList, SortedAddFollowsTheDuplicatesRule) {
  // Each row adds b and a to a sorted list, then B, then c, under one duplicates rule and case
  // setting.
  const struct {
    const char* name;
    TDuplicates duplicates;
    bool caseSensitive;
    QStringList expected;
    int indexOfB;  // what Add("B") returns; -1 when it raises
  } cases[] = {
      {"ignore", TDuplicates::dupIgnore, false, L({"a", "b", "c"}), 1},
      {"accept: before the equal entry", TDuplicates::dupAccept, false, L({"a", "B", "b", "c"}), 1},
      {"error", TDuplicates::dupError, false, L({"a", "b", "c"}), -1},
      {"case-sensitive: B is no duplicate", TDuplicates::dupError, true, L({"B", "a", "b", "c"}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    list.SetSorted(true);
    list.SetCaseSensitive(c.caseSensitive);
    list.SetDuplicates(c.duplicates);
    list.Add(QStringLiteral("b"));
    list.Add(QStringLiteral("a"));
    if (c.indexOfB < 0) {
      EXPECT_EQ(StringListErrorOf([&] { list.Add(QStringLiteral("B")); }),
                QStringLiteral("String list does not allow duplicates"));
    } else {
      EXPECT_EQ(list.Add(QStringLiteral("B")), c.indexOfB);
    }
    list.Add(QStringLiteral("c"));
    EXPECT_EQ(list.ToStringList(), c.expected);
  }
}

TEST(StringList, FindGivesTheMatchOrTheInsertionPoint) {
  TStringList list;
  list.AddStrings(L({"pear", "apple", "fig", "Kiwi"}));
  // Turning Sorted on sorts the existing entries without regard to case, so Kiwi falls between fig
  // and pear.
  list.SetSorted(true);
  EXPECT_EQ(list.ToStringList(), L({"apple", "fig", "Kiwi", "pear"}));
  int index = -1;
  EXPECT_TRUE(list.Find(QStringLiteral("KIWI"), index));
  EXPECT_EQ(index, 2);
  // On a miss the index is where the text would be inserted: banana goes before fig at 1, and
  // zucchini after everything at 4 (Count).
  EXPECT_FALSE(list.Find(QStringLiteral("banana"), index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(list.Find(QStringLiteral("zucchini"), index));
  EXPECT_EQ(index, 4);
  EXPECT_EQ(list.IndexOf(QStringLiteral("PEAR")), 3);
  EXPECT_EQ(list.IndexOf(QStringLiteral("plum")), -1);

  // With duplicates accepted, Find lands on the first of the equal entries.
  list.SetDuplicates(TDuplicates::dupAccept);
  list.Add(QStringLiteral("FIG"));
  list.Add(QStringLiteral("Fig"));
  EXPECT_TRUE(list.Find(QStringLiteral("fig"), index));
  EXPECT_EQ(index, 1);
}

TEST(StringList, SortedListRefusesPositionalChanges) {
  TStringList list;
  list.AddStrings(L({"b", "a"}));
  list.SetSorted(true);
  const QString message = QStringLiteral("Operation not allowed on sorted list");
  // Each positional change on a sorted list throws and leaves the order unchanged.
  EXPECT_EQ(StringListErrorOf([&] { list.Insert(0, QStringLiteral("c")); }), message);
  EXPECT_EQ(StringListErrorOf([&] { list.SetStrings(0, QStringLiteral("c")); }), message);
  EXPECT_EQ(StringListErrorOf([&] { list.Move(0, 1); }), message);
  EXPECT_EQ(list.ToStringList(), L({"a", "b"}));
}

TEST(StringList, CaseSensitivityChangeResortsASortedList) {
  TStringList list;
  list.SetSorted(true);
  // The default comparison ignores case, so C sorts after b.
  list.AddStrings(L({"b", "C", "a"}));
  EXPECT_EQ(list.ToStringList(), L({"a", "b", "C"}));
  list.SetCaseSensitive(true);  // ordinal: capitals first
  EXPECT_EQ(list.ToStringList(), L({"C", "a", "b"}));
  // Adding after the change uses the ordinal comparison, so B goes first.
  list.Add(QStringLiteral("B"));
  EXPECT_EQ(list.ToStringList(), L({"B", "C", "a", "b"}));
}

TEST(StringList, CustomSortSeesTheListWhileRearranging) {
  TStringList list;
  list.AddStrings(L({"ccc", "a", "dddd", "bb", "", "eeeee"}));
  // The comparator receives the list and two indices and reads the strings while the sort
  // rearranges them. It returns the second length minus the first, so longer entries come first.
  list.CustomSort([](TStringList& aList, int aIndex1, int aIndex2) {
    return static_cast<int>(aList.Strings(aIndex2).size() - aList.Strings(aIndex1).size());
  });
  EXPECT_EQ(list.ToStringList(), L({"eeeee", "dddd", "ccc", "bb", "a", ""}));

  // A sorted list stays as it is.
  list.SetSorted(true);
  // The result matches the ordinary sort rather than this comparator, which would always put the
  // first argument first.
  list.CustomSort([](TStringList&, int, int) { return -1; });
  EXPECT_EQ(list.ToStringList(), L({"", "a", "bb", "ccc", "dddd", "eeeee"}));
}

// --- name=value entries ---

TEST(StringList, NamesAndValuesSplitAtTheFirstSeparator) {
  TStringList list;
  // The rows show that each entry splits at its first '=': "c" has no name or value, "=d" has an
  // empty name, and "e=f=g" has the value "f=g".
  list.AddStrings(L({"a=1", "b=", "c", "=d", "e=f=g"}));
  const struct {
    int index;
    const char* name;
    const char* value;
  } rows[] = {{0, "a", "1"}, {1, "b", ""}, {2, "", ""}, {3, "", "d"}, {4, "e", "f=g"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(list.Names(r.index), QString::fromUtf8(r.name));
    EXPECT_EQ(list.ValueFromIndex(r.index), QString::fromUtf8(r.value));
  }
  // An index of -1 gives a null string instead of throwing.
  EXPECT_EQ(list.ValueFromIndex(-1), QString());
  EXPECT_EQ(list.Values(QStringLiteral("E")), QStringLiteral("f=g"));
  // A null name finds the "=d" entry, whose name is empty.
  EXPECT_EQ(list.Values(QString()), QStringLiteral("d"));
  EXPECT_EQ(list.Values(QStringLiteral("c")), QString());  // no separator: not a name
  EXPECT_EQ(list.IndexOfName(QStringLiteral("b")), 1);
}

TEST(StringList, SettingValuesAddsReplacesAndDeletes) {
  TStringList list;
  list.AddStrings(L({"a=1", "b=2"}));
  // Replacing a value rewrites the whole entry, so "b=2" becomes "B=20" with the caller's spelling
  // of the name.
  list.SetValues(QStringLiteral("B"), QStringLiteral("20"));
  list.SetValues(QStringLiteral("c"), QStringLiteral("3"));
  // An empty value deletes the entry, and for a missing name it adds nothing.
  list.SetValues(QStringLiteral("a"), QString());
  list.SetValues(QStringLiteral("missing"), QString());
  EXPECT_EQ(list.ToStringList(), L({"B=20", "c=3"}));

  // The name is kept and the value may itself contain the separator. Index -1 appends a new entry
  // with an empty name.
  list.SetValueFromIndex(0, QStringLiteral("x=y"));
  list.SetValueFromIndex(-1, QStringLiteral("new"));
  EXPECT_EQ(list.ToStringList(), L({"B=x=y", "c=3", "=new"}));
  // An empty value deletes the entry at that index.
  list.SetValueFromIndex(1, QString());
  EXPECT_EQ(list.ToStringList(), L({"B=x=y", "=new"}));

  // After the separator changes, older entries split only at ':', so "B=x=y" no longer has a name.
  list.SetNameValueSeparator(QLatin1Char(':'));
  list.SetValues(QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(list.Strings(2), QStringLiteral("k:v"));
  EXPECT_EQ(list.Names(0), QString());
}

TEST(StringList, SortedListAddsNewValuesInOrder) {
  TStringList list;
  list.SetSorted(true);
  // In a sorted list a new name=value entry is inserted at its sorted place, not appended.
  list.SetValues(QStringLiteral("m"), QStringLiteral("1"));
  list.SetValues(QStringLiteral("b"), QStringLiteral("2"));
  EXPECT_EQ(list.ToStringList(), L({"b=2", "m=1"}));
}

// --- lines ---

TEST(StringList, TextEndsEveryLineWithTheLineBreak) {
  TStringList list;
  // An empty list gives a null string. Otherwise every line ends with CR LF by default, the last
  // one included.
  EXPECT_EQ(list.Text(), QString());
  list.AddStrings(L({"a", "", "b"}));
  EXPECT_EQ(list.Text(), QStringLiteral("a\r\n\r\nb\r\n"));
  list.SetTrailingLineBreak(false);
  EXPECT_EQ(list.Text(), QStringLiteral("a\r\n\r\nb"));
  list.SetLineBreak(QStringLiteral("\n"));
  EXPECT_EQ(list.Text(), QStringLiteral("a\n\nb"));
}

TEST(StringList, SetTextSplitsAtCrLfAndCrLf) {
  const struct {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a", L({"a"})},
      {"a\r\nb", L({"a", "b"})},
      {"a\nb\n", L({"a", "b"})},
      {"a\rb\r", L({"a", "b"})},
      {"a\n\nb", L({"a", "", "b"})},
      {"\r\n", L({""})},
      {"a\n\r", L({"a", ""})},
      {"a\r\r\nb", L({"a", "", "b"})},
      {" x \t", L({" x \t"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.SetText(QString::fromUtf8(c.text));
    EXPECT_EQ(list.ToStringList(), c.lines);
  }
}

TEST(StringList, OtherLineBreakSplitsExactlyThere) {
  TStringList list;
  list.SetLineBreak(QStringLiteral("||"));
  // Only "||" splits, so "\n" stays inside a line. Of the four trailing bars, the first pair ends
  // "c" and the second ends an empty line. With the trailing break on, Text rebuilds the same
  // string.
  list.SetText(QStringLiteral("a||b\nc||||"));
  EXPECT_EQ(list.ToStringList(), L({"a", "b\nc", ""}));
  EXPECT_EQ(list.Text(), QStringLiteral("a||b\nc||||"));
}

// --- delimited items ---

TEST(StringList, CommaTextQuotesItemsThatNeedIt) {
  const struct {
    QStringList items;
    bool strict;
    const char* text;
  } cases[] = {
      {{}, false, ""},
      {L({""}), false, "\"\""},
      {L({""}), true, "\"\""},
      {L({"a", "b"}), false, "a,b"},
      {L({"a b", "c"}), false, "\"a b\",c"},
      {L({"a b", "c"}), true, "a b,c"},
      {L({"a,b"}), true, "\"a,b\""},
      {L({"say \"hi\""}), true, "\"say \"\"hi\"\"\""},
      {L({"", "x", ""}), false, ",x,"},
      {L({"tab\tin"}), false, "\"tab\tin\""},
      {L({"\x01"}), false, "\"\x01\""},
      {L({"caf\xC3\xA9", "x=1"}), false, "caf\xC3\xA9,x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.SetStrictDelimiter(c.strict);
    Fill(list, c.items);
    EXPECT_EQ(list.CommaText(), QString::fromUtf8(c.text));
    // With the default delimiter and quote, DelimitedText gives the same text as CommaText.
    EXPECT_EQ(list.DelimitedText(), QString::fromUtf8(c.text));
  }
}

TEST(StringList, CommaTextSplitsByThePlatformRules) {
  const struct {
    const char* text;
    bool strict;
    QStringList items;
  } cases[] = {
      {"", false, {}},
      {"   ", false, {}},
      {"a,b", false, L({"a", "b"})},
      {"a b,c", false, L({"a", "b", "c"})},  // blanks separate too
      {" \"a b\" , c ", false, L({"a b", "c"})},
      {"a,,b", false, L({"a", "", "b"})},
      {"a,", false, L({"a", ""})},
      {",", false, L({"", ""})},
      {"a, ", false, L({"a"})},  // the final empty item only right at the end
      {"\"\"", false, L({""})},
      {"\"a\"\"b\"", false, L({"a\"b"})},
      {"\"a,b\",c", false, L({"a,b", "c"})},
      {"\"ab\"cd,e", false, L({"ab", "cd", "e"})},
      {"\"unclosed, to the end", false, L({"unclosed, to the end"})},
      {"a\tb\r\nc", false, L({"a", "b", "c"})},
      {"a b,c", true, L({"a b", "c"})},
      {" a , b", true, L({" a ", " b"})},
      {"\"q\" ,b", true, L({"q", " ", "b"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList list;
    list.SetStrictDelimiter(c.strict);
    list.SetCommaText(QString::fromUtf8(c.text));
    EXPECT_EQ(list.ToStringList(), c.items);
  }
}

TEST(StringList, CommaTextRoundTrips) {
  const QStringList lists[] = {
      L({"plain", "with blank", " lead", "trail ", "", "\"quoted\"", "a,b", "it's"}),
      L({"", ""}),
      L({""}),
      L({"x", ""}),
      L({"\t"}),
  };
  // Each list must survive CommaText and SetCommaText unchanged in both modes, including lists
  // made only of empty items.
  for (bool strict : {false, true}) {
    for (const QStringList& items : lists) {
      SCOPED_TRACE(items.join(QLatin1Char('|')).toStdString() + (strict ? " strict" : ""));
      TStringList source;
      source.SetStrictDelimiter(strict);
      Fill(source, items);
      TStringList copy;
      copy.SetStrictDelimiter(strict);
      copy.SetCommaText(source.CommaText());
      EXPECT_EQ(copy.ToStringList(), items);
    }
  }
}

TEST(StringList, DelimitedTextUsesTheListsDelimiterAndQuote) {
  TStringList list;
  list.SetDelimiter(QLatin1Char(';'));
  list.SetQuoteChar(QLatin1Char('\''));
  Fill(list, L({"a;b", "c d", "it's", "x,y"}));
  const QString text = QStringLiteral("'a;b';'c d';'it''s';x,y");
  // DelimitedText uses ';' and the quote "'", doubling it in "it's". CommaText always uses ',' and
  // '"', so "a;b" is left bare there while "x,y" is quoted.
  EXPECT_EQ(list.DelimitedText(), text);
  EXPECT_EQ(list.CommaText(), QStringLiteral("a;b,\"c d\",it's,\"x,y\""));
  TStringList copy;
  copy.SetDelimiter(QLatin1Char(';'));
  copy.SetQuoteChar(QLatin1Char('\''));
  copy.SetDelimitedText(text);
  EXPECT_EQ(copy.ToStringList(), list.ToStringList());
}

TEST(StringList, BlankDelimiterSplitsAtRunsOfBlanks) {
  TStringList list;
  list.SetDelimiter(QLatin1Char(' '));
  // With a blank as delimiter, a run of blanks is one break, commas stay in the items, and the
  // trailing blank adds no empty item.
  list.SetDelimitedText(QStringLiteral("1,2   \"3, 4\" 5,6 "));
  EXPECT_EQ(list.ToStringList(), L({"1,2", "3, 4", "5,6"}));
}

// --- copying ---

TEST(StringList, AssignCopiesEntriesSettingsAndSortStateWithoutReordering) {
  TStringList source;
  source.SetSorted(true);
  source.SetDuplicates(TDuplicates::dupAccept);
  source.SetDelimiter(QLatin1Char(';'));
  source.SetNameValueSeparator(QLatin1Char(':'));
  TObject object;
  source.AddObject(QStringLiteral("b"), &object);
  // Under dupAccept the later "B" goes before the equal "b", giving a, B, b.
  source.Add(QStringLiteral("B"));
  source.Add(QStringLiteral("a"));
  ASSERT_EQ(source.ToStringList(), L({"a", "B", "b"}));

  TStringList target;
  target.Add(QStringLiteral("old"));
  // Assign replaces "old" and copies the entries, objects and settings. It does not re-sort, so
  // the order stays exactly the source's.
  target.Assign(source);
  EXPECT_EQ(target.ToStringList(), L({"a", "B", "b"}));
  EXPECT_TRUE(target.Sorted());
  EXPECT_EQ(target.Duplicates(), TDuplicates::dupAccept);
  EXPECT_EQ(target.Delimiter(), QLatin1Char(';'));
  EXPECT_EQ(target.NameValueSeparator(), QLatin1Char(':'));
  EXPECT_EQ(target.Objects(2), &object);
  EXPECT_TRUE(target.Equals(source));

  // Assigning a list to itself keeps its three entries.
  target.Assign(target);
  EXPECT_EQ(target.Count(), 3);
}

TEST(StringList, AddStringsIntoASortedListAppliesItsRules) {
  TStringList target;
  target.SetSorted(true);
  target.SetDuplicates(TDuplicates::dupIgnore);
  TStringList source;
  source.AddStrings(L({"z", "a", "Z"}));
  // Each item goes through the target's rules, so "Z" counts as a duplicate of "z" without case
  // and is dropped.
  target.AddStrings(source);
  EXPECT_EQ(target.ToStringList(), L({"a", "z"}));
}

// --- owned objects ---

TEST(StringList, OwnedObjectsAreDeletedWithTheirEntries) {
  int alive = 0;
  {
    // true makes the list own its objects: rearranging keeps them alive, removing an entry deletes
    // its object, and ExtractObject hands one back to the caller.
    TStringList list(true);
    for (const char* name : {"c", "a", "b", "d"}) {
      list.AddObject(QString::fromUtf8(name), std::make_unique<Tracked>(alive));
    }
    // A null object is allowed in an owning list and counts for nothing.
    list.AddObject(QStringLiteral("none"), nullptr);
    ASSERT_EQ(alive, 4);
    list.Exchange(0, 1);
    list.Move(0, 3);
    list.Sort();
    EXPECT_EQ(alive, 4);
    list.Delete(list.IndexOf(QStringLiteral("a")));
    EXPECT_EQ(alive, 3);
    // The count stays 3 because the new object is added and b's old one deleted.
    list.SetObjects(0, std::make_unique<Tracked>(alive));  // replaces b's object
    EXPECT_EQ(alive, 3);
    // After extraction the entry keeps its string with a null object, and the object lives until
    // the caller releases it.
    std::unique_ptr<TObject> taken = list.ExtractObject(0);
    EXPECT_EQ(list.Objects(0), nullptr);
    EXPECT_EQ(alive, 3);
    taken.reset();
    EXPECT_EQ(alive, 2);
    list.Clear();
    EXPECT_EQ(alive, 0);
    // This entry is left for the list's destructor to delete.
    list.AddObject(QStringLiteral("kept"), std::make_unique<Tracked>(alive));
  }
  EXPECT_EQ(alive, 0);  // the destructor deletes what is left
}

TEST(StringList, SortedOwningListDeletesAnIgnoredDuplicate) {
  int alive = 0;
  TStringList list(true);
  list.SetSorted(true);
  list.AddObject(QStringLiteral("x"), std::make_unique<Tracked>(alive));
  TObject* first = list.Objects(0);
  // Sorted with the default duplicates setting, "X" matches "x" without case. AddObject returns
  // the existing index, deletes the refused object at once and keeps the first one.
  EXPECT_EQ(list.AddObject(QStringLiteral("X"), std::make_unique<Tracked>(alive)), 0);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(list.Objects(0), first);
}

TEST(StringList, OwningListRefusesReferencesButOthersKeepThem) {
  TStringList owning(true);
  TObject outside;
  // An owning list refuses a raw pointer and adds nothing.
  EXPECT_EQ(StringListErrorOf([&] { owning.AddObject(QStringLiteral("x"), &outside); }),
            QStringLiteral("The list owns its objects and takes them only as std::unique_ptr"));
  EXPECT_EQ(owning.Count(), 0);

  int alive = 0;
  {
    auto kept = std::make_unique<Tracked>(alive);
    TStringList references;
    references.AddObject(QStringLiteral("r"), kept.get());
    // A non-owning list cannot hand over an object it does not own, and its Clear leaves the
    // object alive.
    EXPECT_EQ(StringListErrorOf([&] { (void)references.ExtractObject(0); }),
              QStringLiteral("The list does not own the object at index 0"));
    references.Clear();
    EXPECT_EQ(alive, 1);
    // A copy from an owning list holds references only.
    TStringList owner(true);
    owner.AddObject(QStringLiteral("o"), std::make_unique<Tracked>(alive));
    // Locals die in reverse order, so owner deletes its Tracked before references goes. references
    // only holds the pointer.
    references.Assign(owner);
    EXPECT_EQ(references.Objects(0), owner.Objects(0));
  }
  EXPECT_EQ(alive, 0);
}

// --- change events ---

TEST(StringList, ChangeEventsFireAroundChangesAndOncePerOutermostUpdate) {
  TStringList list;
  std::vector<char> log;
  // OnChanging logs '[' before a change and OnChange logs ']' after it. Both receive the list as
  // sender.
  list.OnChanging = [&](TObject* aSender) {
    EXPECT_EQ(aSender, &list);
    log.push_back('[');
  };
  list.OnChange = [&](TObject*) { log.push_back(']'); };
  // Returns the events logged since the last call and clears the log.
  const auto take = [&log] {
    const std::string s(log.begin(), log.end());
    log.clear();
    return s;
  };

  list.Add(QStringLiteral("a"));
  EXPECT_EQ(take(), "[]");
  list.BeginUpdate();
  list.BeginUpdate();
  // Inside nested updates the first change fires OnChanging once. OnChange waits for the outermost
  // EndUpdate.
  list.Add(QStringLiteral("b"));
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(take(), "[");
  list.EndUpdate();
  EXPECT_EQ(take(), "]");
  // SetText and SetCommaText each report one change although they replace several entries.
  list.SetText(QStringLiteral("x\ny\nz"));
  EXPECT_EQ(take(), "[]");
  list.SetCommaText(QStringLiteral("1,2"));
  EXPECT_EQ(take(), "[]");
  list.Clear();
  EXPECT_EQ(take(), "[]");
  // Clearing an empty list changes nothing and fires nothing.
  list.Clear();
  EXPECT_EQ(take(), "");
  // A change that raises reports nothing.
  EXPECT_THROW(list.Delete(0), EStringListError);
  EXPECT_EQ(take(), "");
}

// --- bytes, encodings, files ---

namespace {

const QString kSample = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");  // Grüße €

// The byte order mark and the body that saving the single line "a" should give in one encoding.
struct EncodingCase {
  const char* name;
  TEncoding encoding;
  QByteArray bom;
  QByteArray bodyOfA;  // "a" + CR LF
};

// The UTF-16 bodies hold zero bytes, so they are built with an explicit length of 6. QByteArray's
// char* constructor would stop at the first zero. ANSI writes no mark.
const EncodingCase kEncodings[] = {
    {"UTF-8", TEncoding::UTF8, QByteArray("\xEF\xBB\xBF"), QByteArray("a\r\n")},
    {"UTF-16LE", TEncoding::Unicode, QByteArray("\xFF\xFE"), QByteArray("a\0\r\0\n\0", 6)},
    {"UTF-16BE", TEncoding::BigEndianUnicode, QByteArray("\xFE\xFF"), QByteArray("\0a\0\r\0\n", 6)},
    {"ANSI", TEncoding::ANSI, QByteArray(), QByteArray("a\r\n")},
};

}  // namespace

TEST(StringList, SaveWritesTheByteOrderMarkAndLoadDetectsIt) {
  for (const EncodingCase& c : kEncodings) {
    SCOPED_TRACE(c.name);
    TStringList list;
    list.Add(QStringLiteral("a"));
    // The mark is written by default, and SetWriteBOM(false) leaves only the body.
    EXPECT_EQ(list.SaveToBytes(c.encoding), c.bom + c.bodyOfA);
    list.SetWriteBOM(false);
    EXPECT_EQ(list.SaveToBytes(c.encoding), c.bodyOfA);
    // The mark is turned back on, so the loaded bytes carry it for detection.
    list.SetWriteBOM(true);

    Fill(list, QStringList{kSample, QStringLiteral("x")});
    const QByteArray bytes = list.SaveToBytes(c.encoding);
    TStringList loaded;
    // Without a given encoding, LoadFromBytes detects it from the mark and records it in Encoding.
    loaded.LoadFromBytes(bytes);
    EXPECT_EQ(loaded.ToStringList(), list.ToStringList());
    EXPECT_EQ(loaded.Encoding(), c.encoding);
    // Saved again without naming an encoding, the bytes come back unchanged.
    EXPECT_EQ(loaded.SaveToBytes(), bytes);
  }
}

TEST(StringList, LoadWithoutByteOrderMark) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
    TEncoding encoding;
  } cases[] = {
      {"valid UTF-8", QByteArray("caf\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"), TEncoding::UTF8},
      {"plain ASCII", QByteArray("abc"), QStringLiteral("abc"), TEncoding::UTF8},
      {"not UTF-8: ANSI", QByteArray("caf\xE9 \x80"), QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"),
       TEncoding::ANSI},
  };
  // Without a mark, bytes that are valid UTF-8 (plain ASCII included) load as UTF-8. Other bytes
  // load as ANSI.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    list.LoadFromBytes(c.bytes);
    EXPECT_EQ(list.Strings(0), c.text);
    EXPECT_EQ(list.Encoding(), c.encoding);
    // The samples end without a line break, so the trailing break is turned off for the saved
    // bytes to match them exactly.
    list.SetTrailingLineBreak(false);
    EXPECT_EQ(list.SaveToBytes(), c.bytes);  // no mark added
  }
}

TEST(StringList, LoadWithAnEncodingSkipsOnlyItsOwnMark) {
  TStringList list;
  list.LoadFromBytes(QByteArray("\xEF\xBB\xBFx"), TEncoding::UTF8);
  EXPECT_EQ(list.ToStringList(), L({"x"}));
  // Loaded as ANSI, the three mark bytes are not skipped and become three characters before the x.
  list.LoadFromBytes(QByteArray("\xEF\xBB\xBFx"), TEncoding::ANSI);
  EXPECT_EQ(list.ToStringList(), QStringList{QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBFx")});
  EXPECT_EQ(list.Encoding(), TEncoding::ANSI);
}

TEST(StringList, NewListSavesUtf8WithoutMark) {
  TStringList list;
  list.Add(QString::fromUtf8("\xC3\xA9"));
  // A new list saves UTF-8 with no mark.
  EXPECT_EQ(list.SaveToBytes(), QByteArray("\xC3\xA9\r\n"));
}

TEST(StringList, StreamFormsReadTheRestAndWriteEverything) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  // "skip" sits in front, and the list is written after it at the buffer's current position.
  buffer.write("skip");
  TStringList list;
  list.AddStrings(L({"one", "two"}));
  list.SaveToStream(buffer, TEncoding::Unicode);
  // Loading starts after "skip" and reads to the end, finding the UTF-16 mark there.
  buffer.seek(4);
  TStringList loaded;
  loaded.LoadFromStream(buffer);
  EXPECT_EQ(loaded.ToStringList(), L({"one", "two"}));
  EXPECT_EQ(loaded.Encoding(), TEncoding::Unicode);

  QBuffer closed;
  // A buffer that was never opened raises EFileStreamError.
  EXPECT_THROW(loaded.LoadFromStream(closed), EFileStreamError);
}

class StringListFile : public ::testing::Test {
protected:
  // Clears any injected write failure even when a test stops before its own reset, so it cannot
  // reach later tests.
  void TearDown() override { SetAtomicWriteFaultForTesting(nullptr); }

  // Uses EXPECT, because gtest's ASSERT needs a void function. On failure it returns an empty
  // array.
  static QByteArray ReadAll(const QString& aFileName) {
    QFile file(aFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  const QString mFolder = testenv::NewFolder(QStringLiteral("stringlist"));
};

TEST_F(StringListFile, SaveAndLoadRoundTrip) {
  const QString name = mFolder + QStringLiteral("/list.txt");
  TStringList list;
  list.AddStrings(QStringList{kSample, QStringLiteral("b=2")});
  list.SaveToFile(name, TEncoding::BigEndianUnicode);
  // The file starts with the big-endian mark, which LoadFromFile then detects.
  EXPECT_TRUE(ReadAll(name).startsWith(QByteArray("\xFE\xFF")));
  TStringList loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.ToStringList(), list.ToStringList());
  EXPECT_EQ(loaded.Values(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_F(StringListFile, MissingFileRaisesWithItsName) {
  const QString name = mFolder + QStringLiteral("/missing.txt");
  TStringList list;
  try {
    list.LoadFromFile(name);
    FAIL() << "no exception";
  } catch (const EFileStreamError& e) {
    // Only the prefix with the quoted name is checked, because a reason follows it.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(name)))
        << e.Message().toStdString();
  }
}

// Only a regular file is read (a link followed to one): a named pipe would
// hang the load until some writer came, a link to /dev/zero be read without
// end. Each is refused naming it.
TEST_F(StringListFile, OnlyARegularFileIsLoaded) {
  // Each kind in kFileKinds is created with the same two lines and loaded. A kind with a Refusal
  // text expects that text, capitalized, after the "Cannot open file" prefix. Any other kind
  // expects both lines.
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    // Slashes in the kind's name are replaced, so the file sits directly in the folder.
    const QString name = mFolder + u'/' + QString::fromLatin1(kind.Name).replace(u'/', u'_');
    ASSERT_TRUE(testenv::MakeFileOfKind(name, kind.Kind, "a=1\nb=2\n"));
    TStringList list;
    QString outcome;
    try {
      list.LoadFromFile(name);
      outcome = list.ToStringList().join(u';');
    } catch (const EFileStreamError& e) {
      outcome = e.Message();
    }
    QString expected = QStringLiteral("a=1;b=2");
    if (kind.Refusal) {
      expected = QString::fromLatin1(kind.Refusal);
      expected[0] = expected[0].toUpper();
      expected = QStringLiteral("Cannot open file \"%1\". %2").arg(name, expected);
    }
    EXPECT_EQ(outcome, expected);
  }
}

TEST_F(StringListFile, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  const QString name = mFolder + QStringLiteral("/keep.txt");
  TStringList list;
  list.Add(QStringLiteral("old"));
  list.SaveToFile(name);

  // Writes to this name are made to fail, which must leave the old file in place.
  SetAtomicWriteFaultForTesting([&name](const QString& aFileName) { return aFileName == name; });
  list.SetText(QStringLiteral("new"));
  try {
    list.SaveToFile(name);
    FAIL() << "no exception";
  } catch (const EFileStreamError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(name)));
  }
  EXPECT_EQ(ReadAll(name), QByteArray("old\r\n"));
  // Hidden is included, so a leftover dot-named temporary file would show up in the list.
  EXPECT_EQ(QDir(mFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});

  // With the failure removed, the same save succeeds and replaces the contents.
  SetAtomicWriteFaultForTesting(nullptr);
  list.SaveToFile(name);
  EXPECT_EQ(ReadAll(name), QByteArray("new\r\n"));
}

TEST_F(StringListFile, SaveOverAFolderFailsAndKeepsIt) {
  const QString name = mFolder + QStringLiteral("/folder");
  ASSERT_TRUE(QDir(mFolder).mkdir(QStringLiteral("folder")));
  TStringList list;
  list.Add(QStringLiteral("x"));
  EXPECT_THROW(list.SaveToFile(name), EFileStreamError);
  EXPECT_TRUE(QFileInfo(name).isDir());
  // The list holds files only, so the folder itself is absent and no file may have appeared beside
  // it.
  EXPECT_EQ(QDir(mFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
}
