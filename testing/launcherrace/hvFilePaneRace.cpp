// hvFilePaneRace [--calls N] [--swap-ms M] [--max-requests R]
//
// Measures how often a rename inside an allowed folder, racing hvFilePane,
// gets the desktop opener a path that leads outside that folder. Not a test:
// the figure depends on the machine and its load, and no fix on Linux makes
// it zero while the desktop opener takes a path.
//
// For each of two swaps, the real hvFilePane (beside this program) is run on
// one request after another until N (default 120) opener calls were made:
//   file    allowed/race.txt is exchanged every M ms (default 3) with a
//           link to ../outside/secret.txt; the request asks for race.txt;
//   folder  allowed/sub (holding r.txt) is exchanged with a link to
//           ../outside (holding an r.txt too); the request asks for r.txt.
// Each exchange is one renameat2(RENAME_EXCHANGE), so the name always
// exists. The opener is a logging stand-in first on PATH that writes where
// its argument resolves when it runs; a call counts as outside when that is
// not below the allowed folder. Prints requests, opener calls and outside
// calls per swap.

#include <launcher/hvAllowedLists.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

namespace {

void WriteFile(const QString& aPath, const QByteArray& aText, bool aExecutable = false) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(aPath));
  file.write(aText);
  file.close();
  if (aExecutable) file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList Lines(const QString& aPath) {
  QFile file(aPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

struct TResult {
  int Requests = 0;
  int Calls = 0;
  int Outside = 0;
};

// Exchanges two names every aSwapMs until stopped.
class TSwapper {
public:
  TSwapper(const QString& aOne, const QString& aOther, int aSwapMs)
      : mOne(QFile::encodeName(aOne)), mOther(QFile::encodeName(aOther)), mSwapMs(aSwapMs),
        mThread([this] { Run(); }) {}
  ~TSwapper() {
    mStop = true;
    mThread.join();
  }

private:
  void Run() {
    int swaps = 0;
    while (!mStop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(mSwapMs));
      if (::renameat2(AT_FDCWD, mOne.constData(), AT_FDCWD, mOther.constData(), RENAME_EXCHANGE) != 0)
        qFatal("renameat2: %s", strerror(errno));
      ++swaps;
    }
    // Leave the names as they began, so the next swap starts the same way.
    if (swaps % 2) ::renameat2(AT_FDCWD, mOne.constData(), AT_FDCWD, mOther.constData(), RENAME_EXCHANGE);
  }

  QByteArray mOne;
  QByteArray mOther;
  int mSwapMs;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

TResult Measure(const QString& aRoot, const QString& aProgram, const QProcessEnvironment& aEnvironment,
                const QString& aSpec, const QString& aSwapName, const QString& aSpareName, int aCalls,
                int aSwapMs, int aMaxRequests) {
  const QString allowed = aRoot + QStringLiteral("/allowed");
  const QString log = aRoot + QStringLiteral("/opened.log");
  QFile::remove(log);
  const QByteArray request = "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                             allowed.toUtf8() + "</Path></Paths><Specs><Spec>" + aSpec.toUtf8() +
                             "</Spec></Specs></LocalFile></hvFilePane></qvroot>";
  TResult result;
  TSwapper swapper(allowed + u'/' + aSwapName, aRoot + QStringLiteral("/spare/") + aSpareName, aSwapMs);
  while (Lines(log).size() < aCalls && result.Requests < aMaxRequests) {
    const QString file = aRoot + QStringLiteral("/requests/r%1.hvfpml").arg(result.Requests++);
    WriteFile(file, request);
    QProcess process;
    process.setProcessEnvironment(aEnvironment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(aProgram, {file});
    if (!process.waitForFinished(120000)) qFatal("hvFilePane did not end");
  }
  const QStringList opened = Lines(log);
  result.Calls = static_cast<int>(opened.size());
  for (const QString& path : opened)
    if (!path.startsWith(allowed + u'/')) ++result.Outside;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int calls = 120;
  int swapMs = 3;
  int maxRequests = 2000;
  const QStringList args = QCoreApplication::arguments().mid(1);
  for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
    if (args.at(i) == QStringLiteral("--calls")) calls = args.at(i + 1).toInt();
    else if (args.at(i) == QStringLiteral("--swap-ms")) swapMs = args.at(i + 1).toInt();
    else if (args.at(i) == QStringLiteral("--max-requests")) maxRequests = args.at(i + 1).toInt();
  }
  if (calls <= 0 || swapMs <= 0 || maxRequests <= 0 || args.size() % 2) {
    std::fprintf(stderr, "usage: hvFilePaneRace [--calls N] [--swap-ms M] [--max-requests R]\n");
    return 2;
  }
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/hvFilePane");
  QTemporaryDir temporary;
  const QString root = QFileInfo(temporary.path()).canonicalFilePath();

  // The tree: allowed/ and outside/ side by side, spare/ holding what is
  // exchanged in (links written relative, as a hostile writer would).
  WriteFile(root + QStringLiteral("/allowed/race.txt"), "allowed\n");
  WriteFile(root + QStringLiteral("/allowed/sub/r.txt"), "allowed\n");
  WriteFile(root + QStringLiteral("/outside/secret.txt"), "secret\n");
  WriteFile(root + QStringLiteral("/outside/r.txt"), "secret\n");
  QDir().mkpath(root + QStringLiteral("/spare"));
  QFile::link(QStringLiteral("../outside/secret.txt"), root + QStringLiteral("/spare/race.txt"));
  QFile::link(QStringLiteral("../outside"), root + QStringLiteral("/spare/sub"));

  // A private desktop: its own registry, XDG folders and stand-ins on PATH.
  const QString stubs = root + QStringLiteral("/stubs");
  WriteFile(stubs + QStringLiteral("/xdg-open"),
            "#!/bin/sh\nreadlink -f -- \"$1\" >> '" + root.toUtf8() + "/opened.log'\n", true);
  WriteFile(stubs + QStringLiteral("/xdg-mime"),
            "#!/bin/sh\ncase \"$2\" in\n  filetype) echo text/plain ;;\n  default) echo race-viewer.desktop ;;\n"
            "esac\n",
            true);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::pair<const char*, QString> settings[] = {
      {"QVPRISM_REGISTRY_ROOT", root + QStringLiteral("/registry")},
      {"XDG_DATA_HOME", root + QStringLiteral("/data-home")},
      {"XDG_CONFIG_HOME", root + QStringLiteral("/config-home")},
      {"QVPRISM_PROMPT_LOG", root + QStringLiteral("/prompts.log")},
      {"QT_QPA_PLATFORM", QStringLiteral("offscreen")},
      {"PATH", stubs + u':' + environment.value(QStringLiteral("PATH"))},
  };
  for (const auto& [name, value] : settings) {
    environment.insert(QString::fromLatin1(name), value);
    qputenv(name, value.toUtf8());
  }
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({root + QStringLiteral("/allowed")});
  lists.SetExtensions({QStringLiteral(".txt")});
  lists.Save();

  QTextStream out(stdout);
  out << "swap every " << swapMs << " ms, until " << calls << " opener calls\n";
  const TResult file = Measure(root, program, environment, QStringLiteral("race.txt"), QStringLiteral("race.txt"),
                               QStringLiteral("race.txt"), calls, swapMs, maxRequests);
  out << "file:   " << file.Requests << " requests, " << file.Calls << " opener calls, " << file.Outside
      << " resolved outside\n";
  out.flush();
  const TResult folder = Measure(root, program, environment, QStringLiteral("r.txt"), QStringLiteral("sub"),
                                 QStringLiteral("sub"), calls, swapMs, maxRequests);
  out << "folder: " << folder.Requests << " requests, " << folder.Calls << " opener calls, " << folder.Outside
      << " resolved outside\n";
  return 0;
}
