/*
 * Checks how errors caused by the exit closing the database are told apart from real failures.
 * Made-up errors go through the two classifiers bare and wrapped, then through abandonOnExit and
 * reportWatchStreamError, with the exit flag unset and then set. The flag is shared by the whole
 * process, so the fixture clears it after each test.
 */
#include "main/exit/exit_guards.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "db/sqlite_errors.h"
#include "main_test_support.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

std::exception_ptr wrapped(std::exception_ptr error, int times) {
  // Each pass nests the last error in a new RemoteDatabaseError: 2 gives two layers, 0 hands the
  // error back bare.
  for (int i = 0; i < times; ++i) error = std::make_exception_ptr(RemoteDatabaseError(error));
  return error;
}

QCoro::Task<> failWith(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Never reached, but it makes this a coroutine, so the error is kept in the task and surfaces
  // where the task is awaited.
  co_return;
}

class ExitGuards : public ::testing::Test {
 protected:
  void TearDown() override { resetExitInFlightForTesting(); }
};

}  // namespace

TEST_F(ExitGuards, ClosedDatabaseErrorsCountBareAndWrappedButOnlyOnceExitBegan) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    // Text and type both count: "No elements" is one letter off and "No element" as a FormatError
    // is the wrong type, so both expect false.
    bool closedByExit;
  } cases[] = {
      {"no element", std::make_exception_ptr(StateError(u"No element"_s)), true},
      {"re-open during exit",
       std::make_exception_ptr(StateError(u"Can't re-open a database after closing it (exit in flight)."_s)), true},
      {"runner closed",
       std::make_exception_ptr(StateError(u"This database or transaction runner has already been closed"_s)), true},
      {"connection closed", std::make_exception_ptr(StateError(u"x but the connection was closed!"_s)), true},
      {"channel closed", std::make_exception_ptr(std::runtime_error("Channel was closed before receiving a response")),
       true},
      {"another state error", std::make_exception_ptr(StateError(u"No elements"_s)), false},
      {"not a state error", std::make_exception_ptr(FormatError(u"No element"_s)), false},
      {"busy", std::make_exception_ptr(SqliteError(5, u"database is locked"_s, u"SELECT 1"_s)), false},
  };
  for (const auto& c : cases) {
    for (int layers : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", wrapped " + std::to_string(layers));
      const std::exception_ptr error = wrapped(c.error, layers);
      // The pass before left the flag set, which would break the check below that nothing counts
      // as abandoned yet.
      resetExitInFlightForTesting();
      EXPECT_EQ(isClosedByExitError(error), c.closedByExit);
      EXPECT_FALSE(isAbandonedByExit(error));
      setExitInFlight();
      EXPECT_EQ(isAbandonedByExit(error), c.closedByExit);
    }
  }
}

TEST_F(ExitGuards, AbandonOnExitSwallowsOnlyTheClosedDatabaseOnceExitBegan) {
  const auto closed =
      std::make_exception_ptr(StateError(u"This database or transaction runner has already been closed"_s));
  const auto other = std::make_exception_ptr(StateError(u"constraint failed"_s));
  auto run = [](std::exception_ptr error) {
    return abandonOnExit(u"tour done write"_s, [error] { return failWith(error); });
  };

  EXPECT_THROW(runTask(run(closed)), StateError);  // before exit: the error goes on

  setExitInFlight();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(runTask(run(wrapped(closed, 2))));
  EXPECT_EQ(exitLines(testing::internal::GetCapturedStderr()), QStringList({u"exit: tour done write abandoned"_s}));
  // The exit is in flight, but this error does not come from a closed database, so it still goes
  // on.
  EXPECT_THROW(runTask(run(other)), StateError);
  // A task that ends normally passes through during the exit without an error.
  EXPECT_NO_THROW(runTask(abandonOnExit(u"x"_s, [] { return []() -> QCoro::Task<> { co_return; }(); })));
}

TEST_F(ExitGuards, WatchErrorsAbandonedByExitBecomeOneExitLine) {
  const auto closed = std::make_exception_ptr(StateError(u"No element"_s));
  testing::internal::CaptureStderr();
  reportWatchStreamError(closed);
  EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), QStringList({u"Unhandled stream error: No element"_s}));
  setExitInFlight();
  testing::internal::CaptureStderr();
  reportWatchStreamError(closed);
  EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), QStringList({u"exit: watched query abandoned"_s}));
}
