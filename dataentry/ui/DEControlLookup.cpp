/*
 * Implements three data-entry controls: a lookup-backed edit, a button that opens a browser, and
 * an image. TDEControlLookup registers its field's lookup constants and keeps the description
 * label in step with the edit's text as it changes. When its information panel is prepared, it
 * fills a list of lookup entries; a click or the Up/Down keys put the chosen entry's value into
 * the edit. The button and image controls build their widget before the base constructor runs,
 * then take it back from MainControl. Each destructor deletes the widgets it made, so their
 * callbacks cannot reach a control that is gone.
 */
#include "DEControlLookup.h"

#include <dataentry/DERest.h>
#include <dataentry/hvDEDefinitionExpr.h>
#include <dataentry/hvEntryLocalCache.h>

#include <expr/qvExprFuncs_ConstLU.h>
#include <expr/qvExprValue.h>
#include <expr/qvLookup.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

namespace {

// Default returned by GetLookup when a code is missing, so a missing code can be told apart from a
// code whose description is empty.
const QString kNotFound = QStringLiteral("$QV$NO$");

}  // namespace

// ---- TDEControlLookup ----

TDEControlLookup::TDEControlLookup(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                   QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlBaseEdit(aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  // Registers the field's "Lookups" constants, typed by the field's type, in the edit controls'
  // function list so expressions can use them.
  AddLookupConstants(aEntryField.CustomProperty(QStringLiteral("Lookups")), FieldTypeToExprType(aEntryField.FieldType()),
                     QStringLiteral("Lookups"), aCore.FunctionLists().EntryEditControls, aCore.Lookups(),
                     aCore.Environment());
  // The description is that of the code the edit holds at every moment, not
  // of the one it held when it was last left: leaving a field does not
  // always run its exit (Tab in a window that lost the keyboard to a
  // message box that has since closed moves the focus without a focus-out).
  if (QLineEdit* edit = EditControl())
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit] { Guarded([this] { UpdateLookupLabel(); }, edit); });
  // Sets the label for the text already present at construction, since textChanged only fires on
  // later edits.
  UpdateLookupLabel();
}

// The list box would call back into a control that is gone; the core's
// list only watches it.
TDEControlLookup::~TDEControlLookup() { DeleteOwned(mListbox); }

QString TDEControlLookup::LookupsKey() const {
  const ThvDEEntryFieldExpr* field = EntryField();
  return field ? field->CustomProperty(QStringLiteral("Lookups")) : QString();
}

void TDEControlLookup::PrepareInfoPanel() {
  // Removes the widgets another control left on the shared panel before this list is built.
  Core().ClearInfoControls();
  QWidget* panel = InfoPanel();
  if (!panel) return;
  mListbox = new QListWidget(panel);
  mListbox->setObjectName(Name() + QStringLiteral("LookupListbox"));
  mListbox->setFocusPolicy(Qt::NoFocus);
  constexpr int kWidth = 250, kHeight = 300;
  // Centres the list horizontally: on a 400 px panel, (400 - 250) / 2 puts it 75 px from the left,
  // 15 px from the top.
  mListbox->setGeometry(static_cast<int>(std::lround((panel->width() - kWidth) / 2.0)), 15, kWidth, kHeight);
  mListbox->show();
  // Registered with the core so the next ClearInfoControls removes it.
  Core().AddInfoControl(mListbox);
  QObject::connect(mListbox, &QListWidget::itemClicked, mListbox,
                   [this] { Guarded([this] { SelectCurItem(true); }, mListbox); });
  if (const TqvLookup* lookups = Core().Lookups()) {
    const ThvDEEntryFieldExpr* field = EntryField();
    TStringList items(true);
    lookups->PopulateList(QString(), QString(), LookupsKey(), items,
                          StrToLUFormat(field ? field->CustomProperty(QStringLiteral("LookupFormat")) : QString()),
                          StrToLUSort(field ? field->CustomProperty(QStringLiteral("LookupSort")) : QString()));
    for (int i = 0; i < items.Count(); ++i) {
      auto* row = new QListWidgetItem(items.Strings(i), mListbox);
      // The row shows the formatted text but keeps the code in UserRole; SelectCurItem writes that
      // code, not the shown text, into the edit. A row without a TqvLookupItem gives empty text.
      if (const auto* item = dynamic_cast<const TqvLookupItem*>(items.Objects(i))) row->setData(Qt::UserRole, item->Value());
    }
  }
}

void TDEControlLookup::SelectCurItem(bool aFocusEdit) {
  if (!mListbox || !mListbox->currentItem()) return;
  SetText(mListbox->currentItem()->data(Qt::UserRole).toString());
  UpdateLookupLabel();
  if (aFocusEdit) SetFocus();
}

// Moves the selection one row and takes it without moving focus. With no current row (-1), Down
// selects row 0 and Up does nothing; at either end the key is ignored.
void TDEControlLookup::KeyUp(int aKey, Qt::KeyboardModifiers /*aModifiers*/) {
  if (!mListbox || mListbox->count() == 0) return;
  const int row = mListbox->currentRow();
  if (aKey == Qt::Key_Down && row < mListbox->count() - 1) {
    mListbox->setCurrentRow(row + 1);
    SelectCurItem(false);
  } else if (aKey == Qt::Key_Up && row > 0) {
    mListbox->setCurrentRow(row - 1);
    SelectCurItem(false);
  }
}

// Any std::exception from the lookup, including having no lookups loaded, turns the label into a
// warning instead of escaping to the caller.
void TDEControlLookup::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  try {
    const TqvLookup* lookups = Core().Lookups();
    if (!lookups) throw EDEControlLookup(QStringLiteral("No lookups loaded"));
    label->setText(lookups->GetLookup(QString(), QString(), LookupsKey(), Text(), false, QString()));
    SetLabelWarning(label, false);
  } catch (const std::exception&) {
    label->setText(QStringLiteral("Warning! Not Valid!"));
    SetLabelWarning(label, true);
  }
}

// True only when lookups are loaded and the current text is a known code.
bool TDEControlLookup::GetValueExistsInLookups() const {
  const TqvLookup* lookups = Core().Lookups();
  return lookups && lookups->GetLookup(QString(), QString(), LookupsKey(), Text(), true, kNotFound) != kNotFound;
}

// An empty or "Upper" ForcedCase gives upper case, so "abc" is "ABC" by default; "Lower" gives
// lower case; any other setting leaves the text as typed.
QString TDEControlLookup::StringValue() const {
  const ThvDEEntryFieldExpr* field = EntryField();
  const QString forcedCase = field ? field->CustomProperty(QStringLiteral("ForcedCase")) : QString();
  if (forcedCase.isEmpty() || forcedCase.compare(QLatin1String("Upper"), Qt::CaseInsensitive) == 0)
    return Text().toUpper();
  if (forcedCase.compare(QLatin1String("Lower"), Qt::CaseInsensitive) == 0) return Text().toLower();
  return Text();
}

// "" sets aIsNull and gives 0, "12" gives 12, and "12a" raises an error naming the field's prompt.
int TDEControlLookup::NumberValue(bool& aIsNull) const {
  const QString text = Text();
  aIsNull = text.isEmpty();
  if (aIsNull) return 0;
  int value = 0;
  if (!TryStrToInt(text, value)) {
    const ThvDEEntryFieldExpr* field = EntryField();
    throw EDEControlLookup::createFmt(QStringLiteral("Value typed in control \"%s\" must be a blank or number."),
                                      {field ? field->PromptText() : Name()});
  }
  return value;
}

// ---- TDEControlBrowserBut ----

namespace {

QPushButton* NewButton(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel) {
  auto* button = new QPushButton(aPanel);
  button->setObjectName(aEntryField.Name() + QStringLiteral("But"));
  button->setFocusPolicy(Qt::NoFocus);
  button->setText(aEntryField.PromptText());
  // A field width of 0 or less gives the button a width of 75 px; the button sits 3 px below the
  // field's y.
  button->setGeometry(aX, aY + 3, aEntryField.Width() > 0 ? aEntryField.Width() : 75, button->sizeHint().height());
  return button;
}

QLabel* NewImage(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel) {
  QLabel* image = NewPlainLabel(aPanel, aEntryField.Name() + QStringLiteral("Image"));
  // Negative sizes are clamped to 0; scaled contents stretch the picture to the field's box.
  image->setGeometry(aX, aY, std::max(0, aEntryField.Width()), std::max(0, aEntryField.Height()));
  image->setScaledContents(true);
  return image;
}

}  // namespace

TDEControlBrowserBut::TDEControlBrowserBut(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                           QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewButton(aEntryField, aX, aY, aPanel), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  // The cast holds because MainControl returns the button that NewButton passed to the base
  // constructor.
  FButtonControl = static_cast<QPushButton*>(MainControl());
  QObject::connect(FButtonControl, &QPushButton::clicked, FButtonControl,
                   [this] { Guarded([this] { ButtonClick(); }, FButtonControl); });
  // A button has no description to show, so its lookup label is hidden.
  if (LookupLabel()) LookupLabel()->hide();
}

TDEControlBrowserBut::~TDEControlBrowserBut() { DeleteOwned(FButtonControl); }

void TDEControlBrowserBut::ButtonClick() {
  const ThvDEEntryFieldExpr* field = EntryField();
  bool isNull = true;
  // Opens the browser with the field's default text, or empty text when the control has no entry
  // field.
  Core().ShowBrowser(field ? DefaultText(*field, isNull) : QString());
}

// The value is ignored: the caption always stays the field's prompt text.
void TDEControlBrowserBut::SetValue(const QString& /*aValue*/) {
  if (FButtonControl && EntryField()) FButtonControl->setText(EntryField()->PromptText());
}

void TDEControlBrowserBut::SetRawValue(const QString& aValue) {
  SetValue(aValue);
  // The caption is reset first; the base then stores the raw value.
  TDEControlSimple::SetRawValue(aValue);
}

void TDEControlBrowserBut::Hide() {
  TDEControlSimple::Hide();
  if (FButtonControl) FButtonControl->hide();
}

// ---- TDEControlImage ----

TDEControlImage::TDEControlImage(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                 QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlSimple(NewImage(aEntryField, aX, aY, aPanel), aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  FImage = static_cast<QLabel*>(MainControl());
  // An image is only loaded through a REST connection; an empty path leaves the label blank.
  if (TDERest* rest = aCore.Rest()) {
    const QString path = hvclLoadRasterImage(*rest, aCore.Handle(), aCore.UserGroup(), aCore.UserLogin(),
                                             aEntryField.CustomProperty(QStringLiteral("ImageName")), true);
    if (!path.isEmpty()) FImage->setPixmap(QPixmap(path));
  }
}

TDEControlImage::~TDEControlImage() { DeleteOwned(FImage); }

void TDEControlImage::Hide() {
  TDEControlSimple::Hide();
  if (FImage) FImage->hide();
}
