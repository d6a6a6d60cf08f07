#pragma once

#include <expr/qvExprFuncGroup.h>

// The string and location-parsing functions, categories "UTILITY.STRING" and
// "UTILITY.PARSING". Only Space takes null arguments itself; for every other
// function a null argument makes the result null.
class TqvExprFuncs_String : public TqvExprFuncGroup {
public:
  using TqvExprFuncGroup::TqvExprFuncGroup;

  QString ClassName() const override { return QStringLiteral("TqvExprFuncs_String"); }

  void AddFunctions(TqvExprFunctionList* aToList, TStringList* aWarnings) override;

private:
  // Text functions (qvExprFuncs_String.cpp).
  void FuncConcat(TqvExprFunctionCall* aCall);
  void FuncCopy(TqvExprFunctionCall* aCall);
  void FuncLength(TqvExprFunctionCall* aCall);
  void FuncMaxStr(TqvExprFunctionCall* aCall);
  void FuncMinStr(TqvExprFunctionCall* aCall);
  void FuncPos(TqvExprFunctionCall* aCall);
  void FuncSpace(TqvExprFunctionCall* aCall);
  void FuncAsString(TqvExprFunctionCall* aCall);
  void FuncAsStringF(TqvExprFunctionCall* aCall);
  void FuncAsStringIntF(TqvExprFunctionCall* aCall);
  void FuncBoolAsString(TqvExprFunctionCall* aCall);
  void FuncStringAsBool(TqvExprFunctionCall* aCall);
  void FuncStringAsBoolDef(TqvExprFunctionCall* aCall);
  void FuncAsNumber(TqvExprFunctionCall* aCall);
  void FuncAsNumberDef(TqvExprFunctionCall* aCall);
  void FuncCSV(TqvExprFunctionCall* aCall);
  void FuncToken(TqvExprFunctionCall* aCall);
  void FuncTokenCount(TqvExprFunctionCall* aCall);
  void FuncTrim(TqvExprFunctionCall* aCall);
  void FuncPadL(TqvExprFunctionCall* aCall);
  void FuncPadR(TqvExprFunctionCall* aCall);
  void FuncUCase(TqvExprFunctionCall* aCall);
  void FuncCamelCase(TqvExprFunctionCall* aCall);
  void FuncQts(TqvExprFunctionCall* aCall);
  void FuncChr(TqvExprFunctionCall* aCall);
  void FuncOrd(TqvExprFunctionCall* aCall);
  void FuncCrLf(TqvExprFunctionCall* aCall);
  void FuncLcOR(TqvExprFunctionCall* aCall);
  void FuncFormat(TqvExprFunctionCall* aCall);
  void FuncURLParamEncode(TqvExprFunctionCall* aCall);
  void FuncURLPathEncode(TqvExprFunctionCall* aCall);

  // Location parsing (qvExprFuncs_StringParsing.cpp).
  void FuncLastTokenStripMatching(TqvExprFunctionCall* aCall);
  void FuncLastTokenIfMatches(TqvExprFunctionCall* aCall);
  void FuncAnyTokenStripMatching(TqvExprFunctionCall* aCall);
  void FuncAnyTokenIfMatches(TqvExprFunctionCall* aCall);
  void FuncReplace(TqvExprFunctionCall* aCall);
  void FuncStandardizeSuffix(TqvExprFunctionCall* aCall);
  void FuncStandardizePrefix(TqvExprFunctionCall* aCall);
  void CheckSuffixLists(TqvExprFunctionCall* aCall);
  void CheckPrefixLists(TqvExprFunctionCall* aCall);
  void FuncParseLocation(TqvExprFunctionCall* aCall);
  void FuncIntersectionMatch(TqvExprFunctionCall* aCall);

  // The legacy conversions FI_9001 to FI_9018 (qvExprFuncs_StringLegacy.cpp):
  // registration and one dispatcher over the function number.
  void AddLegacyFunctions(TqvExprFunctionList* aToList);
  void FancyImport(TqvExprFunctionCall* aCall, int aNumber);
};

// The parts ParseLocation finds in a free-text crash location.
struct TqvParsedLocation {
  enum class TForm { None, Distance, Block, Intersection };
  TForm Form = TForm::None;
  QString PrimaryStreet;
  QString CrossStreet;
  QString DistanceInFeet;  // the platform's float text of the feet
  QString Direction;
  QString Address;
};

// Tries the distance form ("150 FT N OF MAIN ST", "AT MAIN ST"), then the
// block form ("1200 BLOCK OF MAIN ST"), then the intersection form ("MAIN ST
// & OAK AVE") on the trimmed text.
TqvParsedLocation ParseLocationText(const QString& aLocation);
// The answer of ParseLocation for a selector; aDefault where the form has no
// such part.
QString ParsedLocationPart(const QString& aLocation, const TqvParsedLocation& aParsed,
                           const QString& aReturnType, const QString& aDefault);
