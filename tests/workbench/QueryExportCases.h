#pragma once

// A query tab's exports, documentation pages and scripts, the same on every
// database the workbench is tried with; QueryExportTest.cpp and
// QueryExportPgTest.cpp instantiate them.

#include "ExportFixture.h"

#include <workbench/AccessCopy.h>
#include <workbench/ui/ExprExportFrmU.h>

#include <platform/adodb/DataSet.h>
#include <platform/gui/ScriptedPrompts.h>
#include <platform/rtl/DateFormat.h>
#include <platform/rtl/FloatConv.h>
#include <tests/support/ScopedEnv.h>
#include <tests/support/ScopedLocale.h>
#include <tests/support/ScopedSystemLocale.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <utility>
#include <vector>

namespace workbenchtest {

class QueryExportTest : public ExportTest {
protected:
  // The plain exports and the expression language read and write the
  // user's number form: the tests expect US English unless they walk the
  // locales themselves.
  testenv::ScopedLocale mLocale{u"en_US"_s};
  void SetUp() override {
    ExportTest::SetUp();
    if (IsSkipped()) return;
    const QString crlf = mDb.IsPg() ? u"chr(13)||chr(10)"_s : u"char(13)||char(10)"_s;
    const QString lf = mDb.IsPg() ? u"chr(10)"_s : u"char(10)"_s;
    mDb.Exec(u"CREATE TABLE "_s + T(u"exp"_s) +
             u" (id INTEGER PRIMARY KEY, note VARCHAR(60), day DATE, big BIGINT, ratio FLOAT, first_name VARCHAR(20))"_s);
    mDb.Exec(u"INSERT INTO "_s + T(u"exp"_s) + u" VALUES (1, 'say \"hi\"' || "_s + crlf + u" || 'x' || "_s + lf +
             u" || 'y', '2024-03-05', 5000000000, 1.5, 'first_name')"_s);
    mDb.Exec(u"INSERT INTO "_s + T(u"exp"_s) +
             u" VALUES (2, '<script>alert(1)</script>', NULL, NULL, NULL, NULL)"_s);
  }
  // A name with a blank, quoted for the scratch database.
  QString Quoted(const QString& aName) const {
    return mDb.IsPg() ? mDb.Schema + u".\""_s + aName + u'"' : u'"' + aName + u'"';
  }
  // Rows aFrom..aTo of one integer column, in one statement.
  void InsertSeries(const QString& aTable, const QString& aColumn, int aFrom, int aTo) {
    const QString range = QString::number(aFrom) + u',' + QString::number(aTo);
    if (mDb.IsPg())
      mDb.Exec(u"INSERT INTO "_s + aTable + u" ("_s + aColumn + u") SELECT g FROM generate_series("_s + range + u") g"_s);
    else
      mDb.Exec(u"WITH RECURSIVE c(x) AS (SELECT "_s + QString::number(aFrom) + u" UNION ALL SELECT x + 1 FROM c WHERE x < "_s +
               QString::number(aTo) + u") INSERT INTO "_s + aTable + u" ("_s + aColumn + u") SELECT x FROM c"_s);
  }
  void SetSql(const QString& aSql) { mFrame->SetSqlLines(aSql.split(u'\n')); }
  // aTable with values finer than the grid shows them, and aCopy empty of
  // the same columns. PostgreSQL: id, tz (timestamptz), ts6 (timestamp(6)),
  // b (bytea), iv (interval), rows 1 and 2 exact, 3 and 4 'infinity', 5 a
  // wall-clock time Berlin shows twice. SQLite: id, ts, b (blob), row 3
  // finer than 100 nanoseconds, row 4 9999-12-31 23:59:59 (no 'infinity'
  // there).
  void CreateFineValues(const QString& aTable, const QString& aCopy) {
    if (mDb.IsPg()) {
      mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, tz TIMESTAMPTZ, ts6 TIMESTAMP(6), b BYTEA, iv INTERVAL)"_s.arg(
          aTable));
      mDb.Exec(u"INSERT INTO %1 VALUES "
               "(1, '2024-01-01 06:30:00.123456+00', '2024-01-01 06:30:00.123456', '\\x0102ff', '1 year'), "
               "(2, '2024-07-01 10:00:00.5+00', '2024-03-05 10:00:00.5', '\\x', NULL), "
               "(3, 'infinity', '2024-01-01 00:00:00', NULL, NULL), "
               "(4, '2024-01-01 00:00:00+00', 'infinity', NULL, NULL), "
               "(5, '2024-10-27 00:30:00+00', NULL, NULL, NULL)"_s.arg(aTable));
      mDb.Exec(u"CREATE TABLE %1 (LIKE %2)"_s.arg(aCopy, aTable));
      return;
    }
    mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP, b BLOB)"_s.arg(aTable));
    mDb.Exec(u"INSERT INTO %1 VALUES (1, '2024-01-01 06:30:00.123456', X'0102FF'), (2, '2024-03-05 10:00:00.500', X''), "
             "(3, '2024-01-01 06:30:00.12345678', NULL), (4, '9999-12-31 23:59:59', NULL)"_s.arg(aTable));
    mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP, b BLOB)"_s.arg(aCopy));
  }
  static QString Lines(const QStringList& aLines) { return aLines.join(u"\r\n"_s) + u"\r\n"_s; }
  QString File(const QString& aName) const { return testenv::NewFolder(u"out"_s) + u'/' + aName; }
};

TEST_P(QueryExportTest, CsvAndBulkFilesHoldTheRerunResult) {
  SetSql(u"SELECT id, note, big, ratio, first_name FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  const QString csv = File(u"plain.csv"_s);
  mFrame->ExportASCII(csv, false);
  EXPECT_EQ(QString::fromUtf8(ReadBytes(csv)),
            Lines({u"\"id\",\"note\",\"big\",\"ratio\",\"first_name\""_s,
                   u"\"1\",\"say \"\"hi\"\"|x\ny\",\"5000000000\",\"1.5\",\"first_name\""_s,
                   u"\"2\",\"<script>alert(1)</script>\",,,"_s}));
  EXPECT_EQ(mPrompts.Texts().value(0), u"Done exporting 2 rows to: \""_s + csv + u'"');
  EXPECT_FALSE(mFrame->ProgressBar->isVisibleTo(mFrame.get()));
  EXPECT_EQ(mFrame->ResultModel().rowCount(), 2) << "the grid shows the re-run";
  EXPECT_FALSE(ReadBytes(csv).startsWith("\xEF\xBB\xBF"));

  SetSql(u"SELECT id, note, day, big, ratio, first_name FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  const QString bulk = File(u"bulk.csv"_s);
  mFrame->ExportASCII(bulk, true);
  EXPECT_EQ(QString::fromUtf8(ReadBytes(bulk)),
            Lines({u"\"id\",\"note\",\"day\",\"big\",\"ratio\",\"first_name\""_s,
                   u"1,\"say \"\"hi\"\"|x|y\",2024-03-05 00:00:00,5000000000,1.5,\"first_name\""_s,
                   u"2,\"<script>alert(1)</script>\",,,,"_s}));
}

// A date column exported under each user locale: the plain file holds the
// locale's short date with all four digits of the year, the bulk file the
// fixed sortable form; a decimal keeps the locale's separator in the plain
// file and "." in the bulk one.
TEST_P(QueryExportTest, DateColumnsKeepTheirCenturyUnderEveryLocale) {
  SetSql(u"SELECT id, day, ratio FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  for (const char* name : testenv::kWalkLocales) {
    SCOPED_TRACE(name);
    testenv::ScopedLocale locale{QString::fromLatin1(name)};
    const TFormatSettings& user = DefaultFormatSettings();
    const QString shown = FormatDateTime(user.ShortDateFormat, EncodeDate(2024, 3, 5), user);
    ASSERT_TRUE(shown.contains(u"2024"_s)) << shown.toStdString();
    const QString csv = File(u"dates.csv"_s);
    mFrame->ExportASCII(csv, false);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(csv)),
              Lines({u"\"id\",\"day\",\"ratio\""_s, u"\"1\",\""_s + shown + u"\",\""_s + FloatToStr(1.5, user) + u'"',
                     u"\"2\",,"_s}));
    const QString bulk = File(u"dates-bulk.csv"_s);
    mFrame->ExportASCII(bulk, true);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(bulk)),
              Lines({u"\"id\",\"day\",\"ratio\""_s, u"1,2024-03-05 00:00:00,1.5"_s, u"2,,"_s}));
  }
}

// Decimals, doubles and reals under the C library locale a user's desktop
// sets (a German one writes "," for the point, and PostgreSQL's driver
// follows it): the INSERT statements and the bulk file hold the fixed form
// whatever the locale; the plain file ("Export query as ASCII", "Export to
// Excel") and the grid write every number of a row in one form, the
// user's: exact decimals keep every digit of the database's text with the
// user's separator.
TEST_P(QueryExportTest, NumbersKeepTheirFixedFormUnderTheUsersSystemLocale) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"nums"_s) + u" (id INTEGER, n NUMERIC, d DOUBLE PRECISION, r REAL)"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"nums"_s) +
           u" VALUES (1, 1234.5, 1234.5, 1234.5), (2, -0.25, -0.25, -0.25), (3, 0.0000001, 1e-7, 1e-7)"_s);
  SetSql(u"SELECT n, d, r FROM "_s + T(u"nums"_s) + u" ORDER BY id"_s);
  QString inserts;
  QString bulk;
  for (const char* name : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(name);
    const testenv::ScopedSystemLocale locale{QString::fromLatin1(name)};
    ASSERT_TRUE(locale.Active) << "no " << name << " locale, and localedef could not make it";
    const QString insertFile = File(u"numbers.sql"_s);
    mFrame->ExportAsInsert(insertFile);
    const QString bulkFile = File(u"numbers-bulk.csv"_s);
    mFrame->ExportASCII(bulkFile, true);
    const QString csvFile = File(u"numbers.csv"_s);
    mFrame->ExportASCII(csvFile, false);
    if (inserts.isEmpty()) {
      inserts = QString::fromUtf8(ReadBytes(insertFile));
      bulk = QString::fromUtf8(ReadBytes(bulkFile));
    }
    EXPECT_EQ(QString::fromUtf8(ReadBytes(insertFile)), inserts);
    EXPECT_EQ(QString::fromUtf8(ReadBytes(bulkFile)), bulk);
    // SQLite's driver reports its NUMERIC as a double.
    const TFormatSettings& user = DefaultFormatSettings();
    const auto n = [&](const char* aText, double aValue) {
      return mDb.IsPg() ? QString::fromLatin1(aText).replace(u'.', user.DecimalSeparator) : FloatToStr(aValue, user);
    };
    const auto line = [&](const char* aDecimal, double aValue) {
      const QString shown = FloatToStr(aValue, user);
      return u'"' + n(aDecimal, aValue) + u"\",\""_s + shown + u"\",\""_s + shown + u'"';
    };
    const QString csv = QString::fromUtf8(ReadBytes(csvFile));
    EXPECT_EQ(csv, Lines({u"\"n\",\"d\",\"r\""_s, line("1234.5", 1234.5), line("-0.25", -0.25), line("0.0000001", 1e-7)}));
    if (user.DecimalSeparator != u'.') {
      EXPECT_FALSE(csv.contains(u'.')) << csv.toStdString();
    }
    const QAbstractItemModel& grid = mFrame->ResultModel();
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.index(0, 0).data().toString(), n("1234.5", 1234.5));
    EXPECT_EQ(grid.index(0, 1).data().toString(), FloatToStr(1234.5, user));
    EXPECT_EQ(grid.index(2, 0).data().toString(), n("0.0000001", 1e-7));
    if (const QString shot = testenv::ScreenshotPath(u"numbers-grid-"_s + QString::fromLatin1(name) + u".png"_s);
        !shot.isEmpty()) {
      mFrame->resize(900, 600);
      mFrame->grab().save(shot);
    }
  }
  const QString tiny = mDb.IsPg() ? u"0.0000001"_s : u"1E-7"_s;
  EXPECT_EQ(inserts, Lines({u"INSERT INTO {TABLENAME} ( n,d,r ) VALUES ( 1234.5,1234.5,1234.5 );"_s,
                            u"INSERT INTO {TABLENAME} ( n,d,r ) VALUES ( -0.25,-0.25,-0.25 );"_s,
                            u"INSERT INTO {TABLENAME} ( n,d,r ) VALUES ( "_s + tiny + u",1E-7,1E-7 );"_s}));
  EXPECT_EQ(bulk, Lines({u"\"n\",\"d\",\"r\""_s, u"1234.5,1234.5,1234.5"_s, u"-0.25,-0.25,-0.25"_s,
                         tiny + u",1E-7,1E-7"_s}));
}

TEST_P(QueryExportTest, AFailingRerunRaisesAndWritesNothing) {
  SetSql(u"SELECT * FROM no_such_table"_s);
  const QString file = File(u"none.csv"_s);
  EXPECT_ANY_THROW(mFrame->ExportASCII(file, false));
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(mFrame->Busy());
  EXPECT_FALSE(mFrame->ProgressBar->isVisibleTo(mFrame.get()));
}

TEST_P(QueryExportTest, InsertLinesUseThePlaceholderTableAndTheModifiers) {
  mFrame->ExportMods().Add(u"first_name=removeunderscores"_s);
  mFrame->ExportMods().Add(u"big=camelcase"_s);
  SetSql(u"SELECT id, first_name, big FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  const QString file = File(u"insert.txt"_s);
  mFrame->ExportAsInsert(file);
  EXPECT_EQ(QString::fromUtf8(ReadBytes(file)),
            Lines({u"INSERT INTO {TABLENAME} ( id,first_name,big ) VALUES ( 1,'firstname',5000000000 );"_s,
                   u"INSERT INTO {TABLENAME} ( id,first_name,big ) VALUES ( 2,NULL,Null );"_s}));
  EXPECT_TRUE(Log().contains(u"ExportAsINSERT( \""_s + file + u"\" )..."_s)) << Log().toStdString();
}

// An empty text and NULL are two values on both servers: the INSERT lines
// keep them apart, so that running them re-creates the rows as they were.
TEST_P(QueryExportTest, InsertLinesKeepEmptyTextApartFromNull) {
  const QString texts = T(u"texts"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, short VARCHAR(20), long TEXT)"_s.arg(texts));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, '', ''), (2, NULL, NULL), (3, 'x', ''), (4, '', NULL)"_s.arg(texts));
  SetSql(u"SELECT id, short, long FROM %1 ORDER BY id"_s.arg(texts));
  const QString file = File(u"texts.txt"_s);
  mFrame->ExportAsInsert(file);
  const QString inserts = QString::fromUtf8(ReadBytes(file));
  EXPECT_EQ(inserts, Lines({u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 1,'','' );"_s,
                            u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 2,NULL,NULL );"_s,
                            u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 3,'x','' );"_s,
                            u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 4,'',NULL );"_s}));
  const QString copy = T(u"texts_copy"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, short VARCHAR(20), long TEXT)"_s.arg(copy));
  for (const QString& line : inserts.split(u"\r\n"_s, Qt::SkipEmptyParts))
    mDb.Exec(QString(line).replace(u"{TABLENAME}"_s, copy));
  const QString kinds = u"SELECT id, CASE WHEN short IS NULL THEN 'null' ELSE '[' || short || ']' END, "
                        "CASE WHEN long IS NULL THEN 'null' ELSE '[' || long || ']' END FROM %1 ORDER BY id"_s;
  SetSql(kinds.arg(copy));
  const QString copied = File(u"copied.csv"_s);
  mFrame->ExportASCII(copied, true);
  SetSql(kinds.arg(texts));
  const QString original = File(u"original.csv"_s);
  mFrame->ExportASCII(original, true);
  const QString rows = QString::fromUtf8(ReadBytes(original)).section(u'\n', 1);
  EXPECT_EQ(QString::fromUtf8(ReadBytes(copied)).section(u'\n', 1), rows);
  EXPECT_TRUE(rows.contains(u"4,\"[]\",\"null\""_s)) << rows.toStdString();
}

// Every export keeps an empty text apart from NULL, in the form a reader
// that keeps them apart reads: the comma-separated files write '' as ""
// and NULL as nothing between the separators, the INSERT lines '' and
// NULL, the XML an empty attribute and none. Each row mixes the two, so a
// writer deciding per row or per column is caught too.
TEST_P(QueryExportTest, EveryExportKeepsEmptyTextApartFromNull) {
  const QString blanks = T(u"blanks"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, short VARCHAR(10), long TEXT)"_s.arg(blanks));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, '', NULL), (2, NULL, '')"_s.arg(blanks));
  const QString sql = u"SELECT id, short, long FROM %1 ORDER BY id"_s.arg(blanks);
  Run(sql);
  ASSERT_EQ(mFrame->ResultModel().rowCount(), 2) << Log().toStdString();
  const auto rerun = [this](void (TQueryFrame::*aExport)(const QString&, bool), bool aFlag) {
    const QString file = File(u"blanks.csv"_s);
    (mFrame.get()->*aExport)(file, aFlag);
    return QString::fromUtf8(ReadBytes(file));
  };
  const auto expressions = [this](const QString& aLines) {
    AnswerForm([aLines](QDialog& aForm) {
      aForm.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(aLines);
      aForm.findChild<QPushButton*>(u"uxExport"_s)->click();
      return int(QDialog::Accepted);
    });
    const qsizetype before = mOpened.size();
    mFrame->ExportExpr();
    return mOpened.size() == before + 1 ? LastOpened() : u"(nothing written)"_s;
  };
  // The XML's rows as "name=[value]" per attribute present.
  const auto xmlRows = [this] {
    const QString file = File(u"blanks.xml"_s);
    mFrame->ExportXML(file);
    QXmlStreamReader xml(ReadBytes(file));
    QStringList rows;
    while (!xml.atEnd()) {
      xml.readNext();
      if (!xml.isStartElement() || xml.qualifiedName() != u"z:row"_s) continue;
      QStringList cells;
      for (const QXmlStreamAttribute& attribute : xml.attributes())
        cells << attribute.qualifiedName().toString() + u"=["_s + attribute.value().toString() + u']';
      rows << cells.join(u' ');
    }
    if (xml.hasError()) rows << xml.errorString();
    return Lines(rows);
  };
  struct Case {
    const char* Name;
    std::function<QString()> Write;
    QStringList Expected;
  };
  const Case cases[] = {
      {"Export query as ASCII, Export to Excel",
       [&] { return rerun(&TQueryFrame::ExportASCII, false); },
       {u"\"id\",\"short\",\"long\""_s, u"\"1\",\"\","_s, u"\"2\",,\"\""_s}},
      {"Export for BULK INSERT",
       [&] { return rerun(&TQueryFrame::ExportASCII, true); },
       {u"\"id\",\"short\",\"long\""_s, u"1,\"\","_s, u"2,,\"\""_s}},
      {"Export as INSERT statements",
       [&] {
         const QString file = File(u"blanks.sql"_s);
         mFrame->ExportAsInsert(file);
         return QString::fromUtf8(ReadBytes(file));
       },
       {u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 1,'',NULL );"_s,
        u"INSERT INTO {TABLENAME} ( id,short,long ) VALUES ( 2,NULL,'' );"_s}},
      {"ADO XML", xmlRows, {u"id=[1] short=[]"_s, u"id=[2] long=[]"_s}},
      {"expression export", [&] { return expressions(u"id\nshort\nlong"_s); }, {u"1,\"\","_s, u"2,,\"\""_s}},
      {"expression export of one column", [&] { return expressions(u"long"_s); }, {QString(), u"\"\""_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.Write(), Lines(c.Expected));
  }
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// Values a server holds finer than the grid shows them: microseconds, a
// time stamp's offset, bytes (empty ones too), and PostgreSQL's 'infinity',
// which its driver hands as 9999-12-31 23:59:59. The INSERT lines hold each
// exactly in SQL Server 2008's form (seven fractional digits, an offset,
// binary literals), or are an ERROR line naming the value and why; the
// lines run back into a copy of the table give the same rows. The session's
// time zone is Berlin's, so offsets are found from a zone, and one wall-clock
// time it shows twice (the night clocks go back) is refused.
TEST_P(QueryExportTest, InsertLinesHoldFineTimesBytesAndInfinityOrSayWhyNot) {
  const testenv::ScopedEnv zone("PGTZ", u"Europe/Berlin"_s);
  const QString vals = T(u"vals"_s);
  const QString copy = T(u"vals2"_s);
  CreateFineValues(vals, copy);
  QStringList expected;
  int exactRows = 0;
  if (mDb.IsPg()) {
    const QString insert = u"INSERT INTO {TABLENAME} ( id,tz,ts6,b,iv ) VALUES ( "_s;
    expected = {insert + u"1,'2024-01-01 07:30:00.1234560 +01:00','2024-01-01 06:30:00.1234560',0x0102FF,'1 year' );"_s,
                insert + u"2,'2024-07-01 12:00:00.500 +02:00','2024-03-05 10:00:00.500',0x,NULL );"_s,
                u"ERROR: 9999-12-31 23:59:59 may be the server's 'infinity'"_s,
                u"ERROR: 9999-12-31 23:59:59 may be the server's 'infinity'"_s,
                u"ERROR: the offset of this time stamp is not known: the session's time zone \"Europe/Berlin\" shows "
                "that time twice"_s};
    exactRows = 2;
  } else {
    const QString insert = u"INSERT INTO {TABLENAME} ( id,ts,b ) VALUES ( "_s;
    expected = {insert + u"1,'2024-01-01 06:30:00.1234560',0x0102FF );"_s,
                insert + u"2,'2024-03-05 10:00:00.500',0x );"_s,
                u"ERROR: FieldToSqlLiteral: 2024-01-01 06:30:00.123456780 is finer than the 100 nanoseconds of datetime2"_s,
                insert + u"4,'9999-12-31 23:59:59.000',NULL );"_s};
    exactRows = 3;
  }
  const auto exportInserts = [this](const QString& aTable) {
    SetSql(u"SELECT * FROM %1 ORDER BY id"_s.arg(aTable));
    const QString file = File(u"vals.sql"_s);
    mFrame->ExportAsInsert(file);
    return QString::fromUtf8(ReadBytes(file)).split(u"\r\n"_s, Qt::SkipEmptyParts);
  };
  const QStringList lines = exportInserts(vals);
  ASSERT_EQ(lines.size(), expected.size()) << lines.join(u'\n').toStdString();
  QStringList exact;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].toStdString());
    if (expected[i].startsWith(u"ERROR: "_s)) {
      EXPECT_TRUE(lines[i].startsWith(expected[i]));
      continue;
    }
    EXPECT_EQ(lines[i], expected[i]);
    exact << lines[i];
  }
  // Neither server reads SQL Server's binary literal: the copy is loaded
  // with each written in the server's own form, the rest as exported.
  static const QRegularExpression kBinary(u"\\b0x([0-9A-F]*)"_s);
  for (const QString& line : exact) {
    const QString sql = QString(line).replace(u"{TABLENAME}"_s, copy);
    QString own;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : kBinary.globalMatch(sql)) {
      own += sql.mid(from, m.capturedStart() - from) +
             (mDb.IsPg() ? u"'\\x"_s + m.captured(1) + u"'::bytea"_s : u"X'"_s + m.captured(1) + u'\'');
      from = m.capturedEnd();
    }
    mDb.Exec(own + sql.mid(from));
  }
  EXPECT_EQ(exportInserts(copy), exact) << "the copy holds what the file holds";
  if (mDb.IsPg()) {
    EXPECT_EQ(Count(u"%1 a JOIN %2 b ON b.id = a.id WHERE a.tz = b.tz AND a.ts6 = b.ts6 AND a.b = b.b AND "
                    "a.iv IS NOT DISTINCT FROM b.iv"_s.arg(vals, copy)),
              exactRows)
        << "the server finds every value of the copied rows equal";
  }
}

// The same values through the other exports: each file holds a value
// exactly, or the message at the end says how many it does not and names
// the first with the reason. The bulk file writes times with their
// fraction and offset, bytes as hexadecimal digits; the plain file writes
// what the grid shows; ADO's XML every digit of a time, without offset.
TEST_P(QueryExportTest, EveryExportKeepsFineValuesOrSaysSo) {
  const testenv::ScopedEnv zone("PGTZ", u"Europe/Berlin"_s);
  const QString vals = T(u"vals"_s);
  CreateFineValues(vals, T(u"vals2"_s));
  const QString sql = u"SELECT * FROM %1 ORDER BY id"_s.arg(vals);
  SetSql(sql);
  const QString bulk = File(u"vals-bulk.csv"_s);
  mFrame->ExportASCII(bulk, true);
  const QString bulkNotice = mPrompts.Texts().value(0);
  const QString csv = File(u"vals.csv"_s);
  mFrame->ExportASCII(csv, false);
  const QString csvNotice = mPrompts.Texts().value(1);
  Run(sql);
  const QString xml = File(u"vals.xml"_s);
  mFrame->ExportXML(xml);
  const QString xmlNotice = mPrompts.Texts().value(2);
  const QString xmlText = QString::fromUtf8(ReadBytes(xml));
  const auto notice = [](int aCount, const QString& aFirst) {
    return u"\r\n%1 %2 not exactly what the database holds; the first: "_s.arg(aCount).arg(
               aCount == 1 ? u"value is"_s : u"values are"_s) +
           aFirst;
  };
  if (mDb.IsPg()) {
    EXPECT_EQ(QString::fromUtf8(ReadBytes(bulk)),
              Lines({u"\"id\",\"tz\",\"ts6\",\"b\",\"iv\""_s,
                     u"1,2024-01-01 07:30:00.1234560 +01:00,2024-01-01 06:30:00.1234560,0102FF,\"1 year\""_s,
                     u"2,2024-07-01 12:00:00.500 +02:00,2024-03-05 10:00:00.500,,"_s,
                     u"3,9999-12-31 23:59:59,2024-01-01 00:00:00,,"_s, u"4,2024-01-01 01:00:00 +01:00,9999-12-31 23:59:59,,"_s,
                     u"5,2024-10-27 02:30:00,,,"_s}));
    EXPECT_TRUE(bulkNotice.endsWith(notice(4, u"row 2, column \"b\": no bytes are written as nothing, as NULL is"_s)))
        << bulkNotice.toStdString();
    EXPECT_TRUE(csvNotice.endsWith(
        notice(8, u"row 1, column \"tz\": its fraction of a second is left out, as the grid shows it"_s)))
        << csvNotice.toStdString();
    EXPECT_TRUE(xmlNotice.endsWith(
        notice(6, u"row 1, column \"tz\": ADO's XML holds the session's wall-clock time without its offset"_s)))
        << xmlNotice.toStdString();
    EXPECT_TRUE(xmlText.contains(u"ts6=\"2024-01-01T06:30:00.123456\""_s)) << xmlText.toStdString();
    EXPECT_TRUE(xmlText.contains(u"b=\"0102ff\""_s)) << xmlText.toStdString();
  } else {
    EXPECT_EQ(QString::fromUtf8(ReadBytes(bulk)),
              Lines({u"\"id\",\"ts\",\"b\""_s, u"1,2024-01-01 06:30:00.1234560,0102FF"_s,
                     u"2,2024-03-05 10:00:00.500,"_s, u"3,2024-01-01 06:30:00,"_s, u"4,9999-12-31 23:59:59,"_s}));
    EXPECT_TRUE(bulkNotice.endsWith(notice(2, u"row 2, column \"b\": no bytes are written as nothing, as NULL is"_s)))
        << bulkNotice.toStdString();
    EXPECT_TRUE(bulkNotice.contains(u"Done exporting 4 rows to: \""_s + bulk + u"\"\r\n"_s)) << bulkNotice.toStdString();
    EXPECT_TRUE(csvNotice.endsWith(
        notice(4, u"row 1, column \"ts\": its fraction of a second is left out, as the grid shows it"_s)))
        << csvNotice.toStdString();
    EXPECT_EQ(xmlNotice, u"Done writing "_s + xml) << "ADO's XML holds every value here";
    EXPECT_TRUE(xmlText.contains(u"ts=\"2024-01-01T06:30:00.123456\""_s)) << xmlText.toStdString();
    EXPECT_TRUE(xmlText.contains(u"ts=\"2024-01-01T06:30:00.12345678\""_s)) << xmlText.toStdString();
  }
}

// The same values through the expression export, with a floating number
// beyond 15 significant digits and a time with a fraction besides. A line
// that is one field writes it whole where the text the expression language
// reads it as would leave something out (a time stamp's fraction, and the
// offset of every time stamp with a time zone, in the fixed form; bytes as
// 0x and hexadecimal digits; every digit of a double); a value no text
// holds for sure ('infinity' alike, a time
// the zone shows twice, a time whose fraction the driver drops, a REAL of
// SQLite, which its driver hands with 15 digits) and a value a computing
// line reads short are told after the export, in the message and the form.
TEST_P(QueryExportTest, ExpressionExportKeepsFineValuesOrSaysSo) {
  const testenv::ScopedEnv zone("PGTZ", u"Europe/Berlin"_s);
  const bool pg = mDb.IsPg();
  const QString vals = T(u"vals"_s);
  CreateFineValues(vals, T(u"vals2"_s));
  const QString nums = T(u"nums"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, d DOUBLE PRECISION, r REAL, t6 TIME(6), t0 TIME(0))"_s.arg(nums));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, CAST(0.1 AS DOUBLE PRECISION) + CAST(0.2 AS DOUBLE PRECISION), 0.1, "
           "'10:11:12.345678', '10:11:12'), (2, 1.5, 1.5, NULL, NULL)"_s.arg(nums));
  QString formStatus;
  const auto expressions = [this, &formStatus](const QString& aSql, const QString& aLines, const QString& aShot) {
    Run(aSql);
    AnswerForm([aLines, aShot, &formStatus](QDialog& aForm) {
      aForm.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(aLines);
      aForm.findChild<QPushButton*>(u"uxExport"_s)->click();
      formStatus = aForm.findChild<QLabel*>(u"StatusLbl"_s)->text();
      // A look at the form: QV_SCREENSHOT_DIR=/tmp ctest -R QueryExport.
      if (const QString shot = testenv::ScreenshotPath(aShot); !shot.isEmpty()) aForm.grab().save(shot);
      return int(QDialog::Accepted);
    });
    const qsizetype prompts = mPrompts.Texts().size();
    mFrame->ExportExpr();
    const QStringList told = mPrompts.Texts().mid(prompts);
    EXPECT_LE(told.size(), 1) << told.join(u'|').toStdString();
    // The file the form names (bytes in a file may leave it unopened).
    return std::pair{QString::fromUtf8(ReadBytes(formStatus.section(u'"', 1, 1))), told.value(0)};
  };
  const auto notice = [](int aCount, const QString& aFirst) {
    return u"\r\n%1 %2 not exactly what the database holds; the first: "_s.arg(aCount).arg(
               aCount == 1 ? u"value is"_s : u"values are"_s) +
           aFirst;
  };
  const QString fraction = u"its fraction of a second is left out, as the grid shows it"_s;
  const QString computes = u"line 2 (%1) computes on a text that does not hold it: "_s;
  const QString real = u"SQLite's ODBC driver hands a REAL rounded to 15 significant digits, so more digits the "
                       "database may hold are not known"_s;
  const QString time = u"a time comes through ODBC without its fraction of a second, so a fraction the database "
                       "holds is not known"_s;
  struct Case {
    const char* Name;
    QString Sql;
    QString Lines;
    QStringList File;  // empty: the file is not compared
    QString Notice;    // empty: no message
  };
  const QString allVals = u"SELECT * FROM %1 ORDER BY id"_s.arg(vals);
  const QString allNums = u"SELECT * FROM %1 ORDER BY id"_s.arg(nums);
  std::vector<Case> cases;
  if (pg) {
    cases = {
        {"fields passed through", allVals, u"id\ntz\nts6\n(b)\niv"_s,
         {u"1,\"2024-01-01 07:30:00.123456 +01:00\",\"2024-01-01 06:30:00.123456\",0x0102FF,\"1 year\""_s,
          u"2,\"2024-07-01 12:00:00.500 +02:00\",\"2024-03-05 10:00:00.500\",\"\","_s,
          u"3,\"12/31/9999 11:59:59 PM\",1/1/2024,,"_s,
          u"4,\"2024-01-01 01:00:00 +01:00\",\"12/31/9999 11:59:59 PM\",,"_s,
          u"5,\"10/27/2024 2:30:00 AM\",,,"_s},
         notice(3, u"row 3, column \"tz\": 9999-12-31 23:59:59 may be the server's 'infinity': its ODBC driver hands "
                   "both alike, so no literal holds it for sure"_s)},
        {"lines computing on them", allVals, u"id\nAsDate(ts6)\ntz + \"\"\nb"_s, {},
         notice(7, u"row 1, column \"ts6\": "_s + computes.arg(u"AsDate(ts6)"_s) + fraction)},
        {"numbers and times passed through", allNums, u"id\nd\nr\nt6\nt0"_s,
         {u"1,0.30000000000000004,0.1,\"10:11:12 AM\",\"10:11:12 AM\""_s, u"2,1.5,1.5,,"_s},
         notice(1, u"row 1, column \"t6\": "_s + time)},
        {"a line computing on a double", allNums, u"id\nAsNumber(d) * 2"_s, {u"1,0.6"_s, u"2,3"_s},
         notice(1, u"row 1, column \"d\": "_s + computes.arg(u"AsNumber(d) * 2"_s) +
                       u"it is read with 15 significant digits, fewer than it has"_s)},
    };
  } else {
    cases = {
        {"fields passed through", allVals, u"id\nts\nb"_s,
         {u"1,\"2024-01-01 06:30:00.123456\",0x0102FF"_s, u"2,\"2024-03-05 10:00:00.500\",\"\""_s,
          u"3,\"2024-01-01 06:30:00.12345678\","_s, u"4,\"12/31/9999 11:59:59 PM\","_s},
         QString()},
        {"lines computing on them", allVals, u"id\nAsDate(ts)\n@b"_s, {},
         notice(4, u"row 1, column \"ts\": "_s + computes.arg(u"AsDate(ts)"_s) + fraction)},
        {"numbers and times passed through", allNums, u"id\nd\nr\nt6\nt0"_s,
         {u"1,0.3,0.1,\"10:11:12 AM\",\"10:11:12 AM\""_s, u"2,1.5,1.5,,"_s},
         notice(6, u"row 1, column \"d\": "_s + real)},
        {"a line computing on a double", allNums, u"id\nAsNumber(d) * 2"_s, {u"1,0.6"_s, u"2,3"_s},
         notice(2, u"row 1, column \"d\": "_s + computes.arg(u"AsNumber(d) * 2"_s) + real)},
    };
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const auto [file, told] = expressions(
        c.Sql, c.Lines, u"qvQueryScope-exprexport-%1-%2.png"_s.arg(pg ? u"pg"_s : u"sqlite"_s).arg(i + 1));
    if (!c.File.isEmpty()) {
      EXPECT_EQ(file, Lines(c.File));
    }
    const QString written = formStatus.section(u'\n', 0, 0);
    EXPECT_TRUE(written.startsWith(u"Wrote \""_s)) << written.toStdString();
    EXPECT_EQ(told, c.Notice.isEmpty() ? QString() : written + c.Notice);
    EXPECT_EQ(formStatus, QString(written + c.Notice).replace(u"\r\n"_s, u"\n"_s));
  }
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

TEST_P(QueryExportTest, TheAdoXmlOfTheResultParsesBack) {
  Run(u"SELECT id, note FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  const QString file = File(u"result.xml"_s);
  mFrame->ExportXML(file);
  EXPECT_EQ(mPrompts.Texts().value(0), u"Done writing "_s + file);
  QXmlStreamReader xml(ReadBytes(file));
  QStringList ids, notes;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.qualifiedName() == u"z:row"_s) {
      ids << xml.attributes().value(u"id"_s).toString();
      notes << xml.attributes().value(u"note"_s).toString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(ids, (QStringList{u"1"_s, u"2"_s}));
  EXPECT_EQ(notes.value(1), u"<script>alert(1)</script>"_s);
}

// The progress bar shows only while an export writes: hidden before, and
// gone when the "Done exporting" message comes.
TEST_P(QueryExportTest, TheProgressBarIsGoneWhenTheDoneMessageComes) {
  struct TSpyPrompts : TScriptedPromptService {
    std::function<void()> OnMessage;
    TModalResult MessageDlg(const QString& aText, TMsgDlgType aType, TMsgDlgButtons aButtons,
                            TMsgDlgBtn aDefaultButton, QWidget* aParent) override {
      if (OnMessage) OnMessage();
      return TScriptedPromptService::MessageDlg(aText, aType, aButtons, aDefaultButton, aParent);
    }
  } prompts;
  const TScopedPromptService scope(prompts);
  QProgressBar* bar = mFrame->findChild<QProgressBar*>(u"ProgressBar"_s);
  EXPECT_FALSE(bar->isVisibleTo(mFrame.get()));
  bool shownAtMessage = true;
  prompts.OnMessage = [&] { shownAtMessage = bar->isVisibleTo(mFrame.get()); };
  SetSql(u"SELECT id FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  mFrame->ExportASCII(File(u"done.csv"_s), false);
  ASSERT_EQ(prompts.Texts().size(), 1);
  EXPECT_TRUE(prompts.Texts().first().startsWith(u"Done exporting 2 rows to: "_s));
  EXPECT_FALSE(shownAtMessage);
  EXPECT_FALSE(bar->isVisibleTo(mFrame.get()));
}

// One line per record; a line that does not parse is named with its
// number and text, an expression that fails on a record with the row and
// the line; either way nothing is written. The file written is named in
// the form, the tab's log and its status.
TEST_P(QueryExportTest, ExpressionExportWritesALinePerRecordOrShowsParseErrors) {
  mDb.Exec(u"INSERT INTO "_s + T(u"exp"_s) + u" (id, note) VALUES (3, 'a, b')"_s);
  Run(u"SELECT id, note FROM "_s + T(u"exp"_s) + u" WHERE id <> 2 ORDER BY id"_s);
  Run(u"SELECT id, note FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  QString formStatus;
  const auto exportLines = [this, &formStatus](const QString& aText) {
    AnswerForm([aText, &formStatus](QDialog& aForm) {
      aForm.findChild<QPlainTextEdit*>(u"Memo1"_s)->setPlainText(aText);
      // A developer's look at the form: QV_SCREENSHOT_DIR=/tmp ctest -R QueryExportTest.
      if (const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR"); !shots.isEmpty())
        aForm.grab().save(shots + u"/qvQueryScope-exprexport.png"_s);
      aForm.findChild<QPushButton*>(u"uxExport"_s)->click();
      formStatus = aForm.findChild<QLabel*>(u"StatusLbl"_s)->text();
      return int(QDialog::Accepted);
    });
    mFrame->ExportExpr();
  };
  exportLines(u"id\nnote"_s);
  ASSERT_EQ(mOpened.size(), 1) << mPrompts.Texts().join(u'|').toStdString();
  EXPECT_TRUE(QFileInfo(mOpened.first()).fileName().startsWith(u"ExprExp"_s));
  EXPECT_EQ(QFile::permissions(QFileInfo(mOpened.first()).path()) &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions()) << "the private temporary folder";
  EXPECT_EQ(LastOpened(), Lines({u"1,\"say \"\"hi\"\"\r\nx\ny\""_s, u"2,<script>alert(1)</script>"_s,
                                 u"3,\"a, b\""_s}));

  const QString notice = u"Wrote \""_s + mOpened.first() + u'"';
  EXPECT_EQ(formStatus, notice);
  EXPECT_EQ(mFrame->StatusPanel->text(), notice);
  EXPECT_TRUE(Log().endsWith(u' ' + notice)) << Log().toStdString();

  exportLines(u"id\nid +* 2\nnote"_s);
  EXPECT_EQ(mOpened.size(), 1) << "nothing written";
  ASSERT_FALSE(mPrompts.Texts().isEmpty());
  const QString parseError = mPrompts.Texts().last();
  EXPECT_TRUE(parseError.startsWith(u"Error parsing expressions: \rLine 2 (id +* 2): "_s)) << parseError.toStdString();
  EXPECT_FALSE(parseError.contains(u"Line 1"_s) || parseError.contains(u"Line 3"_s)) << parseError.toStdString();

  // The second record's text is no number: its value is written empty,
  // and a message names the row, the line and the error.
  Run(u"SELECT id, CASE WHEN id = 2 THEN 'two' ELSE '1.5' END AS v FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);
  const int before = int(mPrompts.Texts().size());
  exportLines(u"id\nAsNumber(v) + 1"_s);
  ASSERT_EQ(mOpened.size(), 2);
  EXPECT_EQ(LastOpened(), Lines({u"1,2.5"_s, u"2,"_s, u"3,2.5"_s}));
  ASSERT_EQ(mPrompts.Texts().size(), before + 1);
  const QString evalError = mPrompts.Texts().last();
  EXPECT_TRUE(evalError.startsWith(u"Expression errors: 1 (those values are empty in the file):\r"
                                   u"Row 2, line 2 (AsNumber(v) + 1): "_s))
      << evalError.toStdString();
  EXPECT_TRUE(evalError.contains(u"two"_s)) << evalError.toStdString();
  Run(u"SELECT id, note FROM "_s + T(u"exp"_s) + u" ORDER BY id"_s);

  // A desktop without an application for text files: the form and the tab
  // say where the file is.
  mRecorder.ForgetViewer();
  exportLines(u"id"_s);
  EXPECT_EQ(mOpened.size(), 2);
  EXPECT_TRUE(formStatus.endsWith(u"\"; no application opened it"_s)) << formStatus.toStdString();
  const QString file = formStatus.section(u'"', 1, 1);
  EXPECT_TRUE(QFileInfo(file).fileName().startsWith(u"ExprExp"_s)) << formStatus.toStdString();
  EXPECT_EQ(QString::fromUtf8(ReadBytes(file)), Lines({u"1"_s, u"2"_s, u"3"_s}));
  EXPECT_EQ(mFrame->StatusPanel->text(), formStatus);
  EXPECT_TRUE(Log().endsWith(u' ' + formStatus)) << Log().toStdString();
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

// A documentation page or script names the file it wrote in the tab's log
// and status, and says when no application of the desktop opened it.
TEST_P(QueryExportTest, DocumentsNameTheirFileAndSayWhenNothingOpenedIt) {
  SelectTables({u"exp"_s});
  mFrame->Documentcontent1Click();
  ASSERT_EQ(mOpened.size(), 1);
  const QString opened = u"Wrote \""_s + mOpened.first() + u'"';
  EXPECT_EQ(mFrame->StatusPanel->text(), opened);
  EXPECT_TRUE(Log().endsWith(u' ' + opened)) << Log().toStdString();

  mRecorder.ForgetViewer();
  for (void (TQueryFrame::*command)() : {&TQueryFrame::Documentstructure1Click, &TQueryFrame::Summarize1Click,
                                         &TQueryFrame::GenerateCREATEScriptClick}) {
    (mFrame.get()->*command)();
    const QString status = mFrame->StatusPanel->text();
    EXPECT_TRUE(status.startsWith(u"Wrote \""_s)) << status.toStdString();
    EXPECT_TRUE(status.endsWith(u"\"; no application opened it"_s)) << status.toStdString();
    EXPECT_TRUE(QFileInfo::exists(status.section(u'"', 1, 1))) << status.toStdString();
    EXPECT_TRUE(Log().endsWith(u' ' + status)) << Log().toStdString();
  }
  EXPECT_EQ(mOpened.size(), 1);
  EXPECT_TRUE(mUnexpectedForms.isEmpty());
}

TEST_P(QueryExportTest, ContentPageShowsFirstRowsEscapedAndReportsFailingTables) {
  mDb.Exec(u"CREATE TABLE "_s + T(u"many"_s) + u" (n INTEGER, txt VARCHAR(100))"_s);
  mDb.Exec(u"CREATE TABLE "_s + T(u"few"_s) + u" (n INTEGER)"_s);
  mDb.Exec(u"INSERT INTO "_s + T(u"many"_s) + u" (n, txt) VALUES (1, '"_s + QString(76, u'a') + u"'), (2, '')"_s);
  InsertSeries(T(u"many"_s), u"n"_s, 3, 120);
  InsertSeries(T(u"few"_s), u"n"_s, 1, 49);
  mDb.Exec(u"CREATE TABLE "_s + T(u"fifty"_s) + u" (n INTEGER)"_s);
  InsertSeries(T(u"fifty"_s), u"n"_s, 1, 50);
  if (mDb.IsPg()) {
    mDb.Exec(u"CREATE VIEW "_s + T(u"broken"_s) + u" AS SELECT 1/0 AS x"_s);
  } else {
    mDb.Exec(u"CREATE TABLE gone (x INTEGER)"_s);
    mDb.Exec(u"CREATE VIEW broken AS SELECT x FROM gone"_s);
    mDb.Exec(u"DROP TABLE gone"_s);
  }
  SelectTables({u"broken"_s, u"exp"_s, u"few"_s, u"fifty"_s, u"many"_s});
  mFrame->Documentcontent1Click();
  ASSERT_EQ(mOpened.size(), 1);
  EXPECT_TRUE(QFileInfo(mOpened.first()).fileName().startsWith(u"TableDoc"_s));
  const QString page = LastOpened();
  EXPECT_TRUE(page.startsWith(u"<html>\r\n<body>\r\n"_s));
  EXPECT_TRUE(page.endsWith(u"</body>\r\n</html>\r\n"_s));
  EXPECT_TRUE(page.contains(u"Error processing \""_s + T(u"broken"_s) + u'"')) << page.toStdString();
  EXPECT_TRUE(page.contains(u"&lt;script&gt;alert(1)&lt;/script&gt;"_s));
  EXPECT_FALSE(page.contains(u"<script>"_s));
  EXPECT_TRUE(page.contains(u"\r\n"_s + QString(75, u'a') + u" ...\r\n"_s));
  EXPECT_TRUE(page.contains(u"   <td>\r\n&nbsp;\r\n   </td>"_s));
  // Only the table of 120 rows has rows left out; 49 and 50 rows show whole.
  EXPECT_TRUE(page.contains(u"<tr><td colspan=\"2\">Only displaying first 50 of 120 rows.</td></tr>"_s));
  EXPECT_EQ(page.count(u"Only displaying"_s), 1);
  EXPECT_TRUE(page.contains(u"Table: <b>"_s + T(u"few"_s) + u"</b> 49 records 1 fields"_s));
  // Every cell and row that opens closes.
  EXPECT_EQ(page.count(u"<td"_s), page.count(u"</td>"_s));
  EXPECT_EQ(page.count(u"<tr"_s), page.count(u"</tr>"_s));
  EXPECT_EQ(page.count(u"<table"_s), page.count(u"</table>"_s));
  const auto rowsOf = [&page, this](const QString& aTable, const QString& aNext) {
    const qsizetype from = page.indexOf(u"Table: <b>"_s + T(aTable) + u"</b>"_s);
    const qsizetype to = aNext.isEmpty() ? page.size() : page.indexOf(u"Table: <b>"_s + T(aNext) + u"</b>"_s);
    EXPECT_LT(from, to) << aTable.toStdString();
    return page.mid(from, to - from).count(u"\r\n<tr>\r\n"_s);
  };
  EXPECT_EQ(rowsOf(u"few"_s, u"fifty"_s), 49);
  EXPECT_EQ(rowsOf(u"fifty"_s, u"many"_s), 50);
  EXPECT_EQ(rowsOf(u"many"_s, QString()), 50);
}

TEST_P(QueryExportTest, WithoutASelectionThePagesHoldOnlyTheirWrapper) {
  mFrame->RefreshConnection(true);
  mFrame->TablesLB->clearSelection();
  mFrame->Documentcontent1Click();
  EXPECT_EQ(LastOpened(), Lines({u"<html>"_s, u"<body>"_s, u"</body>"_s, u"</html>"_s}));
  mFrame->Documentstructure1Click();
  EXPECT_EQ(LastOpened(), Lines({u"<html>"_s, u"<body>"_s, u"</body>"_s, u"</html>"_s}));
  mFrame->GenerateCREATEScriptClick();
  EXPECT_EQ(LastOpened(), QString());
  EXPECT_EQ(mOpened.size(), 3) << "every file is opened";
}

TEST_P(QueryExportTest, StructureSummaryAndScriptsOfATableWithBlanks) {
  mDb.Exec(u"CREATE TABLE "_s + Quoted(u"Crash Data"_s) +
           u" (id INTEGER NOT NULL, \"Crash Date\" DATE, amount NUMERIC(10,2), \"<b>\" VARCHAR(10) NOT NULL, "_s
           u"kind VARCHAR(5), PRIMARY KEY (kind, id))"_s);
  mDb.Exec(u"CREATE INDEX crash_when ON "_s + Quoted(u"Crash Data"_s) + u" (\"Crash Date\", id)"_s);
  mDb.Exec(u"INSERT INTO "_s + Quoted(u"Crash Data"_s) + u" (id, amount, \"<b>\", kind) VALUES (1, 2.5, 'x', 'a'), (2, 3, 'y', 'a')"_s);
  SelectTables({u"Crash Data"_s});

  mFrame->Documentstructure1Click();
  const QString structure = LastOpened();
  EXPECT_TRUE(structure.contains(u"<h2>"_s + T(u"Crash Data"_s) + u"</h2>"_s)) << structure.toStdString();
  // SQLite's driver reports no scale for NUMERIC(10,2).
  if (mDb.IsPg()) {
    EXPECT_TRUE(structure.contains(u"<td align=\"right\" width=\"50\">10:2</td>"_s)) << structure.toStdString();
  }
  EXPECT_TRUE(structure.contains(u"<b>&lt;b&gt;</b>"_s));
  EXPECT_TRUE(structure.contains(u"<td align=\"left\"><b>crash_when</b></td>\r\n<td align=\"left\"><b>Crash Date,id</b></td>"_s));

  mFrame->Summarize1Click();
  const QString summary = LastOpened();
  EXPECT_TRUE(summary.contains(u"<td>"_s + T(u"Crash Data"_s) + u"</td>\r\n<td align=\"right\">2</td>\r\n<td align=\"right\">5</td>"_s))
      << summary.toStdString();
  EXPECT_TRUE(Log().contains(u"Processing ["_s + T(u"Crash Data"_s) + u"]  (1 of 1)"_s)) << Log().toStdString();
  EXPECT_TRUE(Log().contains(u"Done processing"_s));

  mFrame->GenerateCREATEScriptClick();
  const QString script = LastOpened();
  EXPECT_TRUE(QFileInfo(mOpened.last()).fileName().startsWith(u"CreateTables"_s));
  EXPECT_TRUE(script.contains(u"[Crash Date] date NULL,"_s)) << script.toStdString();
  // NOT NULL and the key as the catalog has them; the key's index is the
  // key, not an index of its own.
  EXPECT_TRUE(script.contains(u"\r\nid int NOT NULL,\r\n"_s));
  EXPECT_TRUE(script.contains(u"\r\n[<b>] nVarChar(10) NOT NULL,\r\n"_s));
  EXPECT_TRUE(script.contains(u",\r\nPRIMARY KEY ( kind,id )\r\n);"_s)) << script.toStdString();
  EXPECT_EQ(script.count(u"CREATE NONCLUSTERED INDEX"_s), 1);
  EXPECT_TRUE(script.contains(u"CREATE TABLE "_s + (mDb.IsPg() ? mDb.Schema + u"."_s : QString()) +
                              u"[Crash Data]( "_s));
  EXPECT_TRUE(script.contains(u"CREATE NONCLUSTERED INDEX crash_when ON "_s +
                              (mDb.IsPg() ? mDb.Schema + u"."_s : QString()) +
                              u"[Crash Data] ( [Crash Date],id );"_s));

  // The INSERT export names the selected table the same way.
  SetSql(u"SELECT id FROM "_s + Quoted(u"Crash Data"_s) + u" ORDER BY id"_s);
  const QString inserts = File(u"crash.txt"_s);
  mFrame->ExportAsInsert(inserts);
  EXPECT_TRUE(QString::fromUtf8(ReadBytes(inserts))
                  .startsWith(u"INSERT INTO "_s + (mDb.IsPg() ? mDb.Schema + u"."_s : QString()) +
                              u"[Crash Data] ( id ) VALUES ( 1 );"_s));

  // From the current result: NewTable, names bracketed where needed.
  mFrame->GenerateCREATEScript();
  EXPECT_TRUE(LastOpened().startsWith(u"CREATE TABLE NewTable( \r\nid int "_s)) << LastOpened().toStdString();
}

TEST_P(QueryExportTest, SummaryMarksAFailingTableAndStructureStopsThere) {
  if (mDb.IsPg()) {
    mDb.Exec(u"CREATE VIEW "_s + T(u"broken"_s) + u" AS SELECT 1/0 AS x"_s);
  } else {
    mDb.Exec(u"CREATE TABLE gone (x INTEGER)"_s);
    mDb.Exec(u"CREATE VIEW broken AS SELECT x FROM gone"_s);
    mDb.Exec(u"DROP TABLE gone"_s);
  }
  SelectTables({u"broken"_s, u"exp"_s});
  mFrame->Summarize1Click();
  const QString summary = LastOpened();
  EXPECT_TRUE(summary.contains(u"<td>"_s + T(u"broken"_s) + u"</td>\r\n<td></td><td></td><td></td><td></td><td>ERROR</td>"_s))
      << summary.toStdString();
  EXPECT_TRUE(summary.contains(u"<td>"_s + T(u"exp"_s) + u"</td>\r\n<td align=\"right\">2</td>"_s));
  EXPECT_TRUE(Log().contains(u"Error while querying fields for ["_s + T(u"broken"_s) + u"]: "_s))
      << Log().toStdString();
  if (!mDb.IsPg()) {
    // PostgreSQL counts the rows of the view without computing 1/0.
    EXPECT_TRUE(Log().contains(u"Error while counting rows in [broken]: "_s));
  }
  // The structure page stops at the failing table and opens nothing.
  const qsizetype opened = mOpened.size();
  EXPECT_ANY_THROW(mFrame->Documentstructure1Click());
  EXPECT_EQ(mOpened.size(), opened);
}

}  // namespace workbenchtest
