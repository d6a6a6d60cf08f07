// Export figure of the data-access layer: a 1,000,000-row, 10-column
// PostgreSQL table fetched through the record set (client side, every row in
// memory, then walked with First/Next and written as CSV) and, second,
// through the forward-only server-side record set. The anchor is psql's
// "\copy (SELECT ...) TO file CSV" on the same table, measured in the same
// run; the summary prints each figure as a ratio to it. Third, the library's
// own export: TqvDataSet::SaveAsCSV over the same query (every value but NULL quoted,
// CR LF lines, written atomically). Fourth, the workbench's "Export to
// Excel": ExportASCII of a query tab on the offscreen platform (the re-run
// of the editor's text, then the same CSV form), also as a ratio to the
// client-side record set, which is what the tab exports. The peak resident set of
// the process is printed at the end; run one case alone
// (--benchmark_filter) for its own peak. Fifth, SaveAsCSV over a
// forward-only set (the library's streaming export).
//
// The forward-only cases use the same connection string as the others: the
// record set itself has the PostgreSQL driver read its result through a
// cursor, a block at a time, instead of copying all of it at execution, so
// memory stays flat. The peak resident set of each export is measured in a
// child process of its own at 250,000 and 1,000,000 rows (the same query
// with LIMIT).
//
// The SQLite anchor: the sqlite3 shell's ".mode csv" over a copy of the
// table in an SQLite file, against SaveAsCSV through the SQLite ODBC
// driver, forward only and client side. The SQLite driver reads a whole
// result at execution unless its connection string says StepAPI=1 (which
// it reads nowhere else): the forward-only case connects with it.
//
// Needs the cluster of testing/pgcluster (QVPRISM_PG_HOST, _PORT, _USER,
// _PASSWORD, _DB), psql and sqlite3 on PATH. The table is made once (kept between
// runs) with generate_series. ODBCSYSINI is used when set, else a private
// odbcinst.ini naming the installed psqlODBC driver is written.

#include "PeakMemory.h"

#include <workbench/ui/QueryFrameU.h>

#include <dbaccess/qvConnection.h>
#include <dbaccess/qvDataSet.h>
#include <dbaccess/qvSqlConst.h>
#include <foundation/qvProgress.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/adodb/RowStore.h>
#include <platform/gui/ScriptedPrompts.h>

#include <platform/rtl/DateUtils.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 1000000;
const QString kTable = QStringLiteral("export_bench_rows");
const QString kSelect = QStringLiteral("SELECT * FROM export_bench_rows ORDER BY id");

QString Env(const char* aName) { return QString::fromLocal8Bit(std::getenv(aName)); }

QString ConnectionString() {
  return QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;UID=%4;PWD={%5}")
      .arg(Env("QVPRISM_PG_HOST"), Env("QVPRISM_PG_PORT"), Env("QVPRISM_PG_DB"), Env("QVPRISM_PG_USER"),
           QString(Env("QVPRISM_PG_PASSWORD")).replace(u'}', QStringLiteral("}}")));
}

QString gSqliteFile;
QString SqliteConnectionString() { return QStringLiteral("Driver={SQLite3};Database=%1").arg(gSqliteFile); }
// The SQLite driver steps through a forward-only result instead of reading
// it whole at execution.
QString SqliteStreamingConnectionString() { return SqliteConnectionString() + QStringLiteral(";StepAPI=1"); }

bool InstallDriver(const QString& aFolder) {
  if (!Env("ODBCSYSINI").isEmpty()) return true;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
    const QString driver = QString::fromLatin1(folder) + QStringLiteral("/psqlodbcw.so");
    if (!QFileInfo::exists(driver)) continue;
    QFile ini(aFolder + QStringLiteral("/odbcinst.ini"));
    if (!ini.open(QIODevice::WriteOnly)) return false;
    ini.write(QStringLiteral("[PostgreSQL Unicode]\nDriver=%1\n").arg(driver).toUtf8());
    const QString sqlite = QString::fromLatin1(folder) + QStringLiteral("/libsqlite3odbc.so");
    if (QFileInfo::exists(sqlite)) ini.write(QStringLiteral("[SQLite3]\nDriver=%1\n").arg(sqlite).toUtf8());
    ini.close();
    ::setenv("ODBCSYSINI", QFile::encodeName(aFolder).constData(), 1);
    return true;
  }
  return false;
}

void EnsureTable(TADOConnection& aConnection) {
  TADODataSet count(&aConnection);
  count.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM pg_class WHERE relname = '%1'").arg(kTable));
  count.Open();
  if (count.Fields(0).AsInteger() > 0) {
    count.Close();
    count.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM ") + kTable);
    count.Open();
    if (count.Fields(0).AsInteger() == kRows) return;
    aConnection.Execute(QStringLiteral("DROP TABLE ") + kTable);
  }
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

void AppendDigits(QString& aLine, std::int64_t aValue, int aWidth = 0) {
  char16_t digits[24];
  int n = 0;
  const bool negative = aValue < 0;
  std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(aValue) : static_cast<std::uint64_t>(aValue);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v > 0);
  while (n < aWidth) digits[n++] = u'0';
  if (negative) aLine += u'-';
  while (n > 0) aLine += QChar(digits[--n]);
}

// "yyyy-mm-dd", and " hh:nn:ss" (with ".zzz" when there are milliseconds)
// for a time stamp, as psql writes them.
void AppendDateTime(QString& aLine, TDateTime aValue, bool aDate, bool aTime) {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDateTime(aValue, y, m, d, h, n, s, ms);
  if (aDate) {
    AppendDigits(aLine, y, 4);
    aLine += u'-';
    AppendDigits(aLine, m, 2);
    aLine += u'-';
    AppendDigits(aLine, d, 2);
  }
  if (!aTime) return;
  if (aDate) aLine += u' ';
  AppendDigits(aLine, h, 2);
  aLine += u':';
  AppendDigits(aLine, n, 2);
  aLine += u':';
  AppendDigits(aLine, s, 2);
  if (ms == 0) return;
  aLine += u'.';
  AppendDigits(aLine, ms, 3);
}

// One CSV field the way psql writes it: NULL empty, text quoted when it
// holds a separator, a quote or a line break (or is empty).
void AppendField(QString& aLine, const TField& aField, TCellKind aKind) {
  if (aField.IsNull()) return;
  switch (aKind) {
    case TCellKind::Int64: AppendDigits(aLine, aField.AsLargeInt()); return;
    case TCellKind::Double: aLine += QString::number(aField.AsFloat(), 'g', QLocale::FloatingPointShortest); return;
    case TCellKind::Bool: aLine += aField.AsBoolean() ? u't' : u'f'; return;
    case TCellKind::Date: AppendDateTime(aLine, aField.AsDateTime(), true, false); return;
    case TCellKind::Time: AppendDateTime(aLine, aField.AsDateTime(), false, true); return;
    case TCellKind::DateTime: AppendDateTime(aLine, aField.AsDateTime(), true, true); return;
    case TCellKind::Bytes: aLine += QString::fromLatin1(aField.AsBytes().toHex()); return;
    case TCellKind::Text: break;
  }
  const QString text = aField.AsString();
  bool quote = text.isEmpty();
  for (QChar c : text)
    if (c == u',' || c == u'"' || c == u'\n' || c == u'\r') {
      quote = true;
      break;
    }
  if (!quote) {
    aLine += text;
    return;
  }
  aLine += u'"';
  aLine += QString(text).replace(u'"', QStringLiteral("\"\""));
  aLine += u'"';
}

// Walks the record set from its first record and writes every record.
qint64 WriteCsv(TADODataSet& aData, const QString& aFileName) {
  QFile file(aFileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the CSV file");
  const TRowStore& store = *aData.Rows();
  std::vector<TCellKind> kinds;
  for (int c = 0; c < aData.FieldCount(); ++c) kinds.push_back(store.Column(c).Kind);
  QString chunk;
  chunk.reserve(1 << 17);
  qint64 rows = 0;
  for (aData.First(); !aData.Eof(); aData.Next()) {
    for (int c = 0; c < aData.FieldCount(); ++c) {
      if (c > 0) chunk += u',';
      AppendField(chunk, aData.Fields(c), kinds[static_cast<size_t>(c)]);
    }
    chunk += u'\n';
    ++rows;
    if (chunk.size() >= (1 << 16)) {
      file.write(chunk.toUtf8());
      chunk.clear();
    }
  }
  file.write(chunk.toUtf8());
  return rows;
}

std::map<std::string, std::vector<double>> gSeconds;
QString gFolder;

void Record(benchmark::State& aState, const char* aName, double aSeconds, qint64 aRows) {
  gSeconds[aName].push_back(aSeconds);
  aState.SetIterationTime(aSeconds);
  aState.counters["rows"] = static_cast<double>(aRows);
}

void PsqlCopy(benchmark::State& aState) {
  for (auto _ : aState) {
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), Env("QVPRISM_PG_PASSWORD"));
    psql.setProcessEnvironment(env);
    const QString target = gFolder + QStringLiteral("/psql.csv");
    QElapsedTimer timer;
    timer.start();
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), Env("QVPRISM_PG_HOST"),
                QStringLiteral("-p"), Env("QVPRISM_PG_PORT"), QStringLiteral("-U"), Env("QVPRISM_PG_USER"),
                QStringLiteral("-d"), Env("QVPRISM_PG_DB"), QStringLiteral("-c"),
                QStringLiteral("\\copy (%1) TO '%2' CSV").arg(kSelect, target)});
    if (!psql.waitForFinished(-1) || psql.exitCode() != 0) {
      aState.SkipWithError(psql.readAllStandardError().constData());
      return;
    }
    Record(aState, "psql", timer.nsecsElapsed() / 1e9, kRows);
  }
}

// ---- the SQLite copy of the table ----

bool RunSqlite(const QStringList& aArguments, const QString& aOutput, QString& aError) {
  QProcess sqlite;
  if (!aOutput.isEmpty()) sqlite.setStandardOutputFile(aOutput);
  sqlite.start(QStringLiteral("sqlite3"), aArguments);
  if (!sqlite.waitForFinished(-1) || sqlite.exitStatus() != QProcess::NormalExit || sqlite.exitCode() != 0) {
    aError = QString::fromLocal8Bit(sqlite.readAllStandardError());
    if (aError.isEmpty()) aError = QStringLiteral("sqlite3 failed");
    return false;
  }
  return true;
}

// Made once (kept between runs beside the system's temporary files): the
// PostgreSQL table's columns with SQLite's declared types.
bool EnsureSqliteTable(QString& aError) {
  gSqliteFile = QDir::tempPath() + QStringLiteral("/qv_export_bench_rows.sqlite");
  QProcess count;
  if (QFileInfo::exists(gSqliteFile)) {
    // Rows whose note has the 32 hex digits of PostgreSQL's md5 (a file of
    // an older run may hold other notes).
    count.start(QStringLiteral("sqlite3"),
                {gSqliteFile, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE length(note) = 32").arg(kTable)});
    if (count.waitForFinished(-1) && count.readAllStandardOutput().trimmed() == QByteArray::number(kRows))
      return true;
    QFile::remove(gSqliteFile);
  }
  std::printf("Creating %s with %d rows...\n", qPrintable(gSqliteFile), kRows);
  const QString script = QStringLiteral(
      "CREATE TABLE %1 (id INTEGER PRIMARY KEY, district INTEGER, case_no BIGINT, amount NUMERIC(12,2), "
      "ratio DOUBLE, street VARCHAR(20), note VARCHAR(32), crash_day DATE, reported TIMESTAMP, code VARCHAR(10));"
      "INSERT INTO %1 WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < %2) "
      "SELECT x, x % 1000, x * 7919, (x % 100000) / 100.0, x / 3.0, 'Street ' || (x % 5000), "
      "%3, date('2000-01-01', '+' || (x % 9000) || ' days'), "
      "datetime('2000-01-01 00:00', '+' || (x * 61) || ' seconds'), "
      "CASE WHEN x % 10 = 0 THEN NULL ELSE 'code ' || (x % 37) END FROM g;")
                             // One pass: the printf format's "%01..." is no place marker.
                             .arg(kTable, QString::number(kRows),
                                  QStringLiteral("printf('%016x%016x', x * 2654435761, x * 40503)"));
  return RunSqlite({gSqliteFile, script}, QString(), aError);
}

void SqliteShellCsv(benchmark::State& aState) {
  for (auto _ : aState) {
    QString error;
    QElapsedTimer timer;
    timer.start();
    if (!RunSqlite({QStringLiteral("-csv"), gSqliteFile, kSelect}, gFolder + QStringLiteral("/sqlite3.csv"), error)) {
      aState.SkipWithError(error.toUtf8().constData());
      return;
    }
    Record(aState, "sqlite3", timer.nsecsElapsed() / 1e9, kRows);
  }
}

// ---- the exports, by name (also run alone in a child for its memory) ----

// The record set walked with the CSV form above.
qint64 RecordSetExport(const QString& aConnectionString, CursorLocationEnum aLocation, const QString& aSql,
                       const QString& aFile) {
  TADOConnection connection;
  connection.SetConnectionString(aConnectionString);
  connection.Open();
  TADODataSet data(&connection);
  data.SetCursorLocation(aLocation);
  data.SetCommandTimeout(0);
  data.SetCommandText(aSql);
  data.Open();
  return WriteCsv(data, aFile);
}

// The library's export: SaveAsCSV, client side or over a forward-only set.
qint64 SaveAsCsvExport(const QString& aConnectionString, int aServerType, bool aForwardOnly, const QString& aSql,
                       const QString& aFile) {
  TqvConnection connection(aConnectionString, 0, aServerType, sqlCursorTypeFirehose, sqlCursorLocationClient,
                           QString(), QString(), QString(), QString(), false, nullptr, false, false);
  connection.Open();
  TqvProgress progress(QStringLiteral("bench"), QString());
  TADODataSet rows;
  TqvDataSet data(QStringLiteral("bench"), false, &connection, &progress, QString(), &rows);
  if (aForwardOnly) rows.SetCursorLocation(adUseServer);
  data.SetCommandText(aSql);
  data.Open();
  data.SaveAsCSV(aFile);
  return aForwardOnly ? kRows : data.RecordCount();
}

// The query tab's "Export to Excel" on the offscreen platform: a tab on the
// connection string, its editor holding aSql, ExportASCII to aFile.
// aNanoseconds (when given) gets the time of ExportASCII alone: the tab is
// open before the user asks for the export.
qint64 TabExport(const QString& aSql, const QString& aFile, qint64* aNanoseconds = nullptr) {
  TScriptedPromptService prompts;
  TScopedPromptService scope(prompts);
  TQueryScopeFlags flags;
  flags.PlayMediaFile = false;
  TQueryFrame frame(&flags);
  frame.SetFormParams({.ConnectionString = ConnectionString(), .ServerType = sqlServerTypePGSQLv14, .Timeout = 0,
                       .UseTransactions = false},
                      QString(), nullptr, nullptr, QString(), true, true, false, nullptr, nullptr, nullptr, nullptr);
  frame.SetSqlLines({aSql});
  QElapsedTimer timer;
  timer.start();
  frame.ExportASCII(aFile, false);
  if (aNanoseconds) *aNanoseconds = timer.nsecsElapsed();
  return frame.ADODataSet().RecordCount();
}

qint64 RunExport(const QString& aName, const QString& aSql, const QString& aFile) {
  if (aName == u"client") return RecordSetExport(ConnectionString(), adUseClient, aSql, aFile);
  if (aName == u"forward") return RecordSetExport(ConnectionString(), adUseServer, aSql, aFile);
  if (aName == u"dataset") return SaveAsCsvExport(ConnectionString(), sqlServerTypePGSQLv14, false, aSql, aFile);
  if (aName == u"tab") return TabExport(aSql, aFile);
  if (aName == u"ds-fwd") return SaveAsCsvExport(ConnectionString(), sqlServerTypePGSQLv14, true, aSql, aFile);
  if (aName == u"sq-client") return SaveAsCsvExport(SqliteConnectionString(), sqlServerTypeOtherOleDB, false, aSql, aFile);
  if (aName == u"sq-fwd")
    return SaveAsCsvExport(SqliteStreamingConnectionString(), sqlServerTypeOtherOleDB, true, aSql, aFile);
  throw std::runtime_error("unknown export");
}

void Export(benchmark::State& aState, const char* aName) {
  for (auto _ : aState) {
    QElapsedTimer timer;
    timer.start();
    const qint64 rows = RunExport(QLatin1String(aName), kSelect, gFolder + QStringLiteral("/%1.csv").arg(QLatin1String(aName)));
    Record(aState, aName, timer.nsecsElapsed() / 1e9, rows);
  }
}

void QueryTabExportAscii(benchmark::State& aState) {
  for (auto _ : aState) {
    qint64 nanoseconds = 0;
    const qint64 rows = TabExport(kSelect, gFolder + QStringLiteral("/tab.csv"), &nanoseconds);
    Record(aState, "tab", nanoseconds / 1e9, rows);
  }
}

// One export alone in a child process: its peak resident set in MiB, or
// -1 when the child failed.
double ChildPeakRss(const QString& aName, int aRows) {
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--rss-probe"), aName, QString::number(aRows), gSqliteFile});
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
  bool ok = false;
  const double peak = child.readAllStandardOutput().trimmed().toDouble(&ok);
  return ok ? peak : -1;
}

// QV_EXPORT_BENCH_KEEP names a folder where a probe leaves its file (as
// <name>-<rows>.csv), to compare the bytes of two builds' exports.
int RssProbe(const QString& aName, int aRows, const QString& aSqliteFile) {
  gSqliteFile = aSqliteFile;
  QTemporaryDir folder;
  const QString keep = Env("QV_EXPORT_BENCH_KEEP");
  const QString file = keep.isEmpty() ? folder.path() + QStringLiteral("/probe.csv")
                                      : keep + QStringLiteral("/%1-%2.csv").arg(aName).arg(aRows);
  try {
    RunExport(aName, kSelect + QStringLiteral(" LIMIT %1").arg(aRows), file);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench probe %s: %s\n", qPrintable(aName), e.what());
    return 1;
  }
  std::printf("%.1f\n", PeakMemoryMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (Env("QVPRISM_PG_HOST").isEmpty()) {
    std::fprintf(stderr, "export_bench: QVPRISM_PG_HOST is not set; start testing/pgcluster and export what it prints\n");
    return 1;
  }
  if (argc == 5 && std::string(argv[1]) == "--rss-probe")
    return RssProbe(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
  QTemporaryDir folder;
  gFolder = folder.path();
  if (!InstallDriver(gFolder)) {
    std::fprintf(stderr, "export_bench: no psqlODBC driver found\n");
    return 1;
  }
  try {
    TADOConnection connection;
    connection.SetConnectionString(ConnectionString());
    connection.SetCommandTimeout(0);
    connection.Open();
    EnsureTable(connection);
    QString error;
    if (!EnsureSqliteTable(error)) throw std::runtime_error(error.toStdString());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench: %s\n", e.what());
    return 1;
  }

  const auto add = [](const char* aTitle, auto aFunction) {
    benchmark::RegisterBenchmark(aTitle, aFunction)
        ->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  add("psql \\copy to CSV (anchor)", PsqlCopy);
  add("record set, client side, to CSV", [](benchmark::State& s) { Export(s, "client"); });
  add("record set, forward only, to CSV", [](benchmark::State& s) { Export(s, "forward"); });
  add("TqvDataSet::SaveAsCSV", [](benchmark::State& s) { Export(s, "dataset"); });
  add("TqvDataSet::SaveAsCSV, forward only", [](benchmark::State& s) { Export(s, "ds-fwd"); });
  add("query tab ExportASCII", QueryTabExportAscii);
  add("sqlite3 .mode csv (SQLite anchor)", SqliteShellCsv);
  add("SQLite SaveAsCSV, client side", [](benchmark::State& s) { Export(s, "sq-client"); });
  add("SQLite SaveAsCSV, forward only", [](benchmark::State& s) { Export(s, "sq-fwd"); });
  benchmark::Initialize(&argc, argv);
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();

  auto median = [](std::vector<double> aRuns) {
    std::sort(aRuns.begin(), aRuns.end());
    return aRuns.empty() ? 0.0 : aRuns[aRuns.size() / 2];
  };
  const auto summary = [&](const char* aAnchor, const char* aAnchorTitle, std::initializer_list<const char*> aNames) {
    const double anchor = median(gSeconds[aAnchor]);
    if (anchor <= 0) return;
    std::printf("\nExport of %d rows x 10 columns to CSV, medians, as a ratio to %s (%.2f s):\n", kRows,
                aAnchorTitle, anchor);
    for (const char* name : aNames)
      if (gSeconds.count(name)) {
        const double seconds = median(gSeconds[name]);
        std::printf("  %-9s %.2f s  = %.2f x %s\n", name, seconds, seconds / anchor, aAnchorTitle);
      }
  };
  summary("psql", "psql \\copy", {"client", "forward", "dataset", "ds-fwd", "tab"});
  summary("sqlite3", "sqlite3 .mode csv", {"sq-client", "sq-fwd"});
  // The tab exports the client-side record set it re-runs: what it adds on
  // top of that set, as a ratio measured in the same run.
  if (median(gSeconds["client"]) > 0 && gSeconds.count("tab"))
    std::printf("\nQuery tab's export against the client-side record set: %.2f x\n",
                median(gSeconds["tab"]) / median(gSeconds["client"]));
  std::printf("Goal: forward only and the tab's export <= 2.0 x the anchor; the tab <= 1.2 x the record set.\n");
  std::printf("Peak resident set of the run: %.0f MiB\n", PeakMemoryMb());

  std::printf("\nPeak resident set of one export alone (MiB; flat for a streaming export):\n");
  std::printf("  %-9s %9s %9s\n", "", "250,000", "1,000,000");
  // Only the exports this run measured (all of them unless --benchmark_filter
  // picked some).
  for (const char* name : {"forward", "ds-fwd", "sq-fwd", "dataset", "sq-client", "tab"})
    if (gSeconds.count(name))
      std::printf("  %-9s %9.0f %9.0f\n", name, ChildPeakRss(QLatin1String(name), 250000),
                  ChildPeakRss(QLatin1String(name), 1000000));
  return 0;
}
