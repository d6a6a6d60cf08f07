/*
 * Provides the street combo boxes of the crash entry form. The primary street takes its names from
 * the session's street normalizer, and the cross street from the intersections the server returns
 * for the chosen primary street. A shared base reads the combo text and shows a suggestion popup
 * without losing the edit's cursor or selection. The base also resolves the text to a root street
 * for the label, validation and numeric value, and turns a stored street id back into a name.
 * Search keys refresh the suggestions, and the cross street finds its primary by the
 * "RelatedPrimaryStreet" property. The field classes read their number from the control and accept
 * only numeric expressions.
 */
#include "DEStreetControls.h"

#include <dataentry/DECore.h>
#include "DECoreControls.h"
#include <dataentry/DERest.h>

#include <expr/qvExprFunc.h>
#include <expr/qvExprValue.h>
#include <foundation/qvXmlDom.h>
#include <normalizer/hvNormalizeIntersections.h>
#include <normalizer/hvNormalizeStreets.h>
#include <normalizer/hvStreet.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/gui/WaitCursor.h>
#include <platform/rtl/StringList.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace {

// This caps the primary-street matches asked of the normalizer on each search keystroke.
constexpr int kMaxSuggestions = 100;
// This is the width the Reload button takes to the right of the primary combo. A right-hand lookup
// label shifts by the same amount to make room.
constexpr int kReloadButtonWidth = 40;

// Only the strings are copied; any objects attached to them are left behind.
QStringList ToList(const TStrings& aStrings) {
  QStringList list;
  list.reserve(aStrings.Count());
  for (int i = 0; i < aStrings.Count(); ++i) list.append(aStrings.Strings(i));
  return list;
}

// The control's related control by the value of aProperty; the last match
// wins.
template <class TControl>
TControl* RelatedControl(const ThvDEEntryFieldExpr* aField, const QString& aProperty,
                         const TDEControlList& aEntryObjects) {
  // A missing field has no properties to name a control by.
  if (!aField) return nullptr;
  const QString name = aField->CustomProperty(aProperty);
  TControl* found = nullptr;
  for (const auto& control : aEntryObjects)
    if (control && control->Name() == name)
      if (auto* typed = dynamic_cast<TControl*>(control.get())) found = typed;
  return found;
}

}  // namespace

TDECore& SessionCore(TDEControlCore& aCore) {
  // Street and node controls need the session core for its REST client, normalizers and status. A
  // core that is not a TDECoreControls fails construction.
  auto* controls = dynamic_cast<TDECoreControls*>(&aCore);
  if (!controls) throw EDataEntryControl(QStringLiteral("The street and node controls need the session core"));
  return controls->Core();
}

bool IsSearchKey(int aKey) {
  // Digits, letters, space, Backspace and Delete change the search text. Arrows, Tab and modifier
  // keys do not, so they leave the suggestions as they are.
  return (aKey >= Qt::Key_0 && aKey <= Qt::Key_9) || (aKey >= Qt::Key_A && aKey <= Qt::Key_Z) ||
         aKey == Qt::Key_Space || aKey == Qt::Key_Backspace || aKey == Qt::Key_Delete;
}

// ---- TDEStreetComboBox ----

TDEStreetComboBox::TDEStreetComboBox(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                     QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlBaseComboBox(aEntryField, aX, aY, aPanel, aInfoPanel, aCore), mDECore(SessionCore(aCore)) {
  // The popup exists only when the combo box does, and every user of mSuggestions checks it for
  // null.
  if (QComboBox* combo = ComboBox()) mSuggestions = new TDESuggestionPopup(combo);
  // The streets, without force or expiry: a form with several street
  // fields loads them once.
  mDECore.ReLoadIntersectionNormalizers(NormalizerName(), false, false);
}

TDEStreetComboBox::~TDEStreetComboBox() = default;

QString TDEStreetComboBox::NormalizerName() const {
  const ThvDEEntryFieldExpr* field = EntryField();
  return field ? field->CustomProperty(QStringLiteral("IntersectionNormalizer")) : QString();
}

QString TDEStreetComboBox::Text() const { return ComboBox() ? ComboBox()->currentText() : QString(); }

void TDEStreetComboBox::ShowSuggestions(QStringList aItems) {
  QComboBox* combo = ComboBox();
  if (!combo || !mSuggestions) return;
  QLineEdit* edit = combo->lineEdit();
  // The cursor and selection are saved because filling and popping up the list can move them. For
  // example, a selection starting at 2 with length 3 and the cursor at 2 is restored as
  // setSelection(5, -3), which leaves the cursor at 2 again.
  const int cursor = edit ? edit->cursorPosition() : 0;
  const int selStart = edit ? edit->selectionStart() : -1;
  const int selLength = edit ? edit->selectionLength() : 0;
  PadItems(aItems);
  mSuggestions->SetItems(aItems);
  mSuggestions->Popup();
  if (edit && edit->cursorPosition() != cursor) edit->setCursorPosition(cursor);
  if (edit && selStart >= 0 && selLength > 0) {
    // The selection as it was, the cursor at its end.
    if (cursor == selStart) edit->setSelection(selStart + selLength, -selLength);
    else edit->setSelection(selStart, selLength);
  }
}

void TDEStreetComboBox::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  ThvNormalizeStreets* streets = Streets();
  // The label shows the root street's id. It shows "Not Found" when the text names no street or no
  // normalizer is loaded.
  ThvStreet* root = streets ? streets->FindRootStreet(Text(), true) : nullptr;
  label->setText(root ? root->DBID() : QStringLiteral("Not Found"));
}

QString TDEStreetComboBox::GetValueError() const {
  // Empty text is accepted here. A non-empty text that matches no root street, or any text while
  // the normalizer is missing, gets the not-found message with the text.
  QString error = TDEControlBaseComboBox::GetValueError();
  if (!error.isEmpty()) return error;
  const QString text = Text();
  if (text.isEmpty()) return QString();
  ThvNormalizeStreets* streets = Streets();
  if (!streets || !streets->FindRootStreet(text, true)) return Format(NotFoundFormat(), {text});
  return QString();
}

int TDEStreetComboBox::NumberValue(bool& aIsNull) const {
  const QString text = Text();
  aIsNull = text.isEmpty();
  if (aIsNull) return 0;
  ThvNormalizeStreets* streets = Streets();
  ThvStreet* root = streets ? streets->FindRootStreet(text, true) : nullptr;
  // An unknown street is null, and RaiseInvalid throws in both street controls. Otherwise the
  // root's id is parsed, so an id of "42" answers 42 and a non-numeric id reads as 0.
  if (!root) {
    aIsNull = true;
    RaiseInvalid();
    return 0;
  }
  return root->DBID().toInt();
}

void TDEStreetComboBox::SetValue(const QString& aValue) {
  // The raw value goes in first, so an empty or unknown id stays shown in the combo. A known id is
  // then replaced by the street's name.
  TDEControlBaseComboBox::SetValue(aValue);
  // A record without a street stores nothing: there is no id to find.
  if (aValue.isEmpty()) {
    if (QLabel* label = LookupLabel()) label->clear();
    return;
  }
  ThvNormalizeStreets* streets = Streets();
  ThvStreet* street = streets ? streets->StreetFromDBID(aValue) : nullptr;
  if (!street) {
    NoStreetWithDBID(aValue);
    return;
  }
  QString name = street->AsString();
  // The name stops at its first ",,", so "MAIN ST,,NORTH" shows as "MAIN ST". A name without ",,"
  // is kept whole.
  const qsizetype cut = name.indexOf(QLatin1String(",,"));
  if (cut >= 0) name.truncate(cut);
  TDEControlBaseComboBox::SetValue(name);
  if (QLabel* label = LookupLabel()) label->setText(street->DBID());
}

void TDEStreetComboBox::ExitControl() {
  // The popup is hidden before the base leaves the control so that it does not stay over the next
  // field.
  if (mSuggestions) mSuggestions->Hide();
  TDEControlBaseComboBox::ExitControl();
}

void TDEStreetComboBox::WriteDebugTable(const ThvNormalizeStreets& aNormalizer, const QString& aFileName) {
  const QString path = TDESettings::GetProgramDataFolder(QStringLiteral("Debug")) + QLatin1Char('/') + aFileName;
  // The table names the agency's streets: for this user's eyes only.
  aNormalizer.ExportStreetsDebug(path);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// ---- TDEPrimaryStreetControl ----

TDEPrimaryStreetControl::TDEPrimaryStreetControl(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                                 QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEStreetComboBox(aEntryField, aX, aY, aPanel, aInfoPanel, aCore) {
  QComboBox* combo = ComboBox();
  if (!combo) return;
  // The button is a child of the form panel, not of the combo. It sits flush right of the combo, 5
  // pixels shorter, and is visible only when the combo is.
  FReloadButton = new QPushButton(QStringLiteral("Reload"), aPanel);
  FReloadButton->setObjectName(aEntryField.Name() + QStringLiteral("ReloadBut"));
  const QRect rect = combo->geometry();
  FReloadButton->setGeometry(rect.x() + rect.width(), rect.y(), kReloadButtonWidth, rect.height() - 5);
  FReloadButton->setToolTip(PlainToolTip(QStringLiteral("Reload street lists")));
  FReloadButton->setFocusPolicy(Qt::NoFocus);
  FReloadButton->setVisible(!combo->isHidden());
  QObject::connect(FReloadButton, &QPushButton::clicked, FReloadButton,
                   [this] { Guarded([this] { HandleReloadNormalizers(); }, FReloadButton); });
  // A label placed right of the value moves right by the button's width so that the two do not
  // overlap.
  if (aEntryField.ValuePos() == tpRight)
    if (QLabel* label = LookupLabel()) label->move(label->x() + kReloadButtonWidth, label->y());
}

TDEPrimaryStreetControl::~TDEPrimaryStreetControl() { DeleteOwned(FReloadButton); }

// The primary street reads the session's full street normalizer, while the cross street reads the
// one inside the intersection normalizer.
ThvNormalizeStreets* TDEPrimaryStreetControl::Streets() const { return DECore().StreetNormalizer().get(); }

void TDEPrimaryStreetControl::HandleReloadNormalizers() {
  TWaitCursor hourglass;
  // Both flags are set, unlike the constructor's load, so the button reloads even lists that are
  // already loaded.
  DECore().ReLoadIntersectionNormalizers(NormalizerName(), true, true);
}

void TDEPrimaryStreetControl::Hide() {
  TDEStreetComboBox::Hide();
  // The button lies outside the combo, so it has to be hidden along with it.
  if (FReloadButton) FReloadButton->hide();
}

void TDEPrimaryStreetControl::PrepareInfoPanel() {
  TDEStreetComboBox::PrepareInfoPanel();
  // Nothing is typed yet: a list of empty rows dropped over the fields
  // below would only be in the way of the user tabbing through the form.
  // The first search key brings the suggestions.
  if (TDESuggestionPopup* suggestions = Suggestions()) {
    QStringList rows;
    PadItems(rows);
    suggestions->SetItems(rows);
    suggestions->Hide();
  }
}

void TDEPrimaryStreetControl::FillSuggestions() {
  TStringList matches;
  // The matches for the current text are capped at kMaxSuggestions. With no normalizer, the popup
  // shows an empty padded list.
  if (ThvNormalizeStreets* streets = Streets()) streets->AddFQNameMatches(Text(), matches, kMaxSuggestions, true);
  ShowSuggestions(ToList(matches));
}

void TDEPrimaryStreetControl::KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) {
  TDEStreetComboBox::KeyUp(aKey, aModifiers);
  if (IsSearchKey(aKey)) FillSuggestions();
}

void TDEPrimaryStreetControl::RaiseInvalid() const { throw EDEPrimaryStreetControl(QStringLiteral("Invalid street")); }

void TDEPrimaryStreetControl::NoStreetWithDBID(const QString& aValue) {
  // The debug table is written only in debug mode, and always before the throw.
  if (DECore().Settings().InDebug && Streets())
    WriteDebugTable(*Streets(), QStringLiteral("PrimaryStreetControlNormalizer.csv"));
  // The raw id from SetValue's first step stays in the combo when this throws.
  throw EDEPrimaryStreetControl::createFmt(
      QStringLiteral("No street found with DBID \"%s\". Saving this crash record may result in data loss."), {aValue});
}

// ---- TDECrossStreetControl ----

TDECrossStreetControl::TDECrossStreetControl(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                             QWidget* aInfoPanel, TDEControlCore& aCore,
                                             const TDEControlList& aEntryObjects)
    : TDEStreetComboBox(aEntryField, aX, aY, aPanel, aInfoPanel, aCore),
      mPrimaryStreetControl(RelatedControl<TDEPrimaryStreetControl>(&aEntryField, QStringLiteral("RelatedPrimaryStreet"),
                                                                    aEntryObjects)),
      mHandle(aCore.Handle()) {}

ThvNormalizeStreets* TDECrossStreetControl::Streets() const {
  // Without an intersection normalizer there is no street list here, and callers read null.
  ThvNormalizeIntersections* intersections = DECore().IntersectionNormalizer();
  return intersections ? intersections->StreetsNormalizer() : nullptr;
}

void TDECrossStreetControl::PrepareInfoPanel() {
  TDEStreetComboBox::PrepareInfoPanel();
  // The old suggestions are cleared before anything below can throw.
  if (Suggestions()) Suggestions()->SetItems({});
  // A cross street cannot be filled without its primary, so the error names the property to set.
  if (!mPrimaryStreetControl)
    throw EDECrossStreetControl(
        QStringLiteral("Primary street control not found. Make sure that the custom property "
                       "\"RelatedPrimaryStreet\" is set to a valid entry field."));
  QStringList items;
  const QString primary = mPrimaryStreetControl->Text();
  // An empty primary makes no server call and opens an empty popup.
  if (!primary.isEmpty()) {
    TDECore& core = DECore();
    try {
      TWaitCursor hourglass;
      // The status reads "Loading Intersections" and returns to "Ready." both on success and on
      // any exception, which is rethrown.
      core.DoSetStatus(QStringLiteral("Loading Intersections"), true);
      ThvNormalizeIntersections* intersections = core.IntersectionNormalizer();
      TDERest* rest = core.Rest();
      if (!intersections || !rest) throw EDECrossStreetControl(QStringLiteral("The street lists are not loaded"));
      QString xml;
      QString error;
      // The request sends the normalizer name and the primary street text with the handle saved at
      // construction. A false answer carries the server's reason.
      if (!rest->LoadIntersections(mHandle, core.Settings().UserGroup, core.Settings().User, NormalizerName(), primary,
                                   xml, error))
        throw EDECrossStreetControl(error);
      // The reply is a document of its own, read from its root like the
      // other server lists.
      const TqvXmlDocument document = TqvXmlDom::createDocument();
      TqvXmlDom::LoadXML(document, xml);
      // The reply is imported into the session's intersection normalizer, which FillSuggestions
      // later searches without another request.
      intersections->ImportIntersectionsLtd(document.DocumentElement(), true);
      TStringList matches;
      // These are the cross streets of the primary that match the current text, up to 100.
      intersections->AddFQCrossStreets(primary, Text(), matches, 100, true);
      items = ToList(matches);
    } catch (...) {
      core.DoSetStatus(QStringLiteral("Ready."), false);
      throw;
    }
    core.DoSetStatus(QStringLiteral("Ready."), false);
  }
  ShowSuggestions(items);
}

void TDECrossStreetControl::FillSuggestions() {
  QStringList items;
  // Keystrokes search only what PrepareInfoPanel imported, with no server call, and an empty
  // primary gives an empty list.
  const QString primary = mPrimaryStreetControl ? mPrimaryStreetControl->Text() : QString();
  ThvNormalizeIntersections* intersections = DECore().IntersectionNormalizer();
  if (!primary.isEmpty() && intersections) {
    TStringList matches;
    intersections->AddFQCrossStreets(primary, Text(), matches, 100, true);
    items = ToList(matches);
  }
  ShowSuggestions(items);
}

void TDECrossStreetControl::KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) {
  TDEStreetComboBox::KeyUp(aKey, aModifiers);
  if (IsSearchKey(aKey)) FillSuggestions();
}

void TDECrossStreetControl::RaiseInvalid() const {
  throw EDECrossStreetControl(QStringLiteral("Invalid cross street"));
}

void TDECrossStreetControl::NoStreetWithDBID(const QString& aValue) {
  // Written in every mode: the cross street's list comes from the server one
  // primary street at a time, and a miss here is worth a look.
  if (ThvNormalizeStreets* streets = DECore().StreetNormalizer().get())
    WriteDebugTable(*streets, QStringLiteral("CrossStreetControlNormalizer.csv"));
  throw EDECrossStreetControl::createFmt(
      QStringLiteral("No street found with DBID \"%s\". Saving this crash record may result in data loss."), {aValue});
}

// ---- field classes ----

namespace {

template <class TControl>
TControl* ControlOf(const TDEControlOwner& aOwner) {
  // This is null when the field has no control or one of another type, which lets callers fall
  // back to the field's own value.
  return dynamic_cast<TControl*>(aOwner.Control());
}

template <class TError>
void ParseNumberOnly(ThvDEEntryFieldWin32& aField, TqvExprParser& aParser) {
  // Street fields hold a numeric street id, so any other type is rejected. An empty expression
  // defaults to the field's Value function, such as "Street1.Value".
  if (FieldTypeToExprType(aField.FieldType()) != TqvExprType::Num)
    throw TError(QStringLiteral("ParseFunctions - ExprType not supported"));
  if (aField.Expression().isEmpty()) aField.SetExpression(aField.Name() + QStringLiteral(".Value"));
  // The qualified call skips virtual dispatch, so the field's own ParseFunctions, which called
  // this, is not entered again.
  aField.ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

}  // namespace

int ThvDEEntryFieldPrimaryStreet::GetNumberValue(bool& aIsNull) const {
  // The number comes from the combo text through the normalizer, and unknown text throws through
  // RaiseInvalid.
  if (auto* control = ControlOf<TDEStreetComboBox>(*this)) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldPrimaryStreet::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  // This is always a number function, matching the numeric-only check in ParseNumberOnly.
  return aFuncList.AddFunction(Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                               std::make_unique<TDEExprNumberValue>(*this));
}

void ThvDEEntryFieldPrimaryStreet::ParseFunctions(TqvExprParser& aParser) {
  ParseNumberOnly<EhvDEEntryFieldPrimaryStreet>(*this, aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldPrimaryStreet::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX,
                                                                      int aY, TDEControlCore& aCore) {
  return std::make_unique<TDEPrimaryStreetControl>(*this, aX, aY, aPanel, aInfoPanel, aCore);
}

int ThvDEEntryFieldCrossStreet::GetNumberValue(bool& aIsNull) const {
  // The number comes from the cross street's own normalizer, the one inside the intersection
  // normalizer.
  if (auto* control = ControlOf<TDEStreetComboBox>(*this)) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldCrossStreet::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  return aFuncList.AddFunction(Name() + QStringLiteral(".Value"), QStringLiteral("DE"),
                               std::make_unique<TDEExprNumberValue>(*this));
}

void ThvDEEntryFieldCrossStreet::ParseFunctions(TqvExprParser& aParser) {
  ParseNumberOnly<EhvDEEntryFieldCrossStreet>(*this, aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldCrossStreet::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX,
                                                                    int aY, TDEControlCore& aCore) {
  // The cross street gets the form's entry controls to find its primary street by name, and the
  // primary street needs none.
  return std::make_unique<TDECrossStreetControl>(*this, aX, aY, aPanel, aInfoPanel, aCore, aCore.EntryEditsList());
}
