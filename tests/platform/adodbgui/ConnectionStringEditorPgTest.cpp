#include <platform/adodbgui/ConnectionStringEditor.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// "Test connection" with empty Login and Password boxes tests the login the
// connection string names, as the programs open it; a login in the boxes
// takes its place.
TEST(ConnectionStringEditorPgTest, EmptyBoxesTestTheStringsOwnLogin) {
  odbctest::InstallDrivers();
  if (!odbctest::HavePostgres()) return;
  const QString withLogin = odbctest::PgConnectionString();
  EXPECT_EQ(TestConnectionString(withLogin, QString(), QString()).toStdString(), "");
  EXPECT_EQ(TestConnectionString(odbctest::PgConnectionStringNoLogin(), odbctest::Env("QVPRISM_PG_USER"),
                                 odbctest::Env("QVPRISM_PG_PASSWORD"))
                .toStdString(),
            "");
  EXPECT_NE(TestConnectionString(withLogin, odbctest::Env("QVPRISM_PG_USER"), u"not-the-password"_s), QString());
}

}  // namespace
