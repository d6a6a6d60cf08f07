#pragma once

#include <foundation/qvExceptions.h>
#include <platform/rtl/StringList.h>
#include <platform/rtl/TObject.h>

#include <QString>

#include <memory>

class TqvXmlNode;

QV_DECLARE_EXCEPTION(EqvLookup, EqvException)
QV_DECLARE_EXCEPTION(EqvLookupItem, EqvLookup)

// How a pick-list entry shows a lookup item.
enum class TLUFormat { lufUnknown, lufValue, lufLookup, lufValueLookup, lufLookupValue };
// How PopulateList orders a pick-list.
enum class TLUSort { lusUnknown, lusNumValue, lusStrValue, lusNumLookup, lusStrLookup };

// "Unknown", "Value", "Lookup", "Value+Lookup", "Lookup+Value".
QString LUFormatName(TLUFormat aFormat);
// "Unknown", "NumberValue", "StringValue", "NumberLookup", "StringLookup".
QString LUSortName(TLUSort aSort);
// The enumerator whose name equals aText exactly (letter case counts);
// lufUnknown / lusUnknown when none does.
TLUFormat StrToLUFormat(const QString& aText);
TLUSort StrToLUSort(const QString& aText);

// The four levels of the lookup tree. Names compare ignoring case; the upper
// three are sorted and own their children; the lowest keeps "value=lookup"
// entries in insertion order.
class TqvLuLookupList : public TStringList {
public:
  TqvLuLookupList() : TStringList(false) {}
  QString ClassName() const override { return QStringLiteral("TqvLuLookupList"); }
};

class TqvLuFieldList : public TStringList {
public:
  TqvLuFieldList() : TStringList(true) { SetSorted(true); }
  QString ClassName() const override { return QStringLiteral("TqvLuFieldList"); }
  TqvLuLookupList* LookupList(int aIndex) const { return static_cast<TqvLuLookupList*>(Objects(aIndex)); }
};

class TqvLuTableList : public TStringList {
public:
  TqvLuTableList() : TStringList(true) { SetSorted(true); }
  QString ClassName() const override { return QStringLiteral("TqvLuTableList"); }
  TqvLuFieldList* FieldList(int aIndex) const { return static_cast<TqvLuFieldList*>(Objects(aIndex)); }
};

class TqvLuDatabaseList : public TStringList {
public:
  TqvLuDatabaseList() : TStringList(true) { SetSorted(true); }
  QString ClassName() const override { return QStringLiteral("TqvLuDatabaseList"); }
  TqvLuTableList* TableList(int aIndex) const { return static_cast<TqvLuTableList*>(Objects(aIndex)); }
};

// One row of a pick-list: where a lookup text comes from and its value.
class TqvLookupItem : public TObject {
public:
  TqvLookupItem(const QString& iDB, const QString& iTable, const QString& iField,
                const QString& iValue, const QString& iLookup)
      : mDB(iDB), mTable(iTable), mField(iField), mValue(iValue), mLookup(iLookup) {}
  TqvLookupItem(const TqvLookupItem& aLookupItem) = default;

  QString ClassName() const override { return QStringLiteral("TqvLookupItem"); }

  const QString& DB() const { return mDB; }
  void SetDB(const QString& aValue) { mDB = aValue; }
  const QString& Table() const { return mTable; }
  void SetTable(const QString& aValue) { mTable = aValue; }
  const QString& Field() const { return mField; }
  void SetField(const QString& aValue) { mField = aValue; }
  const QString& Value() const { return mValue; }
  void SetValue(const QString& aValue) { mValue = aValue; }
  const QString& Lookup() const { return mLookup; }
  void SetLookup(const QString& aValue) { mLookup = aValue; }

  // lufUnknown/lufLookup: the lookup; lufValue: the value; lufValueLookup:
  // "value: lookup"; lufLookupValue: "lookup (value)".
  QString Format(TLUFormat aLUFormat) const;

private:
  QString mDB;
  QString mTable;
  QString mField;
  QString mValue;
  QString mLookup;
};

// All lookup tables of a program: database -> table -> field -> the list of
// "value=lookup" entries. Filled once, read many times.
class TqvLookup : public TObject {
public:
  TqvLookup();
  // An empty tree, then CopyFrom(aLookup, aReverse).
  TqvLookup(const TqvLookup& aLookup, bool aReverse);
  ~TqvLookup() override;
  TqvLookup& operator=(const TqvLookup&) = delete;

  QString ClassName() const override { return QStringLiteral("TqvLookup"); }

  void Clear();
  // Replaces the tree by a copy of aLookup's (same names, same order); with
  // aReverse every entry has value and lookup swapped.
  virtual void CopyFrom(const TqvLookup& aLookup, bool aReverse);

  // Creates missing levels; replaces the value's entry in place or appends
  // it; an empty aLookup removes the value's entry.
  void AddValuePair(const QString& aDB, const QString& aTable, const QString& aField,
                    const QString& aValue, const QString& aLookup);
  void AddValuePair(const QString& aValue, const QString& aLookup);

  // nullptr when a level is missing.
  TqvLuLookupList* GetLookupList(const QString& aDB, const QString& aTable, const QString& aField) const;
  bool LookupsExistFor(const QString& aDB, const QString& aTable, const QString& aField) const;
  // Entries over the whole tree.
  int LookupCount() const;

  // The lookup text of aValue (an empty value gives ""). A missing entry or
  // list gives aDefault with aUseDefault, else raises EqvLookup ("... Lookup
  // value not found" / "... Lookup table not found").
  virtual QString GetLookup(const QString& aDB, const QString& aTable, const QString& aField,
                            const QString& aValue, bool aUseDefault, const QString& aDefault) const;
  virtual QString GetLookup(const QString& aValue, bool aUseDefault, const QString& aDefault) const;

  // New lists the caller owns: the field's values (or lookup texts) in list
  // order; the table's field names sorted. Empty when a level is missing.
  std::unique_ptr<TStringList> AllocValues(const QString& aDB, const QString& aTable,
                                           const QString& aField, bool aReturnLookups) const;
  std::unique_ptr<TStringList> AllocFields(const QString& aDB, const QString& aTable) const;
  // 0 without a list.
  int LongestLookupLength(const QString& aDB, const QString& aTable, const QString& aField) const;

  // Adds one TqvLookupItem per entry as the object of Format(aFormat), then
  // sorts the whole of aList by aSortBy. aList must own its objects.
  void PopulateList(const QString& aDB, const QString& aTable, const QString& aField,
                    TStringList& aList, TLUFormat aFormat, TLUSort aSortBy) const;
  // Adds to aToLookups every entry whose lower-cased lookup contains every
  // text of aSearchStringList (which should be lower case).
  void CopyMatchingLookups(const TStrings& aSearchStringList, TqvLookup& aToLookups) const;

  // An HTML page of every entry; cell texts are escaped.
  std::unique_ptr<TStringList> AllocHtmlReport() const;

  // The Lookups XML: "Item" elements of "DB", "Table", "Field", "Value",
  // "Lookup", sorted. Saving replaces aNode's children; loading adds to
  // the tree, a missing child repeating the previous item's text.
  void SaveToXML(const TqvXmlNode& aNode, bool aWriteContainerTag) const;
  void LoadFromXML(const TqvXmlNode& aNode, bool aReadContainerTag);

  const TqvLuDatabaseList& Content() const { return *mContent; }

private:
  std::unique_ptr<TqvLuDatabaseList> mContent;
};
