/*
 * Keeps one month as a 7×7 grid for a table view. Row 0 holds the short day names, starting at
 * mStartOfWeek. Rows 1 to 6 hold the day numbers, placed by mMonthOffset. Every date change goes
 * through SetDate, which clamps the day, recomputes the offset, resets the model and then calls
 * OnChange. TqvCalendar shows the model, puts its current cell back on the selected day after
 * every reset, and turns a click on a day cell into SetDay followed by OnClick.
 */
#include "qvCalendar.h"

#include <platform/rtl/Clock.h>
#include <platform/rtl/FormatSettings.h>

#include <QFont>
#include <QHeaderView>

TqvCalendarModel::TqvCalendarModel(QObject* aParent) : QAbstractTableModel(aParent) {
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  mYear = year;
  mMonth = month;
  mDay = day;
  UpdateCalendar();
}

int TqvCalendarModel::rowCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : 7; }
int TqvCalendarModel::columnCount(const QModelIndex& aParent) const { return aParent.isValid() ? 0 : 7; }

QVariant TqvCalendarModel::data(const QModelIndex& aIndex, int aRole) const {
  if (!aIndex.isValid()) return {};
  if (aRole == Qt::DisplayRole) return CellText(aIndex.column(), aIndex.row());
  if (aRole == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  if (aRole == Qt::FontRole && aIndex.row() == 0) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return {};
}

Qt::ItemFlags TqvCalendarModel::flags(const QModelIndex& aIndex) const {
  // The header row, the blank cells before day 1 and after the last day, and every cell of a
  // read-only calendar are neither enabled nor selectable.
  if (!aIndex.isValid() || aIndex.row() == 0 || mReadOnly) return Qt::NoItemFlags;
  if (CellText(aIndex.column(), aIndex.row()).isEmpty()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool TqvCalendarModel::IsLeapYear(int aYear) { return aYear % 4 == 0 && (aYear % 100 != 0 || aYear % 400 == 0); }

int TqvCalendarModel::DaysPerMonth(int aYear, int aMonth) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (aMonth < 1 || aMonth > 12) return 0;
  return days[aMonth - 1] + (aMonth == 2 && IsLeapYear(aYear) ? 1 : 0);
}

TDateTime TqvCalendarModel::CalendarDate() const { return EncodeDate(mYear, mMonth, mDay); }

void TqvCalendarModel::SetCalendarDate(TDateTime aValue) {
  int year = 0, month = 0, day = 0;
  DecodeDate(aValue, year, month, day);
  SetDate(year, month, day);
}

void TqvCalendarModel::SetDate(int aYear, int aMonth, int aDay) {
  mYear = aYear;
  mMonth = aMonth;
  // Clamps the day to the month's length, e.g. SetDate(2023, 2, 31) stores 28. OnChange runs after
  // the reset, so a listener already sees the new grid.
  mDay = std::min(aDay, DaysPerMonth(aYear, aMonth));
  UpdateCalendar();
  if (OnChange) OnChange();
}

void TqvCalendarModel::SetYear(int aValue) {
  // An unchanged value returns early, so OnChange fires only on a real change. A value set by hand
  // clears mUseCurrentDate, as SetMonth and SetDay also do.
  if (aValue < 1 || aValue == mYear || aValue > 9999) return;
  mUseCurrentDate = false;
  SetDate(aValue, mMonth, mDay);
}

void TqvCalendarModel::SetMonth(int aValue) {
  if (aValue < 1 || aValue > 12 || aValue == mMonth) return;
  mUseCurrentDate = false;
  SetDate(mYear, aValue, mDay);
}

void TqvCalendarModel::SetDay(int aValue) {
  if (aValue < 1 || aValue > DaysThisMonth() || aValue == mDay) return;
  mUseCurrentDate = false;
  SetDate(mYear, mMonth, aValue);
}

void TqvCalendarModel::SetStartOfWeek(int aValue) {
  if (aValue < 0 || aValue > 6 || aValue == mStartOfWeek) return;
  mStartOfWeek = aValue;
  UpdateCalendar();
}

void TqvCalendarModel::SetUseCurrentDate(bool aValue) {
  if (aValue == mUseCurrentDate) return;
  mUseCurrentDate = aValue;
  if (aValue) SetCalendarDate(Date());
}

void TqvCalendarModel::ChangeMonth(int aStep) {
  // A month past December becomes January of the next year, and one before January becomes
  // December of the previous year. E.g. ChangeMonth(1) from 31 January 2023 gives 28 February 2023
  // after clamping.
  int year = mYear, month = mMonth + aStep;
  if (month > 12) {
    month = 1;
    ++year;
  } else if (month < 1) {
    month = 12;
    --year;
  }
  SetDate(year, month, std::min(mDay, DaysPerMonth(year, month)));
}

void TqvCalendarModel::ChangeYear(int aStep) {
  // 29 February turns into 28 even when the target year is a leap year, e.g. ChangeYear(4) from 29
  // February 2024 gives 28 February 2028.
  const int day = mMonth == 2 && mDay == 29 ? 28 : mDay;
  SetDate(mYear + aStep, mMonth, day);
}

QString TqvCalendarModel::CellText(int aColumn, int aRow) const {
  if (aColumn < 0 || aColumn > 6 || aRow < 0 || aRow > 6) return QString();
  if (aRow == 0) return DefaultFormatSettings().ShortDayNames[static_cast<size_t>((aColumn + mStartOfWeek) % 7)];
  // Row 1, column c holds day c + mMonthOffset, and each later row adds 7. A value outside 1 to
  // the month's length gives a blank cell.
  const int day = aColumn + mMonthOffset + (aRow - 1) * 7;
  return day >= 1 && day <= DaysThisMonth() ? QString::number(day) : QString();
}

// Inverts CellText's formula, since mDay - mMonthOffset = column + 7 × (row - 1). E.g. offset -5
// and day 1 give 6: column 6 of row 1.
int TqvCalendarModel::CurrentColumn() const { return (mDay - mMonthOffset) % 7; }
int TqvCalendarModel::CurrentRow() const { return (mDay - mMonthOffset) / 7 + 1; }

void TqvCalendarModel::UpdateCalendar() {
  const int weekday = DayOfWeek(EncodeDate(mYear, mMonth, 1));  // 1 = Sunday
  // With mStartOfWeek 0, a first day on Sunday (1) gives offset 1, putting day 1 in column 0. A
  // Tuesday (3) gives -1, putting it in column 2. A distance of 0 would yield 2, which would place
  // day 1 at column -1, so it is replaced by -5, which places it in column 6.
  mMonthOffset = 2 - ((weekday - mStartOfWeek + 7) % 7);
  // Day 1 never falls before column 0.
  if (mMonthOffset == 2) mMonthOffset = -5;
  // The reset makes views reread every cell and emits modelReset, which TqvCalendar uses to
  // restore its current cell.
  beginResetModel();
  endResetModel();
}

// ---- the grid ----

TqvCalendar::TqvCalendar(QWidget* aParent) : QTableView(aParent) {
  setModel(&mModel);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  mModel.OnChange = [this] { ShowCurrentCell(); };
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& aIndex) {
    const QString text = mModel.CellText(aIndex.column(), aIndex.row());
    // Header and blank cells are ignored. A click on the day already selected changes nothing in
    // the model but still calls OnClick.
    if (aIndex.row() == 0 || text.isEmpty()) return;
    mModel.SetDay(text.toInt());
    if (OnClick) OnClick();
  });
  // The reset clears the view's selection. This connection, together with OnChange, puts the
  // current cell back on the model's day after every change.
  connect(&mModel, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentCell(); });
  ShowCurrentCell();
}

void TqvCalendar::ShowCurrentCell() {
  const QModelIndex current = mModel.index(mModel.CurrentRow(), mModel.CurrentColumn());
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void TqvCalendar::resizeEvent(QResizeEvent* aEvent) {
  QTableView::resizeEvent(aEvent);
  const int line = showGrid() ? 1 : 0;
  // Splits the viewport evenly after one pixel is taken for each of the six inner grid lines. E.g.
  // a 216-pixel-wide viewport with a grid gives 30-pixel columns, and the remainder of the
  // division stays unused.
  const int width = (viewport()->width() - 6 * line) / 7;
  const int height = (viewport()->height() - 6 * line) / 7;
  for (int i = 0; i < 7; ++i) {
    setColumnWidth(i, width);
    setRowHeight(i, height);
  }
}
