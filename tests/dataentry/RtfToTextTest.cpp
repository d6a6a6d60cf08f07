#include <dataentry/RtfToText.h>

#include <gtest/gtest.h>

namespace {

struct TRtfCase {
  const char* Name;
  const char* Rtf;
  QString Expected;
};

// Release notes are written by a word processor: what a reader must see
// survives, the formatting machinery does not.
TEST(RtfToTextTest, ConvertsTheDocumentTable) {
  const TRtfCase cases[] = {
      {"plain paragraphs", R"({\rtf1\ansi Release 5.2\par Fixed the ping.\par})",
       QStringLiteral("Release 5.2\nFixed the ping.\n")},
      {"font, colour and style-sheet tables dropped",
       R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;})"
       R"({\stylesheet{\s0 Normal;}{\s1 heading 1;}}\f0\fs20 Notes\par})",
       QStringLiteral("Notes\n")},
      {"information and starred groups dropped",
       R"({\rtf1{\info{\title Secret title}{\author Someone}}{\*\generator Writer 6;}{\*\unknown{\nested x}}Body})",
       QStringLiteral("Body")},
      {"formatting words dropped, their delimiter blank eaten",
       R"({\rtf1 \b Bold\b0  and \i italic\i0\par})", QStringLiteral("Bold and italic\n")},
      {"hex escapes in Windows-1252", R"({\rtf1\ansi\ansicpg1252 Caf\'e9 \'93quoted\'94 \'80})",
       QStringLiteral("Caf\u00e9 \u201cquoted\u201d \u20ac")},
      {"hex escapes in another code page", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})",
       QStringLiteral("\u041f\u0440\u0438")},
      {"unicode with its fallback skipped", R"({\rtf1\uc1 \u8212?dash \u-3913?})",
       QStringLiteral("\u2014dash \uf0b7")},
      {"unicode with two fallback characters", R"({\rtf1\uc2 x\u233\'65\'27y})", QStringLiteral("x\u00e9y")},
      {"fallback count is per group", R"({\rtf1{\uc2 \u233 ab}\u233 cd})", QStringLiteral("\u00e9\u00e9d")},
      {"escaped braces and backslash", R"({\rtf1 a\{b\}c\\d})", QStringLiteral("a{b}c\\d")},
      {"line, tab and special characters", R"({\rtf1 a\line b\tab c\~d\emdash e\bullet})",
       QStringLiteral("a\nb\tc\u00a0d\u2014e\u2022")},
      {"raw line breaks are not text", "{\\rtf1 one\r\ntwo\\\nthree}", QStringLiteral("onetwo\nthree")},
      {"field instruction dropped, result kept",
       R"({\rtf1 See {\field{\*\fldinst HYPERLINK "https://example.org"}{\fldrslt our site}}.})",
       QStringLiteral("See our site.")},
      {"binary data skipped", "{\\rtf1 a{\\pict\\bin4 \x01}{}b}c}", QStringLiteral("ac")},
      {"unbalanced and truncated input ends quietly", R"({\rtf1 {text} more} extra} \'4)",
       QStringLiteral("text more extra ")},
      {"empty document", R"({\rtf1})", QString()},
  };
  for (const TRtfCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(RtfToText(QString::fromUtf8(c.Rtf)), c.Expected);
  }
}

TEST(RtfToTextTest, RecognisesRtfOnlyAtTheStart) {
  EXPECT_TRUE(IsRtfText(QStringLiteral("{\\rtf1 x}")));
  EXPECT_TRUE(IsRtfText(QStringLiteral("\r\n  {\\rtf1\\ansi}")));
  EXPECT_FALSE(IsRtfText(QStringLiteral("<html>{\\rtf1}</html>")));
  EXPECT_FALSE(IsRtfText(QStringLiteral("{\\rt")));
  EXPECT_FALSE(IsRtfText(QString()));
}

}  // namespace
