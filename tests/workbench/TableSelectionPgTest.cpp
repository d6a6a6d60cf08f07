/*
 * Runs the shared table-selection cases once, against a PostgreSQL scratch database.
 */
#include "TableSelectionCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Pg, TableSelectionTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace workbenchtest
