/*
 * Checks the process-wide exit flag and the cut-off date for trash.
 */
#include "core/exit_flag.h"
#include "core/trash_horizon.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(ExitFlag, StaysSetOnceTheTeardownBegan) {
  EXPECT_FALSE(isExitInFlight());
  setExitInFlight();
  setExitInFlight();
  EXPECT_TRUE(isExitInFlight());
  // The flag would otherwise stay set for later tests in this process.
  resetExitInFlightForTesting();
  EXPECT_FALSE(isExitInFlight());
}

TEST(CloudTrashHorizon, IsExactly365DaysBeforeNowNotOneCalendarYear) {
  test::FakeClock clock(QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC));
  const QDateTime horizon = cloudTrashHorizon(clock);
  // From 1 March 2023 to 1 March 2024 is 366 days, so 365 days back lands on 2 March.
  EXPECT_EQ(horizon, QDateTime(QDate(2023, 3, 2), QTime(0, 0), Qt::UTC));  // 2024 has a 29 February
  EXPECT_EQ(horizon.timeSpec(), Qt::UTC);
  EXPECT_EQ(horizon.secsTo(clock.nowUtc()), 31'536'000);

  const ScopedAppClock installed(clock);
  EXPECT_EQ(cloudTrashHorizon(), horizon);
}
