#include "QueryGridEditCases.h"

#include <QDate>

namespace workbenchtest {

// PostgreSQL's infinity: psqlODBC hands a time stamp's as 9999-12-31
// 23:59:59 and a date's as the current date, whatever form the value is
// taken in, so the grid cannot show it. It is never written over: an edit
// of another column leaves it, an edit of its own cell (or a self-join's
// edit, which compares every value) is refused saying why; a time stamp's
// -infinity, handed as a year before the first, fails the run. A time
// stamp's microseconds, which the grid does not hold, are not written over
// either.
TEST_P(QueryGridEditTest, PostgresInfinityIsNeverWrittenOver) {
  const QString inf = T(u"inf"_s);
  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP(3), dt DATE, v VARCHAR(20))"_s.arg(inf));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, 'infinity', 'infinity', 'a')"_s.arg(inf));
  const auto still = [&] {
    return Read(u"SELECT COUNT(*) FROM %1 WHERE ts = 'infinity' AND dt = 'infinity'"_s.arg(inf)) == u"1"_s;
  };
  mFrame->EditModeChk->setChecked(true);
  const QDate before = QDate::currentDate();
  const QString log = Run(u"SELECT id, ts, dt, v FROM %1"_s.arg(inf));
  const QDate after = QDate::currentDate();
  ASSERT_TRUE(mFrame->GridEditable()) << log.toStdString();
  const TFormatSettings& user = DefaultFormatSettings();
  EXPECT_EQ(mFrame->ResultModel().data(Cell(0, 1)).toString(),
            FormatDateTime(u"c"_s, EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), user));
  // The current date of the run, which may pass midnight.
  const QString date = mFrame->ResultModel().data(Cell(0, 2)).toString();
  const auto shown = [&user](const QDate& aDate) {
    return FormatDateTime(u"ddddd"_s, EncodeDate(aDate.year(), aDate.month(), aDate.day()), user);
  };
  EXPECT_TRUE(date == shown(before) || date == shown(after)) << date.toStdString();

  EXPECT_TRUE(mFrame->ResultModel().setData(Cell(0, 3), u"b"_s)) << mPrompts.Texts().join(u'|').toStdString();
  EXPECT_EQ(Read(u"SELECT v FROM %1"_s.arg(inf)), u"b"_s);
  EXPECT_TRUE(still());
  const QString typed[] = {FormatDateTime(u"c"_s, EncodeDateTime(2024, 1, 9, 8, 0, 0, 0), user),
                           FormatDateTime(u"ddddd"_s, EncodeDate(2024, 1, 9), user)};
  for (int column : {1, 2}) {
    SCOPED_TRACE(column);
    const qsizetype prompts = mPrompts.Texts().size();
    EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, column), typed[column - 1]));
    ASSERT_EQ(mPrompts.Texts().size(), prompts + 1);
    EXPECT_TRUE(mPrompts.Texts().last().contains(u"infinity"_s)) << mPrompts.Texts().last().toStdString();
    EXPECT_TRUE(still());
  }
  Run(u"SELECT a.id, b.ts, b.v FROM %1 a JOIN %1 b ON b.id = a.id"_s.arg(inf));
  ASSERT_TRUE(mFrame->GridEditable());
  EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, 2), u"c"_s));
  EXPECT_TRUE(mPrompts.Texts().last().contains(u"infinity"_s)) << mPrompts.Texts().last().toStdString();
  EXPECT_EQ(Read(u"SELECT v FROM %1"_s.arg(inf)), u"b"_s);
  EXPECT_TRUE(still());

  mDb.Exec(u"CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP(6))"_s.arg(T(u"micro"_s)));
  mDb.Exec(u"INSERT INTO %1 VALUES (1, '2024-01-08 10:11:12.345678')"_s.arg(T(u"micro"_s)));
  Run(u"SELECT id, ts FROM %1"_s.arg(T(u"micro"_s)));
  EXPECT_FALSE(mFrame->ResultModel().setData(Cell(0, 1), typed[0]));
  EXPECT_TRUE(mPrompts.Texts().last().contains(u"fractions of a millisecond"_s))
      << mPrompts.Texts().last().toStdString();
  EXPECT_EQ(Read(u"SELECT CAST(ts AS TEXT) FROM %1"_s.arg(T(u"micro"_s))), u"2024-01-08 10:11:12.345678"_s);

  mDb.Exec(u"UPDATE %1 SET ts = '-infinity'"_s.arg(inf));
  const QString failed = Run(u"SELECT id, ts FROM %1"_s.arg(inf));
  EXPECT_TRUE(failed.contains(u"Field 'ts': the value is outside the dates this system can hold"_s))
      << failed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pg, QueryGridEditTest, ::testing::Values(odbctest::TDbKind::Postgres),
                         odbctest::DbKindName);

}  // namespace workbenchtest
