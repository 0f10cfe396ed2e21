// The harness itself: tasks run to completion or time out, children are
// started and stopped by their process id.
#include "core/errors.h"
#include "support/child_process.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QFile>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QCoro::Task<int> answerLater() {
  co_await QCoro::sleepFor(5ms);
  co_return 42;
}
QCoro::Task<int> failLater() {
  co_await QCoro::sleepFor(5ms);
  throw FormatError(u"bad"_s);
}
QCoro::Task<> slow() { co_await QCoro::sleepFor(300ms); }
}  // namespace

TEST(Harness, RunTaskReturnsRethrowsAndTimesOut) {
  EXPECT_EQ(test::runTask(answerLater()), 42);
  EXPECT_THROW(test::runTask(failLater()), FormatError);
  EXPECT_THROW(test::runTask(slow(), 30ms), test::TimedOut);
  test::pumpFor(400ms);  // let the abandoned task end before the test does
}

TEST(Harness, TempDirIsFreshAndRemoved) {
  QString kept;
  {
    test::TempDir dir;
    kept = dir.path();
    const QString p = dir.write(u"a/b.txt"_s, "hi");
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "hi");
  }
  EXPECT_FALSE(QFile::exists(kept));
}

TEST(Harness, ChildProcessStartsAndStopsByPid) {
  test::ChildProcess sleeper(u"sh"_s, {u"-c"_s, u"echo ready >&2; sleep 30 & wait"_s});
  sleeper.start();
  EXPECT_GT(sleeper.pid(), 0);
  sleeper.waitForOutput(u"ready"_s);
  EXPECT_TRUE(sleeper.isRunning());
  const int code = sleeper.stop(2s);
  EXPECT_FALSE(sleeper.isRunning());
  EXPECT_NE(code, 0);

  test::ChildProcess quick(u"sh"_s, {u"-c"_s, u"echo out; exit 3"_s});
  quick.start();
  EXPECT_EQ(quick.waitForExit(), 3);
  EXPECT_EQ(quick.standardOutput(), u"out\n"_s);

  test::ChildProcess missing(u"/nonexistent/program"_s, {});
  bool failed = false;
  try {
    missing.start();
    failed = missing.waitForExit() != 0;
  } catch (const std::runtime_error&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
}
