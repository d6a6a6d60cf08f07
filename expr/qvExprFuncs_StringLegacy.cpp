// FI_9001 to FI_9018: conversions kept for expressions converted from two
// older products. One dispatcher serves all eighteen.
#include "qvExprFuncs_String.h"

#include <foundation/qvStrings.h>
#include <platform/rtl/FloatVal.h>
#include <platform/rtl/Format.h>

#include <cmath>

namespace {

QString Text(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return aCall->getParameter(aIndex)->GetExprString(isNull);
}

int Integer(TqvExprFunctionCall* aCall, int aIndex) {
  bool isNull = false;
  return aCall->getParameter(aIndex)->GetExprinteger(isNull);
}

bool IsNumber(const QString& aText) {
  double value = 0.0;
  return Val(aText, value);
}

QString WithoutFirstWord(const QString& aText) {
  QString rest = aText;
  QString word;
  ExtractFirstWord(rest, word);
  return rest;
}

// The validate texts by function number; FI_9017 has none (it always fails).
QString LegacyValidateStr(int aNumber) {
  switch (aNumber) {
    case 9001: case 9002: case 9011: case 9014: return QStringLiteral("ss");
    case 9008: case 9009: case 9010: return QStringLiteral("sn");
    case 9015: case 9016: return QStringLiteral("snn");
    default: return QStringLiteral("s");
  }
}

// Codes 1 to 14 in table order, 2 giving " ST"; any other code gives an empty suffix.
QString StreetTypeSuffix(int aCode) {
  static const char* const kSuffixes[] = {" AVE", " ST", " BL", " CR", " LN", " DR", " CT",
                                          " HWY", " FRWY", " PKWY", " PL", " RD", " TPKE", " WAY"};
  return aCode >= 1 && aCode <= 14 ? QString::fromLatin1(kSuffixes[aCode - 1]) : QString();
}

QString OppositeDirection(const QString& aDirection) {
  static const struct {
    const char* from;
    const char* to;
  } kOpposites[] = {{"N", "S"}, {"S", "N"}, {"E", "W"}, {"W", "E"}, {"NE", "SW"}, {"NW", "SE"}, {"SE", "NW"}, {"SW", "NE"}};
  for (const auto& o : kOpposites) {
    if (aDirection == QLatin1String(o.from)) return QString::fromLatin1(o.to);
  }
  return {};
}

// "(inner)" of T when "(" comes before ")": the texts before, inside and after.
bool Parenthesised(const QString& aText, QString& aBefore, QString& aInner, QString& aAfter) {
  // Both searches take the first occurrence; "12 (34) MAIN" gives before "12", inner "34", after
  // "MAIN".
  const qsizetype open = aText.indexOf(QLatin1Char('('));
  const qsizetype close = aText.indexOf(QLatin1Char(')'));
  if (open < 0 || close < 0 || open > close) return false;
  aBefore = aText.left(open).trimmed();
  aInner = aText.mid(open + 1, close - open - 1).trimmed();
  aAfter = aText.mid(close + 1).trimmed();
  return true;
}

}  // namespace

// Registers FI_9001 to FI_9018 under "UTILITY.PARSING" with a string result; each lambda captures
// its own number and name, so one dispatcher, FancyImport, serves every entry at evaluation time.
void TqvExprFuncs_String::AddLegacyFunctions(TqvExprFunctionList* aToList) {
  const QString description =
      QStringLiteral("Deprecated function used for converting OQZ OQY expressions.  See manual for doc.");
  for (int number = 9001; number <= 9018; ++number) {
    const QString name = QStringLiteral("FI_%1").arg(number);
    aToList->AddFunction(
        name, QStringLiteral("UTILITY.PARSING"),
        ExprFuncMethodType([this, number, name, description](TqvExprFunctionCall* aCall) {
          switch (aCall->Action()) {
            // Validate and DetermineType share one check; FI_9017 reports an error at this stage
            // instead of checking parameters.
            case ExprAction::Validate:
            case ExprAction::DetermineType:
              if (number == 9017) {
                aCall->SetError(true, QStringLiteral("This function not implemented"));
              } else {
                aCall->ValidateParams(LegacyValidateStr(number));
              }
              break;
            case ExprAction::Evaluate:
              FancyImport(aCall, number);
              break;
            case ExprAction::Syntax:
              aCall->SetExprValueIN(name, TqvExprType::Str);
              break;
            case ExprAction::Describe:
              aCall->SetExprValueIN(description, TqvExprType::Str);
              break;
            default:
              break;
          }
        }),
        TqvExprType::Str, nullptr);
  }
}

// The result starts as parameter 1 unchanged, so a case whose test fails returns the input text as
// it came.
void TqvExprFuncs_String::FancyImport(TqvExprFunctionCall* aCall, int aNumber) {
  // FI_9017 evaluates to null, ahead of the range check.
  if (aNumber == 9017) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  if (aNumber < 9001 || aNumber > 9018) return void(aCall->SetError(true, QStringLiteral("Bad FancyImport Number")));
  const QString t = Text(aCall, 1);
  QString result = t;
  QString before, inner, after;
  switch (aNumber) {
    // Text before the first occurrence of parameter 2: "MAIN ST APT 4" with "APT" gives "MAIN ST";
    // an empty or absent search text keeps the whole input.
    case 9001: {
      const QString what = Text(aCall, 2);
      const qsizetype at = what.isEmpty() ? -1 : t.indexOf(what);
      if (at >= 0) result = t.left(at).trimmed();
      break;
    }
    // Text after the first occurrence: the same input gives "4"; here an empty or absent search
    // text gives "", not the input.
    case 9002: {
      const QString what = Text(aCall, 2);
      const qsizetype at = what.isEmpty() ? -1 : t.indexOf(what);
      result = at >= 0 ? t.mid(at + what.size()).trimmed() : QString();
      break;
    }
    // "123 MAIN ST" gives "123" here and "MAIN ST" in FI_9004; a first word that Val cannot read
    // gives "" in both.
    case 9003:
      result = IsNumber(FirstWord(t)) ? FirstWord(t) : QString();
      break;
    case 9004:
      result = IsNumber(FirstWord(t)) ? WithoutFirstWord(t) : QString();
      break;
    // Drops a leading one-letter direction word: "N MAIN ST" gives "MAIN ST".
    case 9005:
      for (const char* lead : {"N ", "S ", "E ", "W "}) {
        if (t.startsWith(QLatin1String(lead))) result = WithoutFirstWord(t);
      }
      break;
    // A number from the first word, else one in parentheses: "MAIN ST (123)" gives "123".
    case 9006:
      if (IsNumber(FirstWord(t))) {
        result = FirstWord(t);
      } else {
        result = Parenthesised(t, before, inner, after) && IsNumber(inner) ? inner : QString();
      }
      break;
    // The rest without that number; "MAIN (123) ST" gives "MAIN" and "ST" joined by one blank.
    case 9007:
      if (IsNumber(FirstWord(t))) {
        result = WithoutFirstWord(t);
      } else if (Parenthesised(t, before, inner, after)) {
        result = before + QLatin1Char(' ') + after;
      }
      break;
    // Scales by ten to the power in parameter 2, up for FI_9008 and down for FI_9009: "1.5" with 2
    // gives "150" and "0.015"; unreadable text stays as it is.
    case 9008:
    case 9009: {
      double value = 0.0;
      const int power = Integer(aCall, 2);
      if (Val(t, value)) {
        result = Format(QStringLiteral("%0.10g"), {value * std::pow(10.0, aNumber == 9008 ? power : -power)});
      }
      break;
    }
    // A whole-number code gets its street type: "2" gives "2 ST"; a code outside 1 to 14 adds
    // nothing, so "20" stays "20".
    case 9010: {
      Integer(aCall, 2);
      bool isInteger = false;
      const int code = t.toInt(&isInteger);
      if (isInteger) result = t + StreetTypeSuffix(code);
      break;
    }
    case 9011: {
      const QString lead = Text(aCall, 2);
      if (t.startsWith(lead)) result = t.mid(lead.size());
      break;
    }
    // The first word is the direction and the second the number; its sign comes from the direction
    // alone: "W 123.456" gives "-123" under "%0.3g", "S 12.5" gives "12.5".
    case 9012: {
      QString rest = t;
      QString direction;
      ExtractFirstWord(rest, direction);
      double value = 0.0;
      if (Val(FirstWord(rest), value)) {
        value = std::fabs(value);
        for (const char* west : {"N", "W", "NW", "SW"}) {
          if (direction == QLatin1String(west)) value = -value;
        }
        result = Format(QStringLiteral("%0.3g"), {value});
      }
      break;
    }
    // Keeps only ASCII digits: "12-A 3" gives "123".
    case 9013:
      result.clear();
      for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) result += c;
      }
      break;
    case 9014:
      if (!t.startsWith(Text(aCall, 2))) result = t.mid(1);
      break;
    // Reads the character at the 1-based position in parameter 3; FI_9015 empties the text when
    // its code is at least the limit, FI_9016 when it is at most the limit; a position outside the
    // text keeps it.
    case 9015:
    case 9016: {
      const int limit = Integer(aCall, 2);
      const int position = Integer(aCall, 3);
      if (position >= 1 && position <= t.size()) {
        const int code = t.at(position - 1).unicode();
        if (aNumber == 9015 ? code >= limit : code <= limit) result.clear();
      }
      break;
    }
    // Case and blanks do not matter: " ne" gives "SW"; an unknown direction gives "".
    case 9018:
      result = OppositeDirection(t.trimmed().toUpper());
      break;
    default:
      break;
  }
  aCall->SetExprValue(result, false, TqvExprType::Str);
}
