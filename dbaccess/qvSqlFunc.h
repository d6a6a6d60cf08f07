#pragma once

#include <dbaccess/qvSqlConst.h>
#include <foundation/qvSqlFunc.h>

#include <platform/adodb/DataTypes.h>
#include <platform/rtl/TObject.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

// The dialect rules of the database library on top of the foundation's
// server types and SQL helpers. Server types, cursor locations, cursor types
// and join types are passed as integers.

// Oracle 12c and later (4..8): FETCH FIRST is available.
bool IsOracleRowLimitingServerType(int aServerType);
// Oracle 9i to 11g (1..3): rows are limited through ROWNUM.
bool IsOraclePreRowLimitingServerType(int aServerType);

// Name look-ups ignore ASCII case and never fail: ServerTypeFromName gives
// sqlServerTypeUnknown, JoinTypeFromName sqlJoinTypeLeft,
// CursorLocationFromName sqlCursorLocationClient, CursorTypeFromName
// sqlCursorTypeFirehose and SchemaInfoFromName 0 ("Asserts") for a name they
// do not know.
int ServerTypeFromName(const QString& aName);
int JoinTypeFromName(const QString& aName);
int CursorLocationFromName(const QString& aName);
int CursorTypeFromName(const QString& aName);
int SchemaInfoFromName(const QString& aName);

// The SQL keyword of a join type ("OUTER APPLY" carries no JOIN word).
// Raises ERangeError outside 0..5.
QString JoinKeyword(int aJoinType);

// adUseClient for sqlCursorLocationClient, adUseServer for
// sqlCursorLocationServer; raises EqvException "ADOCursorLocation invalid
// (n)" for any other value.
CursorLocationEnum CursorLocationToADO(int aCursorLocation);

// The field type of an ADO data type: decimals (adDecimal, adNumeric,
// adVarNumeric) become ftBCD when aEnableBCD, else ftFloat; adCurrency is
// always ftBCD; an unknown type gives ftUnknown. FieldTypeToADOType is the
// other direction and not its inverse.
TFieldType ADODataTypeToFieldType(int aADOType, bool aEnableBCD);

// A column of a table to be created from a data set's field.
struct TqvColumnDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;  // characters, for text columns
  bool Required = false;
};

// One column line of a CREATE TABLE script: name, type text by the ADO type
// of the field type, then "NOT NULL" or "NULL".
// SQL Server: "Street nVarChar(40) NOT NULL" (the name as it is).
QString SqlServerColumnDef(const TqvColumnDef& aField);
// Access: "[Street] VARCHAR (40) NOT NULL" (the name bracketed).
QString AccessColumnDef(const TqvColumnDef& aField);

// A field or table name from a query definition made safe for SQL Server and
// Access: bracketed when it holds a space, unless it already holds one of
// [ " ( & $ + * | (then it is taken as written SQL). Each dot-separated part
// is bracketed: "dbo.Crash Data" gives "[dbo].[Crash Data]". Every other
// server type gets the name unchanged.
QString BracketIdentifier(const QString& aName, int aServerType);
// A table name bracketed when it holds a space or "$" ("Sheet1$"), and on
// Access always.
QString BracketTableName(const QString& aName, int aServerType);

// The current value of one data-set field.
struct TqvFieldValue {
  TFieldType DataType = ftUnknown;
  QVariant Value;  // a null or invalid QVariant is a NULL field
  // A time stamp's nanoseconds beyond the milliseconds of Value (0..999999).
  std::int32_t SubMilliseconds = 0;
  // A time stamp with a time zone: Value is the wall-clock time this many
  // minutes east of UTC. Unset for a time stamp without one.
  std::optional<int> UtcOffsetMinutes;
};

// The SQL literal of a field's value:
// - NULL for a null field, and for an empty value of any kind but text;
// - text kinds (and a Guid) in single quotes, inner quotes doubled; an
//   empty text is '' (kept apart from NULL), except on Oracle (1..8), which
//   stores it as NULL;
// - every number kind as a plain number with "." whatever the locale, floats
//   with the digits that read back to the same value; a text value must be a
//   number ("12.50", "-3E5"), else EqvSqlFunc;
// - Boolean as 1 or 0 (a text is read with the true/false words);
// - dates, times and time stamps as qvSqlDate of aServerType; on SQL Server
//   2008 and later (11..16) a time stamp finer than milliseconds has seven
//   fractional digits ('2024-01-01 06:30:00.1234560', datetime2) and one
//   with an offset gets it (' +02:00', datetimeoffset); a value finer than
//   those 100 nanoseconds, or an offset elsewhere, raises EqvSqlFunc;
// - bytes on SQL Server (9..16) as a binary literal, 0x and two upper-case
//   hexadecimal digits a byte (0x for none);
// - blob and other kinds without a literal: aDefaultText.
QString FieldToSqlLiteral(const TqvFieldValue& aField, int aServerType, const QString& aDefaultText);
// A time stamp's offset from UTC as its literals write it: "+01:00", "-05:30".
QString UtcOffsetText(int aMinutes);
// Bytes as a binary literal: 0x and two upper-case hexadecimal digits a byte.
QString BinaryLiteral(const QByteArray& aBytes);

// Where a query's row limit goes, per server family. Fields the family does
// not use are empty; all are empty for a count <= 0 and for Access, other
// OLE DB and unknown servers.
struct TqvRowLimit {
  QString TopLine;       // after the SELECT (and DISTINCT) line: " TOP n " (SQL Server)
  QString WrapHead;      // first line of the wrapped query: "SELECT * FROM (" (Oracle 9i-11g)
  QString WrapTail;      // last line: ") WHERE (ROWNUM <= n)" (Oracle 9i-11g)
  QString TrailingLine;  // after the ORDER BY lines: "FETCH FIRST n ROWS ONLY" (Oracle
                         // 12c+, DB2) or "LIMIT n" (PostgreSQL)
};
TqvRowLimit SqlRowLimit(int aServerType, int aRowCount);

// One column of a table as the schema browser lists it. Owns nothing.
class TqvFieldDef : public TObject {
public:
  TqvFieldDef(const QString& aName, TFieldType aDataType, int aFieldNo, int aSize, int aPrecision)
      : FName(aName), FPrecision(aPrecision), FFieldNo(aFieldNo), FDataType(aDataType),
        FSize(aSize) {}

  QString ClassName() const override { return QStringLiteral("TqvFieldDef"); }

  const QString& Name() const { return FName; }
  int Precision() const { return FPrecision; }
  int FieldNo() const { return FFieldNo; }  // 1-based position
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }  // characters, for text columns

private:
  QString FName;
  int FPrecision;
  int FFieldNo;
  TFieldType FDataType;
  int FSize;
};
