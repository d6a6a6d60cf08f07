// Start-up of every program of the suite, from starting the process to its
// first window on screen, against an anchor measured in the same run:
// destart_anchor, a program linking only Qt Widgets that makes a
// QApplication and shows one QDialog.
//
// The programs are the built ones (bin/), started on their demo set-ups as
// scripts/run starts them: hvEntryDesk on the sample .hvdeml pointed at a
// fake server running in this process (its first window is taken to be the
// login dialog, where the user starts), qvQueryScope on the SQLite demo
// project of workbench/sample/make-demo, qvJunctionBinder on the SQLite
// sample of testing/binder/make-sample, and hvFilePane three ways: on a
// request file naming two files (its window lists them), without a request
// where the file type was registered by an earlier start, and without a
// request on a first start (it registers the type first).
//
// Each round starts one child of each kind, in turn, so all see the same
// machine load. A child ends with exit code 0 the moment its first window is
// shown: the start_probe library, preloaded, watches for it, so the programs
// carry no bench hook. Every child gets fresh HOME, XDG, registry and
// document folders (copies of the demo's), so runs don't interfere; only
// the "registered before" row keeps one set of folders across its runs, and
// a process a child leaves running is waited for before the next start. The
// time is the parent's, from starting the child to its exit; medians in ms
// and their ratio to the anchor are printed, with the CPU time each child
// used up to that point (start_probe reports it). Goal: each <= 1.5x the anchor.
//
//   start_bench [--rounds N] [--only NAME] [--at-app] [SOURCE_DIR]
//
// --only keeps the rows whose name holds NAME (and the anchor); --at-app
// ends every child as its QApplication is made instead, which measures
// loading the program and its libraries.

#include <platform/registry/Registry.h>
#include <testing/fakeserver/FakeServer.h>

#include "EntryDeskDemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

constexpr int kDefaultRounds = 15;
constexpr int kChildTimeoutMs = 30000;
constexpr double kGoal = 1.5;

// The folders of one child; every path the programs read or write is below
// Root.
struct TChildRoot {
  std::unique_ptr<QTemporaryDir> Dir;
  QString Root() const { return Dir->path(); }
  QString Home() const { return Root() + QStringLiteral("/home"); }
  QString DataHome() const { return Home() + QStringLiteral("/.local/share"); }
};

bool CopyTree(const QString& aFrom, const QString& aTo) {
  if (!QDir().mkpath(aTo)) return false;
  QDirIterator it(aFrom, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = aTo + path.mid(aFrom.size());
    if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target)) return false;
  }
  return true;
}

bool WriteFile(const QString& aPath, const QByteArray& aBytes) {
  QDir().mkpath(QFileInfo(aPath).path());
  QFile file(aPath);
  return file.open(QIODevice::WriteOnly) && file.write(aBytes) == aBytes.size();
}

std::unique_ptr<TChildRoot> NewRoot() {
  auto root = std::make_unique<TChildRoot>();
  root->Dir = std::make_unique<QTemporaryDir>();
  for (const char* folder : {"/home/.config", "/home/.local/share", "/home/.cache", "/home/.local/state", "/runtime",
                             "/tmp", "/common", "/programs", "/registry", "/documents"})
    if (!QDir().mkpath(root->Root() + QLatin1String(folder))) return nullptr;
  QFile::setPermissions(root->Root() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return root;
}

QProcessEnvironment ChildEnvironment(const TChildRoot& aRoot) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString root = aRoot.Root(), home = aRoot.Home();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), aRoot.DataHome());
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
  environment.insert(QStringLiteral("QVPRISM_REGISTRY_ROOT"), root + QStringLiteral("/registry"));
  environment.insert(QStringLiteral("QVPRISM_TEMP_DIR"), root + QStringLiteral("/tmp"));
  environment.insert(QStringLiteral("QVPRISM_COMMON_APPDATA"), root + QStringLiteral("/common"));
  environment.insert(QStringLiteral("QVPRISM_PROGRAM_FILES"), root + QStringLiteral("/programs"));
  environment.insert(QStringLiteral("QVPRISM_DOCUMENTS"), root + QStringLiteral("/documents"));
  return environment;
}

// One kind of start: the program, and how its folders and arguments are
// made for one run (false: the set-up failed).
struct TStartKind {
  QString Name;
  QString Program;
  QString Window;  // objectName of the window that ends the start; empty: the first
  bool KeepRoot = false;
  std::function<bool(TChildRoot&, QStringList&)> Prepare;
  std::unique_ptr<TChildRoot> Kept;
  std::vector<double> Times;
  std::vector<double> CpuTimes;
};

// The child's stderr, kept in a file: a pipe left unread could fill and
// stall it.
QByteArray ReadAll(const QString& aPath) {
  QFile file(aPath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One start: wall milliseconds from start to exit and the CPU milliseconds
// the child reported, or false when the child did not end with exit code 0
// in time.
bool RunChild(TStartKind& aKind, const QString& aProbe, bool aAtApp, double& aWallMs, double& aCpuMs) {
  std::unique_ptr<TChildRoot> fresh;
  TChildRoot* root = aKind.Kept.get();
  QStringList arguments;
  if (!root) {
    fresh = NewRoot();
    if (!fresh || !aKind.Prepare(*fresh, arguments)) {
      std::fprintf(stderr, "start_bench: cannot prepare %s\n", qPrintable(aKind.Name));
      return false;
    }
    root = fresh.get();
  } else if (!aKind.Prepare(*root, arguments)) {
    return false;
  }
  QProcessEnvironment environment = ChildEnvironment(*root);
  environment.insert(QStringLiteral("LD_PRELOAD"), aProbe);
  environment.insert(QStringLiteral("QV_START_PROBE"), QStringLiteral("1"));
  if (aAtApp) environment.insert(QStringLiteral("QV_START_PROBE_AT_APP"), QStringLiteral("1"));
  if (!aKind.Window.isEmpty()) environment.insert(QStringLiteral("QV_START_PROBE_WINDOW"), aKind.Window);
  const QString errors = root->Root() + QStringLiteral("/stderr.txt");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setWorkingDirectory(root->Root());
  child.setStandardOutputFile(QProcess::nullDevice());
  child.setStandardErrorFile(errors);
  QElapsedTimer timer;
  timer.start();
  child.start(aKind.Program, arguments);
  if (!child.waitForFinished(kChildTimeoutMs)) {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "start_bench: %s did not end in time\n%s\n", qPrintable(aKind.Name), ReadAll(errors).constData());
    return false;
  }
  aWallMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  // A child ends at its first window, and work it left running (a helper
  // tool it started) is handed to this process, the subreaper: wait for it,
  // so that the next start does not share the machine with it.
  while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
  }
  const QByteArray text = ReadAll(errors);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "start_bench: %s ended with code %d%s\n%s\n", qPrintable(aKind.Name), child.exitCode(),
                 child.exitCode() == 3 ? " (no window shown)" : "", text.constData());
    return false;
  }
  const QByteArray marker = "start_probe-cpu-ms: ";
  const qsizetype at = text.lastIndexOf(marker);
  aCpuMs = at < 0 ? -1 : text.mid(at + marker.size()).trimmed().toDouble();
  QFile::remove(errors);
  if (aKind.KeepRoot && !aKind.Kept) aKind.Kept = std::move(fresh);
  return true;
}

// Runs a demo script of the source tree that makes its set-up in aFolder.
bool MakeDemo(const QString& aScript, const QString& aFolder) {
  QProcess script;
  script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  script.setStandardOutputFile(QProcess::nullDevice());
  script.start(aScript, {aFolder});
  return script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// The allowed lists of hvFilePane in aRoot's registry: aFolder and .pdf.
bool AllowPdfIn(const TChildRoot& aRoot, const QString& aFolder) {
  qputenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(aRoot.Root() + QStringLiteral("/registry")));
  TRegistry registry;
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (!registry.OpenKey(QStringLiteral("\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders"), true)) return false;
  registry.WriteString(QStringLiteral("Folder0"), aFolder);
  registry.CloseKey();
  if (!registry.OpenKey(QStringLiteral("\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedExtensions"), true))
    return false;
  registry.WriteString(QStringLiteral("Extension0"), QStringLiteral(".pdf"));
  registry.CloseKey();
  return true;
}

int Run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Orphans of the children become ours (RunChild waits for them).
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int rounds = kDefaultRounds;
  QString only;
  bool atApp = false;
  QString source = QStringLiteral(QV_SOURCE_DIR);
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--rounds") && i + 1 < args.size()) rounds = std::max(1, args[++i].toInt());
    else if (args[i] == QStringLiteral("--only") && i + 1 < args.size()) only = args[++i];
    else if (args[i] == QStringLiteral("--at-app")) atApp = true;
    else source = args[i];
  }
  const QString bin = QCoreApplication::applicationDirPath();
  const QString probe = QDir(bin + QStringLiteral("/../lib")).absoluteFilePath(QStringLiteral("libstart_probe.so"));
  if (!QFileInfo::exists(probe)) {
    std::fprintf(stderr, "start_bench: %s is missing\n", qPrintable(probe));
    return 1;
  }

  // hvEntryDesk's server and settings file.
  const QString sample = source + QStringLiteral("/testing/fakeserver/sample");
  fakeserver::TFakeServerOptions options;
  options.DataFolder = sample;
  fakeserver::TFakeServer server(options);
  server.Start();
  QTemporaryDir shared;
  const QString hvdeml = benchdemo::WriteEntryDeskSettings(sample, server.BaseURL(), shared.path());
  if (hvdeml.isEmpty()) return 1;

  // The workbench's and the binder's demos, made once and copied per run.
  const QString queryDemo = shared.path() + QStringLiteral("/querydemo");
  const QString binderDemo = shared.path() + QStringLiteral("/binderdemo");
  if (!MakeDemo(source + QStringLiteral("/workbench/sample/make-demo"), queryDemo) ||
      !MakeDemo(source + QStringLiteral("/testing/binder/make-sample"), binderDemo)) {
    std::fprintf(stderr, "start_bench: the demo scripts failed\n");
    return 1;
  }
  // hvFilePane's request names a folder of two matching files.
  const QString files = shared.path() + QStringLiteral("/files");
  if (!WriteFile(files + QStringLiteral("/a.pdf"), "%PDF-1.4\n") || !WriteFile(files + QStringLiteral("/b.pdf"), "%PDF-1.4\n"))
    return 1;
  const QString canonicalFiles = QFileInfo(files).canonicalFilePath();

  auto none = [](TChildRoot&, QStringList&) { return true; };
  std::vector<TStartKind> kinds;
  kinds.push_back({QStringLiteral("destart_anchor (QDialog only)"), bin + QStringLiteral("/destart_anchor"), {}, false, none});
  kinds.push_back({QStringLiteral("hvEntryDesk to the login dialog"), bin + QStringLiteral("/hvEntryDesk"),
                   QStringLiteral("LoginForm"), false, [&](TChildRoot&, QStringList& aArguments) {
                     aArguments = {hvdeml};
                     return true;
                   }});
  kinds.push_back({QStringLiteral("qvQueryScope, SQLite demo"), bin + QStringLiteral("/qvQueryScope"), {}, false,
                   [&](TChildRoot& aRoot, QStringList&) {
                     return CopyTree(queryDemo + QStringLiteral("/documents"), aRoot.Root() + QStringLiteral("/documents")) &&
                            CopyTree(queryDemo + QStringLiteral("/common"), aRoot.Root() + QStringLiteral("/common"));
                   }});
  kinds.push_back({QStringLiteral("qvJunctionBinder, SQLite sample"), bin + QStringLiteral("/qvJunctionBinder"), {}, false,
                   [&](TChildRoot& aRoot, QStringList&) {
                     return CopyTree(binderDemo + QStringLiteral("/data"), aRoot.DataHome());
                   }});
  kinds.push_back({QStringLiteral("hvFilePane, request of two files"), bin + QStringLiteral("/hvFilePane"), {}, false,
                   [&](TChildRoot& aRoot, QStringList& aArguments) {
                     const QString request = aRoot.Root() + QStringLiteral("/request.hvfpml");
                     aArguments = {request};
                     return AllowPdfIn(aRoot, canonicalFiles) &&
                            WriteFile(request, "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                                                   files.toUtf8() +
                                                   "</Path></Paths><Specs><Spec>*.pdf</Spec></Specs></LocalFile>"
                                                   "</hvFilePane></qvroot>");
                   }});
  kinds.push_back({QStringLiteral("hvFilePane, type registered before"), bin + QStringLiteral("/hvFilePane"), {}, true, none});
  kinds.push_back({QStringLiteral("hvFilePane, first start (registers)"), bin + QStringLiteral("/hvFilePane"), {}, false, none});
  if (!only.isEmpty())
    kinds.erase(std::remove_if(kinds.begin() + 1, kinds.end(),
                               [&](const TStartKind& aKind) { return !aKind.Name.contains(only, Qt::CaseInsensitive); }),
                kinds.end());

  // Warm-up: the file cache holds the programs and their libraries
  // afterwards, and the kept folders hold their first start.
  double wall = 0, cpu = 0;
  for (TStartKind& kind : kinds)
    if (!RunChild(kind, probe, atApp, wall, cpu)) return 1;
  for (int round = 0; round < rounds; ++round)
    for (TStartKind& kind : kinds) {
      if (!RunChild(kind, probe, atApp, wall, cpu)) return 1;
      kind.Times.push_back(wall);
      kind.CpuTimes.push_back(cpu);
    }

  const double anchor = benchdemo::Median(kinds.front().Times), anchorCpu = benchdemo::Median(kinds.front().CpuTimes);
  std::printf("start_bench: process start to %s, median of %d rounds (goal <= %.1fx the anchor)\n",
              atApp ? "its QApplication made (loading only)" : "first window shown", rounds, kGoal);
  std::printf("  %-38s %9s %6s %9s %6s\n", "", "wall ms", "ratio", "CPU ms", "ratio");
  for (const TStartKind& kind : kinds) {
    const double median = benchdemo::Median(kind.Times), cpu = benchdemo::Median(kind.CpuTimes);
    const double ratio = median / anchor;
    std::printf("  %-38s %9.1f %5.2fx %9.1f %5.2fx%s\n", qPrintable(kind.Name), median, ratio, cpu, cpu / anchorCpu,
                &kind == &kinds.front() ? "" : ratio <= kGoal ? "  met" : "  missed");
  }
  std::printf("  (goal on the wall-time ratio; the CPU time is every thread's, user and system, as the\n"
              "   child reported it at its first window, and shows what a loaded machine hides)\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
