/*
 * Registers the date and time functions of an expression engine and implements each of them.
 * AddFunctions builds a table of 23 definitions, each holding a name, result type, parameter spec,
 * method, syntax and description; BuildDate and DateDiff also carry a check method. It registers
 * every definition and marks the first two as volatile. Each Func method reads its arguments
 * through the call with the helpers in the anonymous namespace, then writes one result with
 * SetExprValue or reports one error with SetError. Dates travel as TDateTime serials, and any text
 * is read or written with the environment's format settings. The check methods act only on
 * Validate, to handle parameter counts that a single spec cannot express.
 */
#include "qvExprFuncs_DateTime.h"

#include "qvExprEnvironmentBase.h"

#include <foundation/qvDateTime.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using Def = TqvExprFuncGroup::FuncDef<TqvExprFuncs_DateTime>;

// NameOf indexes this table with index - 1, so index 1 names Monday and 7 names Sunday.
const std::array<QString, 7> kDayNames = {QStringLiteral("Monday"),   QStringLiteral("Tuesday"),
                                          QStringLiteral("Wednesday"), QStringLiteral("Thursday"),
                                          QStringLiteral("Friday"),   QStringLiteral("Saturday"),
                                          QStringLiteral("Sunday")};
const std::array<QString, 12> kMonthNames = {
    QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),     QStringLiteral("April"),
    QStringLiteral("May"),     QStringLiteral("June"),     QStringLiteral("July"),      QStringLiteral("August"),
    QStringLiteral("September"), QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};

constexpr TDateTime kMinDate = -693593.0;

// Arguments are read from index 1 upward.
TqvExprValue* Arg(TqvExprFunctionCall* aCall, int aIndex) { return aCall->getParameter(aIndex); }

// aIsNull reports a null argument; the returned serial is only meaningful when it stays false.
double DateArg(TqvExprFunctionCall* aCall, int aIndex, bool& aIsNull) {
  return Arg(aCall, aIndex)->GetExprDateTime(aIsNull);
}

QString TextArg(TqvExprFunctionCall* aCall, int aIndex, bool& aIsNull) {
  return Arg(aCall, aIndex)->GetExprString(aIsNull);
}

// These settings drive every text conversion of dates in this file.
const TFormatSettings& SettingsOf(TqvExprFunctionCall* aCall) { return FormatSettingsOf(aCall->Environment()); }

// A number computed from a date; a null date computes from serial 0 and the
// call's null rule then makes the result null.
template <class Part>
void NumberOfDate(TqvExprFunctionCall* aCall, Part aPart) {
  bool isNull = false;
  const double date = DateArg(aCall, 1, isNull);
  // The part's int result becomes a Num, and the null flag of the date argument passes straight
  // through.
  aCall->SetExprValue(static_cast<double>(aPart(isNull ? 0.0 : date)), isNull, TqvExprType::Num);
}

// The first character of a units text, lower-cased; 0 for an empty text.
QChar FirstLower(const QString& aText) { return aText.isEmpty() ? QChar() : aText.at(0).toLower(); }

}  // namespace

// Registers the table below into aToList under one category; aWarnings is not used.
void TqvExprFuncs_DateTime::AddFunctions(TqvExprFunctionList* aToList, TStringList* /*aWarnings*/) {
  using T = TqvExprFuncs_DateTime;
  const QString category = QStringLiteral("UTILITY.DATETIME");
  // Date and AsDate share this description and method, so the two are aliases.
  const QString describeAsDate = QStringLiteral("(localized) Returns the date type for the specified date string ");
  // Order matters: the volatile marking below picks the first two entries by position.
  const std::array<Def, 23> defs = {{
      {QStringLiteral("Today"), TqvExprType::Date, QString(), false, Method<&T::FuncToday>, QStringLiteral("Today"),
       QStringLiteral("Returns the date of the computer system clock")},
      {QStringLiteral("Now"), TqvExprType::Date, QString(), false, Method<&T::FuncNow>, QStringLiteral("Now"),
       QStringLiteral("Returns the date and time of the computer system clock")},
      {QStringLiteral("DateStr"), TqvExprType::Str, QStringLiteral("d"), false, Method<&T::FuncDateStr>,
       QStringLiteral("DateStr( aDate )"),
       QStringLiteral("(localized) Returns the specifed date in standard format (mm/dd/yyyy)")},
      {QStringLiteral("DOW"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncDOW>,
       QStringLiteral("DOW( aDate )"),
       QStringLiteral("Returns the numeric day of the week (Sunday=1) for the specified date")},
      {QStringLiteral("DOWStr"), TqvExprType::Str, QStringLiteral("?"), true, Method<&T::FuncDOWStr>,
       QStringLiteral("DOWStr( aDate | aWeekdayIndex )"),
       QStringLiteral("Returns the string value (i.e. \"Monday\") day of the week for the specified date or day of "
                      "week index (DOY)")},
      {QStringLiteral("DOY"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncDOY>,
       QStringLiteral("DOY( aDate )"),
       QStringLiteral("Returns the numeric day of the year (January first =1) for the specified date")},
      {QStringLiteral("Date"), TqvExprType::Date, QStringLiteral("s"), false, Method<&T::FuncAsDate>,
       QStringLiteral("AsDate( aDateString )"), describeAsDate},
      {QStringLiteral("AsDate"), TqvExprType::Date, QStringLiteral("s"), false, Method<&T::FuncAsDate>,
       QStringLiteral("AsDate( aDateString )"), describeAsDate},
      {QStringLiteral("MDate"), TqvExprType::Str, QStringLiteral("s"), false, Method<&T::FuncMDate>,
       QStringLiteral("MDate( aDateString | aDateTimeString )"),
       QStringLiteral("(localized) Attempts to parse the specified date or datetime.  Returns a string in standard "
                      "date format (mm/dd/yyyy in U.S.) or  the original string if parsing failed.")},
      {QStringLiteral("MDateTime"), TqvExprType::Str, QStringLiteral("s"), false, Method<&T::FuncMDateTime>,
       QStringLiteral("MDateTime( aDateString | aDateTimeString )"),
       QStringLiteral("(localized) Attempts to parse the specified date or datetime.  Returns a string in standard "
                      "datetime format (mm/dd/yyyy hh:mm:ss in U.S.) or  the original string if parsing failed.")},
      {QStringLiteral("MTime"), TqvExprType::Str, QStringLiteral("s"), false, Method<&T::FuncMTime>,
       QStringLiteral("MTime( aTimeString )"),
       QStringLiteral("Returns the specified time string re-formatted in standard time format (hh:mm:ss)")},
      {QStringLiteral("MOY"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncMOY>,
       QStringLiteral("MOY( aDate )"),
       QStringLiteral("Returns the numeric month of the year (January=1) for the specified date")},
      {QStringLiteral("MOYStr"), TqvExprType::Str, QStringLiteral("?"), true, Method<&T::FuncMOYStr>,
       QStringLiteral("MOYStr( aDate | aMonthIndex )"),
       QStringLiteral("Returns the string value (i.e. \"March\") month of the year for the specified date or month "
                      "of year index (MOY)")},
      {QStringLiteral("Time"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncTime>,
       QStringLiteral("TIME( aDate )"),
       QStringLiteral("Returns the military time for the specified datetime value")},
      {QStringLiteral("Year"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncYear>,
       QStringLiteral("Year( aDate )"),
       QStringLiteral("Returns the numeric year portion of the specified date")},
      {QStringLiteral("Day"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncDay>,
       QStringLiteral("DAY( aDate )"),
       QStringLiteral("Returns the numeric day of the month (February 5th = 5) for the specified date")},
      {QStringLiteral("DateTimePart"), TqvExprType::Num, QStringLiteral("ds"), false, Method<&T::FuncDateTimePart>,
       QStringLiteral("DateTimePart( aDate, aPartStr )"),
       QStringLiteral("Returns the numeric value for the specified part of the datetime value. Values for aPartStr "
                      "are Y, M, D, H, N, S, Q")},
      {QStringLiteral("Quarter"), TqvExprType::Num, QStringLiteral("d"), false, Method<&T::FuncQuarter>,
       QStringLiteral("Quarter( aDate )"),
       QStringLiteral("Returns the numeric value of the quarter for the specified date (1-4) Returns 0 if aDate is "
                      "null")},
      {QStringLiteral("FormatDate"), TqvExprType::Str, QStringLiteral("ds"), false, Method<&T::FuncFormatDate>,
       QStringLiteral("FormatDate( aDate, aFormatString )"),
       QStringLiteral("(localized) Returns the specified date formatted as indicated in aFormatString. Format string "
                      "values include Y, M, D, H, N, S.  See the manual for more details.")},
      {QStringLiteral("BuildDate"), TqvExprType::Date, QString(), false, Method<&T::FuncBuildDate>,
       QStringLiteral("BuildDate( <DateTime, DateTime> | <DateTime, Time> | <DateTime, H,M,S> | <Y,M,D, DateTime> | "
                      "<Y,M,D, H,M,S>  )"),
       QStringLiteral("Returns a date time object by combining the available values. See the manual for details on "
                      "the possible parameters"),
       Method<&T::CheckBuildDate>, true},
      {QStringLiteral("MinDate"), TqvExprType::Date, QString(), false, Method<&T::FuncMinDate>,
       QStringLiteral("MinDate"),
       QStringLiteral("Returns the lowest possible datetime value available to the system (midnight Jan 1, 0001)")},
      {QStringLiteral("IncDate"), TqvExprType::Date, QStringLiteral("dns"), false, Method<&T::FuncIncDate>,
       QStringLiteral("IncDate( Date, IncAmt, IncUnits"),
       QStringLiteral("Returns a date, modified by IncAmt and IncUnits.  Valid units are m,d,y,h,n,s")},
      {QStringLiteral("DateDiff"), TqvExprType::Num, QString(), false, Method<&T::FuncDateDiff>,
       QStringLiteral("DateDiff( Date1, Date2 [,units = \"d\"])"),
       QStringLiteral("Returns the difference, in whole numbers, between two dates in the units specified. Valid "
                      "units are y,m,d,h,n,s"),
       Method<&T::CheckDateDiff>, true},
  }};
  for (const Def& def : defs) {
    TqvExprFunction* function = RegisterDef(aToList, category, def);
    // Entries are compared by address, so only Today and Now become volatile, and moving them in
    // the table changes that.
    if (&def == &defs[0] || &def == &defs[1]) MakeVolatile(aToList, function);
  }
}

void TqvExprFuncs_DateTime::FuncToday(TqvExprFunctionCall* aCall) {
  aCall->SetExprValue(::Date(), false, TqvExprType::Date);
}

void TqvExprFuncs_DateTime::FuncNow(TqvExprFunctionCall* aCall) {
  aCall->SetExprValue(::Now(), false, TqvExprType::Date);
}

// A null date gives a null empty string; otherwise the date is written without its time part.
void TqvExprFuncs_DateTime::FuncDateStr(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const double date = DateArg(aCall, 1, isNull);
  if (isNull) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  aCall->SetExprValue(qvDateToStr(SettingsOf(aCall), false, date), false, TqvExprType::Str);
}

// Uses DayOfWeek, while DOWStr names days by DayOfTheWeek and the Monday-first table.
void TqvExprFuncs_DateTime::FuncDOW(TqvExprFunctionCall* aCall) { NumberOfDate(aCall, DayOfWeek); }

// Serves both DOWStr and MOYStr, whose spec "?" admits any type, so the argument's type is decided
// at runtime here.
void TqvExprFuncs_DateTime::NameOf(TqvExprFunctionCall* aCall, bool aWeekDay) {
  TqvExprValue* argument = Arg(aCall, 1);
  // The argument is evaluated here so that its type, error and null state can be checked before it
  // is read.
  argument->Eval();
  // An error in the argument becomes this call's error, with the same text.
  if (argument->HasError()) return (void)aCall->SetError(true, argument->ErrorString());
  if (argument->IsNull()) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  const int count = aWeekDay ? 7 : 12;
  int index = 0;
  switch (argument->GetExprType()) {
    case TqvExprType::Date: {
      const double date = argument->GetExprDateTimeIN();
      // A date picks its weekday (1 to 7) or its month (1 to 12).
      index = aWeekDay ? DayOfTheWeek(date) : MonthOf(date);
      break;
    }
    case TqvExprType::Num: {
      const double number = argument->GetExprDoubleIN();
      // Only a whole number in range is used: 3 names Wednesday or March, while 3.5, 0 or 13 leave
      // the index at 0.
      if (number >= 1 && number <= count && number == std::floor(number)) index = static_cast<int>(number);
      break;
    }
    default:
      aCall->SetError(true, aWeekDay ? QStringLiteral("DOWStr requires a date or numeric type")
                                     : QStringLiteral("MOYStr requires a date or numeric type"));
      return;
  }
  QString name;
  // Out-of-range or fractional input gives a marker text rather than an error.
  if (index < 1 || index > count) {
    name = aWeekDay ? QStringLiteral("InvalidDOW") : QStringLiteral("InvalidMOY");
  } else {
    name = aWeekDay ? kDayNames.at(static_cast<std::size_t>(index - 1))
                    : kMonthNames.at(static_cast<std::size_t>(index - 1));
  }
  aCall->SetExprValue(name, false, TqvExprType::Str);
}

void TqvExprFuncs_DateTime::FuncDOWStr(TqvExprFunctionCall* aCall) { NameOf(aCall, true); }

void TqvExprFuncs_DateTime::FuncDOY(TqvExprFunctionCall* aCall) {
  NumberOfDate(aCall, [](double aDate) {
    // Subtracts the serial of January 1 of the same year from the date without its time, then adds
    // 1, so January 1 gives 1 and February 1 gives 32.
    return static_cast<int>(DateOf(aDate) - EncodeDate(YearOf(aDate), 1, 1)) + 1;
  });
}

// A null text gives a null Date, and text that does not parse is an error that quotes the text.
void TqvExprFuncs_DateTime::FuncAsDate(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = TextArg(aCall, 1, isNull);
  if (isNull) return aCall->SetExprValue(0.0, true, TqvExprType::Date);
  TDateTime value = 0;
  // The try form reports failure by its result, so parse failures end up in the error message
  // below.
  if (!qvTryStrToDateTime(text, SettingsOf(aCall), value)) {
    aCall->SetError(true, QStringLiteral("Invalid Date String \"") + text + QLatin1Char('"'));
    return;
  }
  aCall->SetExprValue(value, false, TqvExprType::Date);
}

// Serves MDate and MDateTime; aWithTime decides whether the written text carries the time.
void TqvExprFuncs_DateTime::NormalizeDate(TqvExprFunctionCall* aCall, bool aWithTime) {
  bool isNull = false;
  const QString text = TextArg(aCall, 1, isNull);
  if (isNull) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  const TDateTime value = qvStrToDateTimeAny(text, SettingsOf(aCall));
  // Text that cannot be parsed is not an error: it is returned unchanged.
  if (value == qvInvalidDateTime) return aCall->SetExprValue(text, false, TqvExprType::Str);
  aCall->SetExprValue(qvDateToStr(SettingsOf(aCall), aWithTime, value), false, TqvExprType::Str);
}

void TqvExprFuncs_DateTime::FuncMDate(TqvExprFunctionCall* aCall) { NormalizeDate(aCall, false); }

void TqvExprFuncs_DateTime::FuncMDateTime(TqvExprFunctionCall* aCall) { NormalizeDate(aCall, true); }

void TqvExprFuncs_DateTime::FuncMTime(TqvExprFunctionCall* aCall) {
  bool isNull = false;
  const QString text = TextArg(aCall, 1, isNull);
  if (isNull) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  // A null text gives a null string; anything else is reformatted by NormalizeTimeString.
  aCall->SetExprValue(NormalizeTimeString(text), false, TqvExprType::Str);
}

void TqvExprFuncs_DateTime::FuncMOY(TqvExprFunctionCall* aCall) { NumberOfDate(aCall, MonthOf); }

void TqvExprFuncs_DateTime::FuncMOYStr(TqvExprFunctionCall* aCall) { NameOf(aCall, false); }

void TqvExprFuncs_DateTime::FuncTime(TqvExprFunctionCall* aCall) {
  // Gives hours times 100 plus minutes and drops seconds, so 14:05:30 gives 1405.
  NumberOfDate(aCall, [](double aDate) { return HourOf(aDate) * 100 + MinuteOf(aDate); });
}

void TqvExprFuncs_DateTime::FuncYear(TqvExprFunctionCall* aCall) { NumberOfDate(aCall, YearOf); }

void TqvExprFuncs_DateTime::FuncDay(TqvExprFunctionCall* aCall) { NumberOfDate(aCall, DayOf); }

// Reads both arguments first; a null date wins and gives a null Num before the part text is looked
// at.
void TqvExprFuncs_DateTime::FuncDateTimePart(TqvExprFunctionCall* aCall) {
  bool dateIsNull = false;
  bool partIsNull = false;
  const double date = DateArg(aCall, 1, dateIsNull);
  const QString part = TextArg(aCall, 2, partIsNull);
  if (dateIsNull) return aCall->SetExprValue(0.0, true, TqvExprType::Num);
  int result = 0;
  // Only the first character counts and case is ignored, so "year" means Y and "Minute" means M
  // (month); minutes need N.
  switch (part.isEmpty() ? 0 : part.at(0).toUpper().unicode()) {
    case 'D': result = DayOf(date); break;
    case 'H': result = HourOf(date); break;
    case 'M': result = MonthOf(date); break;
    case 'N': result = MinuteOf(date); break;
    case 'Q': result = qvQuarterOf(date); break;
    case 'S': result = SecondOf(date); break;
    case 'Y': result = YearOf(date); break;
    default:
      // The call carries the number 0 alongside the error.
      aCall->SetExprValue(0, false, TqvExprType::Num);
      aCall->SetError(true, QStringLiteral("DateTimePart function takes PartStr values of Y, M, D, H, N, S"));
      return;
  }
  // A null part text gives the computed number, marked null.
  aCall->SetExprValue(result, partIsNull, TqvExprType::Num);
}

void TqvExprFuncs_DateTime::FuncQuarter(TqvExprFunctionCall* aCall) { NumberOfDate(aCall, qvQuarterOf); }

void TqvExprFuncs_DateTime::FuncFormatDate(TqvExprFunctionCall* aCall) {
  bool dateIsNull = false;
  bool formatIsNull = false;
  const double date = DateArg(aCall, 1, dateIsNull);
  const QString format = TextArg(aCall, 2, formatIsNull);
  // A null format is an error even when the date is also null, since it is checked first.
  if (formatIsNull) return (void)aCall->SetError(true, QStringLiteral("FormatDate - no format string"));
  if (dateIsNull) return aCall->SetExprValue(QString(), true, TqvExprType::Str);
  aCall->SetExprValue(FormatDateTime(format, date, SettingsOf(aCall)), false, TqvExprType::Str);
}

// Validation for BuildDate, whose allowed argument types depend on how many arguments are given.
void TqvExprFuncs_DateTime::CheckBuildDate(TqvExprFunctionCall* aCall) {
  if (aCall->Action() != ExprAction::Validate) return;
  // The error is cleared first so that only this check's outcome remains.
  aCall->ClearError();
  switch (aCall->ParameterCountIgnore0()) {
    case 2:
      // With two arguments, the first must be a date and the second a date or a number (the time
      // of day as hours times 100 plus minutes).
      if (!Arg(aCall, 1)->ExprTypeIs(TqvExprType::Date) ||
          !(Arg(aCall, 2)->ExprTypeIs(TqvExprType::Date) || Arg(aCall, 2)->ExprTypeIs(TqvExprType::Num))) {
        aCall->SetError(true, QStringLiteral("If two parameters are passed, they must be a datetime and either "
                                             "datetime or a time number"));
      }
      break;
    case 4:
      aCall->ValidateParams(QStringLiteral("DNNN"));
      break;
    case 6:
      aCall->ValidateParams(QStringLiteral("NNNNNN"));
      break;
    default:
      // Every other count is refused, matching the counts that FuncBuildDate handles.
      aCall->SetError(true, QStringLiteral("Requires 2, 4, or 6 parameters"));
      break;
  }
}

// Builds one date-time from 2, 4 or 6 arguments; any null argument makes the result null.
void TqvExprFuncs_DateTime::FuncBuildDate(TqvExprFunctionCall* aCall) {
  const int count = aCall->ParameterCountIgnore0();
  bool isNull = false;
  bool anyNull = false;
  // Both readers write the shared isNull and add it to anyNull, so nulls are collected across all
  // the arguments read.
  const auto number = [&](int aIndex) {
    const int value = Arg(aCall, aIndex)->GetExprinteger(isNull);
    anyNull = anyNull || isNull;
    return value;
  };
  const auto date = [&](int aIndex) {
    const double value = DateArg(aCall, aIndex, isNull);
    anyNull = anyNull || isNull;
    return value;
  };
  TDateTime result = 0;
  switch (count) {
    case 2: {
      const double day = date(1);
      // A date as the second argument gives its time of day; otherwise it is read as hours times
      // 100 plus minutes.
      if (Arg(aCall, 2)->GetExprType() == TqvExprType::Date) {
        const double time = date(2);
        result = ComposeDateTime(DateOf(day), TimeOf(time));
      } else {
        const int military = number(2);
        // A null argument skips the range check and leaves the result 0, marked null.
        if (anyNull) break;
        // 2360 and above are refused, as are negatives.
        if (military < 0 || military >= 2360) {
          aCall->SetError(true, Format(QStringLiteral("Specified value (%d) is not a valid time"), {military}));
          return;
        }
        // Splits the number by 100, so 1430 gives 14 hours and 30 minutes, with seconds at 0.
        result = ComposeDateTime(DateOf(day), EncodeTime(military / 100, military % 100, 0, 0));
      }
      break;
    }
    case 4:
      // The type of the first argument picks the form: a date followed by H, M and S, or Y, M and
      // D followed by a date whose time is used.
      if (Arg(aCall, 1)->GetExprType() == TqvExprType::Date) {
        const double day = date(1);
        const int h = number(2), m = number(3), s = number(4);
        // Nothing is encoded when any part is null, so null parts never reach EncodeTime or
        // EncodeDate.
        if (!anyNull) result = ComposeDateTime(DateOf(day), EncodeTime(h, m, s, 0));
      } else {
        const int y = number(1), m = number(2), d = number(3);
        const double time = date(4);
        if (!anyNull) result = ComposeDateTime(EncodeDate(y, m, d), TimeOf(time));
      }
      break;
    case 6: {
      const int y = number(1), m = number(2), d = number(3), h = number(4), n = number(5), s = number(6);
      // Six numbers are taken as year, month, day, hour, minute and second.
      if (!anyNull) result = EncodeDateTime(y, m, d, h, n, s, 0);
      break;
    }
    default:
      aCall->SetError(true, QStringLiteral("Wrong number of params"));
      return;
  }
  // anyNull marks the result as null, whatever serial it holds.
  aCall->SetExprValue(result, anyNull, TqvExprType::Date);
}

void TqvExprFuncs_DateTime::FuncMinDate(TqvExprFunctionCall* aCall) {
  aCall->SetExprValue(kMinDate, false, TqvExprType::Date);
}

// Moves a date by an amount in one of six units, chosen by the first letter of the units text.
void TqvExprFuncs_DateTime::FuncIncDate(TqvExprFunctionCall* aCall) {
  bool dateIsNull = false;
  bool amountIsNull = false;
  bool unitsIsNull = false;
  const double date = DateArg(aCall, 1, dateIsNull);
  const std::int64_t amount = Arg(aCall, 2)->GetExprinteger(amountIsNull);
  const QString units = TextArg(aCall, 3, unitsIsNull);
  // Reading the three arguments can leave an error on the call, and that stops the function before
  // any null check.
  if (aCall->HasError()) return;
  // Any null argument gives a null Date.
  if (dateIsNull || amountIsNull || unitsIsNull) return aCall->SetExprValue(0.0, true, TqvExprType::Date);
  // A month count beyond any date range is refused by IncMonth itself.
  const auto months = [](std::int64_t aMonths) {
    // Bounds the month count to fit an int before the cast; IncMonth then refuses counts that are
    // still out of range.
    return static_cast<int>(std::clamp<std::int64_t>(aMonths, -200000, 200000));
  };
  TDateTime result = 0;
  switch (FirstLower(units).unicode()) {
    // Days, hours, minutes and seconds are each applied as the next smaller unit, so 2 days become
    // IncHour(date, 48).
    case 'd': result = IncHour(date, amount * 24); break;
    case 'h': result = IncMinute(date, amount * 60); break;
    // "m" means months; minutes use "n".
    case 'm': result = IncMonth(date, months(amount)); break;
    case 'n': result = IncSecond(date, amount * 60); break;
    case 's': result = IncMilliSecond(date, amount * 1000); break;
    // Years become months, so 3 years is IncMonth with 36.
    case 'y': result = IncMonth(date, months(amount * 12)); break;
    default:
      aCall->SetError(true, QStringLiteral("IncUnits must be one of m,d,y,h,n,s"));
      return;
  }
  aCall->SetExprValue(result, false, TqvExprType::Date);
}

// DateDiff takes two dates with units text as an optional third argument, so the spec depends on
// the count.
void TqvExprFuncs_DateTime::CheckDateDiff(TqvExprFunctionCall* aCall) {
  if (aCall->Action() != ExprAction::Validate) return;
  aCall->ValidateParams(aCall->ParameterCountIgnore0() == 2 ? QStringLiteral("dd") : QStringLiteral("dds"));
}

// Counts whole units between two dates with the *Between helper for the chosen unit.
void TqvExprFuncs_DateTime::FuncDateDiff(TqvExprFunctionCall* aCall) {
  bool isNull1 = false;
  bool isNull2 = false;
  bool unitsIsNull = false;
  const double date1 = DateArg(aCall, 1, isNull1);
  const double date2 = DateArg(aCall, 2, isNull2);
  QString units = QStringLiteral("d");
  // The units text is read only when a third argument exists; otherwise it stays "d", for days.
  if (aCall->ParameterCountIgnore0() >= 3) units = TextArg(aCall, 3, unitsIsNull);
  // A null date or null units gives a null Num.
  if (isNull1 || isNull2 || unitsIsNull) return aCall->SetExprValue(0.0, true, TqvExprType::Num);
  std::int64_t count = 0;
  // The first letter of the units, in lower case, picks the unit; "m" is months and "n" is
  // minutes.
  switch (FirstLower(units).unicode()) {
    case 'd': count = DaysBetween(date1, date2); break;
    case 'h': count = HoursBetween(date1, date2); break;
    case 'm': count = MonthsBetween(date1, date2); break;
    case 'n': count = MinutesBetween(date1, date2); break;
    case 's': count = SecondsBetween(date1, date2); break;
    case 'y': count = YearsBetween(date1, date2); break;
    default:
      aCall->SetExprValue(0, false, TqvExprType::Num);
      aCall->SetError(true, QStringLiteral("Units must be one of m,d,y,h,n,s"));
      return;
  }
  // The result must fit an int, so a count of seconds across a wide range of dates can end here
  // with an error.
  if (count > std::numeric_limits<int>::max()) {
    aCall->SetError(true, QStringLiteral("Integer range check"));
    return;
  }
  aCall->SetExprValue(static_cast<double>(count), false, TqvExprType::Num);
}
