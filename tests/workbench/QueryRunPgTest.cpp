#include "QueryRunCases.h"

namespace workbenchtest {

// A role given in upper case with a non-ASCII letter: the server folds
// only A-Z, so "ÄRZTE" names the role "Ärzte".
TEST_P(QueryRunTest, TheRoleIsSetAndFoldedAsTheServerFolds) {
  const QString role = u"\u00C4rzte"_s;
  try {
    mDb.Exec(u"CREATE ROLE \""_s + role + u"\""_s);
  } catch (const std::exception&) {
    // Another run made it already.
  }
  mDb.Exec(u"GRANT \""_s + role + u"\" TO CURRENT_USER"_s);
  Configure(mDb.ConnectionString, u"\u00C4RZTE"_s);
  const QString log = Run(u"SELECT current_user"_s);
  EXPECT_TRUE(log.contains(u" Single value returned: "_s + role)) << log.toStdString();

  Configure(mDb.ConnectionString, u"no_such_role_qv"_s);
  const QString refused = Run(u"SELECT current_user"_s);
  EXPECT_TRUE(refused.contains(u"no_such_role_qv"_s)) << refused.toStdString();
  EXPECT_TRUE(mSounds.contains(mFail.FileName()));
}

// A function body and a DO block hold ";" between their dollar quotes: each
// goes to the server whole, and so does a dollar-quoted value. Only the
// opening tag whole closes a body: a positional parameter ($1), a longer
// tag ($ab$) or a tag cut short ($a) inside it is body text.
TEST_P(QueryRunTest, DollarQuotedBodiesAreNeverCutAtTheirSemicolons) {
  const QString function = T(u"dollar_fn"_s);
  const QString plusOne = T(u"plus_one"_s);
  const QString log = Run(u"CREATE FUNCTION "_s + function +
                          u"() RETURNS text LANGUAGE plpgsql AS $body$\n"
                          u"DECLARE v text := 'x;y';\nBEGIN\n  RETURN v || $$;$$;\nEND\n$body$;\n"
                          u"DO $$ BEGIN PERFORM 1; PERFORM 2; END $$;\n"
                          u"CREATE FUNCTION "_s + plusOne +
                          u"(int) RETURNS int AS $$ SELECT $1 + 1; $$ LANGUAGE sql;\n"
                          u"SELECT "_s + function + u"() || $tag$a;b$tag$ || "_s + plusOne +
                          u"(1) || $a$;$ab$;$a;$a$"_s);
  EXPECT_FALSE(log.contains(u"Exception"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u"Starting Query 4 of 4"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u" Single value returned: x;y;a;b2;$ab$;$a;"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u"Committed transaction"_s)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pg, QueryRunTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace workbenchtest
