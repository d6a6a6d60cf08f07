#include <binder/UnreadableCopy.h>

#include <platform/rtl/Exception.h>
#include <tests/support/FileKinds.h>
#include <tests/support/TestEnv.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <tests/support/QtPrinters.h>

namespace {

using namespace Qt::Literals::StringLiterals;

QByteArray ReadAll(const QString& aFileName) {
  QFile file(aFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList Copies(const QString& aFolder) {
  return QDir(aFolder).entryList({u"Config-unreadable*.xml"_s}, QDir::Files, QDir::Name);
}

// Only a regular file (a link followed to one) is copied aside: a named pipe
// would hang the copy until some writer came, a link to /dev/zero would be
// read without end. Each refusal names the file and writes nothing; the
// thing itself stays where it is.
TEST(UnreadableCopyTest, OnlyARegularFileIsCopiedAside) {
  for (const testenv::TFileKindCase& kind : testenv::kFileKinds) {
    SCOPED_TRACE(kind.Name);
    const QString folder = testenv::NewFolder(u"unreadable"_s);
    const QString config = folder + u"/Config.xml"_s;
    ASSERT_TRUE(testenv::MakeFileOfKind(config, kind.Kind, "<qvroot><x"));
    QString outcome;
    try {
      outcome = KeepUnreadableCopy(config, u"Config.unreadable"_s, 1024);
    } catch (const EFileStreamError& e) {
      outcome = e.Message();
    }
    if (!kind.Refusal) {
      EXPECT_EQ(outcome, folder + u"/Config-unreadable.xml"_s);
      EXPECT_EQ(ReadAll(outcome), QByteArray("<qvroot><x"));
      // The same bytes again keep the copy there is.
      EXPECT_EQ(KeepUnreadableCopy(config, u"Config.unreadable"_s, 1024), outcome);
      EXPECT_EQ(Copies(folder).size(), 1);
      continue;
    }
    EXPECT_TRUE(outcome.startsWith(u"Cannot open file \""_s + config + u"\". "_s)) << outcome.toStdString();
    EXPECT_TRUE(outcome.contains(QString::fromLatin1(kind.Refusal).mid(1))) << outcome.toStdString();
    EXPECT_EQ(Copies(folder), QStringList());
    EXPECT_TRUE(QFileInfo(config).isSymLink() || QFileInfo::exists(config));
  }
}

// A file larger than the limit of its kind is neither read to look for an
// earlier copy nor copied.
TEST(UnreadableCopyTest, NoCopyPastTheLimitOfItsKind) {
  const QString folder = testenv::NewFolder(u"unreadable-large"_s);
  const QString config = folder + u"/Config.xml"_s;
  ASSERT_TRUE(testenv::MakeFileOfKind(config, testenv::TFileKind::RegularFile, QByteArray(2048, 'x')));
  EXPECT_THROW(KeepUnreadableCopy(config, u"Config.unreadable"_s, 2047), EFileStreamError);
  EXPECT_EQ(Copies(folder), QStringList());
  EXPECT_EQ(ReadAll(KeepUnreadableCopy(config, u"Config.unreadable"_s, 2048)), QByteArray(2048, 'x'));
}

}  // namespace
