// Junction binder through its window, on a generated county (testing/binder,
// the seed of binder_match_bench) in a SQLite file: streets, nodes and one
// crashes row per crash. kHelp below is what --help prints: the phases, the
// defaults, the goals and where the files go.
//
// Each figure is measured in a child process of its own (this program run
// with --phase), on the offscreen platform with private HOME, XDG and
// registry folders, so that its peak memory (VmHWM) is its own.

#include "PeakMemory.h"

#include <binder/BinderScopes.h>
#include <binder/Int2NodeMapper.h>
#include <binder/ui/JunctionBinderApp.h>
#include <binder/ui/MainFormU.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/StrUtils.h>
#include <platform/shell/Shell.h>
#include <testing/binder/CountyGenerator.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

// This is the seed binder_match_bench's main uses, so both benches generate one county for the
// same sizes.
constexpr unsigned kSeed = 20261214u;

// Printed to stdout on --help, and to stderr with exit 2 on bad size arguments.
constexpr const char* kHelp =
    "usage: binder_window_bench [--only PHASE] [--county FILE] [NODES [INTERSECTIONS]]\n"
    "\n"
    "The junction binder's window on a generated county of NODES GIS nodes and\n"
    "INTERSECTIONS intersection pairs (defaults 50000 and 100000), each phase in\n"
    "a child process of its own on the offscreen platform:\n"
    "  engine    the anchor: the engine alone reloads everything (a settings\n"
    "            change with \"Clear all cache data\", no progress object)\n"
    "  load      the window: \"Settings ...\" with \"Clear all cache data\" and\n"
    "            \"Ok\", from the click until its message (the reload, the cache\n"
    "            saved, the lists refilled), on a window started without cache\n"
    "  restart   the window started again on the cache \"load\" saved, from the\n"
    "            process's start until the controls are enabled\n"
    "  automap   \"Clean data ...\" > \"Auto-map by node\" (not re-mapping mapped\n"
    "            crashes) on a copy of the county, from \"Run\" until its\n"
    "            message; then what it wrote: the crashes mapped, a digest of\n"
    "            every crash's node and street ids, and the log's lines less\n"
    "            their first (its title) with their digest\n"
    "Each row gives the seconds, the ratio to the engine and the phase's peak\n"
    "memory (VmHWM, MB).\n"
    "Goals: load <= 1.5x engine, restart <= 1.5 s, every VmHWM <= 200 MB,\n"
    "automap <= 20 s.\n"
    "\n"
    "--only PHASE      runs only that phase, and load, which every run makes\n"
    "                  (restart and automap start from its cache);\n"
    "                  --only engine-automap runs the auto-map on the engine\n"
    "                  alone (no window, no progress), for a profiler, and counts\n"
    "                  its round trips by kind.\n"
    "--county FILE     keeps the county's database in FILE, made there when it\n"
    "                  is missing or incomplete and used as it is otherwise, so\n"
    "                  later runs of the same size skip making it.\n"
    "\n"
    "Files: everything goes into a folder of this run's own under $TMPDIR (else\n"
    "/tmp), binder_window_bench-XXXXXX, removed when the run ends: the county's\n"
    "database county_NODES_INTERSECTIONS.db (unless --county names another\n"
    "file), its copy for the auto-map, and each phase's HOME, XDG and registry\n"
    "folders.\n";

QString Env(const char* aName) { return QString::fromLocal8Bit(std::getenv(aName)); }

// Only the SQLite driver is needed here. Returns the ini text for the first library folder holding
// it, or empty when none does, which main reports as no driver.
QString DriverIni() {
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc", "/usr/lib/odbc"}) {
    const QString base = QString::fromLatin1(folder);
    if (QFileInfo::exists(base + "/libsqlite3odbc.so")) return "[SQLite3]\nDriver=" + base + "/libsqlite3odbc.so\n";
  }
  return {};
}

// A child's figure: a line "@ name value" on standard output.
void Report(const char* aName, const QString& aValue) {
  // The parent keeps only lines starting "@ " and splits them on spaces, so a value must hold no
  // space. The flush puts the line into the pipe even if the child dies later.
  std::printf("@ %s %s\n", aName, qPrintable(aValue));
  std::fflush(stdout);
}
// Three decimals: 1.23456 reports as 1.235.
void Report(const char* aName, double aValue) { Report(aName, QString::number(aValue, 'f', 3)); }

// Every connection to a county file, in the parent and in the children, goes through this one
// string.
QString SqliteConnection(const QString& aFile) {
  return "Driver={SQLite3};Database=" + aFile + ";FKSupport=1;Timeout=10000";
}

// --- the county's database ---

void MakeCounty(const QString& aFile, const TCounty& aCounty) {
  // The old file is removed first because the CREATE TABLE statements below fail on tables that
  // already exist.
  QFile::remove(aFile);
  TADOConnection connection;
  connection.SetConnectionString(SqliteConnection(aFile));
  connection.Open();
  for (const char* sql :
       {"CREATE TABLE streets (street_id INTEGER NOT NULL PRIMARY KEY, street_name VARCHAR(60) NOT NULL)",
        "CREATE TABLE crashes (case_id VARCHAR(20) NOT NULL PRIMARY KEY, crash_date TIMESTAMP, node_id INTEGER, "
        "primary_street VARCHAR(60), cross_street VARCHAR(60), primary_street_id INTEGER, cross_street_id INTEGER, "
        "dir1 VARCHAR(4), dir2 VARCHAR(4))",
        "CREATE TABLE gis_nodes (node_id INTEGER, node_name VARCHAR(250), streets VARCHAR(250))",
        "CREATE TABLE bench_complete (n INTEGER)"}) {
    connection.Execute(QString::fromLatin1(sql));
  }
  // All rows, the indexes and the completion mark are committed together.
  connection.BeginTrans();
  QStringList rows;
  auto flush = [&](const QString& aTable) {
    if (rows.isEmpty()) return;
    connection.Execute("INSERT INTO " + aTable + " VALUES " + rows.join(u','));
    rows.clear();
  };
  // Street ids are positions plus one, so Streets[0] gets id 1.
  for (qsizetype i = 0; i < aCounty.Streets.size(); ++i) {
    rows << u'(' + QString::number(i + 1) + u',' + QuotedStr(aCounty.Streets[i]) + u')';
    if (rows.size() >= 400) flush("streets");
  }
  flush("streets");
  for (const TCountyNode& n : aCounty.Nodes) {
    rows << u'(' + QString::number(n.Number) + u',' + QuotedStr(n.Name) + u',' + QuotedStr(n.Streets) + u')';
    if (rows.size() >= 400) flush("gis_nodes");
  }
  flush("gis_nodes");
  // Counts every crash row written. Its final value goes into bench_complete, which CountyCrashes
  // returns.
  int caseNumber = 0;
  for (const TCountyIntersection& i : aCounty.Intersections) {
    const QString streets = QuotedStr(i.Primary) + u',' + QuotedStr(i.Cross) + u',' + QString::number(i.PrimaryId) + u',' +
                            QString::number(i.CrossId) + ",'N','S')";
    // An intersection gives UnMatched + Matched crashes. The first UnMatched get node_id NULL, the
    // rest 1. For example, a first intersection with UnMatched 2 and Matched 1 gives K-0000001 and
    // K-0000002 with NULL, and K-0000003 with 1.
    for (int k = 0; k < i.UnMatched + i.Matched; ++k) {
      // Padding to seven digits keeps the text order of case_id equal to creation order, which
      // both ORDER BY c.case_id queries sort by.
      const QString caseId = QStringLiteral("K-%1").arg(++caseNumber, 7, 10, QChar(u'0'));
      rows << "('" + caseId + "','2024-03-01 08:00:00'," + (k < i.UnMatched ? QStringLiteral("NULL") : QStringLiteral("1")) +
                  u',' + streets;
      if (rows.size() >= 400) flush("crashes");
    }
  }
  flush("crashes");
  // The crashes of one intersection, either way round and case ignored, as
  // the crashes query asks for them.
  connection.Execute("CREATE INDEX crashes_streets ON crashes (primary_street COLLATE NOCASE, cross_street COLLATE NOCASE)");
  connection.Execute("CREATE INDEX crashes_streets2 ON crashes (cross_street COLLATE NOCASE, primary_street COLLATE NOCASE)");
  // Serves the street lookup by name.
  connection.Execute("CREATE INDEX streets_name ON streets (street_name)");
  // Written last: it says the county is whole.
  connection.Execute("INSERT INTO bench_complete VALUES (" + QString::number(caseNumber) + u')');
  connection.CommitTrans();
}

// The crash count recorded by a finished MakeCounty. It is -1 when the file is missing, when the
// table is missing (the open throws), or when the table is empty. main remakes the county on -1.
int CountyCrashes(const QString& aFile) {
  if (!QFileInfo::exists(aFile)) return -1;
  try {
    TADOConnection connection;
    connection.SetConnectionString(SqliteConnection(aFile));
    connection.Open();
    TADODataSet count(&connection);
    count.SetParamCheck(false);
    count.SetCommandText("SELECT n FROM bench_complete");
    count.Open();
    return count.Eof() ? -1 : count.Fields(0).AsInteger();
  } catch (const std::exception&) {
    return -1;
  }
}

// The same mapper conditions as binder_match_bench, on one crash row per crash. The count query
// therefore uses COUNT(*) rather than a sum. The duplicate-streets settings name the crashes and
// streets tables and their id fields.
void Settings(const QString& aDatabase, const TCounty& aCounty, TMapperSettings& settings) {
  const QString connection = SqliteConnection(aDatabase);
  settings.NodeStreetDelimiter = " / ";
  settings.NodeIsNullCond = "node_id IS NULL";
  settings.NodeIsNotNullCond = "node_id IS NOT NULL";
  settings.StreetSuffixes().AddStrings(aCounty.Suffixes);
  for (int kind = 0; kind < msStoredQueryCount; ++kind)
    settings.Queries(static_cast<msQueryType>(kind)).SetConnectionString(connection);
  TDuplicateStreetsSettings& duplicates = settings.DuplicateStreetsSettings();
  duplicates.SetConnectionString(connection);
  duplicates.SetCrashesTableName("crashes");
  duplicates.SetCrashesPrimaryField("primary_street_id");
  duplicates.SetCrashesCrossField("cross_street_id");
  duplicates.SetStreetsTableName("streets");
  duplicates.SetStreetsIDField("street_id");
  duplicates.SetStreetsNameField("street_name");
  auto sql = [&](msQueryType aKind, const QString& aText) { settings.Queries(aKind).SQL().Add(aText); };
  sql(IntCountQuery,
      "SELECT primary_street AS PrimaryStreet, cross_street AS CrossStreet, primary_street_id AS PrimaryStreetID, "
      "cross_street_id AS CrossStreetID, COUNT(*) AS CrashCount FROM crashes WHERE %s "
      "GROUP BY primary_street, cross_street, primary_street_id, cross_street_id");
  // Holds a %s condition and then four street slots, the pair in both orders. COLLATE NOCASE on
  // each comparison matches the two NOCASE indexes MakeCounty builds.
  sql(CrashesQuery,
      "SELECT c.case_id AS CaseId, c.crash_date AS CrashDate, c.node_id AS NodeId, c.primary_street AS PrimaryStreet, "
      "c.cross_street AS CrossStreet, c.primary_street_id AS PrimaryStreetId, c.cross_street_id AS CrossStreetId, "
      "c.dir1 AS Dir1, c.dir2 AS Dir2 FROM crashes c WHERE %s AND ((c.primary_street = '%s' COLLATE NOCASE AND "
      "c.cross_street = '%s' COLLATE NOCASE) OR (c.cross_street = '%s' COLLATE NOCASE AND c.primary_street = '%s' "
      "COLLATE NOCASE)) ORDER BY c.case_id");
  sql(NodesQuery, "SELECT node_id AS NodeId, node_name AS NodeName, streets AS Streets FROM gis_nodes ORDER BY node_id");
  // Writes node_id and both street ids, the three values CrashDigest hashes besides case_id.
  sql(UpdateCrashQuery,
      "UPDATE crashes SET node_id = %d, primary_street_id = %d, cross_street_id = %d WHERE case_id = '%s'");
  sql(LookupStreetIdQuery, "SELECT street_id AS StreetId FROM streets WHERE street_name = '%s'");
}

// --- the children ---

struct TChildArgs {
  // main treats an empty Phase as the parent run and any other value as a child.
  QString Phase;
  QString Database;
  int Nodes = 0;
  int Intersections = 0;
};

// Answers every question from a script, recording when each prompt came.
class TTimedPrompts : public TScriptedPromptService {
public:
  // Keeps a reference to the clock, which must outlive this object; RunChild's clock does.
  explicit TTimedPrompts(const QElapsedTimer& aClock) : mClock(aClock) {}
  using TPromptService::MessageDlg;
  // The time is taken before the scripted answer, so it marks when the prompt appeared. mTimes
  // gets one entry per call, and TimeOf reads it by Shown()'s index.
  TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                          TMsgDlgBtn aDefaultButton, QWidget* aParent) override {
    mTimes.push_back(mClock.nsecsElapsed() / 1e9);
    return TScriptedPromptService::MessageDlg(aText, aType, aButtons, aDefaultButton, aParent);
  }
  // The time of the first prompt whose text starts with aText, or -1.
  double TimeOf(const QString& aText) const {
    // With no match this returns -1, so the phase's reported seconds come out negative.
    for (std::size_t i = 0; i < Shown().size(); ++i)
      if (Shown()[i].Text.startsWith(aText)) return mTimes[i];
    return -1;
  }

private:
  const QElapsedTimer& mClock;
  std::vector<double> mTimes;
};

// Posts a zero-delay check of the active modal widget's name. Until the named dialog is up, it
// posts itself again each pass of the event loop. The click that opens a modal dialog blocks in
// the dialog's own loop, and these timers keep firing inside it. The lambda copies aName and
// aAnswer because it outlives the call.
void WhenModal(const QString& aName, std::function<void(QWidget&)> aAnswer) {
  QTimer::singleShot(0, qApp, [aName, aAnswer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == aName)
      aAnswer(*modal);
    else
      WhenModal(aName, aAnswer);
  });
}

// Throws naming the control when it is missing. In a child, main catches it, prints "failed" and
// exits 1.
template <class T>
T& Child(QWidget& aParent, const QString& aName) {
  T* child = aParent.findChild<T*>(aName);
  if (!child) throw std::runtime_error(("no control " + aName).toStdString());
  return *child;
}

// Goes to stderr, which RunPhase forwards, so problems show in the parent's output without being
// read as figures.
void PrintProblems(const TTimedPrompts& aPrompts) {
  for (const QString& problem : aPrompts.Problems()) std::fprintf(stderr, "prompt problem: %s\n", qPrintable(problem));
  for (const TShownPrompt& prompt : aPrompts.Shown())
    if (prompt.Type == TMsgDlgType::mtError || prompt.Type == TMsgDlgType::mtWarning)
      std::fprintf(stderr, "prompt: %s\n", qPrintable(prompt.Text));
}

// SHA-1 over one "case_id|node_id|primary id|cross id" line per crash in case_id order, cut to 16
// hex digits. aMapped counts crashes whose node_id is not null.
QString CrashDigest(const QString& aDatabase, int& aMapped) {
  TADOConnection connection;
  connection.SetConnectionString(SqliteConnection(aDatabase));
  connection.Open();
  TADODataSet rows(&connection);
  rows.SetParamCheck(false);
  rows.SetCommandText("SELECT case_id, node_id, primary_street_id, cross_street_id FROM crashes ORDER BY case_id");
  rows.Open();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  aMapped = 0;
  while (!rows.Eof()) {
    if (!rows.Fields(1).IsNull()) ++aMapped;
    hash.addData((rows.Fields(0).AsString() + u'|' + rows.Fields(1).AsString() + u'|' + rows.Fields(2).AsString() +
                  u'|' + rows.Fields(3).AsString() + u'\n')
                     .toUtf8());
    rows.Next();
  }
  return QString::fromLatin1(hash.result().toHex().left(16));
}

// The newest process log: its lines after the title, and their digest.
void ReportLog(const QString& aFolder) {
  // QDir::Time sorts newest first, so first() is the latest process log.
  const QFileInfoList logs = QDir(aFolder).entryInfoList({"Process*.log"}, QDir::Files, QDir::Time);
  if (logs.isEmpty()) return;
  QFile file(logs.first().absoluteFilePath());
  if (!file.open(QIODevice::ReadOnly)) return;
  // Skips the title line, so it is neither counted nor hashed.
  file.readLine();
  QCryptographicHash hash(QCryptographicHash::Sha1);
  int lines = 0;
  while (!file.atEnd()) {
    hash.addData(file.readLine());
    ++lines;
  }
  Report("log_lines", QString::number(lines));
  Report("log_digest", QString::fromLatin1(hash.result().toHex().left(16)));
}

// Runs one phase. engine and engine-automap drive the mapper under a QCoreApplication. The other
// phases start the window under a QApplication and answer its prompts from a script. Every figure
// goes out through Report.
int RunChild(int argc, char** argv, const TChildArgs& aArgs, const QElapsedTimer& aSinceStart) {
  // The restart reads its settings from Config.xml, as the program does.
  TMapperSettings settings;
  // The other phases regenerate the county only for its street suffixes; the same seed and sizes
  // give the parent's county.
  if (aArgs.Phase != "restart") Settings(aArgs.Database, GenerateCounty(kSeed, aArgs.Nodes, aArgs.Intersections), settings);
  if (aArgs.Phase == "engine" || aArgs.Phase == "engine-automap") {
    QCoreApplication app(argc, argv);
    TInt2NodeMapper mapper(settings);
    bool cancelled = false;
    QElapsedTimer timer;
    if (aArgs.Phase == "engine") {
      TMapperSettings reset;
      reset.CopyFrom(settings);
      // FullReset stands for the window's "Clear all cache data", so ChangeMapperSettings reloads
      // everything without a progress object.
      reset.FullReset = true;
      timer.start();
      mapper.ChangeMapperSettings(reset, nullptr, cancelled);
      Report("seconds", timer.nsecsElapsed() / 1e9);
      Report("intersections", QString::number(mapper.IntCount()));
      // The window runs the same test at every start: a failure there would
      // show as a prompt and skew nothing, but says the county is not set up.
      QStringList log;
      if (!mapper.TestGeneralSettings(log, nullptr)) std::fprintf(stderr, "%s\n", qPrintable(log.join(u'\n')));
    } else {
      // QV_BENCH_CACHE is the load phase's cache, which the parent passes only to this phase.
      mapper.LoadCache(Env("QV_BENCH_CACHE"), nullptr, cancelled);
      // QVPRISM_TEMP_DIR is the child's private tmp folder, set by RunPhase.
      QFile logFile(Env("QVPRISM_TEMP_DIR") + "/binder_window_bench_engine.log");
      if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
      QTextStream log(&logFile);
      log << "Process all exactly 1 matches\n";
      // The round trips, by the command's first word (the data-access
      // layer's test seam sees every one).
      std::map<QString, int> trips;
      // Execute steps are counted by their command's first word in upper case, e.g. "update
      // crashes ..." as UPDATE. Other steps are counted under the step's own name.
      SetAdoFaultHookForTesting([&trips](const char* aStep, const QString& aCommand) {
        ++trips[QByteArrayView(aStep) == "Execute" ? aCommand.section(u' ', 0, 0).toUpper() : QString::fromLatin1(aStep)];
      });
      timer.start();
      int mapped = 0;
      {
        // The block closes before the time is read, so whatever the lease's destruction does
        // counts in the figure.
        const int2node::TConnectionLease connections(mapper);
        mapped = mapper.AutoAssignPerfectMatches(false, log, nullptr, cancelled);
      }
      Report("seconds", timer.nsecsElapsed() / 1e9);
      // The hook is cleared after the timing, before the mapped count is reported.
      SetAdoFaultHookForTesting({});
      Report("mapped", QString::number(mapped));
      QStringList counts;
      for (const auto& [kind, count] : trips) counts << kind + u':' + QString::number(count);
      Report("round_trips", counts.join(u','));
    }
    Report("vmhwm", PeakMemoryMb());
    return 0;
  }

  // Window phases. The clock starts here, so prompt times are measured from the application's
  // creation.
  QApplication app(argc, argv);
  QElapsedTimer clock;
  clock.start();
  TTimedPrompts prompts(clock);
  const TScopedPromptService scope(prompts);
  // Every detached start goes to this hook, which answers true.
  shell::SetStartDetachedHookForTesting([](const QString&, const QStringList&, const QString&) { return true; });
  if (aArgs.Phase == "load" || aArgs.Phase == "automap") {
    // Before the window reads it.
    TMapperSettings saved;
    // The restart writes nothing and reuses the Config.xml the load phase saved, since the parent
    // runs both in one root. automap writes its own settings, pointing at the copy.
    saved.CopyFrom(settings);
    saved.SaveToXML(MapperConfigFileName());
  }
  std::unique_ptr<TJunctionBinder> binder = JunctionBinderStart();
  TMainForm& form = *binder->MainForm;
  while (!form.StartupDone()) QCoreApplication::processEvents();
  // Measured from the top of main, so the restart's figure includes argument parsing and the
  // driver setup.
  const double started = aSinceStart.nsecsElapsed() / 1e9;
  double from = 0;
  if (aArgs.Phase == "restart") {
    Report("seconds", started);
    Report("intersections", QString::number(form.Mapper().IntCount()));
  } else if (aArgs.Phase == "load") {
    // Scripted answers match a prompt by its opening text; Yes starts the reload.
    prompts.Add({"Reload them now?", mrYes, {}});
    // Registered before the click, since the click blocks in the dialog. from is taken just before
    // Ok, after the checkbox, so the figure covers Ok through the "Full reset selected." message.
    WhenModal("SettingsForm", [&from, &clock](QWidget& aDialog) {
      Child<QCheckBox>(aDialog, "ResetAllDataChk").setChecked(true);
      from = clock.nsecsElapsed() / 1e9;
      Child<QAbstractButton>(aDialog, "OkBut").click();
    });
    Child<QAbstractButton>(form, "SettingsBut").click();
    Report("seconds", prompts.TimeOf("Full reset selected.") - from);
    Report("intersections", QString::number(form.Mapper().IntCount()));
  } else if (aArgs.Phase == "automap") {
    // Yes runs the iteration. No declines remapping, so crashes already mapped stay as they are.
    prompts.Add({"This process will iterate", mrYes, {}});
    prompts.Add({"You may choose to remap", mrNo, {}});
    WhenModal("ProcessesForm", [&from, &clock](QWidget& aDialog) {
      auto& list = Child<QListView>(aDialog, "ProcessesLB");
      // Selects the list's second row, then starts the timing just before Run.
      list.setCurrentIndex(list.model()->index(1, 0));
      from = clock.nsecsElapsed() / 1e9;
      Child<QAbstractButton>(aDialog, "RunBut").click();
    });
    Child<QAbstractButton>(form, "CleanDataBut").click();
    Report("seconds", prompts.TimeOf("Process complete.") - from);
    for (const TShownPrompt& prompt : prompts.Shown())
      if (prompt.Text.startsWith("Process complete.")) Report("message", QString(prompt.Text).replace(u' ', u'_').replace(u'\n', u'|'));
    int mapped = 0;
    // The digest is read from the copy this phase wrote to, not from the pristine county.
    Report("crash_digest", CrashDigest(aArgs.Database, mapped));
    Report("crashes_with_node", QString::number(mapped));
    ReportLog(TMainForm::LogsFolder());
  }
  Report("vmhwm", PeakMemoryMb());
  PrintProblems(prompts);
  // The window is hidden before JunctionBinderFinish takes the binder.
  binder->MainForm->hide();
  JunctionBinderFinish(std::move(binder));
  shell::SetStartDetachedHookForTesting({});
  return 0;
}

// --- the parent ---

struct TFigures {
  // The child's figures by name, as the "@ " lines gave them. Seconds and Vmhwm give -1 when a
  // child ended before reporting them.
  std::map<QString, QString> Values;
  double Seconds() const { return Values.count("seconds") ? Values.at("seconds").toDouble() : -1; }
  double Vmhwm() const { return Values.count("vmhwm") ? Values.at("vmhwm").toDouble() : -1; }
};

// Runs one phase as a child with private HOME, XDG, registry, temp and common folders under aRoot,
// all made here, and collects its "@ " figures. Phases that share aRoot share those folders'
// files.
TFigures RunPhase(const QString& aProgram, const QString& aPhase, const QString& aRoot, const QString& aDatabase,
                  int aNodes, int aIntersections, const QString& aCache = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("HOME", aRoot + "/home");
  environment.insert("XDG_CONFIG_HOME", aRoot + "/home/.config");
  environment.insert("XDG_DATA_HOME", aRoot + "/data");
  environment.insert("XDG_CACHE_HOME", aRoot + "/home/.cache");
  environment.insert("XDG_RUNTIME_DIR", aRoot + "/runtime");
  environment.insert("QVPRISM_REGISTRY_ROOT", aRoot + "/registry");
  environment.insert("QVPRISM_TEMP_DIR", aRoot + "/tmp");
  environment.insert("QVPRISM_COMMON_APPDATA", aRoot + "/common");
  if (!aCache.isEmpty()) environment.insert("QV_BENCH_CACHE", aCache);
  for (const char* folder : {"/home", "/data", "/runtime", "/registry", "/tmp", "/common"})
    QDir().mkpath(aRoot + folder);
  // XDG_RUNTIME_DIR gets owner-only rights, the mode Qt expects of a runtime folder.
  QFile::setPermissions(aRoot + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess child;
  child.setProcessEnvironment(environment);
  // The child's stderr passes straight to the parent's, while its stdout is captured for the
  // figures.
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The sizes go along so the child regenerates the same county.
  child.start(aProgram, {"--phase", aPhase, "--db", aDatabase, QString::number(aNodes), QString::number(aIntersections)});
  child.waitForFinished(-1);
  TFigures figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    if (!line.startsWith("@ ")) continue;
    // Only the second word is kept as the value, which is why Report values hold no spaces.
    const QList<QByteArray> parts = line.mid(2).split(' ');
    figures.Values[QString::fromUtf8(parts.value(0))] = QString::fromUtf8(parts.value(1));
  }
  // A failed child is reported, but its figures still return. Missing ones print as -1.
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
    std::fprintf(stderr, "phase %s failed (exit %d)\n", qPrintable(aPhase), child.exitCode());
  return figures;
}

void PrintRow(const char* aName, const TFigures& aFigures, double aAnchor) {
  const double seconds = aFigures.Seconds();
  // The ratio is 0 when the anchor is not positive, e.g. when --only restart skipped the engine.
  std::printf("%-9s %9.2f %9.2f %9.0f", aName, seconds, aAnchor > 0 ? seconds / aAnchor : 0.0, aFigures.Vmhwm());
  // Extra figures print as key=value in the map's key order.
  for (const auto& [key, value] : aFigures.Values)
    if (key != "seconds" && key != "vmhwm") std::printf("  %s=%s", qPrintable(key), qPrintable(value));
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  // Started first, so the restart child's "seconds" covers its whole process.
  sinceStart.start();
  TChildArgs args;
  QString only;
  QString county;
  QStringList numbers;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Each option takes the next argument. Anything else, an unknown flag included, is a size, and
    // a flag then fails toInt below.
    if (arg == "--phase" && i + 1 < argc)
      args.Phase = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--db" && i + 1 < argc)
      args.Database = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--only" && i + 1 < argc)
      only = QString::fromLocal8Bit(argv[++i]);
    else if (arg == "--county" && i + 1 < argc)
      county = QString::fromLocal8Bit(argv[++i]);
    else
      numbers << arg;
  }
  bool nodesRead = true;
  bool intersectionsRead = true;
  args.Nodes = numbers.size() > 0 ? numbers[0].toInt(&nodesRead) : 50000;
  args.Intersections = numbers.size() > 1 ? numbers[1].toInt(&intersectionsRead) : 100000;
  // For example, "abc", "0" or a third number prints the help to stderr and exits 2.
  if (!nodesRead || !intersectionsRead || args.Nodes <= 0 || args.Intersections <= 0 || numbers.size() > 2) {
    std::fputs(kHelp, stderr);
    return 2;
  }

  // The run's own folder: no other run (of any user) shares a name in it.
  QTemporaryDir scratch(QDir::tempPath() + "/binder_window_bench-XXXXXX");
  // Children also make one of these, unused, since main makes it before the phase check.
  if (!scratch.isValid()) {
    std::fprintf(stderr, "cannot make a folder under %s: %s\n", qPrintable(QDir::tempPath()),
                 qPrintable(scratch.errorString()));
    return 1;
  }
  // Children inherit ODBCSYSINI through systemEnvironment(), so they skip this and use the
  // parent's file. The file must outlive them: scratch is removed only when the parent's main
  // returns.
  if (Env("ODBCSYSINI").isEmpty()) {
    QFile ini(scratch.path() + "/odbcinst.ini");
    const QString drivers = DriverIni();
    if (drivers.isEmpty() || !ini.open(QIODevice::WriteOnly)) {
      std::fprintf(stderr, "no SQLite ODBC driver\n");
      return 1;
    }
    ini.write(drivers.toUtf8());
    ini.close();
    ::setenv("ODBCSYSINI", QFile::encodeName(scratch.path()).constData(), 1);
  }
  try {
    // A child returns here with its phase's exit code.
    if (!args.Phase.isEmpty()) return RunChild(argc, argv, args, sinceStart);

    QCoreApplication app(argc, argv);
    const QString tag = QString::number(args.Nodes) + "_" + QString::number(args.Intersections);
    // county is still the --county text here; the TCounty of the same name is declared on the next
    // line.
    const QString pristine = county.isEmpty() ? scratch.path() + "/county_" + tag + ".db" : county;
    const TCounty county = GenerateCounty(kSeed, args.Nodes, args.Intersections);
    // A missing or unfinished county is made; a complete one is used as it is.
    int crashes = CountyCrashes(pristine);
    if (crashes < 0) {
      std::printf("making the county in %s...\n", qPrintable(pristine));
      MakeCounty(pristine, county);
      crashes = CountyCrashes(pristine);
    }
    std::printf("county: %d streets, %d nodes, %d intersection pairs, %d crashes\n",
                static_cast<int>(county.Streets.size()), args.Nodes, args.Intersections, crashes);
    std::printf("%-9s %9s %9s %9s\n", "phase", "seconds", "x engine", "VmHWM MB");
    const QString program = QCoreApplication::applicationFilePath();
    auto wanted = [&](const QString& aPhase) { return only.isEmpty() || only == aPhase; };
    double anchor = 0;
    // The engine also runs for a load-only run, since load's ratio needs its anchor.
    if (wanted("engine") || wanted("load")) {
      const TFigures engine = RunPhase(program, "engine", scratch.path() + "/engine", pristine, args.Nodes,
                                       args.Intersections);
      anchor = engine.Seconds();
      PrintRow("engine", engine, anchor);
    }
    // The window's load leaves the cache the other phases start from.
    const QString loaded = scratch.path() + "/load";
    // The path under the load root's XDG data folder where the load phase leaves the saved cache;
    // automap copies it from here.
    const QString cache = loaded + "/data/QvPrism/qvJunctionBinder/IntCache.xml";
    // load runs on every run, because restart and automap start from its settings and cache.
    PrintRow("load", RunPhase(program, "load", loaded, pristine, args.Nodes, args.Intersections), anchor);
    std::printf("%-9s %9.2f MB\n", "cache", QFileInfo(cache).size() / 1048576.0);
    if (wanted("restart"))
      PrintRow("restart", RunPhase(program, "restart", loaded, pristine, args.Nodes, args.Intersections), anchor);
    if (wanted("automap") || wanted("engine-automap")) {
      const QString copy = scratch.path() + "/county.db";
      const QString root = scratch.path() + "/automap";
      // The auto-map writes to a copy, so the pristine county, maybe kept by --county, stays
      // unmapped. The old copy is removed first because QFile::copy does not overwrite.
      QDir().mkpath(root + "/data/QvPrism/qvJunctionBinder");
      QFile::remove(copy);
      QFile::copy(pristine, copy);
      if (wanted("automap")) {
        // Puts load's cache at the same place under the automap root's data folder.
        QFile::copy(cache, root + "/data/QvPrism/qvJunctionBinder/IntCache.xml");
        PrintRow("automap", RunPhase(program, "automap", root, copy, args.Nodes, args.Intersections), anchor);
      } else {
        // The engine auto-map gets load's cache through QV_BENCH_CACHE instead of a copy.
        PrintRow("engine-am", RunPhase(program, "engine-automap", root, copy, args.Nodes, args.Intersections, cache),
                 anchor);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", qPrintable(ExceptionMessage(e)));
    return 1;
  }
  return 0;
}
