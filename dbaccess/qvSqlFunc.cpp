#include "qvSqlFunc.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvSqlConst.h>

#include <platform/rtl/BoolConv.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/DateUtils.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/Guid.h>
#include <platform/rtl/StrUtils.h>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QUuid>

#include <cmath>

namespace {

template <std::size_t N>
int IndexOfName(const std::array<QStringView, N>& aNames, const QString& aName, int aFirst,
                int aDefault) {
  for (int i = aFirst; i < static_cast<int>(N); ++i) {
    if (SameText(aNames[static_cast<std::size_t>(i)].toString(), aName)) return i;
  }
  return aDefault;
}

QString Nullability(const TqvColumnDef& aField) {
  return aField.Required ? QStringLiteral("NOT NULL") : QStringLiteral("NULL");
}

QString Bracketed(const QString& aPart) {
  return u'[' + QString(aPart).replace(u']', QStringLiteral("]]")) + u']';
}

// in-step: number kinds of FieldToSqlLiteral
bool IsNumberKind(TFieldType aType) {
  switch (aType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
      return true;
    default:
      return false;
  }
}

bool IsTextKind(TFieldType aType) {
  switch (aType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

bool IsDateKind(TFieldType aType) {
  switch (aType) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftOraTimeStamp:
    case ftTimeStampOffset:
      return true;
    default:
      return false;
  }
}

// Numbers with "." whatever the locale.
const TFormatSettings& Invariant() {
  static const TFormatSettings kInvariant = TFormatSettings::US();
  return kInvariant;
}

QString FloatLiteral(double aValue) {
  if (!std::isfinite(aValue)) {
    throw EqvSqlFunc(QStringLiteral("FieldToSqlLiteral: %1 has no SQL literal")
                         .arg(FloatToStrInvariant(aValue)));
  }
  return FloatToRoundTripStr(aValue, Invariant());
}

QString SingleLiteral(float aValue) {
  if (!std::isfinite(aValue)) return FloatLiteral(aValue);
  return SingleToRoundTripStr(aValue, Invariant());
}

QString NumberLiteral(const QVariant& aValue) {
  switch (aValue.metaType().id()) {
    case QMetaType::Bool:
      return aValue.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
      return QString::number(aValue.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      return QString::number(aValue.toULongLong());
    case QMetaType::Float:
      return SingleLiteral(aValue.toFloat());
    case QMetaType::Double:
      return FloatLiteral(aValue.toDouble());
    default:
      break;
  }
  // Decimals arrive as text to keep every digit; the text goes into SQL only
  // when it is a plain number.
  static const QRegularExpression kNumber(
      QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  const QString text = Trim(aValue.toString());
  if (!kNumber.match(text).hasMatch()) {
    throw EqvSqlFunc(QStringLiteral("FieldToSqlLiteral: '%1' is not a number").arg(text));
  }
  return text.startsWith(u'+') ? text.mid(1) : text;
}

TDateTime DateTimeOf(const QVariant& aValue) {
  switch (aValue.metaType().id()) {
    case QMetaType::QDateTime:
      return QDateTimeToDateTime(aValue.toDateTime());
    case QMetaType::QDate:
      return QDateToDateTime(aValue.toDate());
    case QMetaType::QTime: {
      const QTime t = aValue.toTime();
      return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return aValue.toDouble();
    default:
      break;
  }
  const QString text = aValue.toString();
  const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (iso.isValid()) return QDateTimeToDateTime(iso);
  return StrToDateTime(text);
}

bool IsBinaryKind(TFieldType aType) {
  switch (aType) {
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftTypedBinary:
    case ftOraBlob:
      return true;
    default:
      return false;
  }
}

// SQL Server 2008 brought datetime2 (100-nanosecond steps) and
// datetimeoffset.
bool HasDateTime2(int aServerType) { return IsMSServerType(aServerType) && aServerType >= sqlServerTypeMS2008; }

// A time stamp finer than milliseconds or with an offset, in the form of
// datetime2 and datetimeoffset; empty when qvSqlDate's form holds it.
QString FineDateTimeLiteral(const TqvFieldValue& aField, int aServerType, TDateTime aValue) {
  if (aField.SubMilliseconds == 0 && !aField.UtcOffsetMinutes) return QString();
  if (!HasDateTime2(aServerType)) {
    throw EqvSqlFunc(QStringLiteral("FieldToSqlLiteral: %1 has no exact literal for %2")
                         .arg(qvSqlDate(aServerType, aValue), ServerTypeName(aServerType)));
  }
  static const TFormatSettings kFixed = TFormatSettings::US();
  QString text = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), aValue, kFixed);
  if (aField.SubMilliseconds != 0) {
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0;
    DecodeDateTime(aValue, y, m, d, h, n, sec, ms);
    const std::int64_t nanoseconds = std::int64_t(ms) * 1000000 + aField.SubMilliseconds;
    if (nanoseconds % 100 != 0) {
      throw EqvSqlFunc(QStringLiteral("FieldToSqlLiteral: %1.%2 is finer than the 100 nanoseconds of datetime2")
                           .arg(text)
                           .arg(nanoseconds, 9, 10, QChar(u'0')));
    }
    text += u'.' + QStringLiteral("%1").arg(nanoseconds / 100, 7, 10, QChar(u'0'));
  } else {
    text += FormatDateTime(QStringLiteral(".zzz"), aValue, kFixed);
  }
  if (aField.UtcOffsetMinutes) text += u' ' + UtcOffsetText(*aField.UtcOffsetMinutes);
  return QuotedStr(text);
}


bool IsNullOrEmpty(const QVariant& aValue) {
  if (!aValue.isValid() || aValue.isNull()) return true;
  if (aValue.metaType().id() == QMetaType::QByteArray) return aValue.toByteArray().isEmpty();
  return aValue.toString().isEmpty();
}

}  // namespace

QString UtcOffsetText(int aMinutes) {
  const int magnitude = aMinutes < 0 ? -aMinutes : aMinutes;
  return QStringLiteral("%1%2:%3")
      .arg(QChar(aMinutes < 0 ? u'-' : u'+'))
      .arg(magnitude / 60, 2, 10, QChar(u'0'))
      .arg(magnitude % 60, 2, 10, QChar(u'0'));
}

QString BinaryLiteral(const QByteArray& aBytes) {
  return QStringLiteral("0x") + QString::fromLatin1(aBytes.toHex().toUpper());
}

bool IsOracleRowLimitingServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstWithRowLimiting && aServerType <= sqlServerTypeLastOracle;
}

bool IsOraclePreRowLimitingServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstOracle && aServerType < sqlServerTypeFirstWithRowLimiting;
}

int ServerTypeFromName(const QString& aName) {
  for (int t = sqlServerTypeFirst; t <= sqlServerTypeLast; ++t) {
    if (SameText(ServerTypeName(t), aName)) return t;
  }
  return sqlServerTypeUnknown;
}

int JoinTypeFromName(const QString& aName) {
  return IndexOfName(sqlJoinTypeNames, aName, sqlJoinTypeFirst, sqlJoinTypeLeft);
}

int CursorLocationFromName(const QString& aName) {
  return IndexOfName(sqlCursorLocationNames, aName, sqlCursorLocationFirst, sqlCursorLocationClient);
}

int CursorTypeFromName(const QString& aName) {
  return IndexOfName(sqlCursorTypeNames, aName, sqlCursorTypeFirst, sqlCursorTypeFirehose);
}

int SchemaInfoFromName(const QString& aName) {
  for (int i = 0; i < sqlSchemaInfoCount; ++i) {
    if (SameText(sqlSchemaInfo[static_cast<std::size_t>(i)].name.toString(), aName)) return i;
  }
  return 0;
}

QString JoinKeyword(int aJoinType) {
  if (aJoinType < sqlJoinTypeFirst || aJoinType > SqlJoinTypeLast) {
    throw ERangeError(QStringLiteral("Range check error"));
  }
  return sqlJoinKeywords[static_cast<std::size_t>(aJoinType)].toString();
}

CursorLocationEnum CursorLocationToADO(int aCursorLocation) {
  switch (aCursorLocation) {
    case sqlCursorLocationClient:
      return adUseClient;
    case sqlCursorLocationServer:
      return adUseServer;
    default:
      throw EqvException::createFmt(QStringLiteral("ADOCursorLocation invalid (%d)"), {aCursorLocation});
  }
}

TFieldType ADODataTypeToFieldType(int aADOType, bool aEnableBCD) {
  switch (aADOType) {
    case adSmallInt:
    case adTinyInt:
      return ftSmallint;
    case adInteger:
    case adError:
    case adUnsignedInt:
      return ftInteger;
    case adSingle:
    case adDouble:
      return ftFloat;
    case adCurrency:
      return ftBCD;
    case adDecimal:
    case adNumeric:
    case adVarNumeric:
      return aEnableBCD ? ftBCD : ftFloat;
    case adDate:
    case adFileTime:
    case adDBTimeStamp:
    case adDBFileTime:
      return ftDateTime;
    case adBSTR:
    case adVarWChar:
      return ftWideString;
    case adIDispatch:
      return ftIDispatch;
    case adBoolean:
      return ftBoolean;
    case adVariant:
    case adPropVariant:
      return ftVariant;
    case adIUnknown:
      return ftInterface;
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
      return ftWord;
    case adBigInt:
    case adUnsignedBigInt:
      return ftLargeint;
    case adGUID:
      return ftGuid;
    case adBinary:
      return ftBytes;
    case adChar:
      return ftFixedChar;
    case adWChar:
      return ftFixedWideChar;
    case adDBDate:
      return ftDate;
    case adDBTime:
      return ftTime;
    case adChapter:
      return ftDataSet;
    case adVarChar:
      return ftString;
    case adLongVarChar:
      return ftMemo;
    case adLongVarWChar:
      return ftWideMemo;
    case adVarBinary:
      return ftVarBytes;
    case adLongVarBinary:
      return ftBlob;
    default:
      return ftUnknown;
  }
}

QString SqlServerColumnDef(const TqvColumnDef& aField) {
  QString type;
  switch (FieldTypeToADOType(aField.DataType)) {
    case adSmallInt:
    case adInteger:
    case adUnsignedSmallInt:
    case adBigInt:
    case adBoolean:
      type = QStringLiteral("int");
      break;
    case adDouble:
    case adCurrency:
      type = QStringLiteral("float");
      break;
    case adDBDate:
      type = QStringLiteral("date");
      break;
    case adDBTime:
    case adDBTimeStamp:
      type = QStringLiteral("datetime");
      break;
    case adVarChar:
      type = Format(QStringLiteral("nVarChar(%d)"), {aField.Size});
      break;
    case adLongVarChar:
      type = QStringLiteral("nVarChar(max)");
      break;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      type = QStringLiteral("VarBinary(max)");
      break;
    default:
      type = QStringLiteral("UNKNOWN");
      break;
  }
  return Format(QStringLiteral("%s %s %s"), {aField.Name, type, Nullability(aField)});
}

QString AccessColumnDef(const TqvColumnDef& aField) {
  QString type;
  switch (FieldTypeToADOType(aField.DataType)) {
    case adSmallInt:
    case adInteger:
    case adUnsignedSmallInt:
    case adBigInt:
      type = QStringLiteral("LONG");
      break;
    case adBoolean:
      type = QStringLiteral("SHORT");
      break;
    case adDouble:
    case adCurrency:
      type = QStringLiteral("DOUBLE");
      break;
    case adDBDate:
    case adDBTime:
    case adDBTimeStamp:
      type = QStringLiteral("DATETIME");
      break;
    case adVarChar:
      type = Format(QStringLiteral("VARCHAR (%d)"), {aField.Size});
      break;
    case adLongVarChar:
      type = QStringLiteral("LONGTEXT");
      break;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary:
      type = QStringLiteral("LONGBINARY");
      break;
    default:
      type = QStringLiteral("UNKNOWN");
      break;
  }
  return Format(QStringLiteral("%s %s %s"),
                {QuoteIdentifier(aField.Name, sqlServerTypeMSAccess2016), type, Nullability(aField)});
}

QString BracketIdentifier(const QString& aName, int aServerType) {
  if (!IsMSServerType(aServerType) && !IsAccessServerType(aServerType)) return aName;
  if (!aName.contains(u' ')) return aName;
  for (const QChar c : QStringView(u"[\"(&$+*|")) {
    if (aName.contains(c)) return aName;
  }
  // Each dot-separated part (schema.name, or more parts) is bracketed on its
  // own; an empty part ("db..table") stays empty.
  QStringList parts = aName.split(u'.');
  for (QString& part : parts) {
    if (!part.isEmpty()) part = Bracketed(part);
  }
  return parts.join(u'.');
}

QString BracketTableName(const QString& aName, int aServerType) {
  if (aName.contains(u' ') || aName.contains(u'$') || IsAccessServerType(aServerType)) {
    return Bracketed(aName);
  }
  return aName;
}

QString FieldToSqlLiteral(const TqvFieldValue& aField, int aServerType, const QString& aDefaultText) {
  const QVariant& value = aField.Value;
  const TFieldType type = aField.DataType;
  // An empty text is a value apart from NULL wherever the server keeps
  // them apart; Oracle stores an empty text as NULL, so NULL it is there.
  if (IsTextKind(type) && value.isValid() && !value.isNull() && value.metaType().id() != QMetaType::QByteArray &&
      value.toString().isEmpty() && !IsOracleServerType(aServerType))
    return QStringLiteral("''");
  // An empty byte string is a value apart from NULL, as an empty text is.
  if (IsBinaryKind(type) && IsMSServerType(aServerType) && value.isValid() && !value.isNull() &&
      value.metaType().id() == QMetaType::QByteArray)
    return BinaryLiteral(value.toByteArray());
  if (IsNullOrEmpty(value)) return QStringLiteral("NULL");
  if (IsTextKind(type)) return QuotedStr(value.toString());
  if (type == ftGuid) {
    return QuotedStr(value.metaType().id() == QMetaType::QUuid ? GUIDToString(value.toUuid())
                                                               : value.toString());
  }
  if (IsNumberKind(type)) return NumberLiteral(value);
  if (type == ftBoolean) {
    const bool truth = value.metaType().id() == QMetaType::QString ? StrToBool(value.toString())
                                                                   : value.toBool();
    return truth ? QStringLiteral("1") : QStringLiteral("0");
  }
  if (IsDateKind(type)) {
    const TDateTime when = DateTimeOf(value);
    if (type != ftDate) {
      const QString fine = FineDateTimeLiteral(aField, aServerType, when);
      if (!fine.isEmpty()) return fine;
    }
    return qvSqlDate(aServerType, when);
  }
  return aDefaultText;
}

TqvRowLimit SqlRowLimit(int aServerType, int aRowCount) {
  TqvRowLimit limit;
  if (aRowCount <= 0) return limit;
  const QString n = QString::number(aRowCount);
  if (IsMSServerType(aServerType)) {
    limit.TopLine = QStringLiteral(" TOP ") + n + u' ';
  } else if (IsOraclePreRowLimitingServerType(aServerType)) {
    limit.WrapHead = QStringLiteral("SELECT * FROM (");
    limit.WrapTail = QStringLiteral(") WHERE (ROWNUM <= ") + n + u')';
  } else if (IsOracleRowLimitingServerType(aServerType) || IsDB2ServerType(aServerType)) {
    limit.TrailingLine = QStringLiteral("FETCH FIRST ") + n + QStringLiteral(" ROWS ONLY");
  } else if (IsPGSQLServerType(aServerType)) {
    limit.TrailingLine = QStringLiteral("LIMIT ") + n;
  }
  return limit;
}
