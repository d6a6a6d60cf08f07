/*
 * Exercises the query editor's text helpers. CleanDebugSql turns SQL copied from program source or
 * a debugger back into plain lines. SqlLinesToXml and SqlLinesFromXml carry the editor's lines
 * through the clipboard as XML. The reading side must return exactly the lines written and gather
 * every Lines element wherever it sits. It must throw EqvXMLDom on text that is not well-formed
 * XML or that declares entities.
 */
#include <workbench/QueryEditorTools.h>

#include <foundation/qvXmlDom.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// SQL as it sits in program source or a debugger's watch window, and the
// plain SQL the user wants back.
TEST(QueryEditorToolsTest, CleanDebugSqlTurnsSourceLiteralsIntoSql) {
  // Each case pairs the lines before cleaning with the lines expected after; the name serves only
  // as a trace label.
  const struct {
    const char* name;
    QStringList lines;
    QStringList expected;
  } cases[] = {
      {"two continued literals join into one line",
       {u"'select * ' +"_s, u"    'from t'"_s},
       {u"select * from t"_s}},
      {"the joint is found in any letter case and at any indent of the first line",
       {u"  'select a, ' +"_s, u"    'b from t ' +"_s, u"    'where a = 1'"_s},
       {u"select a, b from t where a = 1"_s}},
      {"#13#10 at a line's end makes a line break",
       {u"'select *' + #13#10 +"_s, u"    'from t'"_s},
       {u"select *"_s, u"from t"_s}},
      {"#13#10 starting the continuation line makes a line break",
       {u"'select *' +"_s, u"    #13#10"_s, u"'from t'"_s},
       {u"select *"_s, u""_s, u"from t"_s}},
      {"#$D#$A and #13#10 inside one line split it",
       {u"'select *'#$D#$A'from t'#13#10'where 1=1'"_s},
       {u"select *"_s, u"from t"_s, u"where 1=1"_s}},
      {"#$d#$a in lower case too",
       {u"'a'#$d#$a'b'"_s},
       {u"a"_s, u"b"_s}},
      {"a trailing + goes with its blank, then the quotes",
       {u"'select 1' +"_s},
       {u"select 1"_s}},
      {"lines without quotes are only trimmed; inner quotes stay",
       {u"  select 'x' from t  "_s, u"'it''s'"_s},
       {u"select 'x' from t"_s, u"it''s"_s}},
      {"a lone quote stays",
       {u"'"_s},
       {u"'"_s}},
      {"an empty editor stays empty",
       {},
       {}},
  };
  // In the fourth case a continuation line holding only #13#10 yields an empty line of its own, so
  // three lines come out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CleanDebugSql(c.lines), c.expected);
  }
}

// The lines include <, &, quotes, non-ASCII letters and "]]>", which would end a CDATA section, to
// check that the writer escapes each of them.
TEST(QueryEditorToolsTest, SqlLinesRoundTripThroughTheClipboardXml) {
  // Indentation and lines of blanks only come back as written.
  const QStringList lines{u"select a < b & c"_s, u""_s,    u"  from \"Ärzte\" -- ünïcode"_s,
                          u"]]>"_s,              u"    "_s, u"\twhere x = 1  "_s};
  const QString xml = SqlLinesToXml(lines);
  // The expected start shows the qvroot, SqlScript, Lines nesting at two blanks per level, one
  // Line element per editor line, and < and & written as entities.
  EXPECT_TRUE(xml.startsWith(u"<qvroot>\n  <SqlScript>\n    <Lines>\n      <Line>select a &lt; b &amp; c</Line>"_s))
      << xml.toStdString();
  // All six lines must come back unchanged, including the empty one, the blank-only one, the
  // leading tab and the trailing blanks.
  EXPECT_EQ(SqlLinesFromXml(xml), lines);
  // Any Lines element counts, as "//Lines" selects them.
  EXPECT_EQ(SqlLinesFromXml(u"<x><y><Lines><Line>1</Line></Lines></y><Lines><Line>2</Line></Lines></x>"_s),
            (QStringList{u"1"_s, u"2"_s}));
  // A well-formed document with no Lines element gives an empty list rather than an exception.
  EXPECT_EQ(SqlLinesFromXml(u"<qvroot/>"_s), QStringList());
}

TEST(QueryEditorToolsTest, ClipboardXmlThatIsNotSafeXmlRaises) {
  // The cases are plain text, mismatched tags, an internal entity declaration, an external entity
  // naming a local file, and a null string. An entity declaration must be refused even where the
  // document is otherwise well-formed.
  const QString cases[] = {
      u"select 1"_s,
      u"<qvroot><Lines><Line>x</Lines></qvroot>"_s,
      u"<!DOCTYPE r [<!ENTITY e \"boom\">]><qvroot><Lines><Line>&e;</Line></Lines></qvroot>"_s,
      u"<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r><Lines><Line>&e;</Line></Lines></r>"_s,
      QString(),
  };
  for (const QString& text : cases) EXPECT_THROW(SqlLinesFromXml(text), EqvXMLDom) << text.toStdString();
}

}  // namespace
