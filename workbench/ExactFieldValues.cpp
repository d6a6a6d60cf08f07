/*
 * Decides, for each field of a result, whether an export's text holds the database value exactly,
 * and builds an exact text where one exists. The constructor checks the server's name and each
 * column once. It records in TColumn which driver behaviours apply, and it asks a PostgreSQL
 * session for its time zone only when a timestamptz column is present. Value adds the finer time
 * and the UTC offset, or throws EExactFieldValue. BulkDateTime and PassedThroughText build on
 * Value, and Inexact catches its exceptions and turns them into reasons. TInexactValues counts
 * what an export could not write exactly and keeps the first case for the closing notice.
 */
#include "ExactFieldValues.h"

#include <dbaccess/qvSqlFunc.h>
#include <foundation/qvSqlConst.h>
#include <platform/adodb/Connection.h>
#include <platform/adodb/DataSet.h>
#include <platform/rtl/Exception.h>
#include <platform/rtl/FloatConv.h>
#include <platform/rtl/FormatSettings.h>

#include <QDateTime>
#include <QTime>
#include <QList>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>

namespace {

QString DbmsName(TADOConnection& aConnection) {
  try {
    // A provider without this property raises. The empty name that results means no
    // server-specific handling.
    return aConnection.Property(QStringLiteral("DBMS Name")).toString();
  } catch (const std::exception&) {
    return QString();
  }
}

// The types whose values a record holds as a double.
bool IsFloating(const TField& aField) {
  const DataTypeEnum type = aField.Type();
  // Currency counts as floating because the record holds it as a double, so it gets the same
  // 15-digit test.
  return type == adSingle || type == adDouble || type == adCurrency;
}

// Whether the 15 significant digits of the field's text read back as the
// value (a single at its own precision).
bool HeldByFifteenDigits(double aValue, bool aSingle) {
  // Infinities and NaN are treated as held, so only finite values are tested.
  if (!std::isfinite(aValue)) return true;
  // A fixed US form, so the round trip does not depend on the user's separators.
  static const TFormatSettings kFixed = TFormatSettings::US();
  // For example, 0.1 writes "0.1" and reads back equal. The sum 0.1+0.2 (0.30000000000000004)
  // writes "0.3", which reads back as another double, so it is not held.
  const double read = StrToFloat(FloatToStrF(aValue, ffGeneral, 15, 0, kFixed), kFixed);
  // For a single, both sides are narrowed to float, so only a float's own precision counts.
  return aSingle ? static_cast<float>(read) == static_cast<float>(aValue) : read == aValue;
}

// The digits after the second's point: three for milliseconds, else as
// many as the nanoseconds need.
QString FractionText(std::int64_t aNanoseconds) {
  // Pads to nine digits, then trims trailing zeros down to no fewer than three. For example,
  // 1500000 ns becomes "001500000" and then ".0015", and 120000000 ns becomes ".120".
  QString digits = QStringLiteral("%1").arg(aNanoseconds, 9, 10, QChar(u'0'));
  while (digits.size() > 3 && digits.endsWith(u'0')) digits.chop(1);
  return u'.' + digits;
}

QString SessionTimeZone(TADOConnection& aConnection) {
  try {
    TADODataSet zone;
    zone.SetConnection(&aConnection);
    // A PostgreSQL query. It is reached only when a timestamptz column was found, and the
    // constructor marks those only on PostgreSQL.
    zone.SetCommandText(QStringLiteral("SELECT current_setting('TimeZone')"));
    zone.Open();
    const QString name = zone.Fields(0).AsString().trimmed();
    zone.Close();
    return name;
  } catch (const std::exception&) {
    // Any failure leaves the name empty, so mZone stays invalid and Value refuses every stamp of a
    // zoned column.
    return QString();
  }
}

// The one offset (seconds east of UTC) at which aZone shows the wall-clock
// time aWall (fields read as they stand); none when the zone shows it twice
// (the hour a clock is set back) or never (the hour it skips).
std::optional<int> OffsetOfWallTime(const QTimeZone& aZone, const QDateTime& aWall) {
  // The wall fields are read as if they were UTC, which gives instants near the real one at which
  // the zone's candidate offsets can be asked.
  const QDateTime asUtc(aWall.date(), aWall.time(), Qt::UTC);
  QList<int> offsets;
  // The day before and the day after give the offsets on both sides of a transition near the wall
  // time.
  for (const qint64 days : {-1, 0, 1}) {
    const int offset = aZone.offsetFromUtc(asUtc.addDays(days));
    if (!offsets.contains(offset)) offsets.append(offset);
  }
  std::optional<int> found;
  for (const int offset : offsets) {
    // An offset fits when the instant "wall minus offset" really has that offset in the zone. In a
    // zone going from +02:00 to +01:00, a time in the repeated hour fits both offsets and gives
    // none. A time in a skipped hour fits neither.
    if (aZone.offsetFromUtc(asUtc.addSecs(-offset)) != offset) continue;
    if (found) return std::nullopt;
    found = offset;
  }
  return found;
}

}  // namespace

TExactFieldValues::TExactFieldValues(TADOConnection& aConnection, TADODataSet& aData) {
  const QString dbms = DbmsName(aConnection);
  // PostgreSQL needs an exact name match, while SQLite is matched by prefix.
  const bool postgres = dbms.compare(u"PostgreSQL", Qt::CaseInsensitive) == 0;
  mSqlite = dbms.startsWith(u"SQLite", Qt::CaseInsensitive);
  bool anyZone = false;
  for (int c = 0; c < aData.FieldCount(); ++c) {
    const TField& field = aData.Fields(c);
    TColumn column;
    // SQLite keeps a time as text of any form; elsewhere the column's scale
    // says whether it holds a fraction.
    column.TimeFraction = field.Type() == adDBTime && (mSqlite || field.NumericScale() > 0);
    // Every PostgreSQL time stamp column is marked, with or without a zone, because either may
    // hide 'infinity'.
    if (postgres && field.Type() == adDBTimeStamp) {
      column.InfinityAlike = true;
      column.WithTimeZone = field.TypeName().compare(u"timestamptz", Qt::CaseInsensitive) == 0;
      anyZone = anyZone || column.WithTimeZone;
    }
    mColumns.push_back(column);
  }
  if (anyZone) {
    mZoneName = SessionTimeZone(aConnection);
    // The setting is used as a zone id. A name QTimeZone does not know gives an invalid zone, and
    // Value later reports it by name.
    if (!mZoneName.isEmpty()) mZone = QTimeZone(mZoneName.toUtf8());
  }
}

TqvFieldValue TExactFieldValues::Value(const TField& aField, int aColumn, TFieldType aType) const {
  TqvFieldValue value{aType, aField.Value()};
  // NULL values, and columns beyond those seen at construction, come back unchecked.
  if (aField.IsNull() || static_cast<size_t>(aColumn) >= mColumns.size()) return value;
  value.SubMilliseconds = aField.SubMilliseconds();
  const TColumn& column = mColumns[static_cast<size_t>(aColumn)];
  const QDateTime wall = value.Value.toDateTime();
  // Only the exact second with no sub-millisecond part is refused. Any finer time rules out
  // 'infinity'.
  if (column.InfinityAlike && value.SubMilliseconds == 0 &&
      wall == QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)) {
    throw EExactFieldValue(QStringLiteral("9999-12-31 23:59:59 may be the server's 'infinity': its ODBC driver hands "
                                      "both alike, so no literal holds it for sure"));
  }
  if (column.WithTimeZone) {
    if (!mZone.isValid()) {
      throw EExactFieldValue(QStringLiteral("the offset of this time stamp is not known: the session's time zone "
                                        "\"%1\" is not one this program knows")
                             .arg(mZoneName));
    }
    const std::optional<int> offset = OffsetOfWallTime(mZone, wall);
    // An offset of odd seconds (a zone's local mean time of old) has no
    // literal of whole minutes.
    if (!offset || *offset % 60 != 0) {
      throw EExactFieldValue(QStringLiteral("the offset of this time stamp is not known: the session's time zone "
                                        "\"%1\" shows that time twice or never, or not at a whole minute")
                             .arg(mZoneName));
    }
    // For example, an offset of 3600 seconds is stored as 60 minutes.
    value.UtcOffsetMinutes = *offset / 60;
  }
  return value;
}

QString TExactFieldValues::BulkDateTime(const TField& aField, int aColumn, TFieldType aType) const {
  const TqvFieldValue value = Value(aField, aColumn, aType);
  // The SQL Server 2008 literal gives the datetime2 and datetimeoffset layout.
  QString literal = FieldToSqlLiteral(value, sqlServerTypeMS2008, QString());
  // Strips the enclosing quotes. Then a ".000" right after the 19 characters of date and seconds
  // is removed when it ends the text or is followed by the offset's space.
  literal = literal.mid(1, literal.size() - 2);
  // Whole seconds keep the file's form of old.
  if (literal.size() > 19 && literal.mid(19, 4) == QLatin1String(".000") &&
      (literal.size() == 23 || literal.at(23) == u' '))
    literal.remove(19, 4);
  return literal;
}

QString TExactFieldValues::NumberOrTimeInexact(const TField& aField, const TColumn& aColumn) const {
  // A column whose time has a fraction is refused for every value, because the fraction never
  // arrives to be checked.
  if (aColumn.TimeFraction) {
    return QStringLiteral("a time comes through ODBC without its fraction of a second, so a fraction the "
                          "database holds is not known");
  }
  // Times without a fraction, and types that are not floating, are exact in the expression text.
  if (aField.Type() == adDBTime || !IsFloating(aField)) return QString();
  if (mSqlite) {
    return QStringLiteral("SQLite's ODBC driver hands a REAL rounded to 15 significant digits, so more digits the "
                          "database may hold are not known");
  }
  // Floats from other servers are checked value by value.
  if (!HeldByFifteenDigits(aField.AsFloat(), aField.Type() == adSingle))
    return QStringLiteral("it is read with 15 significant digits, fewer than it has");
  return QString();
}

std::optional<QString> TExactFieldValues::PassedThroughText(const TField& aField, int aColumn,
                                                            TFieldType aType) const {
  if (aField.IsNull() || static_cast<size_t>(aColumn) >= mColumns.size()) return std::nullopt;
  const TColumn& column = mColumns[static_cast<size_t>(aColumn)];
  // Fields whose expression text is already exact need no text of their own. Zoned stamps always
  // get one, so the column keeps a single form.
  if (!column.WithTimeZone && Inexact(aField, aColumn, aType, TForm::Expression).isEmpty()) return std::nullopt;
  const DataTypeEnum ado = aField.Type();
  if (ado == adBinary || ado == adVarBinary || ado == adLongVarBinary)
    return BinaryLiteral(aField.AsBytes());
  if (ado == adDBTime) {
    // A time of a column without a fraction gives no text of its own.
    if (column.TimeFraction) throw EExactFieldValue(NumberOrTimeInexact(aField, column));
    return std::nullopt;
  }
  if (IsFloating(aField)) {
    // A SQLite REAL is refused, because the digits beyond the 15 the driver handed never arrived.
    if (mSqlite) throw EExactFieldValue(NumberOrTimeInexact(aField, column));
    // In the user's number form, as the grid's text of the value is.
    const double value = aField.AsFloat();
    return ado == adSingle ? SingleToRoundTripStr(static_cast<float>(value), DefaultFormatSettings())
                           : FloatToRoundTripStr(value, DefaultFormatSettings());
  }
  // Other types are written as the expression language reads them.
  if (ado != adDBTimeStamp && ado != adDate && ado != adFileTime && ado != adDBFileTime) return std::nullopt;
  const TqvFieldValue value = Value(aField, aColumn, aType);
  const QDateTime wall = value.Value.toDateTime();
  QString text = wall.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Milliseconds become nanoseconds, and the sub-millisecond part is added on. For example, 123 ms
  // plus 456 gives 123000456, written ".123000456".
  const std::int64_t nanoseconds = std::int64_t(wall.time().msec()) * 1000000 + value.SubMilliseconds;
  if (nanoseconds != 0) text += FractionText(nanoseconds);
  // Only zoned columns get an offset, from Value.
  if (value.UtcOffsetMinutes) text += u' ' + UtcOffsetText(*value.UtcOffsetMinutes);
  return text;
}

QString TExactFieldValues::Inexact(const TField& aField, int aColumn, TFieldType aType, TForm aForm) const {
  if (aField.IsNull() || static_cast<size_t>(aColumn) >= mColumns.size()) return QString();
  const DataTypeEnum ado = aField.Type();
  const bool bytes = ado == adBinary || ado == adVarBinary || ado == adLongVarBinary;
  const bool stamp = ado == adDBTimeStamp || ado == adDate || ado == adFileTime || ado == adDBFileTime;
  if (bytes) {
    const bool empty = aField.AsBytes().isEmpty();
    if (aForm == TForm::GridText && !empty) return QStringLiteral("bytes are written one character a byte");
    if (aForm == TForm::Expression && !empty) return QStringLiteral("bytes are read one character a byte");
    // An empty byte value is written as nothing in the bulk file, so it reads back as NULL.
    if (aForm == TForm::Bulk && empty) return QStringLiteral("no bytes are written as nothing, as NULL is");
    return QString();
  }
  if (aForm == TForm::Expression) {
    // The float and time reasons of the expression form come before the stamp checks.
    if (const QString why = NumberOrTimeInexact(aField, mColumns[static_cast<size_t>(aColumn)]); !why.isEmpty())
      return why;
  }
  if (!stamp && ado != adDBTime) return QString();
  // Value and BulkDateTime raise in the refused cases. Catching here keeps Inexact from raising
  // and turns the message into the reason.
  try {
    if (aForm == TForm::Bulk) {
      BulkDateTime(aField, aColumn, aType);
      return QString();
    }
    Value(aField, aColumn, aType);
  } catch (const std::exception& error) {
    return ExceptionMessage(error);
  }
  // A stamp's time comes from its date-time, and a plain time column's from its time.
  const QTime time = stamp ? aField.Value().toDateTime().time() : aField.Value().toTime();
  if ((aForm == TForm::GridText || aForm == TForm::Expression) && (aField.SubMilliseconds() != 0 || time.msec() != 0))
    return QStringLiteral("its fraction of a second is left out, as the grid shows it");
  if (aForm == TForm::AdoXml && mColumns[static_cast<size_t>(aColumn)].WithTimeZone)
    return QStringLiteral("ADO's XML holds the session's wall-clock time without its offset");
  return QString();
}

void TInexactValues::Add(int aRow, const QString& aColumn, const QString& aWhy) {
  // Every call counts, but only the first row, column and reason are kept.
  if (mCount++ == 0) mFirst = QStringLiteral("row %1, column \"%2\": %3").arg(aRow).arg(aColumn, aWhy);
}

QString TInexactValues::Notice() const {
  if (mCount == 0) return QString();
  // For example, a count of 3 gives "3 values are not exactly what the database holds; the first:
  // …".
  return QStringLiteral("\r\n%1 %2 not exactly what the database holds; the first: %3")
      .arg(mCount)
      .arg(mCount == 1 ? QStringLiteral("value is") : QStringLiteral("values are"), mFirst);
}
