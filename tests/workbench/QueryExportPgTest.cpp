/*
 * Runs the shared QueryExportTest cases against PostgreSQL, each instance named through
 * DbKindName.
 */
#include "QueryExportCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Pg, QueryExportTest, ::testing::Values(odbctest::TDbKind::Postgres), odbctest::DbKindName);

}  // namespace workbenchtest
