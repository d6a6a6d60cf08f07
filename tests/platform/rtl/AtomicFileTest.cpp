// Streamed and cache atomic writes: the new content appears whole, and a
// writer that raises, or a rename that fails, leaves the old file and no
// temporary.

#include <platform/rtl/AtomicFile.h>

#include <platform/rtl/Exception.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <stdexcept>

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

TEST_F(AtomicFileTest, AMissingFolderFailsBeforeWriting) {
  bool called = false;
  EXPECT_THROW(WriteFileAtomically(mFolder + QStringLiteral("/none/x.txt"), [&](QIODevice&) { called = true; }),
               EFileStreamError);
  EXPECT_FALSE(called);
}

}  // namespace
