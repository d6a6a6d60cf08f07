#include <launcher/hvAllowedLists.h>

#include <expr/qvExprEnvironment.h>
#include <expr/qvExprParser.h>

#include <platform/folders/Folders.h>
#include <platform/registry/Registry.h>
#include <tests/platform/shell/StubTools.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <ostream>
#include <vector>

#include <sys/stat.h>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;
using namespace stubtools;

namespace {

// The program itself, started the way the desktop starts it: with a request
// file and no one to answer questions. When it carries the request out it
// must end by itself, with exit code 0 and without showing a window (a
// window would keep it running and the wait below would fail).
class FilePaneAppTest : public ::testing::Test {
protected:
  FilePaneAppTest()
      : mRegistry("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"registry"_s)),
        mData("XDG_DATA_HOME", testenv::NewFolder(u"data-home"_s)),
        mConfig("XDG_CONFIG_HOME", testenv::NewFolder(u"config-home"_s)),
        mRoot(QFileInfo(testenv::NewFolder(u"tree"_s)).canonicalFilePath()) {
    WriteScript(mRoot + u"/bin/viewer"_s, u"exit 0\n"_s);
    Associate(u"text/plain"_s, u"qvtest-viewer.desktop"_s, mRoot + u"/bin/viewer"_s);
  }

  QString Request(const QByteArray& aXml) {
    const QString path = testenv::NewFolder(u"requests"_s) + u"/request.hvfpml"_s;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(aXml);
    return path;
  }

  // Runs hvFilePane with the request; its exit code, or -1 when it did not
  // end on its own. With aPrompts every dialog is dismissed and its text
  // lands in *aPrompts, and a window that shows is closed as the user would.
  int RunProgram(const QString& aRequest, QStringList* aPrompts = nullptr, const QString& aPath = QString()) {
    return RunProgram(QStringList{aRequest}, aPrompts, aPath);
  }
  int RunProgram(const QStringList& aArguments, QStringList* aPrompts, const QString& aPath = QString()) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!aPath.isEmpty()) environment.insert(u"PATH"_s, aPath);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const QString log = testenv::NewFolder(u"prompts"_s) + u"/log"_s;
    if (aPrompts) environment.insert(u"QVPRISM_PROMPT_LOG"_s, log);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QCoreApplication::applicationDirPath() + u"/hvFilePane"_s, aArguments);
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    if (aPrompts) *aPrompts = ReadRecord(log);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  static QStringList StoredValues() {
    QStringList values;
    TRegistry registry;
    for (const QString& list : {u"AllowedFolders"_s, u"AllowedExtensions"_s, u"AllowedPrograms"_s}) {
      if (!registry.OpenKey(u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\"_s + list, false)) continue;
      for (const QString& name : registry.GetValueNames())
        values << name + u'=' +
                      (registry.GetDataType(name) == TRegDataType::rdInteger ? QString::number(registry.ReadInteger(name))
                                                                              : registry.ReadString(name));
    }
    return values;
  }

  GenericDesktop mDesktop;
  ScopedEnv mRegistry;
  ScopedEnv mData;
  ScopedEnv mConfig;
  StubPath mStubs;
  QString mRoot;
};

TEST_F(FilePaneAppTest, OneMatchIsOpenedThroughXdgOpen) {
  QDir().mkpath(mRoot + u"/data/sub"_s);
  QFile report(mRoot + u"/data/sub/report 1.txt"_s);
  report.open(QIODevice::WriteOnly);
  report.write("crash report\n");
  report.close();
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({mRoot + u"/data"_s});
  lists.SetExtensions({u".txt"_s});
  lists.Save();
  mStubs.AddRecorder(u"xdg-open"_s);
  const QString request = Request("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                                  mRoot.toUtf8() + "/data</Path></Paths><Specs><Spec>*.txt</Spec>\r\n"
                                  "</Specs></LocalFile></hvFilePane></qvroot>");
  EXPECT_EQ(RunProgram(request), 0);
  EXPECT_FALSE(QFileInfo::exists(request));
  ASSERT_TRUE(WaitForFile(mStubs.Record(u"xdg-open"_s)));
  const QStringList record = ReadRecord(mStubs.Record(u"xdg-open"_s));
  EXPECT_EQ(record.mid(1), QStringList{mRoot + u"/data/sub/report 1.txt"_s});
}

TEST_F(FilePaneAppTest, LocalExeStartsTheHelperInTheTemporaryFolder) {
  const QString helper = mRoot + u"/bin/helper"_s;
  WriteScript(helper, RecorderBody(mRoot + u"/helper.record"_s));
  ThvAllowedLists lists;
  lists.Load();
  lists.SetPrograms({helper});
  lists.Save();
  const QString request = Request("<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>helper</Exe>"
                                  "<Parameters>/open \"C:\\crash files\\r.pdf\" &amp; x</Parameters>"
                                  "</LocalExe></hvFilePane></qvroot>");
  EXPECT_EQ(RunProgram(request), 0);
  EXPECT_EQ(ReadRecord(mRoot + u"/helper.record"_s),
            (QStringList{QFileInfo(folders::TempFolder()).canonicalFilePath(), u"/open"_s,
                         u"C:\\crash files\\r.pdf"_s, u"&"_s, u"x"_s}));
  EXPECT_FALSE(QFileInfo::exists(request));
}

// The request an expression writes reaches the helper with every argument
// as it was given: the escaped & < > and the quoted blank survive the trip.
TEST_F(FilePaneAppTest, ARequestWrittenByAnExpressionStartsTheHelperWithItsArguments) {
  const QString helper = mRoot + u"/bin/helper"_s;
  WriteScript(helper, RecorderBody(mRoot + u"/helper.record"_s));
  ThvAllowedLists lists;
  lists.Load();
  lists.SetPrograms({helper});
  lists.Save();
  TqvExprEnvironment environment(u"Request"_s, nullptr, nullptr);
  auto parser = environment.AllocParser();
  QString message;
  int position = 0;
  auto tree = parser->Parse(u"HVFPMLLOCALEXE(\"helper\", CONCAT(\"a&b \", QTS, \"c d\", QTS, \" <e>\"))"_s, message,
                            position);
  ASSERT_TRUE(tree) << message.toStdString();
  bool isNull = false;
  const QString document = tree->GetExprString(isNull);
  ASSERT_FALSE(tree->HasError()) << tree->ErrorString().toStdString();
  EXPECT_TRUE(document.contains(u"<Parameters>a&amp;b \"c d\" &lt;e&gt;</Parameters>"_s)) << document.toStdString();
  const QString request = Request(document.toUtf8());
  EXPECT_EQ(RunProgram(request), 0);
  EXPECT_EQ(ReadRecord(mRoot + u"/helper.record"_s),
            (QStringList{QFileInfo(folders::TempFolder()).canonicalFilePath(), u"a&b"_s, u"c d"_s, u"<e>"_s}));
  EXPECT_FALSE(QFileInfo::exists(request));
}

// One value of the wrong type among five provisioned ones, a request that
// asks to add a folder, every dialog dismissed: the run used to save partial
// lists and delete every other value.
TEST_F(FilePaneAppTest, WronglyTypedValueLosesNothingInARealRun) {
  QDir().mkpath(mRoot + u"/data"_s);
  {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedFolders"_s, true));
    registry.WriteString(u"Folder0"_s, u"/srv/a"_s);
    registry.WriteInteger(u"Folder1"_s, 5);
    registry.WriteString(u"Folder2"_s, u"/srv/b"_s);
    ASSERT_TRUE(registry.OpenKey(u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedExtensions"_s, true));
    registry.WriteString(u"Extension0"_s, u".txt"_s);
    ASSERT_TRUE(registry.OpenKey(u"\\Software\\QvPrism\\hvFilePane\\LocalFile\\AllowedPrograms"_s, true));
    registry.WriteString(u"Program0"_s, u"/usr/bin/true"_s);
  }
  const QStringList before = StoredValues();
  ASSERT_EQ(before.size(), 5);
  QStringList prompts;
  EXPECT_EQ(RunProgram(Request("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                               mRoot.toUtf8() + "/data</Path></Paths><Specs><Spec>*.txt</Spec></Specs></LocalFile>"
                               "</hvFilePane></qvroot>"),
                       &prompts),
            0);
  EXPECT_EQ(StoredValues(), before);
  ASSERT_FALSE(prompts.isEmpty());
  EXPECT_TRUE(prompts.first().contains(u"\"Folder1\""_s)) << prompts.first().toStdString();
}

// Hives that crashed (deep nesting), hung (a pipe) or exhausted memory (a
// link to /dev/zero) every program at start: the program now says why and
// ends, and the file is left as it was.
TEST_F(FilePaneAppTest, HostileHivesAreRefusedAtStart) {
  QByteArray deep = "<registry>";
  for (int i = 0; i < 18000; ++i) deep += "<key name=\"k\">";
  for (int i = 0; i < 18000; ++i) deep += "</key>";
  deep += "</registry>";
  struct Case {
    const char* name;
    std::function<void(const QString& aHive)> make;
    QString reason;
  };
  const std::vector<Case> cases = {
      {"18000 nested keys",
       [&](const QString& aHive) {
         QFile file(aHive);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(deep);
       },
       u"keys are nested deeper than 256 levels"_s},
      {"pipe", [](const QString& aHive) { ASSERT_EQ(::mkfifo(QFile::encodeName(aHive).constData(), 0600), 0); },
       u"is refused: it is not a regular file"_s},
      {"link to /dev/zero", [](const QString& aHive) { ASSERT_TRUE(QFile::link(u"/dev/zero"_s, aHive)); },
       u"is refused: it is a symbolic link"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv root("QVPRISM_REGISTRY_ROOT", testenv::NewFolder(u"hostile-registry"_s));
    const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
    c.make(hive);
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &before), 0);
    QStringList prompts;
    EXPECT_EQ(RunProgram(Request("<qvroot><hvFilePane><Command>Other</Command></hvFilePane></qvroot>"), &prompts), 0);
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_TRUE(prompts.first().startsWith(u"Failed to load settings. ("_s)) << prompts.first().toStdString();
    EXPECT_TRUE(prompts.first().contains(c.reason)) << prompts.first().toStdString();
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

// When the desktop opener fails, or is not there, the user is told why,
// with the opener's own message; the program then ends.
TEST_F(FilePaneAppTest, OpenerFailureIsReportedWithItsMessage) {
  QDir().mkpath(mRoot + u"/data"_s);
  QFile report(mRoot + u"/data/r.txt"_s);
  ASSERT_TRUE(report.open(QIODevice::WriteOnly));
  report.write("r\n");
  report.close();
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({mRoot + u"/data"_s});
  lists.SetExtensions({u".txt"_s});
  lists.Save();
  // A PATH holding only the type queries (and, for the first case, the
  // opener): no opener of the system is found.
  const QString tools = testenv::NewFolder(u"tools"_s);
  WriteScript(tools + u"/xdg-mime"_s,
              u"case \"$2\" in\n  filetype) echo text/plain ;;\n  default) echo qvtest-viewer.desktop ;;\nesac\n"_s);
  struct Case {
    const char* name;
    QString opener;  // the body of xdg-open; none when empty
    QString expected;
  };
  const Case cases[] = {
      {"opener fails", u"echo 'xdg-open: no method available for opening r.txt' >&2\nexit 3\n"_s,
       u"xdg-open exited with code 3: xdg-open: no method available for opening r.txt"_s},
      {"opener missing", QString(), u"the desktop opener xdg-open was not found"_s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(tools + u"/xdg-open"_s);
    if (!c.opener.isEmpty()) WriteScript(tools + u"/xdg-open"_s, c.opener);
    QStringList prompts;
    EXPECT_EQ(RunProgram(Request("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                                 mRoot.toUtf8() + "/data</Path></Paths><Specs><Spec>*.txt</Spec></Specs>"
                                 "</LocalFile></hvFilePane></qvroot>"),
                         &prompts, tools),
              0);
    ASSERT_EQ(prompts.size(), 1) << prompts.join(u" | "_s).toStdString();
    EXPECT_TRUE(prompts.first().startsWith(u"Failed to open \""_s + mRoot + u"/data/r.txt\": "_s))
        << prompts.first().toStdString();
    EXPECT_TRUE(prompts.first().contains(c.expected)) << prompts.first().toStdString();
  }
}

// A link swapped in while the program asks xdg-mime about the one match:
// nothing outside the allowed folder is handed to xdg-open.
TEST_F(FilePaneAppTest, LinkSwappedInBeforeOpeningOpensNothingOutside) {
  const QString sub = mRoot + u"/data/sub"_s;
  QDir().mkpath(sub);
  QDir().mkpath(mRoot + u"/secret"_s);
  for (const QString& file : {sub + u"/r.txt"_s, mRoot + u"/secret/r.txt"_s}) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("r\n");
  }
  ThvAllowedLists lists;
  lists.Load();
  lists.SetFolders({mRoot + u"/data"_s});
  lists.SetExtensions({u".txt"_s});
  lists.Save();
  mStubs.AddRecorder(u"xdg-open"_s);
  WriteScript(mStubs.Folder() + u"/xdg-mime"_s,
              u"case \"$2\" in\n  filetype) mv '"_s + sub + u"' '"_s + sub + u".real' && ln -s '"_s + mRoot +
                  u"/secret' '"_s + sub + u"'; echo text/plain ;;\n  default) echo qvtest-viewer.desktop ;;\nesac\n"_s);
  QStringList prompts;
  EXPECT_EQ(RunProgram(Request("<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>" +
                               mRoot.toUtf8() + "/data</Path></Paths><Specs><Spec>r.txt</Spec></Specs></LocalFile>"
                               "</hvFilePane></qvroot>"),
                       &prompts),
            0);
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_TRUE(prompts.first().startsWith(u"Failed to open \""_s + sub + u"/r.txt\": "_s)) << prompts.first().toStdString();
  EXPECT_FALSE(QFileInfo::exists(mStubs.Record(u"xdg-open"_s))) << "xdg-open was never started";
}

// Every file below aFolders with its size and its last change (a file
// replaced by a rename changes too), one line each.
static QStringList FileStates(const QStringList& aFolders) {
  QStringList states;
  for (const QString& folder : aFolders) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo info(it.next());
      states << u"%1 %2 %3 %4"_s.arg(info.filePath())
                    .arg(info.size())
                    .arg(info.lastModified().toMSecsSinceEpoch())
                    .arg(info.metadataChangeTime().toMSecsSinceEpoch());
    }
  }
  states.sort();
  return states;
}

// Started without a request, the program registers its request type with
// the desktop, the desktop's tools included, even when its window closes at
// once; a second start finds everything in place and writes nothing.
TEST_F(FilePaneAppTest, StartWithoutRequestRegistersOnceThenWritesNothing) {
  const QStringList folders = {qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"),
                               qEnvironmentVariable("QVPRISM_REGISTRY_ROOT")};
  QStringList prompts;
  ASSERT_EQ(RunProgram(QStringList{}, &prompts), 0);
  EXPECT_EQ(prompts, QStringList{u"File extension .hvfpml registered with the desktop"_s});
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  QFile globs(data + u"/mime/globs2"_s);
  ASSERT_TRUE(globs.open(QIODevice::ReadOnly)) << "update-mime-database ran";
  EXPECT_TRUE(globs.readAll().contains("application/x-qvprism-hvfpml:*.hvfpml"));
  QFile desktopCache(data + u"/applications/mimeinfo.cache"_s);
  ASSERT_TRUE(desktopCache.open(QIODevice::ReadOnly)) << "update-desktop-database ran";
  EXPECT_TRUE(desktopCache.readAll().contains("qvprism-hvfilepane.desktop"));

  const QStringList before = FileStates(folders);
  ASSERT_EQ(RunProgram(QStringList{}, &prompts), 0);
  EXPECT_EQ(prompts, QStringList{u"File extension .hvfpml registered with the desktop"_s});
  EXPECT_EQ(FileStates(folders), before);
}

// A request past the limits is refused with one message, and kept.
TEST_F(FilePaneAppTest, OversizedRequestsAreRefusedAtOnce) {
  QByteArray paths;
  for (int i = 0; i < 2000; ++i) paths += "<Path>/p" + QByteArray::number(i) + "</Path>";
  QByteArray attributes;
  for (int i = 0; i < 20000; ++i) attributes += " a" + QByteArray::number(i) + "=\"\"";
  const QByteArray cases[] = {
      "<qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths>" + paths +
          "</Paths><Specs><Spec>*.txt</Spec></Specs></LocalFile></hvFilePane></qvroot>",
      "<qvroot" + attributes + "><hvFilePane><Command>LocalFile</Command></hvFilePane></qvroot>",
  };
  for (const QByteArray& xml : cases) {
    const QString request = Request(xml);
    QStringList prompts;
    EXPECT_EQ(RunProgram(request, &prompts), 0);
    ASSERT_EQ(prompts.size(), 1) << prompts.join(u" | "_s).toStdString();
    EXPECT_TRUE(prompts.first().startsWith(u"Error: "_s)) << prompts.first().toStdString();
    EXPECT_TRUE(prompts.first().contains(u"more than 100 paths"_s) || prompts.first().contains(u"larger than 64 KiB"_s))
        << prompts.first().toStdString();
    EXPECT_TRUE(QFileInfo::exists(request));
  }
}

}  // namespace
