// The month grid's model, without a view: where day 1 falls, the month and
// year steps at month ends, and the setters that ignore what makes no date.
// Then one click on the real grid.

#include <dataentry/ui/qvCalendar.h>

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>
#include <tests/support/ScopedLocale.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(qvCalendarTest, DayOneFallsUnderItsWeekday) {
  struct TCase {
    const char* Name;
    int Year, Month, StartOfWeek;
    int Column;  // of day 1, in row 1
    int LastRow; // of the last day
  };
  const TCase cases[] = {
      {"September 2024 starts on Sunday", 2024, 9, 0, 0, 5},
      {"June 2024 starts on Saturday", 2024, 6, 0, 6, 6},
      {"July 2024 starts on Monday, weeks from Monday", 2024, 7, 1, 0, 5},
      {"September 2024 starts on Sunday, weeks from Monday", 2024, 9, 1, 6, 6},
      {"February 2015 fills four rows", 2015, 2, 0, 0, 4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TqvCalendarModel calendar;
    calendar.SetStartOfWeek(c.StartOfWeek);
    calendar.SetCalendarDate(EncodeDate(c.Year, c.Month, 1));
    EXPECT_EQ(calendar.CellText(c.Column, 1), QStringLiteral("1"));
    if (c.Column > 0) {
      EXPECT_EQ(calendar.CellText(c.Column - 1, 1), QString());
    }
    EXPECT_EQ(calendar.CurrentColumn(), c.Column);
    EXPECT_EQ(calendar.CurrentRow(), 1);
    const int last = calendar.DaysThisMonth();
    calendar.SetDay(last);
    EXPECT_EQ(calendar.CurrentRow(), c.LastRow);
    EXPECT_EQ(calendar.CellText(calendar.CurrentColumn(), calendar.CurrentRow()), QString::number(last));
    EXPECT_FALSE(calendar.data(calendar.index(0, 0)).toString().isEmpty());  // weekday names
  }
}

TEST(qvCalendarTest, StepsKeepTheDayWhereTheTargetMonthHasIt) {
  struct TCase {
    const char* Name;
    int Y, M, D;
    void (TqvCalendarModel::*Step)();
    int ExpectedY, ExpectedM, ExpectedD;
  };
  const TCase cases[] = {
      {"31 Jan -> 29 Feb (leap)", 2024, 1, 31, &TqvCalendarModel::NextMonth, 2024, 2, 29},
      {"31 Jan -> 28 Feb", 2023, 1, 31, &TqvCalendarModel::NextMonth, 2023, 2, 28},
      {"30 Apr -> 30 May", 2024, 4, 30, &TqvCalendarModel::NextMonth, 2024, 5, 30},
      {"31 Dec -> 31 Jan", 2024, 12, 31, &TqvCalendarModel::NextMonth, 2025, 1, 31},
      {"31 Mar -> 29 Feb back", 2024, 3, 31, &TqvCalendarModel::PrevMonth, 2024, 2, 29},
      {"15 Jan -> 15 Dec back", 2024, 1, 15, &TqvCalendarModel::PrevMonth, 2023, 12, 15},
      {"29 Feb -> 28 Feb next year", 2024, 2, 29, &TqvCalendarModel::NextYear, 2025, 2, 28},
      {"29 Feb -> 28 Feb last year", 2024, 2, 29, &TqvCalendarModel::PrevYear, 2023, 2, 28},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TqvCalendarModel calendar;
    calendar.SetCalendarDate(EncodeDate(c.Y, c.M, c.D));
    int changes = 0;
    calendar.OnChange = [&changes] { ++changes; };
    (calendar.*c.Step)();
    EXPECT_EQ(calendar.Year(), c.ExpectedY);
    EXPECT_EQ(calendar.Month(), c.ExpectedM);
    EXPECT_EQ(calendar.Day(), c.ExpectedD);
    EXPECT_EQ(changes, 1);
  }
}

TEST(qvCalendarTest, SettersIgnoreWhatMakesNoDateAndClampTheDay) {
  struct TCase {
    const char* Name;
    void (TqvCalendarModel::*Setter)(int);
    int Value;
    int ExpectedY, ExpectedM, ExpectedD;
    bool Changes;
  };
  // From 31 January 2024.
  const TCase cases[] = {
      {"month 13", &TqvCalendarModel::SetMonth, 13, 2024, 1, 31, false},
      {"month 0", &TqvCalendarModel::SetMonth, 0, 2024, 1, 31, false},
      {"same month", &TqvCalendarModel::SetMonth, 1, 2024, 1, 31, false},
      {"day 0", &TqvCalendarModel::SetDay, 0, 2024, 1, 31, false},
      {"day 32", &TqvCalendarModel::SetDay, 32, 2024, 1, 31, false},
      {"year 0", &TqvCalendarModel::SetYear, 0, 2024, 1, 31, false},
      {"day 15", &TqvCalendarModel::SetDay, 15, 2024, 1, 15, true},
      {"month 2 clamps to 29", &TqvCalendarModel::SetMonth, 2, 2024, 2, 29, true},
      {"month 4 clamps to 30", &TqvCalendarModel::SetMonth, 4, 2024, 4, 30, true},
      {"year 2023 keeps 31 Jan", &TqvCalendarModel::SetYear, 2023, 2023, 1, 31, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TqvCalendarModel calendar;
    calendar.SetCalendarDate(EncodeDate(2024, 1, 31));
    int changes = 0;
    calendar.OnChange = [&changes] { ++changes; };
    (calendar.*c.Setter)(c.Value);
    EXPECT_EQ(calendar.Year(), c.ExpectedY);
    EXPECT_EQ(calendar.Month(), c.ExpectedM);
    EXPECT_EQ(calendar.Day(), c.ExpectedD);
    EXPECT_EQ(changes, c.Changes ? 1 : 0);
    EXPECT_EQ(calendar.UseCurrentDate(), !c.Changes);
  }
  // Feb 29 of a leap year to a common year.
  TqvCalendarModel calendar;
  calendar.SetCalendarDate(EncodeDate(2024, 2, 29));
  calendar.SetYear(2023);
  EXPECT_EQ(calendar.Day(), 28);
}

TEST(qvCalendarTest, OnlyDayCellsCanBeChosen) {
  TqvCalendarModel calendar;
  calendar.SetCalendarDate(EncodeDate(2024, 6, 1));  // Saturday: row 1 holds only day 1
  EXPECT_EQ(calendar.flags(calendar.index(1, 0)), Qt::NoItemFlags);
  EXPECT_FALSE(calendar.flags(calendar.index(0, 3)) & Qt::ItemIsSelectable);
  EXPECT_TRUE(calendar.flags(calendar.index(1, 6)) & Qt::ItemIsSelectable);
  calendar.SetReadOnly(true);
  EXPECT_EQ(calendar.flags(calendar.index(1, 6)), Qt::NoItemFlags);

  // On the grid: a click on an empty cell changes nothing; one on a day
  // picks it.
  TqvCalendar grid(nullptr);
  grid.resize(7 * 30, 7 * 22);
  grid.show();
  grid.Calendar().SetCalendarDate(EncodeDate(2024, 6, 1));
  int clicks = 0;
  grid.OnClick = [&clicks] { ++clicks; };
  const auto centre = [&grid](int aRow, int aColumn) {
    return grid.visualRect(grid.model()->index(aRow, aColumn)).center();
  };
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(1, 0));
  EXPECT_EQ(grid.Calendar().Day(), 1);
  EXPECT_EQ(clicks, 0);
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 3));  // a weekday name
  EXPECT_EQ(grid.Calendar().Day(), 1);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(grid.currentIndex(), grid.model()->index(1, 6));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(3, 2));  // 11 June
  EXPECT_EQ(grid.Calendar().Day(), 11);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(grid.currentIndex(), grid.model()->index(3, 2));
}

// The weekday names of row 0 were cut ("S…", "T…") in cells of a fixed
// size. The grid sizes its cells from its font and the names of the
// settings it shows, so every name fits inside its cell, beside the grid
// lines, in every locale and at a larger font.
TEST(qvCalendarTest, WeekdayNamesFitTheirCells) {
  QStringList locales;
  for (const char* name : testenv::kWalkLocales) locales.append(QString::fromLatin1(name));
  locales << QStringLiteral("fr_FR") << QStringLiteral("pt_BR");
  for (const int pointSize : {9, 14}) {
    for (const int line : {1, 3}) {
      for (const QString& name : locales) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 pt, lines %3").arg(name).arg(pointSize).arg(line).toStdString());
        const TFormatSettings settings = TFormatSettings::FromLocale(QLocale(name));
        TqvCalendar grid(nullptr);
        QFont font = grid.font();
        font.setPointSize(pointSize);
        grid.setFont(font);
        grid.SetGridLineWidth(line);
        grid.Calendar().SetFormatSettings(&settings);
        grid.resize(grid.sizeHint());
        grid.show();
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int column = 0; column < 7; ++column) {
          const QString text = grid.model()->index(0, column).data().toString();
          EXPECT_EQ(text, settings.ShortDayNames[static_cast<size_t>(column)]);
          const int free = grid.visualRect(grid.model()->index(0, column)).width() - (column < 6 ? line : 0);
          EXPECT_GE(free, metrics.horizontalAdvance(text)) << text.toStdString();
        }
        // The cells fill the client area: the lines and seven cells each way.
        const QSize cell = grid.CellSizeFromFont();
        EXPECT_EQ(grid.columnWidth(0), cell.width() + line);
        EXPECT_EQ(grid.columnWidth(6), cell.width());
        EXPECT_EQ(grid.rowHeight(6), cell.height());
      }
    }
  }
}

TEST(qvCalendarTest, BorderAndGridLinesTakeTheirWidthFromTheProperties) {
  TqvCalendar grid(nullptr);
  EXPECT_EQ(grid.GridLineWidth(), 1);
  EXPECT_EQ(grid.BorderStyle(), TqvCalendar::bsSingle);
  const QSize framed = grid.sizeHint();
  EXPECT_GT(grid.frameWidth(), 0);
  grid.SetBorderStyle(TqvCalendar::bsNone);
  EXPECT_EQ(grid.frameWidth(), 0);
  const QSize bare = grid.sizeHint();
  EXPECT_LT(bare.width(), framed.width());
  grid.SetGridLineWidth(0);
  EXPECT_EQ(grid.sizeHint(), bare - QSize(6, 6));
  grid.SetGridLineWidth(-2);
  EXPECT_EQ(grid.GridLineWidth(), 0);

  // Client 7 x 30 + 6 x 4 wide: each cell 30, the line after it in its column.
  grid.SetGridLineWidth(4);
  grid.resize(7 * 30 + 6 * 4, 7 * 20 + 6 * 4);
  grid.show();
  EXPECT_EQ(grid.columnWidth(0), 34);
  EXPECT_EQ(grid.columnWidth(6), 30);
  EXPECT_EQ(grid.rowHeight(5), 24);
  EXPECT_EQ(grid.rowHeight(6), 20);
  // A click in the middle of a cell still picks its day.
  grid.Calendar().SetCalendarDate(EncodeDate(2024, 6, 1));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(3, 2)).center());
  EXPECT_EQ(grid.Calendar().Day(), 11);
}

}  // namespace
