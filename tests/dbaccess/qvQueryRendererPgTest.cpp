// Rendered statements run on real servers: three joined tables (a left
// join, then an inner join with a literal join value), a where clause, an
// order and a row limit, on PostgreSQL as type 20 and on SQLite as types 0
// and 21 (Access rules: a table name with a space is bracketed).

#include <dbaccess/qvQueryRenderer.h>

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvDataSet.h>
#include <dbaccess/qvSqlConst.h>
#include <foundation/qvSqlConst.h>
#include <platform/rtl/StringList.h>

#include <tests/support/OdbcTestEnv.h>

#include <gtest/gtest.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

// One server run: the scratch database kind, the server type handed both to the renderer and to
// the connection, the crash table's name and the rows expected back.
struct Case {
  TDbKind kind;
  int type;
  const char* crashTable;
  const char* rows;  // Id/Make/Age rows joined by ";"
};

class qvQueryRendererDbTest : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(qvQueryRendererDbTest, RenderedSqlReturnsTheJoinedRows) {
  const Case& c = GetParam();
  // Each case gets its own scratch database. ASSERT stops the case when the server is not ready,
  // before any SQL runs.
  TScratchDb db(c.kind);
  ASSERT_TRUE(db.Ready());
  const QString crashes = db.Table(QString::fromUtf8(c.crashTable));
  // Outside PostgreSQL the crash table's name is wrapped in double quotes, so "Crash Data", which
  // holds a blank, can be created and filled.
  const QString quoted = db.IsPg() ? crashes : u'"' + crashes + u'"';
  for (const QString& sql : {
           QStringLiteral("CREATE TABLE %1 (CrashId INTEGER, City VARCHAR(20))").arg(quoted),
           QStringLiteral("INSERT INTO %1 VALUES (1, 'Springfield'), (2, 'Springfield'), (3, 'Shelbyville')")
               .arg(quoted),
           QStringLiteral("CREATE TABLE %1 (VehId INTEGER, CrashId INTEGER, Make VARCHAR(20))")
               .arg(db.Table(QStringLiteral("Vehicles"))),
           QStringLiteral("INSERT INTO %1 VALUES (10, 1, 'Ford'), (11, 1, 'Audi'), (12, 2, 'Kia'), (13, 3, 'Fiat')")
               .arg(db.Table(QStringLiteral("Vehicles"))),
           QStringLiteral("CREATE TABLE %1 (PersonId INTEGER, VehId INTEGER, Kind VARCHAR(20), Age INTEGER)")
               .arg(db.Table(QStringLiteral("People"))),
           QStringLiteral("INSERT INTO %1 VALUES (100, 10, 'Driver', 30), (101, 10, 'Passenger', 8), "
                          "(102, 11, 'Driver', 45), (103, 12, 'Passenger', 20), (104, 13, 'Driver', 50)")
               .arg(db.Table(QStringLiteral("People"))),
       })
    db.Exec(sql);

  TqvQueryDefinition def;
  // The first linkage has no join type because nothing is joined to it.
  TqvLinkage& k = def.AddLinkage(crashes, QStringLiteral("c"), QString());
  k.AddField(QStringLiteral("CrashId"), QStringLiteral("Id"));
  TqvLinkage& v = def.AddLinkage(db.Table(QStringLiteral("Vehicles")), QStringLiteral("v"), QStringLiteral("LEFT"));
  v.AddField(QStringLiteral("Make"), QStringLiteral("Make"));
  v.AddJoinPair(QStringLiteral("CrashId"), QStringLiteral("c.CrashId"));
  TqvLinkage& p = def.AddLinkage(db.Table(QStringLiteral("People")), QStringLiteral("p"), QStringLiteral("INNER"));
  p.AddField(QStringLiteral("Age"), QStringLiteral("Age"));
  p.AddJoinPair(QStringLiteral("VehId"), QStringLiteral("v.VehId"));
  // The literal 'Driver' keeps only drivers. Crash 1 keeps Ford (age 30, the passenger aged 8
  // drops) and Audi (45). Crash 2's Kia has only a passenger, so the inner join drops it.
  p.AddJoinPair(QStringLiteral("Kind"), QStringLiteral("'Driver'"));
  // The clause drops crash 3, the only Shelbyville one.
  def.AddWhereClause(QStringLiteral("c.City = 'Springfield'"));
  // Ordering by crash and then by age puts 1/Ford/30 before 1/Audi/45.
  def.AddOrderby(QStringLiteral("c.CrashId"), QStringLiteral("ASC"));
  def.AddOrderby(QStringLiteral("p.Age"), QStringLiteral("ASC"));
  // A limit of 1 leaves only 1/Ford/30 on PostgreSQL. The expected rows show both SQLite cases
  // still get two rows.
  def.SetTopN(1);

  TqvQueryRenderer renderer(def);
  TStringList lines;
  // The renderer writes the statement for this case's server type into lines.
  renderer.PopulateQuery(lines, c.type, nullptr, qrcActiveFields, false, false);

  TqvConnection connection(db.ConnectionString, 30, c.type, sqlCursorTypeFirehose, sqlCursorLocationClient,
                           QString(), QString(), QString(), QString(), false, nullptr, false, false);
  connection.Open();
  TqvDataSet data(QStringLiteral("rendered"), false, &connection, nullptr, QString());
  // The rendered lines are joined with newlines into one statement for the data set.
  data.SetCommandText(lines.ToStringList().join(u'\n'));
  data.Open();
  QStringList rows;
  // Columns are read by their aliases, so each row checks that the select list named them as
  // defined.
  for (; !data.Eof(); data.Next())
    rows.append(QStringLiteral("%1/%2/%3")
                    .arg(data.FieldByName(QStringLiteral("Id")).AsString(),
                         data.FieldByName(QStringLiteral("Make")).AsString(),
                         data.FieldByName(QStringLiteral("Age")).AsString()));
  // On a mismatch the rendered SQL is printed next to the rows.
  EXPECT_EQ(rows.join(u';').toStdString(), c.rows) << lines.Text().toStdString();
}

// Each case is named by its type number, which differs in all three cases.
INSTANTIATE_TEST_SUITE_P(
    Servers, qvQueryRendererDbTest,
    testing::Values(Case{TDbKind::Postgres, sqlServerTypePGSQLv14, "Crashes", "1/Ford/30"},
                    Case{TDbKind::Sqlite, sqlServerTypeUnknown, "Crashes", "1/Ford/30;1/Audi/45"},
                    Case{TDbKind::Sqlite, sqlServerTypeMSAccess2016, "Crash Data", "1/Ford/30;1/Audi/45"}),
    [](const testing::TestParamInfo<Case>& aInfo) { return "Type" + std::to_string(aInfo.param.type); });
