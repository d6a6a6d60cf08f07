#pragma once

// The junction binder's fixture (testing/binder) in a database of its own:
// a fresh SQLite file, or a PostgreSQL database in the test cluster that no
// other test holds, its public schema made anew (the configs name tables
// unqualified, so each test gets a database, not a schema). Config() loads
// ConfigA.xml or ConfigB.xml with every connection pointed at that database.

#include <binder/MapperSettings.h>
#include <platform/adodb/Connection.h>
#include <tests/support/OdbcTestEnv.h>
#include <tests/support/TestEnv.h>

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bindertest {

using odbctest::TDbKind;

inline QString FixtureFile(const QString& aName) {
  return testenv::SourceDir() + QStringLiteral("/testing/binder/") + aName;
}

// The script's statements: split at ";" ending a line, comments dropped.
inline QStringList FixtureStatements() {
  QFile file(FixtureFile(QStringLiteral("fixture.sql")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList statements;
  QString current;
  for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
    if (line.trimmed().startsWith(QStringLiteral("--"))) continue;
    current += line + u'\n';
    if (line.trimmed().endsWith(u';')) {
      current = current.trimmed();
      current.chop(1);
      statements << current;
      current.clear();
    }
  }
  return statements;
}

// The PostgreSQL databases this program made that no test holds now. A
// test takes one and empties it: CREATE DATABASE and DROP DATABASE cost
// about a second on a busy machine, and a new database name means new
// logins for every pooled session. They are dropped when the last test has
// run, while the program's private odbcinst.ini is still there.
inline std::vector<QString>& FreePgDatabases() {
  static std::vector<QString> free;
  return free;
}

class TDropFreePgDatabases : public ::testing::EmptyTestEventListener {
public:
  void OnTestProgramEnd(const ::testing::UnitTest&) override {
    try {
      TADOConnection admin;
      admin.SetConnectionString(odbctest::PgConnectionString());
      admin.Open();
      for (const QString& name : FreePgDatabases())
        admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    } catch (...) {
    }
    FreePgDatabases().clear();
  }
};

// A database of the cluster for one test: a free one, or a new one.
inline QString TakePgDatabase() {
  std::vector<QString>& free = FreePgDatabases();
  if (!free.empty()) {
    const QString name = free.back();
    free.pop_back();
    return name;
  }
  static const bool listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TDropFreePgDatabases);
    return true;
  }();
  (void)listening;
  const QString name = odbctest::UniqueName(QStringLiteral("qvbinder")).toLower();
  TADOConnection admin;
  admin.SetConnectionString(odbctest::PgConnectionString());
  admin.Open();
  admin.Execute(QStringLiteral("CREATE DATABASE ") + name);
  return name;
}

// A database taken by one test, free again when the test's object goes,
// also when its constructor fails.
struct TPgDatabaseLease {
  TPgDatabaseLease() = default;
  ~TPgDatabaseLease() {
    if (!Name.isEmpty()) FreePgDatabases().push_back(Name);
  }
  TPgDatabaseLease(const TPgDatabaseLease&) = delete;
  TPgDatabaseLease& operator=(const TPgDatabaseLease&) = delete;

  QString Name;
};

class TBinderDb {
public:
  explicit TBinderDb(TDbKind aKind) : mKind(aKind) {
    // Pooled sessions on the server: the engine opens its six connections
    // for every load, the window for every click. SQLite files are not
    // pooled (a pooled connection there would keep what the test before
    // left open).
    odbctest::InstallDrivers(aKind == TDbKind::Postgres ? odbctest::TPooling::On : odbctest::TPooling::Off);
    if (aKind == TDbKind::Sqlite) {
      // Keys enforced, as the server's are; a busy file is waited for, since
      // the engine's connections share it.
      ConnectionString = odbctest::SqliteConnectionString(odbctest::NewSqliteFile()) +
                         QStringLiteral(";FKSupport=1;Timeout=10000");
    } else {
      if (!odbctest::HavePostgres()) return;
      mDatabase.Name = TakePgDatabase();
      ConnectionString = QStringLiteral("Driver={%1};Server=%2;Port=%3;Database=%4")
                             .arg(odbctest::kPgDriver, odbctest::Env("QVPRISM_PG_HOST"),
                                  odbctest::Env("QVPRISM_PG_PORT"), mDatabase.Name);
      Login = odbctest::Env("QVPRISM_PG_USER");
      Password = odbctest::Env("QVPRISM_PG_PASSWORD");
    }
    // In one transaction: SQLite would wait for the disk at each commit.
    TADOConnection& connection = Direct();
    connection.BeginTrans();
    if (IsPg()) {
      // Whatever the test before left goes, and the public schema is as a
      // new database has it; then the fixture, all in one batch: on a busy
      // machine each round trip waits for the CPU. A session of that test
      // still holding a lock fails the reset instead of hanging it.
      const QStringList reset = {QStringLiteral("SET LOCAL lock_timeout = '60s'"),
                                 QStringLiteral("DROP SCHEMA IF EXISTS public CASCADE"),
                                 QStringLiteral("CREATE SCHEMA public"),
                                 QStringLiteral("GRANT USAGE ON SCHEMA public TO PUBLIC")};
      connection.Execute((reset + FixtureStatements()).join(QStringLiteral(";\n")));
    } else {
      for (const QString& statement : FixtureStatements()) connection.Execute(statement);
    }
    connection.CommitTrans();
  }
  ~TBinderDb() { mDirect.reset(); }
  TBinderDb(const TBinderDb&) = delete;
  TBinderDb& operator=(const TBinderDb&) = delete;

  bool Ready() const { return !ConnectionString.isEmpty(); }
  bool IsPg() const { return mKind == TDbKind::Postgres; }

  void Connect(TADOConnection& aConnection) const {
    aConnection.SetConnectionString(ConnectionString);
    aConnection.Open(Login, Password);
  }
  void Exec(const QString& aSql) const { Direct().Execute(aSql); }
  // The test's own connection for its direct SQL, apart from the engine's
  // and opened once: a login per statement took most of a writes test's
  // time. It commits each statement, so it reads what the engine committed.
  TADOConnection& Direct() const {
    if (!mDirect) {
      auto connection = std::make_unique<TADOConnection>();
      Connect(*connection);
      mDirect = std::move(connection);
    }
    return *mDirect;
  }

  // ConfigA.xml or ConfigB.xml, every connection on this database.
  void LoadConfig(const QString& aName, TMapperSettings& aSettings) const {
    aSettings.LoadFromXML(FixtureFile(aName));
    PointAtMe(aSettings);
  }
  void PointAtMe(TMapperSettings& aSettings) const {
    for (int kind = 0; kind < msStoredQueryCount; ++kind) {
      TQuerySettings& query = aSettings.Queries(static_cast<msQueryType>(kind));
      query.SetConnectionString(ConnectionString);
      query.SetLogin(Login);
      query.SetPassword(Password);
    }
    TDuplicateStreetsSettings& duplicates = aSettings.DuplicateStreetsSettings();
    duplicates.SetConnectionString(ConnectionString);
    duplicates.SetLogin(Login);
    duplicates.SetPassword(Password);
  }

  QString ConnectionString;
  QString Login;
  QString Password;

private:
  TDbKind mKind;
  TPgDatabaseLease mDatabase;  // PostgreSQL only
  mutable std::unique_ptr<TADOConnection> mDirect;
};

// Two streets spelled in capitals and in small letters (not ASCII), a node
// of the capitals and one crash of each spelling (C-16, C-17, unmatched);
// two Greek streets with nodes of their own, each at OAK AVE, spelled as
// lower-casing keeps apart and case folding joins (C-31 to C-35,
// unmatched): a final sigma and a plain sigma for the capital, and the
// micro sign for the capital mu.
inline void AddSpellingRows(const TBinderDb& aDb) {
  for (const char* sql : {
           "INSERT INTO streets VALUES (64, 'ΟΔΟΣ')",
           "INSERT INTO streets VALUES (65, 'ΜΥΛΟΥ')",
           "INSERT INTO gis_nodes VALUES (113, 'ΟΔΟΣ / OAK AVE', 'ΟΔΟΣ / OAK AVE')",
           "INSERT INTO gis_nodes VALUES (114, 'ΜΥΛΟΥ / OAK AVE', 'ΜΥΛΟΥ / OAK AVE')",
           "INSERT INTO crashes VALUES ('C-31', '2024-07-03 08:00:00', NULL, 'ΟΔΟΣ', 'OAK AVE', 64, 5, 'N', 'E')",
           "INSERT INTO crashes VALUES ('C-32', '2024-07-04 08:00:00', NULL, 'οδος', 'OAK AVE', 64, 5, 'S', 'W')",
           "INSERT INTO crashes VALUES ('C-33', '2024-07-05 08:00:00', NULL, 'OAK AVE', 'οδοσ', 5, 64, 'E', 'N')",
           "INSERT INTO crashes VALUES ('C-34', '2024-07-06 08:00:00', NULL, 'ΜΥΛΟΥ', 'OAK AVE', 65, 5, 'N', 'E')",
           "INSERT INTO crashes VALUES ('C-35', '2024-07-07 08:00:00', NULL, 'µυλου', 'OAK AVE', 65, 5, 'S', 'W')",
       })
    aDb.Exec(QString::fromUtf8(sql));
  for (const char* sql : {
           "INSERT INTO streets VALUES (60, 'ÄLVÄGEN')",
           "INSERT INTO streets VALUES (61, 'BJÖRKVÄGEN')",
           "INSERT INTO streets VALUES (62, 'älvägen')",
           "INSERT INTO streets VALUES (63, 'björkvägen')",
           "INSERT INTO gis_nodes VALUES (108, 'ÄLVÄGEN / BJÖRKVÄGEN', 'ÄLVÄGEN / BJÖRKVÄGEN')",
           "INSERT INTO crashes VALUES ('C-16', '2024-07-01 08:00:00', NULL, 'ÄLVÄGEN', 'BJÖRKVÄGEN', 60, 61, 'N', 'E')",
           "INSERT INTO crashes VALUES ('C-17', '2024-07-02 08:00:00', NULL, 'älvägen', 'björkvägen', 62, 63, 'S', 'W')",
       })
    aDb.Exec(QString::fromUtf8(sql));
}

}  // namespace bindertest
