#include "ExprTableSupport.h"

#include <expr/qvExprFuncs_Output.h>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

class OutputFunctions : public exprtest::FunctionTableFixture {};

TEST_F(OutputFunctions, LinksAndQueryStrings) {
  const OutcomeCase cases[] = {
      {"LINK(\"http://h/p?a=1\", \"_blank\", \"Crash 7\", \"open\")",
       "String: <a href=\"http://h/p?a=1\" target=\"_blank\" title=\"Crash 7\">open</a>"},
      {"LINK(\"a&b\", CONCAT(\"x\", QTS, \"y\"), \"it's\", \"<b>\")",
       "String: <a href=\"a&amp;b\" target=\"x&quot;y\" title=\"it&#39;s\">&lt;b&gt;</a>"},
      {"LINKPARAM(\"q\", \"x y&z\")", "String: q=x+y%26z"},
      {"LINKPARAMLIST(\"a\", \"x y\", \"b\", \"1&2\")", "String: ?a=x+y&b=1%262"},
      {"LINKPARAMLIST(\"a b\", 1)", "String: ?a b=1"},
      {"LINKPARAM(\"q\", CHR(8364))",
       "error: UrlEncode cannot encode the character \"\u20AC\" (U+20AC) at position 1:"
       " only characters up to U+00FF have a URL form here"},
      {"LINKPARAMLIST(\"a\", \"x\", \"b\", CHR(8364))",
       "error: UrlEncode cannot encode the character \"\u20AC\" (U+20AC) at position 1:"
       " only characters up to U+00FF have a URL form here"},
      {"LINKPARAMLIST(\"a\", \"x\", \"b\")", "parse: \"LINKPARAMLIST\": requires an even number of parameters"},
      {"HVENTRYDESKEXE",
       "String: C:\\Program Files (x86)\\QvPrism\\Halden Prism Workbench Suite\\hvEntryDesk\\hvEntryDesk.exe"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(OutputFunctions, RequestsOfPlainValuesFollowTheTemplate) {
  const OutcomeCase cases[] = {
      {"HVFPMLLOCALFILE(\"/data/crash\", \"*.pdf\", \"*.jpg\")",
       "String: <qvroot><hvFilePane><Command>LocalFile</Command><LocalFile><Paths><Path>/data/crash</Path></Paths>"
       "<Specs><Spec>*.pdf</Spec>\r\n<Spec>*.jpg</Spec>\r\n</Specs></LocalFile></hvFilePane></qvroot>"},
      {"HVFPMLLOCALEXE(\"viewer\", \"-p 2 report.pdf\")",
       "String: <qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>viewer</Exe><Parameters>-p 2 "
       "report.pdf</Parameters></LocalExe></hvFilePane></qvroot>"},
      {"HVFPMLLOCALEXE(\"v\", CONCAT(\"a\", CHR(1)))",
       "error: Character U+0001 cannot be written to an hvfpml request"},
      {"HVFPMLLOCALFILE(\"p\", CHR(65535))", "error: Character U+FFFF cannot be written to an hvfpml request"},
      {"HVFPMLLOCALFILE(\"p\", CHR(55296))", "error: Character U+D800 cannot be written to an hvfpml request"},
      {"HVFPMLLOCALFILE(NULLSTRING, \"x\")", "String: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  // A pair of surrogates is one character XML carries.
  EXPECT_EQ(HvfpmlLocalExeRequest(QStringLiteral("v"), QStringLiteral("\U0001F600")),
            QStringLiteral("<qvroot><hvFilePane><Command>LocalExe</Command><LocalExe><Exe>v</Exe><Parameters>"
                           "\U0001F600</Parameters></LocalExe></hvFilePane></qvroot>"));
}

TEST_F(OutputFunctions, HelpTextsAsWritten) {
  const struct {
    const char* call;
    const char* syntax;
    const char* description;
  } pins[] = {
      {"LINKPARAMLIST(\"a\", \"b\")", "LinkParamList( Name1, Value1, Name2, Value2... )",
       "Returns \"?Name1=URIEncoded(Value1)&Name2=URIEncoded(Value2)...\""},
      {"HVFPMLLOCALFILE(\"p\", \"s\")", "hvfpmlLocalFile( Path, FileSpec[,FileSpec,FileSpec,...] )",
       "Generates XML required to display file(s) that match FileSpec in Path folder"},
      {"HVENTRYDESKEXE", "hvEntryDeskExe", "Returns the code default path for the hvEntryDesk.exe application"},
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
