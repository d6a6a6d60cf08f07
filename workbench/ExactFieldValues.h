#pragma once

#include <dbaccess/qvSqlFunc.h>
#include <platform/rtl/Exception.h>

#include <QString>
#include <QTimeZone>

#include <optional>
#include <vector>

// A value no literal holds for sure; the message names it and says why.
QV_RTL_EXCEPTION(EExactFieldValue, Exception)

class TADOConnection;
class TADODataSet;
class TField;

// The values of a result's fields as exports must write them: whole, or
// refused with the reason. What a field's value alone does not tell comes
// from the connection, once per result:
// - PostgreSQL's driver hands a timestamptz as the wall-clock time of the
//   session's time zone without its offset: the offset is found from that
//   zone, and a wall-clock time the zone has twice (or never) is refused;
// - the same driver hands 'infinity' as 9999-12-31 23:59:59 (and the field
//   cannot tell them apart): that value of a PostgreSQL time stamp is
//   refused as possibly 'infinity';
// - SQLite's driver hands a REAL rounded to 15 significant digits, and a
//   time comes through ODBC (SQL_TIME_STRUCT) without its fraction of a
//   second: such a value may hold more than the field does.
class TExactFieldValues {
public:
  // Reads the columns of aData's open result; asks aConnection its server
  // and, for a result with a timestamptz column, the session's time zone.
  TExactFieldValues(TADOConnection& aConnection, TADODataSet& aData);

  // The current value of aField (column aColumn, of type aType) with its
  // finer time and offset. Raises EExactFieldValue naming the value and why
  // when no literal can hold it for sure.
  TqvFieldValue Value(const TField& aField, int aColumn, TFieldType aType) const;

  // Why the text an export writes in the given form does not hold the
  // current value of aField exactly; empty when it does. Raises nothing.
  // - GridText: the grid's text (the plain comma-separated file): a time
  //   shown to the second, bytes one character a byte;
  // - AdoXml: ADO's XML (every digit of the time, no offset);
  // - Bulk: the bulk-insert file (BulkDateTime writes times; no bytes and
  //   NULL are both nothing there);
  // - Expression: the text the expression language reads a field as (the
  //   grid's text): as GridText, and a floating number to 15 significant
  //   digits; a REAL of SQLite and a time of a column with a fraction may
  //   hold more than the driver handed.
  enum class TForm { GridText, AdoXml, Bulk, Expression };
  QString Inexact(const TField& aField, int aColumn, TFieldType aType, TForm aForm) const;
  // The text a field passed through unchanged is written as instead of
  // the text the expression language reads (Inexact with
  // TForm::Expression) where that one does not hold the current value of
  // aField exactly; none where it does. A time stamp with a time zone
  // always has one, so that its column has one form. A time stamp is
  // "yyyy-mm-dd hh:nn:ss" with its fraction (as many digits as it has, at
  // least three) and its offset (" +01:00") where it has them; bytes are 0x
  // and two upper-case hexadecimal digits a byte; a floating number has the
  // digits that read back to it, in the user's number form. Raises
  // EExactFieldValue naming the value and why when no text holds it for
  // sure (Value's reasons, a REAL of SQLite, a time's fraction).
  std::optional<QString> PassedThroughText(const TField& aField, int aColumn, TFieldType aType) const;
  // The bulk-insert text of a date or time value: "yyyy-mm-dd hh:nn:ss",
  // then the fraction and the offset where the value has them (the forms
  // of SQL Server's datetime2 and datetimeoffset). Raises EExactFieldValue
  // (or EqvSqlFunc) as Value does.
  QString BulkDateTime(const TField& aField, int aColumn, TFieldType aType) const;

private:
  struct TColumn {
    bool WithTimeZone = false;   // offset from the session's zone
    bool InfinityAlike = false;  // 9999-12-31 23:59:59 may be 'infinity'
    bool TimeFraction = false;   // a time whose fraction ODBC drops
  };
  // Why the value of a floating or time field is not held by the text the
  // expression language reads; empty when it is.
  QString NumberOrTimeInexact(const TField& aField, const TColumn& aColumn) const;
  std::vector<TColumn> mColumns;
  bool mSqlite = false;  // REALs come rounded to 15 significant digits
  QString mZoneName;  // the session's TimeZone setting; empty when not asked or unknown
  QTimeZone mZone;
};

// The values an export wrote other than exactly: how many, and where the
// first one is.
class TInexactValues {
public:
  // aRow is 1-based.
  void Add(int aRow, const QString& aColumn, const QString& aWhy);
  int Count() const { return mCount; }
  // Empty when none; else a line break and a sentence that ends the
  // export's message.
  QString Notice() const;

private:
  int mCount = 0;
  QString mFirst;
};
