/*
 * Checks that errors caused by closing the database are dropped once the process is exiting, and
 * that other errors, and the same ones before exit, go through. The wrappers for streams and tasks
 * and the watch-error reporter are driven with made-up errors, bare or inside RemoteDatabaseError,
 * and their stderr lines are compared. The exit flag is shared by the whole process:
 * setExitInFlight() raises it, and loops that check both states lower it again before each round.
 */
#include "db/exit_guard.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "db/database_messages.h"
#include "db/sqlite_errors.h"
#include "db_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

struct Outcome {
  QList<int> values;
  QStringList errors;
  // A count rather than a flag, so that a second end of the stream would show.
  int done = 0;
};

// Sends 1, then `error`, then 2 through the wrapper of the watch "test
// watch" and records what passed.
Outcome throughTheWrapper(std::exception_ptr error) {
  StreamController<int> source;
  Outcome out;
  auto sub = abandonWatchOnExit(u"test watch"_s, source.stream())
                 .listen([&](const int& v) { out.values << v; },
                         [&](std::exception_ptr e) { out.errors << describeException(e); }, [&] { ++out.done; });
  source.add(1);
  source.addError(error);
  // This value tells the two outcomes apart: it arrives if the error merely passed and is lost if
  // the error ended the stream.
  source.add(2);
  return out;
}

// With times 0 the error comes back bare; with 2 it sits inside two RemoteDatabaseError layers.
std::exception_ptr wrapped(std::exception_ptr error, int times) {
  for (int i = 0; i < times; ++i) error = std::make_exception_ptr(RemoteDatabaseError(error));
  return error;
}

QStringList capturedLines() {
  return QString::fromStdString(testing::internal::GetCapturedStderr()).split(u'\n', Qt::SkipEmptyParts);
}

QCoro::Task<> failWith(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Never reached, but it makes this a coroutine: the exception is kept in the task and thrown
  // where it is awaited, not at the call.
  co_return;
}

std::exception_ptr state(const QString& message) { return std::make_exception_ptr(StateError(message)); }

std::exception_ptr closedDatabase(const QString& message) {
  return std::make_exception_ptr(DatabaseClosedError(message));
}

class AbandonWatchOnExit : public ::testing::Test {
 protected:
};

using ExitGuards = AbandonWatchOnExit;

}  // namespace

TEST_F(AbandonWatchOnExit, AClosedDatabaseEndsTheStreamQuietlyOnceExitBegan) {
  const std::exception_ptr closedErrors[] = {
      std::make_exception_ptr(NoElementError()),
      closedDatabase(reopenAfterCloseMessage()),
      closedDatabase(reopenDuringExitMessage()),
      std::make_exception_ptr(WorkerChannelClosedError()),
  };
  for (const auto& bare : closedErrors) {
    for (const auto& error : {bare, std::make_exception_ptr(RemoteDatabaseError(bare))}) {
      SCOPED_TRACE(describeException(error).toStdString());
      // The round before left the flag raised, which would swallow the error that must pass here.
      resetExitInFlightForTesting();
      const Outcome before = throughTheWrapper(error);
      EXPECT_EQ(before.errors.size(), 1);
      EXPECT_EQ(before.values, (QList<int>{1, 2}));

      setExitInFlight();
      testing::internal::CaptureStderr();
      const Outcome after = throughTheWrapper(error);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "exit: test watch abandoned\n");
      EXPECT_TRUE(after.errors.isEmpty());
      EXPECT_EQ(after.done, 1);
      EXPECT_EQ(after.values, QList<int>{1});
    }
  }
}

TEST_F(AbandonWatchOnExit, OtherErrorsPassThroughAfterExitBegan) {
  setExitInFlight();
  // Several of these carry the text of a closing error in another type, so a match on text would
  // wrongly drop them.
  const std::exception_ptr others[] = {
      std::make_exception_ptr(SqliteError(5, QStringLiteral("database is locked"), QStringLiteral("SELECT 1"))),
      state(u"boom"_s),
      state(u"No element"_s),
      state(reopenAfterCloseMessage()),
      std::make_exception_ptr(ArgumentError(QStringLiteral("No element"))),
  };
  for (const auto& error : others) {
    const Outcome out = throughTheWrapper(error);
    EXPECT_EQ(out.errors, QStringList{describeException(error)});
    EXPECT_EQ(out.done, 0);
    EXPECT_EQ(out.values, (QList<int>{1, 2}));
  }
}

TEST_F(AbandonWatchOnExit, AWatchListenedToAfterCloseEndsQuietly) {
  TempDir dir;
  auto db = openTestDatabase(dir.file(QStringLiteral("test.sqlite")));
  // Closed before the watch is even created, so the error comes from a real Database, not from a
  // test stream.
  runTask(db->close());
  setExitInFlight();
  Outcome out;
  testing::internal::CaptureStderr();
  auto sub =
      abandonWatchOnExit(u"membership watch"_s, db->watch(QStringLiteral("SELECT n FROM t"), {}, {QStringLiteral("t")}))
          .listen([&](const QList<ResultRow>&) { out.values << 0; },
                  [&](std::exception_ptr e) { out.errors << describeException(e); }, [&] { ++out.done; });
  // Also stops on an error, so a wrong result fails the checks below instead of waiting on for the
  // end.
  pumpUntil([&] { return out.done == 1 || !out.errors.isEmpty(); });
  EXPECT_NE(testing::internal::GetCapturedStderr().find("exit: membership watch abandoned"), std::string::npos);
  EXPECT_TRUE(out.errors.isEmpty());
  EXPECT_EQ(out.done, 1);
  EXPECT_TRUE(out.values.isEmpty());
}

TEST_F(ExitGuards, ClosedDatabaseErrorsCountBareAndWrappedButOnlyOnceExitBegan) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    // What isDatabaseClosedError says of the bare error; the next field is what
    // isClosedByExitError says at each depth tested. They differ for the closed worker channel.
    bool databaseClosed;
    bool closedByExit;
  } cases[] = {
      {"no element", std::make_exception_ptr(NoElementError()), true, true},
      {"re-open after close", closedDatabase(reopenAfterCloseMessage()), true, true},
      {"re-open during exit", closedDatabase(reopenDuringExitMessage()), true, true},
      {"worker channel closed", std::make_exception_ptr(WorkerChannelClosedError()), false, true},
      // The same texts without the types: recognised by type only.
      {"no element text", state(u"No element"_s), false, false},
      {"re-open text", state(reopenAfterCloseMessage()), false, false},
      {"channel text", state(channelClosedMessage()), false, false},
      {"channel text, not ours", std::make_exception_ptr(std::runtime_error(channelClosedMessage().toStdString())),
       false, false},
      {"not a state error", std::make_exception_ptr(FormatError(u"No element"_s)), false, false},
      {"busy", std::make_exception_ptr(SqliteError(5, u"database is locked"_s, u"SELECT 1"_s)), false, false},
  };
  for (const auto& c : cases) {
    for (int layers : {0, 1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", wrapped " + std::to_string(layers));
      const std::exception_ptr error = wrapped(c.error, layers);
      resetExitInFlightForTesting();
      // This check does not look inside RemoteDatabaseError: for "no element" it is true with 0
      // layers and false with 1 or 2.
      EXPECT_EQ(isDatabaseClosedError(error), c.databaseClosed && layers == 0);
      EXPECT_EQ(isClosedByExitError(error), c.closedByExit);
      EXPECT_FALSE(isAbandonedByExit(error));
      setExitInFlight();
      // Same error, flag now raised: the answer turns to true only for closing errors.
      EXPECT_EQ(isAbandonedByExit(error), c.closedByExit);
    }
  }
}

TEST_F(ExitGuards, AbandonOnExitSwallowsOnlyTheClosedDatabaseOnceExitBegan) {
  const auto closed = closedDatabase(reopenAfterCloseMessage());
  const auto other = std::make_exception_ptr(StateError(u"constraint failed"_s));
  auto run = [](std::exception_ptr error) {
    return abandonOnExit(u"tour done write"_s, [error] { return failWith(error); });
  };

  // Needs DatabaseClosedError to be catchable as StateError.
  EXPECT_THROW(runTask(run(closed)), StateError);  // before exit: the error goes on

  setExitInFlight();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(runTask(run(wrapped(closed, 2))));
  EXPECT_EQ(capturedLines(), QStringList({u"exit: tour done write abandoned"_s}));
  EXPECT_THROW(runTask(run(other)), StateError);
  // A task that succeeds passes as well. The coroutine lambda captures nothing, so its temporary
  // closure may go while the task lives on.
  EXPECT_NO_THROW(runTask(abandonOnExit(u"x"_s, [] { return []() -> QCoro::Task<> { co_return; }(); })));
}

TEST_F(ExitGuards, WatchErrorsAbandonedByExitBecomeOneExitLine) {
  const auto closed = std::make_exception_ptr(NoElementError());
  testing::internal::CaptureStderr();
  reportWatchStreamError(closed);
  EXPECT_EQ(capturedLines(), QStringList({u"Unhandled stream error: No element"_s}));
  setExitInFlight();
  // Reading the captured text ended the capture, so a new one starts.
  testing::internal::CaptureStderr();
  reportWatchStreamError(closed);
  EXPECT_EQ(capturedLines(), QStringList({u"exit: watched query abandoned"_s}));
}
