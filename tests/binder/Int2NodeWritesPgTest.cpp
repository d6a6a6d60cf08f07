#include "Int2NodeWritesCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, Int2NodeWritesDb, ::testing::Values(TDbKind::Postgres), odbctest::DbKindName);

}  // namespace bindertest
