#include "qvSqlFunc.h"

#include <foundation/qvDateTime.h>

#include <platform/rtl/DateFormat.h>
#include <platform/rtl/Format.h>
#include <platform/rtl/FormatSettings.h>
#include <platform/rtl/StrUtils.h>

#include <QRegularExpression>
#include <QStringList>

bool IsOracleServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstOracle && aServerType <= sqlServerTypeLastOracle;
}

bool IsMSServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstMS && aServerType <= sqlServerTypeLastMS;
}

bool IsDB2ServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstDB2 && aServerType <= sqlServerTypeLastDB2;
}

bool IsPGSQLServerType(int aServerType) {
  return aServerType >= sqlServerTypeFirstPGSQL && aServerType <= sqlServerTypeLastPGSQL;
}

bool IsAccessServerType(int aServerType) { return aServerType == sqlServerTypeMSAccess2016; }

bool IsCaseSensitiveServerType(int aServerType) {
  return IsOracleServerType(aServerType) || IsDB2ServerType(aServerType) ||
         IsPGSQLServerType(aServerType);
}

QString SqlUpperFunction(int aServerType, const QString& aExpression) {
  return Format(IsAccessServerType(aServerType) ? QStringLiteral("UCASE(%s)")
                                                : QStringLiteral("UPPER(%s)"),
                {aExpression});
}

QString SqlEqualsCondition(int aServerType, const QString& aFieldName, const QString& aValueText) {
  if (aValueText.isEmpty()) {
    return Format(QStringLiteral("(( %s = %s ) OR ( %s IS NULL ))"),
                  {aFieldName, QStringLiteral("''"), aFieldName});
  }
  if (IsCaseSensitiveServerType(aServerType)) {
    return Format(QStringLiteral("( %s = %s )"),
                  {SqlUpperFunction(aServerType, aFieldName), QuotedStr(AnsiUpperCase(aValueText))});
  }
  return Format(QStringLiteral("( %s = %s )"), {aFieldName, QuotedStr(aValueText)});
}

QString qvSqlDate(int aServerType, TDateTime aDateTime) {
  // Fixed separators: a server reads its literal the same way whatever the
  // locale of the machine that wrote it. The US record has ":" for time.
  static const TFormatSettings kFixed = TFormatSettings::US();
  if (IsOracleServerType(aServerType)) {
    return QStringLiteral("To_Date(") +
           QuotedStr(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), aDateTime, kFixed)) +
           QStringLiteral(",'yyyy-mm-dd hh24:mi:ss')");
  }
  if (IsMSServerType(aServerType)) {
    return QuotedStr(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), aDateTime, kFixed));
  }
  if (IsAccessServerType(aServerType) || IsPGSQLServerType(aServerType)) {
    return QuotedStr(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), aDateTime, kFixed));
  }
  if (IsDB2ServerType(aServerType)) {
    return QuotedStr(FormatDateTime(QStringLiteral("yyyy-mm-dd-hh.nn.ss.zzz"), aDateTime, kFixed));
  }
  throw EqvSqlFunc(Format(QStringLiteral("ServerType not implemented in HaldenPrism: qvSqlDate( %s, %s )"),
                          {qvDateToStr(DefaultFormatSettings(), true, aDateTime),
                           ServerTypeName(aServerType)}));
}

TFieldType SqlFieldType(const QString& aName) {
  for (int t = ftUnknown; t < FieldTypeCount; ++t) {
    if (SameText(FieldTypeName(static_cast<TFieldType>(t)), aName)) return static_cast<TFieldType>(t);
  }
  return ftUnknown;
}

QString QuoteIdentifier(const QString& aName, int aServerType) {
  if (IsMSServerType(aServerType) || IsAccessServerType(aServerType)) {
    return u'[' + QString(aName).replace(u']', QStringLiteral("]]")) + u']';
  }
  return AnsiQuotedStr(aName, u'"');
}

QString SafeSqlName(const QString& aName, int aServerType) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$#]*$"));
  QStringList parts;
  const qsizetype n = aName.size();
  qsizetype i = 0;
  for (;;) {
    while (i < n && aName[i] == u' ') ++i;
    const qsizetype start = i;
    if (i < n && (aName[i] == u'"' || aName[i] == u'[')) {
      // A part already quoted stays as written when it is well formed.
      const QChar close = aName[i] == u'"' ? QChar(u'"') : QChar(u']');
      qsizetype j = i + 1;
      while (j < n && !(aName[j] == close && (j + 1 >= n || aName[j + 1] != close)))
        j += aName[j] == close ? 2 : 1;
      qsizetype after = j + 1;
      while (after < n && aName[after] == u' ') ++after;
      if (j < n && (after >= n || aName[after] == u'.')) {
        parts.append(aName.mid(start, j - start + 1));
        if (after >= n) break;
        i = after + 1;
        continue;
      }
      parts.append(QuoteIdentifier(aName.mid(start).trimmed(), aServerType));
      break;
    }
    qsizetype dot = aName.indexOf(u'.', i);
    if (dot < 0) dot = n;
    const QString part = aName.mid(start, dot - start).trimmed();
    parts.append(plain.match(part).hasMatch() ? part : QuoteIdentifier(part, aServerType));
    if (dot >= n) break;
    i = dot + 1;
  }
  return parts.join(u'.');
}
