/*
 * Exercises the review prompt over a recording preferences store, a counting review facility and a
 * fake clock. The fixture tests run the prompt's tasks to their end with runTask, then check what
 * was stored, which store operations ran and how many requests went out. Seeding writes straight
 * into the store's members, so it leaves no trace in the recorded operations. Local times are one
 * hour ahead of the clock, so its start of 12:00 UTC is stored as 13:00.
 */
#include "review/review_prompt.h"
#include "review_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A still-current test that answers false from its `failAt`-th question on
// (0: never), counting the questions.
struct CurrentTest {
  int failAt = 0;
  // The count is shared, so a test can still read it after the closure from get() has been handed
  // to the prompt.
  std::shared_ptr<int> asked = std::make_shared<int>(0);
  std::function<bool()> get() const {
    // With failAt 2 the first question gives 1 < 2, true, and the second 2 < 2, false, as do later
    // ones.
    return [failAt = failAt, asked = asked] { return ++*asked < failAt || failAt == 0; };
  }
};

}  // namespace

TEST(ReviewPromptInstance, IsDisabledOnLinux) { EXPECT_FALSE(ReviewPrompt::instance().isEnabled()); }

TEST_F(ReviewPromptTest, DisabledEveryOperationReturnsWithoutTouchingThePreferences) {
  EXPECT_FALSE(ReviewPrompt::enabledOnThisPlatform());
  // The history is eligible, so the false passed as the enabled flag is what holds the operations
  // back.
  givenEligibleHistory();
  ReviewPrompt prompt(clock, zone, review, false, processPreferences());
  runTask(prompt.recordLaunch());
  runTask(prompt.recordActiveDay());
  runTask(prompt.requestOnReturn([] { return true; }));
  EXPECT_EQ(store->operations, QStringList());
  EXPECT_EQ(review->availabilityChecks, 0);
  EXPECT_EQ(review->requests, 0);
}

TEST_F(ReviewPromptTest, RecordLaunchStoresTheFirstLocalTimeOnly) {
  ReviewPrompt prompt = enabledPrompt();
  runTask(prompt.recordLaunch());
  clock.advanceMs(3'600'000);
  // An hour later the time would be 14:00; the single set in the operations shows that the first
  // time stands.
  runTask(prompt.recordLaunch());
  EXPECT_EQ(preference(u"review.first_launch"_s), Value(u"2024-05-20T13:00:00.000"_s));
  EXPECT_EQ(store->operations, QStringList({u"read all"_s, u"set qv.review.first_launch"_s}));
}

TEST_F(ReviewPromptTest, RecordActiveDayKeepsEachLocalDateOnceAndAtMostThree) {
  ReviewPrompt prompt = enabledPrompt();
  clock.set(QDateTime(QDate(2024, 5, 20), QTime(23, 30), Qt::UTC));  // already the 21st in UTC+1
  runTask(prompt.recordActiveDay());
  runTask(prompt.recordActiveDay());
  EXPECT_EQ(preference(u"review.performance_days"_s), Value(ValueList{u"2024-05-21T00:00:00.000"_s}));
  // Offers the 22nd, 23rd and 24th; the list is full after the 23rd, so the 24th is dropped, not
  // the oldest day.
  for (int day = 0; day < 3; ++day) {
    clock.advanceMs(24LL * 3600 * 1000);
    runTask(prompt.recordActiveDay());
  }
  EXPECT_EQ(preference(u"review.performance_days"_s),
            Value(ValueList{u"2024-05-21T00:00:00.000"_s, u"2024-05-22T00:00:00.000"_s, u"2024-05-23T00:00:00.000"_s}));
}

TEST_F(ReviewPromptTest, AnEligibleReturnRecordsTheAskAndThenRequests) {
  givenEligibleHistory();
  ReviewPrompt prompt = enabledPrompt();
  CurrentTest current;
  runTask(prompt.requestOnReturn(current.get()));
  EXPECT_EQ(review->requests, 1);
  // Asked at the start, after the availability check and after the record, the three points the
  // failing cases below use.
  EXPECT_EQ(*current.asked, 3);
  EXPECT_EQ(preference(u"review.last_ask"_s), Value(u"2024-05-20T13:00:00.000"_s));

  runTask(prompt.requestOnReturn(CurrentTest().get()));
  EXPECT_EQ(review->requests, 1) << "asked again within 120 days";
}

TEST_F(ReviewPromptTest, EachFailedConditionStopsTheRequest) {
  const struct {
    const char* name;
    int currentFailsAt;
    bool unavailable;
    bool availabilityFails;
    bool recordRefused;
    bool recordAttempted;
  } cases[] = {
      {"not current at the start", 1, false, false, false, false},
      {"not current after the check", 2, false, false, false, false},
      {"not current after the record", 3, false, false, false, true},
      {"facility unavailable", 0, true, false, false, false},
      {"availability check fails", 0, false, true, false, false},
      {"the record is refused", 0, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshPreferences();
    givenEligibleHistory();
    review = std::make_shared<CountingReview>();
    review->available = !c.unavailable;
    review->availabilityFails = c.availabilityFails;
    // The store sees the full key with its "qv." prefix, and the write is logged before it is
    // refused, so it still counts as attempted.
    if (c.recordRefused) store->refusedKeys.insert(u"qv.review.last_ask"_s);
    ReviewPrompt prompt = enabledPrompt();
    runTask(prompt.requestOnReturn(CurrentTest{c.currentFailsAt}.get()));
    EXPECT_EQ(review->requests, 0);
    EXPECT_EQ(store->operations.contains(u"set qv.review.last_ask"_s), c.recordAttempted);
  }
}

TEST_F(ReviewPromptTest, WithoutAFacilityNothingIsRecorded) {
  givenEligibleHistory();
  ReviewPrompt prompt(clock, zone, nullptr, true, processPreferences());
  runTask(prompt.requestOnReturn([] { return true; }));
  EXPECT_TRUE(preference(u"review.last_ask"_s).isNull());
}

TEST_F(ReviewPromptTest, UnparsableStoredTimesCountAsAbsent) {
  givenEligibleHistory();
  givenPreference(u"review.last_ask"_s, u"last tuesday"_s);
  ReviewPrompt prompt = enabledPrompt();
  runTask(prompt.requestOnReturn([] { return true; }));
  EXPECT_EQ(review->requests, 1) << "an unreadable last ask is no ask";

  givenPreference(u"review.first_launch"_s, u"soon"_s);
  // The first request stored a readable ask over the text; left there, it would stop the second
  // request and hide the effect of the first launch.
  givenPreference(u"review.last_ask"_s, u"never"_s);  // the stored ask is unreadable again
  reloadPreferences();
  runTask(prompt.requestOnReturn([] { return true; }));
  EXPECT_EQ(review->requests, 1) << "an unreadable first launch is no launch";
}
