#include <workbench/QuerySqlText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QuerySqlTextTest, SplitSqlCommandsCutsAtEverySemicolon) {
  const struct {
    QString text;
    QStringList commands;
  } cases[] = {
      {u"SELECT 1\n"_s, {u"SELECT 1\n"_s}},
      {u"DELETE FROM t;SELECT 2\n"_s, {u"DELETE FROM t"_s, u"SELECT 2\n"_s}},
      // A trailing ";" leaves the editor's last line break as a command.
      {u"SELECT 1;\n"_s, {u"SELECT 1"_s, u"\n"_s}},
      {u"SELECT 1;"_s, {u"SELECT 1"_s}},
      // Quotes do not protect: the plain rule users rely on.
      {u"SELECT ';'"_s, {u"SELECT '"_s, u"'"_s}},
      {u";;"_s, {QString(), QString()}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSqlCommands(c.text), c.commands) << c.text.toStdString();
}

TEST(QuerySqlTextTest, StripSqlCommentsKeepsLiteralsAndTextBeforeAComment) {
  const struct {
    QString line;
    QString stripped;
  } cases[] = {
      {u"-- all comment"_s, QString()},
      {u"x = 1 -- set x"_s, u"x = 1 "_s},
      {u"SELECT '--not' FROM t"_s, u"SELECT '--not' FROM t"_s},
      {u"SELECT 'a' -- b 'c'"_s, u"SELECT 'a' "_s},
      {u"SELECT 5-3"_s, u"SELECT 5-3"_s},
      {u"SELECT 5 - -3 --x"_s, u"SELECT 5 - -3 "_s},
  };
  for (const auto& c : cases) {
    QStringList lines{c.line};
    StripSqlComments(lines);
    EXPECT_EQ(lines.first(), c.stripped) << c.line.toStdString();
  }
}

TEST(QuerySqlTextTest, FindParametersSkipsCastsLiteralsCommentsAndNumbers) {
  const struct {
    QString sql;
    QStringList names;
  } cases[] = {
      {u"SELECT * FROM t WHERE a = :a AND b = :B_2$"_s, {u"a"_s, u"B_2$"_s}},
      {u"SELECT :x::int, '10:30', ':y' -- :z\n, :x"_s, {u"x"_s}},
      {u"SELECT ts + interval '1:30' FROM t WHERE ts > :since /* :no */"_s, {u"since"_s}},
      {u"SELECT a[1:2] FROM t"_s, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindParameters(c.sql), c.names) << c.sql.toStdString();
}

TEST(QuerySqlTextTest, StoreItemsAreValueAndType) {
  EXPECT_EQ(ParameterValueItem(u"Main;string"_s), u"Main"_s);
  EXPECT_EQ(ParameterTypeItem(u"Main;string"_s), u"string"_s);
  EXPECT_EQ(ParameterTypeItem(u"42"_s), QString());
  EXPECT_EQ(ParameterValueItem(u"\"a;b\";String"_s), u"\"a;b\""_s);
}

}  // namespace
