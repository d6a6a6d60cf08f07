/*
 * Runs the whole binder workflow scenario on PostgreSQL, once for each configuration file.
 */
#include "BinderScenario.h"

using namespace Qt::StringLiterals;

namespace {

class BinderEndToEndPgTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BinderEndToEndPgTest, WholeWorkflowOnPostgres) {
  bindertest::TBinderDb db(bindertest::TDbKind::Postgres);
  // Without a running cluster the test fails here instead of starting the scenario.
  ASSERT_TRUE(db.Ready()) << "no PostgreSQL cluster (run through scripts/test)";
  binderapp::RunScenario(db, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Configs, BinderEndToEndPgTest, ::testing::Values("ConfigA.xml", "ConfigB.xml"));

}  // namespace
