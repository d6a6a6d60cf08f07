// Design note: the life of an entry control.
//
// A layout writer makes one control per field (the field's
// CreateWin32Control); the core's control lists own them. A control owns
// its widgets on the entry panel; the information-panel widgets belong to
// the core's list. Focus drives the rest:
//   focus in   -> EnterControl: StartingValue := raw value; PrepareInfoPanel
//   focus out  -> ExitControl (Tab, Backtab, mouse or program only):
//                 GetValueError; empty: invalidate + validation callback;
//                 else the message, then the focus back to this control.
// Invariants:
//  1. At most one ExitControl runs at a time (sInExit); the focus moves it
//     causes (a message, the focus coming back) start no second one.
//  2. A control never touches a freed widget or field: widgets are
//     QPointers, the field a weak handle.

#include "DEControl.h"

#include "DEAltKeys.h"

#include <expr/qvExprValue.h>
#include <foundation/qvSqlConst.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StrUtils.h>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

bool sInExit = false;

class TExitGuard {
public:
  TExitGuard() { sInExit = true; }
  ~TExitGuard() { sInExit = false; }
  TExitGuard(const TExitGuard&) = delete;
  TExitGuard& operator=(const TExitGuard&) = delete;
};

QString KindOfValue(TFieldType aType) {
  if (IsIntegerFieldType(aType)) return QStringLiteral("a whole number");
  if (IsFloatFieldType(aType)) return QStringLiteral("a number");
  if (IsDateTimeFieldType(aType)) return QStringLiteral("a date or time");
  return QStringLiteral("a value of this field");
}

// The number a typed text stands for, read as Save reads it: a whole-number
// column takes decimal digits only (no "$10" read as 16, no "2,5"); any
// other number column a number in the user's form ("12,5" under a decimal
// comma); nullopt when the text is not such a number.
std::optional<double> TypedNumber(const QString& aText, TFieldType aType, const TFormatSettings& aSettings) {
  if (IsIntegerFieldType(aType)) {
    int whole = 0;
    if (TryDecimalStrToInt(aText, whole)) return whole;
    return std::nullopt;
  }
  double value = 0;
  if (TryStrToFloat(aText, value, aSettings)) return value;
  return std::nullopt;
}

int FieldWidth(const ThvDEEntryField& aField) {
  return aField.Width() > 0 ? aField.Width() : PromptTypeInfo(StrToPromptType(aField.PromptType())).DefaultWidth;
}

}  // namespace

// Routes the main widget's events to its control.
class TDEControlEvents : public QObject {
public:
  TDEControlEvents(QWidget* aWidget, TDEControl& aControl) : QObject(aWidget), mControl(aControl) {}

  bool eventFilter(QObject* aWatched, QEvent* aEvent) override {
    QWidget* widget = qobject_cast<QWidget*>(aWatched);
    // A widget being destroyed (it may send a last focus-out) is no longer
    // the kind of widget the control reads.
    if (!qobject_cast<QLineEdit*>(aWatched) && !qobject_cast<QComboBox*>(aWatched) &&
        !qobject_cast<QPlainTextEdit*>(aWatched))
      return false;
    switch (aEvent->type()) {
      case QEvent::FocusIn:
        Guarded([this] { mControl.EnterControl(); }, widget);
        break;
      case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(aEvent)->reason();
        const bool byUser = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                            reason == Qt::MouseFocusReason || reason == Qt::OtherFocusReason;
        if (byUser && !sInExit) Guarded([this] { mControl.ExitControl(); }, widget);
        break;
      }
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        // A character with Alt that no shortcut took (the main window's
        // Alt+S, Alt+L or Alt+D pressed in the record chooser) was meant as
        // a command: it must not type over the value. The program's guard
        // drops it too; an entry control keeps its own rule wherever it is
        // placed.
        if (IsAltCharacter(*key)) return true;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier &&
            !qobject_cast<QPlainTextEdit*>(widget)) {
          // Enter moves on as Tab does; a combo box still gets the key.
          QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
          QApplication::sendEvent(widget, &tab);
          return !qobject_cast<QComboBox*>(widget);
        }
        break;
      }
      case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(aEvent);
        const int code = key->key();
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        Guarded([this, code, modifiers] { mControl.KeyUp(code, modifiers); }, widget);
        break;
      }
      default:
        break;
    }
    return false;
  }

private:
  TDEControl& mControl;
};

QString PlainToolTip(const QString& aText) {
  if (!Qt::mightBeRichText(aText)) return aText;
  return QStringLiteral("<qt>") + aText.toHtmlEscaped() + QStringLiteral("</qt>");
}

QLabel* NewPlainLabel(QWidget* aParent, const QString& aObjectName) {
  auto* label = new QLabel(aParent);
  label->setObjectName(aObjectName);
  label->setTextFormat(Qt::PlainText);
  return label;
}

void SetLabelWarning(QLabel* aLabel, bool aWarning) {
  if (!aLabel) return;
  QPalette palette = aLabel->palette();
  palette.setColor(QPalette::WindowText, aWarning ? Qt::red : Qt::black);
  aLabel->setPalette(palette);
}

// ---- TDEControl ----

TDEControl::TDEControl(QWidget* aMainControl, ThvDEEntryFieldExpr& aEntryField, TDEControlCore& aCore)
    : mMainControl(aMainControl),
      mEntryField(aEntryField.Handle()),
      mCore(aCore),
      mName(aEntryField.Name()) {
  if (!aMainControl) return;
  QString hint = aEntryField.Name();
  if (aCore.InDesignMode()) {
    hint = Format(QStringLiteral("%s UpdateLoc: \"%s\" Field: \"%s\" [%d,%d]"),
                  {aEntryField.Name(), aEntryField.UpdateLocName(), aEntryField.FieldName(), aEntryField.XPos(),
                   aEntryField.YPos()});
  }
  aMainControl->setToolTip(PlainToolTip(hint));
  if (qobject_cast<QLineEdit*>(aMainControl) || qobject_cast<QComboBox*>(aMainControl) ||
      qobject_cast<QPlainTextEdit*>(aMainControl)) {
    aMainControl->installEventFilter(new TDEControlEvents(aMainControl, *this));
  } else if (!qobject_cast<QLabel*>(aMainControl) && !qobject_cast<QPushButton*>(aMainControl)) {
    throw EDataEntryControl(aMainControl->objectName() + QStringLiteral(" is not implemented in TDEControl"));
  }
}

TDEControl::~TDEControl() {
  if (const auto field = mEntryField.lock())
    if (TDEControlOwner* owner = ControlOwner(*field)) owner->ControlGone(this);
}

ThvDEEntryFieldExpr* TDEControl::EntryField() const {
  const auto field = mEntryField.lock();
  return field ? *field : nullptr;
}

void TDEControl::SetRawValue(const QString& /*aValue*/) { ExitControl(); }

void TDEControl::PrepareInfoPanel() { mCore.ClearInfoControls(); }

QString TDEControl::GetValueError() const {
  const ThvDEEntryFieldExpr* field = EntryField();
  if (!field) return QString();
  const QString raw = GetRawValue();
  if (field->PromptTypeIsIndirect() || raw.isEmpty()) return QString();
  const QString shown = ShownValue();
  const TFieldType type = field->FieldType();
  // Typed text and the limits shown are in the user's form (the process's
  // format settings, made from the user's locale), the one a number typed
  // into a text prompt is read in on save (AsNumber). Limits are shown as
  // the plain numbers they are (60, 99999, 12.5); an exponent or a rounded
  // figure would name another limit than the one that refused the value.
  const TFormatSettings& settings = DefaultFormatSettings();
  if (IsStringFieldType(type) || IsDateTimeFieldType(type)) {
    const double length = raw.size();
    if (length < field->ContentMin())
      return Format(QStringLiteral("The value in this field is \"%s\".  It must be at least %s characters."),
                    {shown, FloatToStr(field->ContentMin(), settings)});
    if (length > field->ContentMax())
      return Format(QStringLiteral("The value in this field is \"%s\".  It may be no longer than %s characters."),
                    {shown, FloatToStr(field->ContentMax(), settings)});
  } else if (IsIntegerFieldType(type) || IsFloatFieldType(type)) {
    const std::optional<double> number = TypedNumber(raw, type, settings);
    // Read as 0 it would pass a minimum of 0 and fail the save with a
    // message about unloading ("12.6" under a decimal comma). A yes/no
    // column typed into a text prompt ("Y") is measured as 0, as it was.
    if (!number && type != ftBoolean) {
      if (IsFloatFieldType(type))
        return Format(QStringLiteral("The value in this field is \"%s\".  It must be a number such as %s."),
                      {shown, FloatToStr(1234.5, settings)});
      return Format(QStringLiteral("The value in this field is \"%s\".  It must be a whole number such as 1234."),
                    {shown});
    }
    const double value = number.value_or(0);
    if (value < field->ContentMin())
      return Format(QStringLiteral("The value in this field is \"%s\".  It must be at least %s."),
                    {shown, FloatToStr(field->ContentMin(), settings)});
    if (value > field->ContentMax())
      return Format(QStringLiteral("The value in this field is \"%s\". It may not be more than %s."),
                    {shown, FloatToStr(field->ContentMax(), settings)});
  }
  return QString();
}

QString TDEControl::KnownValueError() const {
  if (mValueErrorKnown) return mValueError;
  QString error = GetValueError();
  if (mRemembersValueError) {
    mValueError = error;
    mValueErrorKnown = true;
  }
  return error;
}

void TDEControl::ExitControl() {
  const bool outer = !sInExit;
  std::optional<TExitGuard> guard;
  if (outer) guard.emplace();
  if (IsKeyControl()) return ExitKeyControl();
  const QString error = GetValueError();
  if (error.isEmpty()) {
    if (ThvDEEntryFieldExpr* field = EntryField()) field->Invalidate();
    mCore.Validate();
    return;
  }
  const ThvDEEntryFieldExpr* field = EntryField();
  mCore.ShowMessage(
      QStringLiteral("Error leaving control"),
      Format(QStringLiteral("The control \"%s/%s\" has an invalid value.%sIf you would prefer to abandon your changes "
                            "to this record, you may close this box and press Alt-D."),
             {field ? field->UpdateLocName() : QString(), field ? field->PromptText() : mName, QStringLiteral("\n")}),
      Format(QStringLiteral("Error message from the control: \"%s\" "), {error}));
  SetFocus();
}

void TDEControl::KeyUp(int /*aKey*/, Qt::KeyboardModifiers /*aModifiers*/) {}

void TDEControl::SetValue(const QString& /*aValue*/) {}

void TDEControl::EnterControl() {
  mStartingValue = GetRawValue();
  PrepareInfoPanel();
}

bool TDEControl::IsKeyControl() const {
  for (const auto& control : mCore.UpdateLocEditsList())
    if (control.get() == this) return true;
  return false;
}

void TDEControl::ExitKeyControl() {
  const QString problem = KeyValueProblem(*this);
  if (problem.isEmpty()) {
    if (ThvDEEntryFieldExpr* field = EntryField()) field->Invalidate();
    mCore.Validate();
    return;
  }
  // The words New and Edit use for the same key; there is no record yet
  // whose changes could be abandoned.
  mCore.ShowMessage(QStringLiteral("Error leaving control"), problem, QString());
  SetFocus();
}

// ---- TDEControlSimple ----

TDEControlSimple::TDEControlSimple(QWidget* aMainControl, ThvDEEntryFieldExpr& aEntryField, int aX, int aY,
                                   QWidget* aPanel, QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControl(aMainControl, aEntryField, aCore), mInfoPanel(aInfoPanel) {
  const int width = FieldWidth(aEntryField);
  mPromptLabel = NewPlainLabel(aPanel, aEntryField.Name() + QStringLiteral("PrLbl"));
  mPromptLabel->setText(aEntryField.PromptText());
  QFont bold = mPromptLabel->font();
  bold.setBold(true);
  mPromptLabel->setFont(bold);
  mPromptLabel->adjustSize();
  mPromptLabel->move(0, aY + 3);
  // Widgets made on a panel already on screen stay hidden until shown.
  mPromptLabel->show();
  if (aMainControl) aMainControl->show();
  QWidget* main = aMainControl;
  if (!main) {
    // The prompt label carries the text; there is no lookup label.
    mPromptLabel->resize(std::max(width, mPromptLabel->width()), mPromptLabel->height());
    main = mPromptLabel;
    SetMainControl(main);
  }

  switch (aEntryField.HAnchor()) {
    case haLeft: main->move(aX, main->y()); break;
    case haRight: main->move(aX - main->width(), main->y()); break;
    case haCenter: main->move(aX - main->width() / 2, main->y()); break;
  }
  if (main == mPromptLabel.data()) return;

  const QRect mainRect = main->geometry();
  switch (aEntryField.LabelPos()) {
    case tpNone: mPromptLabel->hide(); break;
    case tpLeft:
      mPromptLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      mPromptLabel->move(mainRect.left() - mPromptLabel->width() - 6,
                         mPromptLabel->y() - (aEntryField.ValuePos() == tpLeft ? 6 : 0));
      break;
    case tpRight:
      mPromptLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      mPromptLabel->move(mainRect.left() + mainRect.width() + 6,
                         mPromptLabel->y() - (aEntryField.ValuePos() == tpRight ? 6 : 0));
      break;
    case tpOver:
    case tpUnder: break;
  }

  mLookupLabel = NewPlainLabel(aPanel, aEntryField.Name() + QStringLiteral("LULbl"));
  QFont italic = mLookupLabel->font();
  italic.setItalic(true);
  mLookupLabel->setFont(italic);
  mLookupLabel->setGeometry(0, aY + 3, aEntryField.ValueWidth(), mLookupLabel->sizeHint().height());
  mLookupLabel->show();
  switch (aEntryField.ValuePos()) {
    case tpNone: mLookupLabel->hide(); break;
    case tpLeft:
      mLookupLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      mLookupLabel->move(mainRect.left() - mLookupLabel->width() - 6,
                         mLookupLabel->y() + (aEntryField.LabelPos() == tpLeft ? 6 : 0));
      break;
    case tpRight:
      mLookupLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      mLookupLabel->move(mainRect.left() + mainRect.width() + 6,
                         mLookupLabel->y() + (aEntryField.LabelPos() == tpRight ? 6 : 0));
      break;
    case tpOver:
    case tpUnder: break;
  }
}

TDEControlSimple::~TDEControlSimple() {
  DeleteOwned(mLookupLabel);
  DeleteOwned(mPromptLabel);
}

void TDEControlSimple::Hide() {
  if (mPromptLabel) mPromptLabel->hide();
  if (mLookupLabel) mLookupLabel->hide();
}

void TDEControlSimple::ExitControl() {
  TDEControl::ExitControl();
  UpdateLookupLabel();
}

void TDEControlSimple::SetValue(const QString& aValue) {
  TDEControl::SetValue(aValue);
  UpdateLookupLabel();
}

void TDEControlSimple::UpdateLookupLabel() {
  if (mLookupLabel) mLookupLabel->setText(ClassName() + QStringLiteral(".UpdateLookupLabel"));
}

// ---- TDEControlBaseEdit ----

namespace {

// The width an edit needs to show the text of aSample whole: the text in
// the edit's font and what the edit's frame and margins take, measured as
// its size hint (17 "x" of text) takes them.
int EditWidthFor(const QLineEdit& aEdit, const QString& aSample) {
  const QFontMetrics metrics = aEdit.fontMetrics();
  const int frame = aEdit.sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
  return metrics.horizontalAdvance(aSample) + std::max(frame, 0);
}

QLineEdit* NewEdit(ThvDEEntryFieldExpr& aEntryField, int aY, QWidget* aPanel, const TDEControlCore& aCore) {
  auto* edit = new QLineEdit(aPanel);
  edit->setObjectName(aEntryField.Name() + QStringLiteral("Ed"));
  int width = FieldWidth(aEntryField);
  // A date field is at least as wide as a date of the user's short form
  // needs ("14/05/2023" in 65 pixels showed as "4/05/2023").
  if (StrToPromptType(aEntryField.PromptType()) == ptDate) {
    const TFormatSettings& settings = aCore.LocaleFormatSettings();
    width = std::max(width, EditWidthFor(*edit, FormatDateTime(settings.ShortDateFormat, EncodeDate(2000, 12, 28),
                                                               settings)));
  }
  edit->setGeometry(0, aY, width, edit->sizeHint().height());
  edit->setText(aEntryField.DBValue());
  return edit;
}

QComboBox* NewComboBox(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel) {
  auto* combo = new QComboBox(aPanel);
  combo->setObjectName(aEntryField.Name() + QStringLiteral("CB"));
  combo->setEditable(true);
  combo->setCompleter(nullptr);
  combo->setMaxVisibleItems(10);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setGeometry(aX, aY, FieldWidth(aEntryField), combo->sizeHint().height());
  combo->setEditText(QString());
  return combo;
}

QLabel* NewLabelControl(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel) {
  QLabel* label = NewPlainLabel(aPanel, aEntryField.Name() + QStringLiteral("LcLbl"));
  label->setGeometry(aX, aY + 3, FieldWidth(aEntryField), label->sizeHint().height());
  return label;
}

}  // namespace

TDEControlBaseEdit::TDEControlBaseEdit(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                       QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewEdit(aEntryField, aY, aPanel, aCore), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  mEdit = static_cast<QLineEdit*>(MainControl());
  // The checks of edit boxes read the text and the field's fixed limits.
  QObject::connect(mEdit, &QLineEdit::textChanged, mEdit, [this] { ForgetValueError(); });
  RememberValueErrors();
}

TDEControlBaseEdit::~TDEControlBaseEdit() { DeleteOwned(mEdit); }

QString TDEControlBaseEdit::Text() const { return mEdit ? mEdit->text() : QString(); }

void TDEControlBaseEdit::SetText(const QString& aText) {
  if (mEdit) mEdit->setText(aText);
}

QString TDEControlBaseEdit::GetRawValue() const { return Text(); }

int TDEControlBaseEdit::GetTabOrder() const { return mEdit && mEdit->focusPolicy() != Qt::NoFocus ? 0 : -1; }

void TDEControlBaseEdit::SetValue(const QString& aValue) {
  TDEControlSimple::SetValue(aValue);
  SetText(aValue);
}

void TDEControlBaseEdit::SetRawValue(const QString& aValue) {
  SetText(aValue);
  TDEControlSimple::SetRawValue(aValue);
}

void TDEControlBaseEdit::Hide() {
  TDEControlSimple::Hide();
  if (mEdit) mEdit->hide();
}

void TDEControlBaseEdit::SetFocus() {
  if (mEdit) mEdit->setFocus(Qt::OtherFocusReason);
}

// ---- TDEControlBaseComboBox ----

TDEControlBaseComboBox::TDEControlBaseComboBox(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                               QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewComboBox(aEntryField, aX, aY, aPanel), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  mComboBox = static_cast<QComboBox*>(MainControl());
}

TDEControlBaseComboBox::~TDEControlBaseComboBox() { DeleteOwned(mComboBox); }

QString TDEControlBaseComboBox::GetRawValue() const { return mComboBox ? mComboBox->currentText() : QString(); }

int TDEControlBaseComboBox::GetTabOrder() const {
  return mComboBox && mComboBox->focusPolicy() != Qt::NoFocus ? 0 : -1;
}

void TDEControlBaseComboBox::SetValue(const QString& aValue) {
  if (mComboBox) mComboBox->setEditText(aValue);
}

void TDEControlBaseComboBox::SetRawValue(const QString& aValue) {
  if (mComboBox) mComboBox->setEditText(aValue);
  TDEControlSimple::SetRawValue(aValue);
}

void TDEControlBaseComboBox::Hide() {
  TDEControlSimple::Hide();
  if (mComboBox) mComboBox->hide();
}

void TDEControlBaseComboBox::SetFocus() {
  if (mComboBox) mComboBox->setFocus(Qt::OtherFocusReason);
}

// ---- TDEControlBaseLabel ----

TDEControlBaseLabel::TDEControlBaseLabel(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                         QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewLabelControl(aEntryField, aX, aY, aPanel), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  mLabel = static_cast<QLabel*>(MainControl());
  if (LookupLabel()) LookupLabel()->hide();
}

TDEControlBaseLabel::~TDEControlBaseLabel() { DeleteOwned(mLabel); }

QString TDEControlBaseLabel::GetRawValue() const { return mLabel ? mLabel->text() : QString(); }

void TDEControlBaseLabel::SetValue(const QString& aValue) {
  TDEControlSimple::SetValue(aValue);
  if (mLabel) mLabel->setText(aValue);
}

void TDEControlBaseLabel::SetRawValue(const QString& aValue) {
  if (mLabel) mLabel->setText(aValue);
  TDEControlSimple::SetRawValue(aValue);
}

void TDEControlBaseLabel::Hide() {
  TDEControlSimple::Hide();
  if (mLabel) mLabel->hide();
}

// ---- fields with controls ----

TDEControlOwner::~TDEControlOwner() = default;

std::unique_ptr<TDEControl> TDEControlOwner::CreateWin32Control(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                                TDEControlCore& aCore) {
  mDECore = &aCore;
  std::unique_ptr<TDEControl> control = MakeControl(aPanel, aInfoPanel, aX, aY, aCore);
  mControl = control.get();
  return control;
}

TDEControlOwner* ControlOwner(ThvDEEntryField* aField) { return dynamic_cast<TDEControlOwner*>(aField); }

QString KeyValueProblem(TDEControl& aControl) {
  ThvDEEntryFieldExpr* field = aControl.EntryField();
  if (!field || !field->Visible() || field->OnlyRead()) return QString();
  const QString raw = aControl.RawValue();
  if (raw.trimmed().isEmpty()) return QString();
  // The conversion the load itself makes: what it refuses here, it would
  // otherwise send as whatever the failed conversion left.
  if (field->ExpressionValue()) {
    try {
      field->UnloadToDBValue();
    } catch (const std::exception&) {
      return QStringLiteral("%1: \"%2\" is not %3.").arg(field->PromptText(), raw, KindOfValue(field->FieldType()));
    }
  }
  if (const QString error = aControl.GetValueError(); !error.isEmpty())
    return field->PromptText() + QStringLiteral(": ") + error;
  return QString();
}

QString DefaultText(const ThvDEEntryField& aField, bool& aIsNull) {
  aIsNull = true;
  TqvExprValue* value = aField.DefaultValue();
  if (!value) return QString();
  const QString text = value->GetExprString(aIsNull);
  return aIsNull ? QString() : text;
}

QString ThvDEEntryFieldWin32::GetRawText() const { return Control() ? Control()->RawValue() : QString(); }
double ThvDEEntryFieldWin32::GetDateValue(bool& aIsNull) const {
  aIsNull = true;
  return 0;
}
int ThvDEEntryFieldWin32::GetNumberValue(bool& aIsNull) const {
  aIsNull = true;
  return 0;
}
bool ThvDEEntryFieldWin32::GetBooleanValue(bool& aIsNull) const {
  aIsNull = true;
  return false;
}

void ThvDEEntryFieldWin32::LoadControl() {
  if (!Control()) return;
  if (Dirty() || !DBValue().isEmpty()) {
    Control()->SetStoredValue(DBValue());
    return;
  }
  bool isNull = true;
  const QString text = DefaultText(*this, isNull);
  if (!isNull && !text.isEmpty()) Control()->SetValue(text);
}

QString ThvDEEntryFieldStaticWin32::GetRawText() const { return Control() ? Control()->RawValue() : QString(); }
double ThvDEEntryFieldStaticWin32::GetDateValue(bool& aIsNull) const {
  aIsNull = true;
  return 0;
}
int ThvDEEntryFieldStaticWin32::GetNumberValue(bool& aIsNull) const {
  aIsNull = true;
  return 0;
}
bool ThvDEEntryFieldStaticWin32::GetBooleanValue(bool& aIsNull) const {
  aIsNull = true;
  return false;
}

void ThvDEEntryFieldStaticWin32::LoadControl() {
  if (!Control()) return;
  if (Dirty() || !DBValue().isEmpty()) {
    Control()->SetValue(DBValue());
    return;
  }
  bool isNull = true;
  Control()->SetValue(DefaultText(*this, isNull));
}
