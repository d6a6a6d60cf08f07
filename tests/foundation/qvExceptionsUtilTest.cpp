#include <foundation/qvExceptionsUtil.h>

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include <tests/support/QtPrinters.h>

namespace {

QV_DECLARE_EXCEPTION(EqvFiles, EqvException)

// A three-link chain: a run-time error wrapped by the files unit, wrapped by
// the XML unit. Two of its messages have two lines: the lines stay apart
// when the chain is flattened, never run together ("nota number").
EqvXMLDom ThreeLinks() {
  const EConvertError cause(QStringLiteral("'x' <is> not\r\na number"));
  const EqvFiles middle(QStringLiteral("Read \"a & b\""), &cause);
  return EqvXMLDom(QStringLiteral("Load\nsettings"), &middle);
}

TEST(qvExceptionsUtil, PlainTextInnermostCauseFirst) {
  const EqvXMLDom e = ThreeLinks();
  EXPECT_EQ(ExceptionSimpleFormat(&e, false),
            QStringLiteral("EConvertError: 'x' <is> not\na number\r\n"
                           " EqvFiles: Read \"a & b\"\r\n"
                           " EqvXMLDom: Load\nsettings\r\n"
                           " "));
}

TEST(qvExceptionsUtil, HtmlEntriesEachStartWithBreak) {
  const EqvXMLDom e = ThreeLinks();
  EXPECT_EQ(ExceptionSimpleFormat(&e, true),
            QStringLiteral("<br/><b>EConvertError</b>: 'x' &lt;is&gt; not<br/>a number"
                           "<br/><b>EqvFiles</b>: Read &quot;a &amp; b&quot;"
                           "<br/><b>EqvXMLDom</b>: Load<br/>settings"));
}

TEST(qvExceptionsUtil, ElementWithoutClassAndOtherExceptions) {
  const EqvFiles noClass(QStringLiteral("  spaced  "), nullptr);
  EXPECT_EQ(ExceptionSimpleFormat(&noClass, false), QStringLiteral(": spaced\r\n "));

  const std::runtime_error foreign("plain &amp; simple");
  EXPECT_EQ(ExceptionSimpleFormat(&foreign, false), QStringLiteral("plain & simple"));
  const EConvertError rtl(QStringLiteral("bad <value>"));
  EXPECT_EQ(ExceptionSimpleFormat(&rtl, true), QStringLiteral("bad &lt;value&gt;"));
  EXPECT_EQ(ExceptionSimpleFormat(nullptr, true), QString());
}

TEST(qvExceptionsUtil, MalformedChainFallsBackToTheMessage) {
  struct Case {
    const char* name;
    QString message;
    QString expected;
  };
  const Case cases[] = {
      {"not XML", QStringLiteral("<except class=\"A\">open"),
       QStringLiteral("<except class=\"A\">open")},
      {"unquoted class", QStringLiteral("<except class=\"a\"b\">x</except>"),
       QStringLiteral("<except class=\"a\"b\">x</except>")},
      {"plain text", QStringLiteral("disk full &amp; more"), QStringLiteral("disk full & more")},
      {"empty", QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EqvException e(QStringLiteral("replaced below"));
    e.SetMessage(c.message);
    for (bool html : {false, true}) {
      QString shown;
      EXPECT_NO_THROW(shown = ExceptionSimpleFormat(&e, html));
      // The HTML form shows the same text, escaped.
      EXPECT_EQ(shown, html ? c.expected.toHtmlEscaped() : c.expected);
    }
  }
}

TEST(qvExceptionsUtil, XmlToText) {
  const EqvXMLDom e = ThreeLinks();
  EXPECT_EQ(ExceptionXmlToText(e.Message()),
            QStringLiteral("EConvertError: 'x' <is> not\na number\r\n"
                           "EqvFiles: Read \"a & b\"\r\n"
                           "EqvXMLDom: Load\nsettings\r\n"));
  struct Case {
    const char* name;
    QString text;
    QString expected;
  };
  const Case cases[] = {
      {"no element", QStringLiteral("just &lt;text&gt;"), QStringLiteral("just <text>")},
      {"not well-formed", QStringLiteral("<except>a</b>"), QStringLiteral("<except>a</b>")},
      {"other elements only", QStringLiteral("<x>1</x>"), QStringLiteral("<x>1</x>")},
      {"entity declaration refused",
       QStringLiteral(
           "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><except>&e;</except>"),
       QStringLiteral(
           "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><except>&e;</except>")},
      {"one element", QStringLiteral("<except class=\"E\"> t </except>"),
       QStringLiteral("E: t\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExceptionXmlToText(c.text), c.expected);
  }
}

}  // namespace
