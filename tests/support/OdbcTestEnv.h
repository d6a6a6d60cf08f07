#pragma once

// Databases for tests of the data-access layer: a private odbcinst.ini
// naming the installed PostgreSQL and SQLite ODBC drivers, the throw-away
// PostgreSQL cluster that scripts/test starts (QVPRISM_PG_*), and SQLite
// files below the test's private folder.

#include "TestEnv.h"

#include <platform/adodb/Connection.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdlib>
#include <memory>
#include <string>

namespace odbctest {

inline const QString kPgDriver = QStringLiteral("PostgreSQL Unicode");
inline const QString kSqliteDriver = QStringLiteral("SQLite3");

// The first existing file of a driver in the usual library folders.
inline QString FindDriverFile(const QString& aFileName) {
  for (const QString& folder : {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                                QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                                QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64")}) {
    const QString path = folder + u'/' + aFileName;
    if (QFile::exists(path)) return path;
  }
  return QString();
}

// Whether the driver manager keeps a closed session for the next open of
// the same connection string and login (a pooled session), as a pooling
// driver manager does. Each PostgreSQL login starts a server process, which on
// a busy machine costs more than most statements: the junction binder opens
// six connections for every load and every click, and its tests logged in
// close to a thousand times a program. Pooled, a program logs in about once
// per database and login; a wrong password still matches no pooled session
// and is refused by the server. For programs that connect to PostgreSQL
// only: the driver manager then pools every driver's connections.
enum class TPooling { Off, On };

// Writes the private odbcinst.ini and points ODBCSYSINI at it; once per
// program, before the first connection (the driver manager reads it then).
// The first call's pooling holds for the program; a later call asking for
// the other fails.
inline void InstallDrivers(TPooling aPooling = TPooling::Off) {
  struct TInstalled {
    bool Done;
    TPooling Pooling;
  };
  static const TInstalled installed = [aPooling] {
    const QString folder = testenv::NewFolder(QStringLiteral("odbc"));
    QFile ini(folder + QStringLiteral("/odbcinst.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return TInstalled{false, aPooling};
    const bool pooled = aPooling == TPooling::On;
    // A pooled session unused for ten minutes is closed: longer than any
    // test program runs.
    const QString text = (pooled ? QStringLiteral("[ODBC]\nPooling=Yes\n\n") : QString()) + u'[' + kPgDriver +
                         QStringLiteral("]\nDriver=") + FindDriverFile(QStringLiteral("psqlodbcw.so")) +
                         (pooled ? QStringLiteral("\nCPTimeout=600") : QString()) + QStringLiteral("\n\n[") +
                         kSqliteDriver + QStringLiteral("]\nDriver=") +
                         FindDriverFile(QStringLiteral("libsqlite3odbc.so")) + u'\n';
    ini.write(text.toUtf8());
    ini.close();
    ::setenv("ODBCSYSINI", QFile::encodeName(folder).constData(), 1);
    // No user data sources from the real home.
    ::setenv("ODBCINI", QFile::encodeName(folder + QStringLiteral("/odbc.ini")).constData(), 1);
    return TInstalled{true, aPooling};
  }();
  ASSERT_TRUE(installed.Done) << "cannot write the private odbcinst.ini";
  EXPECT_EQ(installed.Pooling == TPooling::On, aPooling == TPooling::On)
      << "the drivers were installed with the other pooling earlier in this program";
}

inline QString Env(const char* aName) { return QString::fromLocal8Bit(std::getenv(aName)); }

// True when the cluster is there; otherwise records a failure (a test that
// needs PostgreSQL fails, never skips, without it).
inline bool HavePostgres() {
  if (!Env("QVPRISM_PG_HOST").isEmpty()) return true;
  ADD_FAILURE() << "QVPRISM_PG_HOST is not set: run the tests through scripts/test, or start "
                   "testing/pgcluster and export what it prints";
  return false;
}

// ODBC form, without credentials.
inline QString PgConnectionStringNoLogin() {
  return QStringLiteral("Driver={%1};Server=%2;Port=%3;Database=%4")
      .arg(kPgDriver, Env("QVPRISM_PG_HOST"), Env("QVPRISM_PG_PORT"), Env("QVPRISM_PG_DB"));
}

inline QString PgConnectionString() {
  return PgConnectionStringNoLogin() + QStringLiteral(";UID=%1;PWD={%2}")
                                           .arg(Env("QVPRISM_PG_USER"), Env("QVPRISM_PG_PASSWORD"));
}

inline QString SqliteConnectionString(const QString& aFile) {
  return QStringLiteral("Driver={%1};Database=%2").arg(kSqliteDriver, aFile);
}

// A fresh SQLite file below the test's private folder.
inline QString NewSqliteFile() {
  return testenv::NewFolder(QStringLiteral("sqlite")) + QStringLiteral("/test.db");
}

// A name no other test uses: "<prefix>_<8 hex digits>".
inline QString UniqueName(const QString& aPrefix) {
  return aPrefix + u'_' + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

enum class TDbKind { Sqlite, Postgres };

inline std::string DbKindName(const testing::TestParamInfo<TDbKind>& aInfo) {
  return aInfo.param == TDbKind::Sqlite ? "SQLite" : "PostgreSQL";
}

// A scratch database for one test: a fresh SQLite file, or a fresh schema
// in the cluster (dropped again with the object). Table() qualifies a name
// with that schema, so tests running side by side never meet.
class TScratchDb {
public:
  explicit TScratchDb(TDbKind aKind) : Kind(aKind) {
    InstallDrivers();
    if (aKind == TDbKind::Sqlite) {
      ConnectionString = SqliteConnectionString(NewSqliteFile());
      return;
    }
    if (!HavePostgres()) return;
    ConnectionString = PgConnectionString();
    Schema = UniqueName(QStringLiteral("qvt")).toLower();
    mAdmin = std::make_unique<TADOConnection>();
    mAdmin->SetConnectionString(ConnectionString);
    mAdmin->Open();
    mAdmin->Execute(QStringLiteral("CREATE SCHEMA ") + Schema);
  }
  ~TScratchDb() {
    try {
      if (mAdmin) mAdmin->Execute(QStringLiteral("DROP SCHEMA ") + Schema + QStringLiteral(" CASCADE"));
    } catch (...) {
    }
  }
  TScratchDb(const TScratchDb&) = delete;
  TScratchDb& operator=(const TScratchDb&) = delete;

  bool IsPg() const { return Kind == TDbKind::Postgres; }
  bool Ready() const { return !ConnectionString.isEmpty(); }
  QString Table(const QString& aName) const { return IsPg() ? Schema + u'.' + aName : aName; }
  // Runs statements on a connection of its own (SQLite: a new one each time).
  void Exec(const QString& aSql) {
    if (mAdmin) {
      mAdmin->Execute(aSql);
      return;
    }
    TADOConnection connection;
    connection.SetConnectionString(ConnectionString);
    connection.Open();
    connection.Execute(aSql);
  }

  TDbKind Kind;
  QString ConnectionString;
  QString Schema;  // PostgreSQL only

private:
  std::unique_ptr<TADOConnection> mAdmin;
};

}  // namespace odbctest
