#include <tests/support/TestEnv.h>

#include <gtest/gtest.h>

#include <QFile>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace {

struct Outcome {
  int exitCode;
  QString out;
  QString err;
};

Outcome Exprcalc(const QStringList& aArguments) {
  QProcess process;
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
  for (const QString& file : {missing, malformed, doctype}) {
    SCOPED_TRACE(file.toStdString());
    const Outcome run = Exprcalc({QStringLiteral("--lookups"), file, QStringLiteral("1")});
    EXPECT_EQ(run.exitCode, 64);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("exprcalc: --lookups \"") + file + QStringLiteral("\": ")))
        << run.err.toStdString();
  }
}

}  // namespace
