// A colon that is taken for a parameter where it is not one shifts every
// bound value by one place, so the parser is pinned on the SQL that holds
// colons for other reasons: casts, literals, comments, bodies, slices,
// bracketed names.

#include <platform/adodb/ParamBinding.h>
#include <platform/adodb/Parameters.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

// One parse case: the SQL given, the text expected once every parameter has become "?", and the
// parameter names in the order of those question marks.
struct ParseCase {
  const char* Name;
  const char16_t* Sql;
  const char16_t* Odbc;
  QStringList Placeholders;
};

TEST(ParametersTest, FindsParametersOnlyWhereTheyAre) {
  // Traced: in "cast", ":v::integer" yields parameter v and keeps "::integer" as a cast, while
  // "x::text" has none; in "slices with parameters", ":lo" and ":i" are parameters but ":2" is
  // not; in "bracketed names", "]]" stays inside the bracketed name, so "[a]]:b]" holds no
  // parameter.
  const ParseCase cases[] = {
      {"plain", u"SELECT * FROM t WHERE a = :a AND b=:B_2", u"SELECT * FROM t WHERE a = ? AND b=?", {"a", "B_2"}},
      {"cast", u"SELECT :v::integer + x::text FROM t", u"SELECT ?::integer + x::text FROM t", {"v"}},
      {"literals", u"SELECT ':a', 'it''s :b', \"c:d\" FROM t WHERE e = :e", u"SELECT ':a', 'it''s :b', \"c:d\" FROM t WHERE e = ?", {"e"}},
      {"escape string", u"SELECT E'x\\':y', :z", u"SELECT E'x\\':y', ?", {"z"}},
      {"comments", u"SELECT 1 -- :a\nFROM t /* :b */ WHERE c = :c", u"SELECT 1 -- :a\nFROM t /* :b */ WHERE c = ?", {"c"}},
      {"dollar bodies", u"DO $$ BEGIN x := :a; END $$; SELECT $f$ :b $f$, :c", u"DO $$ BEGIN x := :a; END $$; SELECT $f$ :b $f$, ?", {"c"}},
      {"array slice and time", u"SELECT a[1:2], '12:30' FROM t", u"SELECT a[1:2], '12:30' FROM t", {}},
      {"bracketed names", u"SELECT [Time:Start], t.[a]]:b], [c] FROM [x:y] WHERE d = :d AND e = :e",
       u"SELECT [Time:Start], t.[a]]:b], [c] FROM [x:y] WHERE d = ? AND e = ?", {"d", "e"}},
      {"slices with parameters", u"SELECT a[:lo:2], (f(x))[1:2], b[1][:i] WHERE c = :c",
       u"SELECT a[?:2], (f(x))[1:2], b[1][?] WHERE c = ?", {"lo", "i", "c"}},
      {"bracket left open", u"SELECT [a:b", u"SELECT [a:b", {}},
      {"dollar inside a name", u"SELECT * FROM Sheet1$ WHERE a = :p$1", u"SELECT * FROM Sheet1$ WHERE a = ?", {"p$1"}},
      {"repeated", u"SELECT :a + :A + :b", u"SELECT ? + ? + ?", {"a", "A", "b"}},
      {"quote left open", u"SELECT ':a", u"SELECT ':a", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TParsedSql parsed = ParseSqlParameters(QString::fromUtf16(c.Sql));
    EXPECT_EQ(parsed.OdbcText, QString::fromUtf16(c.Odbc));
    EXPECT_EQ(parsed.Placeholders, c.Placeholders);
  }
  // Names, unlike Placeholders, holds each name once in its first spelling: ":a", ":A" and ":b"
  // give three placeholders but only the names "a" and "b".
  EXPECT_EQ(ParseSqlParameters(QStringLiteral("SELECT :a + :A + :b")).Names, (QStringList{"a", "b"}));
}

// A decimal parameter given a double goes as plain digits: an exponent
// ("1E-5") is no decimal number to the server.
TEST(ParametersTest, DecimalsFromDoublesAreWrittenAsPlainDigits) {
  // Infinity and NaN have no digit text, so they expect the empty string.
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {1e-5, "0.00001"},
      {0.5, "0.5"},
      {123456789012345.67, "123456789012345.67"},
      {-0.0, "-0"},
      {1e15, "1000000000000000"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5e-10, "-0.00000000025"},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(odbc::DecimalText(c.Value), QString::fromLatin1(c.Text));
  }
  // Traced for 1e-5: "0.00001" holds six digits, five of them after the point, which gives Size 6
  // and Digits 5 for the SQL_NUMERIC binding.
  TParameter parameter(QStringLiteral("v"), ftFMTBcd, 1e-5);
  const odbc::TParamBinding binding = odbc::BindingOf(parameter);
  EXPECT_EQ(binding.SqlType, SQL_NUMERIC);
  EXPECT_EQ(binding.Size, 6u);
  EXPECT_EQ(binding.Digits, 5);
  // The bound bytes are the decimal text in UTF-16, two bytes per character, hence the halved
  // size.
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(binding.Bytes.data()),
                               static_cast<qsizetype>(binding.Bytes.size() / 2)),
            QStringLiteral("0.00001"));
  // A value that has no decimal text makes BindingOf throw EADOError.
  parameter.SetValue(std::numeric_limits<double>::infinity());
  EXPECT_THROW(odbc::BindingOf(parameter), EADOError);
}

TEST(ParametersTest, RefreshKeepsTheValuesOfNamesThatStay) {
  TParameters parameters;
  parameters.Refresh({QStringLiteral("a"), QStringLiteral("b")});
  // ParamByName("A") finds "a", so the lookup ignores case.
  parameters.ParamByName(QStringLiteral("A")).SetValue(5);
  parameters.ParamByName(QStringLiteral("b")).SetDataType(ftDate);
  // The second Refresh takes the order of the new list: "c" comes new with no value, "a" keeps its
  // 5, and "b" leaves along with the date type set on it.
  parameters.Refresh({QStringLiteral("c"), QStringLiteral("a")});
  ASSERT_EQ(parameters.Count(), 2);
  EXPECT_EQ(parameters[0].Name(), QStringLiteral("c"));
  EXPECT_FALSE(parameters[0].Value().isValid());
  EXPECT_EQ(parameters[1].Value().toInt(), 5);
  // A name gone after Refresh gives null from FindParam but an EADOError from ParamByName.
  EXPECT_EQ(parameters.FindParam(QStringLiteral("b")), nullptr);
  EXPECT_THROW(parameters.ParamByName(QStringLiteral("b")), EADOError);
}

}  // namespace
