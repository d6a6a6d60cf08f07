// hvEntryDesk's start-up, from starting the process to the login dialog on
// screen, against two anchors measured in the same run, both destart_anchor,
// a program linking only Qt Widgets: once showing a bare QDialog, once a
// login-like dialog of the same kinds of widgets as hvEntryDesk's (two tabs,
// labels, two line edits, a combo box, the sample's logo, OK/Cancel). The
// second ratio is what the program adds over a plain login dialog.
//
// Each round starts one child of each kind, in turn, so all see the same
// machine load. The entry-desk child is destart_child: hvEntryDesk's real
// start path (RunEntryDesk, as the program's main runs it) linked with the
// program's own libraries and nothing of this bench's, on the sample
// .hvdeml pointed at a fake server running in this process. Every child
// ends with exit code 0 the moment its dialog is first shown (an
// application-wide event filter, so the program itself carries no bench
// hook). Every child gets fresh HOME, XDG and registry folders, so each
// start is a first start for that user. The time is the parent's, from
// starting the child to its exit; medians in ms and their ratio are printed.
// Goals: < 300 ms to the login dialog, <= 1.5x the login-like anchor.
//
//   destart_bench [SOURCE_DIR]

#include <testing/fakeserver/FakeServer.h>

#include "EntryDeskDemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kChildTimeoutMs = 30000;
// Private folders for one child: nothing of the user's is read or written.
QProcessEnvironment ChildEnvironment(const QString& aRoot) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString home = aRoot + QStringLiteral("/home");
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), aRoot + QStringLiteral("/runtime"));
  environment.insert(QStringLiteral("QVPRISM_REGISTRY_ROOT"), aRoot + QStringLiteral("/registry"));
  environment.insert(QStringLiteral("QVPRISM_TEMP_DIR"), aRoot + QStringLiteral("/tmp"));
  environment.insert(QStringLiteral("QVPRISM_COMMON_APPDATA"), aRoot + QStringLiteral("/common"));
  environment.insert(QStringLiteral("QVPRISM_PROGRAM_FILES"), aRoot + QStringLiteral("/programs"));
  return environment;
}

// Milliseconds from start to exit, or a negative number when the child did
// not end with exit code 0 in time.
double RunChild(const QString& aProgram, const QStringList& aArguments) {
  QTemporaryDir root;
  for (const char* folder : {"/home", "/runtime", "/tmp", "/common", "/programs", "/registry"})
    if (!QDir().mkpath(root.path() + QLatin1String(folder))) return -1;
  QFile::setPermissions(root.path() + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess child;
  child.setProcessEnvironment(ChildEnvironment(root.path()));
  child.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  child.start(aProgram, aArguments);
  if (!child.waitForFinished(kChildTimeoutMs)) {
    child.kill();
    child.waitForFinished();
    std::fprintf(stderr, "destart_bench: %s did not end in time\n%s\n", qPrintable(QFileInfo(aProgram).fileName()),
                 child.readAllStandardError().constData());
    return -1;
  }
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    std::fprintf(stderr, "destart_bench: %s ended with code %d\n%s\n", qPrintable(QFileInfo(aProgram).fileName()), child.exitCode(),
                 child.readAllStandardError().constData());
    return -1;
  }
  return ms;
}

int Parent(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QV_SOURCE_DIR);
  const QString sample = source + QStringLiteral("/testing/fakeserver/sample");
  fakeserver::TFakeServerOptions options;
  options.DataFolder = sample;
  fakeserver::TFakeServer server(options);
  server.Start();

  QTemporaryDir folder;
  const QString hvdeml = benchdemo::WriteEntryDeskSettings(sample, server.BaseURL(), folder.path());
  if (hvdeml.isEmpty()) return 1;

  const QString programs = QCoreApplication::applicationDirPath();
  const QString child = programs + QStringLiteral("/destart_child");
  const QStringList entryDesk{hvdeml};
  const QString anchor = programs + QStringLiteral("/destart_anchor");
  const QStringList loginLike{QStringLiteral("--login"), sample + QStringLiteral("/logos/velmor-county.png")};
  // Warm-up: the file cache holds the programs and their libraries afterwards.
  if (RunChild(child, entryDesk) < 0 || RunChild(anchor, {}) < 0 || RunChild(anchor, loginLike) < 0) return 1;
  std::vector<double> start, bare, login;
  for (int round = 0; round < kRounds; ++round) {
    const double a = RunChild(child, entryDesk), b = RunChild(anchor, {}), c = RunChild(anchor, loginLike);
    if (a < 0 || b < 0 || c < 0) return 1;
    start.push_back(a);
    bare.push_back(b);
    login.push_back(c);
  }
  const double startMedian = benchdemo::Median(start), bareMedian = benchdemo::Median(bare);
  const double loginMedian = benchdemo::Median(login);
  std::printf("destart_bench: process start to first dialog shown, median of %d rounds\n", kRounds);
  std::printf("  hvEntryDesk to the login dialog      %8.1f ms\n", startMedian);
  std::printf("  destart_anchor (QDialog only)        %8.1f ms\n", bareMedian);
  std::printf("  destart_anchor --login (login-like)  %8.1f ms\n", loginMedian);
  std::printf("  ratio to the bare dialog             %8.2f\n", startMedian / bareMedian);
  std::printf("  ratio to the login-like dialog       %8.2f\n", startMedian / loginMedian);
  std::printf("  goal: < 300 ms to the login dialog (%s)\n", startMedian < 300 ? "met" : "missed");
  std::printf("  goal: <= 1.5x the login-like dialog (%s)\n", startMedian <= 1.5 * loginMedian ? "met" : "missed");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Parent(argc, argv); }
