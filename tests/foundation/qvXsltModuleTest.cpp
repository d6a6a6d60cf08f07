// The XML helper's transforms run in a module loaded by the first one: a
// missing module is named in the transform's error, and a transform after
// it is there works; nothing of libxslt is loaded before.

#include <foundation/qvXmlDom.h>
#include <foundation/qvXsltModule.h>

#include <tests/support/OtherBuildModule.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

bool LibxsltLoaded() {
  void* handle = dlopen("libxslt.so.1", RTLD_NOLOAD | RTLD_LAZY);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Needs a process where no transform ran yet (ctest runs each unit alone).
TEST(qvXsltModuleTest, AMissingModuleIsNamedUntilItIsThere) {
  const QString xml = QStringLiteral("<a>text</a>");
  const QString xsl = QStringLiteral(
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of select=\"a\"/></xsl:template>"
      "</xsl:stylesheet>");
  // Parsing and queries never load it.
  TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, xml);
  EXPECT_EQ(TqvXmlDom::selectString(document.DocumentElement(), QStringLiteral("/a")), QStringLiteral("text"));
  ASSERT_FALSE(LibxsltLoaded()) << "libxslt was loaded before the first transform";

  const QString missing = testenv::NewFolder(QStringLiteral("noxslt")) + QStringLiteral("/libqvXslt.so");
  // A module of another build (newer or older interface) is refused the
  // same way, and loads nothing of libxslt.
  const QString newer = otherbuild::ModulePath(otherbuild::TBuild::Newer);
  const QString older = otherbuild::ModulePath(otherbuild::TBuild::Older);
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Newer, xsltmodule::kEntryPoint));
  ASSERT_TRUE(otherbuild::Answers(otherbuild::TBuild::Older, xsltmodule::kEntryPoint));
  const struct {
    const char* name;
    QString path;
    QString error;
  } unusable[] = {
      {"missing", missing, QStringLiteral("XSLTransform: The XSLT module %1 is missing").arg(missing)},
      {"newer build", newer, QStringLiteral("XSLTransform: %1 is not the XSLT module of this build").arg(newer)},
      {"older build", older, QStringLiteral("XSLTransform: %1 is not the XSLT module of this build").arg(older)},
  };
  for (const auto& u : unusable) {
    SCOPED_TRACE(u.name);
    const testenv::ScopedEnv chosen("QVPRISM_XSLT_MODULE", u.path);
    try {
      TqvXmlDom::XSLTransform(xml, xsl);
      ADD_FAILURE() << "no error without the module";
    } catch (const EqvXMLDom& e) {
      EXPECT_TRUE(e.Message().contains(u.error)) << e.Message().toStdString();
    }
    EXPECT_FALSE(LibxsltLoaded());
  }
  const testenv::ScopedEnv unset("QVPRISM_XSLT_MODULE", std::nullopt);
  EXPECT_EQ(TqvXmlDom::XSLTransform(xml, xsl), QStringLiteral("text"));
  EXPECT_TRUE(LibxsltLoaded());
}

}  // namespace
