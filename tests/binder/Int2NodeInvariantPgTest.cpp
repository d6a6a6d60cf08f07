/*
 * Runs the shared invariant test cases against a PostgreSQL server.
 */
#include "Int2NodeInvariantCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, Int2NodeInvariantDb, ::testing::Values(TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace bindertest
