// The location-parsing functions of the string group: token tests against
// word lists, prefix and suffix standardisation, ParseLocation and
// IntersectionMatch.
#include "qvExprFuncs_String.h"

#include <foundation/qvCSVStringList.h>
#include <foundation/qvStrings.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FloatVal.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/StringList.h>

#include <optional>

namespace {

QString Text(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return aCall->getParameter(aIndex)->GetExprString(isNull);
}

void SetText(TqvExprFunctionCall* aCall, const QString& aText) {
  aCall->SetExprValue(aText, false, TqvExprType::Str);
}

// A word list of the token functions: commas or blanks separate items,
// double quotation marks group one.
QStringList TokenList(const QString& aText) {
  // Used by the four token functions, while the standardisation functions use CSVList, where
  // blanks stay inside items.
  return SplitDelimitedText(aText, QLatin1Char(','), QLatin1Char('"'), TDelimitedSplit::BlanksSeparate);
}

// A word list of the standardisation functions: commas only, blanks kept.
QStringList CSVList(const QString& aText) {
  TqvCSVStringList list;
  list.SetCSVText(aText);
  QStringList items;
  for (int i = 0; i < list.Count(); ++i) items.append(list.Strings(i));
  return items;
}

// The text after the last blank; none when there is no blank or the text
// ends with one.
std::optional<QString> LastToken(const QString& aText) {
  // "MAIN ST" gives "ST"; "MAIN" and "MAIN " give none, so a one-word text never matches a list.
  const qsizetype blank = aText.lastIndexOf(QLatin1Char(' '));
  if (blank < 0 || blank == aText.size() - 1) return std::nullopt;
  return aText.mid(blank + 1);
}

// The first item equal to aItem ignoring case, or -1.
qsizetype IndexIgnoringCase(const QStringList& aList, const QString& aItem) {
  for (qsizetype i = 0; i < aList.size(); ++i) {
    if (aList.at(i).compare(aItem, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// The first item (in list order) standing as a whole blank-separated word in
// aText, and where its leading blank stands in " " + aText + " ".
struct WordMatch {
  QString Item;
  qsizetype Position = -1;
};

// Items are tried in list order, not text order: list "ST,MAIN" on " MAIN ST " finds "ST".
// Matching is case-sensitive, and the blanks on both sides keep "ST" from matching inside
// "STREET".
std::optional<WordMatch> FirstWordOfList(const QString& aPadded, const QStringList& aList) {
  for (const QString& item : aList) {
    const qsizetype at = aPadded.indexOf(QLatin1Char(' ') + item + QLatin1Char(' '));
    if (at >= 0) return WordMatch{item, at};
  }
  return std::nullopt;
}

QString DropOuterBlanks(QString aText) {
  // Removes at most one blank at each end, the padding that the token functions add.
  if (aText.startsWith(QLatin1Char(' '))) aText.remove(0, 1);
  if (aText.endsWith(QLatin1Char(' '))) aText.chop(1);
  return aText;
}

void CheckListsLength(TqvExprFunctionCall* aCall, const QString& aMessage) {
  // Compares item counts only, parsing both lists in the same way as the standardisation functions
  // do.
  if (CSVList(Text(aCall, 2)).size() != CSVList(Text(aCall, 3)).size()) aCall->SetError(true, aMessage);
}

const QString kSuffixMismatch = QStringLiteral("Both suffix lists must have the same number if values");
const QString kPrefixMismatch = QStringLiteral("Both prefix lists must have the same number if values");

// --- ParseLocation's word tables ---

// The unit code of a word ("MI", "FT", "MT", "KM") and its feet.
std::optional<double> UnitFeet(const QString& aWord) {
  // A word is first mapped to its unit code, case ignored, and then to the factor the distance is
  // multiplied by: "MI" 5280, "KM" 1000, "FT" and "MT" 1. A word already equal to a code maps to
  // itself; any other word gives none.
  static const struct {
    const char* word;
    const char* unit;
  } kUnits[] = {{"MILES", "MI"}, {"MILE", "MI"}, {"MI.", "MI"},   {"M", "MI"},  {"M.", "MI"},
                {"FEET", "FT"},  {"FT.", "FT"},  {"F.", "FT"},    {"F", "FT"},  {"'", "FT"},
                {"METERS", "MT"}, {"KILOMETERS", "KM"}, {"KILOMETER", "KM"}, {"KM.", "KM"},
                {"K.", "KM"},    {"K", "KM"}};
  QString unit = aWord.toUpper();
  for (const auto& u : kUnits) {
    if (unit == QLatin1String(u.word)) {
      unit = QLatin1String(u.unit);
      break;
    }
  }
  if (unit == QLatin1String("MI")) return 5280.0;
  if (unit == QLatin1String("KM")) return 1000.0;
  if (unit == QLatin1String("FT") || unit == QLatin1String("MT")) return 1.0;
  return std::nullopt;
}

std::optional<QString> DirectionOf(const QString& aWord) {
  static const struct {
    const char* word;
    const char* direction;
  } kDirections[] = {{"N", "North"},          {"S", "South"},          {"E", "East"},
                     {"W", "West"},           {"NW", "NorthWest"},     {"N-W", "NorthWest"},
                     {"NORTH-WEST", "NorthWest"}, {"SW", "SouthWest"}, {"S-W", "SouthWest"},
                     {"SOUTH-WEST", "SouthWest"}, {"NE", "NorthEast"}, {"N-E", "NorthEast"},
                     {"NORTH-EAST", "NorthEast"}, {"SE", "SouthEast"}, {"S-E", "SouthEast"},
                     {"SOUTH-EAST", "SouthEast"}};
  // Abbreviations map to the mixed-case names; a full name written out is returned in upper case
  // instead, so "northwest" gives "NORTHWEST" while "NW" gives "NorthWest".
  const QString upper = aWord.toUpper();
  for (const auto& d : kDirections) {
    if (upper == QLatin1String(d.word)) return QString::fromLatin1(d.direction);
  }
  for (const char* name : {"North", "South", "East", "West", "NorthEast", "NorthWest", "SouthEast", "SouthWest"}) {
    if (aWord.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return upper;
  }
  return std::nullopt;
}

bool ParseDistanceForm(const QString& aLocation, TqvParsedLocation& aParsed) {
  QString rest = aLocation;
  QString word;
  ExtractFirstWord(rest, word);
  // "AT MAIN ST" succeeds at once with only the cross street set.
  if (word.toUpper() == QLatin1String("AT")) {
    aParsed.CrossStreet = rest;
    return true;
  }
  qsizetype split = 0;
  // Splits the leading digits and dots from the rest of the word.
  while (split < word.size() &&
         ((word.at(split) >= QLatin1Char('0') && word.at(split) <= QLatin1Char('9')) || word.at(split) == QLatin1Char('.'))) {
    ++split;
  }
  QString number = word.left(split);
  const QString unitPart = word.mid(split);
  // "150FT": the unit written against the number is read as the next word.
  if (!number.isEmpty() && !unitPart.isEmpty()) rest = unitPart + QLatin1Char(' ') + rest;
  // ".5" becomes "0.5" before Val reads it; ".5 MI N OF X" then gives 2640 feet.
  if (number.startsWith(QLatin1Char('.'))) number.prepend(QLatin1Char('0'));
  double value = 0.0;
  // Number, unit, direction and "OF" must follow in this order; the first word that does not fit
  // fails the form, and the fields are set only after all four have matched.
  if (!Val(number, value)) return false;
  ExtractFirstWord(rest, word);
  const std::optional<double> feet = UnitFeet(word);
  if (!feet) return false;
  ExtractFirstWord(rest, word);
  const std::optional<QString> direction = DirectionOf(word);
  if (!direction) return false;
  ExtractFirstWord(rest, word);
  if (word.toUpper() != QLatin1String("OF")) return false;
  aParsed.DistanceInFeet = FloatToStr(value * *feet);
  aParsed.Direction = *direction;
  aParsed.CrossStreet = rest;
  return true;
}

bool ParseBlockForm(const QString& aLocation, TqvParsedLocation& aParsed) {
  QString rest = aLocation;
  QString word;
  ExtractFirstWord(rest, word);
  bool isInteger = false;
  // The whole first word must be an integer, so "12A MAIN ST" fails here.
  const int number = word.toInt(&isInteger);
  if (!isInteger) return false;
  // Each lead is tested against what the earlier ones left: "1200 BLOCK OF MAIN ST" loses "BLOCK
  // OF ", giving address "1200" and street "MAIN ST".
  for (const char* lead : {"BLOCK OF ", "BLOCK ", "BLCK ", "BLK "}) {
    if (rest.startsWith(QLatin1String(lead))) rest.remove(0, static_cast<qsizetype>(qstrlen(lead)));
  }
  aParsed.Address = QString::number(number);
  aParsed.PrimaryStreet = rest;
  return true;
}

bool ParseIntersectionForm(const QString& aLocation, TqvParsedLocation& aParsed) {
  bool found = false;
  // Every separator present is applied in turn: the last one of the list
  // that occurs decides.
  for (const char* separator : {" & ", " / ", " AND ", " AT ", " @ "}) {
    const QLatin1String sep(separator);
    const qsizetype at = aLocation.indexOf(sep, 0, Qt::CaseInsensitive);
    if (at < 0) continue;
    // "A & B AT C" is first split at " & " and then again at " AT ", ending with primary "A & B"
    // and cross "C".
    aParsed.PrimaryStreet = aLocation.left(at).trimmed();
    aParsed.CrossStreet = aLocation.mid(at + sep.size()).trimmed();
    found = true;
  }
  return found;
}

}  // namespace

TqvParsedLocation ParseLocationText(const QString& aLocation) {
  const QString location = aLocation.trimmed();
  TqvParsedLocation parsed;
  // Order decides: "150 FT N OF MAIN ST" would also pass the block test, but the distance form is
  // tried first; "1200 BLOCK OF MAIN ST" fails the distance form at "BLOCK" as a unit.
  if (ParseDistanceForm(location, parsed)) {
    parsed.Form = TqvParsedLocation::TForm::Distance;
  } else if (parsed = {}; ParseBlockForm(location, parsed)) {
    parsed.Form = TqvParsedLocation::TForm::Block;
  } else if (parsed = {}; ParseIntersectionForm(location, parsed)) {
    parsed.Form = TqvParsedLocation::TForm::Intersection;
  } else {
    parsed = {};
  }
  return parsed;
}

// Selectors are compared exactly, case included. A part the parsed form lacks gives aDefault, and
// an unknown selector returns an error text as the value rather than setting an error.
QString ParsedLocationPart(const QString& aLocation, const TqvParsedLocation& aParsed, const QString& aReturnType,
                           const QString& aDefault) {
  using F = TqvParsedLocation::TForm;
  const F form = aParsed.Form;
  if (aReturnType == QLatin1String("PlPrimaryStreet")) {
    return form == F::Block || form == F::Intersection ? aParsed.PrimaryStreet : aDefault;
  }
  if (aReturnType == QLatin1String("PlCrossStreet")) {
    return form == F::Intersection || form == F::Distance ? aParsed.CrossStreet : aDefault;
  }
  if (aReturnType == QLatin1String("PlDistanceInFeet")) return form == F::Distance ? aParsed.DistanceInFeet : aDefault;
  if (aReturnType == QLatin1String("PlDirection")) return form == F::Distance ? aParsed.Direction : aDefault;
  if (aReturnType == QLatin1String("PlAddress")) return form == F::Block ? aParsed.Address : aDefault;
  if (aReturnType == QLatin1String("PlDebug")) {
    switch (form) {
      case F::Distance:
        return Format(QStringLiteral("(CrossStreet:%s) (DistanceInFeet:%s) (Direction:%s)"),
                      {aParsed.CrossStreet, aParsed.DistanceInFeet, aParsed.Direction});
      case F::Block:
        return Format(QStringLiteral("(CrossStreet:%s) (Address:%s)"), {aParsed.CrossStreet, aParsed.Address});
      case F::Intersection:
        return Format(QStringLiteral("(PrimaryStreet:%s) (CrossStreet:%s)"),
                      {aParsed.PrimaryStreet, aParsed.CrossStreet});
      case F::None:
        break;
    }
    // Reached when no form matched, with the trimmed input quoted.
    return QStringLiteral("Failed to ParseLocation( \"") + aLocation.trimmed() + QStringLiteral("\" )");
  }
  return QStringLiteral("Invalid result type specified in parameter 2: (") + aReturnType + QLatin1Char(')');
}

void TqvExprFuncs_String::FuncLastTokenStripMatching(TqvExprFunctionCall* aCall) {
  const QString text = Text(aCall, 1);
  const std::optional<QString> last = LastToken(text);
  if (last && IndexIgnoringCase(TokenList(Text(aCall, 2)), *last) >= 0) {
    // "MAIN ST APT" with list "apt,unit" matches ignoring case and keeps "MAIN ST", dropping the
    // token and the blank before it.
    return SetText(aCall, text.left(text.size() - last->size() - 1));
  }
  SetText(aCall, text);
}

void TqvExprFuncs_String::FuncLastTokenIfMatches(TqvExprFunctionCall* aCall) {
  const std::optional<QString> last = LastToken(Text(aCall, 1));
  const QStringList list = TokenList(Text(aCall, 2));
  const qsizetype at = last ? IndexIgnoringCase(list, *last) : -1;
  // Returns the list's own spelling of the match, not the text's.
  SetText(aCall, at >= 0 ? list.at(at) : QString());
}

void TqvExprFuncs_String::FuncAnyTokenStripMatching(TqvExprFunctionCall* aCall) {
  const QString text = Text(aCall, 1);
  // Padding lets a word at either end be matched with a blank on both sides.
  QString padded = QLatin1Char(' ') + text + QLatin1Char(' ');
  const std::optional<WordMatch> match = FirstWordOfList(padded, TokenList(Text(aCall, 2)));
  if (!match) return SetText(aCall, text);
  // " MAIN APT ST " with "APT" at 5 loses " APT", giving "MAIN ST" once the outer blanks go; at
  // the start, the removal begins after the pad blank and takes the item with its trailing blank.
  padded.remove(match->Position == 0 ? 1 : match->Position, match->Item.size() + 1);
  SetText(aCall, DropOuterBlanks(padded));
}

void TqvExprFuncs_String::FuncAnyTokenIfMatches(TqvExprFunctionCall* aCall) {
  // Both sides are lowered, so this match ignores case and returns the item in lower case, unlike
  // FuncAnyTokenStripMatching.
  const QString padded = QLatin1Char(' ') + Text(aCall, 1).toLower() + QLatin1Char(' ');
  const std::optional<WordMatch> match = FirstWordOfList(padded, TokenList(Text(aCall, 2).toLower()));
  SetText(aCall, match ? match->Item : QString());
}

void TqvExprFuncs_String::FuncReplace(TqvExprFunctionCall* aCall) {
  SetText(aCall, ReplaceInString(Text(aCall, 1), Text(aCall, 2), Text(aCall, 3)));
}

void TqvExprFuncs_String::CheckSuffixLists(TqvExprFunctionCall* aCall) { CheckListsLength(aCall, kSuffixMismatch); }

void TqvExprFuncs_String::CheckPrefixLists(TqvExprFunctionCall* aCall) { CheckListsLength(aCall, kPrefixMismatch); }

void TqvExprFuncs_String::FuncStandardizeSuffix(TqvExprFunctionCall* aCall) {
  QString text = Text(aCall, 1);
  const QStringList bad = CSVList(Text(aCall, 2));
  const QStringList good = CSVList(Text(aCall, 3));
  // The lists may come from values that changed since validation.
  if (bad.size() != good.size()) return void(aCall->SetError(true, kSuffixMismatch));
  // Pairs apply in order, each to the text the earlier ones left. "MAIN STREET" with "STREET" to
  // "ST" gives "MAIN ST"; a blank must precede the suffix, so "MAINSTREET" is unchanged.
  for (qsizetype i = 0; i < bad.size(); ++i) {
    const QString suffix = QLatin1Char(' ') + bad.at(i);
    if (text.size() >= suffix.size() && text.right(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0) {
      text = text.left(text.size() - bad.at(i).size()) + good.at(i);
    }
  }
  SetText(aCall, text);
}

void TqvExprFuncs_String::FuncStandardizePrefix(TqvExprFunctionCall* aCall) {
  QString text = Text(aCall, 1);
  const QStringList bad = CSVList(Text(aCall, 2));
  const QStringList good = CSVList(Text(aCall, 3));
  if (bad.size() != good.size()) return void(aCall->SetError(true, kPrefixMismatch));
  for (qsizetype i = 0; i < bad.size(); ++i) {
    // No word boundary is needed here: "NORTH" to "N" turns "NORTH MAIN" into "N MAIN", and
    // "NORTHGATE" into "NGATE".
    if (text.size() >= bad.at(i).size() && text.left(bad.at(i).size()).compare(bad.at(i), Qt::CaseInsensitive) == 0) {
      text = good.at(i) + text.mid(bad.at(i).size());
    }
  }
  SetText(aCall, text);
}

void TqvExprFuncs_String::FuncParseLocation(TqvExprFunctionCall* aCall) {
  const QString location = Text(aCall, 1);
  const QString returnType = Text(aCall, 2);
  // The fallback text is read only when the call has three parameters; otherwise it is empty.
  const QString fallback = aCall->ParameterCountIgnore0() == 3 ? Text(aCall, 3) : QString();
  SetText(aCall, ParsedLocationPart(location, ParseLocationText(location), returnType, fallback));
}

void TqvExprFuncs_String::FuncIntersectionMatch(TqvExprFunctionCall* aCall) {
  const QString dataPrimary = Text(aCall, 1).toLower();
  const QString dataCross = Text(aCall, 2).toLower();
  const QString checkPrimary = Text(aCall, 3).toLower();
  const QString checkCross = Text(aCall, 4).toLower();
  // Case is ignored and the two streets may be given in either order: "Main" and "Oak" match a
  // check of "OAK" and "MAIN".
  const bool match = (dataPrimary == checkPrimary && dataCross == checkCross) ||
                     (dataPrimary == checkCross && dataCross == checkPrimary);
  aCall->SetExprValue(match, false, TqvExprType::Bool);
}
