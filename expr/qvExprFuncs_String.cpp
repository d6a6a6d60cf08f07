/*
 * Implements the UTILITY.STRING and UTILITY.PARSING expression functions. AddFunctions registers
 * two tables of definitions, then the six ParseLocation selector constants, the legacy group and
 * IntersectionMatch; each definition binds a name, result type, parameter signature and help text
 * to a member handler. Handlers read arguments by 1-based index through Arg and Text, and write
 * the call's result through SetText or SetNumber, passing a null flag where a null input should
 * give a null result. Failures are reported with SetError on the call, and a handler returns right
 * after setting one, storing no result.
 */
#include "qvExprFuncs_String.h"

#include <expr/qvExprFuncs_Const.h>
#include <foundation/qvCSVStringList.h>
#include <foundation/qvMisc.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FloatConv.h>

#include <array>
#include <vector>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_String>;

TqvExprValue* Arg(TqvExprFunctionCall* aCall, int aIndex) { return aCall->getParameter(aIndex); }

// The null flag is discarded. Handlers that must tell null from empty read it through Arg
// themselves, as FuncSpace, FuncStringAsBool and FuncAsNumber do.
QString Text(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return Arg(aCall, aIndex)->GetExprString(isNull);
}

// aIsNull defaults to false, so a result is non-null unless the handler passes the flag on.
void SetText(TqvExprFunctionCall* aCall, const QString& aText, bool aIsNull = false) {
  aCall->SetExprValue(aText, aIsNull, TqvExprType::Str);
}

void SetNumber(TqvExprFunctionCall* aCall, double aValue, bool aIsNull = false) {
  aCall->SetExprValue(aValue, aIsNull, TqvExprType::Num);
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& aText) {
  // Every code unit up to 0x20 counts as blank, covering space, tab, CR, LF and the other C0
  // controls; inner ones stay. For example, "\t a b \r\n" becomes "a b". The second loop stops at
  // first, so an all-blank text gives the empty string.
  qsizetype first = 0;
  qsizetype last = aText.size();
  while (first < last && aText.at(first).unicode() <= 0x20) ++first;
  while (last > first && aText.at(last - 1).unicode() <= 0x20) --last;
  return aText.mid(first, last - first);
}

// The pad character: the first of the text, U+0000 for an empty one.
QChar PadChar(const QString& aText) { return aText.isEmpty() ? QChar(u'\0') : aText.at(0); }

const QString kString = QStringLiteral("UTILITY.STRING");
const QString kParsing = QStringLiteral("UTILITY.PARSING");

}  // namespace

// Registration order: the 33 string definitions, the 8 parsing definitions, the six selector
// constants, the legacy group, then IntersectionMatch. String and AsString share FuncAsString and
// one help text, as do Number and AsNumber with FuncAsNumber.
void TqvExprFuncs_String::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_String;
  const auto s = TqvExprType::Str;
  const auto n = TqvExprType::Num;
  const auto b = TqvExprType::Bool;
  const QString asStringSyntax = QStringLiteral("AsString( aNumber [, precision ] )");
  const QString asStringDescribe = QStringLiteral("Returns the string representation of aNumber");
  const QString asNumberSyntax = QStringLiteral("AsNumber( aString )");
  const QString asNumberDescribe = QStringLiteral("Returns the numeric representation of aString");
  const std::array<Def, 33> strings = {{
      {QStringLiteral("Concat"), s, QStringLiteral("s+"), false, Method<&T::FuncConcat>,
       QStringLiteral("Concat( aString, ... )"),
       QStringLiteral("Returns a string that combines all the parameters in the list")},
      {QStringLiteral("Copy"), s, QStringLiteral("snn"), false, Method<&T::FuncCopy>,
       QStringLiteral("Copy( aString, aStartPos, aCount )"),
       QStringLiteral("Returns a subString of aString starting at aStartPos, including up to aCount characters")},
      {QStringLiteral("Length"), n, QStringLiteral("s"), false, Method<&T::FuncLength>,
       QStringLiteral("Length( aString )"),
       QStringLiteral("Returns the number of characters in aString")},
      {QStringLiteral("MaxStr"), s, QStringLiteral("ss"), false, Method<&T::FuncMaxStr>,
       QStringLiteral("Max( aString, aString )"),
       QStringLiteral("Returns the string that is largest using an ASCII sort")},
      {QStringLiteral("MinStr"), s, QStringLiteral("ss"), false, Method<&T::FuncMinStr>,
       QStringLiteral("Min( aString, aString )"),
       QStringLiteral("Returns the string that is smallest using an ASCII sort")},
      {QStringLiteral("Pos"), n, QStringLiteral("ss"), false, Method<&T::FuncPos>,
       QStringLiteral("Pos( aSubString, aString )"),
       QStringLiteral("Returns the index at which aSubString occurs in aString")},
      {QStringLiteral("Space"), s, QStringLiteral("s+"), true, Method<&T::FuncSpace>,
       QStringLiteral("Space( aString, ... )"),
       QStringLiteral("Returns a string resulting from concatenating all parameters and putting a single space between "
                      "each.")},
      {QStringLiteral("String"), s, QStringLiteral("n+"), false, Method<&T::FuncAsString>,
       asStringSyntax, asStringDescribe},
      {QStringLiteral("AsString"), s, QStringLiteral("n+"), false, Method<&T::FuncAsString>,
       asStringSyntax, asStringDescribe},
      {QStringLiteral("AsStringF"), s, QStringLiteral("ns"), false, Method<&T::FuncAsStringF>,
       QStringLiteral("AsStringF( aNumber, aFormatString ] )"),
       QStringLiteral("Returns the string representation of aNumber, using a formatting string")},
      {QStringLiteral("AsStringIntF"), s, QStringLiteral("ns"), false, Method<&T::FuncAsStringIntF>,
       QStringLiteral("AsStringIntF( aNumber, aFormatString ] )"),
       QStringLiteral("Returns the string representation of whole aNumber (performs Round() first), using a formatting "
                      "string")},
      {QStringLiteral("BoolAsString"), s, QStringLiteral("b"), false, Method<&T::FuncBoolAsString>,
       QStringLiteral("BoolAsString( aBoolean )"), QStringLiteral("Returns a string of a boolean value.")},
      {QStringLiteral("StringAsBool"), b, QStringLiteral("s"), false, Method<&T::FuncStringAsBool>,
       QStringLiteral("StringAsBool( aString )"), QStringLiteral("Returns a boolean value of the string")},
      {QStringLiteral("StringAsBoolDef"), b, QStringLiteral("sb"), false, Method<&T::FuncStringAsBoolDef>,
       QStringLiteral("StringAsBoolDef( aString, aDefaultBool )"),
       QStringLiteral("Returns a boolean value of the string or a default if conversion fails")},
      {QStringLiteral("Number"), n, QStringLiteral("s"), false, Method<&T::FuncAsNumber>,
       asNumberSyntax, asNumberDescribe},
      {QStringLiteral("AsNumber"), n, QStringLiteral("s"), false, Method<&T::FuncAsNumber>,
       asNumberSyntax, asNumberDescribe},
      {QStringLiteral("AsNumberDef"), n, QStringLiteral("sn"), false, Method<&T::FuncAsNumberDef>,
       QStringLiteral("AsNumberDef( aString, aDefaultNumber )"),
       QStringLiteral("Returns the numeric representation of aString or default if conversion fails")},
      {QStringLiteral("CSV"), s, QStringLiteral("s+"), false, Method<&T::FuncCSV>,
       QStringLiteral("CSV( value [, value][, value][, ...]"),
       QStringLiteral("Returns a comma separated data line of the given values")},
      {QStringLiteral("Token"), s, QStringLiteral("ssn"), false, Method<&T::FuncToken>,
       QStringLiteral("Token( aString, aDelimiter, aIndex )"),
       QStringLiteral("Returns a subString of aString using aDelimiter to index the string and aIndex to specify which "
                      "indexed substring to return")},
      {QStringLiteral("TokenCount"), n, QStringLiteral("s+"), false, Method<&T::FuncTokenCount>,
       QStringLiteral("TokenCount( aString [, aTokenChar] )"), QStringLiteral("Returns the number of tokens in aString")},
      {QStringLiteral("Trim"), s, QStringLiteral("s"), false, Method<&T::FuncTrim>, QStringLiteral("Trim( aString )"),
       QStringLiteral("Returns aString with any leading and trailing spaces removed")},
      {QStringLiteral("PadL"), s, QStringLiteral("sns"), false, Method<&T::FuncPadL>,
       QStringLiteral("PadL( aString, aLength, aPadChar])"),
       QStringLiteral("Returns aString padded to the left with the specified PadChar")},
      {QStringLiteral("PadR"), s, QStringLiteral("sns"), false, Method<&T::FuncPadR>,
       QStringLiteral("PadR( aString, aLength, aPadChar])"),
       QStringLiteral("Returns aString padded to the right with the specified PadChar")},
      {QStringLiteral("UCase"), s, QStringLiteral("s"), false, Method<&T::FuncUCase>,
       QStringLiteral("UCase( aString )"),
       QStringLiteral("Returns aString in all uppercase letters")},
      {QStringLiteral("CamelCase"), s, QStringLiteral("s"), false, Method<&T::FuncCamelCase>,
       QStringLiteral("CamelCase( aString )"), QStringLiteral("Returns a PascalCase version of aString")},
      {QStringLiteral("Qts"), s, QString(), false, Method<&T::FuncQts>, QStringLiteral("qts"),
       QStringLiteral("Returns a double quote character")},
      {QStringLiteral("Chr"), s, QStringLiteral("n"), false, Method<&T::FuncChr>, QStringLiteral("CHR( aNumber )"),
       QStringLiteral("Returns the corresponding ASCII character")},
      {QStringLiteral("Ord"), n, QStringLiteral("s"), false, Method<&T::FuncOrd>,
       QStringLiteral("ORD( aSingleCharacter )"),
       QStringLiteral("Returns the corresponding ASCII number")},
      {QStringLiteral("CrLf"), s, QString(), false, Method<&T::FuncCrLf>, QStringLiteral("crlf"),
       QStringLiteral("Returns a carriage return / line feed sequence")},
      {QStringLiteral("lcOR"), s, QString(), false, Method<&T::FuncLcOR>, QStringLiteral("lcOR"),
       QStringLiteral("Returns the .OR. character sequence")},
      {QStringLiteral("Format"), s, QStringLiteral("s+"), false, Method<&T::FuncFormat>,
       QStringLiteral("Format( aFormatString )[, s, s, ...]"),
       QStringLiteral("Returns the the result of inserting parameters in place of \"%s\" in the specified string")},
      {QStringLiteral("URLParamEncode"), s, QStringLiteral("s"), false, Method<&T::FuncURLParamEncode>,
       QStringLiteral("URLParamEncode( aString )"), QStringLiteral("Returns aString encoded for use in a URL parameter")},
      {QStringLiteral("URLPathEncode"), s, QStringLiteral("s"), false, Method<&T::FuncURLPathEncode>,
       QStringLiteral("URLPathEncode( aString )"), QStringLiteral("Returns aString encoded for use in a URL path")},
  }};
  for (const Def& def : strings) RegisterDef(aToList, kString, def);

  const QString strip = QStringLiteral(
      "If the last token in aString matches any of the values in aListOfValues, it will be stripped, otherwise the "
      "entire string will be returned as sent.");
  const std::array<Def, 8> parsing = {{
      {QStringLiteral("LastTokenStripMatching"), s, QStringLiteral("ss"), false, Method<&T::FuncLastTokenStripMatching>,
       QStringLiteral("LastTokenStripMatching( aString, aListOfValues )"), strip},
      {QStringLiteral("LastTokenIfMatches"), s, QStringLiteral("ss"), false, Method<&T::FuncLastTokenIfMatches>,
       QStringLiteral("LastTokenIfMatches( aString, aListOfValues )"),
       QStringLiteral("If the last token in aString matches any of the values in aListOfValues, it will be returned, "
                      "otherwise a blank will be returned.")},
      {QStringLiteral("AnyTokenStripMatching"), s, QStringLiteral("ss"), false, Method<&T::FuncAnyTokenStripMatching>,
       QStringLiteral("AnyTokenStripMatching( aString, aListOfValues )"),
       QStringLiteral("If any token in aString matches any of the values in aListOfValues, it will be stripped, "
                      "otherwise the entire string will be returned as sent.")},
      {QStringLiteral("AnyTokenIfMatches"), s, QStringLiteral("ss"), false, Method<&T::FuncAnyTokenIfMatches>,
       QStringLiteral("AnyTokenIfMatches( aString, aListOfValues )"),
       QStringLiteral("If any token in aString matches any of the values in aListOfValues, it will be returned, "
                      "otherwise a blank will be returned.")},
      {QStringLiteral("Replace"), s, QStringLiteral("sss"), false, Method<&T::FuncReplace>,
       QStringLiteral("Replace( aString, aFromString, aToString )"),
       QStringLiteral("Returns aString after replacing all instances of aFromString with aToString")},
      {QStringLiteral("StandardizeSuffix"), s, QStringLiteral("sss"), false, Method<&T::FuncStandardizeSuffix>,
       QStringLiteral("StandardizeSuffix( aString, aBadSuffixList, aGoodSuffixList )"),
       QStringLiteral("Returns aString after replacing all bad suffixs with good ones"), Method<&T::CheckSuffixLists>},
      {QStringLiteral("StandardizePrefix"), s, QStringLiteral("sss"), false, Method<&T::FuncStandardizePrefix>,
       QStringLiteral("StandardizePrefix( aString, aBadPrefixList, aGoodPrefixList )"),
       QStringLiteral("Returns aString after replacing all bad prefixes with good ones"), Method<&T::CheckPrefixLists>},
      {QStringLiteral("ParseLocation"), s, QStringLiteral("ss+"), false, Method<&T::FuncParseLocation>,
       QStringLiteral("ParseLocation( LocationName, ReturnType, Default)"),
       QStringLiteral("Returns a portion of the location string, depending on the ReturnType specified. "
                      "(PlPrimaryStreet, PlCrossStreet, PlDistanceInFeet, PlDirection, PlAddress, PlDebug)")},
  }};
  for (const Def& def : parsing) RegisterDef(aToList, kParsing, def);

  // The selectors of ParseLocation: each constant's value is its own name.
  for (const char* name : {"PlPrimaryStreet", "PlCrossStreet", "PlDistanceInFeet", "PlDirection", "PlAddress",
                           "PlDebug"}) {
    const QString selector = QString::fromLatin1(name);
    // Each constant is added straight to the list rather than through RegisterDef, and is bound to
    // this group's Environment().
    aToList->AddFunction(selector, kParsing, std::make_unique<TqvExprConst>(selector, selector, Environment()));
  }

  AddLegacyFunctions(aToList);

  RegisterDef(aToList, kString,
              Def{QStringLiteral("IntersectionMatch"), b, QStringLiteral("ssss"), false,
                  Method<&T::FuncIntersectionMatch>,
                  QStringLiteral("IntersectionMatch( DataPrimaryStreet, DataCrossStreet, CheckPrimaryStreet, "
                                 "CheckCrossStreet"),
                  QStringLiteral("After applying aliases, returns SetMatch( DataPrimaryStreet, DataCrossStreet, "
                                 "CheckPrimaryStreet, CheckCrossStreet )")});
}

// Argument null flags are ignored, and the result is never null.
void TqvExprFuncs_String::FuncConcat(TqvExprFunctionCall* aCall) {
  QString result;
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) result += Text(aCall, i);
  SetText(aCall, result);
}

void TqvExprFuncs_String::FuncCopy(TqvExprFunctionCall* aCall) {
  bool startNull = false;
  bool countNull = false;
  const QString text = Text(aCall, 1);
  const int start = Arg(aCall, 2)->GetExprinteger(startNull);
  const int count = Arg(aCall, 3)->GetExprinteger(countNull);
  // Checks run in this order: a non-null start below 1, a null start, a non-null count below 1,
  // then a null count. So Copy("abc", 0, null) reports the StartPos error.
  if (!startNull && start <= 0) return void(aCall->SetError(true, QStringLiteral("Copy() StartPos must be 1 or greater")));
  if (startNull) return void(aCall->SetError(true, QStringLiteral("Copy param 2 is null")));
  if (!countNull && count <= 0) {
    return void(aCall->SetError(true, QStringLiteral("Copy() aCount must be greater than zero")));
  }
  if (countNull) return void(aCall->SetError(true, QStringLiteral("Copy param 3 is null")));
  // StartPos is 1-based: Copy("abcdef", 2, 3) gives "bcd". QString::mid cuts at the end, so
  // Copy("abc", 5, 2) gives empty text.
  SetText(aCall, text.mid(start - 1, count));
}

// Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as 2.
void TqvExprFuncs_String::FuncLength(TqvExprFunctionCall* aCall) { SetNumber(aCall, Text(aCall, 1).size()); }

void TqvExprFuncs_String::FuncMaxStr(TqvExprFunctionCall* aCall) {
  const QString a = Text(aCall, 1);
  const QString b = Text(aCall, 2);
  // On a tie, where StrCompare returns 0, the second argument is returned; FuncMinStr does the
  // same.
  SetText(aCall, StrCompare(a, b) > 0 ? a : b);
}

void TqvExprFuncs_String::FuncMinStr(TqvExprFunctionCall* aCall) {
  const QString a = Text(aCall, 1);
  const QString b = Text(aCall, 2);
  SetText(aCall, StrCompare(a, b) < 0 ? a : b);
}

void TqvExprFuncs_String::FuncPos(TqvExprFunctionCall* aCall) {
  const QString sub = Text(aCall, 1).toLower();
  const QString text = Text(aCall, 2).toLower();
  // Matching is case-insensitive because both texts are lowercased. The 1-based index is indexOf +
  // 1, so a miss (-1) gives 0. Pos("B", "abc") gives 2, and an empty substring gives 0 instead of
  // indexOf's match at 0.
  SetNumber(aCall, sub.isEmpty() ? 0 : static_cast<double>(text.indexOf(sub) + 1));
}

void TqvExprFuncs_String::FuncSpace(TqvExprFunctionCall* aCall) {
  QString result;
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) {
    bool isNull = false;
    const QString text = Arg(aCall, i)->GetExprString(isNull);
    // Null arguments are skipped, not turned into blanks. Each kept one is preceded by a space, so
    // Space("a", null, "b") gives " a b" with a leading space.
    if (!isNull) result += QLatin1Char(' ') + text;
  }
  SetText(aCall, result);
}

void TqvExprFuncs_String::FuncAsString(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = Arg(aCall, 1)->GetExprDouble(isNull);
  // A null number gives a null text result without an error.
  if (isNull) return SetText(aCall, QString(), true);
  if (aCall->ParameterCountIgnore0() == 2) {
    bool precisionNull = false;
    const int precision = Arg(aCall, 2)->GetExprinteger(precisionNull);
    if (precisionNull) return void(aCall->SetError(true, QStringLiteral("ExprString: Precision returned Null")));
    // The pattern is built from the precision, so precision 2 makes "%.2f". Only exactly two
    // parameters use it; one, or more than two, fall through to "%f".
    return SetText(aCall, Format(QStringLiteral("%.") + QString::number(precision) + QLatin1Char('f'), {value}));
  }
  SetText(aCall, Format(QStringLiteral("%f"), {value}));
}

void TqvExprFuncs_String::FuncAsStringF(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = Arg(aCall, 1)->GetExprDouble(isNull);
  if (isNull) return SetText(aCall, QString(), true);
  // The second argument is the Format pattern and the number is its only argument; the pattern's
  // null flag is not checked.
  SetText(aCall, Format(Text(aCall, 2), {value}));
}

void TqvExprFuncs_String::FuncAsStringIntF(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double value = Arg(aCall, 1)->GetExprDouble(isNull);
  if (isNull) return SetText(aCall, QString(), true);
  // Round runs before formatting, so the pattern receives a whole long long rather than a double.
  const long long whole = Round(value);
  SetText(aCall, Format(Text(aCall, 2), {whole}));
}

void TqvExprFuncs_String::FuncBoolAsString(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool value = Arg(aCall, 1)->GetExprBoolean(isNull);
  // The null flag passes through, so a null boolean gives a null result that still holds
  // BoolToStr's text for the value read.
  SetText(aCall, BoolToStr(value, false), isNull);
}

// A null text (a blank entry field's RawText) converts to null without an
// error, as AsDate does: an error would outlive the null result and make
// the blank field's value unusable.
void TqvExprFuncs_String::FuncStringAsBool(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = Arg(aCall, 1)->GetExprString(isNull);
  if (isNull) return aCall->SetExprValue(false, true, TqvExprType::Bool);
  aCall->SetExprValue(StrToBool(text), false, TqvExprType::Bool);
}

void TqvExprFuncs_String::FuncStringAsBoolDef(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const bool fallback = Arg(aCall, 2)->GetExprBoolean(isNull);
  // The default's null flag is not checked, and the result is always non-null.
  aCall->SetExprValue(StrToBoolDef(Text(aCall, 1), fallback), false, TqvExprType::Bool);
}

void TqvExprFuncs_String::FuncAsNumber(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = Arg(aCall, 1)->GetExprString(isNull);
  // A null text gives a null number (0 flagged null) without calling StrToFloat.
  if (isNull) return SetNumber(aCall, 0, true);
  SetNumber(aCall, StrToFloat(text));
}

void TqvExprFuncs_String::FuncAsNumberDef(TqvExprFunctionCall* aCall) {
  double value = 0.0;
  // A text that parses gives its value; otherwise the second argument is used, and its null flag
  // is not passed on.
  if (TryStrToFloat(Text(aCall, 1), value)) return SetNumber(aCall, value);
  bool isNull = false;
  SetNumber(aCall, Arg(aCall, 2)->GetExprinteger(isNull));
}

void TqvExprFuncs_String::FuncCSV(TqvExprFunctionCall* aCall) {
  TqvCSVStringList line;
  // Each argument becomes one field of a TqvCSVStringList, and CSVText renders the line, so any
  // field quoting follows that class.
  for (int i = 1; i <= aCall->ParameterCountIgnore0(); ++i) line.Add(Text(aCall, i));
  SetText(aCall, line.CSVText());
}

void TqvExprFuncs_String::FuncToken(TqvExprFunctionCall* aCall) {
  bool delimiterNull = false;
  bool indexNull = false;
  const QString text = Text(aCall, 1);
  const QString delimiter = Arg(aCall, 2)->GetExprString(delimiterNull);
  const int index = Arg(aCall, 3)->GetExprinteger(indexNull);
  // The length check comes before the null check, so a two-character delimiter is reported even
  // when the index is null. An empty delimiter passes, and left(1) then passes empty text on.
  if (delimiter.size() > 1) {
    return void(aCall->SetError(true, QStringLiteral("Token() delimiter may only be one character")));
  }
  if (delimiterNull || indexNull) return void(aCall->SetError(true, QStringLiteral("token requires 3 parameters")));
  // The index goes to SafeGetnParameter unchanged, with a double-quote character as the last
  // argument.
  SetText(aCall, SafeGetnParameter(text, delimiter.left(1), index, QLatin1Char('"')));
}

void TqvExprFuncs_String::FuncTokenCount(TqvExprFunctionCall* aCall) {
  const QString text = Text(aCall, 1);
  // The delimiter is optional: a missing or empty one means a single space.
  QString delimiter = aCall->ParameterCountIgnore0() >= 2 ? Text(aCall, 2) : QString();
  if (delimiter.isEmpty()) delimiter = QStringLiteral(" ");
  // Text that is empty or only whitespace has 0 tokens, not 1.
  if (text.trimmed().isEmpty()) return SetNumber(aCall, 0);
  // Every occurrence removed takes the delimiter's whole length away.
  const qsizetype removed = text.size() - ReplaceInString(text, delimiter, QString()).size();
  // For example, "a::b::c" with "::" loses 4 units, and 4 / 2 + 1 = 3. Adjacent delimiters still
  // count, so "a,,b" with "," gives 3.
  SetNumber(aCall, static_cast<double>(removed / delimiter.size() + 1));
}

void TqvExprFuncs_String::FuncTrim(TqvExprFunctionCall* aCall) { SetText(aCall, TrimControls(Text(aCall, 1))); }

void TqvExprFuncs_String::FuncPadL(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int width = Arg(aCall, 2)->GetExprinteger(isNull);
  // The width's null flag is not checked, and only the first character of argument 3 is used as
  // padding.
  SetText(aCall, PadLeft(Text(aCall, 1), width, PadChar(Text(aCall, 3))));
}

void TqvExprFuncs_String::FuncPadR(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int width = Arg(aCall, 2)->GetExprinteger(isNull);
  SetText(aCall, PadRight(Text(aCall, 1), width, PadChar(Text(aCall, 3))));
}

void TqvExprFuncs_String::FuncUCase(TqvExprFunctionCall* aCall) {
  QString text = Text(aCall, 1);
  for (QChar& c : text) {
    // Only ASCII a to z are raised, by subtracting 0x20; other letters stay as they are, so
    // UCase("ab-é") gives "AB-é".
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 0x20);
  }
  SetText(aCall, text);
}

void TqvExprFuncs_String::FuncCamelCase(TqvExprFunctionCall* aCall) { SetText(aCall, ToCamelCase(Text(aCall, 1))); }

void TqvExprFuncs_String::FuncQts(TqvExprFunctionCall* aCall) { SetText(aCall, QStringLiteral("\"")); }

void TqvExprFuncs_String::FuncChr(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const int code = Arg(aCall, 1)->GetExprinteger(isNull);
  // Only the low 16 bits of the code are kept, so 65 and 65601 both give "A". A null argument
  // still builds a character but flags the result null.
  SetText(aCall, QString(QChar(static_cast<char16_t>(code & 0xFFFF))), isNull);
}

void TqvExprFuncs_String::FuncOrd(TqvExprFunctionCall* aCall) {
  const QString text = Text(aCall, 1);
  // Reads the first UTF-16 unit only: Ord("AB") is 65, and an empty text gives 0.
  SetNumber(aCall, text.isEmpty() ? 0 : text.at(0).unicode());
}

void TqvExprFuncs_String::FuncCrLf(TqvExprFunctionCall* aCall) { SetText(aCall, QStringLiteral("\r\n")); }

void TqvExprFuncs_String::FuncLcOR(TqvExprFunctionCall* aCall) { SetText(aCall, QStringLiteral(".OR.")); }

void TqvExprFuncs_String::FuncFormat(TqvExprFunctionCall* aCall) {
  const QString format = Text(aCall, 1);
  std::vector<QString> a;
  // Arguments from 2 on are collected as texts. With none, the pattern is returned as it is,
  // without going through Format.
  for (int i = 2; i <= aCall->ParameterCountIgnore0(); ++i) a.push_back(Text(aCall, i));
  // The run-time Format takes a fixed list: up to six texts are passed on,
  // more give the empty text.
  QString result;
  switch (a.size()) {
    case 0: result = format; break;
    case 1: result = Format(format, {a[0]}); break;
    case 2: result = Format(format, {a[0], a[1]}); break;
    case 3: result = Format(format, {a[0], a[1], a[2]}); break;
    case 4: result = Format(format, {a[0], a[1], a[2], a[3]}); break;
    case 5: result = Format(format, {a[0], a[1], a[2], a[3], a[4]}); break;
    case 6: result = Format(format, {a[0], a[1], a[2], a[3], a[4], a[5]}); break;
    default: break;
  }
  SetText(aCall, result);
}

void TqvExprFuncs_String::FuncURLParamEncode(TqvExprFunctionCall* aCall) {
  // The two URL functions differ only in the flag passed to UrlEncode: true here, false in
  // FuncURLPathEncode.
  SetText(aCall, UrlEncode(Text(aCall, 1), true));
}

void TqvExprFuncs_String::FuncURLPathEncode(TqvExprFunctionCall* aCall) {
  SetText(aCall, UrlEncode(Text(aCall, 1), false));
}
