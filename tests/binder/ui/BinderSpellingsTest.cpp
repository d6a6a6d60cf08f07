/*
 * Runs the spellings scenario against an SQLite database, whose UPPER folds ASCII letters only.
 */
#include "BinderSpellingsScenario.h"

namespace {

class BinderSpellingsTest : public ::testing::TestWithParam<bool> {};

TEST_P(BinderSpellingsTest, FiguresEqualTheDatabaseForEverySpellingOnSqlite) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::RunSpellingsScenario(db, GetParam());
}

// True runs with exact name comparison, false with the config's case-ignoring one; the lambda
// names each run.
INSTANTIATE_TEST_SUITE_P(CrashesQuery, BinderSpellingsTest, ::testing::Values(false, true),
                         [](const auto& aInfo) { return aInfo.param ? "NamesExactly" : "NamesIgnoringCase"; });

}  // namespace
