// The query tab on a large result: the 1,000,000-row, 10-column PostgreSQL
// table of export_bench (made by it, or here when missing), one run of each:
//   (a) anchor: psql -X -A -t of the same SELECT into a pipe, time to its
//       first row (psql too reads every row before it prints one);
//   (b) a plain client-side record-set Open of the SELECT (after one
//       untimed Open, so that it and (c) both find the heap warmed);
//   (c) Execute of the SELECT on an offscreen query tab, until the grid's
//       first screen is painted (connection refresh, schema lists, run,
//       statistics and binding included);
//   (d) then scrolling the grid to the last row and painting it.
// Prints (c)/(a), (c)/(b), (d), the peak RSS, the record set's heap
// memory (growth over the run until the record set's last move) and the
// grid's (growth from there to the first paint). Target: (c)/(b) <= 1.1. Build it with the release
// preset: a sanitizer build replaces the allocator and its figures mean
// nothing.
//
// Needs the cluster of testing/pgcluster (QVPRISM_PG_HOST, _PORT, _USER,
// _PASSWORD, _DB) and psql on PATH.

#include <workbench/ui/QueryFrameU.h>
#include <workbench/QueryResultModel.h>

#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRows = 1000000;
const QString kTable = QStringLiteral("export_bench_rows");
const QString kSelect = QStringLiteral("SELECT * FROM export_bench_rows");

QString Env(const char* aName) { return QString::fromLocal8Bit(std::getenv(aName)); }

QString ConnectionString() {
  return QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;UID=%4;PWD={%5}")
      .arg(Env("QVPRISM_PG_HOST"), Env("QVPRISM_PG_PORT"), Env("QVPRISM_PG_DB"), Env("QVPRISM_PG_USER"),
           QString(Env("QVPRISM_PG_PASSWORD")).replace(u'}', QStringLiteral("}}")));
}

bool InstallDriver(const QString& aFolder) {
  if (!Env("ODBCSYSINI").isEmpty()) return true;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
    const QString driver = QString::fromLatin1(folder) + QStringLiteral("/psqlodbcw.so");
    if (!QFileInfo::exists(driver)) continue;
    QFile ini(aFolder + QStringLiteral("/odbcinst.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write(QStringLiteral("[PostgreSQL Unicode]\nDriver=%1\n").arg(driver).toUtf8());
    ini.close();
    ::setenv("ODBCSYSINI", QFile::encodeName(aFolder).constData(), 1);
    return true;
  }
  return false;
}

// The same table as export_bench's, made only when missing.
void EnsureTable(TADOConnection& aConnection) {
  TADODataSet count(&aConnection);
  count.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname = '%1'").arg(kTable));
  count.Open();
  if (count.Fields(0).AsInteger() > 0) return;
  std::printf("Creating %s with %d rows...\n", qPrintable(kTable), kRows);
  aConnection.Execute(QStringLiteral(
      "CREATE TABLE %1 AS SELECT g AS id, g % 1000 AS district, g::bigint * 7919 AS case_no, "
      "(g % 100000) / 100.0::numeric(12,2) AS amount, g / 3.0::float8 AS ratio, "
      "'Street ' || (g % 5000) AS street, md5(g::text) AS note, "
      "DATE '2000-01-01' + (g % 9000) AS crash_day, "
      "TIMESTAMP '2000-01-01 00:00' + g * INTERVAL '61 seconds' AS reported, "
      "CASE WHEN g % 10 = 0 THEN NULL ELSE 'code ' || (g % 37) END AS code "
      "FROM generate_series(1, %2) AS g").arg(kTable).arg(kRows));
  aConnection.Execute(QStringLiteral("ALTER TABLE %1 ADD PRIMARY KEY (id)").arg(kTable));
  aConnection.Execute(QStringLiteral("ANALYZE ") + kTable);
}

// Heap memory in use now, in MiB (freed blocks the allocator keeps do not
// count, so a growth is what the step holds).
double HeapMiB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / 1048576.0;
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// User plus system seconds this process has used: on a loaded machine the
// client's own share of (b) and (c), free of waits for the server.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PsqlFirstRow() {
  QProcess psql;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PGPASSWORD"), Env("QVPRISM_PG_PASSWORD"));
  psql.setProcessEnvironment(environment);
  QElapsedTimer timer;
  timer.start();
  psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                                      QStringLiteral("-h"), Env("QVPRISM_PG_HOST"), QStringLiteral("-p"),
                                      Env("QVPRISM_PG_PORT"), QStringLiteral("-U"), Env("QVPRISM_PG_USER"),
                                      QStringLiteral("-d"), Env("QVPRISM_PG_DB"), QStringLiteral("-c"), kSelect});
  if (!psql.waitForReadyRead(600000)) {
    std::fprintf(stderr, "psql gave no row: %s\n", psql.readAllStandardError().constData());
    std::exit(1);
  }
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  psql.kill();
  psql.waitForFinished();
  return seconds;
}

double PlainOpen(TADOConnection& aConnection, double& aMemory) {
  TADODataSet data(&aConnection);
  data.SetCommandText(kSelect);
  const double before = HeapMiB();
  QElapsedTimer timer;
  timer.start();
  data.Open();
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  aMemory = HeapMiB() - before;
  if (data.RecordCount() != kRows) std::fprintf(stderr, "warning: %d rows\n", data.RecordCount());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (Env("QVPRISM_PG_HOST").isEmpty()) {
    std::fprintf(stderr, "QVPRISM_PG_HOST is not set: start testing/pgcluster and export what it prints\n");
    return 1;
  }
  QTemporaryDir folder;
  if (!InstallDriver(folder.path())) {
    std::fprintf(stderr, "no PostgreSQL ODBC driver found\n");
    return 1;
  }
  double recordSetMiB = 0, gridMiB = 0;
  double a = 0, b = 0, c = 0, d = 0, bCpu = 0, cCpu = 0;
  {
    TADOConnection connection;
    connection.SetConnectionString(ConnectionString());
    connection.SetCommandTimeout(0);  // making the table takes a while
    connection.Open();
    EnsureTable(connection);
    a = PsqlFirstRow();
    // An untimed Open first: the process's first million rows pay for
    // fresh heap pages, which (c) would then find ready and (b) not.
    double plainMiB = 0;
    PlainOpen(connection, plainMiB);
    const double cpu = CpuSeconds();
    b = PlainOpen(connection, plainMiB);
    bCpu = CpuSeconds() - cpu;
    std::printf("(b) record set heap over Open: %.0f MiB\n", plainMiB);
  }

  TQueryScopeFlags flags;
  flags.PlayMediaFile = false;
  flags.ShowQueryDebugInfo = false;
  TQueryFrame frame(&flags);
  frame.SetFormParams({.ConnectionString = ConnectionString(), .ServerType = 20, .Timeout = 0}, QString(), nullptr,
                      nullptr, QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
  frame.resize(1280, 900);
  frame.show();
  QCoreApplication::processEvents();
  frame.SetSqlLines({kSelect});
  // The record set is complete at its last move before the paint (Open's
  // first record, then the sort and filter): by then the driver's own copy
  // of the result is freed.
  // The heap probe walks the allocator's lists (tenths of a second on a
  // million rows): its own time, wall and CPU, is left out of (c).
  double afterFetch = 0, probeSeconds = 0, probeCpu = 0;
  const double beforeFetch = HeapMiB();
  frame.ADODataSet().AfterScroll = [&](TADODataSet&) {
    QElapsedTimer probe;
    const double probeStart = CpuSeconds();
    probe.start();
    afterFetch = HeapMiB();
    probeSeconds += double(probe.nsecsElapsed()) / 1e9;
    probeCpu += CpuSeconds() - probeStart;
  };
  QElapsedTimer timer;
  const double cpu = CpuSeconds();
  timer.start();
  frame.ExecuteQuery(false);
  frame.DBGrid1->viewport()->repaint();
  c = double(timer.nsecsElapsed()) / 1e9 - probeSeconds;
  cCpu = CpuSeconds() - cpu - probeCpu;
  const double painted = HeapMiB();
  recordSetMiB = afterFetch - beforeFetch;
  gridMiB = painted - afterFetch;
  if (frame.ResultModel().rowCount() != kRows) {
    std::fprintf(stderr, "the grid shows %d rows; log:\n%s\n", frame.ResultModel().rowCount(),
                 qPrintable(frame.InfoMemo->toPlainText()));
    return 1;
  }
  timer.restart();
  frame.DBGrid1->scrollToBottom();
  frame.DBGrid1->viewport()->repaint();
  d = double(timer.nsecsElapsed()) / 1e9;

  std::printf("\n%-52s %10s\n", "figure", "value");
  std::printf("%-52s %9.3fs\n", "(a) psql -X -A -t, first row", a);
  std::printf("%-52s %9.3fs\n", "(b) record-set Open", b);
  std::printf("%-52s %9.3fs  (heap probe left out: %.3fs)\n", "(c) tab Execute to first painted screen", c,
              probeSeconds);
  std::printf("%-52s %9.3fs\n", "(d) scroll to the last row and paint", d);
  std::printf("%-52s %10.2f\n", "(c)/(a)", c / a);
  std::printf("%-52s %10.2f  (target <= 1.1)\n", "(c)/(b)", c / b);
  std::printf("%-52s %9.3fs / %.3fs = %.2f\n", "client CPU of (c) / (b)", cCpu, bCpu, cCpu / bCpu);
  std::printf("%-52s %8.0f MiB\n", "peak RSS", PeakRssMiB());
  std::printf("%-52s %8.0f MiB\n", "record set (growth over the run to its last move)", recordSetMiB);
  std::printf("%-52s %8.0f MiB\n", "grid (growth from there to the first paint)", gridMiB);
  return 0;
}
