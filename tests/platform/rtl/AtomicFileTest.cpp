// Atomic writes, streamed and cache writes among them: the new content
// appears whole; a writer that raises, or a rename that fails, leaves the old
// file and no temporary; a private file is private from its first byte; and
// what writers killed on the way left is removed by the next write of the
// file, never what a live writer holds.

#include <platform/rtl/AtomicFile.h>

#include <platform/rtl/Exception.h>

#include <tests/support/FileKinds.h>
#include <tests/support/KilledChild.h>
#include <tests/support/TemporaryModes.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AtomicFileTest : public testing::Test {
protected:
  void SetUp() override {
    mFolder = testenv::NewFolder(QStringLiteral("atomic"));
    mFile = mFolder + QStringLiteral("/data.txt");
    WriteFileAtomically(mFile, QByteArray("old"));
  }
  void TearDown() override { SetAtomicWriteFaultForTesting(nullptr); }
  QStringList Files() const { return QDir(mFolder).entryList(QDir::Files | QDir::Hidden); }

  QString mFolder, mFile;
};

TEST_F(AtomicFileTest, StreamedContentReplacesTheFileWhole) {
  WriteFileAtomically(mFile, [](QIODevice& aFile) {
    for (int i = 0; i < 1000; ++i) aFile.write("0123456789");
  });
  EXPECT_EQ(ReadAll(mFile), QByteArray("0123456789").repeated(1000));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("data.txt")});
}

TEST_F(AtomicFileTest, AWriterThatRaisesLeavesTheOldFile) {
  EXPECT_THROW(WriteFileAtomically(mFile,
                                   [](QIODevice& aFile) {
                                     aFile.write("partial");
                                     throw std::runtime_error("no more rows");
                                   }),
               std::runtime_error);
  EXPECT_EQ(ReadAll(mFile), QByteArray("old"));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("data.txt")});
}

TEST_F(AtomicFileTest, AFailedRenameLeavesTheOldFile) {
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  EXPECT_THROW(WriteFileAtomically(mFile, [](QIODevice& aFile) { aFile.write("new"); }), EFileStreamError);
  EXPECT_EQ(ReadAll(mFile), QByteArray("old"));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("data.txt")});
}

// A disk that fills up takes part of a write and refuses the rest: a writer
// that does not look at what write() returns (most do not) must still fail
// the save, never replace the file with the part that fitted. The process's
// file size limit makes the disk "full" after 4096 bytes.
TEST_F(AtomicFileTest, AWriteTakenInPartFailsTheSaveAndKeepsTheOldFile) {
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit before = {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  QString reason;
  try {
    WriteFileAtomically(mFile, [](QIODevice& aFile) { aFile.write(QByteArray(10000, 'x')); });
  } catch (const EFileStreamError& error) {
    reason = error.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_TRUE(reason.contains(QStringLiteral("File too large"))) << reason.toStdString();
  EXPECT_EQ(ReadAll(mFile), QByteArray("old"));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("data.txt")});
}

// A cache copy is not synced to disk, but it replaces the file as whole
// as the others and fails the same way.
TEST_F(AtomicFileTest, ACacheCopyReplacesTheFileWholeAndFailsLikeTheOthers) {
  WriteCacheFileAtomically(mFile, QByteArray("cached"));
  EXPECT_EQ(ReadAll(mFile), QByteArray("cached"));
  SetAtomicWriteFaultForTesting([](const QString&) { return true; });
  EXPECT_THROW(WriteCacheFileAtomically(mFile, QByteArray("newer")), EFileStreamError);
  EXPECT_EQ(ReadAll(mFile), QByteArray("cached"));
  EXPECT_EQ(Files(), QStringList{QStringLiteral("data.txt")});
}

// A copy set aside is whole, private when asked, and a source that cannot
// be read leaves the target as it was.
TEST_F(AtomicFileTest, ACopyIsWholeAndASourceThatCannotBeReadWritesNothing) {
  const testenv::TScopedUmask umask(022);
  const QString copy = mFolder + QStringLiteral("/data.copy");
  WriteFileAtomically(copy, QByteArray("earlier"));
  CopyFileAtomically(mFile, copy, 1024, TFileAccess::Private);
  EXPECT_EQ(ReadAll(copy), QByteArray("old"));
  EXPECT_EQ(testenv::FileMode(copy), 0600u);
  WriteFileAtomically(copy, QByteArray("earlier"));
  try {
    CopyFileAtomically(mFolder + QStringLiteral("/missing.txt"), copy, 1024);
    ADD_FAILURE() << "a missing source was copied";
  } catch (const EFileStreamError& error) {
    EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Cannot open file \"") + mFolder + QStringLiteral("/missing.txt\"")))
        << error.Message().toStdString();
  }
  EXPECT_EQ(ReadAll(copy), QByteArray("earlier"));
}

// A copy reads only a regular file (a link followed to one), and never more
// than the limit of its kind: a named pipe would hang the copy until some
// writer came, a link to /dev/zero would be read without end. Each refusal
// names the source and leaves the target as it was.
TEST_F(AtomicFileTest, ACopyReadsOnlyARegularFileAndNeverPastItsLimit) {
  const QString copy = mFolder + QStringLiteral("/data.copy");
  constexpr qint64 kLimit = 1 << 20;
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    const QString source = mFolder + u'/' + QString::fromLatin1(kind.Name).replace(u'/', u'_');
    ASSERT_TRUE(testenv::MakeFileOfKind(source, kind.Kind, QByteArray("kind")));
    WriteFileAtomically(copy, QByteArray("earlier"));
    try {
      CopyFileAtomically(source, copy, kLimit);
      EXPECT_EQ(kind.Refusal, nullptr) << "copied";
    } catch (const EFileStreamError& error) {
      QString reason = QString::fromLatin1(kind.Refusal ? kind.Refusal : "(none)");
      reason[0] = reason[0].toUpper();
      EXPECT_EQ(error.Message(), QStringLiteral("Cannot open file \"%1\". %2").arg(source, reason));
    }
    EXPECT_EQ(ReadAll(copy), QByteArray(kind.Refusal ? "earlier" : "kind"));
  }
  // The limit itself is copied; one byte more is refused before it is read.
  const QString large = mFolder + QStringLiteral("/large");
  WriteFileAtomically(large, QByteArray(kLimit, 'x'));
  CopyFileAtomically(large, copy, kLimit);
  EXPECT_EQ(ReadAll(copy).size(), kLimit);
  WriteFileAtomically(copy, QByteArray("earlier"));
  try {
    CopyFileAtomically(large, copy, kLimit - 1);
    ADD_FAILURE() << "copied past the limit";
  } catch (const EFileStreamError& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("Cannot open file \"%1\". It is larger than 1 MiB, more than a file of "
                                              "its kind ever holds")
                                   .arg(large));
  }
  EXPECT_EQ(ReadAll(copy), QByteArray("earlier"));
}

TEST_F(AtomicFileTest, AMissingFolderFailsBeforeWriting) {
  bool called = false;
  EXPECT_THROW(WriteFileAtomically(mFolder + QStringLiteral("/none/x.txt"), [&](QIODevice&) { called = true; }),
               EFileStreamError);
  EXPECT_FALSE(called);
}

// A new file's mode follows TFileAccess; the temporary it was written in is
// never wider than the file it becomes (umask 022 here, as on most desktops).
TEST_F(AtomicFileTest, PrivateFilesArePrivateFromTheirFirstByte) {
  const testenv::TScopedUmask umask(022);
  struct Case {
    const char* name;
    unsigned before;  // 0: no file yet
    TFileAccess access;
    unsigned after;
  };
  const Case cases[] = {
      {"new private file", 0, TFileAccess::Private, 0600},
      {"wider file made private", 0644, TFileAccess::Private, 0600},
      {"new plain file", 0, TFileAccess::Inherit, 0644},
      {"plain file keeps its mode", 0640, TFileAccess::Inherit, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = mFolder + QStringLiteral("/case.xml");
    QFile::remove(file);
    if (c.before != 0) {
      WriteFileAtomically(file, QByteArray("old"));
      ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.before), 0);
    }
    const testenv::TTemporaryModes temporaries({QStringLiteral("case.xml")});
    WriteFileAtomically(file, QByteArray("secret"), c.access);
    EXPECT_EQ(testenv::FileMode(file), c.after);
    ASSERT_EQ(temporaries.Modes().size(), 1);
    EXPECT_EQ(temporaries.Modes().first() & ~c.after, 0u) << "temporary " << std::oct << temporaries.Modes().first();
  }
}

// What killed writes left beside a file goes with its next write: only
// regular files of the temporaries' name form, never a link (nor what it
// points at), a pipe or a file of a similar name (a user's backup whose
// suffix is one letter longer or shorter than a temporary's included).
TEST_F(AtomicFileTest, TheNextWriteRemovesWhatKilledWritesLeft) {
  for (const char* leftover : {".data.txt.a1B2c3", ".data.txt.ZZ9999"}) {
    QFile file(mFolder + u'/' + QLatin1String(leftover));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("half a copy");
  }
  const QString outside = testenv::NewFolder(QStringLiteral("outside")) + QStringLiteral("/kept.txt");
  WriteFileAtomically(outside, QByteArray("kept"));
  ASSERT_TRUE(QFile::link(outside, mFolder + QStringLiteral("/.data.txt.Link00")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(mFolder + QStringLiteral("/.data.txt.Pipe00")).constData(), 0600), 0);
  const QStringList others{QStringLiteral(".data.txt.Link00"), QStringLiteral(".data.txt.Pipe00"),
                           QStringLiteral(".data.txt.keep-me"), QStringLiteral(".data.txt.backup1"),
                           QStringLiteral(".data.txt.bak12"), QStringLiteral(".data.txtx.a1B2c3"),
                           QStringLiteral(".other.txt.a1B2c3")};
  for (const QString& name : others.mid(2)) {
    QFile file(mFolder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  WriteFileAtomically(mFile, QByteArray("new"));
  QStringList expected = others;
  expected << QStringLiteral("data.txt");
  expected.sort();
  QStringList left = Files();
  left += QDir(mFolder).entryList(QDir::System | QDir::Hidden);  // the pipe
  left.removeDuplicates();
  left.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ReadAll(outside), QByteArray("kept"));
  EXPECT_EQ(ReadAll(mFile), QByteArray("new"));
}

const QByteArray kContentA = QByteArray("<a>") + QByteArray(256 * 1024, 'a') + QByteArray("</a>");
const QByteArray kContentB = QByteArray("<b>") + QByteArray(192 * 1024, 'b') + QByteArray("</b>");

// Runs only in a child process of the tests below: writes data.xml in
// QV_ATOMIC_FOLDER (A and B in turn) and, with QV_ATOMIC_FIRST set, a new
// file before each (a first save), all private; QV_ATOMIC_WRITES times, or
// until the kill timer fires.
TEST(AtomicFileChild, DISABLED_Writer) {
  ::umask(022);
  const QString folder = QFile::decodeName(qgetenv("QV_ATOMIC_FOLDER"));
  const int writes = qEnvironmentVariableIsSet("QV_ATOMIC_WRITES") ? qEnvironmentVariableIntValue("QV_ATOMIC_WRITES")
                                                                    : 1000000;
  const bool first = qEnvironmentVariableIsSet("QV_ATOMIC_FIRST");
  ASSERT_FALSE(folder.isEmpty());
  testenv::ArmKillTimer();
  for (int i = 0; i < writes; ++i) {
    if (first)
      WriteFileAtomically(folder + QStringLiteral("/first-%1-%2.xml").arg(::getpid()).arg(i), kContentA,
                          TFileAccess::Private);
    WriteFileAtomically(folder + QStringLiteral("/data.xml"), i % 2 == 0 ? kContentB : kContentA,
                        TFileAccess::Private);
  }
}

// Writers killed at random moments (first saves and replacements): the file
// is always the old or the new content whole, every file and temporary
// beside it is private, each write has cleared what killed writes of its
// file left, and one more write of each file that has a leftover (a killed
// first save's stays until then) leaves no temporary at all.
TEST(AtomicFileKilled, WritersKilledAtRandomLeaveOldOrNewPrivateAndNoLeftovers) {
  const QString folder = testenv::NewFolder(QStringLiteral("killed"));
  const QString data = folder + QStringLiteral("/data.xml");
  WriteFileAtomically(data, kContentA, TFileAccess::Private);
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("QV_ATOMIC_FOLDER"), folder);
  environment.insert(QStringLiteral("QV_ATOMIC_FIRST"), QStringLiteral("1"));
  auto temporaries = [&folder] {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      if (name.startsWith(u'.')) names << name;
    return names;
  };
  constexpr int kKills = 30;
  for (int kill = 0; kill < kKills; ++kill) {
    const int delay = testenv::RandomKillDelay(30000);
    SCOPED_TRACE(testing::Message() << "kill " << kill << " after " << delay << " us");
    const QString problem = testenv::RunChildTest(QStringLiteral("AtomicFileChild.DISABLED_Writer"), environment, delay);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    const QByteArray content = ReadAll(data);
    EXPECT_TRUE(content == kContentA || content == kContentB) << content.left(20).toStdString();
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      EXPECT_EQ(testenv::FileMode(folder + u'/' + name), 0600u) << name.toStdString();
    // Each write of data.xml cleared the leftovers of the ones before it.
    const QStringList left = temporaries().filter(QStringLiteral(".data.xml."));
    EXPECT_LE(left.size(), 1) << left.join(u' ').toStdString();
  }
  for (const QString& name : temporaries()) {
    const QString target = name.mid(1, name.size() - 8);
    ASSERT_TRUE(IsAtomicTemporaryName(name, target)) << name.toStdString();
    WriteFileAtomically(folder + u'/' + target, kContentB, TFileAccess::Private);
  }
  EXPECT_EQ(temporaries(), QStringList());
}

// A write clears leftovers while another process writes the same file: the
// other's temporary is locked, so it is never taken for a leftover, and
// no write of either fails.
TEST(AtomicFileKilled, ATemporaryBeingWrittenIsNeverRemoved) {
  const QString folder = testenv::NewFolder(QStringLiteral("busy"));
  const QString data = folder + QStringLiteral("/data.xml");
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("QV_ATOMIC_FOLDER"), folder);
  environment.insert(QStringLiteral("QV_ATOMIC_WRITES"), QStringLiteral("150"));
  QString problem;
  std::atomic<bool> done{false};
  std::thread child([&] {
    problem = testenv::RunChildTest(QStringLiteral("AtomicFileChild.DISABLED_Writer"), environment, -1);
    done = true;
  });
  // Writes for as long as the child lives.
  int writes = 0;
  QString failure;
  while (!done && failure.isEmpty()) {
    try {
      WriteFileAtomically(data, kContentA, TFileAccess::Private);
      ++writes;
    } catch (const Exception& e) {
      failure = e.Message();
    }
  }
  child.join();
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
  EXPECT_GT(writes, 0);
}

}  // namespace
