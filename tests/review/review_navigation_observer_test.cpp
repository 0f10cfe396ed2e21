/*
 * Tests when leaving a performance route for a destination leads to a review request. The observer
 * is told of pushes and pops, waits on the navigator for the exit transition, and asks the prompt
 * only if the destination is still current by then. A fake navigator holds those waits back, so a
 * test can act between the pop and the end of the transition. The last test does the same on the
 * observer shared by the process.
 */
#include "review/review_navigation_observer.h"
#include "core/process_state.h"
#include "review_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

using namespace qv;
using namespace qv::test;

namespace {

// A navigator whose exit transitions end when the test says so.
class FakeNavigator final : public ObservedNavigator {
 public:
  bool isCurrent(const QObject* route) const override { return route == current; }
  // Only stores the callback, so the number stored shows whether the observer began to wait.
  void afterExitTransition(const QObject*, std::function<void()> done) override {
    pendingTransitions.push_back(std::move(done));
  }
  void endTransitions() {
    // The list is emptied before the callbacks run, so one that asks for another transition does
    // not change the vector being walked.
    auto pending = std::exchange(pendingTransitions, {});
    for (auto& done : pending) done();
  }

  const QObject* current = nullptr;
  std::vector<std::function<void()>> pendingTransitions;
};

class ReviewObserverTest : public ReviewPromptTest {
 protected:
  // The history already qualifies for a request, so when none comes the navigation is the reason.
  void SetUp() override {
    ReviewPromptTest::SetUp();
    givenEligibleHistory();
    observer.attach(&navigator);
    observer.registerDestination(&library);
    observer.registerPerformance(&chart);
    observer.registerPerformance(&stage);
  }

  // The current route changes before the observer hears of it, so isCurrent already answers for
  // the new one.
  void pop(QObject* route, QObject* to) {
    navigator.current = to;
    observer.didPop(route, to);
  }
  void push(QObject* route, QObject* from) {
    navigator.current = route;
    observer.didPush(route, from);
  }
  // Lets the request, if any, run to its end.
  void settle() {
    // Stops at the first request and gives up after 200 ms; the count is checked by the test
    // itself.
    pumpUntil([&] { return review->requests > 0; }, std::chrono::milliseconds(200));
  }
  void settleExpectingNone() { drainEvents(); }

  ReviewPrompt prompt = enabledPrompt();
  ReviewNavigationObserver observer{prompt};
  FakeNavigator navigator;
  QObject library, chart, stage, dialog, other;
};

}  // namespace

TEST_F(ReviewObserverTest, ReturningFromStageThroughChartToTheLibraryRequestsOnceAfterTheTransition) {
  pop(&stage, &chart);
  EXPECT_TRUE(navigator.pendingTransitions.empty()) << "the chart view is no destination";
  pop(&chart, &library);
  ASSERT_EQ(navigator.pendingTransitions.size(), 1u);
  settleExpectingNone();
  EXPECT_EQ(review->requests, 0) << "not before the exit transition ended";
  navigator.endTransitions();
  settle();
  EXPECT_EQ(review->requests, 1);
}

// The push also makes the dialog current, so the library is no longer on top when the callback
// runs.
TEST_F(ReviewObserverTest, APushBeforeTheTransitionEndsCancelsTheRequest) {
  pop(&chart, &library);
  push(&dialog, &library);
  navigator.endTransitions();
  settleExpectingNone();
  EXPECT_EQ(review->requests, 0);
}

// Leaving the chart for `other` keeps the return open, as with stage to chart, until the dialog is
// pushed. The later pop to the library then starts no wait.
TEST_F(ReviewObserverTest, APopToARouteThatIsNoDestinationRequestsNothing) {
  pop(&chart, &other);
  EXPECT_TRUE(navigator.pendingTransitions.empty());
  push(&dialog, &other);
  pop(&dialog, &other);
  pop(&other, &library);
  EXPECT_TRUE(navigator.pendingTransitions.empty()) << "the push in between ended the return";
  settleExpectingNone();
  EXPECT_EQ(review->requests, 0);
}

// No event reports this change, so it can be noticed only by asking the navigator once the
// transition has ended.
TEST_F(ReviewObserverTest, ADestinationNoLongerCurrentCancelsTheRequest) {
  pop(&chart, &library);
  navigator.current = &other;  // replaced without a push or pop
  navigator.endTransitions();
  settleExpectingNone();
  EXPECT_EQ(review->requests, 0);
}

// The new object may get the address of the destroyed one; a pointer left in the set would make it
// pass for a performance route.
TEST_F(ReviewObserverTest, ADestroyedRouteLeavesTheSets) {
  auto shortLived = std::make_unique<QObject>();
  observer.registerPerformance(shortLived.get());
  shortLived.reset();
  auto reused = std::make_unique<QObject>();
  pop(reused.get(), &library);
  EXPECT_TRUE(navigator.pendingTransitions.empty());
}

TEST(ProcessReviewObserver, ARestartForgetsTheRoutesAndAPendingReturn) {
  ReviewNavigationObserver& observer = ReviewNavigationObserver::instance();
  FakeNavigator navigator;
  observer.attach(&navigator);
  QObject library, chart, other;
  observer.registerDestination(&library);
  observer.registerPerformance(&chart);
  observer.didPop(&chart, &library);
  EXPECT_EQ(navigator.pendingTransitions.size(), 1u) << "the process's observer watches the attached navigator";

  // The routes are forgotten.
  resetProcessStateForTesting();
  observer.didPop(&chart, &library);
  EXPECT_EQ(navigator.pendingTransitions.size(), 1u);

  // A return pending from a performance route is forgotten.
  observer.registerPerformance(&chart);
  observer.didPop(&chart, &other);
  resetProcessStateForTesting();
  // The library is registered again because the reset dropped it; without that, the count would
  // stay at 1 even if the return were still pending.
  observer.registerDestination(&library);
  observer.didPop(&other, &library);
  EXPECT_EQ(navigator.pendingTransitions.size(), 1u);
  // The shared observer outlives this local navigator, so it must let go of it before the test
  // returns.
  observer.attach(nullptr);
}
