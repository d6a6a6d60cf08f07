#pragma once

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FormatSettings.h>

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

// A month as a grid of 7 columns and 7 rows: row 0 the short weekday names
// (StartOfWeek first, 0 = Sunday), rows 1 to 6 the day numbers. The model
// holds the date and every rule; the view only shows it.
//
// Setting Year, Month or Day ignores a value below 1 and a value equal to
// the current one; a month above 12 and a day beyond this month are
// ignored too. A new year or month keeps the day when the target month has
// it, else takes its last day. Every change of the date fires OnChange.
class TqvCalendarModel : public QAbstractTableModel {
public:
  explicit TqvCalendarModel(QObject* aParent = nullptr);

  int rowCount(const QModelIndex& aParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& aParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& aIndex, int aRole = Qt::DisplayRole) const override;
  // Only day cells with text can be selected, and only when not read-only;
  // the weekday names are enabled text that is never selected.
  Qt::ItemFlags flags(const QModelIndex& aIndex) const override;

  static bool IsLeapYear(int aYear);
  static int DaysPerMonth(int aYear, int aMonth);
  int DaysThisMonth() const { return DaysPerMonth(mYear, mMonth); }

  TDateTime CalendarDate() const;
  void SetCalendarDate(TDateTime aValue);
  int Year() const { return mYear; }
  int Month() const { return mMonth; }
  int Day() const { return mDay; }
  void SetYear(int aValue);
  void SetMonth(int aValue);
  void SetDay(int aValue);
  int StartOfWeek() const { return mStartOfWeek; }
  void SetStartOfWeek(int aValue);
  bool UseCurrentDate() const { return mUseCurrentDate; }
  void SetUseCurrentDate(bool aValue);
  bool ReadOnly() const { return mReadOnly; }
  void SetReadOnly(bool aValue) { mReadOnly = aValue; }

  // The weekday names of row 0 come from these settings (the process-wide
  // ones until set); the record must outlive the model.
  void SetFormatSettings(const TFormatSettings* aSettings);

  void NextMonth() { ChangeMonth(1); }
  void PrevMonth() { ChangeMonth(-1); }
  void NextYear() { ChangeYear(1); }
  void PrevYear() { ChangeYear(-1); }

  // Added to a cell's column and week row to give its day number.
  int MonthOffset() const { return mMonthOffset; }
  // Empty for a cell outside the month.
  QString CellText(int aColumn, int aRow) const;
  // The cell of the current day.
  int CurrentColumn() const;
  int CurrentRow() const;

  std::function<void()> OnChange;

private:
  void SetDate(int aYear, int aMonth, int aDay);
  void ChangeMonth(int aStep);
  void ChangeYear(int aStep);
  void UpdateCalendar();

  int mYear = 1900;
  int mMonth = 1;
  int mDay = 1;
  int mStartOfWeek = 0;
  int mMonthOffset = 0;
  bool mUseCurrentDate = true;
  bool mReadOnly = false;
  const TFormatSettings* mSettings = nullptr;
};

// The grid on a calendar model: a click on a day cell sets the day, then
// OnClick fires; a click on an empty cell does nothing. GridLineWidth pixels
// of line lie between neighbouring cells (0: none); the cells share the
// rest of the client area.
class TqvCalendar : public QTableView {
public:
  enum TBorderStyle { bsNone, bsSingle };

  explicit TqvCalendar(QWidget* aParent);
  TqvCalendarModel& Calendar() { return mModel; }
  std::function<void()> OnClick;

  int GridLineWidth() const { return mGridLineWidth; }
  // Negative widths count as 0.
  void SetGridLineWidth(int aValue);
  TBorderStyle BorderStyle() const { return mBorderStyle; }
  void SetBorderStyle(TBorderStyle aValue);
  // The smallest cell that shows the widest weekday name (bold, as row 0
  // draws it) and a two-digit day in the grid's font, with a margin.
  QSize CellSizeFromFont() const;
  // Seven such cells each way, the lines between them and the frame.
  QSize sizeHint() const override;

protected:
  void resizeEvent(QResizeEvent* aEvent) override;
  void paintEvent(QPaintEvent* aEvent) override;
  void changeEvent(QEvent* aEvent) override;

private:
  void ShowCurrentCell();
  void LayCells();
  TqvCalendarModel mModel;
  int mGridLineWidth = 1;
  TBorderStyle mBorderStyle = bsSingle;
};
