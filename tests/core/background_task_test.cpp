/*
 * Checks work that is started and awaited by nobody: its failure must still reach standard error,
 * and work tied to an owner must cope with that owner being deleted meanwhile. Each test starts a
 * delayed coroutine, then pumps the event loop until a flag set by that coroutine turns true.
 */
#include "core/background_task.h"
#include "core/errors.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QTimer>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// The flag is set just before the throw, so seeing it does not yet mean the failure was logged;
// tests that read the log drain the loop first.
QCoro::Task<> failAfter(std::chrono::milliseconds delay, bool* reached) {
  co_await QCoro::sleepFor(delay);
  *reached = true;
  throw StateError(u"disk full"_s);
}

QCoro::Task<> touchOwnerLater(QObject* owner, bool* touched, bool* stopped) {
  // Made before the first suspension, while the owner is alive, and tested after it before `owner`
  // is used again.
  StillThere guard(owner);
  co_await QCoro::sleepFor(10ms);
  if (!guard) {
    *stopped = true;
    co_return;
  }
  owner->setObjectName(u"touched"_s);
  *touched = true;
}
}  // namespace

TEST(BackgroundTask, FailureIsLoggedNotLost) {
  bool reached = false;
  testing::internal::CaptureStderr();
  runDetached(u"Saving the song"_s, failAfter(5ms, &reached));
  test::pumpUntil([&] { return reached; });
  test::drainEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Saving the song failed: disk full\n");
}

TEST(BackgroundTask, WorkOfAGoneOwnerIsAbandoned) {
  bool reached = false;
  auto* owner = new QObject;
  testing::internal::CaptureStderr();
  runDetached(owner, u"Refreshing"_s, failAfter(10ms, &reached));
  // The owner goes while the task still sleeps. The task runs to its end all the same, but its
  // error is replaced by the abandoned line.
  delete owner;
  test::pumpUntil([&] { return reached; });
  test::drainEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Refreshing abandoned: its owner is gone\n");

  bool touched = false, stopped = false;
  auto* view = new QObject;
  runDetached(view, u"Touch"_s, touchOwnerLater(view, &touched, &stopped));
  delete view;
  test::pumpUntil([&] { return stopped; });
  EXPECT_FALSE(touched);
}

TEST(BackgroundTask, LoopKeepsTurningWhileWorkWaits) {
  bool reached = false, ticked = false;
  // Due long before the 30 ms of work end, so it can fire only if the loop turns in between.
  QTimer::singleShot(1ms, [&] { ticked = true; });
  testing::internal::CaptureStderr();
  runDetached(u"Slow"_s, failAfter(30ms, &reached));
  const int turns = test::pumpUntil([&] { return reached; });
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ticked);
  EXPECT_GT(turns, 1);
}
