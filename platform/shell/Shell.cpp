#include "Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace shell {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

TStartDetachedHook& Hook() {
  static TStartDetachedHook hook;
  return hook;
}

// An absolute path from an XDG variable; the default when it is unset, empty
// or relative (the XDG rule for relative values).
QString XdgPath(const char* aName, const QString& aDefault) {
  const QString value = qEnvironmentVariable(aName);
  return !value.isEmpty() && QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : aDefault;
}

QStringList ApplicationFolders() {
  QStringList folders{XdgPath("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
  const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  const QStringList system = dirs.isEmpty()
                                 ? QStringList{QStringLiteral("/usr/local/share"),
                                               QStringLiteral("/usr/share")}
                                 : dirs.split(u':', Qt::SkipEmptyParts);
  for (const QString& dir : system)
    if (QDir::isAbsolutePath(dir)) folders.append(QDir::cleanPath(dir));
  for (QString& folder : folders) folder += QStringLiteral("/applications");
  return folders;
}

// The value of a key of the [Desktop Entry] group, string escapes undone;
// "" when missing.
QString DesktopEntryValue(const QString& aFileName, const QString& aKey) {
  QFile file(aFileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  bool inEntry = false;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inEntry = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    if (!inEntry) continue;
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0 || line.left(equals).trimmed() != aKey) continue;
    const QString raw = line.mid(equals + 1).trimmed();
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (raw.at(i) != u'\\' || i + 1 == raw.size()) {
        value += raw.at(i);
        continue;
      }
      const QChar next = raw.at(++i);
      if (next == u's') value += u' ';
      else if (next == u'n') value += u'\n';
      else if (next == u't') value += u'\t';
      else if (next == u'r') value += u'\r';
      else if (next == u'\\') value += u'\\';
      else value += QString{u'\\', next};  // left for the Exec quoting rules
    }
    return value;
  }
  return {};
}

// The first argument of an Exec value: up to the first blank outside double
// quotation marks; inside them \" \` \$ \\ stand for the character, and
// "%%" anywhere for "%".
QString FirstExecArgument(const QString& aExec) {
  QString result;
  bool inQuotes = false;
  for (qsizetype i = 0; i < aExec.size(); ++i) {
    const QChar c = aExec.at(i);
    if (inQuotes) {
      if (c == u'"') {
        inQuotes = false;
      } else if (c == u'\\' && i + 1 < aExec.size()) {
        result += aExec.at(++i);
      } else {
        result += c;
      }
    } else if (c == u'"') {
      inQuotes = true;
    } else if (c == u' ' || c == u'\t') {
      if (!result.isEmpty()) break;
    } else {
      result += c;
    }
  }
  return result.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool IsAddress(const QString& aTarget) {
  // At least two characters before the colon, so "c:..." is never taken for
  // a scheme.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(aTarget).hasMatch();
}

}  // namespace

QString FindOnPath(const QString& aProgram) {
  if (aProgram.isEmpty()) return {};
  if (aProgram.contains(u'/')) {
    const QFileInfo info(aProgram);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
  }
  return QStandardPaths::findExecutable(aProgram);
}

bool StartDetached(const QString& aProgram, const QStringList& aArguments,
                   const QString& aWorkingFolder, QString* aError, qint64* aProcessId) {
  {
    std::lock_guard lock(HookMutex());
    if (Hook()) return Hook()(aProgram, aArguments, aWorkingFolder);
  }
  QProcess process;
  process.setProgram(aProgram);
  process.setArguments(aArguments);
  if (!aWorkingFolder.isEmpty()) process.setWorkingDirectory(aWorkingFolder);
  process.setStandardInputFile(QProcess::nullDevice());
  if (process.startDetached(aProcessId)) return true;
  if (aError) *aError = process.errorString();
  return false;
}

void SetStartDetachedHookForTesting(TStartDetachedHook aHook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(aHook);
}

namespace {

int PidFd(pid_t aPid) { return static_cast<int>(::syscall(SYS_pidfd_open, aPid, 0)); }

// Waits up to aMs for child aPid to end: its wait status, or nothing while
// it still runs. A process descriptor to poll where the kernel has one, else
// a check every 20 ms.
std::optional<int> WaitForChild(pid_t aPid, int aMs) {
  int status = 0;
  const int pidfd = PidFd(aPid);
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do {
      ready = ::poll(&entry, 1, aMs);
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    if (ready > 0 && ::waitpid(aPid, &status, 0) == aPid) return status;
    return std::nullopt;
  }
  for (int waited = 0;; waited += 20) {
    const pid_t done = ::waitpid(aPid, &status, WNOHANG);
    if (done == aPid) return status;
    if (done < 0 || waited >= aMs) return std::nullopt;
    const timespec step{0, 20 * 1000 * 1000};
    ::nanosleep(&step, nullptr);
  }
}

// A started child whose standard error goes to an anonymous memory file
// (Errors), read back when it fails; one it leaves running keeps writing
// there harmlessly.
struct TSpawned {
  pid_t Pid = 0;
  int Errors = -1;
};

// Starts aProgram with the null device as standard input; nothing, with
// aWhy, when it cannot be started. With aUnchanged, that file is checked
// once more right before the start, as late as this process can: only the
// start itself and the program's own opening of the path come after it.
std::optional<TSpawned> SpawnCapturingErrors(const QString& aProgram, const QStringList& aArguments, QString& aWhy,
                                             const TCheckedFile* aUnchanged = nullptr) {
  const int errors = ::memfd_create("opener-stderr", MFD_CLOEXEC);
  if (errors < 0) {
    aWhy = QStringLiteral("cannot capture its messages: ") + QString::fromLocal8Bit(strerror(errno));
    return std::nullopt;
  }
  std::vector<QByteArray> args{QFile::encodeName(aProgram)};
  for (const QString& argument : aArguments) args.push_back(QFile::encodeName(argument));
  std::vector<char*> argv;
  for (QByteArray& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, 2);
  if (QString why; aUnchanged && !StillTheCheckedFile(*aUnchanged, &why)) {
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors);
    aWhy = QStringLiteral("not started: ") + why;
    return std::nullopt;
  }
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ::close(errors);
    aWhy = QStringLiteral("cannot start it: ") + QString::fromLocal8Bit(strerror(spawned));
    return std::nullopt;
  }
  return TSpawned{pid, errors};
}

// "" for a child that ended with exit code 0; else how it ended and the
// last line it wrote to its standard error: its verdict (xdg-open first
// lists every browser it tried and did not find).
QString EndFailure(int aStatus, int aErrors) {
  if (WIFEXITED(aStatus) && WEXITSTATUS(aStatus) == 0) return {};
  QByteArray text(4096, '\0');
  const ssize_t got = ::pread(aErrors, text.data(), static_cast<size_t>(text.size()), 0);
  text.resize(got > 0 ? got : 0);
  const QString message = QString::fromLocal8Bit(text).trimmed().section(u'\n', -1).trimmed();
  const QString how = WIFEXITED(aStatus) ? QStringLiteral("exited with code %1").arg(WEXITSTATUS(aStatus))
                                         : QStringLiteral("ended by signal %1").arg(WTERMSIG(aStatus));
  return how + (message.isEmpty() ? QString() : QStringLiteral(": ") + message);
}

// A child left running: reaped when it ends, so it never stays a zombie.
void ReapWhenItEnds(pid_t aPid) {
  std::thread([aPid] {
    int ignored = 0;
    ::waitpid(aPid, &ignored, 0);
  }).detach();
}

}  // namespace

bool StartChecked(const QString& aProgram, const QStringList& aArguments, int aGraceMs, QString* aError,
                  const TCheckedFile* aUnchanged) {
  auto fail = [aError](const QString& aWhy) {
    if (aError) *aError = aWhy;
    return false;
  };
  QString why;
  {
    std::lock_guard lock(HookMutex());
    if (Hook()) {
      if (aUnchanged && !StillTheCheckedFile(*aUnchanged, &why)) return fail(QStringLiteral("not started: ") + why);
      return Hook()(aProgram, aArguments, QString());
    }
  }
  const std::optional<TSpawned> child = SpawnCapturingErrors(aProgram, aArguments, why, aUnchanged);
  if (!child) return fail(why);
  const std::optional<int> status = WaitForChild(child->Pid, aGraceMs);
  if (!status) {
    // Still running: it shows the document itself.
    ::close(child->Errors);
    ReapWhenItEnds(child->Pid);
    return true;
  }
  const QString failure = EndFailure(*status, child->Errors);
  ::close(child->Errors);
  return failure.isEmpty() || fail(failure);
}

int RunTool(const QString& aProgram, const QStringList& aArguments, QString* aOutput,
            QString* aError, int aTimeoutMs) {
  const QString program = FindOnPath(aProgram);
  if (program.isEmpty()) {
    if (aError) *aError = aProgram + QStringLiteral(": not found");
    return -1;
  }
  QProcess process;
  process.setProgram(program);
  process.setArguments(aArguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(-1)) {
    if (aError) *aError = process.errorString();
    return -1;
  }
  if (!process.waitForFinished(aTimeoutMs)) {
    process.kill();
    process.waitForFinished(-1);
    if (aError) *aError = aProgram + QStringLiteral(": did not finish in time");
    return -1;
  }
  if (aOutput) *aOutput = QString::fromLocal8Bit(process.readAllStandardOutput());
  if (aError) *aError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  if (process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

bool IsMimeType(const QString& aText) {
  static const QRegularExpression type(
      QStringLiteral("^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,126}/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]{0,126}$"));
  return type.match(aText).hasMatch();
}

QString DocumentMimeType(const QString& aFileName, QString* aError) {
  auto fail = [aError](const QString& aWhy) {
    if (aError) *aError = aWhy;
    return QString();
  };
  const QFileInfo info(aFileName);
  if (!info.exists()) return fail(QStringLiteral("the file does not exist"));
  const QString path = info.absoluteFilePath();
  QString output;
  QString error;
  const int code = RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path},
                           &output, &error);
  // Gone meanwhile: whatever the tool said, that is the reason.
  if (!QFileInfo::exists(path)) return fail(QStringLiteral("the file does not exist"));
  if (code != 0) return QMimeDatabase().mimeTypeForFile(path).name();
  // Some back ends add parameters ("text/plain; charset=us-ascii").
  const QString type = output.section(u';', 0, 0).trimmed();
  if (IsMimeType(type)) return type;
  // A helper that cannot read the file still ends with 0 and prints its
  // message where the type belongs.
  const QString said = (output.trimmed().isEmpty() ? error : output).trimmed().section(u'\n', 0, 0);
  return fail(QStringLiteral("xdg-mime could not tell the file's type") +
              (said.isEmpty() ? QString() : QStringLiteral(": ") + said));
}

QString DefaultApplication(const QString& aMimeType) {
  if (aMimeType.isEmpty() || aMimeType.startsWith(u'-')) return {};
  QString output;
  if (RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), aMimeType},
              &output) != 0)
    return {};
  const QString id = output.section(u'\n', 0, 0).trimmed();
  return id.endsWith(QStringLiteral(".desktop")) ? id : QString();
}

QString DesktopFilePath(const QString& aDesktopId) {
  if (aDesktopId.isEmpty() || aDesktopId.contains(u'/') || aDesktopId.startsWith(u'.')) return {};
  QStringList candidates{aDesktopId};
  for (qsizetype dash = aDesktopId.indexOf(u'-'); dash > 0; dash = aDesktopId.indexOf(u'-', dash + 1)) {
    QString nested = aDesktopId;
    nested[dash] = u'/';
    candidates.append(nested);
  }
  for (const QString& folder : ApplicationFolders())
    for (const QString& candidate : candidates) {
      const QString path = folder + u'/' + candidate;
      if (QFileInfo(path).isFile()) return path;
    }
  return {};
}

QString DesktopEntryProgram(const QString& aDesktopFile) {
  if (aDesktopFile.isEmpty()) return {};
  const QString program = FirstExecArgument(DesktopEntryValue(aDesktopFile, QStringLiteral("Exec")));
  return FindOnPath(program);
}

QString FindProgram(const QString& aDocument) {
  const QString type = DocumentMimeType(aDocument);
  if (type.isEmpty()) return {};
  return DesktopEntryProgram(DesktopFilePath(DefaultApplication(type)));
}

namespace {

// What xdg-open gets for aTarget, or nothing with aWhy: the checks every
// open makes before anything starts.
std::optional<QString> OpenerArgument(const QString& aTarget, QString& aWhy) {
  if (aTarget.isEmpty()) {
    aWhy = QStringLiteral("there is nothing to open");
    return std::nullopt;
  }
  if (aTarget.startsWith(u'-')) {
    aWhy = QStringLiteral("\"%1\" is not opened: it starts with \"-\"").arg(aTarget);
    return std::nullopt;
  }
  if (IsAddress(aTarget)) {
    // A file address names a file of this machine: xdg-open would only
    // say that it is missing, after a start.
    const QUrl url(aTarget);
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
      aWhy = QStringLiteral("the file \"%1\" does not exist").arg(url.toLocalFile());
      return std::nullopt;
    }
    return aTarget;
  }
  const QFileInfo info(aTarget);
  if (!info.exists()) {
    aWhy = QStringLiteral("\"%1\" does not exist").arg(aTarget);
    return std::nullopt;
  }
  const QString path = info.absoluteFilePath();
  QString typeError;
  const QString type = DocumentMimeType(path, &typeError);
  if (type.isEmpty()) {
    aWhy = typeError;
    return std::nullopt;
  }
  if (DefaultApplication(type).isEmpty()) {
    aWhy = QStringLiteral("the desktop has no program for its type (%1)").arg(type);
    return std::nullopt;
  }
  return path;
}

QString FindOpener(QString& aWhy) {
  const QString opener = FindOnPath(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) aWhy = QStringLiteral("xdg-open, which opens documents and addresses, is not installed");
  return opener;
}

// Watches one started xdg-open from the event loop of its parent (the
// caller's context): a process descriptor that becomes readable when it
// ends (where the kernel has one, else a look every 20 ms), and the grace
// timer. Finishes once, then deletes itself; going with its parent first,
// it drops the callback and leaves the opener to a reaper.
class TOpenerWatch : public QObject {
public:
  TOpenerWatch(TSpawned aChild, TOpenedCallback aDone, int aGraceMs, QObject* aParent)
      : QObject(aParent), mChild(aChild), mDone(std::move(aDone)) {
    mPidFd = PidFd(mChild.Pid);
    if (mPidFd >= 0) {
      mNotifier = new QSocketNotifier(mPidFd, QSocketNotifier::Read, this);
      connect(mNotifier, &QSocketNotifier::activated, this, [this] { Check(); });
    } else {
      auto* poll = new QTimer(this);
      connect(poll, &QTimer::timeout, this, [this] { Check(); });
      poll->start(20);
    }
    mGrace = new QTimer(this);
    mGrace->setSingleShot(true);
    connect(mGrace, &QTimer::timeout, this, [this] { Finish(QString()); });
    mGrace->start(aGraceMs);
  }
  ~TOpenerWatch() override { Release(); }
  TOpenerWatch(const TOpenerWatch&) = delete;
  TOpenerWatch& operator=(const TOpenerWatch&) = delete;

private:
  void Check() {
    if (!mDone) return;
    int status = 0;
    const pid_t ended = ::waitpid(mChild.Pid, &status, WNOHANG);
    if (ended == 0) return;
    // Reaped here, or (-1) by someone else: its status is then unknown.
    const QString failure = ended == mChild.Pid ? EndFailure(status, mChild.Errors) : QString();
    mChild.Pid = 0;
    Finish(failure.isEmpty() ? QString() : QStringLiteral("xdg-open ") + failure);
  }
  void Finish(const QString& aFailure) {
    if (!mDone) return;
    const TOpenedCallback done = std::move(mDone);
    mDone = {};
    Release();
    deleteLater();
    done(aFailure);
  }
  // Stops watching: the descriptors closed, a child still running left to
  // a reaper.
  void Release() {
    if (mNotifier) mNotifier->setEnabled(false);
    if (mPidFd >= 0) ::close(mPidFd);
    mPidFd = -1;
    if (mChild.Errors >= 0) ::close(mChild.Errors);
    mChild.Errors = -1;
    if (mChild.Pid > 0) ReapWhenItEnds(mChild.Pid);
    mChild.Pid = 0;
  }

  TSpawned mChild;
  TOpenedCallback mDone;
  int mPidFd = -1;
  QSocketNotifier* mNotifier = nullptr;
  QTimer* mGrace = nullptr;
};

}  // namespace

bool OpenDocument(const QString& aTarget) {
  QString why;
  const std::optional<QString> argument = OpenerArgument(aTarget, why);
  if (!argument) return false;
  const QString opener = FindOpener(why);
  return !opener.isEmpty() && StartDetached(opener, {*argument});
}

QString OpenProblem(const QString& aTarget) {
  QString why;
  if (!OpenerArgument(aTarget, why)) return why;
  FindOpener(why);
  return why;
}

void OpenDocumentWatched(const QString& aTarget, QObject* aContext, TOpenedCallback aDone, int aGraceMs) {
  QObject* context = aContext ? aContext : QCoreApplication::instance();
  // The answer comes from the event loop in every case, as a watched
  // opener's does.
  auto answer = [context, &aDone](const QString& aFailure) {
    QTimer::singleShot(0, context, [done = std::move(aDone), aFailure] { done(aFailure); });
  };
  QString why;
  const std::optional<QString> argument = OpenerArgument(aTarget, why);
  if (!argument) return answer(why);
  const QString opener = FindOpener(why);
  if (opener.isEmpty()) return answer(why);
  {
    std::lock_guard lock(HookMutex());
    if (Hook()) {
      const bool started = Hook()(opener, {*argument}, QString());
      return answer(started ? QString() : QStringLiteral("xdg-open could not be started"));
    }
  }
  const std::optional<TSpawned> child = SpawnCapturingErrors(opener, {*argument}, why);
  if (!child) return answer(QStringLiteral("xdg-open ") + why);
  new TOpenerWatch(*child, std::move(aDone), aGraceMs, context);
}

bool OpenFolder(const QString& aFolder) {
  if (aFolder.isEmpty() || IsAddress(aFolder) || !QFileInfo(aFolder).isDir()) return false;
  return OpenDocument(QFileInfo(aFolder).absoluteFilePath());
}

}  // namespace shell
