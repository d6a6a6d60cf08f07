/*
 * Runs the shared table-selection cases once, against an SQLite scratch database.
 */
#include "TableSelectionCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Sqlite, TableSelectionTest, ::testing::Values(odbctest::TDbKind::Sqlite),
                         odbctest::DbKindName);

}  // namespace workbenchtest
