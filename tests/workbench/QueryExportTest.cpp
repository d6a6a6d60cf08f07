/*
 * Runs the shared QueryExportTest cases against SQLite, each instance named through DbKindName.
 */
#include "QueryExportCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Sqlite, QueryExportTest, ::testing::Values(odbctest::TDbKind::Sqlite), odbctest::DbKindName);

}  // namespace workbenchtest
