#include <platform/shell/Shell.h>

#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstring>
#include <optional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

void WriteText(const QString& aPath, const QByteArray& aText) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(aText);
}

// Every test here sees a generic desktop with its own data and configuration
// folders and a stub folder first on PATH.
class ShellTest : public ::testing::Test {
protected:
  ShellTest()
      : mData("XDG_DATA_HOME", testenv::NewFolder(u"data"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config"_s)),
        mFolder(QFileInfo(testenv::NewFolder(u"docs"_s)).canonicalFilePath()) {}

  QString Doc(const QString& aName, const QByteArray& aText = "some text\n") const {
    const QString path = mFolder + u'/' + aName;
    WriteText(path, aText);
    return path;
  }

  GenericDesktop mDesktop;
  ScopedEnv mData;
  ScopedEnv mConfig;
  StubPath mStubs;
  QString mFolder;
};

TEST_F(ShellTest, FindOnPathFindsExecutablesOnly) {
  const QString stub = mStubs.AddRecorder(u"qvtest-tool"_s);
  EXPECT_EQ(shell::FindOnPath(u"qvtest-tool"_s), stub);
  EXPECT_EQ(shell::FindOnPath(u"qvtest-no-such-tool"_s), QString());
  EXPECT_EQ(shell::FindOnPath(stub), stub);
  EXPECT_EQ(shell::FindOnPath(Doc(u"plain.txt"_s)), QString()) << "not executable";
  EXPECT_EQ(shell::FindOnPath(QString()), QString());
}

// A detached program gets exactly the arguments and folder it was given: no
// shell sees them, so blanks, quotes and shell syntax arrive unchanged.
TEST_F(ShellTest, StartDetachedPassesArgumentsAndFolderUnchanged) {
  const QString program = mStubs.AddRecorder(u"qvtest-detached"_s);
  const QStringList arguments{u"two words"_s, u"$(touch x); `y` | z"_s, u"\"q\""_s, QString(), u"-x"_s};
  QString error;
  qint64 pid = 0;
  ASSERT_TRUE(shell::StartDetached(program, arguments, mFolder, &error, &pid)) << error.toStdString();
  EXPECT_GT(pid, 0);
  ASSERT_TRUE(WaitForFile(mStubs.Record(u"qvtest-detached"_s)));
  EXPECT_EQ(ReadRecord(mStubs.Record(u"qvtest-detached"_s)), QStringList{mFolder} + arguments);
}

TEST_F(ShellTest, StartDetachedReportsAProgramThatCannotStart) {
  QString error;
  EXPECT_FALSE(shell::StartDetached(mFolder + u"/missing"_s, {}, QString(), &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ShellTest, RunToolAnswersTheExitCodeAndOutput) {
  WriteScript(mStubs.Folder() + u"/qvtest-echo"_s, u"echo \"out:$1\"\necho err >&2\nexit 3\n"_s);
  QString output, error;
  EXPECT_EQ(shell::RunTool(u"qvtest-echo"_s, {u"a b"_s}, &output, &error), 3);
  EXPECT_EQ(output, u"out:a b\n"_s);
  EXPECT_EQ(error, u"err"_s);
  EXPECT_EQ(shell::RunTool(u"qvtest-no-such-tool"_s, {}, nullptr, &error), -1);
  EXPECT_TRUE(error.contains(u"not found"_s));
}

// The program of a desktop entry, with the entry's quoting and escapes undone.
// An opener that ends at once tells by its exit code whether it worked, and
// a failing one's own message comes back; one that keeps running is taken
// to show the document itself and is left running.
TEST_F(ShellTest, StartCheckedTellsAFailedOpenerFromAWorkingOne) {
  const QString folder = testenv::NewFolder(u"openers"_s);
  struct Case {
    const char* name;
    QString body;
    int graceMs;  // long where the opener ends by itself: a loaded machine must not change the answer
    bool ok;
    QString error;
  };
  const Case cases[] = {
      {"hands on and ends", u"exit 0\n"_s, 60000, true, QString()},
      {"fails", u"echo 'no method available' >&2\nexit 4\n"_s, 60000, false, u"exited with code 4: no method available"_s},
      {"crashes", u"kill -SEGV $$\n"_s, 60000, false, u"ended by signal 11"_s},
      {"keeps running", u"exec sleep 3\n"_s, 300, true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString opener = folder + u"/opener"_s;
    QFile::remove(opener);
    WriteScript(opener, c.body);
    QString error;
    EXPECT_EQ(shell::StartChecked(opener, {u"/tmp/x"_s}, c.graceMs, &error), c.ok);
    EXPECT_EQ(error, c.error);
  }
  QString error;
  EXPECT_FALSE(shell::StartChecked(folder + u"/missing"_s, {}, 300, &error));
  EXPECT_TRUE(error.startsWith(u"cannot start it: "_s)) << error.toStdString();
}

// With the file it was checked for, the opener starts only while the path
// still leads, link-free, to that very file: a link swapped in after the
// check means nothing starts.
TEST_F(ShellTest, StartCheckedStartsNothingForAFileThatChanged) {
  const QString opener = mStubs.AddRecorder(u"qvtest-opener"_s);
  const QString doc = Doc(u"sub/r.txt"_s);
  Doc(u"outside/r.txt"_s, "secret\n");
  QString why;
  const std::optional<shell::TCheckedFile> checked = shell::CheckWithoutLinks(doc, &why);
  ASSERT_TRUE(checked) << why.toStdString();
  QFile::rename(mFolder + u"/sub"_s, mFolder + u"/sub.real"_s);
  QFile::link(u"outside"_s, mFolder + u"/sub"_s);
  QString error;
  EXPECT_FALSE(shell::StartChecked(opener, {doc}, 60000, &error, &*checked));
  EXPECT_TRUE(error.startsWith(u"not started: the file changed after it was checked: "_s)) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(mStubs.Record(u"qvtest-opener"_s))) << "nothing was started";

  QFile::remove(mFolder + u"/sub"_s);
  QFile::rename(mFolder + u"/sub.real"_s, mFolder + u"/sub"_s);
  EXPECT_TRUE(shell::StartChecked(opener, {doc}, 60000, &error, &*checked)) << error.toStdString();
  EXPECT_EQ(ReadRecord(mStubs.Record(u"qvtest-opener"_s)).mid(1), QStringList{doc});
}

// Only a well-formed "type/subtype" from xdg-mime is a type. A helper that
// cannot read the file prints its complaint where the type belongs and ends
// with 0; that complaint is reported, never taken for a type.
TEST_F(ShellTest, DocumentMimeTypeTakesOnlyAWellFormedType) {
  const QString doc = Doc(u"notes.txt"_s);
  struct Case {
    const char* name;
    QString body;  // of the stub xdg-mime
    QString type;
    QString error;
  };
  const Case cases[] = {
      {"type", u"echo text/plain"_s, u"text/plain"_s, QString()},
      {"type with parameters", u"echo 'text/plain; charset=us-ascii'"_s, u"text/plain"_s, QString()},
      {"vendor type", u"echo application/vnd.oasis.opendocument.text+zip"_s,
       u"application/vnd.oasis.opendocument.text+zip"_s, QString()},
      {"helper's complaint", u"echo \"cannot open \\`$3' (Permission denied)\""_s, QString(),
       u"xdg-mime could not tell the file's type: cannot open `"_s + doc + u"' (Permission denied)"_s},
      {"no answer", u"exit 0"_s, QString(), u"xdg-mime could not tell the file's type"_s},
      {"two words", u"echo 'text/plain extra'"_s, QString(), u"xdg-mime could not tell the file's type: text/plain extra"_s},
      {"file gone meanwhile", u"rm -f \"$3\"; echo \"cannot open \\`$3' (No such file or directory)\""_s, QString(),
       u"the file does not exist"_s},
      {"tool fails: the MIME database answers", u"echo oops >&2; exit 2"_s, u"text/plain"_s, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc(u"notes.txt"_s);
    QFile::remove(mStubs.Folder() + u"/xdg-mime"_s);
    WriteScript(mStubs.Folder() + u"/xdg-mime"_s, c.body + u'\n');
    QString error;
    EXPECT_EQ(shell::DocumentMimeType(doc, &error), c.type);
    EXPECT_EQ(error, c.error);
  }
  QString error;
  EXPECT_EQ(shell::DocumentMimeType(mFolder + u"/missing.txt"_s, &error), QString());
  EXPECT_EQ(error, u"the file does not exist"_s);
}

TEST_F(ShellTest, DesktopEntryProgramUndoesQuotingAndEscapes) {
  const QString plain = mFolder + u"/bin/viewer"_s;
  const QString odd = mFolder + u"/my bin/vi$ew%er"_s;
  WriteScript(plain, u"exit 0\n"_s);
  WriteScript(odd, u"exit 0\n"_s);
  mStubs.AddRecorder(u"qvtest-bare"_s);
  struct Case {
    const char* name;
    QString exec;
    QString expected;
  };
  const Case cases[] = {
      {"absolute", u"Exec="_s + plain + u" %f"_s, plain},
      {"quoted with escapes", u"Exec=\"/"_s + odd.mid(1).replace(u"$"_s, u"\\\\$"_s).replace(u"%"_s, u"%%"_s) + u"\" %U"_s, odd},
      {"bare name found on PATH", u"Exec=qvtest-bare --flag %f"_s, mStubs.Folder() + u"/qvtest-bare"_s},
      {"missing program", u"Exec=/nowhere/viewer %f"_s, QString()},
      {"no Exec key", u"Name=x"_s, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString entry = mFolder + u"/entry.desktop"_s;
    WriteText(entry, (u"[Desktop Entry]\nType=Application\n"_s + c.exec + u"\n[Other Group]\nExec=/bin/false\n"_s).toUtf8());
    EXPECT_EQ(shell::DesktopEntryProgram(entry), c.expected);
  }
}

// The association the desktop knows is found from the document alone.
TEST_F(ShellTest, FindProgramFollowsTheUsersDefaultApplication) {
  const QString viewer = mFolder + u"/bin/qvtest-viewer"_s;
  WriteScript(viewer, u"exit 0\n"_s);
  Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, viewer);
  const QString doc = Doc(u"notes.txt"_s);
  EXPECT_EQ(shell::DocumentMimeType(doc), u"text/plain"_s);
  EXPECT_EQ(shell::DefaultApplication(u"text/plain"_s), u"qvtest-viewer.desktop"_s);
  EXPECT_EQ(shell::DesktopFilePath(u"qvtest-viewer.desktop"_s),
            qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/qvtest-viewer.desktop"_s);
  EXPECT_EQ(shell::FindProgram(doc), viewer);
  EXPECT_EQ(shell::FindProgram(Doc(u"picture.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8))), QString())
      << "no program for images";
  EXPECT_EQ(shell::FindProgram(mFolder + u"/missing.txt"_s), QString());
}

// Without xdg-mime (or its helper tools) the shared MIME database answers.
TEST_F(ShellTest, DocumentMimeTypeFallsBackToTheMimeDatabase) {
  const QString doc = Doc(u"notes.txt"_s);
  ScopedEnv path("PATH", testenv::NewFolder(u"emptybin"_s));
  EXPECT_EQ(shell::DocumentMimeType(doc), u"text/plain"_s);
  EXPECT_EQ(shell::DocumentMimeType(mFolder + u"/missing.txt"_s), QString());
}

TEST_F(ShellTest, DesktopFilePathFindsNestedVendorFolders) {
  WriteText(qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/qvvendor/tool.desktop"_s, "[Desktop Entry]\n");
  EXPECT_EQ(shell::DesktopFilePath(u"qvvendor-tool.desktop"_s),
            qEnvironmentVariable("XDG_DATA_HOME") + u"/applications/qvvendor/tool.desktop"_s);
  EXPECT_EQ(shell::DesktopFilePath(u"../applications/x.desktop"_s), QString());
  EXPECT_EQ(shell::DesktopFilePath(u"qvtest-none.desktop"_s), QString());
}

// xdg-open is started with the document's absolute path as its one argument.
TEST_F(ShellTest, OpenDocumentStartsXdgOpenWithTheAbsolutePath) {
  const QString opener = mStubs.AddRecorder(u"xdg-open"_s);
  const QString viewer = mFolder + u"/bin/qvtest-viewer"_s;
  WriteScript(viewer, u"exit 0\n"_s);
  Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, viewer);
  Doc(u"my notes.txt"_s);
  const QString saved = QDir::currentPath();
  QDir::setCurrent(mFolder);
  const bool opened = shell::OpenDocument(u"my notes.txt"_s);
  QDir::setCurrent(saved);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(WaitForFile(mStubs.Record(u"xdg-open"_s)));
  const QStringList record = ReadRecord(mStubs.Record(u"xdg-open"_s));
  ASSERT_EQ(record.size(), 2);
  EXPECT_EQ(record.at(1), mFolder + u"/my notes.txt"_s);
  EXPECT_EQ(shell::FindOnPath(u"xdg-open"_s), opener);
}

TEST_F(ShellTest, OpenDocumentPassesAnAddressAsItIs) {
  mStubs.AddRecorder(u"xdg-open"_s);
  ASSERT_TRUE(shell::OpenDocument(u"https://example.org/a b?c=d&e"_s));
  ASSERT_TRUE(WaitForFile(mStubs.Record(u"xdg-open"_s)));
  EXPECT_EQ(ReadRecord(mStubs.Record(u"xdg-open"_s)).value(1), u"https://example.org/a b?c=d&e"_s);
}

// Targets that must not be opened: nothing is started for them.
TEST_F(ShellTest, OpenDocumentRefusesWhatItCannotOpen) {
  mStubs.AddRecorder(u"xdg-open"_s);
  const QString viewer = mFolder + u"/bin/qvtest-viewer"_s;
  WriteScript(viewer, u"exit 0\n"_s);
  Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, viewer);
  Doc(u"-rf.txt"_s);
  QStringList started;
  shell::SetStartDetachedHookForTesting([&](const QString&, const QStringList& aArguments, const QString&) {
    started += aArguments;
    return true;
  });
  const QString saved = QDir::currentPath();
  QDir::setCurrent(mFolder);
  struct Case {
    const char* name;
    QString target;
  };
  const Case cases[] = {
      {"empty", QString()},
      {"leading dash", u"-rf.txt"_s},
      {"missing file", mFolder + u"/missing.txt"_s},
      {"no program for the type", Doc(u"picture.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(shell::OpenDocument(c.target));
  }
  EXPECT_FALSE(shell::OpenFolder(Doc(u"not-a-folder.txt"_s)));
  EXPECT_TRUE(shell::OpenDocument(u"./-rf.txt"_s)) << "the same file named safely";
  QDir::setCurrent(saved);
  shell::SetStartDetachedHookForTesting({});
  EXPECT_EQ(started, QStringList{mFolder + u"/-rf.txt"_s});
}

TEST_F(ShellTest, OpenDocumentFailsWithoutXdgOpen) {
  ScopedEnv path("PATH", testenv::NewFolder(u"emptybin"_s));
  EXPECT_FALSE(shell::OpenDocument(u"https://example.org/"_s));
}

// The answer of a watched open, once it came.
struct TOpenAnswer {
  std::optional<QString> Failure;
  shell::TOpenedCallback Callback() {
    return [this](const QString& aFailure) { Failure = aFailure; };
  }
  // Turns the event loop until the answer came; false after 30 s.
  bool Wait() {
    const QDeadlineTimer deadline(30000);
    while (!Failure && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    return Failure.has_value();
  }
};

// A link that opens nothing says why, and a watched open never answers
// before it returns: the window that asked goes on meanwhile.
TEST_F(ShellTest, OpenDocumentWatchedTellsWhyNothingOpened) {
  const QString viewer = mFolder + u"/bin/qvtest-viewer"_s;
  WriteScript(viewer, u"exit 0\n"_s);
  Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, viewer);
  const QString text = Doc(u"log.txt"_s);
  const QString picture = Doc(u"picture.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8));
  const QString image = QUrl::fromLocalFile(Doc(u"C-01.tif"_s)).toString();
  struct Case {
    const char* name;
    QString opener;  // the stub xdg-open's body
    QString target;
    QString failure;  // "" opened
  };
  const Case cases[] = {
      {"hands on and ends", u"exit 0\n"_s, u"https://example.org/"_s, QString()},
      {"no browser",
       u"echo 'xdg-open: 882: firefox: not found' >&2\necho \"xdg-open: no method available for opening '$1'\" >&2\n"
       u"exit 3\n"_s,
       u"https://example.org/"_s,
       u"xdg-open exited with code 3: xdg-open: no method available for opening 'https://example.org/'"_s},
      {"no terminal for the viewer", u"echo 'no terminal' >&2\nexit 4\n"_s, text,
       u"xdg-open exited with code 4: no terminal"_s},
      {"an existing file address", u"exit 0\n"_s, image, QString()},
      {"a file address of no file", u"exit 0\n"_s, u"file://"_s + mFolder + u"/C-02.tif"_s,
       u"the file \""_s + mFolder + u"/C-02.tif\" does not exist"_s},
      {"a missing file", u"exit 0\n"_s, mFolder + u"/missing.txt"_s,
       u"\""_s + mFolder + u"/missing.txt\" does not exist"_s},
      {"no program for the type", u"exit 0\n"_s, picture,
       u"the desktop has no program for its type ("_s + shell::DocumentMimeType(picture) + u')'},
      {"a leading dash", u"exit 0\n"_s, u"-x"_s, u"\"-x\" is not opened: it starts with \"-\""_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(mStubs.Folder() + u"/xdg-open"_s);
    WriteScript(mStubs.Folder() + u"/xdg-open"_s, c.opener);
    // The checks before the start are known at once; what xdg-open says
    // only once it ran.
    EXPECT_EQ(shell::OpenProblem(c.target), c.failure.startsWith(u"xdg-open exited"_s) ? QString() : c.failure);
    TOpenAnswer answer;
    shell::OpenDocumentWatched(c.target, nullptr, answer.Callback());
    EXPECT_FALSE(answer.Failure) << "answered before it returned";
    ASSERT_TRUE(answer.Wait());
    EXPECT_EQ(*answer.Failure, c.failure);
  }
  ScopedEnv path("PATH", testenv::NewFolder(u"emptybin"_s));
  EXPECT_EQ(shell::OpenProblem(u"https://example.org/"_s),
            u"xdg-open, which opens documents and addresses, is not installed"_s);
  TOpenAnswer answer;
  shell::OpenDocumentWatched(u"https://example.org/"_s, nullptr, answer.Callback());
  ASSERT_TRUE(answer.Wait());
  EXPECT_EQ(*answer.Failure, u"xdg-open, which opens documents and addresses, is not installed"_s);
}

// The opener is watched from the event loop: the call returns while it
// still runs, its failure arrives when it ends, one still running after the
// grace time counts as opened, and a context that goes first drops the
// answer.
TEST_F(ShellTest, OpenDocumentWatchedDoesNotWaitForTheOpener) {
  // The stub opener for https://example.org/NAME waits until the test
  // writes a line into the named pipe NAME, then fails with it.
  const QString gates = testenv::NewFolder(u"gates"_s);
  WriteScript(mStubs.Folder() + u"/xdg-open"_s,
              u"read line < '"_s + gates + u"'/\"${1##*/}\"\necho \"$line\" >&2\nexit 4\n"_s);
  auto open = [&gates](const char* aName, TOpenAnswer& aAnswer, int aGraceMs, QObject* aContext = nullptr) {
    const QString gate = gates + u'/' + QLatin1StringView(aName);
    EXPECT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    shell::OpenDocumentWatched(u"https://example.org/"_s + QLatin1StringView(aName), aContext, aAnswer.Callback(),
                               aGraceMs);
  };
  auto release = [&gates](const char* aName, const char* aLine) {
    const int fd = ::open(QFile::encodeName(gates + u'/' + QLatin1StringView(aName)).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, aLine, std::strlen(aLine)), static_cast<ssize_t>(std::strlen(aLine)));
    ::close(fd);
  };

  TOpenAnswer failed;
  open("failed", failed, 60000);
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_FALSE(failed.Failure) << "answered while the opener still ran";
  release("failed", "no browser\n");
  ASSERT_TRUE(failed.Wait());
  EXPECT_EQ(*failed.Failure, u"xdg-open exited with code 4: no browser"_s);

  TOpenAnswer running;
  open("running", running, 200);
  ASSERT_TRUE(running.Wait());
  EXPECT_EQ(*running.Failure, QString()) << "still running: it shows the address";
  release("running", "later\n");

  TOpenAnswer dropped;
  {
    QObject context;
    open("dropped", dropped, 60000, &context);
  }
  release("dropped", "gone\n");
  TOpenAnswer after;
  open("after", after, 60000);
  release("after", "after\n");
  ASSERT_TRUE(after.Wait());
  EXPECT_FALSE(dropped.Failure);
}

}  // namespace
