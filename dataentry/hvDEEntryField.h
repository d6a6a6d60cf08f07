#pragma once

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <platform/adodb/DataTypes.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <cstdint>
#include <memory>

class ThvDEEntryFieldExpr;
class TqvExprEnvironmentBase;
class TqvExprValue;

QV_DECLARE_EXCEPTION(EhvDEEntryField, EqvException)

// Where a label stands relative to a field's main control.
enum ThvTextPos : std::uint8_t { tpNone, tpLeft, tpRight, tpOver, tpUnder };
// Which point of the main control stands at XPos.
enum ThvHAnchor : std::uint8_t { haLeft, haRight, haCenter };

// The prompt types, numbered 0 to 17 as definitions store them.
inline constexpr int hvDEPromptTypeCount = 18;
enum ThvDEPromptType : int {
  ptUnknown,
  ptString,
  ptMemo,
  ptWholeNumber,
  ptDecimalNumber,
  ptDate,
  ptTime,
  ptLookup,
  ptIndexedPrimaryStreet,
  ptIndexedCrossStreet,
  ptNode,
  ptLargeLookup,
  ptNextID,
  ptYesNo,
  ptLabel,
  ptAnnotation,
  ptBrowserButton,
  ptImage,
};

// What the system attaches to one prompt type; every rule about prompt
// types reads this one table.
struct ThvDEPromptTypeInfo {
  const char16_t* Name;
  int DefaultWidth;     // pixels, used when a definition gives a width below 1
  bool Indirect;        // the control skips its raw-text checks
  bool MinMaxChecked;   // HasValidContentMinMax looks at the content limits
};
// The row of a prompt type number; a number outside 0..17 gives row 0.
const ThvDEPromptTypeInfo& PromptTypeInfo(int aPromptType);
QString PromptTypeName(int aPromptType);

QString TextPosName(ThvTextPos aValue);
QString HAnchorName(ThvHAnchor aValue);
// Case-insensitive, first match in table order. No match gives tpLeft,
// haLeft and 0 ("Unknown").
ThvTextPos StrToTextPosType(const QString& aText);
ThvHAnchor StrToHAnchorType(const QString& aText);
int StrToPromptType(const QString& aText);

// One prompt of an entry form: its place, its label, the column it is bound
// to, its value as text (DBValue, empty = null), its expression texts and
// free custom properties. The parsed expressions belong to the expression
// layer (hvDEEntryFieldExpr).
class ThvDEEntryField : public TObject {
public:
  explicit ThvDEEntryField(TqvExprEnvironmentBase* aEnvironment);
  ~ThvDEEntryField() override;
  ThvDEEntryField(const ThvDEEntryField&) = delete;
  ThvDEEntryField& operator=(const ThvDEEntryField&) = delete;
  QString ClassName() const override { return QStringLiteral("ThvDEEntryField"); }

  // Everything but the parsed expressions, which become nil: a copy parses
  // its own.
  virtual void CopyFrom(const ThvDEEntryField& aDEEntryField);
  // With aReadContainerTag the field is the first "EntryField" child of
  // aNode. Any failure raises EhvDEEntryField "LoadFromXML" around the cause;
  // what was read before it stays.
  virtual void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);
  // With aWriteContainerTag a new "EntryField" child is always added; else
  // aNode's value elements are set (created when missing).
  virtual void SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;

  void FreeExprValues();
  // The field as an expression field, or nullptr (cheaper than a cast in
  // the loops that run at every field exit).
  virtual ThvDEEntryFieldExpr* AsExprField() { return nullptr; }
  // Empty when absent; the name is matched without regard to case.
  QString CustomProperty(const QString& aName) const;
  // An empty value removes the name.
  void SetCustomProperty(const QString& aName, const QString& aValue);
  // False for the min/max-checked types when ContentLimitsProblem names one.
  bool HasValidContentMinMax() const;
  // Why a min/max-checked type's content limits let no value pass: both
  // near zero, or the minimum above the maximum; the limits are written in
  // the user's form, as the field check shows them. Empty when they are
  // usable or the type has none.
  QString ContentLimitsProblem() const;
  bool PromptTypeIsIndirect() const;

  const QString& Name() const { return FName; }
  void SetName(const QString& aValue) { FName = aValue; }
  int XPos() const { return FXPos; }
  void SetXPos(int aValue) { FXPos = aValue; }
  int YPos() const { return FYPos; }
  void SetYPos(int aValue) { FYPos = aValue; }
  int Width() const { return FWidth; }
  void SetWidth(int aValue) { FWidth = aValue; }
  int Height() const { return FHeight; }
  void SetHeight(int aValue) { FHeight = aValue; }
  ThvTextPos ValuePos() const { return FValuePos; }
  void SetValuePos(ThvTextPos aValue) { FValuePos = aValue; }
  ThvHAnchor HAnchor() const { return FHAnchor; }
  void SetHAnchor(ThvHAnchor aValue) { FHAnchor = aValue; }
  bool JustifyLabel() const { return FJustifyLabel; }
  void SetJustifyLabel(bool aValue) { FJustifyLabel = aValue; }
  ThvTextPos LabelPos() const { return FLabelPos; }
  void SetLabelPos(ThvTextPos aValue) { FLabelPos = aValue; }
  int ValueWidth() const { return FValueWidth; }
  void SetValueWidth(int aValue) { FValueWidth = aValue; }
  double ContentMax() const { return FContentMax; }
  void SetContentMax(double aValue) { FContentMax = aValue; }
  double ContentMin() const { return FContentMin; }
  void SetContentMin(double aValue) { FContentMin = aValue; }
  TFieldType FieldType() const { return FFieldType; }
  void SetFieldType(TFieldType aValue) { FFieldType = aValue; }
  // The name as the definition spells it; StrToPromptType gives its number.
  const QString& PromptType() const { return FPromptType; }
  void SetPromptType(const QString& aValue);
  const QString& PromptText() const { return FPromptText; }
  void SetPromptText(const QString& aValue) { FPromptText = aValue; }
  const QString& UpdateLocName() const { return FUpdateLocName; }
  void SetUpdateLocName(const QString& aValue) { FUpdateLocName = aValue; }
  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& aValue) { FFieldName = aValue; }
  const QString& DBValue() const { return FDBValue; }
  // Sets Dirty when the text differs (case-sensitive); an equal text changes
  // nothing.
  void SetDBValue(const QString& aValue);
  bool Visible() const { return FVisible; }
  void SetVisible(bool aValue) { FVisible = aValue; }
  bool OnlyRead() const { return FOnlyRead; }
  void SetOnlyRead(bool aValue) { FOnlyRead = aValue; }
  const TStringList& CustomProperties() const { return *FCustomProperties; }
  TStringList& CustomProperties() { return *FCustomProperties; }
  const QString& DefaultExpr() const { return FDefaultExpr; }
  void SetDefaultExpr(const QString& aValue) { FDefaultExpr = aValue; }
  TqvExprValue* DefaultValue() const { return FDefaultValue.get(); }
  void SetDefaultValue(std::unique_ptr<TqvExprValue> aValue);
  const QString& Expression() const { return FExpression; }
  void SetExpression(const QString& aValue) { FExpression = aValue; }
  TqvExprValue* ExpressionValue() const { return FExpressionValue.get(); }
  void SetExpressionValue(std::unique_ptr<TqvExprValue> aValue);
  bool Dirty() const { return FDirty; }
  TqvExprEnvironmentBase* Environment() const { return FEnvironment; }

private:
  void LoadElements(const TqvXmlNode& aElement);

  QString FName;
  int FXPos = 0;
  int FYPos = 0;
  int FWidth = 0;
  int FHeight = 0;
  ThvTextPos FValuePos = tpNone;
  ThvHAnchor FHAnchor = haLeft;
  bool FJustifyLabel = false;
  ThvTextPos FLabelPos = tpNone;
  int FValueWidth = 0;
  double FContentMax = 0;
  double FContentMin = 0;
  TFieldType FFieldType = ftUnknown;
  QString FPromptType;
  // StrToPromptType of FPromptType: the value checks ask for it at every
  // field exit.
  int FPromptTypeNumber = ptUnknown;
  QString FPromptText;
  QString FUpdateLocName;
  QString FFieldName;
  QString FDBValue;
  bool FVisible = false;
  bool FOnlyRead = false;
  std::unique_ptr<TStringList> FCustomProperties;
  QString FDefaultExpr;
  std::unique_ptr<TqvExprValue> FDefaultValue;
  QString FExpression;
  std::unique_ptr<TqvExprValue> FExpressionValue;
  bool FDirty = false;
  TqvExprEnvironmentBase* FEnvironment;
};
