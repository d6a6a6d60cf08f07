/*
 * Entry controls for edit-box fields: plain edits (numbers, case-id query lists, record-number
 * help), dates, times, yes/no answers and memos. A value comes in by one of two routes.
 * SetStoredValue takes the fixed form the field stores (US dates and times, "." numbers) and shows
 * it in the user's locale. SetValue takes a default's text in the user's form. GetRawValue,
 * DateValue and NumberValue read the typed text back. ClipboardValue and PasteClipboardValue turn
 * the text into a locale-free form for record copies and back again. PrepareInfoPanel builds
 * widgets that it hands to the core's information-panel list; the core may delete them at any
 * time, so each member holding one is tested before use.
 */
#include "DEControlEdit.h"

#include <dataentry/DERecordClipboard.h>
#include <dataentry/DERest.h>
#include "qvCalendar.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvXmlDom.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/BoolConv.h>
#include <platform/rtl/Clock.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/PlainDigits.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Names of the field's custom properties. A QueryPrefix makes the edit offer a case-id list;
// either normalizer makes it show record-number figures.
const QString kQueryPrefix = QStringLiteral("QueryPrefix");
const QString kIntersectionNormalizer = QStringLiteral("IntersectionNormalizer");
const QString kNodeNormalizer = QStringLiteral("NodeNormalizer");
// The most records asked of the server per case-id query; the "[List limited to 500 items]" line
// in FillCaseIdList spells the same number out.
constexpr int kCaseIdTopN = 500;

// Empty once the field has gone, since EntryField then returns nullptr.
QString Property(const TDEControl& aControl, const QString& aName) {
  const ThvDEEntryFieldExpr* field = aControl.EntryField();
  return field ? field->CustomProperty(aName) : QString();
}

// A value of a query's output as the user reads it: a date in the form the
// server stores ("03/15/2024", "03/15/2024 00:00:00.000": month first,
// whatever the locale) is shown in the user's short date form, with the
// time when it has one; everything else stays as it stands.
QString ShownQueryValue(const QString& aValue, const TFormatSettings& aSettings) {
  // Two-digit month and day, four-digit year, then an optional time with optional milliseconds.
  // The trailing \b and the lookahead reject a date that runs on into more digits: "01/02/2024.5"
  // gives no match at all, rather than a converted date followed by ".5".
  static const QRegularExpression stored(
      QStringLiteral("\\b\\d{2}/\\d{2}/\\d{4}(?: \\d{2}:\\d{2}:\\d{2}(?:\\.\\d{3})?)?\\b(?![.:]\\d)"));
  // The output is rebuilt piece by piece: the text between matches is copied unchanged and each
  // converted match is appended, while done marks the end of the last piece taken.
  QString shown;
  qsizetype done = 0;
  QRegularExpressionMatchIterator matches = stored.globalMatch(aValue);
  while (matches.hasNext()) {
    const QRegularExpressionMatch match = matches.next();
    TDateTime value = 0;
    try {
      value = qvUSStrToDateTime(match.captured());
    } catch (const std::exception&) {
      // done is not advanced, so the next copy of text between matches, or the final tail, carries
      // this unreadable match through unchanged.
      continue;  // "13/45/2024" is no stored date
    }
    QString text = FormatDateTime(aSettings.ShortDateFormat, value, aSettings);
    // "03/15/2024 00:00:00.000" has no fraction of a day, so only the date shows; "03/15/2024
    // 14:30:00" gains the short time as well.
    if (Frac(value) != 0) text += u' ' + FormatDateTime(aSettings.ShortTimeFormat, value, aSettings);
    // A right-to-left date ("8\u200F/1\u200F/2024") inside a left-to-right
    // line would be reordered with its neighbours ("82024/1/"): isolated,
    // it shows as it does in its own field.
    if (std::any_of(text.begin(), text.end(), IsBidiMark)) text = u'\u2068' + text + u'\u2069';
    // For example, "Due 03/15/2024" becomes "Due " followed by the date in the locale's short
    // form.
    shown += aValue.mid(done, match.capturedStart() - done) + text;
    done = match.capturedEnd();
  }
  return shown + aValue.mid(done);
}

// A widget of the information panel: shown, and handed to the core's list.
template <class T>
T* AddInfo(TDEControlCore& aCore, T* aWidget) {
  // The core's ClearInfoControls deletes every widget in its list that is still alive, so the
  // returned pointer may dangle after the next clear; callers store it in a QPointer.
  aWidget->show();
  aCore.AddInfoControl(aWidget);
  return aWidget;
}

}  // namespace

// ---- TDEControlEdit ----

TDEControlEdit::~TDEControlEdit() {
  // DeleteOwned deletes only what is still alive: these info widgets may already have been deleted
  // by a ClearInfoControls run for another control.
  DeleteOwned(mQueryList);
  DeleteOwned(mCaseIdList);
  DeleteOwned(mMemo);
}

// Only float columns are converted. Invariant "12.5" is trimmed, read and shown as FloatToStr
// writes it for the session locale (for example "12,5"). Integers, unreadable text and infinities
// go to SetValue unchanged.
void TDEControlEdit::SetStoredValue(const QString& aValue) {
  const ThvDEEntryFieldExpr* field = EntryField();
  double number = 0;
  if (field && IsFloatFieldType(field->FieldType()) && TryStrToFloatInvariant(Trim(aValue), number) &&
      std::isfinite(number)) {
    SetValue(FloatToStr(number, Core().LocaleFormatSettings()));
    return;
  }
  SetValue(aValue);
}

namespace {

// True for integer and float columns; false when the field is gone.
bool IsNumberColumn(const ThvDEEntryFieldExpr* aField) {
  return aField && (IsIntegerFieldType(aField->FieldType()) || IsFloatFieldType(aField->FieldType()));
}

// A number as the user's locale may write it, with ASCII digits, "-" for
// the minus sign U+2212 and no bidirectional marks.
QString PlainNumberText(const QString& aText) {
  QString plain = PlainDigitsText(aText);
  plain.replace(u'\u2212', u'-');
  return plain;
}

}  // namespace

// Number columns read back in plain form: digits of the user's script become ASCII and U+2212
// becomes "-", so "−١٢" reads as "-12". Other columns return the text as typed.
QString TDEControlEdit::GetRawValue() const {
  const QString text = Text();
  return IsNumberColumn(EntryField()) ? PlainNumberText(text) : text;
}

// Number columns copy a canonical form. A whole number is rewritten through QString::number; a
// decimal is read under DefaultFormatSettings and written in the invariant form. Blank, non-number
// or unreadable text is copied as typed, so the paste side can leave it to the field's check.
QString TDEControlEdit::ClipboardValue() const {
  const QString raw = GetRawValue();
  const ThvDEEntryFieldExpr* field = EntryField();
  if (!IsNumberColumn(field) || Trim(raw).isEmpty()) return raw;
  if (IsIntegerFieldType(field->FieldType())) {
    int whole = 0;
    return TryDecimalStrToInt(raw, whole) ? QString::number(whole) : raw;
  }
  double number = 0;
  return TryStrToFloat(raw, number, DefaultFormatSettings()) && std::isfinite(number) ? FloatToStrInvariant(number)
                                                                                       : raw;
}

// Blank text and non-number columns fall back to the base paste, which always succeeds. A whole
// number that does not read is set as pasted, not in its plain form.
bool TDEControlEdit::PasteClipboardValue(const QString& aValue) {
  const ThvDEEntryFieldExpr* field = EntryField();
  if (!IsNumberColumn(field) || Trim(aValue).isEmpty()) return TDEControlBaseEdit::PasteClipboardValue(aValue);
  const QString plain = PlainNumberText(aValue);
  if (IsIntegerFieldType(field->FieldType())) {
    int whole = 0;
    SetRawValue(TryDecimalStrToInt(plain, whole) ? QString::number(whole) : aValue);
    return true;
  }
  // "12.5" (this version's copies, and older ones of a decimal point) and
  // "12,5" (older copies of a decimal comma) each read one way only: no
  // locale groups thousands in a typed number.
  double number = 0;
  // The lambda treats an infinite result as unread, so an overflowing copy is not taken as a
  // number.
  const TCopiedReading reading = ReadCopiedText(
      plain, DefaultFormatSettings(),
      [](const QString& aText, const TFormatSettings& aSettings, double& aNumber) {
        return TryStrToFloat(aText, aNumber, aSettings) && std::isfinite(aNumber);
      },
      number);
  // An ambiguous reading returns false before anything is set, keeping the control's current text.
  if (reading == TCopiedReading::Ambiguous) return false;
  // A reading is written back with the same DefaultFormatSettings used by ClipboardValue. Unread
  // text is set exactly as pasted.
  SetRawValue(reading == TCopiedReading::Read ? FloatToStr(number, DefaultFormatSettings()) : aValue);
  return true;
}

// Reads the plain form from GetRawValue, so digits of the user's script count; an empty text is
// null and yields 0.
int TDEControlEdit::NumberValue(bool& aIsNull) const {
  const QString text = GetRawValue();
  aIsNull = text.isEmpty();
  // Decimal digits only: "$10" is no 16 and "0x1A" no 26 to a clerk.
  return aIsNull ? 0 : DecimalStrToInt(text);
}

// Two modes. Without a QueryPrefix the panel is emptied, and only a record-number field gets a
// read-only memo, filled by UpdateLookupLabel. With a prefix the query list and the case-id list
// are kept while still alive and clean, so entering the edit again does not fetch again.
void TDEControlEdit::PrepareInfoPanel() {
  const QString prefix = Property(*this, kQueryPrefix);
  QWidget* panel = InfoPanel();
  if (prefix.isEmpty()) {
    Core().ClearInfoControls();
    const bool recordNumber =
        !Property(*this, kIntersectionNormalizer).isEmpty() || !Property(*this, kNodeNormalizer).isEmpty();
    if (!recordNumber || !panel) return;
    mMemo = AddInfo(Core(), new QPlainTextEdit(panel));
    mMemo->setObjectName(Name() + QStringLiteral("InfoMemo"));
    mMemo->setReadOnly(true);
    // No-focus info widgets never take the focus from the edit, so clicking them does not run the
    // edit's exit check.
    mMemo->setFocusPolicy(Qt::NoFocus);
    mMemo->setGeometry(panel->rect());
    UpdateLookupLabel();
    return;
  }

  // Another control has emptied the panel since: build and fetch again.
  if (!mQueryList || !mCaseIdList) mCIDDirty = true;
  if (!mCIDDirty) return;
  // Also deletes this control's own old lists, if any survive, before the new ones are made.
  Core().ClearInfoControls();
  if (!panel) return;

  QString listXML, error;
  TDERest* rest = Core().Rest();
  // No session, or a failed attribute listing, raises with this method's name in front of the
  // server's error.
  if (!rest || !rest->ListPSRattrs(Core().Handle(), Core().UserGroup(), Core().UserLogin(), QString(), QString(),
                                   QString(), QString(), QStringLiteral("query"), true, listXML, error)) {
    throw EqvException(QStringLiteral("TDEControlEdit.PrepareInfoPanel: ") +
                       (rest ? error : QStringLiteral("not logged in")));
  }
  QStringList names;
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, listXML);
  // The prefix test ignores case: a prefix "CID" keeps "cidOpen". Names stay in document order.
  const QString lowerPrefix = prefix.toLower();
  for (const TqvXmlNode& item : TqvXmlDom::selectNodes(document.DocumentElement(), QStringLiteral("//HvSqlObject"))) {
    const QString name = TqvXmlDom::selectString(item, QStringLiteral("Name"));
    if (name.toLower().startsWith(lowerPrefix)) names.append(name);
  }

  mQueryList = AddInfo(Core(), new QComboBox(panel));
  mQueryList->setObjectName(Name() + QStringLiteral("QueryList"));
  mQueryList->setFocusPolicy(Qt::NoFocus);
  mQueryList->setGeometry(0, 0, panel->width(), mQueryList->sizeHint().height());
  mQueryList->addItems(names);
  // The remembered CIDQuery is found ignoring case. When no name matches, the first is chosen and
  // stored as the new setting.
  if (!names.isEmpty()) {
    int selected = -1;
    for (int i = 0; i < names.size() && selected < 0; ++i)
      if (names[i].compare(Core().CIDQuery(), Qt::CaseInsensitive) == 0) selected = i;
    if (selected < 0) {
      selected = 0;
      Core().SetCIDQuery(names[0]);
    }
    // The current index is set before currentIndexChanged is connected, so filling and selecting
    // here run no QueryChanged and no extra fetch.
    mQueryList->setCurrentIndex(selected);
  }
  // mQueryList is the connection's context, so the lambda is dropped when the combo box is
  // deleted.
  QObject::connect(mQueryList, &QComboBox::currentIndexChanged, mQueryList,
                   [this] { Guarded([this] { QueryChanged(); }, mQueryList); });

  const int top = mQueryList->height() + 2;
  mCaseIdList = AddInfo(Core(), new QListWidget(panel));
  mCaseIdList->setObjectName(Name() + QStringLiteral("CaseIdList"));
  mCaseIdList->setFocusPolicy(Qt::NoFocus);
  // std::max keeps the height at zero or more when the panel is shorter than the query list.
  mCaseIdList->setGeometry(0, top, panel->width(), std::max(0, panel->height() - top));
  QObject::connect(mCaseIdList, &QListWidget::itemClicked, mCaseIdList,
                   [this] { Guarded([this] { CaseIdClicked(); }, mCaseIdList); });
  // mCIDDirty is always true at this point, since a clean state returned earlier, so this fetch
  // always runs.
  FillCaseIdList();
}

// Runs on a new selection: the choice is stored in the session setting and the list is refetched.
void TDEControlEdit::QueryChanged() {
  mCIDDirty = true;
  if (mQueryList) Core().SetCIDQuery(mQueryList->currentText());
  FillCaseIdList();
}

// Runs only with a dirty flag and a live list. The flag is cleared before the fetch, so a failed
// fetch is not repeated on every UpdateLookupLabel call.
void TDEControlEdit::FillCaseIdList() {
  if (!mCaseIdList || !mCIDDirty) return;
  mCaseIdList->clear();
  mCIDDirty = false;
  if (!mQueryList || mQueryList->currentIndex() < 0) return;
  QString output, error;
  TDERest* rest = Core().Rest();
  if (!rest || !rest->QueryContent(Core().Handle(), Core().UserGroup(), Core().UserLogin(), mQueryList->currentText(),
                                   QString(), QString(), kCaseIdTopN, Property(*this, kQueryPrefix),
                                   QStringLiteral("<qvroot/>"), output, error)) {
    // A failed fetch shows its error in the list, one row per line of the message.
    mCaseIdList->addItems((rest ? error : QStringLiteral("not logged in")).split(QLatin1Char('\n')));
    return;
  }
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, output);
  const TqvXmlNodeList records =
      TqvXmlDom::selectNodes(document.DocumentElement(), QStringLiteral("//Output/qvroot/Records/Record"));
  // A record missing either field shows "not found" in that half of the row.
  const QString notFound = QStringLiteral("not found");
  const TFormatSettings& settings = Core().LocaleFormatSettings();
  // Each row reads "<CaseId> | <Description>", with stored dates in either half shown in the
  // user's form.
  for (const TqvXmlNode& record : records) {
    mCaseIdList->addItem(
        ShownQueryValue(TqvXmlDom::selectString(record, QStringLiteral("Field[@Name=\"CaseId\"]/Value"), notFound),
                        settings) +
        QStringLiteral(" | ") +
        ShownQueryValue(
            TqvXmlDom::selectString(record, QStringLiteral("Field[@Name=\"Description\"]/Value"), notFound),
            settings));
  }
  // Reaching the cap means the server may hold more records than are shown.
  if (records.size() >= kCaseIdTopN) mCaseIdList->addItem(QStringLiteral("[List limited to 500 items]"));
}

// Takes the first "|"-separated token, trimmed: the row "1042 | Broken pipe" puts "1042" in the
// edit. Focus then goes back to the edit, because the list never takes it.
void TDEControlEdit::CaseIdClicked() {
  if (!mCaseIdList || !mCaseIdList->currentItem()) return;
  TStringList tokens;
  tokens.SetDelimiter(QLatin1Char('|'));
  tokens.SetQuoteChar(QLatin1Char('"'));
  tokens.SetStrictDelimiter(true);
  tokens.SetDelimitedText(mCaseIdList->currentItem()->text());
  SetText(tokens.Count() > 0 ? Trim(tokens.Strings(0)) : QString());
  SetFocus();
}

// Runs the record-number figures through the core again on every call, which reloads the
// normalizers. It then refetches the case-id list if that list is dirty.
void TDEControlEdit::UpdateLookupLabel() {
  if (mMemo) {
    const QString intersections = Property(*this, kIntersectionNormalizer);
    const QString nodes = Property(*this, kNodeNormalizer);
    if (!intersections.isEmpty() || !nodes.isEmpty()) {
      int low = 0, high = 0, count = 0;
      // Raises what the reload raises; the memo then keeps its earlier text.
      Core().RecordNumberFigures(intersections, nodes, low, high, count);
      mMemo->setPlainText(
          QStringList{
              QStringLiteral("This type of record requires that you enter a number for the new record. "),
              QString(),
              QStringLiteral("If you enter a number representing an existing record, you will be prompted to edit that "
                             "record. "),
              QStringLiteral("If you enter an unused number, you may create a new record. "),
              QString(),
              QStringLiteral("The information below can help you pick an appropriate record number. Note that it is "
                             "possible that there are \"holes\" in the list of numbers, so they may not be contiguous."),
              QString(),
              QStringLiteral("-------------------------"),
              Format(QStringLiteral("Total number of items in the table: %d"), {count}),
              Format(QStringLiteral("Lowest record id : %d"), {low}),
              Format(QStringLiteral("Highest record id: %d"), {high}),
              QString(),
          }
              .join(QLatin1Char('\n')));
    }
  }
  FillCaseIdList();
}

// ---- TDEControlDate ----

TDEControlDate::~TDEControlDate() {
  DeleteOwned(mDateControl);
  DeleteOwned(mDateInfoLabel);
  DeleteOwned(mPreviousBut);
  DeleteOwned(mForwardBut);
}

// Wraps any conversion failure into the qvInvalidDateTime sentinel, so callers compare rather than
// catch.
TDateTime TDEControlDate::ReadDate(const QString& aText) const {
  try {
    return qvStrToDateTimeAny(aText, Core().LocaleFormatSettings());
  } catch (const std::exception&) {
    return qvInvalidDateTime;
  }
}

// Rebuilt on every entry: a calendar centred below the month label, with month-step buttons under
// it.
void TDEControlDate::PrepareInfoPanel() {
  Core().ClearInfoControls();
  QWidget* panel = InfoPanel();
  if (!panel) return;
  constexpr int kTop = 30;
  mDateControl = AddInfo(Core(), new TqvCalendar(panel));
  mDateControl->setObjectName(Name() + QStringLiteral("Calendar"));
  mDateControl->setFocusPolicy(Qt::NoFocus);
  mDateControl->Calendar().SetFormatSettings(&Core().LocaleFormatSettings());
  mDateControl->Calendar().SetStartOfWeek(Core().FirstDayOfWeek());
  // As large as the locale's weekday names need in the panel's font.
  const QSize size = mDateControl->sizeHint();
  const int width = size.width(), height = size.height();
  // Centring: a 300-pixel panel and a 220-pixel calendar give left = 40.
  const int left = static_cast<int>(std::lround((panel->width() - width) / 2.0));
  mDateControl->setGeometry(left, kTop, width, height);
  const TDateTime shown = ReadDate(Text());
  // The calendar opens on the typed date, or on Date() when the text does not read.
  mDateControl->Calendar().SetCalendarDate(shown == qvInvalidDateTime ? Date() : shown);
  mDateControl->OnClick = [this] { Guarded([this] { DateControlClick(); }, mDateControl); };

  mDateInfoLabel = AddInfo(Core(), NewPlainLabel(panel, Name() + QStringLiteral("DateInfoLbl")));
  mDateInfoLabel->setAlignment(Qt::AlignCenter);
  const int labelHeight = mDateInfoLabel->sizeHint().height();
  // The month label sits 4 pixels above the calendar, inside the 30-pixel top margin.
  mDateInfoLabel->setGeometry(0, kTop - labelHeight - 4, panel->width(), labelHeight);
  ShowMonth();

  // Local pointers are kept for the connections below; each button is also its own connection
  // context, so its lambda goes with it.
  auto* previous = AddInfo(Core(), new QPushButton(QStringLiteral("<"), panel));
  auto* forward = AddInfo(Core(), new QPushButton(QStringLiteral(">"), panel));
  mPreviousBut = previous;
  mForwardBut = forward;
  previous->setObjectName(Name() + QStringLiteral("PrevBut"));
  forward->setObjectName(Name() + QStringLiteral("NextBut"));
  for (QPushButton* button : {previous, forward}) button->setFocusPolicy(Qt::NoFocus);
  const int buttonTop = kTop + height + 5;
  previous->setGeometry(left, buttonTop, 30, 25);
  forward->setGeometry(left + width - 30, buttonTop, 30, 25);
  QObject::connect(previous, &QPushButton::clicked, previous, [this, previous] {
    Guarded([this] { StepMonth(-1); }, previous);
  });
  QObject::connect(forward, &QPushButton::clicked, forward, [this, forward] {
    Guarded([this] { StepMonth(1); }, forward);
  });
}

void TDEControlDate::ShowMonth() {
  if (!mDateControl || !mDateInfoLabel) return;
  const TqvCalendarModel& calendar = mDateControl->Calendar();
  // Month() is 1 to 12, hence the -1 index into the month names: March 2024 shows as the locale's
  // name for March followed by "2024".
  mDateInfoLabel->setText(Core().LocaleFormatSettings().LongMonthNames[static_cast<size_t>(calendar.Month() - 1)] +
                          QLatin1Char(' ') + QString::number(calendar.Year()));
}

void TDEControlDate::StepMonth(int aStep) {
  if (!mDateControl) return;
  if (aStep > 0)
    mDateControl->Calendar().NextMonth();
  else
    mDateControl->Calendar().PrevMonth();
  ShowMonth();
}

// Writes the clicked day in the short date form, refreshes the label and gives the focus back to
// the edit.
void TDEControlDate::DateControlClick() {
  if (!mDateControl) return;
  SetText(ShortDate(mDateControl->Calendar().CalendarDate()));
  UpdateLookupLabel();
  SetFocus();
}

// Blank text clears the label. Unreadable text shows "Invalid Date" in red. A date shows in the
// locale's long form in black.
void TDEControlDate::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  const QString text = Text();
  if (Trim(text).isEmpty()) {
    label->clear();
    return;
  }
  const TDateTime value = ReadDate(text);
  if (value == qvInvalidDateTime) {
    label->setText(QStringLiteral("Invalid Date"));
    SetLabelWarning(label, true);
    return;
  }
  label->setText(FormatDateTime(Core().LocaleFormatSettings().LongDateFormat, value, Core().LocaleFormatSettings()));
  SetLabelWarning(label, false);
}

// The base check comes first; only a text that passes it is tested as a date.
QString TDEControlDate::GetValueError() const {
  const QString error = TDEControlBaseEdit::GetValueError();
  if (!error.isEmpty()) return error;
  const QString text = Text();
  if (!text.isEmpty() && ReadDate(text) == qvInvalidDateTime) return QStringLiteral("Could not determine date from entry");
  return QString();
}

// Unlike ReadDate, this lets a conversion failure raise to the caller. Text that is blank after
// trimming counts as null.
TDateTime TDEControlDate::DateValue(bool& aIsNull) const {
  const QString text = Text();
  aIsNull = Trim(text).isEmpty();
  return aIsNull ? 0 : qvStrToDateTimeAny(text, Core().LocaleFormatSettings());
}

// The text is replaced by the short date of what reads, so a default carrying a time shows the
// date only. Blank or unreadable text leaves the edit empty.
void TDEControlDate::SetValue(const QString& aValue) {
  TDEControlBaseEdit::SetValue(aValue);
  QString shown;
  if (!Trim(aValue).isEmpty()) {
    const TDateTime value = ReadDate(aValue);
    if (value != qvInvalidDateTime) shown = ShortDate(value);
  }
  SetText(shown);
  UpdateLookupLabel();
}

// Stored values are read in the US form, whatever the locale: "03/15/2024" shows as the locale's
// short form of that day.
void TDEControlDate::SetStoredValue(const QString& aValue) {
  TDEControlBaseEdit::SetValue(aValue);
  TDateTime value = qvInvalidDateTime;
  if (!Trim(aValue).isEmpty()) {
    try {
      value = qvStrToDateTimeAny(aValue, gUSFormatSettings());
    } catch (const std::exception&) {
      value = qvInvalidDateTime;
    }
  }
  // A stored text that is no date stays as it is, so that the user sees it
  // and the exit check names it, instead of it vanishing at the next save.
  SetText(value == qvInvalidDateTime ? aValue : ShortDate(value));
  UpdateLookupLabel();
}

// A date that reads is copied in the fixed form of FixedDateText; blank or unreadable text is
// copied as typed.
QString TDEControlDate::ClipboardValue() const {
  const QString text = Text();
  if (Trim(text).isEmpty()) return text;
  const TDateTime value = ReadDate(text);
  return value == qvInvalidDateTime ? text : FixedDateText(value);
}

// The fixed copied form is tried first. Only when that fails is the text read under the session
// locale through ReadCopiedText.
bool TDEControlDate::PasteClipboardValue(const QString& aValue) {
  if (Trim(aValue).isEmpty()) return TDEControlBaseEdit::PasteClipboardValue(aValue);
  double value = 0;
  if (!ReadFixedDate(aValue, value)) {
    const TCopiedReading reading = ReadCopiedText(
        aValue, Core().LocaleFormatSettings(),
        [](const QString& aText, const TFormatSettings& aSettings, double& aDate) {
          try {
            aDate = qvStrToDateTimeAny(aText, aSettings);
          } catch (const std::exception&) {
            return false;
          }
          return aDate != qvInvalidDateTime;
        },
        value);
    if (reading == TCopiedReading::Ambiguous) return false;
    if (reading == TCopiedReading::Unread) {
      // No date anywhere: the field's own check names it.
      SetRawValue(aValue);
      return true;
    }
  }
  // A pasted date with a time of day keeps the time, in the locale's long time form.
  QString shown = ShortDate(value);
  if (Frac(value) != 0) {
    const TFormatSettings& settings = Core().LocaleFormatSettings();
    shown += u' ' + FormatDateTime(settings.LongTimeFormat, value, settings);
  }
  SetRawValue(shown);
  return true;
}

QString TDEControlDate::ShortDate(TDateTime aValue) const {
  const TFormatSettings& settings = Core().LocaleFormatSettings();
  return FormatDateTime(settings.ShortDateFormat, aValue, settings);
}

// ---- TDEControlTime ----

namespace {

// ASCII digits only, and false for an empty text.
bool AllDigits(const QString& aText) {
  return !aText.isEmpty() &&
         std::all_of(aText.begin(), aText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// H MM (3 digits) or HH MM (4 digits) as a time of day; false for anything
// else. An hour or minute out of range raises EConvertError.
bool DigitsTime(const QString& aText, TDateTime& aTime) {
  // "930" is 9:30 and "1745" is 17:45. "2560" passes the digit test, but EncodeTime(25, 60)
  // raises.
  const int hourDigits = aText.size() == 3 ? 1 : aText.size() == 4 ? 2 : 0;
  if (hourDigits == 0 || !AllDigits(aText)) return false;
  aTime = EncodeTime(aText.left(hourDigits).toInt(), aText.mid(hourDigits, 2).toInt(), 0, 0);
  return true;
}

// The settings with ":" as time separator, for locales that use another one
// (Finnish "."): ":" is read as a time separator everywhere.
TFormatSettings WithColon(const TFormatSettings& aSettings) {
  TFormatSettings colon = aSettings;
  colon.TimeSeparator = u':';
  return colon;
}

}  // namespace

namespace {

enum class TTypedTime { Blank, Invalid, Digits, Clock };

// Typed text read under aSettings; Digits and Clock set aValue (a time of
// day). An hour or minute of the digit form out of range raises
// EConvertError.
TTypedTime ReadTypedTime(const QString& aText, const TFormatSettings& aSettings, TDateTime& aValue) {
  // Digits of the user's script count as digits; bidirectional marks as nothing.
  const QString text = Trim(PlainDigitsText(aText));
  // Order of tests: blank, then the whole-digit form, then a character check, then the locale's
  // own time reading, then the same reading with ":" as separator.
  if (text.isEmpty()) return TTypedTime::Blank;
  if (AllDigits(text)) {
    // Only the whole text of 3 or 4 digits is H MM / HH MM; one or two
    // digits are an hour; longer runs are no time ("0005" is 00:05, not 5
    // hours; "12345" is nothing).
    if (text.size() >= 3) return DigitsTime(text, aValue) ? TTypedTime::Digits : TTypedTime::Invalid;
  }
  // Apart from the AM/PM words, only digits, time separators and blanks.
  QString rest = text;
  // The locale's AM/PM words and the English ones are removed only for the character check;
  // TryStrToTime still reads the full text, so "9:30 pm" gets through.
  for (const QString& marker : {aSettings.TimeAMString, aSettings.TimePMString, QStringLiteral("AM"), QStringLiteral("PM")})
    if (!marker.isEmpty()) rest.remove(marker, Qt::CaseInsensitive);
  int run = 0;
  for (const QChar c : rest) {
    const bool digit = c >= u'0' && c <= u'9';
    // Only digits, the locale separator, ":" and spaces may remain: "9h30" is Invalid before any
    // conversion is tried.
    if (!digit && c != aSettings.TimeSeparator && c != u':' && c != u' ') return TTypedTime::Invalid;
    run = digit ? run + 1 : 0;
    // run counts consecutive digits and restarts at any separator or space.
    if (run > 2) return TTypedTime::Invalid;  // hours, minutes and seconds have two digits at most
  }
  if (TryStrToTime(text, aValue, aSettings)) return TTypedTime::Clock;
  // The second try happens only when the locale's separator is not ":"; otherwise it would repeat
  // the first.
  if (aSettings.TimeSeparator != u':' && TryStrToTime(text, aValue, WithColon(aSettings))) return TTypedTime::Clock;
  return TTypedTime::Invalid;
}

}  // namespace

// Maps the file's enum to the class's own. The free function, unlike this method, is usable in a
// lambda without a control.
TDEControlTime::TTyped TDEControlTime::ReadTyped(const QString& aText, TDateTime& aValue) const {
  switch (ReadTypedTime(aText, Core().LocaleFormatSettings(), aValue)) {
    case TTypedTime::Blank: return TTyped::Blank;
    case TTypedTime::Digits: return TTyped::Digits;
    case TTypedTime::Clock: return TTyped::Clock;
    case TTypedTime::Invalid: break;
  }
  return TTyped::Invalid;
}

QString TDEControlTime::ShortTime(TDateTime aValue) const {
  const TFormatSettings& settings = Core().LocaleFormatSettings();
  return FormatDateTime(settings.ShortTimeFormat, aValue, settings);
}

// The time in the locale's short form, or empty for blank text, unreadable text, or a digit form
// out of range, whose exception is swallowed.
QString TDEControlTime::NormalisedTime(const QString& aText) const {
  TDateTime value = 0;
  try {
    const TTyped kind = ReadTyped(aText, value);
    return kind == TTyped::Digits || kind == TTyped::Clock ? ShortTime(value) : QString();
  } catch (const std::exception&) {
    return QString();
  }
}

// A blank text leaves the label empty in normal colour; unreadable text shows "Invalid Time" in
// red.
void TDEControlTime::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  const QString text = Text();
  const QString normalised = NormalisedTime(text);
  if (normalised.isEmpty() && !Trim(text).isEmpty()) {
    label->setText(QStringLiteral("Invalid Time"));
    SetLabelWarning(label, true);
    return;
  }
  label->setText(normalised);
  SetLabelWarning(label, false);
}

QString TDEControlTime::GetValueError() const {
  const QString error = TDEControlBaseEdit::GetValueError();
  if (!error.isEmpty()) return error;
  const QString text = Text();
  if (!text.isEmpty() && NormalisedTime(text).isEmpty()) return QStringLiteral("Invalid time format");
  return QString();
}

// Empty text is null. An unreadable or raising text sets aIsNull and raises EDEControlTime
// "Invalid Time", passing on the cause when the reading itself raised.
TDateTime TDEControlTime::DateValue(bool& aIsNull) const {
  const QString text = Text();
  aIsNull = text.isEmpty();
  if (aIsNull) return 0;
  TDateTime value = 0;
  TTyped kind = TTyped::Invalid;
  try {
    kind = ReadTyped(text, value);
  } catch (const std::exception& e) {
    aIsNull = true;
    throw EDEControlTime(QStringLiteral("Invalid Time"), &e);
  }
  switch (kind) {
    // Both forms give a time of day on the base day (12/30/1899, day 0), so
    // the same typed time is stored one way; day 1 of year 1 is no date a
    // server's date-time column takes.
    case TTyped::Digits:
    case TTyped::Clock: return value;
    case TTyped::Blank:
    case TTyped::Invalid: break;
  }
  aIsNull = true;
  throw EDEControlTime(QStringLiteral("Invalid Time"));
}

// Accepts the digit and clock forms, or else a full date-time under the locale, and keeps only the
// time: the edit shows the short time, or empty when nothing reads.
void TDEControlTime::SetValue(const QString& aValue) {
  TDEControlBaseEdit::SetValue(aValue);
  TDateTime value = 0;
  TTyped kind = TTyped::Invalid;
  try {
    kind = ReadTyped(aValue, value);
  } catch (const std::exception&) {
    kind = TTyped::Invalid;
  }
  // A default's text may carry a date before the time.
  const bool read = kind == TTyped::Digits || kind == TTyped::Clock ||
                    (kind == TTyped::Invalid && TryStrToDateTime(aValue, value, Core().LocaleFormatSettings()));
  SetText(read ? ShortTime(value) : QString());
  UpdateLookupLabel();
}

// Stored values are read in the US form; a stored date-time shows only its time in the user's
// short form.
void TDEControlTime::SetStoredValue(const QString& aValue) {
  TDEControlBaseEdit::SetValue(aValue);
  TDateTime value = 0;
  const bool read = !Trim(aValue).isEmpty() && TryStrToDateTime(aValue, value, gUSFormatSettings());
  // A stored text that is no time stays as it is for the exit check to name.
  SetText(read ? ShortTime(value) : aValue);
  UpdateLookupLabel();
}

// A time that reads, including the digit form, is copied through FixedTimeText; anything else, or
// an out-of-range digit form, is copied as typed.
QString TDEControlTime::ClipboardValue() const {
  const QString text = Text();
  TDateTime value = 0;
  try {
    const TTyped kind = ReadTyped(text, value);
    if (kind == TTyped::Digits || kind == TTyped::Clock) return FixedTimeText(value);
  } catch (const std::exception&) {
  }
  return text;
}

// Same order as the date paste: the fixed form first, then a reading under the locale. The lambda
// uses the free reader, since it has no control to call.
bool TDEControlTime::PasteClipboardValue(const QString& aValue) {
  if (Trim(aValue).isEmpty()) return TDEControlBaseEdit::PasteClipboardValue(aValue);
  double value = 0;
  if (!ReadFixedTime(aValue, value)) {
    const TCopiedReading reading = ReadCopiedText(
        aValue, Core().LocaleFormatSettings(),
        [](const QString& aText, const TFormatSettings& aSettings, double& aTime) {
          try {
            const TTypedTime kind = ReadTypedTime(aText, aSettings, aTime);
            return kind == TTypedTime::Digits || kind == TTypedTime::Clock;
          } catch (const std::exception&) {
            return false;
          }
        },
        value);
    if (reading == TCopiedReading::Ambiguous) return false;
    if (reading == TCopiedReading::Unread) {
      SetRawValue(aValue);
      return true;
    }
  }
  // Only the time of day is set, in the locale's short form.
  SetRawValue(ShortTime(value));
  return true;
}

// ---- TDEControlYesNo ----

bool TDEControlYesNo::BooleanValue(bool& aIsNull) const {
  // aIsNull is true whenever TryStrToBool cannot read the text; the result is then false.
  bool value = false;
  aIsNull = !TryStrToBool(Text(), value);
  return !aIsNull && value;
}

// 1 for yes; 0 for no or null, so aIsNull is the only way to tell those two apart.
int TDEControlYesNo::NumberValue(bool& aIsNull) const { return BooleanValue(aIsNull) ? 1 : 0; }

// A readable default shows as "Y" or "N"; any other text leaves the edit empty.
void TDEControlYesNo::SetValue(const QString& aValue) {
  TDEControlBaseEdit::SetValue(aValue);
  bool value = false;
  SetText(TryStrToBool(aValue, value) ? (value ? QStringLiteral("Y") : QStringLiteral("N")) : QString());
  UpdateLookupLabel();
}

// Shows "Yes" or "No" beside the edit, or nothing for a null value.
void TDEControlYesNo::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  bool isNull = true;
  const bool value = BooleanValue(isNull);
  label->setText(isNull ? QString() : value ? QStringLiteral("Yes") : QStringLiteral("No"));
}

QString TDEControlYesNo::GetValueError() const {
  const QString error = TDEControlBaseEdit::GetValueError();
  if (!error.isEmpty()) return error;
  bool isNull = true;
  BooleanValue(isNull);
  if (!Text().isEmpty() && isNull)
    return QStringLiteral("Invalid Yes/No value.  Please use one of: ") +
           (TrueBoolStrs() + FalseBoolStrs()).join(QStringLiteral(", "));
  return QString();
}

// ---- TDEControlMemo ----

namespace {

// A field without a positive width or height gets 200 by 60 pixels. Tab moves on rather than
// inserting a tab, so a Tab focus-out still runs the exit check.
QPlainTextEdit* NewMemo(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel) {
  auto* memo = new QPlainTextEdit(aPanel);
  memo->setObjectName(aEntryField.Name() + QStringLiteral("Memo"));
  memo->setTabChangesFocus(true);
  const int width = aEntryField.Width() > 0 ? aEntryField.Width() : 200;
  const int height = aEntryField.Height() > 0 ? aEntryField.Height() : 60;
  memo->setGeometry(aX, aY, width, height);
  return memo;
}

}  // namespace

// The memo is built before the base constructor runs, so the base hooks its events as the main
// control and places the labels around it.
TDEControlMemo::TDEControlMemo(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                               QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewMemo(aEntryField, aX, aY, aPanel), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  FMemo = static_cast<QPlainTextEdit*>(MainControl());
}

TDEControlMemo::~TDEControlMemo() { DeleteOwned(FMemo); }

QString TDEControlMemo::GetRawValue() const { return FMemo ? FMemo->toPlainText() : QString(); }

// 0 while the memo lives and takes focus; -1 once it is gone or set to no focus.
int TDEControlMemo::GetTabOrder() const { return FMemo && FMemo->focusPolicy() != Qt::NoFocus ? 0 : -1; }

// The text is set exactly as given, with no reformatting.
void TDEControlMemo::SetValue(const QString& aValue) {
  if (FMemo) FMemo->setPlainText(aValue);
}

// The text goes in before the base call, so the base's test and validation refresh read the new
// value through GetRawValue.
void TDEControlMemo::SetRawValue(const QString& aValue) {
  if (FMemo) FMemo->setPlainText(aValue);
  TDEControlSimple::SetRawValue(aValue);
}

// The base hides the labels; the memo itself is hidden here.
void TDEControlMemo::Hide() {
  TDEControlSimple::Hide();
  if (FMemo) FMemo->hide();
}

void TDEControlMemo::SetFocus() {
  if (FMemo) FMemo->setFocus(Qt::OtherFocusReason);
}
