#include <workbench/QuerySqlText.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(QuerySqlTextTest, SplitSqlCommandsCutsOnlyWhereAStatementEnds) {
  const struct {
    QString text;
    QStringList commands;
  } cases[] = {
      {u"SELECT 1\n"_s, {u"SELECT 1\n"_s}},
      {u"DELETE FROM t;SELECT 2\n"_s, {u"DELETE FROM t"_s, u"SELECT 2\n"_s}},
      // A trailing ";" leaves the editor's last line break as a command.
      {u"SELECT 1;\n"_s, {u"SELECT 1"_s, u"\n"_s}},
      {u"SELECT 1;"_s, {u"SELECT 1"_s}},
      {u";;"_s, {QString(), QString()}},
      // Quotes, brackets and comments protect their ";".
      {u"SELECT StreetName, 'a;b' AS x FROM streets"_s, {u"SELECT StreetName, 'a;b' AS x FROM streets"_s}},
      {u"SELECT 'it''s;' ;SELECT 2"_s, {u"SELECT 'it''s;' "_s, u"SELECT 2"_s}},
      {u"SELECT \"a;b\" FROM [c;d];x"_s, {u"SELECT \"a;b\" FROM [c;d]"_s, u"x"_s}},
      {u"SELECT 1 -- one; two\n;SELECT 2"_s, {u"SELECT 1 -- one; two\n"_s, u"SELECT 2"_s}},
      {u"SELECT /* a;\n b */ 1;SELECT 2"_s, {u"SELECT /* a;\n b */ 1"_s, u"SELECT 2"_s}},
      // The protection ends where the literal or comment ends.
      {u"SELECT '-- x';SELECT 2"_s, {u"SELECT '-- x'"_s, u"SELECT 2"_s}},
      {u"SELECT 5-3;SELECT 2"_s, {u"SELECT 5-3"_s, u"SELECT 2"_s}},
      // An unclosed literal runs to the end.
      {u"SELECT 'a;b"_s, {u"SELECT 'a;b"_s}},
      // PostgreSQL's dollar quotes, with or without a tag, hold their ";"
      // (and other quotes) up to the same tag.
      {u"select $$a;b$$;select 2"_s, {u"select $$a;b$$"_s, u"select 2"_s}},
      {u"DO $body$ BEGIN PERFORM 1; RAISE NOTICE 'x;'; END $body$;\nSELECT 1"_s,
       {u"DO $body$ BEGIN PERFORM 1; RAISE NOTICE 'x;'; END $body$"_s, u"\nSELECT 1"_s}},
      {u"SELECT $a$ $$; $b$ ; $a$;x"_s, {u"SELECT $a$ $$; $b$ ; $a$"_s, u"x"_s}},
      {u"SELECT $$ it's; -- no comment $$;x"_s, {u"SELECT $$ it's; -- no comment $$"_s, u"x"_s}},
      {u"SELECT $$a;b"_s, {u"SELECT $$a;b"_s}},
      // Only the opening tag whole closes the body: a "$" inside it (a
      // function's positional parameter, a longer or shorter tag, a tag in
      // another case) is body text, and so is the ";" after it.
      {u"CREATE FUNCTION f(int) RETURNS int AS $$ SELECT $1 + 1; $$ LANGUAGE sql; SELECT 2"_s,
       {u"CREATE FUNCTION f(int) RETURNS int AS $$ SELECT $1 + 1; $$ LANGUAGE sql"_s, u" SELECT 2"_s}},
      {u"SELECT $a$ x $ab$ y; z $a$;SELECT 2"_s, {u"SELECT $a$ x $ab$ y; z $a$"_s, u"SELECT 2"_s}},
      {u"SELECT $a$ x $a y; z $a$;SELECT 2"_s, {u"SELECT $a$ x $a y; z $a$"_s, u"SELECT 2"_s}},
      {u"SELECT $ab$ x $a$ y; z $ab$;SELECT 2"_s, {u"SELECT $ab$ x $a$ y; z $ab$"_s, u"SELECT 2"_s}},
      {u"SELECT $a$ x $A$ y; z $a$;SELECT 2"_s, {u"SELECT $a$ x $A$ y; z $a$"_s, u"SELECT 2"_s}},
      // Not dollar quotes: a positional parameter, a "$" inside a name, a
      // lone "$".
      {u"SELECT $1;SELECT $2"_s, {u"SELECT $1"_s, u"SELECT $2"_s}},
      {u"SELECT a$b$c;SELECT $"_s, {u"SELECT a$b$c"_s, u"SELECT $"_s}},
      {u"SELECT x$ ;y$"_s, {u"SELECT x$ "_s, u"y$"_s}},
      // E'...' keeps an escaped quote inside; a name ending in E does not
      // start one.
      {u"SELECT E'it\\'s;' ;x"_s, {u"SELECT E'it\\'s;' "_s, u"x"_s}},
      {u"SELECT e'\\\\';x"_s, {u"SELECT e'\\\\'"_s, u"x"_s}},
      {u"SELECT name'a\\';b'"_s, {u"SELECT name'a\\'"_s, u"b'"_s}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSqlCommands(c.text), c.commands) << c.text.toStdString();
}

TEST(QuerySqlTextTest, BlankCommandsHoldOnlyWhiteSpaceAndComments) {
  const struct {
    QString command;
    bool blank;
  } cases[] = {
      {QString(), true},
      {u" \n\t"_s, true},
      {u"\n-- done\n"_s, true},
      {u" /* end */ "_s, true},
      {u"/* a */ -- b"_s, true},
      {u"x"_s, false},
      {u"-- note\nSELECT 1"_s, false},
      {u"' '"_s, false},
      {u"/* unclosed"_s, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBlankSqlCommand(c.command), c.blank) << c.command.toStdString();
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
