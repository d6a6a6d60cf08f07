/*
 * Holds the prompt-type table, the conversions between names and enum values, and an entry field's
 * state, copying, content-limit check and XML round trip. PromptTypeInfo maps a prompt-type number
 * to its table row. SetPromptType keeps the prompt-type text and number in step. LoadElements
 * fills defaults for sizes that are missing or zero, and removes the binding from display-only
 * types. SaveToXML writes every value back, with floats in invariant format. Parsed expression
 * values belong to the field and are discarded when it is copied.
 */
#include "hvDEEntryField.h"

#include "hvDEXmlElements.h"

#include <expr/qvExprValue.h>
#include <foundation/qvMathCalc.h>
#include <foundation/qvSqlFunc.h>

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StrUtils.h>

#include <utility>
#include <vector>

namespace {

// in-step: ThvDEPromptType
const ThvDEPromptTypeInfo kPromptTypes[hvDEPromptTypeCount] = {
    {u"Unknown", 100, true, false},
    {u"String", 100, false, true},
    {u"Memo", 500, false, true},
    {u"WholeNumber", 50, false, true},
    {u"DecimalNumber", 65, false, true},
    {u"Date", 65, true, false},
    {u"Time", 65, true, false},
    {u"Lookup", 50, false, true},
    {u"IndexedPrimaryStreet", 150, true, false},
    {u"IndexedCrossStreet", 150, true, false},
    {u"Node", 65, false, true},
    {u"LargeLookup", 65, true, true},
    {u"NextID", 50, true, false},
    {u"YesNo", 30, true, false},
    {u"Label", 0, true, false},
    {u"Annotation", 100, true, false},
    {u"BrowserButton", 100, false, false},
    {u"Image", 100, true, false},
};

// Each name's position is its enum value. TextPosName indexes by the value, and StrToTextPosType
// casts the found index back, so the order must match ThvTextPos and ThvHAnchor.
const char16_t* const kTextPosNames[] = {u"None", u"Left", u"Right", u"Over", u"Under"};
const char16_t* const kHAnchorNames[] = {u"Left", u"Right", u"Center"};

// Index of the first name equal to aText ignoring case, or -1.
template <std::size_t N>
int FindName(const char16_t* const (&aNames)[N], const QString& aText) {
  // Example: "right" matches kHAnchorNames at index 1 and gives haRight's position.
  for (std::size_t i = 0; i < N; ++i) {
    if (aText.compare(QString::fromUtf16(aNames[i]), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

// Limits closer to zero than this count as zero in ContentLimitsProblem.
constexpr double kContentLimitTolerance = 1e-13;
constexpr int kMemoDefaultHeight = 120;
constexpr int kDefaultValueWidth = 300;

QString BoolText(bool aValue) { return aValue ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

// A negative number or one past the last row gets the Unknown row, so any int is accepted.
const ThvDEPromptTypeInfo& PromptTypeInfo(int aPromptType) {
  if (aPromptType < 0 || aPromptType >= hvDEPromptTypeCount) return kPromptTypes[0];
  return kPromptTypes[aPromptType];
}

QString PromptTypeName(int aPromptType) { return QString::fromUtf16(PromptTypeInfo(aPromptType).Name); }

// Values past tpUnder give empty text, and StrToTextPosType reads empty text back as tpLeft.
QString TextPosName(ThvTextPos aValue) {
  return aValue <= tpUnder ? QString::fromUtf16(kTextPosNames[aValue]) : QString();
}

QString HAnchorName(ThvHAnchor aValue) {
  return aValue <= haCenter ? QString::fromUtf16(kHAnchorNames[aValue]) : QString();
}

// Unmatched text falls back to tpLeft. For example, "Centre" gives tpLeft.
ThvTextPos StrToTextPosType(const QString& aText) {
  const int found = FindName(kTextPosNames, aText);
  return found < 0 ? tpLeft : static_cast<ThvTextPos>(found);
}

ThvHAnchor StrToHAnchorType(const QString& aText) {
  const int found = FindName(kHAnchorNames, aText);
  return found < 0 ? haLeft : static_cast<ThvHAnchor>(found);
}

// No match, including empty text, gives ptUnknown. SetPromptType still keeps the original text.
int StrToPromptType(const QString& aText) {
  for (int i = 0; i < hvDEPromptTypeCount; ++i) {
    if (aText.compare(QStringView(kPromptTypes[i].Name), Qt::CaseInsensitive) == 0) return i;
  }
  return ptUnknown;
}

// The custom property list is created here, so Assign, Values and SetValues always have a list to
// work on.
ThvDEEntryField::ThvDEEntryField(TqvExprEnvironmentBase* aEnvironment)
    : FCustomProperties(std::make_unique<TStringList>()), FEnvironment(aEnvironment) {}

ThvDEEntryField::~ThvDEEntryField() = default;

void ThvDEEntryField::FreeExprValues() {
  FDefaultValue.reset();
  FExpressionValue.reset();
}

void ThvDEEntryField::SetDefaultValue(std::unique_ptr<TqvExprValue> aValue) { FDefaultValue = std::move(aValue); }

void ThvDEEntryField::SetExpressionValue(std::unique_ptr<TqvExprValue> aValue) {
  FExpressionValue = std::move(aValue);
}

// The environment and every stored value are copied, including the Dirty flag. Without the self
// check, copying a field onto itself would still discard its own parsed expression values.
void ThvDEEntryField::CopyFrom(const ThvDEEntryField& aDEEntryField) {
  if (&aDEEntryField == this) return;
  FEnvironment = aDEEntryField.FEnvironment;
  FName = aDEEntryField.FName;
  FFieldType = aDEEntryField.FFieldType;
  FPromptType = aDEEntryField.FPromptType;
  FPromptTypeNumber = aDEEntryField.FPromptTypeNumber;
  FPromptText = aDEEntryField.FPromptText;
  FUpdateLocName = aDEEntryField.FUpdateLocName;
  FFieldName = aDEEntryField.FFieldName;
  FDBValue = aDEEntryField.FDBValue;
  FVisible = aDEEntryField.FVisible;
  FOnlyRead = aDEEntryField.FOnlyRead;
  FXPos = aDEEntryField.FXPos;
  FYPos = aDEEntryField.FYPos;
  FWidth = aDEEntryField.FWidth;
  FHeight = aDEEntryField.FHeight;
  FValuePos = aDEEntryField.FValuePos;
  FHAnchor = aDEEntryField.FHAnchor;
  FJustifyLabel = aDEEntryField.FJustifyLabel;
  FLabelPos = aDEEntryField.FLabelPos;
  FValueWidth = aDEEntryField.FValueWidth;
  FContentMax = aDEEntryField.FContentMax;
  FContentMin = aDEEntryField.FContentMin;
  FDefaultExpr = aDEEntryField.FDefaultExpr;
  FExpression = aDEEntryField.FExpression;
  FDirty = aDEEntryField.FDirty;
  FCustomProperties->Assign(*aDEEntryField.FCustomProperties);
  // Parsed values came from the source's parse, so the copy starts without them and must be parsed
  // again.
  FreeExprValues();
}

QString ThvDEEntryField::CustomProperty(const QString& aName) const { return FCustomProperties->Values(aName); }

void ThvDEEntryField::SetCustomProperty(const QString& aName, const QString& aValue) {
  FCustomProperties->SetValues(aName, aValue);
}

// Dirty is set only when the text changes. An equal value keeps the flag as it was, and nothing
// here clears it.
void ThvDEEntryField::SetDBValue(const QString& aValue) {
  if (aValue == FDBValue) return;
  FDirty = true;
  FDBValue = aValue;
}

bool ThvDEEntryField::HasValidContentMinMax() const { return ContentLimitsProblem().isEmpty(); }

// Types whose row does not check limits always pass. Examples: min 0, max 0 gives the "both 0"
// text. Min 5, max 1 gives "ContentMin 5 is above ContentMax 1". Min 0, max 10 passes. Min -1e-14,
// max 0 also counts as both 0.
QString ThvDEEntryField::ContentLimitsProblem() const {
  if (!PromptTypeInfo(FPromptTypeNumber).MinMaxChecked) return QString();
  if (NearZero(FContentMin, kContentLimitTolerance) && NearZero(FContentMax, kContentLimitTolerance))
    return QStringLiteral("ContentMin and ContentMax are both 0");
  // Every value would be refused, as too small or as too large.
  if (FContentMin > FContentMax)
    return QStringLiteral("ContentMin %1 is above ContentMax %2").arg(FloatToStr(FContentMin), FloatToStr(FContentMax));
  return QString();
}

bool ThvDEEntryField::PromptTypeIsIndirect() const { return PromptTypeInfo(FPromptTypeNumber).Indirect; }

void ThvDEEntryField::SetPromptType(const QString& aValue) {
  FPromptType = aValue;
  FPromptTypeNumber = StrToPromptType(aValue);
}

// Any failure, from Find or from a conversion, is raised again as EhvDEEntryField "LoadFromXML",
// carrying the cause.
void ThvDEEntryField::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  try {
    TqvXmlNode element = aNode;
    if (aReadContainerTag) element = ThvDEChildElements(aNode).Find(QStringLiteral("EntryField"));
    LoadElements(element);
  } catch (const std::exception& e) {
    throw EhvDEEntryField(QStringLiteral("LoadFromXML"), &e);
  }
}

// PromptType is read before Width and Height because their defaults depend on it.
void ThvDEEntryField::LoadElements(const TqvXmlNode& aElement) {
  const ThvDEChildElements values(aElement);
  FName = values.Text(QStringLiteral("Name"));
  FXPos = values.Integer(QStringLiteral("XPos"), 0);
  FYPos = values.Integer(QStringLiteral("YPos"), 0);
  SetPromptType(values.Text(QStringLiteral("PromptType")));
  const int promptType = FPromptTypeNumber;
  FWidth = values.Integer(QStringLiteral("Width"), 0);
  // A missing or non-positive width takes the table default. For example, DecimalNumber gets 65.
  if (FWidth < 1) FWidth = PromptTypeInfo(promptType).DefaultWidth;
  FHeight = values.Integer(QStringLiteral("Height"), 0);
  // Only Memo gets a default height (120). Other types keep the value read, even 0.
  if (FHeight < 1 && promptType == ptMemo) FHeight = kMemoDefaultHeight;
  FValuePos = StrToTextPosType(values.Text(QStringLiteral("ValuePos"), QStringLiteral("Right")));
  FHAnchor = StrToHAnchorType(values.Text(QStringLiteral("HAnchor"), QStringLiteral("Left")));
  FJustifyLabel = values.Boolean(QStringLiteral("JustifyLabel"), false);
  FLabelPos = StrToTextPosType(values.Text(QStringLiteral("LabelPos"), QStringLiteral("Left")));
  FValueWidth = values.Integer(QStringLiteral("ValueWidth"), 0);
  // Only exactly 0 is replaced with 300. A negative width is kept.
  if (FValueWidth == 0) FValueWidth = kDefaultValueWidth;
  // Both limits default to 0, which ContentLimitsProblem reports for types that check limits.
  FContentMax = values.Float(QStringLiteral("ContentMax"), 0);
  FContentMin = values.Float(QStringLiteral("ContentMin"), 0);
  FPromptText = values.Text(QStringLiteral("PromptText"));
  FVisible = values.Boolean(QStringLiteral("Visible"), true);

  if (promptType == ptAnnotation || promptType == ptImage) {
    // Display-only types are never bound, whatever the definition says.
    FUpdateLocName.clear();
    FFieldName.clear();
    FDBValue.clear();
    FFieldType = ftUnknown;
    FOnlyRead = true;
    FDefaultExpr.clear();
    FExpression.clear();
  } else {
    FUpdateLocName = values.Text(QStringLiteral("UpdateLocName"));
    FFieldName = values.Text(QStringLiteral("FieldName"));
    FFieldType = SqlFieldType(values.Text(QStringLiteral("FieldType")));
    // A loaded value is the record as stored, not an edit: Dirty stays.
    FDBValue = values.Text(QStringLiteral("DBValue"));
    FOnlyRead = values.Boolean(QStringLiteral("OnlyRead"), false);
    FDefaultExpr = values.Text(QStringLiteral("Default"));
    FExpression = values.Text(QStringLiteral("Expression"));
  }

  // Only element children named Property are read. The properties are added to those the field
  // already holds, because the list is not emptied first.
  if (const TqvXmlNode properties = values.Find(QStringLiteral("CustomProperties"))) {
    for (const TqvXmlNode& property : properties.ChildNodes()) {
      if (!property.IsElement() || property.NodeName() != u"Property") continue;
      FCustomProperties->SetValues(TqvXmlDom::ElementAttribute(property, QStringLiteral("Name")),
                                   ThvDEChildElements(property).Text(QStringLiteral("Value")));
    }
  }
}

void ThvDEEntryField::SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  TqvXmlNode element = aNode;
  // With the flag, a new EntryField element is appended under aNode. Without it, the values are
  // written directly into aNode.
  if (aWriteContainerTag) {
    element = TqvXmlDom::CreateUnAttachedElement(TqvXmlDom::OwnerDocument(aNode), QStringLiteral("EntryField"));
    aNode.AppendChild(element);
  }
  ThvDEChildWriter out(element, aWriteContainerTag);
  out.Set(QStringLiteral("Name"), FName);
  out.Set(QStringLiteral("XPos"), QString::number(FXPos));
  out.Set(QStringLiteral("YPos"), QString::number(FYPos));
  out.Set(QStringLiteral("Width"), QString::number(FWidth));
  out.Set(QStringLiteral("Height"), QString::number(FHeight));
  out.Set(QStringLiteral("ValuePos"), TextPosName(FValuePos));
  out.Set(QStringLiteral("HAnchor"), HAnchorName(FHAnchor));
  out.Set(QStringLiteral("JustifyLabel"), BoolText(FJustifyLabel));
  out.Set(QStringLiteral("LabelPos"), TextPosName(FLabelPos));
  out.Set(QStringLiteral("ValueWidth"), QString::number(FValueWidth));
  // Sent to the server: "." whatever the locale.
  out.Set(QStringLiteral("ContentMax"), FloatToStrInvariant(FContentMax));
  out.Set(QStringLiteral("ContentMin"), FloatToStrInvariant(FContentMin));
  out.Set(QStringLiteral("UpdateLocName"), FUpdateLocName);
  out.Set(QStringLiteral("FieldName"), FFieldName);
  out.Set(QStringLiteral("FieldType"), FieldTypeName(FFieldType));
  // The prompt type is written as its stored text, not its number, so a type the table does not
  // know survives a round trip.
  out.Set(QStringLiteral("PromptType"), FPromptType);
  out.Set(QStringLiteral("PromptText"), FPromptText);
  out.Set(QStringLiteral("DBValue"), FDBValue);
  out.Set(QStringLiteral("Visible"), BoolText(FVisible));
  out.Set(QStringLiteral("OnlyRead"), BoolText(FOnlyRead));
  out.Set(QStringLiteral("Default"), FDefaultExpr);
  out.Set(QStringLiteral("Expression"), FExpression);

  const TqvXmlNode properties = out.Element(QStringLiteral("CustomProperties"));
  // Existing Property elements are removed first, so saving again into the same element replaces
  // them instead of adding duplicates.
  TqvXmlDom::clearNodeList(properties);
  const TqvXmlDocument document = TqvXmlDom::OwnerDocument(aNode);
  for (int i = 0; i < FCustomProperties->Count(); ++i) {
    const TqvXmlNode property = TqvXmlDom::CreateUnAttachedElement(document, QStringLiteral("Property"));
    properties.AppendChild(property);
    TqvXmlDom::SetElementAttribute(property, QStringLiteral("Name"), FCustomProperties->Names(i));
    const TqvXmlNode value = TqvXmlDom::CreateUnAttachedElement(document, QStringLiteral("Value"));
    property.AppendChild(value);
    TqvXmlDom::setXMLNodeContent(value, FCustomProperties->ValueFromIndex(i));
  }
}
