// Junction binder figure: a generated county (testing/binder, fixed seed) in
// a SQLite file and in the PostgreSQL cluster, loaded once and kept between
// runs. Per server, end to end on one thread: ReFillAllNodesList, then
// ReFillAllIntsList recounting every intersection's potential nodes; wall
// time, the match share (a second recount-all on the loaded lists) and peak
// memory. Anchor, same run: the matcher as first written (every node
// scanned per intersection) on a seeded 1% sample of the intersections,
// times 100; figures are printed as ratios to it, and on the sample the
// index's counts must equal the scan's. Also the cache file saved and
// loaded at full size.
//
// binder_match_bench [nodes=50000] [intersections=100000]
// PostgreSQL needs QVPRISM_PG_HOST, _PORT, _USER, _PASSWORD, _DB (as
// testing/pgcluster prints them); without them only SQLite runs.

#include "PeakMemory.h"

#include <binder/Int2NodeMapper.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>
#include <testing/binder/CountyGenerator.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Reads an environment variable as local 8-bit text. An unset variable gives an empty text, so
// callers test isEmpty() rather than null.
QString Env(const char* aName) { return QString::fromLocal8Bit(std::getenv(aName)); }

// When ODBCSYSINI is already set, the driver setup is left as it is. Otherwise this writes an
// odbcinst.ini into aFolder naming the PostgreSQL Unicode and SQLite3 drivers of the first library
// folder holding either, then points ODBCSYSINI at aFolder so the Driver={...} names in the
// connection strings resolve. Returns false when no folder holds a driver or the file cannot be
// opened.
bool InstallDrivers(const QString& aFolder) {
  if (!Env("ODBCSYSINI").isEmpty()) return true;
  QString ini;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
    const QString base = QString::fromLatin1(folder);
    if (QFileInfo::exists(base + "/psqlodbcw.so")) ini += "[PostgreSQL Unicode]\nDriver=" + base + "/psqlodbcw.so\n\n";
    if (QFileInfo::exists(base + "/libsqlite3odbc.so")) ini += "[SQLite3]\nDriver=" + base + "/libsqlite3odbc.so\n\n";
    // Stops at the first folder that gave a driver, so drivers from two folders are never mixed.
    // On x86_64 with one found there, the aarch64 and plain folders are not looked at.
    if (!ini.isEmpty()) break;
  }
  QFile file(aFolder + "/odbcinst.ini");
  if (ini.isEmpty() || !file.open(QIODevice::WriteOnly)) return false;
  file.write(ini.toUtf8());
  file.close();
  ::setenv("ODBCSYSINI", QFile::encodeName(aFolder).constData(), 1);
  return true;
}

// Creates the two tables unless they already hold this county.
void EnsureCounty(TADOConnection& aConnection, const QString& aTag, const TCounty& aCounty) {
  // The tag carries both sizes, so counties of different sizes sit side by side in one database.
  // For example, 50000 and 100000 give bench_nodes_50000_100000.
  const QString nodes = "bench_nodes_" + aTag;
  const QString ints = "bench_ints_" + aTag;
  // A missing table makes the count throw, and the empty catch turns that into "not loaded". Only
  // the node count is compared, because nodes are flushed after the intersections.
  try {
    TADODataSet count(&aConnection);
    count.SetParamCheck(false);
    count.SetCommandText("SELECT COUNT(*) FROM " + nodes);
    count.Open();
    if (count.Fields(0).AsInteger() == static_cast<int>(aCounty.Nodes.size())) return;
  } catch (const std::exception&) {
  }
  std::printf("  loading the county into %s/%s...\n", qPrintable(nodes), qPrintable(ints));
  // Both tables are dropped, ignoring the error for a table that does not exist, so a leftover of
  // the wrong size or a part-load is rebuilt from nothing.
  for (const QString& table : {nodes, ints}) {
    try {
      aConnection.Execute("DROP TABLE " + table);
    } catch (const std::exception&) {
    }
  }
  aConnection.Execute("CREATE TABLE " + ints +
                      " (primary_street VARCHAR(80), cross_street VARCHAR(80), primary_street_id INTEGER, "
                      "cross_street_id INTEGER, node_id INTEGER, n INTEGER)");
  aConnection.Execute("CREATE TABLE " + nodes + " (node_id INTEGER, node_name VARCHAR(250), streets VARCHAR(250))");
  aConnection.BeginTrans();
  QStringList rows;
  // Sends the batch as one multi-row INSERT and empties it. rows is shared by both tables, so each
  // table is flushed before the next table's rows are added.
  auto flush = [&](const QString& aTable) {
    if (rows.isEmpty()) return;
    aConnection.Execute("INSERT INTO " + aTable + " VALUES " + rows.join(u','));
    rows.clear();
  };
  // Each intersection gives a row with node_id NULL carrying UnMatched. When Matched > 0 it also
  // gives a row with node_id 1 carrying Matched. For example, UnMatched 3 and Matched 2 give
  // (...,NULL,3) and (...,1,2).
  for (const TCountyIntersection& i : aCounty.Intersections) {
    const QString head = u'(' + QuotedStr(i.Primary) + u',' + QuotedStr(i.Cross) + u',' + QString::number(i.PrimaryId) + u',' +
                         QString::number(i.CrossId) + u',';
    rows << head + "NULL," + QString::number(i.UnMatched) + u')';
    if (i.Matched > 0) rows << head + "1," + QString::number(i.Matched) + u')';
    // Batches of 400 rows keep each INSERT statement's length bounded whatever the county's size.
    if (rows.size() >= 400) flush(ints);
  }
  flush(ints);
  for (const TCountyNode& n : aCounty.Nodes) {
    rows << u'(' + QString::number(n.Number) + u',' + QuotedStr(n.Name) + u',' + QuotedStr(n.Streets) + u')';
    if (rows.size() >= 400) flush(nodes);
  }
  // The node table is written last: its count says the county is whole.
  flush(nodes);
  aConnection.CommitTrans();
}

// Builds mapper settings on the tag's two tables. Every stored query kind gets the same connection
// string, login and password. The node and count queries rename the columns by AS. The street
// lookup is a constant select.
std::unique_ptr<TMapperSettings> Settings(const QString& aConnectionString, const QString& aLogin,
                                          const QString& aPassword, const QString& aTag, const TCounty& aCounty) {
  auto settings = std::make_unique<TMapperSettings>();
  settings->NodeStreetDelimiter = " / ";
  settings->NodeIsNullCond = "node_id IS NULL";
  settings->NodeIsNotNullCond = "node_id IS NOT NULL";
  settings->StreetSuffixes().AddStrings(aCounty.Suffixes);
  for (int kind = 0; kind < msStoredQueryCount; ++kind) {
    TQuerySettings& query = settings->Queries(static_cast<msQueryType>(kind));
    query.SetConnectionString(aConnectionString);
    query.SetLogin(aLogin);
    query.SetPassword(aPassword);
  }
  settings->Queries(NodesQuery).SQL().Add("SELECT node_id AS NodeId, node_name AS NodeName, streets AS Streets FROM bench_nodes_" + aTag);
  // node_id is left out of the grouping, so SUM(n) totals only the rows that pass the %s
  // condition. With node_id IS NULL, the example intersection above counts 3.
  settings->Queries(IntCountQuery).SQL().Add(
      "SELECT primary_street AS PrimaryStreet, cross_street AS CrossStreet, primary_street_id AS PrimaryStreetID, "
      "cross_street_id AS CrossStreetID, SUM(n) AS CrashCount FROM bench_ints_" + aTag +
      " WHERE %s GROUP BY primary_street, cross_street, primary_street_id, cross_street_id");
  settings->Queries(LookupStreetIdQuery).SQL().Add("SELECT 1");
  return settings;
}

// One server's figures, in seconds except PeakMb (MiB). Anchor is already scaled to all
// intersections. SampleEqual turns false on any count that differs from the scan, or on a cache
// that reloads wrong.
struct TRun {
  double EndToEnd = 0;
  double Nodes = 0;
  double Match = 0;
  double Anchor = 0;
  double Save = 0;
  double Load = 0;
  double PeakMb = 0;
  bool SampleEqual = true;
};

// The timer is read and not reset, so successive reads after one start() are cumulative.
double Seconds(QElapsedTimer& aTimer) { return aTimer.nsecsElapsed() / 1e9; }

TRun RunServer(const TMapperSettings& aSettings, const QString& aFolder) {
  TRun run;
  TInt2NodeMapper mapper(aSettings);
  bool cancelled = false;
  QElapsedTimer timer;
  timer.start();
  // Nodes is read at the node refill's end and EndToEnd after the intersection refill, on the same
  // clock, so EndToEnd includes the node fetch.
  mapper.AllocAllConnections();
  mapper.ReFillAllNodesList(nullptr, cancelled);
  run.Nodes = Seconds(timer);
  mapper.ReFillAllIntsList(false, nullptr, cancelled);
  run.EndToEnd = Seconds(timer);
  mapper.FreeAllConnections();
  // Read after the refills, when both lists are in memory.
  run.PeakMb = PeakMemoryMb();

  timer.restart();
  // Runs after FreeAllConnections, so this times the recount on the lists already loaded.
  mapper.PopulateNodeCounts(true, nullptr, cancelled);
  run.Match = Seconds(timer);

  // The anchor: the plain scan on a seeded 1% sample, times 100.
  std::mt19937 random(7);
  // Seed 7 draws the same positions on every run and for both servers at one size, with repeats
  // possible. For example, 100000 intersections give 1000 indices.
  std::vector<int> sample;
  for (int i = 0; i < mapper.IntCount() / 100; ++i) sample.push_back(static_cast<int>(random() % mapper.IntCount()));
  TTrimmedStreetsCache scanCache;
  timer.restart();
  std::vector<int> scanned;
  // Only the scans are inside the timer; comparing them with the index's counts comes after.
  for (int i : sample) scanned.push_back(static_cast<int>(mapper.ScanNodesFromIntName(mapper.Intersection(i).IntName(), scanCache).size()));
  // The sample is 1% of the intersections, so ×100 stands for scanning them all.
  run.Anchor = Seconds(timer) * 100.0;
  for (std::size_t k = 0; k < sample.size(); ++k) {
    if (mapper.Intersection(sample[k]).PotentialNodes != scanned[k]) run.SampleEqual = false;
  }

  const QString file = aFolder + "/IntCache.xml";
  timer.restart();
  mapper.SaveCache(file, nullptr, cancelled);
  run.Save = Seconds(timer);
  TInt2NodeMapper loaded(aSettings);
  timer.restart();
  loaded.LoadCache(file, nullptr, cancelled);
  run.Load = Seconds(timer);
  // The reload goes into a second mapper, so its count and invariant check the file alone. A
  // mismatch shows as DIFFERENT together with the sample.
  if (!CheckStatsInvariant(loaded) || loaded.IntCount() != mapper.IntCount()) run.SampleEqual = false;
  return run;
}

// The fetch column is EndToEnd less the separate recount time. Both ratios divide by the anchor.
void Print(const char* aServer, const TRun& aRun) {
  std::printf("%-11s %8.2f %8.2f %8.2f %9.2f %8.4f %8.4f %7.2f %7.2f %8.0f  %s\n", aServer, aRun.EndToEnd,
              aRun.EndToEnd - aRun.Match, aRun.Match, aRun.Anchor, aRun.EndToEnd / aRun.Anchor,
              aRun.Match / aRun.Anchor, aRun.Save, aRun.Load, aRun.PeakMb,
              aRun.SampleEqual ? "equal" : "DIFFERENT");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int nodes = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int intersections = argc > 2 ? std::atoi(argv[2]) : 100000;
  // Holds odbcinst.ini and the cache file. It is removed when main returns.
  QTemporaryDir scratch;
  if (!scratch.isValid() || !InstallDrivers(scratch.path())) {
    std::fprintf(stderr, "no ODBC drivers\n");
    return 1;
  }
  // The same seed and sizes give the same county, so tables loaded by an earlier run still match
  // it.
  const TCounty county = GenerateCounty(20261214u, nodes, intersections);
  const QString tag = QString::number(nodes) + "_" + QString::number(intersections);
  std::printf("county: %d nodes, %d intersections\n", nodes, intersections);
  std::printf("%-11s %8s %8s %8s %9s %8s %8s %7s %7s %8s  %s\n", "server", "e2e s", "fetch s", "match s",
              "anchor s", "e2e/anc", "mat/anc", "save s", "load s", "VmHWM MB", "sample");
  try {
    // The database file lies in the temp folder, outside scratch and named by the tag, so it
    // outlives the run and later runs of the same size skip loading.
    const QString sqliteFile = QDir::tempPath() + "/qvprism_binder_bench_" + tag + ".db";
    const QString sqlite = "Driver={SQLite3};Database=" + sqliteFile;
    {
      TADOConnection connection;
      connection.SetConnectionString(sqlite);
      connection.Open();
      EnsureCounty(connection, tag, county);
    }
    Print("SQLite", RunServer(*Settings(sqlite, {}, {}, tag, county), scratch.path()));
    // PostgreSQL runs only when its host variable is set; the other four variables are read
    // without checks.
    if (!Env("QVPRISM_PG_HOST").isEmpty()) {
      const QString pg = QString("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3")
                             .arg(Env("QVPRISM_PG_HOST"), Env("QVPRISM_PG_PORT"), Env("QVPRISM_PG_DB"));
      {
        TADOConnection connection;
        connection.SetConnectionString(pg);
        // User and password go to Open here and to the query settings below, not into the
        // connection string.
        connection.Open(Env("QVPRISM_PG_USER"), Env("QVPRISM_PG_PASSWORD"));
        EnsureCounty(connection, tag, county);
      }
      Print("PostgreSQL", RunServer(*Settings(pg, Env("QVPRISM_PG_USER"), Env("QVPRISM_PG_PASSWORD"), tag, county),
                                    scratch.path()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", qPrintable(ExceptionMessage(e)));
    return 1;
  }
  return 0;
}
