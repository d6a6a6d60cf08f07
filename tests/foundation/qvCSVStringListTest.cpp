#include <foundation/qvCSVStringList.h>

#include <platform/rtl/Exception.h>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

namespace {

QStringList L(std::initializer_list<const char*> aItems) {
  QStringList result;
  for (const char* item : aItems) {
    result.append(QString::fromUtf8(item));
  }
  return result;
}

}  // namespace

TEST(qvCSVStringList, WritingCSVTextKeepsBlanksInsideItems) {
  const struct {
    const char* text;
    QStringList items;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a b,c", L({"a b", "c"})},
      {"  lead,x", L({"lead", "x"})},
      {"trail ,x", L({"trail ", "x"})},
      {"a, b", L({"a", "b"})},  // blanks after a delimiter are skipped
      {"a,,b", L({"a", "", "b"})},
      {"a,", L({"a", ""})},
      {",", L({"", ""})},
      {"a, ", L({"a"})},  // the final empty item only for a delimiter at the very end
      {"\"x, y\",z", L({"x, y", "z"})},
      {"\"q\"\"uote\"", L({"q\"uote"})},
      {"\"q\" ,z", L({"q", "z"})},
      {"\"open, to the end", L({"open, to the end"})},
      {"a\tb,c", L({"a", "b", "c"})},  // a control character ends an unquoted item
      {"a\r\nb", L({"a", "b"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TqvCSVStringList list;
    list.Add(QStringLiteral("previous"));
    list.SetCSVText(QString::fromUtf8(c.text));
    EXPECT_EQ(list.ToStringList(), c.items);
  }
}

TEST(qvCSVStringList, ReadingQuotesWhatNeedsItAndRoundTrips) {
  TqvCSVStringList list;
  list.AddStrings(L({"a b", "plain", "", "say \"hi\"", "x,y"}));
  EXPECT_EQ(list.CSVText(), QStringLiteral("\"a b\",plain,,\"say \"\"hi\"\"\",\"x,y\""));
  TqvCSVStringList copy;
  copy.SetCSVText(list.CSVText());
  EXPECT_EQ(copy.ToStringList(), list.ToStringList());
}

TEST(qvCSVStringList, UsesTheListsDelimiterAndQuote) {
  TqvCSVStringList list;
  list.SetDelimiter(QLatin1Char(';'));
  list.SetQuoteChar(QLatin1Char('\''));
  list.SetCSVText(QStringLiteral("a b;'c;d';x,y"));
  EXPECT_EQ(list.ToStringList(), L({"a b", "c;d", "x,y"}));
  EXPECT_EQ(list.CSVText(), QStringLiteral("'a b';'c;d';x,y"));
}

TEST(qvCSVStringList, ReplaceItemNamesIsCaseSensitiveAndCounts) {
  TqvCSVStringList list;
  list.AddStrings(L({"a", "A", "b", "a"}));
  EXPECT_EQ(list.ReplaceItemNames(QStringLiteral("a"), QStringLiteral("x")), 2);
  EXPECT_EQ(list.ToStringList(), L({"x", "A", "b", "x"}));
  EXPECT_EQ(list.ReplaceItemNames(QStringLiteral("missing"), QStringLiteral("y")), 0);
}
