#include <foundation/qvTime.h>

#include <platform/rtl/Clock.h>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ostream>

#include <tests/support/QtPrinters.h>

using namespace Qt::StringLiterals;

namespace {

TEST(qvTimeTest, HMSToSecondsAddsTheParts) {
  struct Case {
    int h, m, s, expected;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 2, 5, 3725}, {100, 0, 0, 360000}, {0, 90, 0, 5400}, {23, 59, 59, 86399}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s);
    EXPECT_EQ(HMSToSeconds(c.h, c.m, c.s), c.expected);
  }
}

TEST(qvTimeTest, SecondsToHMSSplitsAndRoundTrips) {
  struct Case {
    int seconds;
    std::uint16_t h, m, s;
  };
  const Case cases[] = {{0, 0, 0, 0},         {59, 0, 0, 59},       {60, 0, 1, 0},
                        {3725, 1, 2, 5},      {86399, 23, 59, 59},  {360000, 100, 0, 0},
                        {-5, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::uint16_t h = 9, m = 9, s = 9;
    SecondsToHMS(c.seconds, h, m, s);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(s, c.s);
    if (c.seconds >= 0) {
      EXPECT_EQ(HMSToSeconds(h, m, s), c.seconds);
    }
  }
}

TEST(qvTimeTest, SecondsToTimeStrPadsEachPartToTwoDigits) {
  struct Case {
    int seconds;
    QString expected;
  };
  const Case cases[] = {{0, u"00:00:00"_s},       {5, u"00:00:05"_s},     {3725, u"01:02:05"_s},
                        {86399, u"23:59:59"_s},   {360000, u"100:00:00"_s}, {363661, u"101:01:01"_s},
                        {-1, u"00:00:00"_s}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(SecondsToTimeStr(c.seconds), c.expected);
  }
}

TEST(qvTimeTest, SecondsSinceMidnightReadsTheClockInWholeSeconds) {
  struct Case {
    QTime time;
    int expected;
  };
  const Case cases[] = {{QTime(0, 0, 0, 0), 0}, {QTime(13, 45, 7, 900), 49507}, {QTime(23, 59, 59, 999), 86399}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.toString().toStdString());
    const QDateTime pinned(QDate(2024, 3, 1), c.time);
    TScopedClock clock([pinned] { return pinned; });
    EXPECT_EQ(SecondsSinceMidnight(), c.expected);
  }
}

}  // namespace
