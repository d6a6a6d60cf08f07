#include "qvCalendar.h"

#include <platform/rtl/Clock.h>
#include <platform/rtl/FormatSettings.h>

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>

#include <algorithm>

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
  if (!aIndex.isValid()) return Qt::NoItemFlags;
  // The weekday names are drawn as enabled text, never selected.
  if (aIndex.row() == 0) return Qt::ItemIsEnabled;
  if (mReadOnly) return Qt::NoItemFlags;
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
  mDay = std::min(aDay, DaysPerMonth(aYear, aMonth));
  UpdateCalendar();
  if (OnChange) OnChange();
}

void TqvCalendarModel::SetYear(int aValue) {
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
  const int day = mMonth == 2 && mDay == 29 ? 28 : mDay;
  SetDate(mYear + aStep, mMonth, day);
}

QString TqvCalendarModel::CellText(int aColumn, int aRow) const {
  if (aColumn < 0 || aColumn > 6 || aRow < 0 || aRow > 6) return QString();
  if (aRow == 0) {
    const TFormatSettings& settings = mSettings ? *mSettings : DefaultFormatSettings();
    return settings.ShortDayNames[static_cast<size_t>((aColumn + mStartOfWeek) % 7)];
  }
  const int day = aColumn + mMonthOffset + (aRow - 1) * 7;
  return day >= 1 && day <= DaysThisMonth() ? QString::number(day) : QString();
}

void TqvCalendarModel::SetFormatSettings(const TFormatSettings* aSettings) {
  mSettings = aSettings;
  emit dataChanged(index(0, 0), index(0, 6));
}

int TqvCalendarModel::CurrentColumn() const { return (mDay - mMonthOffset) % 7; }
int TqvCalendarModel::CurrentRow() const { return (mDay - mMonthOffset) / 7 + 1; }

void TqvCalendarModel::UpdateCalendar() {
  const int weekday = DayOfWeek(EncodeDate(mYear, mMonth, 1));  // 1 = Sunday
  mMonthOffset = 2 - ((weekday - mStartOfWeek + 7) % 7);
  // Day 1 never falls before column 0.
  if (mMonthOffset == 2) mMonthOffset = -5;
  beginResetModel();
  endResetModel();
}

// ---- the grid ----

namespace {

// Draws a cell's content inside the part of its column and row that the
// grid line beside it leaves free, so that text stays centred in the cell.
class TCellDelegate : public QStyledItemDelegate {
public:
  explicit TCellDelegate(TqvCalendar* aGrid) : QStyledItemDelegate(aGrid), mGrid(*aGrid) {}
  void paint(QPainter* aPainter, const QStyleOptionViewItem& aOption, const QModelIndex& aIndex) const override {
    QStyleOptionViewItem option = aOption;
    const int line = mGrid.GridLineWidth();
    if (aIndex.column() < 6) option.rect.setWidth(std::max(0, option.rect.width() - line));
    if (aIndex.row() < 6) option.rect.setHeight(std::max(0, option.rect.height() - line));
    QStyledItemDelegate::paint(aPainter, option, aIndex);
  }

private:
  const TqvCalendar& mGrid;
};

constexpr int kCellMarginX = 8;  // both sides together
constexpr int kCellMarginY = 6;

}  // namespace

TqvCalendar::TqvCalendar(QWidget* aParent) : QTableView(aParent) {
  setModel(&mModel);
  setItemDelegate(new TCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The lines are drawn here, GridLineWidth thick; Qt's own are one pixel.
  setShowGrid(false);
  SetBorderStyle(bsSingle);
  mModel.OnChange = [this] { ShowCurrentCell(); };
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& aIndex) {
    const QString text = mModel.CellText(aIndex.column(), aIndex.row());
    if (aIndex.row() == 0 || text.isEmpty()) {
      ShowCurrentCell();  // a press on a weekday name moved the cursor there
      return;
    }
    mModel.SetDay(text.toInt());
    if (OnClick) OnClick();
  });
  connect(&mModel, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentCell(); });
  connect(&mModel, &QAbstractItemModel::dataChanged, this, [this] { updateGeometry(); });
  ShowCurrentCell();
}

void TqvCalendar::SetGridLineWidth(int aValue) {
  aValue = std::max(0, aValue);
  if (aValue == mGridLineWidth) return;
  mGridLineWidth = aValue;
  LayCells();
  updateGeometry();
  viewport()->update();
}

void TqvCalendar::SetBorderStyle(TBorderStyle aValue) {
  mBorderStyle = aValue;
  setFrameStyle(aValue == bsSingle ? QFrame::StyledPanel | QFrame::Sunken : QFrame::NoFrame);
  LayCells();
  updateGeometry();
}

QSize TqvCalendar::CellSizeFromFont() const {
  QFont bold = font();
  bold.setBold(true);
  const QFontMetrics names(bold);
  const QFontMetrics days(font());
  int width = days.horizontalAdvance(QStringLiteral("30"));
  for (int column = 0; column < 7; ++column)
    width = std::max(width, names.horizontalAdvance(mModel.CellText(column, 0)));
  return {width + kCellMarginX, std::max(names.height(), days.height()) + kCellMarginY};
}

QSize TqvCalendar::sizeHint() const {
  const QSize cell = CellSizeFromFont();
  const int frame = 2 * frameWidth();
  return {7 * cell.width() + 6 * mGridLineWidth + frame, 7 * cell.height() + 6 * mGridLineWidth + frame};
}

void TqvCalendar::ShowCurrentCell() {
  const QModelIndex current = mModel.index(mModel.CurrentRow(), mModel.CurrentColumn());
  selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void TqvCalendar::LayCells() {
  // Each cell gets (client - 6 lines) div 7; the line after a cell belongs
  // to its column or row.
  const int line = mGridLineWidth;
  const int width = std::max(0, (viewport()->width() - 6 * line) / 7);
  const int height = std::max(0, (viewport()->height() - 6 * line) / 7);
  for (int i = 0; i < 7; ++i) {
    setColumnWidth(i, width + (i < 6 ? line : 0));
    setRowHeight(i, height + (i < 6 ? line : 0));
  }
}

void TqvCalendar::resizeEvent(QResizeEvent* aEvent) {
  QTableView::resizeEvent(aEvent);
  LayCells();
}

void TqvCalendar::changeEvent(QEvent* aEvent) {
  QTableView::changeEvent(aEvent);
  if (aEvent->type() == QEvent::FontChange) updateGeometry();
}

void TqvCalendar::paintEvent(QPaintEvent* aEvent) {
  QTableView::paintEvent(aEvent);
  const int line = mGridLineWidth;
  if (line <= 0) return;
  QPainter painter(viewport());
  QStyleOption option;
  option.initFrom(this);
  const QColor colour = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  for (int i = 0; i < 6; ++i) {
    const int x = columnViewportPosition(i) + columnWidth(i) - line;
    const int y = rowViewportPosition(i) + rowHeight(i) - line;
    painter.fillRect(x, 0, line, viewport()->height(), colour);
    painter.fillRect(0, y, viewport()->width(), line, colour);
  }
}
