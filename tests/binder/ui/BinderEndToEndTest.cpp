#include "BinderScenario.h"

using namespace Qt::StringLiterals;

namespace {

class BinderEndToEndTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BinderEndToEndTest, WholeWorkflowOnSqlite) {
  bindertest::TBinderDb db(bindertest::TDbKind::Sqlite);
  ASSERT_TRUE(db.Ready());
  binderapp::RunScenario(db, QString::fromUtf8(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Configs, BinderEndToEndTest, ::testing::Values("ConfigA.xml", "ConfigB.xml"));

}  // namespace
