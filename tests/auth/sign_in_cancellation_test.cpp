/*
 * Runs an awaited operation against a cancellation and a time limit, then checks the phase and
 * browser address that the cancellation object holds. The awaiting tests wrap awaitCancelable in a
 * collector coroutine, then cancel, advance the fake clock or finish the operation by hand, and
 * pump events until the shared outcome reads finished. The order of those steps decides which
 * ending wins, so it must not be rearranged. The last test uses the cancellation alone and counts
 * its signals.
 */
#include "auth/sign_in_cancellation.h"
#include "auth/await_cancelable.h"

#include "fakes/fake_timers.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::FakeTimers;

// An operation that ends when the test says so.
struct Pending {
  QPromise<int> promise;
  // Started at once, so the future taken in task() is a running one that stays unfinished until
  // succeed() is called.
  Pending() { promise.start(); }
  QCoro::Task<int> task() {
    QFuture<int> future = promise.future();
    int value = co_await future;
    co_return value;
  }
  void succeed(int value) {
    promise.addResult(value);
    promise.finish();
  }
};

struct Outcome {
  bool finished = false;
  std::optional<int> value;
  std::exception_ptr error;
};

// The value or the error is stored before finished is set, so a test that sees finished can read
// both. The catch-all turns a failure into data instead of leaving it in the returned task, and
// the shared pointer keeps the outcome alive as long as the coroutine.
QCoro::Task<> collect(QCoro::Task<int> task, std::shared_ptr<Outcome> out) {
  try {
    out->value = co_await std::move(task);
  } catch (...) {
    out->error = std::current_exception();
  }
  out->finished = true;
}

// Gives true for a time-out, false for a cancel, and nullopt when there was no error or one of
// another type. Rethrowing is how the typed exception inside an exception_ptr is reached.
std::optional<bool> timedOutFlag(const Outcome& out) {
  try {
    if (out.error) std::rethrow_exception(out.error);
  } catch (const SignInCancelledException& e) {
    return e.timedOut();
  } catch (...) {
  }
  return std::nullopt;
}

TEST(AwaitCancelableTest, APreCancelledAttemptFailsAsCancelledThoughTheOperationSucceedsLater) {
  FakeTimers timers;
  SignInCancellation cancellation;
  cancellation.cancel();
  Pending operation;
  auto out = std::make_shared<Outcome>();
  auto watching = collect(awaitCancelable(operation.task(), &cancellation, 30s, timers), out);
  test::pumpUntil([&] { return out->finished; });
  // The outcome is already in when the operation succeeds, so the failure came from the earlier
  // cancel alone and this late 7 must not replace it.
  operation.succeed(7);
  test::drainEvents();
  EXPECT_EQ(timedOutFlag(*out), false);
  EXPECT_EQ(out->value, std::nullopt);
  // The 30 s limit must not stay armed after the wait has ended.
  EXPECT_EQ(timers.pending(), 0);
}

TEST(AwaitCancelableTest, TheLimitFailsAsTimedOutAndALateCompletionChangesNothing) {
  FakeTimers timers;
  SignInCancellation cancellation;
  Pending operation;
  auto out = std::make_shared<Outcome>();
  auto watching = collect(awaitCancelable(operation.task(), &cancellation, 30s, timers), out);
  // 29,999 ms is one short of the 30 s limit, so the wait must still be open; the next 1 ms lands
  // exactly on it.
  timers.advance(29'999ms);
  test::drainEvents();
  EXPECT_FALSE(out->finished);
  timers.advance(1ms);
  test::pumpUntil([&] { return out->finished; });
  operation.succeed(7);
  cancellation.cancel();
  test::drainEvents();
  EXPECT_EQ(timedOutFlag(*out), true);
}

TEST(AwaitCancelableTest, ACancelDuringTheWaitFailsAsCancelledAndOtherErrorsPassUnchanged) {
  FakeTimers timers;
  {
    SignInCancellation cancellation;
    Pending operation;
    auto out = std::make_shared<Outcome>();
    auto watching = collect(awaitCancelable(operation.task(), &cancellation, 30s, timers), out);
    cancellation.cancel();
    test::pumpUntil([&] { return out->finished; });
    EXPECT_EQ(timedOutFlag(*out), false);
    operation.succeed(1);
    test::drainEvents();
  }
  auto failing = []() -> QCoro::Task<int> {
    throw ArgumentError(QStringLiteral("bad credential"));
    // Never reached, but it makes the lambda a coroutine. Without it the throw would leave the
    // call itself instead of being kept in the task for awaitCancelable to meet.
    co_return 0;
  };
  auto out = std::make_shared<Outcome>();
  auto watching = collect(awaitCancelable(failing(), nullptr, 30s, timers), out);
  test::pumpUntil([&] { return out->finished; });
  EXPECT_TRUE(holds<ArgumentError>(out->error));
  EXPECT_EQ(describeException(out->error), u"bad credential");

  Pending succeeding;
  auto done = std::make_shared<Outcome>();
  auto waiting = collect(awaitCancelable(succeeding.task(), nullptr, 30s, timers), done);
  succeeding.succeed(42);
  test::pumpUntil([&] { return done->finished; });
  EXPECT_EQ(done->value, 42);
  EXPECT_EQ(timers.pending(), 0);
}

TEST(SignInCancellationTest, TheBrowserAddressIsKeptOnlyWhileWaitingInTheBrowserAndNotCancelled) {
  SignInCancellation cancellation;
  int urls = 0, phases = 0, cancels = 0;
  QObject::connect(&cancellation, &SignInCancellation::browserUrlChanged, [&] { ++urls; });
  QObject::connect(&cancellation, &SignInCancellation::phaseChanged, [&] { ++phases; });
  QObject::connect(&cancellation, &SignInCancellation::cancelled, [&] { ++cancels; });
  EXPECT_EQ(cancellation.phase(), SignInPhase::browserWait);

  cancellation.setBrowserUrl(QStringLiteral("https://accounts.example/o"));
  cancellation.setBrowserUrl(QStringLiteral("https://accounts.example/o"));
  EXPECT_EQ(urls, 1);
  cancellation.enterBrowserWait();
  EXPECT_EQ(phases, 0);

  cancellation.enterExchanging();
  EXPECT_EQ(cancellation.browserUrl(), std::nullopt);
  EXPECT_EQ(cancellation.phase(), SignInPhase::exchanging);
  cancellation.setBrowserUrl(QStringLiteral("https://accounts.example/late"));
  EXPECT_EQ(cancellation.browserUrl(), std::nullopt);
  // One signal for the first address and one for its clearing on leaving the browser wait; the
  // late address is dropped without a signal.
  EXPECT_EQ(urls, 2);
  EXPECT_EQ(phases, 1);

  cancellation.enterBrowserWait();
  cancellation.setBrowserUrl(QStringLiteral("https://accounts.example/again"));
  cancellation.cancel();
  cancellation.cancel();
  EXPECT_EQ(cancellation.browserUrl(), std::nullopt);
  EXPECT_TRUE(cancellation.isCancelled());
  EXPECT_EQ(cancels, 1);
  cancellation.setBrowserUrl(QStringLiteral("https://accounts.example/after-cancel"));
  EXPECT_EQ(cancellation.browserUrl(), std::nullopt);
  cancellation.enterSubmitting();  // phases still move after a cancel
  EXPECT_EQ(cancellation.phase(), SignInPhase::submitting);

  SignInCancellation reauth(SignInPhase::resolving);
  EXPECT_EQ(reauth.phase(), SignInPhase::resolving);
}

}  // namespace
}  // namespace qv
