// One small function per kind of parameter; each answers the whole binding.

#include "ParamBinding.h"

#include "AdoTypes.h"

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/StrUtils.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace odbc {

namespace {

[[noreturn]] void BadValue(const TParameter& aParameter, const QString& aKind) {
  throw EADOError(QStringLiteral("Parameter \"%1\": '%2' is not a valid %3")
                      .arg(aParameter.Name(), aParameter.Value().toString(), aKind));
}

TFieldType EffectiveType(const TParameter& aParameter) {
  if (aParameter.DataType() != ftUnknown) return aParameter.DataType();
  switch (aParameter.Value().typeId()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return ftLargeint;
    case QMetaType::ULong:
    case QMetaType::ULongLong: return ftFMTBcd;
    case QMetaType::Double:
    case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftVarBytes;
    default: return ftWideString;
  }
}

TDateTime ValueAsDateTime(const TParameter& aParameter) {
  const QVariant& v = aParameter.Value();
  switch (v.typeId()) {
    case QMetaType::QDateTime: return QDateTimeToDateTime(v.toDateTime());
    case QMetaType::QDate: return QDateToDateTime(v.toDate());
    case QMetaType::QTime: {
      const QTime t = v.toTime();
      return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong: return v.toDouble();
    default: break;
  }
  const QString text = v.toString().trimmed();
  for (Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
    const QDateTime dt = QDateTime::fromString(text, format);
    if (dt.isValid()) return QDateTimeToDateTime(dt);
  }
  const QDate d = QDate::fromString(text, Qt::ISODate);
  if (d.isValid()) return QDateToDateTime(d);
  TDateTime value = 0;
  if (TryStrToDateTime(text, value)) return value;
  BadValue(aParameter, QStringLiteral("date and time"));
}

template <typename T>
std::vector<char> BytesOf(const T& aValue) {
  std::vector<char> bytes(sizeof(T));
  std::memcpy(bytes.data(), &aValue, sizeof(T));
  return bytes;
}

std::vector<char> Utf16Bytes(const QString& aText) {
  const auto* data = reinterpret_cast<const char*>(aText.utf16());
  return std::vector<char>(data, data + aText.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
}

bool IsNullValue(const QVariant& aValue) { return !aValue.isValid() || aValue.isNull(); }

// Digits before and after the point of a decimal text; raises for text that
// is no plain decimal number.
void DecimalShape(const TParameter& aParameter, const QString& aText, int& aPrecision, int& aScale) {
  int digits = 0;
  int scale = 0;
  bool point = false;
  for (qsizetype i = 0; i < aText.size(); ++i) {
    const QChar c = aText[i];
    if (c.isDigit()) {
      ++digits;
      if (point) ++scale;
    } else if (c == u'.' && !point) {
      point = true;
    } else if (!((c == u'-' || c == u'+') && i == 0)) {
      BadValue(aParameter, QStringLiteral("decimal number"));
    }
  }
  if (digits == 0) BadValue(aParameter, QStringLiteral("decimal number"));
  aPrecision = std::max(digits, 1);
  aScale = scale;
}

TParamBinding BindInteger(const TParameter& aParameter, TFieldType aType) {
  TParamBinding b;
  b.CType = SQL_C_SBIGINT;
  b.SqlType = (aType == ftSmallint || aType == ftShortint || aType == ftByte) ? SQL_SMALLINT
              : (aType == ftLargeint || aType == ftLongWord)                  ? SQL_BIGINT
                                                                              : SQL_INTEGER;
  b.Size = b.SqlType == SQL_BIGINT ? 19 : (b.SqlType == SQL_INTEGER ? 10 : 5);
  const QVariant& value = aParameter.Value();
  if ((b.IsNull = IsNullValue(value))) return b;
  std::int64_t number = 0;
  bool ok = true;
  if (value.typeId() == QMetaType::QString) ok = TryStrToInt64(value.toString().trimmed(), number);
  else number = value.toLongLong(&ok);
  if (!ok) BadValue(aParameter, QStringLiteral("integer"));
  b.Bytes = BytesOf(static_cast<SQLBIGINT>(number));
  return b;
}

TParamBinding BindBoolean(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_BIT;
  b.SqlType = SQL_BIT;
  const QVariant& value = aParameter.Value();
  if ((b.IsNull = IsNullValue(value))) return b;
  bool flag = false;
  if (value.typeId() == QMetaType::QString) {
    if (!TryStrToBool(value.toString().trimmed(), flag)) BadValue(aParameter, QStringLiteral("Boolean"));
  } else {
    flag = value.toBool();
  }
  b.Bytes = BytesOf(static_cast<SQLCHAR>(flag ? 1 : 0));
  return b;
}

TParamBinding BindFloat(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_DOUBLE;
  b.SqlType = SQL_DOUBLE;
  b.Size = 15;
  const QVariant& value = aParameter.Value();
  if ((b.IsNull = IsNullValue(value))) return b;
  double number = 0;
  bool ok = true;
  if (value.typeId() == QMetaType::QString) ok = TryStrToFloat(value.toString().trimmed(), number);
  else number = value.toDouble(&ok);
  if (!ok) BadValue(aParameter, QStringLiteral("number"));
  b.Bytes = BytesOf(number);
  return b;
}

// Decimals go as text, so no digit is lost to a binary type on the way.
TParamBinding BindDecimal(const TParameter& aParameter) {
  TParamBinding b;
  b.SqlType = SQL_NUMERIC;
  int precision = aParameter.Precision() > 0 ? aParameter.Precision() : 18;
  int scale = aParameter.NumericScale();
  const QVariant& value = aParameter.Value();
  if (!(b.IsNull = IsNullValue(value))) {
    const QString text = value.typeId() == QMetaType::Double ? DecimalText(value.toDouble())
                         : value.typeId() == QMetaType::Float
                             ? DecimalText(static_cast<double>(value.toFloat()))
                             : value.toString().trimmed();
    DecimalShape(aParameter, text, precision, scale);
    b.Bytes = Utf16Bytes(text);
  }
  b.Size = static_cast<SQLULEN>(precision);
  b.Digits = static_cast<SQLSMALLINT>(scale);
  return b;
}

TParamBinding BindDate(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_TYPE_DATE;
  b.SqlType = SQL_TYPE_DATE;
  b.Size = 10;
  if ((b.IsNull = IsNullValue(aParameter.Value()))) return b;
  int y = 0, m = 0, d = 0;
  DecodeDate(ValueAsDateTime(aParameter), y, m, d);
  b.Bytes = BytesOf(SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                    static_cast<SQLUSMALLINT>(d)});
  return b;
}

TParamBinding BindTime(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_TYPE_TIME;
  b.SqlType = SQL_TYPE_TIME;
  b.Size = 8;
  if ((b.IsNull = IsNullValue(aParameter.Value()))) return b;
  int h = 0, n = 0, s = 0, ms = 0;
  DecodeTime(ValueAsDateTime(aParameter), h, n, s, ms);
  b.Bytes = BytesOf(SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(n),
                                    static_cast<SQLUSMALLINT>(s)});
  return b;
}

TParamBinding BindTimeStamp(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_TYPE_TIMESTAMP;
  b.SqlType = SQL_TYPE_TIMESTAMP;
  b.Size = 23;
  b.Digits = 3;
  if ((b.IsNull = IsNullValue(aParameter.Value()))) return b;
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDateTime(ValueAsDateTime(aParameter), y, m, d, h, n, s, ms);
  b.Bytes = BytesOf(SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                         static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                         static_cast<SQLUSMALLINT>(n), static_cast<SQLUSMALLINT>(s),
                                         static_cast<SQLUINTEGER>(ms) * 1000000u});
  return b;
}

TParamBinding BindBytes(const TParameter& aParameter) {
  TParamBinding b;
  b.CType = SQL_C_BINARY;
  const QByteArray bytes = aParameter.Value().toByteArray();
  b.SqlType = bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
  b.Size = static_cast<SQLULEN>(std::max<qsizetype>(bytes.size(), 1));
  if (!(b.IsNull = IsNullValue(aParameter.Value()))) b.Bytes.assign(bytes.begin(), bytes.end());
  return b;
}

TParamBinding BindText(const TParameter& aParameter) {
  TParamBinding b;
  const QString text = aParameter.Value().toString();
  const TFieldType type = aParameter.DataType();
  const bool isLong = text.size() > 4000 || type == ftMemo || type == ftWideMemo || type == ftFmtMemo;
  b.SqlType = isLong ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  b.Size = static_cast<SQLULEN>(std::max<qsizetype>({text.size(), aParameter.Size(), 1}));
  if (!(b.IsNull = IsNullValue(aParameter.Value()))) b.Bytes = Utf16Bytes(text);
  return b;
}

}  // namespace

QString DecimalText(double aValue) {
  if (!std::isfinite(aValue)) return QString();
  // The fixed form of to_chars without a precision is the shortest that
  // reads back as the same double; 1e308 takes 309 digits.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::fixed);
  if (result.ec != std::errc()) return QString();
  return QString::fromLatin1(buffer, result.ptr - buffer);
}

TParamBinding BindingOf(const TParameter& aParameter) {
  const TFieldType type = EffectiveType(aParameter);
  switch (type) {
    case ftSmallint:
    case ftShortint:
    case ftByte:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord: return BindInteger(aParameter, type);
    case ftBoolean: return BindBoolean(aParameter);
    case ftFloat:
    case ftCurrency:
    case ftExtended:
    case ftSingle: return BindFloat(aParameter);
    case ftBCD:
    case ftFMTBcd: return BindDecimal(aParameter);
    case ftDate: return BindDate(aParameter);
    case ftTime: return BindTime(aParameter);
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset: return BindTimeStamp(aParameter);
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob: return BindBytes(aParameter);
    default: return BindText(aParameter);  // text of every kind
  }
}

}  // namespace odbc
