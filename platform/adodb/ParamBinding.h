#pragma once

// Private to platform/adodb: how one parameter's value goes to the driver.

#include "Parameters.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <vector>

namespace odbc {

// What SQLBindParameter needs for one input parameter. Bytes holds the value
// (UTF-16 code units without a terminator for text and decimals); IsNull
// binds SQL NULL of the SQL type.
struct TParamBinding {
  SQLSMALLINT CType = SQL_C_WCHAR;
  SQLSMALLINT SqlType = SQL_WVARCHAR;
  SQLULEN Size = 1;
  SQLSMALLINT Digits = 0;
  std::vector<char> Bytes;
  bool IsNull = false;
};

// The binding of aParameter by its data type (or, for ftUnknown, by the
// type of its value). Raises EADOError naming the parameter for a value that
// is not of its type, so such a value never reaches the server as text.
TParamBinding BindingOf(const TParameter& aParameter);

// A double as a plain decimal number: no exponent, the shortest digits that
// read back as the same double ("0.00001", "1000000000000000", "-0").
// Empty for infinities and NaN.
QString DecimalText(double aValue);

}  // namespace odbc
