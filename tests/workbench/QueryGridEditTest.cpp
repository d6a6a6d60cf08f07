/*
 * Runs the shared grid-edit cases from QueryGridEditCases.h on SQLite.
 */
#include "QueryGridEditCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Sqlite, QueryGridEditTest, ::testing::Values(odbctest::TDbKind::Sqlite),
                         odbctest::DbKindName);

}  // namespace workbenchtest
