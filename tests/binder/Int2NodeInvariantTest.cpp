/*
 * Runs the shared invariant test cases against an SQLite database.
 */
#include "Int2NodeInvariantCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(SQLite, Int2NodeInvariantDb, ::testing::Values(TDbKind::Sqlite), odbctest::DbKindName);

}  // namespace bindertest
