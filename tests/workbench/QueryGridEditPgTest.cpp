#include "QueryGridEditCases.h"

namespace workbenchtest {

INSTANTIATE_TEST_SUITE_P(Pg, QueryGridEditTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace workbenchtest
