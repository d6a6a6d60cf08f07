/*
 * Tests for the registry store, where each root key lives in an XML hive file under the folder
 * named by QVPRISM_REGISTRY_ROOT. ParseHive, SerializeHive and LoadHive work on single files, and
 * TRegistry reads and rewrites them through that folder. Each test that touches files first calls
 * UseNewRoot, so the hive paths it gets from RegistryHiveFile and TRegistry point into a fresh
 * folder. The crash and concurrency tests run this same binary again as child processes, filtered
 * to a DISABLED_ test that finds its folder through QV_CHILD_REGISTRY_ROOT.
 */
#include <platform/registry/Registry.h>
#include <platform/registry/RegistryStore.h>
#include <platform/rtl/AtomicFile.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <ostream>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <functional>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <tests/support/QtPrinters.h>

namespace {

// A file that cannot be opened reads as an empty array, so a missing hive compares equal to an
// empty one.
QByteArray ReadFile(const QString& aName) {
  QFile file(aName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE here returns only from this helper, not from the calling test. Truncate makes the
// new bytes replace any longer old content.
void WriteFile(const QString& aName, const QByteArray& aBytes) {
  QFile file(aName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(aBytes);
}

// Overwrites the variable (last argument 1), so each call moves every later hive lookup in this
// process to a new, empty folder.
QString UseNewRoot() {
  const QString root = testenv::NewFolder(QStringLiteral("hive"));
  ::setenv("QVPRISM_REGISTRY_ROOT", QFile::encodeName(root).constData(), 1);
  return root;
}

// "(parsed)" cannot begin like a refusal message, so a hive that parses is told apart from any
// error. The fixed name "hive.xml" is the one the expected messages quote.
QString ParseError(const QByteArray& aXml) {
  try {
    ParseHive(aXml, QStringLiteral("hive.xml"));
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return QStringLiteral("(parsed)");
}

// The example of README.md, "Registry store": what an administrator writes by
// hand must read back as the program expects.
TEST(RegistryStore, HandWrittenHiveAsInTheReadme) {
  // The file is written before TRegistry is created, so the first read finds it.
  const QString root = UseNewRoot();
  WriteFile(root + QStringLiteral("/HKEY_LOCAL_MACHINE.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<registry version="1">
  <!-- provisioned by the administrator -->
  <key name="SOFTWARE">
    <key name="QvPrism">
      <key name="hvEntryDesk">
        <value name="" type="string">default value of the key</value>
        <value name="ServerURL" type="string">https://crash.example.org</value>
        <value name="LogDir" type="expand-string">%HOME%/logs</value>
        <value name="Timeout" type="dword">300</value>
        <value name="Flags" type="dword">0x1F</value>
      </key>
    </key>
  </key>
</registry>
)");
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The path is in different case from the file's "SOFTWARE", and "serverurl" below differs from
  // "ServerURL", so both key and value lookups ignore case.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\QvPrism\\hvEntryDesk"), false));
  // An empty name reads the value written with name="", the key's default value.
  EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default value of the key"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("serverurl")), QStringLiteral("https://crash.example.org"));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("LogDir")), TRegDataType::rdExpandString);
  // An expand-string comes back as written, with %HOME% left unexpanded.
  EXPECT_EQ(reg.ReadString(QStringLiteral("LogDir")), QStringLiteral("%HOME%/logs"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Timeout")), 300);
  // The dword "0x1F" is read as hex, giving 31.
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("Flags")), 31);
}

TEST(RegistryStore, SerializeThenParseKeepsEverything) {
  TRegKeyNode root;
  root.SetValue({QStringLiteral("top"), TRegDataType::rdString, QStringLiteral("t"), 0});
  TRegKeyNode* key = root.AddKey(QStringLiteral("b"))->AddKey(QStringLiteral("Deep"));
  // 0xFFFFFFFF is the largest value a dword can hold, so this checks that no bits are lost at the
  // top.
  key->SetValue({QStringLiteral("n"), TRegDataType::rdInteger, QString(), 0xFFFFFFFFu});
  // XML parsers turn a carriage return in text into a line feed, and a lone surrogate such as
  // 0xDFFF is not valid XML text, so this value must come back intact in spite of both.
  key->SetValue({QStringLiteral("s"), TRegDataType::rdString, QStringLiteral("\r") + QChar(0xDFFF), 0});
  root.AddKey(QStringLiteral("A"));  // sorted before "b"
  const auto parsed = ParseHive(SerializeHive(root), QStringLiteral("x"));
  // "A" was added after "b" yet comes back first, so the keys are written or read in sorted order.
  ASSERT_EQ(parsed->Keys.size(), 2u);
  EXPECT_EQ(parsed->Keys[0]->Name, QStringLiteral("A"));
  // "TOP" and, below, "B" and "deep" differ in case from the stored names.
  EXPECT_EQ(parsed->FindValue(QStringLiteral("TOP"))->Text, QStringLiteral("t"));
  TRegKeyNode* deep = parsed->Find({QStringLiteral("B"), QStringLiteral("deep")});
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->FindValue(QStringLiteral("n"))->Number, 0xFFFFFFFFu);
  EXPECT_EQ(deep->FindValue(QStringLiteral("s"))->Text, QStringLiteral("\r") + QChar(0xDFFF));
}

QByteArray Nested(int aDepth) {
  QByteArray xml = "<registry>\n";
  for (int i = 0; i < aDepth; ++i) xml += "<key name=\"k\">";
  xml += "<value name=\"v\">deep</value>";
  for (int i = 0; i < aDepth; ++i) xml += "</key>";
  return xml + "\n</registry>\n";
}

// Each malformed or hostile file is refused with its line, column and
// reason in plain text, so an administrator can find the mistake.
TEST(RegistryStore, MalformedFilesAreRefusedWithThePlace) {
  const struct {
    const char* name;
    QByteArray xml;
    const char* expected;
  } cases[] = {
      {"not XML", "<registry>\n<key name=\"a\">\n</registry>", "line 3, column"},
      {"wrong root", "<hive/>", "the root element must be <registry>"},
      {"unknown element", "<registry>\n  <item/>\n</registry>", "line 2, column 9: unexpected element <item>"},
      {"key without name", "<registry><key/></registry>", "a key needs a name"},
      {"key name with backslash", "<registry><key name=\"a\\b\"/></registry>", "a key needs a name"},
      {"unknown type", "<registry><value name=\"v\" type=\"binary\">00</value></registry>",
       "unknown value type \"binary\""},
      {"bad dword", "<registry><value name=\"v\" type=\"dword\">12x</value></registry>", "bad dword \"12x\""},
      {"dword too big", "<registry><value name=\"v\" type=\"dword\">4294967296</value></registry>",
       "bad dword"},
      {"element inside value", "<registry><value name=\"v\"><b/></value></registry>", "line 1"},
      {"bad base64", "<registry><value name=\"v\" encoding=\"base64\">QQ</value></registry>", "bad base64"},
      {"external entity",
       "<!DOCTYPE registry [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><registry><value name=\"v\">&x;</value></registry>",
       "a DOCTYPE is not allowed"},
      {"entity expansion",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<registry><value name=\"v\">&b;</value></registry>",
       "a DOCTYPE is not allowed"},
      {"undeclared entity", "<registry><value name=\"v\">&x;</value></registry>", "line 1"},
      {"parameter entity",
       "<!DOCTYPE registry [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><registry/>", "a DOCTYPE is not allowed"},
      {"external DOCTYPE over http", "<!DOCTYPE registry SYSTEM \"http://127.0.0.1:9/x.dtd\"><registry/>",
       "a DOCTYPE is not allowed"},
      {"external DOCTYPE from a file", "<!DOCTYPE registry SYSTEM \"file:///etc/passwd\"><registry/>",
       "a DOCTYPE is not allowed"},
      {"XInclude",
       "<registry xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"/etc/passwd\"/></registry>",
       "unexpected element <include>"},
      {"deeper than the limit", Nested(kMaxKeyDepth + 1), "keys are nested deeper than 256 levels"},
      {"NUL byte", QByteArray("<registry>\0</registry>", 22), "line 1, column"},
      {"UTF-16 without a mark", QByteArray("<\0r\0e\0g\0i\0s\0t\0r\0y\0/\0>\0", 22), "line 1, column"},
      {"cut mid-tag", "<registry>\n<key name=\"a\"><val", "line 2, column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString message = ParseError(c.xml);
    // Every refusal carries the file name and a "line" place, even those about the root element or
    // a DOCTYPE.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Registry file \"hive.xml\" is not valid: line "))) << qPrintable(message);
    EXPECT_TRUE(message.contains(QString::fromLatin1(c.expected))) << qPrintable(message);
    // Every character must be at least 0x20, so no newline or control byte from the input gets
    // into the message and it stays on one line.
    for (const QChar ch : message) EXPECT_GE(ch.unicode(), 0x20) << qPrintable(message);
  }
  // A file of only whitespace parses as an empty hive and is not refused.
  EXPECT_EQ(ParseError("  \n"), QStringLiteral("(parsed)"));  // an empty file is an empty hive
}

// A malformed hive is never replaced: the administrator's text stays for them
// to mend.
TEST(RegistryStore, MalformedHiveIsNotOverwritten) {
  const QString root = UseNewRoot();
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  const QByteArray broken = "<registry><key name=\"a\"></registry>";
  WriteFile(hive, broken);
  TRegistry reg;
  // Opening with create, writing and reading each throw instead of starting a new hive over the
  // broken text.
  EXPECT_THROW(reg.OpenKey(QStringLiteral("\\a"), true), ERegistryException);
  EXPECT_THROW(reg.WriteString(QStringLiteral("v"), QStringLiteral("x")), ERegistryException);
  EXPECT_THROW(reg.ReadString(QStringLiteral("v")), ERegistryException);
  // The broken bytes are still there after the failed write.
  EXPECT_EQ(ReadFile(hive), broken);
}

// A failure at any step of a write keeps the old hive file byte for byte and
// leaves no temporary file behind.
TEST(RegistryStore, FailedWriteKeepsTheOldFile) {
  const QString root = UseNewRoot();
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  reg.WriteString(QStringLiteral("v"), QStringLiteral("old"));
  const QByteArray before = ReadFile(hive);
  // The hook is called with the name of each step in turn, and throws at exactly one of them, so
  // every iteration fails the write at a different point.
  for (const char* step : {"lock", "write", "rename"}) {
    SCOPED_TRACE(step);
    SetRegistryFaultHookForTesting([step](const char* aStep) {
      if (std::string(aStep) == step) throw ERegistryException(QStringLiteral("injected"));
    });
    EXPECT_THROW(reg.WriteString(QStringLiteral("v"), QStringLiteral("new")), ERegistryException);
    // The hook is cleared before the checks, so the read at the end of the test is not disturbed.
    SetRegistryFaultHookForTesting({});
    EXPECT_EQ(ReadFile(hive), before);
    // QDir::Hidden also lists dot-files such as temporaries. The lock file is expected to stay
    // after a write, so only these two names may remain.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("HKEY_CURRENT_USER.xml"), QStringLiteral("HKEY_CURRENT_USER.xml.lock")}));
  }
  // None of the three failed writes changed what reading the value returns.
  EXPECT_EQ(reg.ReadString(QStringLiteral("v")), QStringLiteral("old"));
}

// Parsing, writing and copying recurse once per level: a hive nested
// deeper than the cap is refused with its place (it crashed every program
// that read it), and a write leaves it as it was.
TEST(RegistryStore, DeeplyNestedHiveIsRefused) {
  // Exactly kMaxKeyDepth levels are accepted, and Clone followed by SerializeHive and a second
  // parse keeps the full depth.
  const auto parsed = ParseHive(Nested(kMaxKeyDepth), QStringLiteral("hive.xml"));
  QStringList path;
  for (int i = 0; i < kMaxKeyDepth; ++i) path << QStringLiteral("k");
  ASSERT_NE(parsed->Find(path), nullptr);
  EXPECT_EQ(parsed->Find(path)->FindValue(QStringLiteral("v"))->Text, QStringLiteral("deep"));
  EXPECT_NE(ParseHive(SerializeHive(*parsed->Clone()), QStringLiteral("x"))->Find(path), nullptr);

  const QString message = ParseError(Nested(kMaxKeyDepth + 1));
  EXPECT_TRUE(message.startsWith(QStringLiteral("Registry file \"hive.xml\" is not valid: line 2, column ")))
      << qPrintable(message);
  EXPECT_TRUE(message.endsWith(QStringLiteral(": keys are nested deeper than 256 levels"))) << qPrintable(message);

  const QString root = UseNewRoot();
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  // Far deeper than the cap: opening and writing both throw, and the file stays byte for byte.
  const QByteArray attack = Nested(18000);
  WriteFile(hive, attack);
  TRegistry reg;
  EXPECT_THROW(reg.OpenKey(QStringLiteral("\\a"), true), ERegistryException);
  EXPECT_THROW(reg.WriteString(QStringLiteral("v"), QStringLiteral("x")), ERegistryException);
  EXPECT_EQ(ReadFile(hive), attack);
}

// The hive file must be a regular file of sane size, read without following
// a link or blocking; anything else is refused with the file's name, and a
// write never replaces it.
TEST(RegistryStore, SpecialFilesAsTheHiveAreRefused) {
  struct Case {
    const char* name;
    // Builds the special file at the hive path. An ASSERT inside it returns only from the lambda.
    std::function<void(const QString& aHive)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"pipe", [](const QString& aHive) { ASSERT_EQ(::mkfifo(QFile::encodeName(aHive).constData(), 0600), 0); },
       "it is not a regular file"},
      {"link to /dev/zero", [](const QString& aHive) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), aHive)); },
       "it is a symbolic link"},
      {"link to a hive",
       [](const QString& aHive) {
         const QString target = QFileInfo(aHive).path() + QStringLiteral("/elsewhere.xml");
         WriteFile(target, "<registry/>");
         ASSERT_TRUE(QFile::link(target, aHive));
       },
       "it is a symbolic link"},
      {"folder", [](const QString& aHive) { ASSERT_TRUE(QDir().mkdir(aHive)); }, "it is not a regular file"},
      {"larger than the cap",
       [](const QString& aHive) {
         // The file is written first and then grown to one byte over kMaxHiveSize.
         WriteFile(aHive, "<registry/>");
         ASSERT_TRUE(QFile::resize(aHive, kMaxHiveSize + 1));  // sparse: costs no disk
       },
       "it is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString root = UseNewRoot();
    const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
    c.make(hive);
    // A read must give exactly this message. A write only has to contain it, so it may add words
    // of its own.
    const QString expected = QStringLiteral("Registry file \"%1\" is refused: %2").arg(hive, QString::fromLatin1(c.reason));
    try {
      LoadHive(hive);
      ADD_FAILURE() << "read";
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), expected);
    }
    // lstat describes the link itself and not its target, so a link replaced by a rename would
    // show a new inode.
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &before), 0);
    TRegistry reg;
    try {
      reg.WriteString(QStringLiteral("v"), QStringLiteral("x"));
      ADD_FAILURE() << "write";
    } catch (const ERegistryException& e) {
      EXPECT_TRUE(e.Message().contains(expected)) << qPrintable(e.Message());
    }
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "never replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
}

// A write keeps the hive's mode (an administrator's 0640 stays 0640).
TEST(RegistryStore, WriteKeepsTheHiveMode) {
  const QString root = UseNewRoot();
  const QString hive = RegistryHiveFile(HKEY_CURRENT_USER);
  WriteFile(hive, "<registry/>");
  ASSERT_EQ(::chmod(QFile::encodeName(hive).constData(), 0640), 0);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  reg.WriteString(QStringLiteral("v"), QStringLiteral("x"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(hive).constData(), &st), 0);
  // The mask keeps all permission bits, including setuid, setgid and sticky, and drops the file
  // type bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Runs only in the child process that the leftover test starts: it dies by
// SIGKILL between creating its temporary file and renaming it.
TEST(RegistryStore, DISABLED_ChildKilledBeforeRename) {
  ::setenv("QVPRISM_REGISTRY_ROOT", qgetenv("QV_CHILD_REGISTRY_ROOT").constData(), 1);
  // The process kills itself when the write reaches the rename step, so the temporary file it made
  // is left behind.
  SetRegistryFaultHookForTesting([](const char* aStep) {
    if (std::string(aStep) == "rename") ::kill(::getpid(), SIGKILL);
  });
  TRegistry reg;
  // The result is not checked here. A child that fails before the rename ends normally, and the
  // parent's CrashExit check then fails.
  reg.OpenKey(QStringLiteral("\\K"), true);
  reg.WriteString(QStringLiteral("lost"), QStringLiteral("x"));
}

// A writer killed mid-write leaves a full copy of the hive beside it; the
// next writer, holding the lock, removes it (and only such leftovers).
TEST(RegistryStore, TemporariesOfKilledWritersAreRemoved) {
  const QString root = UseNewRoot();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\K"), true));
  reg.WriteString(QStringLiteral("kept"), QStringLiteral("1"));
  // A dot-file that starts with the hive's name but is not a temporary; it must survive every
  // cleanup.
  WriteFile(root + QStringLiteral("/.HKEY_CURRENT_USER.xml.notours"), "x");
  // Each of the three children removes the temporary left by the child before it and then dies
  // leaving its own, so exactly one is left at the end.
  for (int run = 0; run < 3; ++run) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_CHILD_REGISTRY_ROOT"), root);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The binary runs itself again with only the child test selected; the DISABLED_ prefix keeps
    // that test out of normal runs.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RegistryStore.DISABLED_ChildKilledBeforeRename"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
  }
  QStringList leftovers;
  // Only names that IsAtomicTemporaryName takes as temporaries of this hive are counted, which
  // keeps the ".notours" file out of the count.
  for (const QString& name : QDir(root).entryList(QDir::Files | QDir::Hidden))
    if (IsAtomicTemporaryName(name, QStringLiteral("HKEY_CURRENT_USER.xml"))) leftovers << name;
  // Each killed writer removed the temporary of the one before it.
  EXPECT_EQ(leftovers.size(), 1) << leftovers.join(u' ').toStdString();

  // This write takes the lock and removes the last temporary. The listing that follows shows
  // ".notours" kept.
  reg.WriteString(QStringLiteral("next"), QStringLiteral("2"));
  EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden),
            (QStringList{QStringLiteral(".HKEY_CURRENT_USER.xml.notours"), QStringLiteral("HKEY_CURRENT_USER.xml"),
                         QStringLiteral("HKEY_CURRENT_USER.xml.lock")}));
  // The "lost" value of every killed child never reached the hive.
  EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("kept"), QStringLiteral("next")}));
}

constexpr int kThreads = 8;
constexpr int kProcesses = 2;
// Small enough for the sanitizer build, where every hive rewrite costs
// milliseconds; each writer still interleaves 40 rewrites with the others.
constexpr int kWritesEach = 10;

// One writer: its own TRegistry, its own value names in one shared key, and a
// key of its own created and deleted on the way (deletes rewrite the hive
// too, so they must not drop anybody's values either).
void WriteValues(const QString& aWriter) {
  // A separate TRegistry per writer, so all sharing happens through the hive file and its lock,
  // not through one object.
  TRegistry reg;
  for (int i = 0; i < kWritesEach; ++i) {
    // Failures throw instead of using ASSERT, so a thread's error is caught and kept in its slot
    // in errors.
    if (!reg.OpenKey(QStringLiteral("\\Shared\\Values"), true)) throw ERegistryException(QStringLiteral("open"));
    reg.WriteString(QStringLiteral("%1-%2").arg(aWriter).arg(i), aWriter);
    reg.WriteInteger(QStringLiteral("%1-n%2").arg(aWriter).arg(i), i);
    reg.CloseKey();
    if (!reg.OpenKey(QStringLiteral("\\Scratch\\") + aWriter, true)) throw ERegistryException(QStringLiteral("open"));
    reg.CloseKey();
    // Deleting the key rewrites the hive as well, so it is one more write that must keep every
    // other writer's values.
    reg.DeleteKey(QStringLiteral("\\Scratch\\") + aWriter);
  }
}

// Runs only in the child processes that the concurrency test starts.
TEST(RegistryStore, DISABLED_ChildWriter) {
  const QByteArray root = qgetenv("QV_CHILD_REGISTRY_ROOT");
  // Without a root the child fails at once instead of writing to whatever folder the variable
  // already names.
  ASSERT_FALSE(root.isEmpty());
  ::setenv("QVPRISM_REGISTRY_ROOT", root.constData(), 1);
  WriteValues(QString::fromLatin1(qgetenv("QV_CHILD_NAME")));
}

TEST(RegistryStore, ThreadsAndProcessesLoseNoWrite) {
  const QString root = UseNewRoot();
  std::vector<std::unique_ptr<QProcess>> children;
  for (int p = 0; p < kProcesses; ++p) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_CHILD_REGISTRY_ROOT"), root);
    env.insert(QStringLiteral("QV_CHILD_NAME"), QStringLiteral("process%1").arg(p));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedChannels);
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=RegistryStore.DISABLED_ChildWriter"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    // Only the start is waited for, so the children write while the threads below are running.
    ASSERT_TRUE(child->waitForStarted());
    children.push_back(std::move(child));
  }
  std::vector<std::thread> threads;
  // One slot per thread; each thread writes only errors[t], so no locking is needed.
  std::vector<std::string> errors(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &errors] {
      try {
        WriteValues(QStringLiteral("thread%1").arg(t));
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  for (auto& thread : threads) thread.join();
  for (auto& child : children) {
    ASSERT_TRUE(child->waitForFinished(240000));
    EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child->exitCode(), 0);
  }
  for (const auto& error : errors) EXPECT_EQ(error, std::string());

  QStringList writers;
  for (int t = 0; t < kThreads; ++t) writers << QStringLiteral("thread%1").arg(t);
  for (int p = 0; p < kProcesses; ++p) writers << QStringLiteral("process%1").arg(p);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Shared\\Values"), false));
  // For example, 10 writers × 10 loops × 2 values each = 200.
  EXPECT_EQ(reg.GetValueNames().size(), writers.size() * kWritesEach * 2);
  for (const QString& writer : writers)
    for (int i = 0; i < kWritesEach; ++i) {
      EXPECT_EQ(reg.ReadString(QStringLiteral("%1-%2").arg(writer).arg(i)), writer);
      EXPECT_EQ(reg.ReadInteger(QStringLiteral("%1-n%2").arg(writer).arg(i)), i);
    }
  // The Scratch key exists, but every writer deleted its own subkey, so it has none left.
  EXPECT_TRUE(reg.OpenKey(QStringLiteral("\\Scratch"), false));
  EXPECT_EQ(reg.GetKeyNames(), QStringList());
}

}  // namespace
