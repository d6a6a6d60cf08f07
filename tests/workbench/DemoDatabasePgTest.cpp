/*
 * Runs the demo crashes SQL script against a scratch SQLite database and a scratch PostgreSQL
 * database, one statement at a time. It then checks that the crash_list view reaches the expected
 * crashes.
 */
#include <tests/support/OdbcTestEnv.h>
#include <tests/support/TestEnv.h>

#include <platform/adodb/Connection.h>

#include <gtest/gtest.h>

#include <QFile>

using namespace Qt::StringLiterals;
using namespace odbctest;

namespace {

// The demo database's SQL is meant for both databases the workbench is
// tried with: each statement runs, and the view sees every crash.
class DemoDatabaseTest : public ::testing::TestWithParam<TDbKind> {};

TEST_P(DemoDatabaseTest, ScriptRunsAndTheViewSeesEveryCrash) {
  TScratchDb db(GetParam());
  // With no database of this kind available, the test returns and passes.
  if (!db.Ready()) return;
  QFile file(testenv::SourceDir() + u"/workbench/sample/crashes.sql"_s);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TADOConnection connection;
  connection.SetConnectionString(db.ConnectionString);
  connection.Open();
  // The script uses unqualified names; on PostgreSQL the search path sends them to the scratch
  // schema.
  if (db.IsPg()) connection.Execute(u"SET search_path TO "_s + db.Schema);
  int statements = 0;
  // Statements are split at ";" followed by a newline. Lines starting with "--" are dropped, and a
  // ";" left at the end of the last statement is chopped.
  for (QString statement : QString::fromUtf8(file.readAll()).split(u";\n"_s)) {
    QStringList lines;
    for (const QString& line : statement.split(u'\n'))
      if (!line.trimmed().startsWith(u"--"_s)) lines.append(line);
    statement = lines.join(u'\n').trimmed();
    if (statement.endsWith(u';')) statement.chop(1);
    if (statement.isEmpty()) continue;
    SCOPED_TRACE(statement.left(60).toStdString());
    connection.Execute(statement);
    ++statements;
  }
  EXPECT_GT(statements, 30);
  // This UPDATE changes no values; its row count shows how many crashes the view returns with both
  // a severity text and a street name, which is 6.
  EXPECT_EQ(connection.Execute(
                u"UPDATE crashes SET Vehicles = Vehicles WHERE CaseNumber IN (SELECT CaseNumber FROM crash_list "
                "WHERE SeverityText IS NOT NULL AND PrimaryStreetName IS NOT NULL)"_s),
            6);
}

INSTANTIATE_TEST_SUITE_P(Databases, DemoDatabaseTest, ::testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         DbKindName);

}  // namespace
