/*
 * Instantiates the QueryRunTest cases on an SQLite scratch database.
 */
#include "QueryRunCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Sqlite, QueryRunTest, ::testing::Values(odbctest::TDbKind::Sqlite),
                         odbctest::DbKindName);

}  // namespace workbenchtest
