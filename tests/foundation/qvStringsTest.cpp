#include <foundation/qvStrings.h>

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/StringList.h>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include <tests/support/QtPrinters.h>

namespace {

QString U(const char* aText) { return QString::fromUtf8(aText); }

TEST(qvStrings, FileNameComponents) {
  struct Case {
    const char* fileName;
    const char* ext;
    const char* name;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"C:\\dir\\file.txt", "txt", "file", "C:\\dir"},
      {"/home/u/archive.tar.gz", "gz", "archive.tar", "/home/u"},
      {"noext", "", "noext", ""},
      {"dir.d/noext", "", "noext", "dir.d"},
      {".hidden", "hidden", "", ""},
      {"a/b/", "", "", "a/b"},
      {"trailingdot.", "", "trailingdot", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    EXPECT_EQ(qvExtractFileExt(U(c.fileName)), U(c.ext));
    EXPECT_EQ(qvExtractName(U(c.fileName)), U(c.name));
    EXPECT_EQ(qvExtractFilePath(U(c.fileName)), U(c.path));
  }
}

TEST(qvStrings, GetParameterTakesOneTokenAtATime) {
  struct Case {
    const char* text;
    const char* delimiters;
    QChar quote;
    const char* token;
    const char* rest;
  };
  const std::vector<Case> cases = {
      {"abc, def", ",", u'"', "abc", " def"},  // the rest keeps its blank
      {" def", ",", u'"', "def", ""},
      {"\"a,b\",c", ",", u'"', "\"a,b\"", "c"},  // quoted comma stays, quotes too
      {"a,\"b,c\"", ",", u'"', "a", "\"b,c\""},   // quote after the delimiter: plain split
      {"\"b, c\" ,d", ",", u'"', "\"b, c\"", "d"},
      {"\"a,b", ",", u'"', "\"a,b", ""},          // unclosed quote runs to the end
      {"\"a,b\",c", ",", QChar(), "\"a", "b\",c"},
      {",x", ",", u'"', "", "x"},
      {"  solo  ", ",", u'"', "solo", ""},
      {"a;b,c", ",;", u'"', "a", "b,c"},
      {"", ",", u'"', "", ""},
      {"\ta\t,b", ",", u'"', "a", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text = U(c.text);
    QString token = U("stale");
    GetParameter(text, U(c.delimiters), token, c.quote);
    EXPECT_EQ(token, U(c.token));
    EXPECT_EQ(text, U(c.rest));
  }
}

TEST(qvStrings, SafeGetnParameterCountsFromOne) {
  const QString text = U("x;\"y;z\";w");
  struct Case {
    int index;
    const char* token;
  };
  for (const Case& c : std::vector<Case>{{1, "x"}, {2, "\"y;z\""}, {3, "w"}, {4, ""}, {0, ""}, {-1, ""}}) {
    EXPECT_EQ(SafeGetnParameter(text, U(";"), c.index, u'"'), U(c.token)) << c.index;
  }
  EXPECT_EQ(SafeGetnParameter(U("a, b"), U(","), 3, u'"'), U(""));
  EXPECT_EQ(text, U("x;\"y;z\";w"));
}

TEST(qvStrings, WordsAndPositions) {
  EXPECT_EQ(PosAny(U(",;"), U("ab;c,d")), 3);
  EXPECT_EQ(PosAny(U(""), U("abc")), 0);
  EXPECT_EQ(PosAny(U("xyz"), U("")), 0);

  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  };
  const std::vector<Case> cases = {
      {"\t hello \t world  again ", "hello", "world  again"},
      {"single", "single", ""},
      {"  \t ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString text = U(c.text);
    QString word;
    ExtractFirstWord(text, word);
    EXPECT_EQ(word, U(c.word));
    EXPECT_EQ(text, U(c.rest));
    EXPECT_EQ(FirstWord(U(c.text)), U(c.word));
  }
}

TEST(qvStrings, CharacterSets) {
  EXPECT_TRUE(qvCharInSet(u'a', U("abc")));
  EXPECT_FALSE(qvCharInSet(u'd', U("abc")));
  EXPECT_FALSE(qvCharInSet(QChar(), U("abc")));
  EXPECT_FALSE(qvCharInSet(u'a', U("")));
  EXPECT_TRUE(qvCharInSet(U("b"), U("abc")));
  EXPECT_FALSE(qvCharInSet(U(""), U("abc")));

  EXPECT_EQ(StripAllOfSet(U("a-b_c"), U("-_")), U("abc"));
  EXPECT_EQ(KeepOnlyOfSet(U("a1b2"), U("0123456789")), U("12"));
  EXPECT_EQ(ReplaceAllInSet(U("a-b_c"), U("-_"), U("<>")), U("a<>b<>c"));
  EXPECT_EQ(ReplaceAllInSet(U("a-b"), U("-"), U("")), U("ab"));
  EXPECT_EQ(ReplaceAllNOTOfSet(U("a-b"), U("ab"), U("_")), U("a_b"));
  EXPECT_EQ(ReplaceAllNOTOfSet(U("äb"), U("ab"), U("")), U("b"));
}

TEST(qvStrings, CaseRules) {
  EXPECT_EQ(ReplaceInString(U("Main ST st"), U("st"), U("Street")), U("Main Street Street"));
  EXPECT_EQ(ReplaceInString(U("abc"), U(""), U("x")), U("abc"));

  EXPECT_EQ(UpperCaseOutsideQuotes(U("select \"Name\" from t where ä")), U("SELECT \"Name\" FROM T WHERE ä"));
  EXPECT_EQ(UpperCaseOutsideQuotes(U("a \"b\" c \"d")), U("A \"b\" C \"d"));

  struct Case {
    const char* text;
    const char* camel;
  };
  const std::vector<Case> cases = {
      {"HELLO WORLD", "Hello World"},
      {"o'neil-smith jr.(iii)", "O'Neil-Smith Jr.(Iii)"},
      {"first_name,last", "First_Name,Last"},
      {"x\"y", "X\"Y"},
      {"a1b 2c", "A1b 2c"},
      {"ÉCOLE DE", "École De"},  // only ASCII letters change case
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ToCamelCase(U(c.text)), U(c.camel));
  }
}

TEST(qvStrings, QuotingFillingAndComparing) {
  EXPECT_EQ(DoubleQuotedStr(U("say \"hi\"")), U("\"say \"\"hi\"\"\""));
  EXPECT_EQ(DoubleQuotedStr(U("")), U("\"\""));
  EXPECT_EQ(AsChar(U("xyz")), QChar(u'x'));
  EXPECT_EQ(AsChar(U("")), QChar(0));
  EXPECT_EQ(RepeatChar(3, u'-'), U("---"));
  EXPECT_EQ(RepeatChar(0, u'-'), U(""));
  EXPECT_EQ(RepeatChar(-2, u'-'), U(""));
  EXPECT_EQ(PadLeft(U("7"), 3, u'0'), U("007"));
  EXPECT_EQ(PadLeft(U("1234"), 3, u'0'), U("1234"));
  EXPECT_EQ(PadRight(U("ab"), 4, u'.'), U("ab.."));
  EXPECT_EQ(PadRight(U("abc"), -1, u'.'), U("abc"));

  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  for (const Case& c : std::vector<Case>{{"a", "b", -1}, {"b", "a", 1}, {"a", "a", 0}, {"B", "a", -1},
                                         {"abc", "ab", 1}, {"", "", 0}, {"ä", "z", 1}}) {
    EXPECT_EQ(StrCompare(U(c.a), U(c.b)), c.order) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(NotImplementedText(U("anything")), U("not implemented"));
  EXPECT_EQ(NotImplementedText(), U("not implemented"));
}

class BoolWords : public ::testing::Test {
protected:
  void SetUp() override {
    mTrue = TrueBoolStrs();
    mFalse = FalseBoolStrs();
  }
  void TearDown() override { SetBoolStrs(mTrue, mFalse); }

private:
  QStringList mTrue, mFalse;
};

TEST_F(BoolWords, InitializationInstallsEightWords) {
  qvStringsInitialization();
  EXPECT_EQ(BoolStrsText(), U("True,Yes,T,Y,False,No,F,N"));
  EXPECT_TRUE(StrToBool(U("yes")));
  EXPECT_TRUE(StrToBool(U("t")));
  EXPECT_FALSE(StrToBool(U("n")));
  EXPECT_FALSE(StrToBool(U("FALSE")));
  EXPECT_EQ(BoolToStr(true, true), U("True"));
  EXPECT_EQ(BoolToStr(false, true), U("False"));
  EXPECT_THROW(StrToBool(U("ja")), EConvertError);
}

TEST_F(BoolWords, BoolStrsTextQuotesLikeAStringList) {
  SetBoolStrs({U("Of course")}, {U("No")});
  EXPECT_EQ(BoolStrsText(), U("\"Of course\",No"));
}

// A list made from comma text, as callers keep their suffix lists.
std::unique_ptr<TStringList> ListOf(const char* aCommaText) {
  auto list = std::make_unique<TStringList>();
  list->SetCommaText(U(aCommaText));
  return list;
}

TEST(qvStrings, TrimSuffixesCutsEachSuffixOnceInOrder) {
  struct Case {
    const char* suffixes;
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"ST,Ave,Rd", "  Main St  ", "Main"},
      {"st,ave", "Oak Ave St", "Oak"},
      {"ave,st", "Oak Ave St", "Oak Ave"},  // "ave" was tried before "st" was cut
      {"st", "Forest", "Forest"},           // a suffix needs a blank before it
      {"st", "St", "St"},
      {"st", "Main St St", "Main St"},      // each suffix once
      {"\"N W\",st", "Main Rd N W", "Main Rd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.suffixes) + " | " + c.text);
    auto suffixes = ListOf(c.suffixes);
    EXPECT_EQ(TrimSuffixes(U(c.text), *suffixes, nullptr), U(c.expected));
  }
  auto suffixes = ListOf("ST,Ave");
  TrimSuffixes(U("x"), *suffixes, nullptr);
  EXPECT_EQ(suffixes->CommaText(), U("st,ave"));  // the caller's list is lower-cased
}

TEST(qvStrings, TrimPrefixesCutsEachPrefixOnceInOrder) {
  struct Case {
    const char* prefixes;
    const char* text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"The,Old", "The Old Mill", "Mill"},
      {"old,the", "The Old Mill", "Old Mill"},
      {"the", "Theater", "Theater"},
      {"the", " the  end ", "end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefixes) + " | " + c.text);
    auto prefixes = ListOf(c.prefixes);
    EXPECT_EQ(TrimPrefixes(U(c.text), *prefixes, nullptr), U(c.expected));
  }
}

TEST(qvStrings, TrimSuffixesCache) {
  auto suffixes = ListOf("ST,Rd");
  QHash<QString, QString> cache;
  cache.insert(U("Main St"), U("Cached"));
  // A cached value wins and the suffix list is not touched.
  EXPECT_EQ(TrimSuffixes(U(" Main St "), *suffixes, &cache), U("Cached"));
  EXPECT_EQ(suffixes->CommaText(), U("ST,Rd"));
  // A new text is computed and remembered under its trimmed form.
  EXPECT_EQ(TrimSuffixes(U("Elm Rd "), *suffixes, &cache), U("Elm"));
  EXPECT_EQ(cache.value(U("Elm Rd")), U("Elm"));
  // A text holding "=" is its own key: it neither hits nor spoils another.
  EXPECT_EQ(TrimSuffixes(U("A=B ST"), *suffixes, &cache), U("A=B"));
  EXPECT_EQ(cache.value(U("A=B ST")), U("A=B"));
  EXPECT_FALSE(cache.contains(U("A")));
  EXPECT_EQ(TrimSuffixes(U("A"), *suffixes, &cache), U("A"));
  EXPECT_EQ(TrimSuffixes(U("A=B ST"), *suffixes, &cache), U("A=B"));
  // Keys are exact: another case is another entry.
  EXPECT_EQ(TrimSuffixes(U("elm rd"), *suffixes, &cache), U("elm"));
  EXPECT_EQ(cache.value(U("Elm Rd")), U("Elm"));
  // An empty result is kept too.
  EXPECT_EQ(TrimSuffixes(U("   "), *suffixes, &cache), U(""));
  EXPECT_TRUE(cache.contains(U("")));

  auto prefixes = ListOf("the");
  QHash<QString, QString> prefixCache;
  EXPECT_EQ(TrimPrefixes(U("The Mall"), *prefixes, &prefixCache), U("Mall"));
  EXPECT_EQ(prefixCache.value(U("The Mall")), U("Mall"));
  EXPECT_EQ(TrimPrefixes(U("The X=Y"), *prefixes, &prefixCache), U("X=Y"));
}

}  // namespace
