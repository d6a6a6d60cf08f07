/*
 * Runs the spellings scenario against a PostgreSQL database, stopping the test early when no
 * cluster is ready.
 */
#include "BinderSpellingsScenario.h"

namespace {

class BinderSpellingsPgTest : public ::testing::TestWithParam<bool> {};

TEST_P(BinderSpellingsPgTest, FiguresEqualTheDatabaseForEverySpellingOnPostgres) {
  bindertest::TBinderDb db(bindertest::TDbKind::Postgres);
  ASSERT_TRUE(db.Ready()) << "no PostgreSQL cluster (run through scripts/test)";
  binderapp::RunSpellingsScenario(db, GetParam());
}

// True rewrites the crashes query to compare street names exactly; false keeps the sample config's
// case-ignoring UPPER comparison.
INSTANTIATE_TEST_SUITE_P(CrashesQuery, BinderSpellingsPgTest, ::testing::Values(false, true),
                         [](const auto& aInfo) { return aInfo.param ? "NamesExactly" : "NamesIgnoringCase"; });

}  // namespace
