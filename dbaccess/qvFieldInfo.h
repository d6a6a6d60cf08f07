#pragma once

#include <platform/adodb/DataTypes.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>

class TqvXmlNode;

// One column of a table or query: its name, field type, 1-based number, size,
// precision, required flag and attribute flags (FieldAttributeEnum).
class TqvFieldInfo : public TObject {
public:
  TqvFieldInfo(const QString& iName, int iAttributes, TFieldType iDataType, int iFieldNo, int iPrecision,
               bool iRequired, int iSize);
  TqvFieldInfo(const TqvFieldInfo& aFieldInfo) = default;
  TqvFieldInfo& operator=(const TqvFieldInfo&) = default;

  QString ClassName() const override { return QStringLiteral("TqvFieldInfo"); }

  // Copies all seven fields.
  virtual void CopyFrom(const TqvFieldInfo& aFieldInfo);

  const QString& Name() const { return FName; }
  int Attributes() const { return FAttributes; }
  TFieldType DataType() const { return FDataType; }
  int FieldNo() const { return FFieldNo; }
  int Precision() const { return FPrecision; }
  bool Required() const { return FRequired; }
  int Size() const { return FSize; }

  QString DataTypeString() const;
  // The default range of a data-entry field of this type: strings 0..size,
  // dates 4..10, integers -2147483646..2147483647, floats the smallest
  // positive normal double..the largest double, anything else 0..2147483647.
  double DEDefaultContentMin() const;
  double DEDefaultContentMax() const;

  // As a "FieldInfo" element added under aElement (aWriteFieldInfoNode), or
  // into aElement itself: attribute "Name", child elements "DataType",
  // "Size", "Required", "Precision", "FieldNo" (found or created). The
  // attribute flags are not stored.
  void WriteToXml(const TqvXmlNode& aElement, bool aWriteFieldInfoNode) const;
  // Reads what WriteToXml wrote into aElement; a missing "DataType" gives
  // ftWideString, an unknown name ftUnknown, missing numbers 0, a missing
  // "Required" false.
  void LoadFromxml(const TqvXmlNode& aElement);

private:
  bool FRequired;
  int FFieldNo;
  int FSize;
  int FPrecision;
  QString FName;
  int FAttributes;
  TFieldType FDataType;
};

// Column name -> its TqvFieldInfo (the line's object, owned by the list).
// Names are found ignoring case.
class TqvFieldInfoList : public TStringList {
public:
  TqvFieldInfoList() : TStringList(true) {}
  QString ClassName() const override { return QStringLiteral("TqvFieldInfoList"); }

  // Raises EStringListError for an index out of range; asserts the object
  // is a TqvFieldInfo.
  TqvFieldInfo* getFieldInfo(int aIndex) const;
  // nullptr when no line has that name.
  TqvFieldInfo* getFieldInfoByName(const QString& aName) const;
};
