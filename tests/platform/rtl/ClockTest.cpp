/*
 * Checks the replaceable clock behind Now, Date, Time and CurrentYear. TScopedClock installs
 * either a fixed TDateTime or a source function for its lifetime. Guards nest, and each restores
 * the previous source when it ends. TScopedUtcBias pins or removes the UTC bias in the same scoped
 * way.
 */
#include <platform/rtl/Clock.h>

#include <gtest/gtest.h>

TEST(Clock, PinnedValueFeedsNowDateAndTime) {
  const TDateTime pinned = EncodeDateTime(2024, 2, 29, 13, 45, 30, 123);
  TScopedClock clock(pinned);
  EXPECT_DOUBLE_EQ(Now(), pinned);
  EXPECT_EQ(Date(), EncodeDate(2024, 2, 29));
  EXPECT_DOUBLE_EQ(Time(), EncodeTime(13, 45, 30, 123));
  EXPECT_EQ(CurrentYear(), 2024);
}

// A value inside a local daylight-saving gap must come back unchanged.
TEST(Clock, PinnedValueIsNotMovedByTheLocalZone) {
  // TZ is process-wide, so the test records whether it was set and its old value, and restores
  // that exact state at the end.
  const bool hadTz = qEnvironmentVariableIsSet("TZ");
  const QByteArray oldTz = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  const TDateTime inGap = EncodeDateTime(2024, 3, 31, 2, 30, 0, 0);
  {
    TScopedClock clock(inGap);
    EXPECT_DOUBLE_EQ(Now(), inGap);
  }
  if (hadTz) qputenv("TZ", oldTz);
  else qunsetenv("TZ");
}

TEST(Clock, SourceFunctionIsAskedEachTime) {
  int calls = 0;
  // The function is called on every Now, so each call advances the time by one second: the first
  // read gives 00:00:01 and the second 00:00:02.
  TScopedClock clock([&calls] {
    ++calls;
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0).addSecs(calls), Qt::UTC);
  });
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2001, 1, 1, 0, 0, 1, 0));
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2001, 1, 1, 0, 0, 2, 0));
}

TEST(Clock, GuardsNestAndRestore) {
  {
    TScopedClock outer(EncodeDate(1999, 1, 1));
    {
      TScopedClock inner(EncodeDate(2005, 5, 5));
      EXPECT_EQ(CurrentYear(), 2005);
    }
    EXPECT_EQ(CurrentYear(), 1999);
  }
  // Back on the system clock, not on a pinned date.
  EXPECT_GT(CurrentYear(), 2020);
}

TEST(Clock, UtcBiasCanBePinnedOrMadeToFail) {
  {
    TScopedUtcBias bias(-120);
    ASSERT_TRUE(UtcBiasMinutes().has_value());
    EXPECT_EQ(*UtcBiasMinutes(), -120);
    {
      // nullopt makes UtcBiasMinutes report no value. Leaving this guard brings back the outer
      // -120.
      TScopedUtcBias unknown(std::nullopt);
      EXPECT_FALSE(UtcBiasMinutes().has_value());
    }
    EXPECT_EQ(*UtcBiasMinutes(), -120);
  }
  // The system's answer: UTC minus local now.
  const std::optional<int> system = UtcBiasMinutes();
  ASSERT_TRUE(system.has_value());
  // Bias is UTC minus local. A zone at UTC+2 has an offsetFromUtc of 7200 seconds, which gives
  // -120 minutes.
  EXPECT_EQ(*system, -QDateTime::currentDateTime().offsetFromUtc() / 60);
}
