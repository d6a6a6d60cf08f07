/*
 * Runs ThvFilePaneCore in-process against a private registry, private desktop folders and a stub
 * folder on PATH. The fixture sets up a fixed file tree and a scripted prompt service that answers
 * dialogs and records every one shown. It also installs a start hook that collects each xdg-open
 * argument list in mOpened instead of starting anything. A test first stores the allowed lists
 * with Allow, because Run builds a new core that loads them. It then writes a request file and
 * calls Run. The checks read mOpened, the helper's record file, the prompt texts and the lists
 * reloaded from the registry.
 */
#include <launcher/hvFilePaneCore.h>

#include <platform/folders/Folders.h>
#include <platform/gui/PromptService.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/registry/RegistryStore.h>
#include <platform/shell/NoLinkPath.h>
#include <platform/shell/Shell.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

// Creates the parent folders first, so a nested path such as data/sub/b.txt needs one call.
// Truncate makes a second write to the same path replace the old bytes, which the loops below rely
// on when they rebuild a file for each case.
void WriteBytes(const QString& aPath, const QByteArray& aBytes) {
  QDir().mkpath(QFileInfo(aPath).absolutePath());
  QFile file(aPath);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(aBytes);
}

// Escapes the XML-special characters so a path or parameter lands in the request as text. For
// example "a&b" becomes "a&amp;b" and "<e>" becomes "&lt;e&gt;".
QByteArray X(const QString& aText) { return aText.toHtmlEscaped().toUtf8(); }

// Builds a LocalFile request with one Path element per folder and one Spec element per mask. Each
// Spec is followed by "\r\n", so the parser has to cope with line breaks between specs. Empty
// lists give empty Paths or Specs elements, which some tests use to provoke "none specified"
// errors.
QByteArray LocalFileXml(const QStringList& aPaths, const QStringList& aSpecs) {
  QByteArray xml = "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths>";
  for (const QString& path : aPaths) xml += "<Path>" + X(path) + "</Path>";
  xml += "</Paths><Specs>";
  for (const QString& spec : aSpecs) xml += "<Spec>" + X(spec) + "</Spec>\r\n";
  return xml + "</Specs></LocalFile></hvFilePane></qvroot>";
}

// Builds a LocalExe request that names the program in Exe and passes the whole argument string in
// Parameters. Both values are escaped with X.
QByteArray LocalExeXml(const QString& aExe, const QString& aParameters) {
  return "<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>" + X(aExe) +
         "</Exe><Parameters>" + X(aParameters) + "</Parameters></LocalExe></hvFilePane></qvroot>";
}

// The launcher with its own registry, desktop folders and prompt script, a
// text viewer associated with text files, and xdg-open replaced by a
// recorder: opening a document records it and starts nothing.
//
// The folder tree every test gets (below mRoot, canonical):
//   data/a.txt  data/sub/b.txt  data/c.pdf      one allowed folder
//   secret/s.txt                                 never allowed
//   bin/helper  bin/other/helper                 recorders
class FilePaneTest : public ::testing::Test {
protected:
  // Each ScopedEnv points its variable at a fresh folder, so registry writes and desktop
  // registrations stay inside this test. mRoot is canonical so expected paths compare equal to the
  // canonical paths the launcher reports. mScope installs mPrompts, and it is declared after
  // mPrompts, so the service exists before the scope takes it.
  FilePaneTest()
      : mRegistry("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s)),
        mData("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s)),
        mRoot(QFileInfo(testenv::NewFolder(u"tree"_s)).canonicalFilePath()),
        mScope(mPrompts) {
    // a.txt and sub/b.txt are the text files in the allowed folder; c.pdf is there for extension
    // tests.
    WriteBytes(mRoot + u"/data/a.txt"_s, "a\n");
    WriteBytes(mRoot + u"/data/sub/b.txt"_s, "b\n");
    WriteBytes(mRoot + u"/data/c.pdf"_s, "%PDF-1.4\n");
    // Lies outside every folder that any test allows, so finding or opening it shows an escape.
    WriteBytes(mRoot + u"/secret/s.txt"_s, "secret\n");
    mHelper = mRoot + u"/bin/helper"_s;
    // The tests expect the first line of this record to be the temporary folder, followed by one
    // line per argument. An empty record means the helper never ran.
    WriteScript(mHelper, RecorderBody(mRoot + u"/helper.record"_s));
    // Same file name as mHelper in another folder, so a request for "helper" matches two allowed
    // programs.
    WriteScript(mRoot + u"/bin/other/helper"_s, RecorderBody(mRoot + u"/other.record"_s));
    WriteScript(mRoot + u"/bin/viewer"_s, u"exit 0\n"_s);
    // Gives text/plain a default application, so the launcher's type and default-program queries
    // for the .txt files succeed.
    Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, mRoot + u"/bin/viewer"_s);
    // The recorder shadows any system xdg-open, and its path is what the start hook below expects.
    mStubs.AddRecorder(u"xdg-open"_s);
    // Replaces the detached start with a recording lambda that reports success. Opening a file
    // therefore only appends its arguments to mOpened. The expectation inside checks that the
    // launcher resolved the opener through PATH to the stub.
    shell::SetStartDetachedHookForTesting([this](const QString& aProgram, const QStringList& aArguments,
                                                 const QString&) {
      EXPECT_EQ(aProgram, mStubs.Folder() + u"/xdg-open"_s) << "only the stub on PATH";
      mOpened.append(aArguments);
      return true;
    });
  }
  // Clears the hook so no later start calls a lambda that captures this destroyed fixture.
  ~FilePaneTest() override { shell::SetStartDetachedHookForTesting({}); }

  // Load then overwrite all three lists before Save, so afterwards the registry holds exactly
  // these entries and nothing from earlier cases in the same test.
  void Allow(const QStringList& aFolders, const QStringList& aExtensions, const QStringList& aPrograms = {}) {
    ThvAllowedLists lists;
    lists.Load();  // replaces what is stored
    lists.SetFolders(aFolders);
    lists.SetExtensions(aExtensions);
    lists.SetPrograms(aPrograms);
    lists.Save();
  }
  // A fresh load shows what actually reached the registry, apart from any entries mCore holds only
  // in memory.
  static ThvAllowedLists Stored() {
    ThvAllowedLists lists;
    lists.Load();
    return lists;
  }

  // A new folder per call keeps repeated requests with the same name apart.
  QString Request(const QByteArray& aXml, const QString& aName = u"request.hvfpml"_s) {
    const QString path = testenv::NewFolder(u"requests"_s) + u'/' + aName;
    WriteBytes(path, aXml);
    return path;
  }

  // Runs the launcher on the arguments with the script; true when its window
  // would show.
  bool Run(const QStringList& aArguments, std::vector<TScriptedAnswer> aScript = {}) {
    // Answers are appended to the fixture's service. Tests that install their own service with
    // TScopedPromptService give their script to that service and call Run without one.
    for (const TScriptedAnswer& answer : aScript) mPrompts.Add(answer);
    // A fresh core per run, so nothing found or loaded by an earlier run carries over. The
    // previous core is destroyed here.
    mCore = std::make_unique<ThvFilePaneCore>();
    mCore->LoadAllowedLists();
    return mCore->ProcessCommandLine(aArguments);
  }

  // Sorted, because these tests compare sets of matches. LargestRequestListsEachFolderOnce reads
  // Files() unsorted to check the order.
  QStringList Found() const {
    QStringList files = mCore->Files().stringList();
    std::sort(files.begin(), files.end());
    return files;
  }
  QStringList HelperRun() const { return ReadRecord(mRoot + u"/helper.record"_s); }
  // Canonical form, for comparison with the first line of a helper's record.
  QString TempFolder() const { return QFileInfo(folders::TempFolder()).canonicalFilePath(); }

  // Each ScopedEnv puts its variable back when the fixture ends.
  ScopedEnv mRegistry;
  GenericDesktop mDesktop;
  ScopedEnv mData;
  ScopedEnv mConfig;
  // The stub folder placed on PATH; tests drop further stub tools such as xdg-mime or
  // update-desktop-database into it.
  StubPath mStubs;
  QString mRoot;
  QString mHelper;
  // Collects the script answers and every prompt shown across all Run calls of a test, so later
  // runs index past earlier texts.
  TScriptedPromptService mPrompts;
  TScopedPromptService mScope;
  // Kept after Run so Found, Files and AllowedLists can be read from the last core.
  std::unique_ptr<ThvFilePaneCore> mCore;
  // One entry per intercepted xdg-open start, holding its arguments.
  QList<QStringList> mOpened;
};

// The road of a request: one match is opened at once, the window never
// shows, and the request file is gone.
TEST_F(FilePaneTest, OneMatchIsOpenedWithoutWindow) {
  Allow({mRoot + u"/data"_s}, {u".txt"_s});
  // The folder "data/./sub/" reaches the launcher as data/sub. The mask "b*.TXT" still matches
  // b.txt, so mask matching ignores case.
  const QString request = Request(LocalFileXml({mRoot + u"/data/./sub/"_s}, {u"b*.TXT"_s}));
  // The folder as requested is data/sub, which is not allowed itself.
  EXPECT_FALSE(Run({request}, {{u"Add \""_s + mRoot + u"/data/sub\""_s, mrYes, {}}}));
  // A single match skips the list and goes straight to the opener.
  EXPECT_EQ(mOpened, QList<QStringList>{{mRoot + u"/data/sub/b.txt"_s}});
  EXPECT_FALSE(QFileInfo::exists(request));
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'\n').toStdString();
  // The agreed folder is appended in its normalized form after the one already stored.
  EXPECT_EQ(Stored().Folders(), (QStringList{mRoot + u"/data"_s, mRoot + u"/data/sub"_s}));
}

// A file that two requested folders or two masks both reach is still one
// match: it is opened, not offered twice as a choice.
TEST_F(FilePaneTest, FileReachedTwiceIsOneMatch) {
  const QString sub = mRoot + u"/data/sub"_s;
  Allow({sub}, {u".txt"_s});
  // b.txt is reached four ways: through two spellings of the same folder and by two masks. It
  // still counts as one match, so it is opened and no list is shown.
  EXPECT_FALSE(Run({Request(LocalFileXml({sub, sub + u"/."_s}, {u"b*.txt"_s, u"*.txt"_s}))}));
  EXPECT_EQ(mOpened, QList<QStringList>{{sub + u"/b.txt"_s}});
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'\n').toStdString();
}

TEST_F(FilePaneTest, SeveralMatchesAreListedForTheUser) {
  Allow({mRoot + u"/data"_s}, {u".txt"_s, u".pdf"_s});
  // a.txt, c.pdf and sub/b.txt match across two masks and a subfolder. Three matches make the
  // window show, nothing is opened, and no dialog appears.
  EXPECT_TRUE(Run({Request(LocalFileXml({mRoot + u"/data"_s}, {u"*.txt"_s, u"*.pdf"_s}))}));
  EXPECT_EQ(Found(), (QStringList{mRoot + u"/data/a.txt"_s, mRoot + u"/data/c.pdf"_s, mRoot + u"/data/sub/b.txt"_s}));
  EXPECT_TRUE(mOpened.isEmpty());
  EXPECT_TRUE(mPrompts.Texts().isEmpty());
  // A choice from the list goes through the same start hook as a request's single match.
  ASSERT_TRUE(mCore->OpenFileWithShell(mRoot + u"/data/a.txt"_s));
  EXPECT_EQ(mOpened, QList<QStringList>{{mRoot + u"/data/a.txt"_s}});
}

TEST_F(FilePaneTest, NewFolderAndExtensionAreAddedWhenTheUserAgrees) {
  // Gives application/pdf a default application, so opening c.pdf gets past the type queries.
  Associate(u"application/pdf"_s, u"qvtest-viewer.desktop"_s, mRoot + u"/bin/viewer"_s);
  // "data//." normalizes to data. The mask "*.Pdf" leads to the question about "pdf", and the
  // extension is stored as ".pdf".
  const QString request = Request(LocalFileXml({mRoot + u"/data//."_s}, {u"*.Pdf"_s}));
  EXPECT_FALSE(Run({request}, {{u"Add \""_s + mRoot + u"/data\" to your list of valid (safe) locations"_s, mrYes, {}},
                               {u"Add \"pdf\" to your list of valid (safe) extensions"_s, mrYes, {}}}));
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'\n').toStdString();
  // The first question, about widening the allowed folders, is shown as a warning.
  EXPECT_EQ(mPrompts.Shown().at(0).Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Stored().Folders(), QStringList{mRoot + u"/data"_s}) << "the canonical path is kept";
  EXPECT_EQ(Stored().Extensions(), QStringList{u".pdf"_s});
  EXPECT_EQ(mOpened, QList<QStringList>{{mRoot + u"/data/c.pdf"_s}});
}

// Every question that would widen the lists defaults to No: a user who
// only presses Enter allows nothing, and nothing is opened or run.
TEST_F(FilePaneTest, EnterAllowsNothing) {
  // Stands for pressing Enter. The checks below expect every question to default to mbNo and to
  // end with mrNo.
  const TScriptedAnswer enter{QString(), mrNone, {}, true};
  struct Case {
    const char* name;
    QByteArray request;
    int questions;
  };
  // Starts from empty lists, so the folder case meets the folder question first.
  Allow({}, {}, {});
  const Case cases[] = {
      {"folder", LocalFileXml({mRoot + u"/data"_s}, {u"*.txt"_s}), 1},
      {"extension", LocalFileXml({mRoot + u"/data"_s}, {u"*.pdf"_s}), 1},
      {"program", LocalExeXml(u"helper"_s, u"y"_s), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extension case needs the folder already allowed, so that its one question is about the
    // extension. This Allow also stays in place for the program case, which is why the final check
    // finds the data folder stored.
    if (QByteArray(c.name) == "extension") Allow({mRoot + u"/data"_s}, {});
    // Three Enter answers cover more questions than expected, so an extra question is caught by
    // the count below rather than by a missing answer.
    TScriptedPromptService prompts({enter, enter, enter});
    TScopedPromptService scope(prompts);
    EXPECT_TRUE(Run({Request(c.request)}));
    int questions = 0;
    for (const TShownPrompt& shown : prompts.Shown()) {
      if (shown.Kind != TShownPrompt::TKind::Question) continue;
      ++questions;
      EXPECT_EQ(shown.Default, mbNo) << shown.Text.toStdString();
      EXPECT_EQ(shown.Answer, mrNo);
    }
    EXPECT_EQ(questions, c.questions);
    EXPECT_TRUE(Stored().Programs().isEmpty());
    EXPECT_TRUE(Stored().Extensions().isEmpty());
    EXPECT_TRUE(mOpened.isEmpty());
    EXPECT_TRUE(HelperRun().isEmpty());
  }
  EXPECT_EQ(Stored().Folders(), QStringList{mRoot + u"/data"_s}) << "only the one the test allowed";
}

// A refused folder is dropped, and the one message says why nothing is
// searched.
TEST_F(FilePaneTest, RefusedFolderLeavesNothingToSearch) {
  Allow({}, {u".txt"_s});
  // The answer matches the folder question by the word "locations" in its text.
  EXPECT_TRUE(Run({Request(LocalFileXml({mRoot + u"/data"_s}, {u"*.txt"_s}))},
                  {{u"locations"_s, mrNo, {}}}));
  // mid(1) skips the question itself. The remaining message gives the general error, then a line
  // with the refused folder and its reason, joined by "\r\n".
  EXPECT_EQ(mPrompts.Texts().mid(1), QStringList{u"Error: No usable paths in file\r\nThe folder \""_s + mRoot +
                                                 u"/data\" was refused: it was not added to the allowed folders."_s});
  EXPECT_TRUE(Stored().Folders().isEmpty());
  EXPECT_TRUE(mOpened.isEmpty());
}

TEST_F(FilePaneTest, MaskWithoutUsableExtensionIsNeverOffered) {
  Allow({mRoot + u"/data"_s}, {});
  // "a" and "*" have no extension, and "*.*" and "*.t?t" have wildcard extensions. Every mask is
  // refused before any extension question, so the first text is already the error.
  EXPECT_TRUE(Run({Request(LocalFileXml({mRoot + u"/data"_s}, {u"a"_s, u"*"_s, u"*.*"_s, u"*.t?t"_s}))}));
  EXPECT_TRUE(mPrompts.Texts().value(0).startsWith(u"Error: No usable Specs in file\r\n"_s)) << mPrompts.Texts().value(0).toStdString();
  EXPECT_TRUE(Stored().Extensions().isEmpty());
}

TEST_F(FilePaneTest, LocalExeRunsTheAllowedProgramWithExactArguments) {
  Allow({}, {}, {mHelper});
  // The Exe "bin/helper" finds mHelper, whose path ends in it. The parameters split like a command
  // line: "two words" stays one argument, the escaped quote survives inside, "" gives an empty
  // argument, and "$(id);rm" arrives literally because no shell interprets it.
  EXPECT_FALSE(Run({Request(LocalExeXml(u"bin/helper"_s, u"\"two words\" plain \"quote\\\"inside\" \"\" $(id);rm"_s))}));
  EXPECT_EQ(HelperRun(), (QStringList{TempFolder(), u"two words"_s, u"plain"_s, u"quote\"inside"_s, QString(),
                                      u"$(id);rm"_s}));
  EXPECT_TRUE(mPrompts.Texts().isEmpty());
}

TEST_F(FilePaneTest, LaterAllowedProgramWins) {
  // Both allowed paths end in "helper"; the record files show which program ran.
  Allow({}, {}, {mHelper, mRoot + u"/bin/other/helper"_s});
  EXPECT_FALSE(Run({Request(LocalExeXml(u"helper"_s, u"x"_s))}));
  EXPECT_EQ(ReadRecord(mRoot + u"/other.record"_s), (QStringList{TempFolder(), u"x"_s}));
  EXPECT_TRUE(HelperRun().isEmpty());
}

TEST_F(FilePaneTest, LocatedProgramRunsAndIsAllowedWhenTheUserAgrees) {
  // The three answers, in order: Yes to look for the program, the file dialog returning mHelper,
  // and Yes to adding it to the allowed programs.
  EXPECT_FALSE(Run({Request(LocalExeXml(u"helper"_s, u"y"_s))},
                   {{u"No matching program found for \"helper\""_s, mrYes, {}},
                    {u"Locate"_s, mrOk, mHelper},
                    {u"Would you like to add \""_s + mHelper + u"\" as an allowed program?"_s, mrYes, {}}}));
  EXPECT_TRUE(mPrompts.Problems().isEmpty()) << mPrompts.Problems().join(u'\n').toStdString();
  EXPECT_EQ(HelperRun(), (QStringList{TempFolder(), u"y"_s}));
  EXPECT_EQ(Stored().Programs(), QStringList{mHelper});
}

TEST_F(FilePaneTest, RefusingTheLocatedProgramRunsNothing) {
  // Saying No to adding the located program means it neither runs nor is stored, and the last
  // message names it.
  EXPECT_TRUE(Run({Request(LocalExeXml(u"helper"_s, u"y"_s))},
                  {{u"No matching program"_s, mrYes, {}}, {u"Locate"_s, mrOk, mHelper}, {u"as an allowed program"_s, mrNo, {}}}));
  EXPECT_EQ(mPrompts.Texts().last(), u"Failed to locate executable\r\nThe located program \""_s + mHelper +
                                         u"\" was not added to the allowed programs."_s);
  EXPECT_TRUE(HelperRun().isEmpty());
  EXPECT_TRUE(Stored().Programs().isEmpty());
}

TEST_F(FilePaneTest, ProgramThatFailsToStartIsReported) {
  // The script names an interpreter that does not exist, so the start itself fails even though the
  // file is allowed and executable.
  WriteBytes(mRoot + u"/bin/broken"_s, "#!/nonexistent/interpreter\n");
  QFile::setPermissions(mRoot + u"/bin/broken"_s, QFile::ReadOwner | QFile::ExeOwner);
  Allow({}, {}, {mRoot + u"/bin/broken"_s});
  EXPECT_TRUE(Run({Request(LocalExeXml(u"broken"_s, QString()))}));
  const QString message = mPrompts.Texts().value(0);
  EXPECT_TRUE(message.startsWith(u"Error: "_s)) << message.toStdString();
  EXPECT_TRUE(message.contains(u"EhvFilePane: Failed CreateProcess"_s)) << message.toStdString();
}

TEST_F(FilePaneTest, UnknownCommandAndBadFilesAreReported) {
  // The three runs share mPrompts, so each later run's message is read at the next index.
  EXPECT_TRUE(Run({Request("<qvroot><hvFilePane><Command>Format</Command></hvFilePane></qvroot>")}));
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"This utility only supports the \"LocalFile\" command at this time"_s});

  const QString missing = mRoot + u"/missing.hvfpml"_s;
  // A path that does not exist is reported by name.
  EXPECT_TRUE(Run({missing}));
  EXPECT_EQ(mPrompts.Texts().value(1), u"File not found: \""_s + missing + u'"');

  // Unterminated XML fails in LoadRequest, the message quotes the file, and the request file is
  // kept.
  const QString broken = Request("<qvroot><hvFilePane>");
  EXPECT_TRUE(Run({broken}));
  EXPECT_TRUE(mPrompts.Texts().value(2).contains(u"LoadRequest( \""_s + broken)) << mPrompts.Texts().value(2).toStdString();
  EXPECT_EQ(mPrompts.Texts().size(), 3) << "one message per bad request";
  EXPECT_TRUE(QFileInfo::exists(broken));
}

// Started without a request the launcher registers its request type with
// the desktop, and the window shows.
TEST_F(FilePaneTest, WithoutArgumentsTheRequestTypeIsRegistered) {
  // No LoadAllowedLists and no Run: with no arguments the core registers the request type.
  // SetProgramFile gives the program that the desktop entry must name, checked on the last line.
  mCore = std::make_unique<ThvFilePaneCore>();
  mCore->SetProgramFile(mRoot + u"/bin/viewer"_s);
  EXPECT_TRUE(mCore->ProcessCommandLine({}));
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"File extension .hvfpml registered with the desktop"_s});
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  EXPECT_TRUE(QFileInfo::exists(data + u"/mime/packages/application-x-qvprism-hvfpml.xml"_s));
  // The launcher's desktop id is now the default application for the request MIME type.
  EXPECT_EQ(shell::DefaultApplication(kRequestMimeType), kLauncherDesktopId);
  EXPECT_EQ(shell::DesktopEntryProgram(shell::DesktopFilePath(kLauncherDesktopId)), mRoot + u"/bin/viewer"_s);
}

TEST_F(FilePaneTest, FailedRegistrationIsReported) {
  // The failing update-desktop-database makes registration fail. With two arguments the core takes
  // the same registration path as with none and shows the window.
  WriteScript(mStubs.Folder() + u"/update-desktop-database"_s, u"exit 1\n"_s);
  EXPECT_TRUE(Run({u"one"_s, u"two"_s}));
  EXPECT_EQ(mPrompts.Texts(), QStringList{u"Failed to register .hvfpml with the desktop"_s});
}

// The program does not hold its window for the registration: it runs on a
// worker, and its message, the same as without deferring, shows once the
// event loop turns (or when the program waits for it at its end), once.
TEST_F(FilePaneTest, DeferredRegistrationShowsItsMessageWhenItEnds) {
  struct Case {
    const char* Name;
    bool UpdaterFails;
    bool WaitAtEnd;
    QString Message;
  };
  const Case cases[] = {
      {"registered", false, false, u"File extension .hvfpml registered with the desktop"_s},
      {"updater fails", true, false, u"Failed to register .hvfpml with the desktop"_s},
      {"waited for at the end", false, true, u"File extension .hvfpml registered with the desktop"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh data folder per case, so each registration starts from nothing.
    ScopedEnv data("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s));
    // Only the "updater fails" case installs the failing stub; it is removed at the end of each
    // case.
    if (c.UpdaterFails) WriteScript(mStubs.Folder() + u"/update-desktop-database"_s, u"exit 1\n"_s);
    // mPrompts keeps collecting across cases, so each case compares only the texts that came after
    // this count.
    const qsizetype shown = mPrompts.Texts().size();
    {
      ThvFilePaneCore core;
      core.SetProgramFile(mRoot + u"/bin/viewer"_s);
      core.SetDeferRegistration(true);
      EXPECT_TRUE(core.ProcessCommandLine({}));
      EXPECT_TRUE(core.RegistrationPending());
      EXPECT_EQ(mPrompts.Texts().size(), shown) << "no message before the registration ends";
      if (c.WaitAtEnd) {
        core.FinishRegistration();
      } else {
        // Bounds the wait at 60 seconds. WaitForMoreEvents blocks until an event arrives instead
        // of spinning while the worker runs.
        QTimer guard;
        guard.setSingleShot(true);
        guard.start(60000);
        while (core.RegistrationPending() && guard.isActive())
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      }
      EXPECT_FALSE(core.RegistrationPending());
      // Turns the loop once more, so a second "done" notification would show up here as a
      // duplicate message.
      QCoreApplication::processEvents();  // a late "done" shows nothing more
      EXPECT_EQ(mPrompts.Texts().mid(shown), QStringList{c.Message});
      EXPECT_EQ(shell::DesktopEntryProgram(shell::DesktopFilePath(kLauncherDesktopId)), mRoot + u"/bin/viewer"_s);
    }
    QFile::remove(mStubs.Folder() + u"/update-desktop-database"_s);
  }
}

TEST_F(FilePaneTest, RegistryFailuresAreShownAndTheListsStay) {
  Allow({mRoot + u"/data"_s}, {u".txt"_s});
  mCore = std::make_unique<ThvFilePaneCore>();
  mCore->LoadAllowedLists();
  // Throws at the registry's "write" step, so the following save fails partway through.
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "write") throw std::runtime_error("disk full");
  });
  // Given as "pdf" but held as ".pdf", as the expectation below shows.
  mCore->AllowedLists().AddExtension(u"pdf"_s);
  mCore->SaveAllowedLists();
  SetRegistryFaultHookForTesting({});
  ASSERT_EQ(mPrompts.Texts().size(), 1);
  EXPECT_TRUE(mPrompts.Texts().first().startsWith(u"Failed to save settings. ("_s));
  // The failed save leaves the in-memory lists with the new entry, while the registry still holds
  // only what was there before.
  EXPECT_EQ(mCore->AllowedLists().Extensions(), (QStringList{u".txt"_s, u".pdf"_s}));
  EXPECT_EQ(Stored().Extensions(), QStringList{u".txt"_s});
}

// Requests that try to reach past the user's allowed lists. None may open a
// file or run a program; where a question is asked it shows the real
// (canonical) target and the user says No.
TEST_F(FilePaneTest, HostileRequestsOpenAndRunNothing) {
  QDir().mkpath(mRoot + u"/links"_s);
  QDir().mkpath(mRoot + u"/secret/deeper"_s);
  // data/escape leads out of the allowed folder, to secret.
  QFile::link(mRoot + u"/secret"_s, mRoot + u"/data/escape"_s);
  // links is allowed, but its entries lead to secret: one folder link and one file link.
  QFile::link(mRoot + u"/secret"_s, mRoot + u"/links/dir"_s);
  QFile::link(mRoot + u"/secret/s.txt"_s, mRoot + u"/links/file.txt"_s);
  WriteScript(mRoot + u"/bin/mytool"_s, RecorderBody(mRoot + u"/helper.record"_s));
  // The target for the "symbolic link as the request" case. It is a real request that would
  // succeed if read through the link.
  const QString linkTarget = Request(LocalFileXml({mRoot + u"/data"_s}, {u"*.txt"_s}), u"real.hvfpml"_s);
  struct Case {
    const char* name;
    std::function<QString()> request;  // the request file
    std::vector<TScriptedAnswer> script;
  };
  // Each case's lambda writes its request only when the loop calls it, so the requests of
  // different cases never meet.
  const std::vector<Case> cases = {
      {"case variant of the allowed folder",
       [&] { return Request(LocalFileXml({mRoot + u"/DATA"_s}, {u"*.txt"_s})); }, {}},
      {"dot-dot out of the allowed folder",
       [&] { return Request(LocalFileXml({mRoot + u"/data/../secret"_s}, {u"*.txt"_s})); }, {}},
      {"symbolic link out of the allowed folder",
       [&] { return Request(LocalFileXml({mRoot + u"/data/escape"_s}, {u"*.txt"_s})); }, {}},
      {"through a symbolic link out of the allowed folder",
       [&] { return Request(LocalFileXml({mRoot + u"/data/escape/deeper"_s}, {u"*.txt"_s})); }, {}},
      {"links inside an allowed folder",
       [&] { return Request(LocalFileXml({mRoot + u"/links"_s}, {u"*.txt"_s})); }, {}},
      {"relative folder", [&] { return Request(LocalFileXml({u"data"_s}, {u"*.txt"_s})); }, {}},
      {"mask with a slash",
       [&] { return Request(LocalFileXml({mRoot + u"/data"_s}, {u"../secret/*.txt"_s, u"sub/*.txt"_s})); }, {}},
      {"mask with a backslash", [&] { return Request(LocalFileXml({mRoot + u"/data"_s}, {u"..\\*.txt"_s})); }, {}},
      {"star dot star", [&] { return Request(LocalFileXml({mRoot + u"/data"_s}, {u"*.*"_s})); }, {}},
      {"suffix of an allowed program's name",
       [&] { return Request(LocalExeXml(u"tool"_s, QString())); },
       {{u"No matching program found for \"tool\""_s, mrNo, {}}}},
      {"empty program name", [&] { return Request(LocalExeXml(QString(), u"x"_s)); }, {}},
      {"dot-dot in the program name",
       [&] { return Request(LocalExeXml(u"../bin/mytool"_s, QString())); }, {}},
      {"symbolic link as the request",
       [&] {
         const QString link = testenv::NewFolder(u"requests"_s) + u"/link.hvfpml"_s;
         QFile::link(linkTarget, link);
         return link;
       },
       {}},
      {"DOCTYPE with entities",
       [&] {
         return Request("<!DOCTYPE qvroot [<!ENTITY d \"" + X(mRoot) + "/data\">]><qvroot><hvFilePane><Command>"
                        "LocalFile</Command><LocalFile><Paths><Path>&d;</Path></Paths><Specs><Spec>*.txt</Spec>"
                        "</Specs></LocalFile></hvFilePane></qvroot>");
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the same lists before each case, so a case that wrongly widened them cannot hide a
    // later case's failure.
    Allow({mRoot + u"/data"_s, mRoot + u"/links"_s}, {u".txt"_s}, {mRoot + u"/bin/mytool"_s});
    TScriptedPromptService prompts(c.script);
    TScopedPromptService scope(prompts);
    mOpened.clear();
    EXPECT_TRUE(Run({c.request()}));
    EXPECT_TRUE(mOpened.isEmpty()) << mOpened.value(0).join(u' ').toStdString();
    EXPECT_TRUE(Found().isEmpty()) << Found().join(u' ').toStdString();
    EXPECT_TRUE(HelperRun().isEmpty());
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(u'\n').toStdString();
    // Zero means every scripted answer was used, so each case that expects a question got exactly
    // that question.
    EXPECT_EQ(prompts.Remaining(), 0);
    EXPECT_EQ(Stored().Folders(), (QStringList{mRoot + u"/data"_s, mRoot + u"/links"_s}));
    EXPECT_EQ(Stored().Extensions(), QStringList{u".txt"_s});
    EXPECT_EQ(Stored().Programs(), QStringList{mRoot + u"/bin/mytool"_s});
  }
  // The request read through a link was refused, and the file it led to is not deleted.
  EXPECT_TRUE(QFileInfo::exists(linkTarget)) << "a linked request's target is kept";
}

// Each bad request gets the one message that says most; it used to get the
// general one after it, or up to three.
TEST_F(FilePaneTest, OneMessagePerBadRequest) {
  struct Case {
    const char* name;
    QByteArray xml;  // empty: the request file does not exist
    QString message;
  };
  const Case cases[] = {
      {"missing file", QByteArray(), u"File not found: \""_s},
      {"no paths and no specs", LocalFileXml({}, {}), u"Error: No paths specified in file"_s},
      {"paths but no specs", LocalFileXml({mRoot + u"/data"_s}, {}), u"Error: No Specs specified in file"_s},
      {"nothing found", LocalFileXml({mRoot + u"/data"_s}, {u"none*.txt"_s}), u"No matching files found."_s},
      {"too many paths", [] {
         QStringList paths;
         // Uses <= so there is one path more than kMaxRequestItems allows.
         for (int i = 0; i <= kMaxRequestItems; ++i) paths << u"/p"_s + QString::number(i);
         return LocalFileXml(paths, {u"*.txt"_s});
       }(), u"Error: "_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Allow({mRoot + u"/data"_s}, {u".txt"_s});
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    // An empty xml stands for the missing-file case, so no request file is written for it.
    const QString request = c.xml.isEmpty() ? mRoot + u"/missing.hvfpml"_s : Request(c.xml);
    EXPECT_TRUE(Run({request}));
    ASSERT_EQ(prompts.Texts().size(), 1) << prompts.Texts().join(u" | "_s).toStdString();
    EXPECT_TRUE(prompts.Texts().first().startsWith(c.message)) << prompts.Texts().first().toStdString();
  }
}

// The most a request may ask for, 100 folders and 100 masks, is one listing
// of each folder; every mask is tried in that pass, duplicates once, and the
// files come by folder and then by the first mask they match.
TEST_F(FilePaneTest, LargestRequestListsEachFolderOnce) {
  // Folder fi holds deep/ri.txt for i = 0 to 99, so every match is a level below the listed
  // folder.
  QStringList folders;
  for (int i = 0; i < kMaxRequestItems; ++i) {
    folders << mRoot + u"/many/f"_s + QString::number(i);
    WriteBytes(folders.last() + u"/deep/r"_s + QString::number(i) + u".txt"_s, "r\n");
  }
  // f7 gets a second match, b.txt, which comes first by mask order.
  WriteBytes(mRoot + u"/many/f7/b.txt"_s, "b\n");
  // The masks are b*.txt and r1.txt to r99.txt; there is no r0.txt mask, so f0 contributes
  // nothing.
  QStringList masks{u"b*.txt"_s};
  for (int i = 1; i < kMaxRequestItems; ++i) masks << u"r"_s + QString::number(i) + u".txt"_s;
  Allow(folders, {u".txt"_s});
  // Each folder and mask appears twice, 200 entries of each. The run is still accepted without any
  // message, so duplicates are dropped before the limit is counted.
  EXPECT_TRUE(Run({Request(LocalFileXml(folders + folders, masks + masks))}));
  QStringList expected;
  // The expected order runs f1 to f99 folder by folder. In f7, b.txt precedes r7.txt because
  // b*.txt is the first mask it matches.
  for (int i = 1; i < kMaxRequestItems; ++i) {
    if (i == 7) expected << mRoot + u"/many/f7/b.txt"_s;
    expected << mRoot + u"/many/f"_s + QString::number(i) + u"/deep/r"_s + QString::number(i) + u".txt"_s;
  }
  EXPECT_EQ(mCore->Files().stringList(), expected);
  EXPECT_TRUE(mPrompts.Texts().isEmpty()) << mPrompts.Texts().join(u" | "_s).toStdString();
}

// Whoever can rename inside an allowed folder swaps a folder or the file for
// a link while the launcher asks xdg-mime about the file. The file opened
// is the one checked, by its canonical path, or nothing is.
TEST_F(FilePaneTest, LinkSwappedInWhileTheProgramIsFoundOpensNothingOutside) {
  WriteBytes(mRoot + u"/secret/b.txt"_s, "secret b\n");
  const QString sub = mRoot + u"/data/sub"_s;
  // Moves sub aside and puts a link to secret in its place, which holds its own b.txt.
  const QString swapFolder = u"mv '"_s + sub + u"' '"_s + sub + u".real' && ln -s '"_s + mRoot + u"/secret' '"_s + sub + u"'"_s;
  // Moves only the file aside and links b.txt to secret/b.txt.
  const QString swapFile = u"mv '"_s + sub + u"/b.txt' '"_s + sub + u"/b.real' && ln -s '"_s + mRoot + u"/secret/b.txt' '"_s + sub + u"/b.txt'"_s;
  struct Case {
    const char* name;
    QString onFiletype;  // shell run when xdg-mime is asked for the type
    QString onDefault;   // ... for the default program
  };
  const Case cases[] = {
      {"folder swapped during the type query", swapFolder, QString()},
      {"folder swapped during the program query", QString(), swapFolder},
      {"file swapped during the type query", swapFile, QString()},
      {"file swapped during the program query", QString(), swapFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // QFile::remove deletes a link left by the case before, and removeRecursively deletes a real
    // folder; between them sub is gone either way before it is rebuilt.
    QFile::remove(sub);  // the link of the case before, if any
    QDir(sub).removeRecursively();
    WriteBytes(sub + u"/b.txt"_s, "b\n");
    QDir(sub + u".real"_s).removeRecursively();
    // The stub runs the swap during the chosen query, then answers as usual. ":" is the shell's
    // no-op for the query that does no swap.
    WriteScript(mStubs.Folder() + u"/xdg-mime"_s,
                u"case \"$2\" in\n  filetype) "_s + (c.onFiletype.isEmpty() ? u":"_s : c.onFiletype) +
                    u"; echo text/plain ;;\n  default) "_s + (c.onDefault.isEmpty() ? u":"_s : c.onDefault) +
                    u"; echo qvtest-viewer.desktop ;;\nesac\nexit 0\n"_s);
    Allow({mRoot + u"/data"_s}, {u".txt"_s});
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    mOpened.clear();
    // The Run result is not checked here; the checks are that nothing was opened and that one
    // message explains it.
    Run({Request(LocalFileXml({mRoot + u"/data"_s}, {u"b.txt"_s}))});
    EXPECT_TRUE(mOpened.isEmpty()) << mOpened.value(0).join(u' ').toStdString();
    ASSERT_EQ(prompts.Texts().size(), 1);
    EXPECT_TRUE(prompts.Texts().first().startsWith(u"Failed to open \""_s + sub + u"/b.txt\": "_s))
        << prompts.Texts().first().toStdString();
  }
  // Without a swap the checked, canonical path is what the opener gets.
  QFile::remove(mStubs.Folder() + u"/xdg-mime"_s);
  QFile::remove(sub);
  QDir(sub).removeRecursively();
  WriteBytes(sub + u"/b.txt"_s, "b\n");
  mOpened.clear();
  // Only data is allowed, so the spelling data/./sub prompts the folder question, answered by the
  // prefix "Add \"" plus sub.
  EXPECT_FALSE(Run({Request(LocalFileXml({mRoot + u"/data/./sub"_s}, {u"b.txt"_s}))},
                   {{u"Add \""_s + sub, mrYes, {}}}));
  // Without the stub xdg-mime the system one answers, and the opener receives the checked path.
  EXPECT_EQ(mOpened, QList<QStringList>{{sub + u"/b.txt"_s}});
}

// A file chosen from the list is checked as a request's match is: a file
// outside the allowed folders or with another extension is not opened.
TEST_F(FilePaneTest, OnlyAllowedFilesAreOpenedFromTheList) {
  Allow({mRoot + u"/data"_s}, {u".txt"_s});
  mCore = std::make_unique<ThvFilePaneCore>();
  mCore->LoadAllowedLists();
  // An outside file, an allowed folder with the wrong extension, a ".." path out of the folder,
  // and a relative path: each is refused.
  for (const QString& file : {mRoot + u"/secret/s.txt"_s, mRoot + u"/data/c.pdf"_s, mRoot + u"/data/../secret/s.txt"_s,
                              u"data/a.txt"_s}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_FALSE(mCore->OpenFileWithShell(file));
  }
  EXPECT_TRUE(mOpened.isEmpty());
  // An allowed file in a subfolder of an allowed folder is opened.
  EXPECT_TRUE(mCore->OpenFileWithShell(mRoot + u"/data/sub/b.txt"_s));
}

// An allowed program written as a bare name is the one found on PATH: that
// file is checked and exactly that file is started, never one of the same
// name in the current folder.
TEST_F(FilePaneTest, BareProgramNameIsResolvedOnceAndRunAsChecked) {
  const QString here = testenv::NewFolder(u"cwd"_s);
  // A same-named program in the current folder that must never run.
  WriteScript(here + u"/cwdtool"_s, RecorderBody(mRoot + u"/cwd.record"_s));
  WriteScript(mStubs.Folder() + u"/pathtool"_s, RecorderBody(mRoot + u"/path.record"_s));
  const QString saved = QDir::currentPath();
  // Changes the process's current folder so a lookup of "cwdtool" relative to it would find the
  // trap. The old folder is restored before the checks.
  QDir::setCurrent(here);
  Allow({}, {}, {u"cwdtool"_s, u"pathtool"_s});
  EXPECT_FALSE(Run({Request(LocalExeXml(u"pathtool"_s, u"p"_s))}));
  // "cwdtool" is not on PATH, so after the not-found question is declined the run ends with the
  // message checked below.
  EXPECT_TRUE(Run({Request(LocalExeXml(u"cwdtool"_s, u"c"_s))}, {{u"No matching program found for \"cwdtool\""_s, mrNo, {}}}));
  QDir::setCurrent(saved);
  EXPECT_EQ(ReadRecord(mRoot + u"/path.record"_s), (QStringList{TempFolder(), u"p"_s}));
  EXPECT_TRUE(ReadRecord(mRoot + u"/cwd.record"_s).isEmpty()) << "the program in the current folder never runs";
  EXPECT_EQ(mPrompts.Texts().last(), u"Failed to locate executable\r\nThe allowed program \"cwdtool\" was not found as an executable file."_s);
  EXPECT_EQ(CanonicalProgram(u"pathtool"_s), QFileInfo(mStubs.Folder() + u"/pathtool"_s).canonicalFilePath());
  // A name with a slash is not searched on PATH and, per the message, does not resolve relative to
  // the working folder, so it gives an empty result.
  EXPECT_EQ(CanonicalProgram(u"bin/helper"_s), QString()) << "relative to wherever the launcher runs";
}

// The registry's own reason is shown, and lists that failed to load are
// never saved over the stored ones.
TEST_F(FilePaneTest, LoadFailureIsExplainedAndNothingIsSaved) {
  // The registry root is an ordinary file, so opening keys under it fails with "Not a directory".
  const QString file = testenv::NewFolder(u"root-file"_s) + u"/root"_s;
  WriteBytes(file, "");
  ScopedEnv registryRoot("QVPRISM_REGISTRY_ROOT", file);
  // The user agrees to add the folder, but since loading failed no save is attempted.
  EXPECT_TRUE(Run({Request(LocalFileXml({mRoot + u"/data"_s}, {u"*.txt"_s}))}, {{u"locations"_s, mrYes, {}}}));
  const QString message = mPrompts.Texts().value(0);
  EXPECT_TRUE(message.startsWith(u"Failed to load settings. ("_s)) << message.toStdString();
  EXPECT_TRUE(message.contains(u"Not a directory"_s)) << message.toStdString();
  EXPECT_TRUE(message.contains(u"read-only"_s)) << message.toStdString();
  EXPECT_FALSE(mPrompts.Texts().join(u'\n').contains(u"Failed to save settings"_s)) << "no save was tried";
}

// Each refused entry of a request is named with the reason, and a request
// whose entries were all refused is told apart from one that had none.
// These messages report failures: they carry the error icon.
TEST_F(FilePaneTest, RefusalsNameTheItemAndTheReason) {
  const QString data = mRoot + u"/data"_s;
  const QString secret = mRoot + u"/secret"_s;
  QDir().mkpath(secret + u"/deeper"_s);
  // data/escape leads to secret, for the case that reaches deeper through the link.
  QFile::link(secret, data + u"/escape"_s);
  struct Case {
    const char* name;
    QByteArray request;
    std::vector<TScriptedAnswer> script;
    QString message;
  };
  const Case cases[] = {
      {"declined folder", LocalFileXml({secret}, {u"*.txt"_s}), {{u"locations"_s, mrNo, {}}},
       u"Error: No usable paths in file\r\nThe folder \""_s + secret +
           u"\" was refused: it was not added to the allowed folders."_s},
      {"paths that are no folders",
       LocalFileXml({u"data"_s, u"file://"_s + data, u"javascript:alert(1)"_s, u"~/data"_s, mRoot + u"/none"_s,
                     data + u"/a.txt"_s},
                    {u"*.txt"_s}),
       {},
       u"Error: No usable paths in file\r\n"
       u"The folder \"data\" was refused: it is not an absolute path.\r\n"
       u"The folder \"file://"_s + data + u"\" was refused: it is an address (\"file:\"), not a folder path.\r\n"_s +
           u"The folder \"javascript:alert(1)\" was refused: it is an address (\"javascript:\"), not a folder path.\r\n"
           u"The folder \"~/data\" was refused: it is not an absolute path (\"~\" is not expanded).\r\n"
           u"The folder \""_s + mRoot + u"/none\" was refused: it does not exist.\r\n"_s +
           u"The folder \""_s + data + u"/a.txt\" was refused: it is not a folder."_s},
      {"declined extension", LocalFileXml({data}, {u"*.pdf"_s}), {{u"extensions"_s, mrNo, {}}},
       u"Error: No usable Specs in file\r\n"
       u"The mask \"*.pdf\" was refused: its extension \".pdf\" was not added to the allowed extensions."_s},
      {"masks that are never searched",
       LocalFileXml({data}, {u"../x.txt"_s, u"*"_s, u"*.*"_s, u"*.t?t"_s, u"trail*"_s, u"sub/b.txt"_s, u"a\\b.txt"_s}),
       {},
       u"Error: No usable Specs in file\r\n"
       u"The mask \"../x.txt\" was refused: it contains \"..\".\r\n"
       u"The mask \"*\" was refused: it has no extension.\r\n"
       u"The mask \"*.*\" was refused: its extension \"*\" holds a wildcard.\r\n"
       u"The mask \"*.t?t\" was refused: its extension \"t?t\" holds a wildcard.\r\n"
       u"The mask \"trail*\" was refused: it has no extension.\r\n"
       u"The mask \"sub/b.txt\" was refused: it contains \"/\".\r\n"
       u"The mask \"a\\b.txt\" was refused: it contains \"\\\"."_s},
      {"dot-dot out of the allowed folder", LocalFileXml({data + u"/../secret"_s}, {u"*.txt"_s}), {},
       u"Error: No usable paths in file\r\nThe folder \""_s + data + u"/../secret\" was refused: it contains \"..\"."_s},
      {"link out of the allowed folder", LocalFileXml({data + u"/escape/deeper"_s}, {u"*.txt"_s}), {},
       u"Error: No usable paths in file\r\nThe folder \""_s + data +
           u"/escape/deeper\" was refused: it goes through the symbolic link \""_s + data +
           u"/escape\", which leads to \""_s + secret + u"\"."_s},
      {"file with none", LocalFileXml({}, {u"*.txt"_s}), {}, u"Error: No paths specified in file"_s},
      {"program name with dot-dot", LocalExeXml(u"../bin/helper"_s, QString()), {},
       u"Failed to locate executable\r\nThe program name \"../bin/helper\" was refused: it contains \"..\"."_s},
      {"no program name", LocalExeXml(QString(), u"x"_s), {},
       u"Failed to locate executable\r\nThe program name \"\" was refused: it is empty."_s},
      {"no allowed program", LocalExeXml(u"tool"_s, QString()), {{u"No matching program found"_s, mrNo, {}}},
       u"Failed to locate executable\r\nNo allowed program is named \"tool\"."_s},
      {"none located", LocalExeXml(u"tool"_s, QString()),
       {{u"No matching program found"_s, mrYes, {}}, {u"Locate"_s, mrCancel, {}}},
       u"Failed to locate executable\r\nNo allowed program is named \"tool\". None was located."_s},
      {"located file not executable", LocalExeXml(u"tool"_s, QString()),
       {{u"No matching program found"_s, mrYes, {}}, {u"Locate"_s, mrOk, data + u"/a.txt"_s}},
       u"Failed to locate executable\r\nThe located file \""_s + data + u"/a.txt\" is not an executable file."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Allows the data folder, .txt and mHelper, so each refusal below comes from the request and
    // not from empty lists.
    Allow({data}, {u".txt"_s}, {mHelper});
    TScriptedPromptService prompts(c.script);
    TScopedPromptService scope(prompts);
    EXPECT_TRUE(Run({Request(c.request)}));
    EXPECT_TRUE(prompts.Problems().isEmpty()) << prompts.Problems().join(u'\n').toStdString();
    ASSERT_FALSE(prompts.Shown().empty());
    // The last dialog shown is the message under test, after any scripted questions.
    const TShownPrompt& last = prompts.Shown().back();
    EXPECT_EQ(last.Text, c.message);
    EXPECT_EQ(last.Kind, TShownPrompt::TKind::Message);
    EXPECT_EQ(last.Type, TMsgDlgType::mtError);
    EXPECT_TRUE(mOpened.isEmpty());
    EXPECT_TRUE(HelperRun().isEmpty());
  }
}

// When nothing matched, the message calls the specs masks, names each match
// that was skipped because it is a symbolic link, and each refused entry.
TEST_F(FilePaneTest, NoMatchNamesTheMasksAndTheSkippedLinks) {
  const QString data = mRoot + u"/data"_s;
  // A file link inside the allowed folder that leads out of it.
  QFile::link(mRoot + u"/secret/s.txt"_s, data + u"/link.txt"_s);
  // A folder link inside the allowed folder that leads out of it, to secret.
  QFile::link(mRoot + u"/secret"_s, data + u"/linked"_s);
  struct Case {
    const char* name;
    QStringList paths;
    QStringList masks;
    QString message;
  };
  const Case cases[] = {
      {"nothing there", {data}, {u"none*.txt"_s},
       u"No matching files found.\r\nPath(s): \""_s + data + u"\"\r\nMask(s): \"none*.txt\""_s},
      {"only a link matched", {data}, {u"link.txt"_s, u"none.txt"_s},
       u"No matching files found.\r\nPath(s): \""_s + data + u"\"\r\nMask(s): \"link.txt,none.txt\"\r\n"_s +
           u"Skipped, because it is a symbolic link: \""_s + data + u"/link.txt\""_s},
      {"refused entries beside", {data, u"relative"_s}, {u"l*.txt"_s, u"*.*"_s},
       u"No matching files found.\r\nPath(s): \""_s + data + u"\"\r\nMask(s): \"l*.txt\"\r\n"_s +
           u"Skipped, because it is a symbolic link: \""_s + data + u"/link.txt\"\r\n"_s +
           u"The folder \"relative\" was refused: it is not an absolute path.\r\n"
           u"The mask \"*.*\" was refused: its extension \"*\" holds a wildcard."_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Allow({data}, {u".txt"_s});
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    EXPECT_TRUE(Run({Request(LocalFileXml(c.paths, c.masks))}));
    ASSERT_EQ(prompts.Shown().size(), 1u) << prompts.Texts().join(u" | "_s).toStdString();
    EXPECT_EQ(prompts.Shown().front().Text, c.message);
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
    EXPECT_TRUE(mOpened.isEmpty());
  }
}

// A file that cannot be opened says why: where it really leads when that is
// outside the allowed folders, and the type query's own failure instead of
// taking its complaint for a type. The extension checked is the one of the
// file the name leads to, never the name's own.
TEST_F(FilePaneTest, OpenRefusalsSayWhy) {
  const QString data = mRoot + u"/data"_s;
  QFile::link(mRoot + u"/secret"_s, data + u"/escape"_s);
  // A .txt name that leads to a PDF, which must be refused by the target's extension.
  QFile::link(data + u"/c.pdf"_s, data + u"/report.txt"_s);
  // A name without extension that leads to a.txt, which must open as a.txt.
  QFile::link(data + u"/a.txt"_s, data + u"/report"_s);
  struct Case {
    const char* name;
    QString file;
    QString xdgMime;  // the stub's body; empty: the system's
    QString why;      // empty: opened, as the file the name leads to
  };
  const Case cases[] = {
      {"dot-dot outside", data + u"/../secret/s.txt"_s, QString(),
       u"the file is not inside an allowed folder (it resolves to \""_s + mRoot + u"/secret/s.txt\")"_s},
      {"linked folder outside", data + u"/escape/s.txt"_s, QString(),
       u"the file is not inside an allowed folder (it resolves to \""_s + mRoot + u"/secret/s.txt\")"_s},
      {"type query's complaint", data + u"/a.txt"_s,
       u"case \"$2\" in\n  filetype) echo \"cannot open \\`$3' (No such file or directory)\" ;;\n"
       u"  default) echo qvtest-viewer.desktop ;;\nesac\n"_s,
       u"xdg-mime could not tell the file's type: cannot open `"_s + data + u"/a.txt' (No such file or directory)"_s},
      {"file gone", data + u"/gone.txt"_s, QString(), u"the file does not exist"_s},
      {"allowed name linked to a file of another extension", data + u"/report.txt"_s,
       u"case \"$2\" in\n  filetype) echo text/plain ;;\n  default) echo qvtest-viewer.desktop ;;\nesac\n"_s,
       u"its extension is not allowed"_s},
      {"name without extension linked to an allowed file", data + u"/report"_s,
       u"case \"$2\" in\n  filetype) echo text/plain ;;\n  default) echo qvtest-viewer.desktop ;;\nesac\n"_s,
       QString()},
  };
  Allow({data}, {u".txt"_s});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the stub of the case before, so an empty xdgMime falls back to the system tool.
    QFile::remove(mStubs.Folder() + u"/xdg-mime"_s);
    if (!c.xdgMime.isEmpty()) WriteScript(mStubs.Folder() + u"/xdg-mime"_s, c.xdgMime);
    TScriptedPromptService prompts;
    TScopedPromptService scope(prompts);
    mCore = std::make_unique<ThvFilePaneCore>();
    mCore->LoadAllowedLists();
    mOpened.clear();
    if (c.why.isEmpty()) {
      EXPECT_TRUE(mCore->OpenFileWithShell(c.file));
      EXPECT_TRUE(prompts.Shown().empty()) << prompts.Texts().join(u" | "_s).toStdString();
      // The opener gets the canonical path of the target, here data/a.txt, not the link's name.
      EXPECT_EQ(mOpened, QList<QStringList>{{QFileInfo(c.file).canonicalFilePath()}});
      continue;
    }
    EXPECT_FALSE(mCore->OpenFileWithShell(c.file));
    EXPECT_EQ(prompts.Shown().size(), 1u);
    // Stops the case early when no message was shown, so that front() below is not read from an
    // empty list.
    if (prompts.Shown().empty()) continue;
    EXPECT_EQ(prompts.Shown().front().Text, u"Failed to open \""_s + c.file + u"\": "_s + c.why);
    EXPECT_EQ(prompts.Shown().front().Type, TMsgDlgType::mtError);
    EXPECT_TRUE(mOpened.isEmpty()) << mOpened.value(0).join(u' ').toStdString();
  }
}

// Whoever may rename inside an allowed folder swaps the file or a folder
// for a link (or another file) after the launcher checked it: the last
// check right before the start sees it, and the opener is never started.
// Both ways of checking (openat2 and the component walk) are tried.
TEST_F(FilePaneTest, SwapAfterTheCheckIsNotStarted) {
  const QString sub = mRoot + u"/data/sub"_s;
  WriteBytes(mRoot + u"/secret/b.txt"_s, "secret b\n");
  struct Case {
    const char* name;
    // The swap runs in sub's folder, so "cd .." reaches data and relative links point into secret.
    QString swap;  // run by the seam between the check and the start
    QString why;
  };
  const Case cases[] = {
      {"file swapped for a link", u"mv b.txt b.real && ln -s ../../secret/b.txt b.txt"_s, u"symbolic link"_s},
      {"folder swapped for a link", u"cd .. && mv sub sub.real && ln -s ../secret sub"_s, u"symbolic link"_s},
      {"another file renamed over it", u"echo other > b.new && mv b.new b.txt"_s, u"is another file now"_s},
  };
  Allow({mRoot + u"/data"_s}, {u".txt"_s});
  for (const bool walk : {false, true}) {
    // Switches between the openat2 check and the component walk for the cases that follow.
    shell::SetComponentWalkForTesting(walk);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (walk ? " (component walk)" : " (openat2)"));
      QFile::remove(sub);
      QDir(sub).removeRecursively();
      QDir(sub + u".real"_s).removeRecursively();
      WriteBytes(sub + u"/b.txt"_s, "b\n");
      TScriptedPromptService prompts;
      TScopedPromptService scope(prompts);
      mOpened.clear();
      mCore = std::make_unique<ThvFilePaneCore>();
      mCore->LoadAllowedLists();
      QString seen;
      // Runs between the final check and the start. It records which path was checked and performs
      // the case's swap there.
      mCore->SetBeforeStartHookForTesting([&](const QString& aChecked) {
        seen = aChecked;
        QProcess::execute(u"/bin/sh"_s, {u"-c"_s, u"cd '"_s + sub + u"' && "_s + c.swap});
      });
      EXPECT_FALSE(mCore->OpenFileWithShell(sub + u"/b.txt"_s));
      EXPECT_EQ(seen, sub + u"/b.txt"_s);
      EXPECT_TRUE(mOpened.isEmpty()) << mOpened.value(0).join(u' ').toStdString();
      ASSERT_EQ(prompts.Texts().size(), 1);
      const QString message = prompts.Texts().first();
      EXPECT_TRUE(message.startsWith(u"Failed to open \""_s + sub +
                                     u"/b.txt\": xdg-open not started: the file changed after it was checked: "_s))
          << message.toStdString();
      EXPECT_TRUE(message.contains(c.why)) << message.toStdString();
    }
  }
  // Puts the default check back for the run without a swap and for later tests.
  shell::SetComponentWalkForTesting(false);
  // Without a swap the seam sees the checked path and the opener gets it.
  QFile::remove(sub);
  QDir(sub).removeRecursively();
  WriteBytes(sub + u"/b.txt"_s, "b\n");
  mOpened.clear();
  mCore = std::make_unique<ThvFilePaneCore>();
  mCore->LoadAllowedLists();
  // With no hook set, the checked path goes to the opener unchanged.
  EXPECT_TRUE(mCore->OpenFileWithShell(sub + u"/b.txt"_s));
  EXPECT_EQ(mOpened, QList<QStringList>{{sub + u"/b.txt"_s}});
}

}  // namespace
