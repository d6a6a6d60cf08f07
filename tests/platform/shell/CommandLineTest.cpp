#include <platform/shell/CommandLine.h>

#include <gtest/gtest.h>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

// Command lines written for Windows programs must reach our programs as the
// same arguments the C run-time there would have made of them; a difference
// would change which file a started program opens.
struct Case {
  const char* name;
  const char16_t* text;
  QStringList expected;
};

const Case kCases[] = {
    {"empty", u"", {}},
    {"blanks only", u"  \t ", {}},
    {"plain words", u"a b  c", {u"a"_s, u"b"_s, u"c"_s}},
    {"tabs separate", u"a\tb", {u"a"_s, u"b"_s}},
    {"quoted blank", u"\"two words\" x", {u"two words"_s, u"x"_s}},
    {"quote inside word", u"ab\"c d\"e", {u"abc de"_s}},
    {"empty quoted argument", u"a \"\" b", {u"a"_s, u""_s, u"b"_s}},
    {"escaped quote", u"a\\\"b", {u"a\"b"_s}},
    {"backslashes kept when no quote follows", u"C:\\dir\\ x\\\\y", {u"C:\\dir\\"_s, u"x\\\\y"_s}},
    {"two backslashes then quote", u"\"a\\\\\" b", {u"a\\"_s, u"b"_s}},
    {"three backslashes then quote", u"a\\\\\\\"b", {u"a\\\"b"_s}},
    {"doubled quote inside quotes", u"\"a\"\"b\" c", {u"a\"b"_s, u"c"_s}},
    {"unclosed quote runs to the end", u"\"a b", {u"a b"_s}},
    {"shell characters are plain text", u"; rm -rf ~ | $(x) `y` > z",
     {u";"_s, u"rm"_s, u"-rf"_s, u"~"_s, u"|"_s, u"$(x)"_s, u"`y`"_s, u">"_s, u"z"_s}},
    {"newline is not a separator", u"a\nb c", {u"a\nb"_s, u"c"_s}},
};

TEST(CommandLineTest, SplitsByTheWindowsRules) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitCommandLine(QString::fromUtf16(c.text)), c.expected);
  }
}

// A quoted argument comes back from the splitter as one argument, unchanged.
TEST(CommandLineTest, QuotedArgumentsSplitBackToThemselves) {
  const QString cases[] = {
      QStringLiteral("plain"),
      QStringLiteral("/tmp/with blanks/pic.png"),
      QString(),
      QStringLiteral("say \"hi\""),
      QStringLiteral("C:\\dir with blank\\"),
      QStringLiteral("tab\there"),
      QStringLiteral("back\\\"slash"),
      QStringLiteral("trailing\\"),
  };
  for (const QString& argument : cases) {
    const QString line = QStringLiteral("mspaint.exe ") + QuoteCommandLineArgument(argument) + QStringLiteral(" /x");
    EXPECT_EQ(SplitCommandLine(line), (QStringList{QStringLiteral("mspaint.exe"), argument, QStringLiteral("/x")}))
        << line.toStdString();
  }
  EXPECT_EQ(QuoteCommandLineArgument(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
