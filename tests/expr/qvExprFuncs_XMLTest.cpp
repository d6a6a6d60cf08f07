#include "ExprTableSupport.h"

#include <tests/support/ScopedSystemLocale.h>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

class XMLFunctions : public exprtest::FunctionTableFixture {
protected:
  // Text that must never show up in a result or message.
  static bool Leaks(const QString& aText) { return aText.contains(QStringLiteral("root:")); }
};

TEST_F(XMLFunctions, ConvertQueryAndChange) {
  const OutcomeCase cases[] = {
      {"XMLTOSTRING(STRINGTOXML(\"<a>1</a>\"))", "String: <a>1</a>"},
      {"STRINGTOXML(\"not xml at all\")", "XML: not xml at all"},
      {"XMLTOSTRING(NULLXML)", "String: null"},
      {"XPATHXML(STRINGTOXML(\"<r><a> x </a><a>y</a></r>\"), \"a\")", "String: x"},
      {"XPATHXML(STRINGTOXML(\"<r><a>x</a></r>\"), \"b\")", "String: null"},
      {"SETNODEVALUE(STRINGTOXML(\"<r><a><b/>old</a></r>\"), \"a\", \"new & <x>\")",
       "String: <r><a>new &amp; &lt;x&gt;</a></r>"},
      {"SETNODEVALUE(STRINGTOXML(\"<r/>\"), \"p/q\", \"v\")", "String: <r><p><q>v</q></p></r>"},
      {"DELETENODE(STRINGTOXML(\"<r><a/><b/></r>\"), \"a\")", "String: <r><b/></r>"},
      {"DELETENODE(STRINGTOXML(\"<r/>\"), \"p/q\")", "String: <r><p/></r>"},
      {"APPLYXSL(STRINGTOXML(\"<r><a>x</a></r>\"), STRINGTOXML(\"<xsl:stylesheet version='1.0' "
       "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='text'/><xsl:template "
       "match='/'>[<xsl:value-of select='r/a'/>]</xsl:template></xsl:stylesheet>\"))",
       "XML: [x]"},
      {"APPLYXSL(NULLXML, STRINGTOXML(\"<x/>\"))", "XML: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  const QString broken = exprtest::Outcome(*BuiltIns, QStringLiteral("XPATHXML(STRINGTOXML(\"<r>\"), \"a\")"));
  EXPECT_TRUE(broken.startsWith(QStringLiteral("error: "))) << broken.toStdString();
}

TEST_F(XMLFunctions, OutsideResourcesAreRefusedWithoutLeaking) {
  const char* const xxe =
      "STRINGTOXML(\"<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r><a>&x;</a></r>\")";
  const QString stylesheetHead = QStringLiteral(
      "STRINGTOXML(\"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>");
  const QString expressions[] = {
      QStringLiteral("XPATHXML(%1, \"a\")").arg(QString::fromUtf8(xxe)),
      QStringLiteral("SETNODEVALUE(%1, \"a\", \"v\")").arg(QString::fromUtf8(xxe)),
      QStringLiteral("DELETENODE(%1, \"a\")").arg(QString::fromUtf8(xxe)),
      QStringLiteral("APPLYXSL(STRINGTOXML(\"<r/>\"), %1<xsl:template match='/'><xsl:copy-of "
                     "select='document(&quot;/etc/passwd&quot;)'/></xsl:template></xsl:stylesheet>\"))")
          .arg(stylesheetHead),
      QStringLiteral("APPLYXSL(STRINGTOXML(\"<r/>\"), %1<xsl:include href='/etc/passwd'/></xsl:stylesheet>\"))")
          .arg(stylesheetHead),
  };
  for (const QString& expression : expressions) {
    SCOPED_TRACE(expression.toStdString());
    const QString outcome = exprtest::Outcome(*BuiltIns, expression);
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("error: "))) << outcome.toStdString();
    EXPECT_FALSE(Leaks(outcome)) << outcome.toStdString();
  }
}

// Numbers that XPath and XSLT turn into text keep "." under a locale whose
// decimal point is a comma, as the program starts under it: a predicate
// comparing with '1234.5' selects, and a stylesheet writes 123.45 and 1234.5.
TEST_F(XMLFunctions, NumbersTurnedIntoTextKeepTheirPointUnderEveryLocale) {
  const OutcomeCase cases[] = {
      {"XPATHXML(STRINGTOXML(\"<r><a>1234.5</a></r>\"), \"a[string(number(.)) = '1234.5']\")", "String: 1234.5"},
      {"XPATHXML(STRINGTOXML(\"<r><a>1234.5</a></r>\"), \"a[string(. div 10) = '123.45']\")", "String: 1234.5"},
      {"XPATHXML(STRINGTOXML(\"<r><a>1234.5</a><b>123.45</b></r>\"), \"b[. = string(../a div 10)]\")",
       "String: 123.45"},
      {"APPLYXSL(STRINGTOXML(\"<r><a>1234.5</a></r>\"), STRINGTOXML(\"<xsl:stylesheet version='1.0' "
       "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:output method='text'/><xsl:template "
       "match='/'><xsl:value-of select='r/a div 10'/>|<xsl:value-of select='sum(r/a)'/>|<xsl:value-of "
       "select='format-number(r/a, &quot;#,##0.00&quot;)'/></xsl:template></xsl:stylesheet>\"))",
       "XML: 123.45|1234.5|1,234.50"},
  };
  for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8"}) {
    SCOPED_TRACE(locale);
    const testenv::ScopedSystemLocale scoped{QString::fromLatin1(locale)};
    ASSERT_TRUE(scoped.Active) << "no " << locale << " locale, and localedef could not make it";
    exprtest::ExpectOutcomes(*BuiltIns, cases);
  }
}

TEST_F(XMLFunctions, HelpTextsAsWritten) {
  const struct {
    const char* call;
    const char* syntax;
    const char* description;
  } pins[] = {
      {"XPATHXML(NULLXML, \"a\")", "XPathXML( aXMLDocument, aXPath )",
       "Returns the string value resulting from the evaluation of the XPath query"},
      {"DELETENODE(NULLXML, \"a\")", "DeleteNode( aXMLDocument, aXPath )",
       "Returns an XML document with the specified node deleted."},
  };
  for (const auto& pin : pins) {
    SCOPED_TRACE(pin.call);
    auto tree = Parse(QString::fromUtf8(pin.call));
    auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Syntax(), QString::fromUtf8(pin.syntax));
    EXPECT_EQ(call->Describe(), QString::fromUtf8(pin.description));
  }
}

}  // namespace
