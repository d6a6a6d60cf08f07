#include "ExprTableSupport.h"

#include <foundation/qvLocaleInfo.h>
#include <platform/rtl/FormatSettings.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

class SysFunctions : public exprtest::FunctionTableFixture {};

TEST_F(SysFunctions, ConstantsAndNullReplacement) {
  const OutcomeCase cases[] = {
      {"TRUE", "Boolean: True"},
      {"FALSE", "Boolean: False"},
      {"NULLSTRING", "String: null"},
      {"NULLXML", "XML: null"},
      {"NULLNUMBER", "Number: null"},
      {"NULLBOOLEAN", "Boolean: null"},
      {"NULLDATE", "Date: null"},
      {"NB(NULLSTRING)", "String: "},
      {"NB(\"x\")", "String: x"},
      {"NZ(NULLNUMBER)", "Number: 0"},
      {"NZ(4.5)", "Number: 4.5"},
      {"SETREGION(NULLNUMBER)", "error: Null LCID value sent to SetRegion"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(SysFunctions, FileTestsFollowLinksAndSeeNoFileInAFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("data.txt"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("12345");
  }
  ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.txt"))));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("broken.txt"))));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  const struct {
    const char* name;
    const char* size;
    const char* exists;
  } rows[] = {
      {"data.txt", "Number: 5", "Boolean: True"},
      {"link.txt", "Number: 5", "Boolean: True"},
      {"broken.txt", "error: File not found ", "Boolean: False"},
      {"missing.txt", "error: File not found ", "Boolean: False"},
      {"sub", "error: File not found ", "Boolean: False"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QString path = dir.filePath(QString::fromUtf8(row.name));
    QString size = QString::fromUtf8(row.size);
    if (size.startsWith(QStringLiteral("error"))) size += path;
    EXPECT_EQ(exprtest::Outcome(*BuiltIns, QStringLiteral("FILESIZE(\"%1\")").arg(path)), size);
    EXPECT_EQ(exprtest::Outcome(*BuiltIns, QStringLiteral("FILEEXISTS(\"%1\")").arg(path)),
              QString::fromUtf8(row.exists));
  }
  EXPECT_EQ(exprtest::Outcome(*BuiltIns, QStringLiteral("FILEEXISTS(\"\")")), QStringLiteral("Boolean: False"));
}

// An environment with a locale record of its own (US English).
class RegionFunctions : public ::testing::Test {
protected:
  RegionFunctions() : Locale(1033), Env(QStringLiteral("Region"), &Locale, nullptr), Parser(Env.AllocParser()) {}

  QString Run(const char* aExpression) { return exprtest::Outcome(*Parser, QString::fromUtf8(aExpression)); }

  TqvLocaleInfo Locale;
  TqvExprEnvironment Env;
  std::unique_ptr<TqvExprParser> Parser;
};

TEST_F(RegionFunctions, SetRegionChangesTheNextDateTextOfItsEnvironmentOnly) {
  const TFormatSettings processWide = DefaultFormatSettings();
  const QString us = Run("DATESTR(BUILDDATE(2024, 3, 4, 0, 0, 0))");
  EXPECT_EQ(us, QStringLiteral("String: 3/4/2024"));

  EXPECT_EQ(Run("SETREGION(9999)"), QStringLiteral("error: Unknown locale identifier 9999"));
  EXPECT_EQ(Locale.BaseLCID(), 1033);
  EXPECT_EQ(Run("DATESTR(BUILDDATE(2024, 3, 4, 0, 0, 0))"), us);

  EXPECT_EQ(Run("SETREGION(1031)"), QStringLiteral("Boolean: True"));
  EXPECT_EQ(Locale.BaseLCID(), 1031);
  EXPECT_EQ(Run("DATESTR(BUILDDATE(2024, 3, 4, 0, 0, 0))"), QStringLiteral("String: 04.03.2024"));

  EXPECT_EQ(Run("SETREGION(1024)"), QStringLiteral("Boolean: True"));
  EXPECT_EQ(Locale.FormatSettings().ShortDateFormat, TFormatSettings::System().ShortDateFormat);
  EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, processWide.ShortDateFormat);
}

TEST(RegionWithoutLocale, IsRefusedAndLeavesTheProcessSettings) {
  const TFormatSettings before = DefaultFormatSettings();
  TqvExprEnvironment env(QStringLiteral("NoLocale"), nullptr, nullptr);
  auto parser = env.AllocParser();
  EXPECT_EQ(exprtest::Outcome(*parser, QStringLiteral("SETREGION(1031)")),
            QStringLiteral("error: SetRegion: the environment has no locale of its own"));
  EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, before.ShortDateFormat);
  EXPECT_EQ(DefaultFormatSettings().DecimalSeparator, before.DecimalSeparator);
}

TEST_F(SysFunctions, HelpTextsAsWritten) {
  const struct {
    const char* call;
    const char* syntax;
    const char* description;
  } pins[] = {
      {"FALSE", "False", "Returns the constant value for \"False\""},
      {"FILEEXISTS(\"x\")", "FileExists( FileName )", "Returns true if the file exists, false if doesn't"},
      {"SETREGION(1033)", "SetRegion( aLocaleIdentifier )",
       "Sets the LCTYPE locale identifier for the current execution environment."},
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
