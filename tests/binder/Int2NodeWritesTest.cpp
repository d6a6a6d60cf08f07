/*
 * Runs the shared Int2NodeWritesDb cases on SQLite, each instance named by its database kind.
 */
#include "Int2NodeWritesCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(SQLite, Int2NodeWritesDb, ::testing::Values(TDbKind::Sqlite), odbctest::DbKindName);

}  // namespace bindertest
