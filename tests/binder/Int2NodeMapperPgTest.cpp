/*
 * Runs the shared engine cases against PostgreSQL, and adds a check that a connection whose server
 * session reads backslashes in plain string literals is refused.
 */
#include "Int2NodeMapperCases.h"

namespace bindertest {

INSTANTIATE_TEST_SUITE_P(PostgreSQL, Int2NodeMapperDb, ::testing::Values(TDbKind::Postgres), odbctest::DbKindName);

TEST(Int2NodeMapperPg, RefusesAServerWithoutStandardStrings) {
  TBinderDb db(TDbKind::Postgres);
  if (!db.Ready()) return;
  TMapperSettings settings;
  db.LoadConfig("ConfigA.xml", settings);
  // Only this login's sessions read backslashes in plain literals.
  const QString role = odbctest::UniqueName("qvlegacy").toLower();
  db.Exec("CREATE ROLE " + role + " LOGIN PASSWORD 'legacy-pw'");
  db.Exec("ALTER ROLE " + role + " SET standard_conforming_strings = off");
  // Only the look-up connection logs in as this role, so the error must name LookupStreetIdQuery.
  settings.Queries(LookupStreetIdQuery).SetLogin(role);
  settings.Queries(LookupStreetIdQuery).SetPassword("legacy-pw");
  TInt2NodeMapper mapper(settings);
  try {
    mapper.AllocAllConnections();
    FAIL() << "opened";
  } catch (const EInt2NodeMapper& e) {
    EXPECT_TRUE(e.Message().contains("LookupStreetIdQuery")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("standard_conforming_strings"));
  }
  EXPECT_FALSE(mapper.ConnectionsOpen());
  db.Exec("DROP ROLE " + role);
}

}  // namespace bindertest
