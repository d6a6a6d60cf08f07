/*
 * Models a data-entry definition. ThvDEDefinition owns a general section, a list of update
 * locations (ThvDELocs of ThvDEUpdateLoc, each with its own unique-key fields) and a list of entry
 * fields. All of them hold the same expression environment pointer. At each level CopyFrom,
 * LoadFromXML and SaveToXML call into the level below, so a whole definition is read from and
 * written to one XML node. getForSQL turns a field's DBValue into an SQL literal by field type,
 * and AddWhereClause uses it to build a WHERE clause from a location's unique fields.
 */
#include "hvDEDefinition.h"

#include "DEEntryFieldFactory.h"
#include "hvDEXmlElements.h"

#include <foundation/qvDateTime.h>
#include <foundation/qvSqlConst.h>
#include <foundation/qvSqlFunc.h>

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>
#include <platform/rtl/StringList.h>

#include <cmath>

namespace {

QString BoolText(bool aValue) { return aValue ? QStringLiteral("True") : QStringLiteral("False"); }

// The element is created in the parent's owner document before it is appended.
TqvXmlNode AddElement(const TqvXmlNode& aParent, const QString& aName) {
  TqvXmlNode element = TqvXmlDom::CreateUnAttachedElement(TqvXmlDom::OwnerDocument(aParent), aName);
  aParent.AppendChild(element);
  return element;
}

// The number a DBValue of a numeric kind stands for, written again in
// invariant form; raises when the text is not a number.
QString NumberLiteral(const ThvDEEntryField& aEntryField) {
  const QString& value = aEntryField.DBValue();
  std::int64_t whole = 0;
  // Integer types try a 64-bit parse of the trimmed text first, so large values keep every digit
  // instead of passing through double.
  if (IsIntegerFieldType(aEntryField.FieldType()) && TryStrToInt64(value.trimmed(), whole)) {
    return QString::number(whole);
  }
  double number = 0;
  // Infinite or NaN results are rejected; integer fields that fail the integer parse are also
  // tried here.
  if (TryStrToFloatInvariant(value, number) && std::isfinite(number)) return FloatToStrInvariant(number);
  bool truth = false;
  // A boolean field whose text is not a number is written as 1 or 0.
  if (aEntryField.FieldType() == ftBoolean && TryStrToBool(value, truth)) {
    return truth ? QStringLiteral("1") : QStringLiteral("0");
  }
  // Text that no branch accepts throws, for example "abc" in an integer field.
  throw EhvDEEntryField(QStringLiteral("getForSQL invalid number: ") + value);
}

}  // namespace

QString getForSQL(const ThvDEEntryField& aEntryField, int aServerType) {
  const QString& value = aEntryField.DBValue();
  // An empty DBValue becomes NULL before the type is looked at.
  if (value.isEmpty()) return QStringLiteral("NULL");
  const TFieldType type = aEntryField.FieldType();
  if (IsStringFieldType(type)) return QuotedStr(value);
  if (IsIntegerFieldType(type) || IsFloatFieldType(type)) return NumberLiteral(aEntryField);
  if (IsDateTimeFieldType(type)) {
    // DBValue always travels in the US form, whatever the user's locale.
    TDateTime when = 0;
    if (!qvTryStrToDateTime(value, gUSFormatSettings(), when)) {
      throw EhvDEEntryField(QStringLiteral("getForSQL invalid date: ") + value);
    }
    return qvSqlDate(aServerType, when);
  }
  // Any other field type gives an empty string, not NULL.
  return QString();
}

// ---- ThvDEEntryFields ----

ThvDEEntryFields::ThvDEEntryFields(TqvExprEnvironmentBase* aEnvironment)
    : ThvDEEntryFields(aEnvironment, QStringLiteral("EntryFields")) {}

// The one-argument constructor passes "EntryFields" here. This tag names the container element
// when loading or saving with the container option.
ThvDEEntryFields::ThvDEEntryFields(TqvExprEnvironmentBase* aEnvironment, const QString& aListTagName)
    : FEnvironment(aEnvironment), FListTagName(aListTagName) {}

ThvDEEntryFields::~ThvDEEntryFields() = default;

// Case-insensitive, and the first match wins, so a duplicate name hides the fields after it.
int ThvDEEntryFields::IndexOf(const QString& aName) const {
  for (int i = 0; i < Count(); ++i) {
    if (mItems[i]->Name().compare(aName, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

ThvDEEntryField* ThvDEEntryFields::FindEntryField(const QString& aName) const {
  const int index = IndexOf(aName);
  return index < 0 ? nullptr : mItems[index].get();
}

ThvDEEntryField* ThvDEEntryFields::AddEntryField(const QString& aPromptType, const QString& aName, int aPosition) {
  // When the factory returns no field for the prompt type, a plain ThvDEEntryField is used, still
  // tagged with aPromptType.
  std::unique_ptr<ThvDEEntryField> field = ThvDEEntryFieldFactory::CreateEntryField(aPromptType, FEnvironment);
  if (!field) field = std::make_unique<ThvDEEntryField>(FEnvironment);
  field->SetName(aName);
  field->SetPromptType(aPromptType);
  ThvDEEntryField* result = field.get();
  // A negative or past-end position appends. Otherwise the field is inserted before the one at
  // aPosition, so position 0 makes it first.
  if (aPosition < 0 || aPosition >= Count()) {
    mItems.push_back(std::move(field));
  } else {
    mItems.insert(mItems.begin() + aPosition, std::move(field));
  }
  return result;
}

void ThvDEEntryFields::Clear() { mItems.clear(); }

void ThvDEEntryFields::CopyFrom(const ThvDEEntryFields& aDEEntryFields) {
  // Guard against copying into itself, because Clear would empty the source before it is read.
  if (&aDEEntryFields == this) return;
  FEnvironment = aDEEntryFields.FEnvironment;
  FListTagName = aDEEntryFields.FListTagName;
  Clear();
  for (const auto& source : aDEEntryFields.mItems) {
    // Each copy is created with the source's prompt type, so the factory picks the same kind of
    // field before CopyFrom fills it.
    AddEntryField(source->PromptType(), source->Name(), -1)->CopyFrom(*source);
  }
}

void ThvDEEntryFields::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  Clear();
  if (!aNode) return;
  // With aReadContainerTag the list is a child element named FListTagName; without it, aNode is
  // the list itself.
  const TqvXmlNode list = aReadContainerTag ? ThvDEChildElements(aNode).Find(FListTagName) : aNode;
  // A missing container leaves the list empty, since it was cleared above.
  if (!list) return;
  for (const TqvXmlNode& item : list.ChildNodes()) {
    // Only "EntryField" elements are read; other children and non-element nodes are ignored.
    if (!item.IsElement() || item.NodeName() != u"EntryField") continue;
    const ThvDEChildElements values(item);
    ThvDEEntryField* field =
        AddEntryField(values.Text(QStringLiteral("PromptType")), values.Text(QStringLiteral("Name")), -1);
    field->LoadFromXML(item, false);
  }
}

void ThvDEEntryFields::SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  TqvXmlNode list = aNode;
  if (aWriteContainerTag) list = AddElement(aNode, FListTagName);
  for (const auto& field : mItems) field->SaveToXML(list, true);
}

QString ThvDEEntryFields::InvalidMinMaxFields() const {
  TStringList items;
  for (const auto& field : mItems) {
    // Each entry reads "location/name"; CommaText joins the entries.
    if (!field->HasValidContentMinMax()) items.Add(field->UpdateLocName() + u'/' + field->Name());
  }
  return items.CommaText();
}

QStringList ThvDEEntryFields::InvalidMinMaxReasons() const {
  QStringList reasons;
  for (const auto& field : mItems)
    if (const QString problem = field->ContentLimitsProblem(); !problem.isEmpty())
      reasons.append(field->UpdateLocName() + u'/' + field->Name() + QStringLiteral(": ") + problem);
  return reasons;
}

// ---- ThvDEUpdateLoc ----

ThvDEUpdateLoc::ThvDEUpdateLoc(TqvExprEnvironmentBase* aEnvironment)
    : FUniqueFields(std::make_unique<ThvDEUniqueFields>(aEnvironment)), FEnvironment(aEnvironment) {}

ThvDEUpdateLoc::~ThvDEUpdateLoc() = default;

void ThvDEUpdateLoc::CopyFrom(const ThvDEUpdateLoc& aDEUpdateLoc) {
  if (&aDEUpdateLoc == this) return;
  FEnvironment = aDEUpdateLoc.FEnvironment;
  FName = aDEUpdateLoc.FName;
  FTableName = aDEUpdateLoc.FTableName;
  FConnection = aDEUpdateLoc.FConnection;
  FLoadedCount = aDEUpdateLoc.FLoadedCount;
  FUniqueFields->CopyFrom(*aDEUpdateLoc.FUniqueFields);
}

void ThvDEUpdateLoc::LoadFromXML(const TqvXmlNode& aElement) {
  const ThvDEChildElements values(aElement);
  FName = values.Text(QStringLiteral("Name"));
  FTableName = values.Text(QStringLiteral("TableName"));
  // Stored definitions name SQL Server tables without their schema.
  if (!FTableName.contains(u'.')) FTableName = QStringLiteral("dbo.") + FTableName;
  FConnection = values.Text(QStringLiteral("Connection"));
  // Missing elements take the defaults given here: 0, false and "true".
  FLoadedCount = values.Integer(QStringLiteral("LoadedCount"), 0);
  FDoWrite = values.Boolean(QStringLiteral("DoWrite"), false);
  FDoWriteExpression = values.Text(QStringLiteral("DoWriteExpression"), QStringLiteral("true"));
  // The unique fields come from a container element inside this same element.
  FUniqueFields->LoadFromXML(aElement, true);
}

void ThvDEUpdateLoc::SaveToXML(const TqvXmlNode& aElement) const {
  ThvDEChildWriter out(aElement, true);
  out.Set(QStringLiteral("Name"), FName);
  out.Set(QStringLiteral("TableName"), FTableName);
  out.Set(QStringLiteral("Connection"), FConnection);
  out.Set(QStringLiteral("LoadedCount"), QString::number(FLoadedCount));
  out.Set(QStringLiteral("DoWrite"), BoolText(FDoWrite));
  out.Set(QStringLiteral("DoWriteExpression"), FDoWriteExpression);
  FUniqueFields->SaveToXML(aElement, true);
}

void ThvDEUpdateLoc::AddWhereClause(TStrings& aStringList, int aServerType) const {
  aStringList.Add(QStringLiteral("WHERE "));
  const int count = FUniqueFields->Count();
  for (int i = 0; i < count; ++i) {
    const ThvDEEntryField& field = *FUniqueFields->getEntryField(i);
    const QString column = SafeSqlName(field.FieldName(), aServerType);
    // String columns go through SqlEqualsCondition with the raw value; other types are compared
    // with getForSQL's literal.
    QString condition = IsStringFieldType(field.FieldType())
                            ? SqlEqualsCondition(aServerType, column, field.DBValue())
                            : column + QStringLiteral(" = ") + getForSQL(field, aServerType);
    // Each condition except the last gets " AND ", and each is a separate list entry. With no
    // unique fields, only "WHERE " is added.
    if (i < count - 1) condition += QStringLiteral(" AND ");
    aStringList.Add(condition);
  }
}

// ---- ThvDELocs ----

ThvDELocs::ThvDELocs(TqvExprEnvironmentBase* aEnvironment) : FEnvironment(aEnvironment) {}

ThvDELocs::~ThvDELocs() = default;

ThvDEUpdateLoc* ThvDELocs::getUpdateLocByName(const QString& aName) const {
  for (const auto& location : mItems) {
    // Case-insensitive; the first match wins.
    if (location->Name().compare(aName, Qt::CaseInsensitive) == 0) return location.get();
  }
  return nullptr;
}

ThvDEUpdateLoc* ThvDELocs::AddUpdateLoc(const QString& aName) {
  // Each new location shares this list's environment.
  mItems.push_back(std::make_unique<ThvDEUpdateLoc>(FEnvironment));
  mItems.back()->SetName(aName);
  return mItems.back().get();
}

void ThvDELocs::Clear() { mItems.clear(); }

void ThvDELocs::CopyFrom(const ThvDELocs& aDELocs) {
  if (&aDELocs == this) return;
  FEnvironment = aDELocs.FEnvironment;
  // Emptied first: appending to the old locations would list each twice.
  Clear();
  for (const auto& source : aDELocs.mItems) AddUpdateLoc(source->Name())->CopyFrom(*source);
}

void ThvDELocs::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  Clear();
  if (!aNode) return;
  const TqvXmlNode list = aReadContainerTag ? ThvDEChildElements(aNode).Find(QStringLiteral("UpdateLocs")) : aNode;
  if (!list) return;
  for (const TqvXmlNode& item : list.ChildNodes()) {
    if (!item.IsElement() || item.NodeName() != u"UpdateLoc") continue;
    // The name is read first to create the location; LoadFromXML then reads all its values.
    AddUpdateLoc(ThvDEChildElements(item).Text(QStringLiteral("Name")))->LoadFromXML(item);
  }
}

void ThvDELocs::SaveToXML(const TqvXmlNode& aNode) const {
  const TqvXmlNode list = AddElement(aNode, QStringLiteral("UpdateLocs"));
  // Each location writes into its own new "UpdateLoc" element under "UpdateLocs", the names
  // LoadFromXML looks for.
  for (const auto& location : mItems) location->SaveToXML(AddElement(list, QStringLiteral("UpdateLoc")));
}

// ---- ThvDEGeneral ----

void ThvDEGeneral::CopyFrom(const ThvDEGeneral& aDEGeneral) {
  FEnvironment = aDEGeneral.FEnvironment;
  FNotes = aDEGeneral.FNotes;
  FAsLoadedChecksum = aDEGeneral.FAsLoadedChecksum;
  FViewerExe = aDEGeneral.FViewerExe;
  FViewerFileName = aDEGeneral.FViewerFileName;
}

void ThvDEGeneral::LoadFromXML(const TqvXmlNode& aElement) {
  if (!aElement) return;
  const ThvDEChildElements values(aElement);
  std::int64_t checksum = 0;
  // A missing or non-numeric checksum becomes 0.
  if (!TryStrToInt64(values.Text(QStringLiteral("AsLoadedChecksum")), checksum)) checksum = 0;
  // The server writes a 64-bit number; the checksum is its low 32 bits.
  FAsLoadedChecksum = static_cast<quint32>(static_cast<std::uint64_t>(checksum) & 0xFFFFFFFFu);
  FNotes = values.Text(QStringLiteral("Notes"));
  FValidationRules = values.Text(QStringLiteral("ValidationRules"));
  FViewerFileName = values.Text(QStringLiteral("ViewerFileName"));
  FViewerExe = values.Text(QStringLiteral("ViewerExe"));
}

void ThvDEGeneral::SaveToXML(const TqvXmlNode& aElement) const {
  ThvDEChildWriter out(aElement, true);
  // Written as the unsigned 32-bit value, so a reload gives the same number.
  out.Set(QStringLiteral("AsLoadedChecksum"), QString::number(FAsLoadedChecksum));
  out.Set(QStringLiteral("Notes"), FNotes);
  out.Set(QStringLiteral("ValidationRules"), FValidationRules);
  out.Set(QStringLiteral("ViewerFileName"), FViewerFileName);
  out.Set(QStringLiteral("ViewerExe"), FViewerExe);
}

// ---- ThvDEDefinition ----

ThvDEDefinition::ThvDEDefinition(TqvExprEnvironmentBase* aEnvironment)
    : FGeneral(std::make_unique<ThvDEGeneral>(aEnvironment)),
      FUpdateLocs(std::make_unique<ThvDELocs>(aEnvironment)),
      FEntryFields(std::make_unique<ThvDEEntryFields>(aEnvironment)),
      FEnvironment(aEnvironment) {}

ThvDEDefinition::~ThvDEDefinition() = default;

void ThvDEDefinition::CopyFrom(const ThvDEDefinition& aDEDefinition) {
  if (&aDEDefinition == this) return;
  FEnvironment = aDEDefinition.FEnvironment;
  FGeneral->CopyFrom(*aDEDefinition.FGeneral);
  FUpdateLocs->CopyFrom(*aDEDefinition.FUpdateLocs);
  FEntryFields->CopyFrom(*aDEDefinition.FEntryFields);
}

void ThvDEDefinition::LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag) {
  // A null node throws, while the section loaders simply return.
  if (!aNode) throw EhvDEDefinition(QStringLiteral("LoadFromXML aNode=nil"));
  const TqvXmlNode definition =
      aReadContainerTag ? ThvDEChildElements(aNode).Find(QStringLiteral("DataEntryDefinition")) : aNode;
  // A missing DataEntryDefinition element leaves the current content untouched.
  if (!definition) return;
  const ThvDEChildElements sections(definition);
  // Find can give a null node when "General" is absent; ThvDEGeneral::LoadFromXML then keeps its
  // values.
  FGeneral->LoadFromXML(sections.Find(QStringLiteral("General")));
  FUpdateLocs->LoadFromXML(definition, true);
  FEntryFields->LoadFromXML(definition, true);
}

void ThvDEDefinition::SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const {
  if (!aNode) throw EhvDEDefinition(QStringLiteral("SaveToXML aNode=nil"));
  TqvXmlDom::clearNodeList(aNode);
  const TqvXmlNode definition = aWriteContainerTag ? AddElement(aNode, QStringLiteral("DataEntryDefinition")) : aNode;
  FGeneral->SaveToXML(AddElement(definition, QStringLiteral("General")));
  FUpdateLocs->SaveToXML(definition);
  FEntryFields->SaveToXML(definition, true);
}

QStringList ThvDEDefinition::AllocValidationErrors() const {
  QStringList errors;
  for (int i = 0; i < FEntryFields->Count(); ++i) {
    const ThvDEEntryField& field = *FEntryFields->getEntryField(i);
    const QString& type = field.PromptType();
    // Each field with one of these three prompt types adds one line.
    if (type == u"Unknown" || type == u"NextID" || type == u"LargeLookup") {
      errors.append(QStringLiteral("Entry field \"%1\" prompt type is unsupported: (%2)").arg(field.Name(), type));
    }
  }
  return errors;
}

QString ThvDEDefinition::InvalidMinMaxFields() const {
  QString result = FEntryFields->InvalidMinMaxFields();
  for (int i = 0; i < FUpdateLocs->Count(); ++i) {
    const QString keys = FUpdateLocs->getUpdateLoc(i)->UniqueFields().InvalidMinMaxFields();
    // Only non-empty key lists are added, each after a comma.
    if (!keys.isEmpty()) result += u',' + keys;
  }
  return result;
}

QStringList ThvDEDefinition::InvalidMinMaxReasons() const {
  QStringList reasons = FEntryFields->InvalidMinMaxReasons();
  for (int i = 0; i < FUpdateLocs->Count(); ++i) reasons += FUpdateLocs->getUpdateLoc(i)->UniqueFields().InvalidMinMaxReasons();
  return reasons;
}

void ThvDEDefinition::UpdateAsLoadedChecksum() { FGeneral->SetAsLoadedChecksum(DataChecksum()); }

quint32 ThvDEDefinition::DataChecksum() const {
  // 32-bit FNV-1 over the UTF-16 units of every entry field's DBValue, in list order: multiply by
  // the prime, then XOR, with unsigned wrap-around. With no values the result is the offset basis
  // 2166136261.
  quint32 hash = 2166136261u;
  for (int i = 0; i < FEntryFields->Count(); ++i) {
    for (const QChar unit : FEntryFields->getEntryField(i)->DBValue()) {
      hash *= 16777619u;
      hash ^= unit.unicode();
    }
  }
  return hash;
}

// Case-insensitive lookup of the location named "Main"; null when there is none.
ThvDEUpdateLoc* ThvDEDefinition::MainUpdateLoc() const { return FUpdateLocs->getUpdateLocByName(QStringLiteral("Main")); }
