/*
 * Checks the replaceable handlers for view errors and uncaught errors: setting one hands back its
 * predecessor, a handler that throws is logged and contained, and failures of detached work pass
 * through the uncaught handler before they may be logged. The handlers outlast a single test, so a
 * fixture clears them after each.
 */
#include "core/error_hooks.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

QCoro::Task<> failing() {
  throw StateError(QStringLiteral("disk full"));
  co_return;
}

// Puts the handlers back as they were.
class ErrorHooksTest : public ::testing::Test {
 protected:
  // Some handlers capture a test's locals by reference and must not stay installed once those are
  // gone.
  void TearDown() override {
    setViewErrorHandler({});
    setUncaughtErrorHandler({});
  }
};

TEST_F(ErrorHooksTest, HandlersAreReplacedAndHandBackThePreviousOne) {
  int first = 0;
  EXPECT_FALSE(setViewErrorHandler([&](const ViewErrorDetails&) { ++first; }));
  const ViewErrorHandler previous = setViewErrorHandler([](const ViewErrorDetails&) {});
  ASSERT_TRUE(previous);
  // Calling the returned handler raises `first`, which proves it is the replaced one and still
  // usable.
  previous({});
  EXPECT_EQ(first, 1);
}

TEST_F(ErrorHooksTest, AThrowingHandlerIsLoggedAndNeverEscapes) {
  setViewErrorHandler([](const ViewErrorDetails&) { throw StateError(QStringLiteral("view hook broke")); });
  setUncaughtErrorHandler(
      [](std::exception_ptr, const QString&) -> bool { throw StateError(QStringLiteral("uncaught hook broke")); });
  testing::internal::CaptureStderr();
  reportViewError({.error = std::make_exception_ptr(StateError(QStringLiteral("x"))), .stack = {}, .library = {}});
  // A handler that throws counts as not having handled the error, hence false.
  EXPECT_FALSE(reportUncaughtError(std::make_exception_ptr(StateError(QStringLiteral("y"))), QString()));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("view hook broke"), std::string::npos) << log;
  EXPECT_NE(log.find("uncaught hook broke"), std::string::npos) << log;
}

TEST_F(ErrorHooksTest, RunDetachedHandsFailuresToTheUncaughtHandlerAndLogsOnlyUnhandledOnes) {
  QStringList seen;
  bool handled = true;
  setUncaughtErrorHandler([&](std::exception_ptr error, const QString& stack) {
    seen.append(describeException(error) + u'|' + stack);
    return handled;
  });
  testing::internal::CaptureStderr();
  runDetached(QStringLiteral("Saving"), failing());
  // The first failure must reach the handler before this changes. failing() never suspends, so
  // that happens within runDetached, and only "Loading" is logged.
  handled = false;
  runDetached(QStringLiteral("Loading"), failing());
  test::drainEvents();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Loading failed: disk full\n");
  ASSERT_EQ(seen.size(), 2);
  // The match stops at the colon, leaving the line in the file open. {anonymous} is GCC's
  // spelling.
  EXPECT_TRUE(seen[0].startsWith(u"disk full|at qv::{anonymous}::failing (tests/core/error_hooks_test.cpp:"))
      << seen[0].toStdString();
}

}  // namespace
}  // namespace qv
