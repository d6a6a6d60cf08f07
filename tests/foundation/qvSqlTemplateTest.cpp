#include <foundation/qvSqlTemplate.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using A = TqvSqlArg;

struct Case {
  const char* name;
  QString sql;
  std::vector<TqvSqlArg> args;
  QString text;          // expected text when position is 0
  int used = 0;          // expected ArgsUsed
  qsizetype position = 0;  // expected error position, 0 for success
  bool backslashes = false;
};

const QString kCrashes = QStringLiteral(
    "SELECT * FROM Crashes WHERE %s AND ((Primary='%s' AND Cross='%s') OR "
    "(Primary='%s' AND Cross='%s'))");

std::vector<Case> Cases() {
  return {
      {"crashes query with quotes in street names", kCrashes,
       {A::Fragment("NodeId IS NULL"), A::Value("O'NEIL ST"), A::Value("C-O'1"),
        A::Value("C-O'1"), A::Value("O'NEIL ST")},
       "SELECT * FROM Crashes WHERE NodeId IS NULL AND ((Primary='O''NEIL ST' AND Cross='C-O''1') "
       "OR (Primary='C-O''1' AND Cross='O''NEIL ST'))",
       5},
      {"LIKE with a percent after the value", "WHERE Name LIKE '%s%%'", {A::Value("MAIN")},
       "WHERE Name LIKE 'MAIN%'", 1},
      {"index place used twice", "SELECT '%0:s', '%0:s', %d", {A::Value("x'y"), A::Integer(7)},
       "SELECT 'x''y', 'x''y', 7", 2},
      {"width and precision cut the raw text before quoting", "'%-6.3s|%5s'",
       {A::Value("O'NEIL"), A::Value("a'b")}, "'O''N   |  a''b'", 2},
      {"integers as Format renders them", "%d %5d %.3d %u", {A::Integer(-42), A::Integer(7),
       A::Integer(5), A::Integer(12)}, "-42     7 005 12", 4},
      {"star width from an Integer", "'%*s'", {A::Integer(4), A::Value("ab")}, "'  ab'", 2},
      {"doubled quote inside a literal stays inside", "'it''s %s'", {A::Value("ok")},
       "'it''s ok'", 1},
      {"fragment quotes count for the literal state", "%s%s'", {A::Fragment("x = '"),
       A::Value("v")}, "x = 'v'", 2},
      {"extra arguments are ignored and not counted", "%d", {A::Integer(1), A::Integer(2),
       A::Value("x")}, "1", 1},
      {"backslash kept as text by default", "'%s'", {A::Value("a\\'b")}, "'a\\''b'", 1},
      {"backslash doubled with backslash escapes", "'%s'", {A::Value("a\\'b")}, "'a\\\\''b'", 1,
       0, true},
      {"escaped quote in the template keeps the literal open", "'\\' %s'", {A::Value("v")},
       "'\\' v'", 1, 0, true},

      {"integer at a text place", "WHERE Id = %s", {A::Integer(5)}, {}, 0, 12},
      {"value at an integer place", "WHERE Id = %d", {A::Value("5")}, {}, 0, 12},
      {"fragment at an integer place", "WHERE Id = %u", {A::Fragment("5")}, {}, 0, 12},
      {"value outside quotes", "WHERE Name = %s", {A::Value("1 OR 1=1")}, {}, 0, 14},
      {"fragment with one quote fails at the next value", "%s AND Name = '%s'",
       {A::Fragment("Cond = 'x"), A::Value("v")}, {}, 0, 16},
      {"fragment with one quote and no value leaves the literal open", "SELECT 1 WHERE %s",
       {A::Fragment("Cond = 'x")}, {}, 0, 16},
      {"template literal left open", "SELECT 'abc", {}, {}, 0, 8},
      {"too few arguments", "'%s' '%s'", {A::Value("a")}, {}, 0, 7},
      {"NUL in a value", "'%s'", {A::Value(QString("a") + QChar(u'\0') + "b")}, {}, 0, 2},
      {"NUL in a fragment", "%s", {A::Fragment(QString("a") + QChar(u'\0'))}, {}, 0, 1},
      {"other specifiers raise", "SELECT %f", {A::Integer(1)}, {}, 0, 8},
      {"hex is not part of the grammar", "SELECT %x", {A::Integer(1)}, {}, 0, 8},
      {"specifier cut short", "SELECT %5", {A::Integer(1)}, {}, 0, 8},
      {"star width from a value", "'%*s'", {A::Value("4"), A::Value("ab")}, {}, 0, 2},
      {"backslash escapes hide the closing quote", "'abc\\' %s", {A::Value("v")}, {}, 0, 1,
       true},
  };
}

TEST(qvSqlTemplateTest, RendersOrRefusesEachCase) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    TqvSqlTemplateOptions options;
    options.BackslashEscapes = c.backslashes;
    if (c.position == 0) {
      const TqvSqlTemplateResult result = RenderSqlTemplate(c.sql, c.args, options);
      EXPECT_EQ(result.Text, c.text);
      EXPECT_EQ(result.ArgsUsed, c.used);
      continue;
    }
    try {
      const TqvSqlTemplateResult result = RenderSqlTemplate(c.sql, c.args, options);
      ADD_FAILURE() << "rendered " << result.Text.toStdString();
    } catch (const EqvSqlTemplate& e) {
      EXPECT_EQ(e.Position(), c.position) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains(QStringLiteral("position %1").arg(c.position)))
          << e.Message().toStdString();
    }
  }
}

// With ValuesAsParameters only a Value that is a whole literal of the
// template becomes a marker; every other place renders as without it, so
// the text and its parameters always mean what the quoted text meant.
TEST(qvSqlTemplateTest, WholeLiteralValuesBecomeParameters) {
  struct ParamCase {
    const char* name;
    QString sql;
    std::vector<TqvSqlArg> args;
    QString text;
    QStringList parameters;
  };
  const std::vector<ParamCase> cases = {
      {"crashes query", kCrashes,
       {A::Fragment("NodeId IS NULL"), A::Value("O'NEIL ST"), A::Value("C-O'1"), A::Value("C-O'1"),
        A::Value("O'NEIL ST")},
       "SELECT * FROM Crashes WHERE NodeId IS NULL AND ((Primary=? AND Cross=?) OR (Primary=? AND Cross=?))",
       {"O'NEIL ST", "C-O'1", "C-O'1", "O'NEIL ST"}},
      {"integers stay text", "UPDATE c SET n = %d WHERE id = '%s'", {A::Integer(7), A::Value("K-1")},
       "UPDATE c SET n = 7 WHERE id = ?", {"K-1"}},
      {"LIKE pattern stays a literal", "WHERE Name LIKE '%s%%'", {A::Value("MAIN")}, "WHERE Name LIKE 'MAIN%'", {}},
      {"text before the value", "'x%s'", {A::Value("a'b")}, "'xa''b'", {}},
      {"doubled quote after the value continues the literal", "'%s''s'", {A::Value("it")}, "'it''s'", {}},
      {"width keeps the literal", "'%5s'", {A::Value("ab")}, "'   ab'", {}},
      {"quote opened by a fragment", "%s%s'", {A::Fragment("x = '"), A::Value("v")}, "x = 'v'", {}},
      {"index place used twice", "'%0:s' = '%0:s'", {A::Value("v")}, "? = ?", {"v", "v"}},
      {"value at the end of two literals", "'%s' || '%s'", {A::Value(""), A::Value("b")}, "? || ?", {"", "b"}},
  };
  for (const ParamCase& c : cases) {
    SCOPED_TRACE(c.name);
    TqvSqlTemplateOptions options;
    options.ValuesAsParameters = true;
    const TqvSqlTemplateResult result = RenderSqlTemplate(c.sql, c.args, options);
    EXPECT_EQ(result.Text, c.text);
    EXPECT_EQ(result.Parameters, c.parameters);
    // Without the option nothing becomes a parameter.
    EXPECT_TRUE(RenderSqlTemplate(c.sql, c.args).Parameters.isEmpty());
  }
}

TEST(qvSqlTemplateTest, EscapeDoublesQuotesAndOptionallyBackslashes) {
  EXPECT_EQ(SQLEscapeQuotes("''a'"), "''''a''");
  EXPECT_EQ(SQLEscapeQuotes("a\\b"), "a\\b");
  EXPECT_EQ(SQLEscapeQuotes("a\\b'", true), "a\\\\b''");
}

}  // namespace
