#include <dbaccess/qvXmlCache.h>

#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>

#include <ostream>

#include <tests/support/QtPrinters.h>

namespace {

class XmlCache : public ::testing::Test {
protected:
  void SetUp() override {
    qvXmlCacheInitialization();
    mFolder = testenv::NewFolder(QStringLiteral("xmlcache"));
  }
  void TearDown() override { qvXmlCacheFinalization(); }

  QString Write(const QString& aName, const QByteArray& aContent) {
    const QString path = mFolder + u'/' + aName;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aContent);
    return path;
  }

  QString mFolder;
};

TEST_F(XmlCache, EachRequestLoadsItsOwnDocument) {
  // A byte-order mark is allowed.
  const QString path = Write(QStringLiteral("a.xml"), QByteArray("\xEF\xBB\xBF<root><v>1</v></root>"));
  ASSERT_NE(gXMLCache, nullptr);
  TqvXmlDocument first = gXMLCache->GetDataSource(path);
  TqvXmlDocument second = gXMLCache->GetDataSource(path);
  EXPECT_FALSE(first == second);
  EXPECT_EQ(TqvXmlDom::selectString(first, QStringLiteral("/root/v")), QStringLiteral("1"));

  TqvXmlDom::setXMLNodeContent(first, QStringLiteral("/root/v"), QStringLiteral("2"), false);
  EXPECT_EQ(TqvXmlDom::selectString(second, QStringLiteral("/root/v")), QStringLiteral("1"));

  gXMLCache->ReleaseDataSource(first);
  EXPECT_TRUE(first.IsNil());
  EXPECT_EQ(TqvXmlDom::selectString(second, QStringLiteral("/root/v")), QStringLiteral("1"));
  gXMLCache->ReleaseDataSource(second);
}

TEST_F(XmlCache, MissingOrMalformedFileRaisesTheLoadError) {
  const QString malformed = Write(QStringLiteral("bad.xml"), QByteArray("<root><v>1</root>"));
  for (const QString& path : {mFolder + QStringLiteral("/missing.xml"), malformed}) {
    SCOPED_TRACE(path.toStdString());
    try {
      gXMLCache->GetDataSource(path);
      ADD_FAILURE() << "did not raise";
    } catch (const EqvXMLDom& e) {
      EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
    }
  }
}

TEST_F(XmlCache, InstanceLivesBetweenInitialisationAndFinalisation) {
  qvXmlCacheFinalization();
  EXPECT_EQ(gXMLCache, nullptr);
  qvXmlCacheInitialization();
  EXPECT_NE(gXMLCache, nullptr);
}

}  // namespace
