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

INSTANTIATE_TEST_SUITE_P(Pg, QueryRunTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace workbenchtest
