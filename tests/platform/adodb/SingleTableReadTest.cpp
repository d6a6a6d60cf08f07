// Whether a query's records each come from one row of their table decides
// how much of a row an edit must find unchanged: a query taken for a plain
// read that is a self-join writes a value the user saw into another row.
// Anything not plainly one reference to the table must answer false.

#include <platform/adodb/SingleTableRead.h>

#include <gtest/gtest.h>

namespace {

struct ReadCase {
  const char* Sql;
  bool Single;
};

TEST(SingleTableReadTest, OnlyOnePlainReferenceToTheTableIsASingleTableRead) {
  const ReadCase cases[] = {
      {"SELECT * FROM kt", true},
      {"select id, note from KT where id > 2 order by id", true},
      {"SELECT k.id, k.note FROM public.kt k WHERE k.val = :v", true},
      {"SELECT id FROM \"kt\" AS x ORDER BY 1;", true},
      {"SELECT id FROM [dbo].[kt] GROUP BY id HAVING COUNT(*) > 0", true},
      {"SELECT id, 'FROM kt a JOIN kt b' AS s FROM kt -- FROM kt\n LIMIT 5", true},
      {"SELECT id /* , (SELECT note FROM kt) */ FROM kt", true},
      {"SELECT id, E'it\\'s FROM kt' FROM kt", true},
      // A self-join, in each of its forms.
      {"SELECT a.id, b.note FROM kt a JOIN kt b ON b.id = a.id + 1", false},
      {"SELECT a.id, b.note FROM kt a, kt b WHERE b.id = a.id + 1", false},
      {"SELECT a.id, b.note FROM kt a CROSS JOIN kt b", false},
      {"SELECT id, (SELECT note FROM kt k2 WHERE k2.id = kt.id + 1) FROM kt", false},
      {"SELECT id, note FROM kt WHERE id IN (SELECT id FROM kt)", false},
      {"WITH x AS (SELECT * FROM kt) SELECT a.id, b.note FROM x a JOIN x b ON b.id = a.id + 1", false},
      {"SELECT a.id, b.note FROM kt a JOIN (SELECT id, note FROM kt) b ON b.id = a.id + 1", false},
      {"SELECT id, note FROM kt UNION ALL SELECT id, note FROM kt", false},
      {"SELECT a.id, b.note FROM kt a LEFT JOIN other b ON b.id = a.id", false},
      {"SELECT id FROM kt NATURAL JOIN other", false},
      // The table read through something else (a view, a synonym), or
      // named where the reference cannot be read.
      {"SELECT * FROM kt_view", false},
      {"SELECT * FROM ONLY kt", false},
      {"SELECT * FROM kt TABLESAMPLE SYSTEM (50)", false},
      {"TABLE kt", false},
      {"SELECT * FROM", false},
      {"", false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(IsSingleTableRead(QString::fromUtf8(c.Sql), QStringLiteral("kt")), c.Single);
  }
}

}  // namespace
