// Loaded by start_bench with LD_PRELOAD into a program of the suite, so that
// the program itself carries no bench hook: the moment the first window is
// shown (or, with QV_START_PROBE_WINDOW set, the first window of that
// objectName) the process ends with exit code 0. A program that ends on its
// own without showing that window ends with exit code 3 instead, so the
// bench never counts a start that showed nothing. With QV_START_PROBE_REPORT
// set it names the window on stderr. Its last line on stderr is the CPU time
// the process used.

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// The CPU time the process has used so far (every thread, user and system)
// as the last line on stderr: less sensitive to a loaded machine than the
// wall time the bench takes.
[[noreturn]] void ExitReportingCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::fprintf(stderr, "\nstart_probe-cpu-ms: %.3f\n", ms);
  std::fflush(stderr);
  std::_Exit(0);
}

class TExitAtWindow : public QObject {
public:
  explicit TExitAtWindow(const QString& aName) : mName(aName) {}
  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    if (aEvent->type() == QEvent::Show && aWatched->isWidgetType() && static_cast<QWidget*>(aWatched)->isWindow() &&
        (mName.isEmpty() || aWatched->objectName() == mName)) {
      // QV_START_PROBE_REPORT set: says which window it was (on stderr).
      if (qEnvironmentVariableIsSet("QV_START_PROBE_REPORT"))
        std::fprintf(stderr, "start_probe: %s \"%s\"\n", aWatched->metaObject()->className(),
                     qPrintable(aWatched->objectName()));
      ExitReportingCpu();
    }
    return QObject::eventFilter(aWatched, aEvent);
  }

private:
  QString mName;
};

void InstallProbe() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QApplication*>(app)) return;  // a helper process without windows
  // QV_START_PROBE_AT_APP set: ends as the application object is made, so
  // the time is the program's loading and what runs before its main.
  if (qEnvironmentVariableIsSet("QV_START_PROBE_AT_APP")) ExitReportingCpu();
  auto* probe = new TExitAtWindow(qEnvironmentVariable("QV_START_PROBE_WINDOW"));
  probe->setParent(app);
  app->installEventFilter(probe);
  std::atexit([] { std::_Exit(3); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
