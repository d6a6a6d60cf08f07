/*
 * Runs the same shared Int2NodeSpellingsDb cases once, against SQLite only.
 */
#include "Int2NodeSpellingsCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(SQLite, Int2NodeSpellingsDb, ::testing::Values(TDbKind::Sqlite), odbctest::DbKindName);

}  // namespace bindertest
