/*
 * Runs isReviewEligible over a table of histories against a fixed present, so that ages sit
 * exactly on or beside each limit.
 */
#include "review/review_eligibility.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Noon leaves room for an hour to be added without changing the UTC date.
const QDateTime kNow(QDate(2024, 5, 20), QTime(12, 0), Qt::UTC);

QDateTime daysAgo(int days) { return kNow.addDays(-days); }

const QList<QDateTime> kThreeDates = {daysAgo(5), daysAgo(3), daysAgo(1)};

}  // namespace

// Both limits are inclusive: 7 days of use and 120 days since the last ask pass, 6 and 119 do not.
// "two dates" lists three times, but two share a date and count once; a date after now is not
// counted, which leaves two.
TEST(ReviewEligibilityTest, NeedsAWeekThreeActiveDatesAndFourMonthsSinceTheLastAsk) {
  const struct {
    const char* name;
    std::optional<QDateTime> firstLaunch;
    std::optional<QDateTime> lastAsk;
    QList<QDateTime> days;
    bool eligible;
  } cases[] = {
      {"no first launch", std::nullopt, std::nullopt, kThreeDates, false},
      {"six days of use", daysAgo(6), std::nullopt, kThreeDates, false},
      {"two dates", daysAgo(7), std::nullopt, {daysAgo(3), daysAgo(3).addSecs(3600), daysAgo(1)}, false},
      {"a week and three dates", daysAgo(7), std::nullopt, kThreeDates, true},
      {"asked 119 days ago", daysAgo(200), daysAgo(119), kThreeDates, false},
      {"asked 120 days ago", daysAgo(200), daysAgo(120), kThreeDates, true},
      {"a day after now", daysAgo(7), std::nullopt, {daysAgo(3), daysAgo(1), kNow.addDays(1)}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isReviewEligible(c.firstLaunch, c.lastAsk, kNow, c.days), c.eligible);
  }
}
