/*
 * Checks cutting a clock's time down to whole seconds, and swapping the application clock within a
 * scope.
 */
#include "core/clock.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(Clock, WholeSecondNowDropsMilliseconds) {
  test::FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 750), Qt::UTC));
  EXPECT_EQ(wholeSecondNow(clock), QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC));
  // Before 1970 the second is floored, not rounded toward zero.
  clock.set(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC));
  // -1500 ms lies between -2000 and -1000; flooring gives -2000, where truncation would give
  // -1000.
  EXPECT_EQ(wholeSecondNow(clock).toMSecsSinceEpoch(), -2000);
  EXPECT_EQ(wholeSecondNow(clock).timeSpec(), Qt::UTC);
}

TEST(Clock, AppClockCanBeReplacedForATest) {
  test::FakeClock fake(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 600), Qt::UTC));
  {
    ScopedAppClock scoped(fake);
    EXPECT_EQ(appClock().nowUtc().date(), QDate(2030, 1, 2));
    EXPECT_EQ(wholeSecondNow(), QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
    // 5.600 s plus 1000 ms is 6.600 s, cut down to 6.
    fake.advanceMs(1000);
    EXPECT_EQ(wholeSecondNow().time(), QTime(3, 4, 6));
  }
  // Leaving the scope brings back the real clock, compared with a few seconds' slack.
  EXPECT_LT(qAbs(appClock().nowUtc().secsTo(QDateTime::currentDateTimeUtc())), 5);
}
