#pragma once

#include <foundation/qvSqlConst.h>

#include <platform/rtl/DateUtils.h>
#include <platform/rtl/Exception.h>

#include <QString>

// Failures of the SQL helpers. A run-time exception, not an error chain.
QV_RTL_EXCEPTION(EqvSqlFunc, Exception)

// Server families.
bool IsOracleServerType(int aServerType);  // 1..8
bool IsMSServerType(int aServerType);      // 9..16
bool IsDB2ServerType(int aServerType);     // 17..19
bool IsPGSQLServerType(int aServerType);   // 20
bool IsAccessServerType(int aServerType);  // 21
// Oracle, DB2 and PostgreSQL compare text with case.
bool IsCaseSensitiveServerType(int aServerType);

// "UCASE(expr)" for Access, "UPPER(expr)" for every other server.
QString SqlUpperFunction(int aServerType, const QString& aExpression);

// The condition "field equals value" for a search. aFieldName is SQL text and
// is written as it is; aValueText becomes a single-quoted literal (inner
// quotes doubled). On a case-sensitive server both sides are upper-cased
// (the value by Unicode rules, as the server's UPPER does). An empty value
// matches both the empty text and NULL.
QString SqlEqualsCondition(int aServerType, const QString& aFieldName, const QString& aValueText);

// The date/time literal of a server family, in single quotes:
//   Oracle             To_Date('yyyy-mm-dd hh:nn:ss','yyyy-mm-dd hh24:mi:ss')
//   SQL Server         'yyyy-mm-dd hh:nn:ss.zzz'
//   Access, PostgreSQL 'yyyy-mm-dd hh:nn:ss'
//   DB2                'yyyy-mm-dd-hh.nn.ss.zzz'
// Separators are fixed, whatever the user's locale. Raises EqvSqlFunc for
// any other server type.
QString qvSqlDate(int aServerType, TDateTime aDateTime);

// One name part taken from a catalog (a table or column the server reported)
// quoted whatever it holds: "[...]" with "]" doubled on SQL Server and
// Access, "\"...\"" with "\"" doubled on every other server.
QString QuoteIdentifier(const QString& aName, int aServerType);
// A table or column name for generated SQL: each dot-separated part is
// kept when it is a plain identifier or already quoted, else quoted for
// the server (QuoteIdentifier), so a name can never change the statement.
QString SafeSqlName(const QString& aName, int aServerType);

// The field type whose name (FieldTypeName) equals aName ignoring ASCII
// case; ftUnknown when none does.
TFieldType SqlFieldType(const QString& aName);
