#include "ExprTableSupport.h"

#include <expr/qvExprFuncs_DateTime.h>

#include <platform/rtl/Clock.h>
#include <platform/rtl/DateUtils.h>

#include <gtest/gtest.h>

namespace {

using exprtest::OutcomeCase;

// Monday 4 March 2024, 10:00.
class DateTimeFunctions : public exprtest::FunctionTableFixture {
protected:
  TScopedClock Clock{EncodeDateTime(2024, 3, 4, 10, 0, 0, 0)};
};

TEST_F(DateTimeFunctions, ClockAndParts) {
  const OutcomeCase cases[] = {
      {"TODAY", "Date: 2024-03-04 00:00:00"},
      {"NOW", "Date: 2024-03-04 10:00:00"},
      {"DOW(TODAY)", "Number: 2"},
      {"DOWSTR(TODAY)", "String: Monday"},
      {"DOWSTR(2)", "String: Tuesday"},
      {"DOWSTR(7)", "String: Sunday"},
      {"DOWSTR(0)", "String: InvalidDOW"},
      {"DOWSTR(NDATE)", "String: null"},
      {"DOWSTR(\"x\")", "error: DOWStr requires a date or numeric type"},
      {"MOYSTR(TODAY)", "String: March"},
      {"MOYSTR(13)", "String: InvalidMOY"},
      {"MOYSTR(1 = 1)", "error: MOYStr requires a date or numeric type"},
      {"MOY(TODAY)", "Number: 3"},
      {"YEAR(TODAY)", "Number: 2024"},
      {"DAY(TODAY)", "Number: 4"},
      {"DOY(BUILDDATE(2024, 12, 31, 0, 0, 0))", "Number: 366"},
      {"TIME(BUILDDATE(2024, 1, 1, 14, 35, 59))", "Number: 1435"},
      {"QUARTER(TODAY)", "Number: 1"},
      {"QUARTER(NDATE)", "Number: null"},
      {"DOW(NDATE)", "Number: null"},
      {"DATETIMEPART(NOW, \"hour\")", "Number: 10"},
      {"DATETIMEPART(TODAY, \"q\")", "Number: 1"},
      {"DATETIMEPART(NDATE, \"Y\")", "Number: null"},
      {"DATETIMEPART(TODAY, \"Z\")", "error: DateTimePart function takes PartStr values of Y, M, D, H, N, S"},
      {"MINDATE", "Date: 0001-01-01 00:00:00"},
      {"DATESTR(NDATE)", "String: null"},
      {"FORMATDATE(NOW, \"yyyy-mm-dd hh:nn\")", "String: 2024-03-04 10:00"},
      {"FORMATDATE(NDATE, \"yyyy\")", "String: null"},
      {"FORMATDATE(TODAY, NTXT)", "error: FormatDate - no format string"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(DateTimeFunctions, ReadingAndNormalisingTexts) {
  const OutcomeCase cases[] = {
      {"ASDATE(\"20240305\")", "error: Invalid Date String \"20240305\""},
      {"DATE(\"not a date\")", "error: Invalid Date String \"not a date\""},
      {"ASDATE(NTXT)", "Date: null"},
      {"MDATE(\"n/a\")", "String: n/a"},
      {"MDATE(NTXT)", "String: null"},
      {"MTIME(\"2:05 pm\")", "String: 14:05:00"},
      {"MTIME(NTXT)", "String: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
  // A text the locale reads comes back in the locale's short format.
  const QString written = exprtest::Outcome(*BuiltIns, QStringLiteral("DATESTR(TODAY)"));
  EXPECT_EQ(exprtest::Outcome(*BuiltIns, QStringLiteral("MDATE(DATESTR(TODAY))")), written);
}

TEST_F(DateTimeFunctions, BuildIncrementAndDifference) {
  const OutcomeCase cases[] = {
      {"BUILDDATE(NOW, 930)", "Date: 2024-03-04 09:30:00"},
      {"BUILDDATE(TODAY, 2360)", "error: Specified value (2360) is not a valid time"},
      {"BUILDDATE(TODAY, -1)", "error: Specified value (-1) is not a valid time"},
      {"BUILDDATE(TODAY, 1275)", "error: Invalid argument to time encode"},
      {"BUILDDATE(TODAY, NOW)", "Date: 2024-03-04 10:00:00"},
      {"BUILDDATE(TODAY, 8, 15, 30)", "Date: 2024-03-04 08:15:30"},
      {"BUILDDATE(2020, 2, 29, 23, 59, 59)", "Date: 2020-02-29 23:59:59"},
      {"BUILDDATE(2021, 2, 29, 0, 0, 0)", "error: Invalid argument to date encode"},
      {"BUILDDATE(TODAY, NNUM)", "Date: null"},
      {"INCDATE(TODAY, 1, \"Months\")", "Date: 2024-04-04 00:00:00"},
      {"INCDATE(BUILDDATE(2024, 1, 31, 0, 0, 0), 1, \"m\")", "Date: 2024-02-29 00:00:00"},
      {"INCDATE(NOW, -2, \"h\")", "Date: 2024-03-04 08:00:00"},
      {"INCDATE(NOW, 90, \"n\")", "Date: 2024-03-04 11:30:00"},
      {"INCDATE(NOW, 1, \"y\")", "Date: 2025-03-04 10:00:00"},
      {"INCDATE(TODAY, 2.5, \"d\")", "Date: 2024-03-06 00:00:00"},
      {"INCDATE(TODAY, 3.5, \"d\")", "Date: 2024-03-08 00:00:00"},
      {"INCDATE(TODAY, 3000000000, \"d\")", "error: Integer range check"},
      {"INCDATE(TODAY, 1, \"w\")", "error: IncUnits must be one of m,d,y,h,n,s"},
      {"INCDATE(NDATE, 1, \"d\")", "Date: null"},
      {"INCDATE(TODAY, NNUM, \"d\")", "Date: null"},
      {"DATEDIFF(BUILDDATE(2019, 1, 1, 0, 0, 0), BUILDDATE(2020, 1, 1, 0, 0, 0), \"y\")", "Number: 0"},
      {"DATEDIFF(BUILDDATE(2019, 1, 1, 0, 0, 0), BUILDDATE(2020, 1, 2, 0, 0, 0), \"y\")", "Number: 1"},
      {"DATEDIFF(BUILDDATE(2019, 1, 1, 0, 0, 0), BUILDDATE(2020, 1, 1, 0, 0, 0))", "Number: 365"},
      {"DATEDIFF(BUILDDATE(2020, 1, 1, 0, 0, 0), BUILDDATE(2019, 1, 1, 0, 0, 0), \"D\")", "Number: 365"},
      {"DATEDIFF(BUILDDATE(2024, 3, 4, 10, 0, 0), BUILDDATE(2024, 3, 4, 11, 0, 0), \"h\")", "Number: 1"},
      {"DATEDIFF(BUILDDATE(2024, 3, 4, 10, 0, 0), BUILDDATE(2024, 3, 4, 10, 59, 59), \"h\")", "Number: 0"},
      {"DATEDIFF(BUILDDATE(2024, 1, 1, 0, 0, 0), BUILDDATE(2024, 3, 1, 12, 0, 0), \"m\")", "Number: 1"},
      {"DATEDIFF(TODAY, NOW, \"n\")", "Number: 600"},
      {"DATEDIFF(TODAY, NOW, \"s\")", "Number: 36000"},
      {"DATEDIFF(MINDATE, NOW, \"s\")", "error: Integer range check"},
      {"DATEDIFF(TODAY, NOW, \"x\")", "error: Units must be one of m,d,y,h,n,s"},
      {"DATEDIFF(TODAY, NDATE)", "Number: null"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(DateTimeFunctions, ValidationMessages) {
  const OutcomeCase cases[] = {
      {"DOW(1)", "parse: \"DOW\": param 1, expected Date got Number"},
      {"TODAY(1)", "parse: \"TODAY\": expects 0 parameters"},
      {"BUILDDATE(TODAY, 1, 2)", "parse: \"BUILDDATE\": Requires 2, 4, or 6 parameters"},
      {"BUILDDATE(TODAY, \"x\")",
       "parse: \"BUILDDATE\": If two parameters are passed, they must be a datetime and either datetime or a time number"},
      {"BUILDDATE(1, 2, 3, 4)", "parse: \"BUILDDATE\": param 1, expected Date got Number"},
      {"DATEDIFF(TODAY)", "parse: \"DATEDIFF\": expects 3 parameters"},
      {"DATEDIFF(TODAY, TODAY, 1)", "parse: \"DATEDIFF\": param 3, expected String got Number"},
  };
  exprtest::ExpectOutcomes(*BuiltIns, cases);
}

TEST_F(DateTimeFunctions, TodayAndNowFollowTheClockOthersStayCached) {
  auto tree = BuiltIns->Parse(QStringLiteral("DATEDIFF(TODAY, NOW, \"n\") + YEAR(BUILDDATE(2000, 1, 1, 0, 0, 0))"));
  EXPECT_EQ(tree->GetExprDoubleIN(), 600 + 2000);
  TScopedClock later(EncodeDateTime(2024, 3, 4, 10, 5, 0, 0));
  EXPECT_EQ(tree->GetExprDoubleIN(), 605 + 2000);
  TqvExprFunctionList* builtIn = Env.Functions();
  EXPECT_TRUE(Env.VolatileFunctions().contains(builtIn->GetFunctionByName(QStringLiteral("TODAY"))));
  EXPECT_TRUE(Env.VolatileFunctions().contains(builtIn->GetFunctionByName(QStringLiteral("NOW"))));
  EXPECT_EQ(Env.VolatileFunctions().size(), 3);  // with the test list's VOL
}

TEST_F(DateTimeFunctions, RegisteredInOrderWithTheirTexts) {
  QStringList names;
  for (const auto& function : Env.Functions()->UnsortedList()) {
    if (function->FunctionCategory() == QStringLiteral("UTILITY.DATETIME")) names.append(function->FunctionName());
  }
  EXPECT_EQ(names.join(QLatin1Char(' ')),
            QStringLiteral("TODAY NOW DATESTR DOW DOWSTR DOY DATE ASDATE MDATE MDATETIME MTIME MOY MOYSTR TIME YEAR "
                           "DAY DATETIMEPART QUARTER FORMATDATE BUILDDATE MINDATE INCDATE DATEDIFF"));
  const struct {
    const char* expression;
    const char* syntax;
    const char* describe;
  } texts[] = {
      {"INCDATE(TODAY, 1, \"d\")", "IncDate( Date, IncAmt, IncUnits",
       "Returns a date, modified by IncAmt and IncUnits.  Valid units are m,d,y,h,n,s"},
      {"DATESTR(TODAY)", "DateStr( aDate )", "(localized) Returns the specifed date in standard format (mm/dd/yyyy)"},
      {"DATEDIFF(TODAY, NOW)", "DateDiff( Date1, Date2 [,units = \"d\"])",
       "Returns the difference, in whole numbers, between two dates in the units specified. Valid units are "
       "y,m,d,h,n,s"},
      {"BUILDDATE(TODAY, 1)",
       "BuildDate( <DateTime, DateTime> | <DateTime, Time> | <DateTime, H,M,S> | <Y,M,D, DateTime> | <Y,M,D, H,M,S>  )",
       "Returns a date time object by combining the available values. See the manual for details on the possible "
       "parameters"},
      {"DATE(\"x\")", "AsDate( aDateString )", "(localized) Returns the date type for the specified date string "},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.expression);
    auto tree = Parse(QString::fromUtf8(t.expression));
    auto* call = dynamic_cast<TqvExprFunctionCall*>(tree.get());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Syntax(), QString::fromUtf8(t.syntax));
    EXPECT_EQ(call->Describe(), QString::fromUtf8(t.describe));
  }
}

}  // namespace
