#include <foundation/qvSqlConst.h>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>

#include <tests/support/QtPrinters.h>

namespace {

// The names are persisted in XML by position: the whole list, in order.
TEST(qvSqlConst, FieldTypeNamesInDeclaredOrder) {
  const char* const names[] = {
      "Unknown",  "String",      "SmallInt",  "Integer",       "Word",       "Boolean",
      "Float",    "Currency",    "BCD",       "Date",          "Time",       "DateTime",
      "Bytes",    "VarBytes",    "AutoInc",   "Blob",          "Memo",       "Graphic",
      "FmtMemo",  "ParadoxOle",  "dBaseOle",  "TypedBinary",   "Cursor",     "FixedChar",
      "WideString", "LargeInt",  "ADT",       "Array",         "Reference",  "DataSet",
      "OraBlob",  "OraClob",     "Variant",   "Interface",     "IDispatch",  "Guid",
      "TimeStamp", "FMTBcd",     "FixedWideChar", "WideMemo",  "OraTimeStamp", "OraInterval",
      "LongWord", "ShortInt",    "Byte",      "Extended",      "Connection", "Params",
      "Stream",   "TimeStampOffset", "Object", "Single"};
  ASSERT_EQ(std::size(names), static_cast<std::size_t>(FieldTypeCount));
  for (int t = 0; t < FieldTypeCount; ++t) {
    EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(t)), QString::fromLatin1(names[t])) << t;
  }
  EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(FieldTypeCount)), QStringLiteral("Invalid type"));
  EXPECT_EQ(FieldTypeName(static_cast<TFieldType>(-1)), QStringLiteral("Invalid type"));
}

TEST(qvSqlConst, ServerTypeNamesAndRangeMarkers) {
  EXPECT_EQ(ServerTypeName(sqlServerTypeFirst), QStringLiteral("unknown"));
  EXPECT_EQ(ServerTypeName(sqlServerTypeOracle12cR2), QStringLiteral("Oracle12cR2"));
  EXPECT_EQ(ServerTypeName(sqlServerTypeMS8), QStringLiteral("MSSQL8"));
  EXPECT_EQ(ServerTypeName(sqlServerTypeLast), QStringLiteral("OtherOleDB"));
  EXPECT_EQ(ServerTypeName(-1), QString());
  EXPECT_EQ(ServerTypeName(sqlServerTypeLast + 1), QString());
  EXPECT_EQ(sqlServerTypeLastOracle + 1, sqlServerTypeFirstMS);
  EXPECT_EQ(sqlServerTypeLastMS + 1, sqlServerTypeFirstDB2);
  EXPECT_EQ(sqlServerTypeLastDB2 + 1, sqlServerTypeFirstPGSQL);
  EXPECT_EQ(sqlServerTypeFirstWithRowLimiting, sqlServerTypeOracle12c);
}

TEST(qvSqlConst, FieldTypeToADOTypeCoversEveryFieldType) {
  // Every field type not listed maps to adVarBinary.
  const std::map<TFieldType, DataTypeEnum> listed = {
      {ftUnknown, adEmpty},          {ftString, adVarChar},         {ftFixedChar, adVarChar},
      {ftWideString, adVarChar},     {ftFixedWideChar, adVarChar},  {ftSmallint, adSmallInt},
      {ftByte, adSmallInt},          {ftInteger, adInteger},        {ftBCD, adInteger},
      {ftAutoInc, adInteger},        {ftGuid, adInteger},           {ftShortint, adInteger},
      {ftWord, adUnsignedSmallInt},  {ftBoolean, adBoolean},        {ftFloat, adDouble},
      {ftExtended, adDouble},        {ftSingle, adDouble},          {ftCurrency, adCurrency},
      {ftDate, adDBDate},            {ftTime, adDBTime},            {ftDateTime, adDBTimeStamp},
      {ftBytes, adBinary},           {ftBlob, adLongVarBinary},     {ftGraphic, adLongVarBinary},
      {ftParadoxOle, adLongVarBinary}, {ftDBaseOle, adLongVarBinary},
      {ftTypedBinary, adLongVarBinary}, {ftCursor, adLongVarBinary}, {ftMemo, adLongVarChar},
      {ftFmtMemo, adLongVarChar},    {ftOraClob, adLongVarChar},    {ftWideMemo, adLongVarChar},
      {ftLargeint, adBigInt},        {ftLongWord, adBigInt},
  };
  int others = 0;
  for (int t = 0; t < FieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    const auto it = listed.find(type);
    const DataTypeEnum expected = it == listed.end() ? adVarBinary : it->second;
    if (it == listed.end()) ++others;
    EXPECT_EQ(FieldTypeToADOType(type), expected) << FieldTypeName(type).toStdString();
  }
  EXPECT_EQ(others, 18);  // ftVarBytes, ftADT, ... ftObject
}

TEST(qvSqlConst, FieldTypeToADOTypeRejectsValuesOutsideTheEnumeration) {
  for (const int bad : {-1, FieldTypeCount, 1000}) {
    try {
      FieldTypeToADOType(static_cast<TFieldType>(bad));
      ADD_FAILURE() << bad << " did not raise";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(),
                QStringLiteral("QVSQLConst.FieldTypeToADOType - Type NotFound (Invalid type)"));
    }
  }
}

TEST(qvSqlConst, ADOTypeToSimpleFieldType) {
  struct Case {
    int ado;
    sft asFloat;    // aNumericAsFloat = true
    sft asInteger;  // aNumericAsFloat = false
  };
  const Case cases[] = {
      {adEmpty, sftUnknown, sftUnknown},         {adSmallInt, sftInteger, sftInteger},
      {adInteger, sftInteger, sftInteger},       {adBoolean, sftInteger, sftInteger},
      {adTinyInt, sftInteger, sftInteger},       {adUnsignedInt, sftInteger, sftInteger},
      {adUnsignedBigInt, sftInteger, sftInteger}, {adGUID, sftInteger, sftInteger},
      {adVarNumeric, sftInteger, sftInteger},    {adSingle, sftFloat, sftFloat},
      {adDouble, sftFloat, sftFloat},            {adCurrency, sftFloat, sftFloat},
      {adDecimal, sftFloat, sftFloat},           {adNumeric, sftFloat, sftBigInt},
      {adDate, sftDateTime, sftDateTime},        {adFileTime, sftDateTime, sftDateTime},
      {adDBDate, sftDateTime, sftDateTime},      {adDBTimeStamp, sftDateTime, sftDateTime},
      {adBigInt, sftBigInt, sftBigInt},          {adBinary, sftBlob, sftBlob},
      {adVarBinary, sftBlob, sftBlob},           {adLongVarBinary, sftBlob, sftBlob},
      {adLongVarChar, sftMemo, sftMemo},         {adLongVarWChar, sftMemo, sftMemo},
      {adIDispatch, sftUnknown, sftUnknown},     {adChapter, sftUnknown, sftUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ado);
    EXPECT_EQ(ADOTypeToSimpleFieldType(c.ado, true, 10), c.asFloat);
    EXPECT_EQ(ADOTypeToSimpleFieldType(c.ado, false, 10), c.asInteger);
  }
  // Text types take their kind from the size.
  for (const int text : {adBSTR, adChar, adWChar, adVarChar, adVarWChar}) {
    EXPECT_EQ(ADOTypeToSimpleFieldType(text, true, 300), sftLongStr) << text;
  }
}

TEST(qvSqlConst, SizeBoundariesOfStringKinds) {
  struct Case {
    int size;
    sft kind;
  };
  const Case cases[] = {{0, sftMemo},      {1, sftShortStr},  {50, sftShortStr}, {51, sftMedStr},
                        {255, sftMedStr},  {256, sftLongStr}, {1000, sftLongStr}, {1001, sftMemo}};
  for (const Case& c : cases) {
    EXPECT_EQ(SizeToSimpleFieldType(c.size), c.kind) << c.size;
    EXPECT_EQ(FieldTypeToSimpleFieldType(ftString, c.size), c.kind) << c.size;
  }
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftBCD, 0), sftInteger);
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftLargeint, 0), sftBigInt);
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftMemo, 20), sftMemo);
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftCurrency, 0), sftFloat);
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftDate, 0), sftDateTime);
  EXPECT_EQ(FieldTypeToSimpleFieldType(ftVarBytes, 0), sftBlob);
}

TEST(qvSqlConst, FieldTypeKindTests) {
  const std::set<TFieldType> strings = {ftString,     ftMemo,     ftFmtMemo,       ftFixedChar,
                                        ftWideString, ftOraClob,  ftFixedWideChar, ftWideMemo};
  const std::set<TFieldType> dates = {ftDate, ftTime, ftDateTime};
  const std::set<TFieldType> integers = {ftSmallint, ftInteger, ftWord,     ftBoolean,
                                         ftBCD,      ftAutoInc, ftLargeint, ftFMTBcd,
                                         ftLongWord, ftShortint, ftByte};
  const std::set<TFieldType> floats = {ftFloat, ftCurrency, ftExtended, ftSingle};
  for (int t = 0; t < FieldTypeCount; ++t) {
    const auto type = static_cast<TFieldType>(t);
    SCOPED_TRACE(FieldTypeName(type).toStdString());
    EXPECT_EQ(IsStringFieldType(type), strings.count(type) == 1);
    EXPECT_EQ(IsDateTimeFieldType(type), dates.count(type) == 1);
    EXPECT_EQ(IsIntegerFieldType(type), integers.count(type) == 1);
    EXPECT_EQ(IsFloatFieldType(type), floats.count(type) == 1);
  }
}

}  // namespace
