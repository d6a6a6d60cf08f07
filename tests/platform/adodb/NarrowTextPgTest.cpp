// SQL text, values and names reach the database exactly, and come back so,
// whatever the process's C library locale: under LANG=C (as under LANG
// unset, or naming a locale that is not installed) the driver manager would
// otherwise pass a narrow driver (SQLite's) every character outside ASCII
// cut to its low byte.

#include <platform/adodb/Command.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <tests/support/OdbcTestEnv.h>
#include <tests/support/ScopedSystemLocale.h>

#include <tests/support/QtPrinters.h>

#include <gtest/gtest.h>

using odbctest::TDbKind;
using odbctest::TScratchDb;

namespace {

class NarrowTextTest : public testing::TestWithParam<TDbKind> {};

// Each connection is opened under the locale, as a program started with it
// opens its connections.
TEST_P(NarrowTextTest, NonAsciiTextReachesTheDatabaseExactlyUnderEveryLocale) {
  TScratchDb db(GetParam());
  ASSERT_TRUE(db.Ready());
  const QString t = db.Table(QStringLiteral("streets_ä"));
  const QString upper = QStringLiteral("ÄLVÄGEN");
  const QString lower = QStringLiteral("björkvägen €");
  {
    // The rows as another program writes them: bound values reach the
    // database exactly under any locale.
    TADOConnection connection;
    connection.SetConnectionString(db.ConnectionString);
    connection.Open();
    connection.Execute(QStringLiteral("CREATE TABLE %1 (id INTEGER, name VARCHAR(40))").arg(t));
    int id = 0;
    for (const QString& name : {upper, lower}) {
      TADOCommand insert(&connection);
      insert.SetCommandText(QStringLiteral("INSERT INTO %1 VALUES (:id, :name)").arg(t));
      insert.Parameters()[0].SetValue(++id);
      insert.Parameters()[1].SetValue(name);
      insert.Execute();
    }
  }
  for (const char* locale : {"C", "C.UTF-8"}) {
    const testenv::ScopedSystemLocale scoped{QString::fromLatin1(locale)};
    ASSERT_TRUE(scoped.Active) << locale;
    SCOPED_TRACE(locale);
    TADOConnection connection;
    connection.SetConnectionString(db.ConnectionString);
    connection.Open();

    // The value as quoted text and as a parameter finds its row; the stored
    // text reads back as written.
    for (const QString& name : {upper, lower}) {
      TADODataSet quoted(&connection);
      quoted.SetParamCheck(false);
      quoted.SetCommandText(QStringLiteral("SELECT id, name FROM %1 WHERE name = '%2'").arg(t, name));
      quoted.Open();
      ASSERT_EQ(quoted.RecordCount(), 1) << name.toStdString();
      EXPECT_EQ(quoted.Fields(1).AsString(), name);
      TADODataSet bound(&connection);
      bound.SetCommandText(QStringLiteral("SELECT id FROM %1 WHERE name = :name").arg(t));
      bound.Parameters()[0].SetValue(name);
      bound.Open();
      EXPECT_EQ(bound.RecordCount(), 1) << name.toStdString();
    }
    // A name in the server's message comes back as written.
    try {
      connection.Execute(QStringLiteral("SELECT * FROM no_such_tåble"));
      ADD_FAILURE() << "no error";
    } catch (const EADOError& error) {
      EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("no_such_tåble"))) << error.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, NarrowTextTest, testing::Values(TDbKind::Sqlite, TDbKind::Postgres),
                         [](const testing::TestParamInfo<TDbKind>& aInfo) {
                           return aInfo.param == TDbKind::Postgres ? std::string("Postgres") : std::string("Sqlite");
                         });

}  // namespace
