#include "ExprTableSupport.h"

#include <platform/rtl/FormatSettings.h>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

class StringFunctions : public exprtest::FunctionTableFixture {
protected:
  // Number texts below use ".": the process-wide settings are pinned.
  StringFunctions() : Saved(DefaultFormatSettings()) { DefaultFormatSettings() = TFormatSettings::US(); }
  ~StringFunctions() override { DefaultFormatSettings() = Saved; }

  TFormatSettings Saved;
};

TEST_F(StringFunctions, Texts) {
  const OutcomeCase cases[] = {
      {"CONCAT(\"a\", \"1\", \"b\")", "String: a1b"},
      {"CONCAT(\"a\", 1)", "parse: \"CONCAT\": param 2, expected String got Number"},
      {"CONCAT(\"a\", NTXT)", "String: null"},
      {"COPY(\"abcdef\", 5, 10)", "String: ef"},
      {"COPY(\"abcdef\", 2, 3)", "String: bcd"},
      {"COPY(\"abcdef\", 0, 3)", "error: Copy() StartPos must be 1 or greater"},
      {"COPY(\"abcdef\", NNUM, 3)", "error: Copy param 2 is null"},
      {"COPY(\"abcdef\", 1, 0)", "error: Copy() aCount must be greater than zero"},
      {"COPY(\"abcdef\", 1, NNUM)", "error: Copy param 3 is null"},
      {"LENGTH(\"Stra\u00DFe\")", "Number: 6"},
      {"MAXSTR(\"a\", \"B\")", "String: a"},
      {"MINSTR(\"a\", \"B\")", "String: B"},
      {"POS(\"AB\", \"xxab\")", "Number: 3"},
      {"POS(\"q\", \"xxab\")", "Number: 0"},
      {"POS(\"\", \"xxab\")", "Number: 0"},
      {"SPACE(\"a\", \"b\")", "String:  a b"},
      {"SPACE(NTXT, \"a\")", "String:  a"},
      {"SPACE(NTXT, NTXT)", "String: "},
      {"TRIM(CONCAT(CHR(9), \" x y \", CRLF))", "String: x y"},
      {"PADL(\"7\", 3, \"0\")", "String: 007"},
      {"PADR(\"7\", 3, \"-*\")", "String: 7--"},
      {"PADL(\"1234\", 3, \"0\")", "String: 1234"},
      {"UCASE(\"stra\u00DFe b\")", "String: STRA\u00DFE B"},
      {"CAMELCASE(\"MAIN st-north (old)\")", "String: Main St-North (Old)"},
      {"QTS", "String: \""},
      {"CHR(65)", "String: A"},
      {"CHR(65601)", "String: A"},
      {"ORD(\"A\")", "Number: 65"},
      {"ORD(\"\")", "Number: 0"},
      {"LCOR", "String: .OR."},
      {"CSV(\"a\", \"b,c\")", "String: a,\"b,c\""},
      {"URLPARAMENCODE(\"a b&c\")", "String: a+b%26c"},
      {"URLPATHENCODE(\"a b\")", "String: a%20b"},
      {"URLPARAMENCODE(CONCAT(\"caf\", CHR(233)))", "String: caf%E9"},
      {"URLPARAMENCODE(CONCAT(CHR(233), CHR(8364)))",
       "error: UrlEncode cannot encode the character \"\u20AC\" (U+20AC) at position 2:"
       " only characters up to U+00FF have a URL form here"},
      {"URLPATHENCODE(CONCAT(\"a \", CHR(8364)))",
       "error: UrlEncode cannot encode the character \"\u20AC\" (U+20AC) at position 3:"
       " only characters up to U+00FF have a URL form here"},
      {"REPLACE(\"Main Street\", \"STREET\", \"St\")", "String: Main St"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  EXPECT_EQ(exprtest::Outcome(*BuiltIns, QStringLiteral("LENGTH(PADL(\"x\", 3, \"\"))")),
            QStringLiteral("Number: 3"));  // the empty pad inserts U+0000
}

TEST_F(StringFunctions, Tokens) {
  const OutcomeCase cases[] = {
      {"TOKEN(\"a,b,c\", \",\", 2)", "String: b"},
      {"TOKEN(\"a,b,c\", \",\", 4)", "String: "},
      {"TOKEN(CONCAT(\"a,\", QTS, \"b,c\", QTS, \",d\"), \",\", 2)", "String: \"b,c\""},
      {"TOKEN(\"a,b\", \",,\", 1)", "error: Token() delimiter may only be one character"},
      {"TOKEN(\"a,b\", NTXT, 1)", "error: token requires 3 parameters"},
      {"TOKENCOUNT(\"a,b,,c\", \",\")", "Number: 4"},
      {"TOKENCOUNT(\"   \")", "Number: 0"},
      {"TOKENCOUNT(\"word\")", "Number: 1"},
      {"TOKENCOUNT(\"a b c\")", "Number: 3"},
      {"TOKENCOUNT(\"a b\", \"\")", "Number: 2"},
      {"TOKENCOUNT(\"a--b\", \"--\")", "Number: 2"},
      {"TOKENCOUNT(\"aXbxc\", \"x\")", "Number: 3"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(StringFunctions, ConversionsAndFormats) {
  const OutcomeCase cases[] = {
      {"ASSTRING(1.5)", "String: 1.50"},
      {"STRING(1.5)", "String: 1.50"},
      {"ASSTRING(1.23456, 3)", "String: 1.235"},
      {"ASSTRING(1.5, NNUM)", "error: ExprString: Precision returned Null"},
      {"ASSTRING(NNUM)", "String: null"},
      {"ASSTRINGF(2.5, \"%.3f\")", "String: 2.500"},
      {"ASSTRINGF(2.5, \"%g\")", "String: 2.5"},
      {"ASSTRINGF(1234.5, \"%n\")", "String: 1,234.50"},
      {"ASSTRINGF(2.5, \"%e\")", "String: 2.50000000000000E+000"},
      {"ASSTRINGF(2.5, \"%d\")", "error: Format '%d' invalid or incompatible with argument"},
      {"ASSTRINGF(2.5, \"%s\")", "error: Format '%s' invalid or incompatible with argument"},
      {"ASSTRINGF(NNUM, \"%f\")", "String: null"},
      {"ASSTRINGINTF(2.5, \"%d\")", "String: 2"},
      {"ASSTRINGINTF(3.5, \"%d\")", "String: 4"},
      {"ASSTRINGINTF(255, \"%x\")", "String: FF"},
      {"ASSTRINGINTF(7, \"%.3d\")", "String: 007"},
      {"ASSTRINGINTF(7, \"%f\")", "error: Format '%f' invalid or incompatible with argument"},
      {"ASSTRINGINTF(7, \"%d %d\")", "error: No argument for format '%d %d'"},
      {"FORMAT(\"%s-%s\", \"x\", \"y\")", "String: x-y"},
      {"FORMAT(\"plain %s\")", "String: plain %s"},
      {"FORMAT(\"%1:s%0:s\", \"a\", \"b\")", "String: ba"},
      {"FORMAT(\"%5s|\", \"ab\")", "String:    ab|"},
      {"FORMAT(\"%s%s%s%s%s%s\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\")", "String: 123456"},
      {"FORMAT(\"%s\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\")", "String: "},
      {"FORMAT(\"%d\", \"x\")", "error: Format '%d' invalid or incompatible with argument"},
      {"FORMAT(\"%s %s\", \"x\")", "error: No argument for format '%s %s'"},
      {"FORMAT(NTXT, \"x\")", "String: null"},
      {"BOOLASSTRING(1 = 1)", "String: -1"},
      {"BOOLASSTRING(1 = 2)", "String: 0"},
      {"STRINGASBOOL(\"true\")", "Boolean: True"},
      {"STRINGASBOOL(\"-3\")", "Boolean: True"},
      {"STRINGASBOOL(\"0\")", "Boolean: False"},
      {"STRINGASBOOLDEF(\"maybe\", 1 = 1)", "Boolean: True"},
      {"NUMBER(\"2.75\")", "Number: 2.75"},
      {"ASNUMBER(\" -3 \")", "Number: -3"},
      {"ASNUMBERDEF(\"x\", 2.7)", "Number: 3"},
      {"ASNUMBERDEF(\"1.25\", 9)", "Number: 1.25"},
      // A null text is no text that fails to convert: null, no error.
      {"ASNUMBER(NTXT)", "Number: null"},
      {"NUMBER(NTXT)", "Number: null"},
      {"STRINGASBOOL(NTXT)", "Boolean: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  for (const char* bad : {"STRINGASBOOL(\"maybe\")", "ASNUMBER(\"1,5\")"}) {
    const QString outcome = exprtest::Outcome(*BuiltIns, QString::fromUtf8(bad));
    EXPECT_TRUE(outcome.startsWith(QStringLiteral("error: "))) << bad << " gave " << outcome.toStdString();
  }
}

TEST_F(StringFunctions, TokenListsAndStandardisation) {
  const OutcomeCase cases[] = {
      {"LASTTOKENSTRIPMATCHING(\"MAIN ST\", \"ST,AVE\")", "String: MAIN"},
      {"LASTTOKENSTRIPMATCHING(\"MAIN ST \", \"ST,AVE\")", "String: MAIN ST "},
      {"LASTTOKENSTRIPMATCHING(\"ST\", \"ST,AVE\")", "String: ST"},
      {"LASTTOKENIFMATCHES(\"main st\", \"ST,AVE\")", "String: ST"},
      {"LASTTOKENIFMATCHES(\"main rd\", \"ST AVE\")", "String: "},
      {"ANYTOKENSTRIPMATCHING(\"Main St\", \"ST\")", "String: Main St"},
      {"ANYTOKENSTRIPMATCHING(\"N MAIN ST\", \"ST,N\")", "String: N MAIN"},
      {"ANYTOKENSTRIPMATCHING(\"N MAIN ST\", \"N\")", "String: MAIN ST"},
      {"ANYTOKENSTRIPMATCHING(\"A B A\", \"A\")", "String: B A"},
      {"ANYTOKENSTRIPMATCHING(\"OLD MAIN ST\", CONCAT(QTS, \"MAIN ST\", QTS))", "String: OLD"},
      {"ANYTOKENIFMATCHES(\"Old Main St\", \"RD,st\")", "String: st"},
      {"ANYTOKENIFMATCHES(\"Old Main St\", \"RD\")", "String: "},
      {"STANDARDIZESUFFIX(\"MAIN STREET\", \"STREET\", \"ST\")", "String: MAIN ST"},
      {"STANDARDIZESUFFIX(\"MAINSTREET\", \"STREET\", \"ST\")", "String: MAINSTREET"},
      {"STANDARDIZESUFFIX(\"Oak avenue\", \"STREET,AVENUE\", \"ST,AVE\")", "String: Oak AVE"},
      {"STANDARDIZESUFFIX(\"Oak Rd\", \"STREET\", \"ST,AVE\")",
       "parse: \"STANDARDIZESUFFIX\": Both suffix lists must have the same number if values"},
      {"STANDARDIZEPREFIX(\"NORTH MAIN\", \"N\", \"No\")", "String: NoORTH MAIN"},
      {"STANDARDIZEPREFIX(\"SOUTH MAIN\", \"SOUTH \", \"S \")", "String: S MAIN"},
      {"STANDARDIZEPREFIX(\"x\", \"A,B\", \"C\")", "parse: \"STANDARDIZEPREFIX\": Both prefix lists must have the same number if values"},
      {"INTERSECTIONMATCH(\"Main\", \"Oak\", \"OAK\", \"MAIN\")", "Boolean: True"},
      {"INTERSECTIONMATCH(\"Main\", \"Oak\", \"MAIN\", \"OAK\")", "Boolean: True"},
      {"INTERSECTIONMATCH(\"Main\", \"Oak\", \"MAIN\", \"ELM\")", "Boolean: False"},
      {"INTERSECTIONMATCH(\"Main\", NTXT, \"MAIN\", \"ELM\")", "Boolean: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(StringFunctions, ParseLocation) {
  const OutcomeCase cases[] = {
      {"PARSELOCATION(\"150 FT N OF MAIN ST\", PLCROSSSTREET)", "String: MAIN ST"},
      {"PARSELOCATION(\"150 FT N OF MAIN ST\", PlDistanceInFeet)", "String: 150"},
      {"PARSELOCATION(\"150 FT N OF MAIN ST\", PlDirection)", "String: North"},
      {"PARSELOCATION(\"150 FT N OF MAIN ST\", PlPrimaryStreet, \"none\")", "String: none"},
      {"PARSELOCATION(\"150 FT N OF MAIN ST\", PlDebug)",
       "String: (CrossStreet:MAIN ST) (DistanceInFeet:150) (Direction:North)"},
      {"PARSELOCATION(\"150FT N OF MAIN ST\", PlDistanceInFeet)", "String: 150"},
      {"PARSELOCATION(\"150FT\", PlDebug)", "String: Failed to ParseLocation( \"150FT\" )"},
      {"PARSELOCATION(\"150FT\", PlCrossStreet, \"?\")", "String: ?"},
      {"PARSELOCATION(\".5 MI NORTH OF MAIN ST\", PlDistanceInFeet)", "String: 2640"},
      {"PARSELOCATION(\".5 MI NORTH OF MAIN ST\", PlDirection)", "String: NORTH"},
      {"PARSELOCATION(\"2 KM E OF X\", PlDistanceInFeet)", "String: 2000"},
      {"PARSELOCATION(\"2 KM E OF X\", PlDirection)", "String: East"},
      {"PARSELOCATION(\"20 ' s-w of Elm\", PlDirection)", "String: SouthWest"},
      {"PARSELOCATION(\"  at Main St  \", PlCrossStreet)", "String: Main St"},
      {"PARSELOCATION(\"AT MAIN ST\", PlDistanceInFeet, \"d\")", "String: "},
      {"PARSELOCATION(\"150 FT AFTER MAIN ST\", PlDistanceInFeet, \"d\")", "String: d"},
      {"PARSELOCATION(\"150 FT AFTER MAIN ST\", PlPrimaryStreet)", "String: FT AFTER MAIN ST"},
      {"PARSELOCATION(\"150 FT AFTER MAIN ST\", PlAddress)", "String: 150"},
      {"PARSELOCATION(\"1200 BLOCK OF MAIN ST\", PlPrimaryStreet)", "String: MAIN ST"},
      {"PARSELOCATION(\"1200 BLK MAIN ST\", PlDebug)", "String: (CrossStreet:) (Address:1200)"},
      {"PARSELOCATION(\"MAIN ST & 1ST AVE AT OAK\", PlPrimaryStreet)", "String: MAIN ST & 1ST AVE"},
      {"PARSELOCATION(\"MAIN ST & 1ST AVE AT OAK\", PlCrossStreet)", "String: OAK"},
      {"PARSELOCATION(\"Main St and Oak\", PlDebug)", "String: (PrimaryStreet:Main St) (CrossStreet:Oak)"},
      {"PARSELOCATION(\"MAIN ST\", PlPrimaryStreet, \"dflt\")", "String: dflt"},
      {"PARSELOCATION(\"MAIN ST\", PlPrimaryStreet)", "String: "},
      {"PARSELOCATION(\"MAIN ST\", \"plprimarystreet\")",
       "String: Invalid result type specified in parameter 2: (plprimarystreet)"},
      {"PARSELOCATION(NTXT, PlDebug)", "String: null"},
      {"PLADDRESS", "String: PlAddress"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(StringFunctions, LegacyConversions) {
  const OutcomeCase cases[] = {
      {"FI_9001(\"MAIN ST / OAK\", \"/\")", "String: MAIN ST"},
      {"FI_9001(\"MAIN ST\", \"/\")", "String: MAIN ST"},
      {"FI_9002(\"MAIN ST / OAK\", \"/\")", "String: OAK"},
      {"FI_9002(\"MAIN ST\", \"/\")", "String: "},
      {"FI_9003(\"12.5 MAIN\")", "String: 12.5"},
      {"FI_9003(\"MAIN 12\")", "String: "},
      {"FI_9004(\"12 MAIN ST\")", "String: MAIN ST"},
      {"FI_9005(\"N MAIN\")", "String: MAIN"},
      {"FI_9005(\"n MAIN\")", "String: n MAIN"},
      {"FI_9006(\"MAIN (12) ST\")", "String: 12"},
      {"FI_9006(\"MAIN (x) ST\")", "String: "},
      {"FI_9007(\"MAIN (12) ST\")", "String: MAIN ST"},
      {"FI_9008(\"1.5\", 2)", "String: 150"},
      {"FI_9009(\"150\", 2)", "String: 1.5"},
      {"FI_9009(\"x\", 2)", "String: x"},
      {"FI_9010(\"2\", 0)", "String: 2 ST"},
      {"FI_9010(\"15\", 0)", "String: 15"},
      {"FI_9010(\"2\", NNUM)", "String: null"},
      {"FI_9011(\"US101\", \"US\")", "String: 101"},
      {"FI_9012(\"N 12.5\")", "String: -12.5"},
      {"FI_9012(\"S 12.5\")", "String: 12.5"},
      {"FI_9012(\"SW -1.23456\")", "String: -1.23"},
      {"FI_9012(\"N x\")", "String: N x"},
      {"FI_9013(\"a1b2-3\")", "String: 123"},
      {"FI_9014(\"XABC\", \"A\")", "String: ABC"},
      {"FI_9014(\"ABC\", \"A\")", "String: ABC"},
      {"FI_9015(\"ab\", 98, 2)", "String: "},
      {"FI_9015(\"ab\", 99, 2)", "String: ab"},
      {"FI_9015(\"ab\", 0, 5)", "String: ab"},
      {"FI_9016(\"ab\", 97, 1)", "String: "},
      {"FI_9016(\"ab\", 96, 1)", "String: ab"},
      {"FI_9017(\"x\")", "parse: \"FI_9017\": This function not implemented"},
      {"FI_9018(\" ne \")", "String: SW"},
      {"FI_9018(\"n\")", "String: S"},
      {"FI_9018(\"up\")", "String: "},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(StringFunctions, RegisteredInOrderWithTheirTexts) {
  QStringList names;
  for (const auto& function : Env.Functions()->UnsortedList()) {
    const QString category = function->FunctionCategory();
    if (category == QStringLiteral("UTILITY.STRING") || category == QStringLiteral("UTILITY.PARSING")) {
      names.append(function->FunctionName());
    }
  }
  ASSERT_EQ(names.size(), 66);
  EXPECT_EQ(names.mid(0, 10).join(QLatin1Char(' ')),
            QStringLiteral("CONCAT COPY LENGTH MAXSTR MINSTR POS SPACE STRING ASSTRING ASSTRINGF"));
  EXPECT_EQ(names.mid(33, 15).join(QLatin1Char(' ')),
            QStringLiteral("LASTTOKENSTRIPMATCHING LASTTOKENIFMATCHES ANYTOKENSTRIPMATCHING ANYTOKENIFMATCHES REPLACE "
                           "STANDARDIZESUFFIX STANDARDIZEPREFIX PARSELOCATION PLPRIMARYSTREET PLCROSSSTREET "
                           "PLDISTANCEINFEET PLDIRECTION PLADDRESS PLDEBUG FI_9001"));
  EXPECT_EQ(names.at(64), QStringLiteral("FI_9018"));
  EXPECT_EQ(names.at(65), QStringLiteral("INTERSECTIONMATCH"));

  struct Pin {
    const char* call;
    const char* syntax;
    const char* description;
  };
  const Pin pins[] = {
      {"MAXSTR(\"a\", \"b\")", "Max( aString, aString )", "Returns the string that is largest using an ASCII sort"},
      {"ASSTRINGF(1, \"%f\")", "AsStringF( aNumber, aFormatString ] )",
       "Returns the string representation of aNumber, using a formatting string"},
      {"FORMAT(\"x\")", "Format( aFormatString )[, s, s, ...]",
       "Returns the the result of inserting parameters in place of \"%s\" in the specified string"},
      {"STANDARDIZESUFFIX(\"a\", \"b\", \"c\")", "StandardizeSuffix( aString, aBadSuffixList, aGoodSuffixList )",
       "Returns aString after replacing all bad suffixs with good ones"},
      {"INTERSECTIONMATCH(\"a\", \"b\", \"c\", \"d\")",
       "IntersectionMatch( DataPrimaryStreet, DataCrossStreet, CheckPrimaryStreet, CheckCrossStreet",
       "After applying aliases, returns SetMatch( DataPrimaryStreet, DataCrossStreet, CheckPrimaryStreet, "
       "CheckCrossStreet )"},
      {"FI_9003(\"a\")", "FI_9003", "Deprecated function used for converting OQZ OQY expressions.  See manual for doc."},
  };
  for (const Pin& pin : pins) {
    SCOPED_TRACE(pin.call);
    auto tree = Parse(QString::fromUtf8(pin.call));
    auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Syntax(), QString::fromUtf8(pin.syntax));
    EXPECT_EQ(call->Describe(), QString::fromUtf8(pin.description));
  }
}

}  // namespace
