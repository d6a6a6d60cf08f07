/*
 * Describes one column: its name, type, number, size, precision, required flag and attributes. It
 * gives default data-entry ranges by type family and writes the column to XML and reads it back.
 * The list maps column names to these objects and returns them by index or by name.
 */
#include "qvFieldInfo.h"

#include <foundation/qvSqlConst.h>
#include <foundation/qvSqlFunc.h>
#include <foundation/qvXmlDom.h>

#include <limits>

namespace {

// The families are checked in the order string, date, integer, float. The first match wins, and
// anything else is Other.
enum class TKind { String, Date, Integer, Float, Other };

TKind KindOf(TFieldType aType) {
  if (IsStringFieldType(aType)) return TKind::String;
  if (IsDateTimeFieldType(aType)) return TKind::Date;
  if (IsIntegerFieldType(aType)) return TKind::Integer;
  if (IsFloatFieldType(aType)) return TKind::Float;
  return TKind::Other;
}

}  // namespace

TqvFieldInfo::TqvFieldInfo(const QString& iName, int iAttributes, TFieldType iDataType, int iFieldNo,
                           int iPrecision, bool iRequired, int iSize)
    : FRequired(iRequired),
      FFieldNo(iFieldNo),
      FSize(iSize),
      FPrecision(iPrecision),
      FName(iName),
      FAttributes(iAttributes),
      FDataType(iDataType) {}

// This is member-wise assignment, so the attribute flags are copied too.
void TqvFieldInfo::CopyFrom(const TqvFieldInfo& aFieldInfo) { *this = aFieldInfo; }

QString TqvFieldInfo::DataTypeString() const { return FieldTypeName(FDataType); }

double TqvFieldInfo::DEDefaultContentMin() const {
  switch (KindOf(FDataType)) {
    case TKind::String: return 0;
    case TKind::Date: return 4;
    case TKind::Integer: return -2147483646.0;
    // numeric_limits<double>::min is the smallest positive normal value, so a float's default
    // lower bound is positive, not negative.
    case TKind::Float: return std::numeric_limits<double>::min();
    case TKind::Other: return 0;
  }
  // This is reached only for a TKind value the switch does not list.
  return 0;
}

double TqvFieldInfo::DEDefaultContentMax() const {
  switch (KindOf(FDataType)) {
    case TKind::String: return FSize;
    case TKind::Date: return 10;
    case TKind::Integer: return 2147483647.0;
    case TKind::Float: return std::numeric_limits<double>::max();
    case TKind::Other: return 2147483647.0;
  }
  return 0;
}

void TqvFieldInfo::WriteToXml(const TqvXmlNode& aElement, bool aWriteFieldInfoNode) const {
  // With aWriteFieldInfoNode false, the values go straight into aElement, which then carries the
  // "Name" attribute itself.
  const TqvXmlNode element =
      aWriteFieldInfoNode ? TqvXmlDom::addNode(aElement, QStringLiteral("FieldInfo")) : aElement;
  TqvXmlDom::SetElementAttribute(element, QStringLiteral("Name"), FName);
  TqvXmlDom::setXMLNodeContent(element, QStringLiteral("DataType"), FieldTypeName(FDataType), true);
  TqvXmlDom::setXMLNodeContent(element, QStringLiteral("Size"), FSize, true);
  TqvXmlDom::setXMLNodeContent(element, QStringLiteral("Required"), FRequired, true);
  TqvXmlDom::setXMLNodeContent(element, QStringLiteral("Precision"), FPrecision, true);
  TqvXmlDom::setXMLNodeContent(element, QStringLiteral("FieldNo"), FFieldNo, true);
}

void TqvFieldInfo::LoadFromxml(const TqvXmlNode& aElement) {
  FName = TqvXmlDom::ElementAttribute(aElement, QStringLiteral("Name"));
  // FAttributes is left as it was, because WriteToXml stores no attribute flags.
  FDataType = SqlFieldType(
      TqvXmlDom::selectString(aElement, QStringLiteral("DataType"), QStringLiteral("WideString")));
  FSize = TqvXmlDom::selectInteger(aElement, QStringLiteral("Size"), 0);
  FRequired = TqvXmlDom::selectBoolean(aElement, QStringLiteral("Required"), false);
  FPrecision = TqvXmlDom::selectInteger(aElement, QStringLiteral("Precision"), 0);
  FFieldNo = TqvXmlDom::selectInteger(aElement, QStringLiteral("FieldNo"), 0);
}

TqvFieldInfo* TqvFieldInfoList::getFieldInfo(int aIndex) const {
  TObject* object = Objects(aIndex);
  auto* info = dynamic_cast<TqvFieldInfo*>(object);
  // A null object returns null. A non-null object of another class fails the assert.
  Q_ASSERT(object == nullptr || info != nullptr);
  return info;
}

TqvFieldInfo* TqvFieldInfoList::getFieldInfoByName(const QString& aName) const {
  const int index = IndexOf(aName);
  // A missing name gives null instead of reaching getFieldInfo's range error.
  return index < 0 ? nullptr : getFieldInfo(index);
}
