/*
 * Runs the no-window query-run cases against a PostgreSQL scratch schema.
 */
#include "QueryRunNoViewCases.h"

namespace queryruntest {

INSTANTIATE_TEST_SUITE_P(Pg, QueryRunNoViewTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace queryruntest
