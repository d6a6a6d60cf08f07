#include <tests/support/ScopedSystemLocale.h>
#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace {

struct Outcome {
  int exitCode;
  QString out;
  QString err;
};

// aLocPath: where the C library finds aLocale when it is not installed.
Outcome Exprcalc(const QStringList& aArguments, const QString& aLocale = QString(),
                 const QString& aLocPath = QString()) {
  QProcess process;
  if (!aLocale.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), aLocale);
    environment.insert(QStringLiteral("LANG"), aLocale);
    if (!aLocPath.isEmpty()) environment.insert(QStringLiteral("LOCPATH"), aLocPath);
    process.setProcessEnvironment(environment);
  }
  process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/exprcalc"), aArguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())};
}

TEST(exprcalc, PrintsTypeAndValueOrTheError) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* out;
  } cases[] = {
      {{QStringLiteral("1+2*3")}, 0, "Number: 7\n"},
      {{QStringLiteral("\"a\" + \"b\"")}, 0, "String: ab\n"},
      {{QStringLiteral("2 > 1")}, 0, "Boolean: True\n"},
      {{QStringLiteral("1/0")}, 1, "error: Divide by zero\n"},
      {{QStringLiteral("1>-1")}, 2, "parse error at 5: Invalid Operator\n"},
      {{QStringLiteral("-X")}, 2, "parse error at 0: EqvExprParser: Unhandled Parse Error '-' is not a valid floating point value\n"},
      {{QStringLiteral("--now"), QStringLiteral("2024-03-05 10:11:12"), QStringLiteral("1")}, 0, "Number: 1\n"},
      {{QStringLiteral("DATEDIFF(BUILDDATE(2019,1,1,0,0,0), BUILDDATE(2020,1,1,0,0,0), \"y\")")}, 0, "Number: 0\n"},
      {{QStringLiteral("--now"), QStringLiteral("2024-03-04 10:00:00"), QStringLiteral("DOWSTR(TODAY)")}, 0, "String: Monday\n"},
      {{QStringLiteral("--lookups"), testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample/lookups.xml"),
        QStringLiteral("SEVERITY.FATAL")}, 0, "Number: 1\n"},
      {{QStringLiteral("--lookups"), testenv::SourceDir() + QStringLiteral("/testing/fakeserver/sample/lookups.xml"),
        QStringLiteral("WEATHER.RAIN + StreetSuffix.Avenue")}, 0, "String: RNAVE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
    const Outcome run = Exprcalc(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out.toStdString(), c.out);
  }
}

// Location texts always use "." in their numbers; the feet come out in the
// user's number format.
TEST(exprcalc, StringFunctionsUnderTwoLocales) {
  const struct {
    const char* locale;
    const char* expression;
    const char* out;
  } cases[] = {
      {"en_US.UTF-8", "PARSELOCATION(\".5 MI NORTH OF MAIN ST\", PLDISTANCEINFEET)", "String: 2640\n"},
      {"de_DE.UTF-8", "PARSELOCATION(\".5 MI NORTH OF MAIN ST\", PLDISTANCEINFEET)", "String: 2640\n"},
      {"de_DE.UTF-8", "PARSELOCATION(\"2.5 FT S OF OAK\", PLDISTANCEINFEET)", "String: 2,5\n"},
      {"en_US.UTF-8", "PARSELOCATION(\"2.5 FT S OF OAK\", PLDISTANCEINFEET)", "String: 2.5\n"},
      {"de_DE.UTF-8", "PARSELOCATION(\"2,5 FT S OF OAK\", PLDEBUG)", "String: Failed to ParseLocation( \"2,5 FT S OF OAK\" )\n"},
      {"de_DE.UTF-8", "PARSELOCATION(\"MAIN ST & 1ST AVE AT OAK\", PLPRIMARYSTREET)", "String: MAIN ST & 1ST AVE\n"},
      {"en_US.UTF-8", "PARSELOCATION(\"150FT\", PLDEBUG)", "String: Failed to ParseLocation( \"150FT\" )\n"},
      {"en_US.UTF-8", "TOKENCOUNT(\"a--b\", \"--\")", "Number: 2\n"},
      {"en_US.UTF-8", "LINKPARAMLIST(\"a\", \"x y\", \"b\", \"1&2\")", "String: ?a=x+y&b=1%262\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.expression);
    const Outcome run = Exprcalc({QString::fromUtf8(c.expression)}, QString::fromUtf8(c.locale));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.toStdString(), c.out);
  }
}

// XPath and XSLT write numbers with "." under every locale: exprcalc's
// main never sets the numeric locale back to C, so the XML layer itself has
// to. (The C library's de_DE and fi_FI are compiled when not installed.)
TEST(exprcalc, XPathAndXsltNumbersKeepThePoint) {
  const QString xpath = QStringLiteral(
      "XMLTOSTRING(XPATHXML(STRINGTOXML(\"<r><a>1234.5</a></r>\"), \"/r/a[string(number(.)) = '1234.5']\"))");
  const QString xslt = QStringLiteral(
      "APPLYXSL(STRINGTOXML(\"<r><a>1234.5</a></r>\"), STRINGTOXML(\"<xsl:stylesheet version='1.0' "
      "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:template match='/'><n><xsl:value-of "
      "select='r/a div 10'/></n></xsl:template></xsl:stylesheet>\"))");
  for (const char* locale : {"de_DE.UTF-8", "fi_FI.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    const QString name = QString::fromLatin1(locale);
    const QString folder = name == u"C" ? QString() : testenv::CompiledLocaleFolder(name);
    const Outcome selected = Exprcalc({xpath}, name, folder);
    EXPECT_EQ(selected.exitCode, 0) << selected.err.toStdString();
    EXPECT_EQ(selected.out.toStdString(), "String: 1234.5\n");
    const Outcome transformed = Exprcalc({xslt}, name, folder);
    EXPECT_TRUE(transformed.out.contains(QStringLiteral("<n>123.45</n>"))) << transformed.out.toStdString();
  }
}

TEST(exprcalc, RefusesBadArguments) {
  for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("1"), QStringLiteral("2")},
                                       QStringList{QStringLiteral("--now"), QStringLiteral("x"), QStringLiteral("1")},
                                       QStringList{QStringLiteral("--lookups")}}) {
    SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(Exprcalc(arguments).exitCode, 64);
  }
}

// A lookups file that cannot be used stops exprcalc before it evaluates.
TEST(exprcalc, RefusesALookupsFileItCannotUse) {
  const QString folder = testenv::NewFolder(QStringLiteral("exprcalc"));
  const auto write = [&folder](const QString& aName, const QByteArray& aBytes) {
    QFile file(folder + QLatin1Char('/') + aName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
    return file.fileName();
  };
  const QString missing = folder + QStringLiteral("/missing.xml");
  const QString malformed = write(QStringLiteral("malformed.xml"), "<qvroot><Lookups><Item>");
  const QString doctype = write(QStringLiteral("doctype.xml"),
                                "<?xml version=\"1.0\"?>\n<!DOCTYPE qvroot [<!ENTITY e \"x\">]>\n<qvroot/>");
  const QString externalType = write(QStringLiteral("external.xml"),
                                     "<!DOCTYPE qvroot SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
                                     "<qvroot><Lookups><Lookup Name=\"K\">1=&e;</Lookup></Lookups></qvroot>");
  const QString nul = write(QStringLiteral("nul.xml"), QByteArray("<qvroot><Lookups>\0</Lookups></qvroot>", 37));
  const QString utf16 = write(QStringLiteral("utf16.xml"), QByteArray("<\0q\0v\0r\0o\0o\0t\0/\0>\0", 18));
  const QString large = write(QStringLiteral("large.xml"), QByteArray((qint64(64) << 20) + 1, ' '));
  const struct {
    QString file;
    QString says;  // in the plain message
  } cases[] = {
      {missing, QString()},
      {malformed, QStringLiteral("(1 @ ")},
      {doctype, QStringLiteral("A document type declaration (DOCTYPE) is not accepted")},
      {externalType, QStringLiteral("A document type declaration (DOCTYPE) is not accepted")},
      {nul, QStringLiteral("<qvroot><Lookups>\\x00</Lookups></qvroot>")},
      {utf16, QStringLiteral("<\\x00q\\x00v")},
      {large, QStringLiteral("The file is larger than 64 MiB")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const Outcome run = Exprcalc({QStringLiteral("--lookups"), c.file, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("exprcalc: --lookups \"") + c.file + QStringLiteral("\": ")))
        << run.err.toStdString();
    // The chain's plain form on one line: no markup, no control character.
    EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("<except")) || run.err.contains(QStringLiteral("&#")))
        << run.err.toStdString();
    for (const QChar ch : run.err.chopped(1)) EXPECT_GE(ch.unicode(), 0x20) << run.err.toStdString();
  }
}

}  // namespace
