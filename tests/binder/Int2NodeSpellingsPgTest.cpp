/*
 * Runs the shared Int2NodeSpellingsDb cases once, against PostgreSQL only.
 */
#include "Int2NodeSpellingsCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, Int2NodeSpellingsDb, ::testing::Values(TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace bindertest
