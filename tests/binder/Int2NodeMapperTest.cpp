/*
 * Runs the shared engine test cases against an SQLite database.
 */
#include "Int2NodeMapperCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(SQLite, Int2NodeMapperDb, ::testing::Values(TDbKind::Sqlite), odbctest::DbKindName);

}  // namespace bindertest
