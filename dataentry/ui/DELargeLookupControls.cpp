/*
 * Lets a field take a coded value from a server-side lookup table by searching it a piece at a
 * time. PrepareInfoPanel builds a search edit, button and list that feed SearchButClick, which
 * asks the server through LoadLookups and lists the formatted results. A click, or Up/Down in the
 * edit, copies the chosen item's value into the edit through SelectCurItem. UpdateLookupLabel asks
 * again for the exact bracketed code to show its description. The Node subclass seeds its first
 * search from its related street combo boxes, and the Node entry field reads its values from the
 * control and registers a Value function of its expression type.
 */
#include "DELargeLookupControls.h"

#include <dataentry/DECore.h>
#include <dataentry/DERest.h>
#include "DEStreetControls.h"

#include <expr/qvExprFunc.h>
#include <expr/qvExprValue.h>
#include <expr/qvLookup.h>
#include <foundation/qvExceptionsUtil.h>
#include <foundation/qvLogFile.h>
#include <foundation/qvStrings.h>
#include <foundation/qvXmlDom.h>
#include <platform/gui/ExceptionGuard.h>
#include <platform/rtl/StrUtils.h>

#include <QComboBox>

#include <algorithm>
#include <QLabel>
#include <QLineEdit>

namespace {

// The lookup tables of one LoadLookupsM reply.
std::unique_ptr<TqvLookup> LoadLookups(TDECore& aCore, const QString& aQuery, const QString& aKey,
                                       const QString& aSearch, const QString& aErrorPrefix) {
  // A null REST client is reported as not logged in, under the caller's prefix, so the two
  // callers' messages stay apart.
  TDERest* rest = aCore.Rest();
  if (!rest) throw EDECore(aErrorPrefix + QStringLiteral("Not logged in"));
  QString xml;
  QString error;
  // LoadLookupsM answers false with the server's reason in error. On success, xml holds the lookup
  // document, which is read from its root element into a new lookup set owned by the caller.
  if (!rest->LoadLookupsM(aCore.Handle(), aCore.Settings().UserGroup, aCore.Settings().User, aQuery, aKey, aSearch, xml,
                          error))
    throw EDECore(aErrorPrefix + error);
  const TqvXmlDocument document = TqvXmlDom::createDocument();
  TqvXmlDom::LoadXML(document, xml);
  auto lookups = std::make_unique<TqvLookup>();
  lookups->LoadFromXML(document.DocumentElement(), true);
  return lookups;
}

// A fresh list from a comma-separated property: the trim functions change
// the list they get, and no cache is shared between texts.
QString StripWords(const QString& aText, const QString& aPrefixes, const QString& aSuffixes) {
  TStringList prefixes;
  prefixes.SetCommaText(aPrefixes);
  TStringList suffixes;
  suffixes.SetCommaText(aSuffixes);
  // Prefixes are trimmed first, and suffixes are then trimmed from that result.
  return TrimSuffixes(TrimPrefixes(aText, prefixes, nullptr), suffixes, nullptr);
}

QString ComboText(const TDEControlBaseComboBox* aControl) {
  // A control without a combo box reads as empty text instead of failing.
  return aControl && aControl->ComboBox() ? aControl->ComboBox()->currentText() : QString();
}

template <class TControl>
TControl* LastNamed(const ThvDEEntryFieldExpr& aField, const QString& aProperty, const TDEControlList& aEntryObjects) {
  // The property names the control. Every entry control is checked, and nullptr comes back when
  // none of that name has type TControl.
  const QString name = aField.CustomProperty(aProperty);
  TControl* found = nullptr;
  for (const auto& control : aEntryObjects)
    if (control && control->Name() == name)
      if (auto* typed = dynamic_cast<TControl*>(control.get())) found = typed;
  return found;
}

}  // namespace

// ---- TDEControlLargeLookup ----

TDEControlLargeLookup::TDEControlLargeLookup(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel,
                                             QWidget* aInfoPanel, TDEControlCore& aCore)
    : TDEControlBaseEdit(aEntryField, aX, aY, aPanel, aInfoPanel, aCore), mDECore(SessionCore(aCore)) {
  // The label is filled at once from the starting text, which costs a server request whenever that
  // text is not blank.
  UpdateLookupLabel();
}

// The information controls call back into this control: they go with it.
TDEControlLargeLookup::~TDEControlLargeLookup() {
  // The members are QPointer, so a widget already destroyed with its panel reads as null here.
  DeleteOwned(mListbox);
  DeleteOwned(mSearchBut);
  DeleteOwned(mSearchEdit);
}

QString TDEControlLargeLookup::Property(const QString& aName) const {
  const ThvDEEntryFieldExpr* field = EntryField();
  // A control without an entry field reads every custom property as empty.
  return field ? field->CustomProperty(aName) : QString();
}

void TDEControlLargeLookup::PrepareInfoPanel() {
  TDEControlBaseEdit::PrepareInfoPanel();
  // The rows of mLookupsList must line up with the listbox rows for SelectCurItem, so old results
  // go when the panel is rebuilt.
  mLookupsList.Clear();
  QWidget* panel = InfoPanel();
  if (!panel) return;
  mSearchEdit = new QLineEdit(panel);
  mSearchEdit->setObjectName(Name() + QStringLiteral("SearchEdit"));
  // ClickFocus keeps the search edit out of the tab order, so tabbing still moves between form
  // fields while the panel is open.
  mSearchEdit->setFocusPolicy(Qt::ClickFocus);
  mSearchEdit->setGeometry(10, 10, 175, mSearchEdit->sizeHint().height());
  mSearchEdit->show();
  Core().AddInfoControl(mSearchEdit);

  mSearchBut = new QPushButton(QStringLiteral("&Lookup"), panel);
  mSearchBut->setObjectName(Name() + QStringLiteral("SearchBut"));
  mSearchBut->setFocusPolicy(Qt::NoFocus);
  mSearchBut->move(190, 8);
  mSearchBut->show();
  Core().AddInfoControl(mSearchBut);
  // SearchButClick throws its errors rather than catching them, so the click runs it through
  // Guarded with the button. The button as the connection's context drops the connection when the
  // button is destroyed.
  QObject::connect(mSearchBut, &QPushButton::clicked, mSearchBut,
                   [this] { Guarded([this] { SearchButClick(); }, mSearchBut); });

  mListbox = new QListWidget(panel);
  mListbox->setObjectName(Name() + QStringLiteral("LookupListbox"));
  mListbox->setFocusPolicy(Qt::NoFocus);
  // The list sits below the edit with a 10-pixel margin on each side, and its width never goes
  // under 50. For example, a 40-pixel panel gives max(20, 50) = 50.
  mListbox->setGeometry(10, mSearchEdit->height() + 20, std::max(panel->width() - 20, 50), 300);
  mListbox->show();
  Core().AddInfoControl(mListbox);
  QObject::connect(mListbox, &QListWidget::itemClicked, mListbox,
                   [this] { Guarded([this] { SelectCurItem(); }, mListbox); });
}

void TDEControlLargeLookup::ClearLB() {
  mLookupsList.Clear();
  if (mListbox) mListbox->clear();
}

void TDEControlLargeLookup::SearchButClick() {
  const QString search = mSearchEdit ? mSearchEdit->text() : QString();
  // Fewer than two characters starts no request and leaves the earlier results listed. For
  // example, "A" does nothing, while "AB" searches.
  if (search.size() < 2) return;
  ClearLB();
  // The query and the table key come from the field's custom properties. The old results are
  // already cleared, so a failed request throws with the list left empty.
  const std::unique_ptr<TqvLookup> lookups = LoadLookups(mDECore, Property(QStringLiteral("LookupQuery")),
                                                         Property(QStringLiteral("Lookups")), search,
                                                         QStringLiteral("LoadLookups failed. "));
  // DoSetStatus answers the status it replaced, which is put back both on success and before an
  // exception is rethrown.
  const QString previous = mDECore.DoSetStatus(QStringLiteral("Getting list of items..."), false);
  try {
    // PopulateList fills mLookupsList with one display string per item, formatted and sorted by
    // the LookupFormat and LookupSort properties. SelectCurItem reads each row's object back as a
    // TqvLookupItem.
    lookups->PopulateList(QString(), QString(), Property(QStringLiteral("Lookups")), mLookupsList,
                          StrToLUFormat(Property(QStringLiteral("LookupFormat"))),
                          StrToLUSort(Property(QStringLiteral("LookupSort"))));
    if (mListbox)
      for (int i = 0; i < mLookupsList.Count(); ++i) mListbox->addItem(mLookupsList.Strings(i));
    mDECore.DoSetStatus(QStringLiteral("Filling listbox with items..."), false);
    // The lookup set is freed when this method returns, so FOnSearchDone must not keep a reference
    // to it.
    if (FOnSearchDone) FOnSearchDone(*lookups);
  } catch (...) {
    mDECore.DoSetStatus(previous, false);
    throw;
  }
  mDECore.DoSetStatus(previous, false);
}

void TDEControlLargeLookup::SelectCurItem() {
  if (!mListbox) return;
  const int row = mListbox->currentRow();
  // The listbox row indexes mLookupsList directly, so a row outside that list, as after ClearLB,
  // changes nothing.
  if (row < 0 || row >= mLookupsList.Count()) return;
  // A row whose object is not a lookup item leaves the text alone, but the label and the field are
  // still refreshed.
  if (const auto* item = dynamic_cast<const TqvLookupItem*>(mLookupsList.Objects(row))) SetText(item->Value());
  UpdateLookupLabel();
  if (ThvDEEntryFieldExpr* field = EntryField()) field->Invalidate();
}

void TDEControlLargeLookup::KeyUp(int aKey, Qt::KeyboardModifiers aModifiers) {
  TDEControlBaseEdit::KeyUp(aKey, aModifiers);
  // Up and Down walk the result list and select as they go, and at either end the key does
  // nothing. For example, Down on row 2 of 3 rows stays put. With no current row (-1), Down moves
  // to row 0 and Up does nothing.
  if (!mListbox || mListbox->count() == 0) return;
  const int row = mListbox->currentRow();
  if (aKey == Qt::Key_Down && row < mListbox->count() - 1) {
    mListbox->setCurrentRow(row + 1);
    SelectCurItem();
  } else if (aKey == Qt::Key_Up && row > 0) {
    mListbox->setCurrentRow(row - 1);
    SelectCurItem();
  }
}

void TDEControlLargeLookup::UpdateLookupLabel() {
  QLabel* label = LookupLabel();
  if (!label) return;
  label->clear();
  label->setToolTip(QString());
  // Text that is blank after trimming clears the label without asking the server.
  const QString text = Trim(Text());
  if (text.isEmpty()) return;
  try {
    const QString key = Property(QStringLiteral("Lookups"));
    const std::unique_ptr<TqvLookup> lookups =
        LoadLookups(mDECore, Property(QStringLiteral("LookupQuery")), key, QLatin1Char('[') + text + QLatin1Char(']'),
                    QStringLiteral("LoadLookupsM returned an error: "));
    label->setText(lookups->GetLookup(QString(), QString(), key, text, false, QString()));
  } catch (const std::exception& e) {
    // Only std::exception is caught here. It is written to the status log, and the label shows the
    // failure.
    if (gLogFile) gLogFile->WriteExceptionToStatLog(QStringLiteral("TDEControlLargeLookup.UpdateLookupLabel"), e);
    label->setText(QStringLiteral("Failed lookup"));
    // Plain text: the server's words are never rendered as markup.
    label->setToolTip(PlainToolTip(ExceptionSimpleFormat(&e, false)));
  }
}

QString TDEControlLargeLookup::StringValue(bool& aIsNull) const {
  const QString text = Text();
  // Empty text counts as null. Whitespace-only text is not trimmed here, unlike in the label
  // lookup.
  aIsNull = text.isEmpty();
  return text;
}

int TDEControlLargeLookup::NumberValue(bool& aIsNull) const {
  const QString text = Text();
  aIsNull = text.isEmpty();
  if (aIsNull) return 0;
  int value = 0;
  // Non-numeric text raises an error naming the field's prompt, or the control's name when there
  // is no field. For example, "12A" fails, and "" reads as null 0.
  if (!TryStrToInt(text, value)) {
    const ThvDEEntryFieldExpr* field = EntryField();
    throw EDEControlLargeLookup::createFmt(QStringLiteral("Value typed in control \"%s\" must be a blank or number."),
                                           {field ? field->PromptText() : Name()});
  }
  return value;
}

// ---- TDEControlNode ----

TDEControlNode::TDEControlNode(ThvDEEntryFieldExpr& aEntryField, int aX, int aY, QWidget* aPanel, QWidget* aInfoPanel,
                               TDEControlCore& aCore, const TDEControlList& aEntryObjects)
    : TDEControlLargeLookup(aEntryField, aX, aY, aPanel, aInfoPanel, aCore),
      mRelatedPrimaryStreet(
          LastNamed<TDEPrimaryStreetControl>(aEntryField, QStringLiteral("RelatedPrimaryStreet"), aEntryObjects)),
      mRelatedCrossStreet(
          LastNamed<TDECrossStreetControl>(aEntryField, QStringLiteral("RelatedCrossStreet"), aEntryObjects)) {
  if (gLogFile) gLogFile->AddToStatusLog(slDebug, QStringLiteral("TDEControlNode.Create()"));
  FOnSearchDone = [this](const TqvLookup&) {
    const QString previous = DECore().DoSetStatus(QStringLiteral("Filling nodes with items..."), false);
    DECore().DoSetStatus(previous, false);
  };
}

QString TDEControlNode::StreetSearchText() const {
  // The primary street's stripped combo text comes first and the cross street's second, joined by
  // a space. A missing street control adds no part, so with only a primary the result is just its
  // stripped text.
  const QString prefixes = Property(QStringLiteral("StripPrefixes"));
  const QString suffixes = Property(QStringLiteral("StripSuffixes"));
  QStringList parts;
  if (mRelatedPrimaryStreet) parts << StripWords(ComboText(mRelatedPrimaryStreet), prefixes, suffixes);
  if (mRelatedCrossStreet) parts << StripWords(ComboText(mRelatedCrossStreet), prefixes, suffixes);
  return parts.join(QLatin1Char(' '));
}

void TDEControlNode::PrepareInfoPanel() {
  TDEControlLargeLookup::PrepareInfoPanel();
  if (gLogFile) gLogFile->AddToStatusLog(slDebug, QStringLiteral("PrepareInfoPanel"));
  QLineEdit* search = SearchEdit();
  if (!search) return;
  // A stored code takes priority: it is searched exactly in brackets, and the street texts are not
  // consulted.
  const QString code = Text();
  if (!code.isEmpty()) {
    search->setText(QLatin1Char('[') + code + QLatin1Char(']'));
    SearchButClick();
    return;
  }
  // With neither street control there is nothing to search from, so the panel opens with an empty
  // list.
  if (!mRelatedPrimaryStreet && !mRelatedCrossStreet) return;
  search->setText(StreetSearchText());
  SearchButClick();
  QListWidget* list = Listbox();
  // A single match is selected and copied in at once, with the edit's text selected so typing
  // replaces it. Several matches wait for the user, and a street text under two characters
  // searches nothing.
  if (list && list->count() == 1) {
    list->setCurrentRow(0);
    SelectCurItem();
    if (QLineEdit* edit = EditControl()) edit->selectAll();
  }
}

// ---- ThvDEEntryFieldNode ----

QString ThvDEEntryFieldNode::GetStringValue() const {
  // A large lookup control gives its live text. Otherwise the Win32 field's own value is used.
  if (auto* control = dynamic_cast<TDEControlLargeLookup*>(Control())) {
    bool isNull = false;
    // The null flag is discarded, so an empty text answers an empty string.
    return control->StringValue(isNull);
  }
  return ThvDEEntryFieldWin32::GetStringValue();
}

int ThvDEEntryFieldNode::GetNumberValue(bool& aIsNull) const {
  if (auto* control = dynamic_cast<TDEControlLargeLookup*>(Control())) return control->NumberValue(aIsNull);
  return ThvDEEntryFieldWin32::GetNumberValue(aIsNull);
}

TqvExprFunction* ThvDEEntryFieldNode::RegisterValueFunction(TqvExprFunctionList& aFuncList) {
  const QString name = Name() + QStringLiteral(".Value");
  // The Value function's type follows the field type: numeric fields get a number-valued function,
  // and every other type gets a string-valued one.
  if (FieldTypeToExprType(FieldType()) == TqvExprType::Num)
    return aFuncList.AddFunction(name, QStringLiteral("DE"), std::make_unique<TDEExprNumberValue>(*this));
  return aFuncList.AddFunction(name, QStringLiteral("DE"), std::make_unique<TDEExprStringValue>(*this));
}

void ThvDEEntryFieldNode::ParseFunctions(TqvExprParser& aParser) {
  const TqvExprType type = FieldTypeToExprType(FieldType());
  // Only number and string fields are accepted. An empty expression defaults to the field's own
  // Value function, so a field "Node1" gets "Node1.Value".
  if (type != TqvExprType::Num && type != TqvExprType::Str)
    throw EhvDEEntryFieldNode(QStringLiteral("ParseFunctions - ExprType not supported"));
  if (Expression().isEmpty()) SetExpression(Name() + QStringLiteral(".Value"));
  ThvDEEntryFieldWin32::ParseFunctions(aParser);
}

std::unique_ptr<TDEControl> ThvDEEntryFieldNode::MakeControl(QWidget* aPanel, QWidget* aInfoPanel, int aX, int aY,
                                                             TDEControlCore& aCore) {
  // The control gets the form's entry controls so that it can find its related street controls by
  // name.
  return std::make_unique<TDEControlNode>(*this, aX, aY, aPanel, aInfoPanel, aCore, aCore.EntryEditsList());
}
