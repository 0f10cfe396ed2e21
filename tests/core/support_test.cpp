// The harness itself: tasks run to completion or time out, queued work is
// drained, children are started and stopped by their process id.
#include "core/errors.h"
#include "support/child_process.h"
#include "support/qt_printers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <QFile>
#include <QPointer>
#include <QTimer>

using namespace qv;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Suspends before it returns, so runTask has to turn the event loop to get the result.
QCoro::Task<int> answerLater() {
  co_await QCoro::sleepFor(5ms);
  co_return 42;
}
// Throws after the suspension, so the error reaches runTask through the task and not through the
// call.
QCoro::Task<int> failLater() {
  co_await QCoro::sleepFor(5ms);
  throw FormatError(u"bad"_s);
}
QCoro::Task<> slow() { co_await QCoro::sleepFor(300ms); }
}  // namespace

TEST(Harness, RunTaskReturnsRethrowsAndTimesOut) {
  EXPECT_EQ(test::runTask(answerLater()), 42);
  EXPECT_THROW(test::runTask(failLater()), FormatError);
  // The limit of 30 ms runs out long before the 300 ms of slow().
  EXPECT_THROW(test::runTask(slow(), 30ms), test::TimedOut);
  test::pumpFor(400ms);  // let the abandoned task end before the test does
}

TEST(Harness, DrainEventsRunsWhatQueuedWorkQueuesInTurnDeferredDeletesIncluded) {
  QStringList ran;
  // A QPointer turns null when its object is deleted, which is how the test sees that a deferred
  // delete has run.
  QPointer<QObject> doomed = new QObject;
  QPointer<QObject> deletedHere = new QObject;
  deletedHere->deleteLater();
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        ran << u"posted"_s;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
              ran << u"posted by it"_s;
              QTimer::singleShot(0, qApp, [&] {
                ran << u"zero timer"_s;
                doomed->deleteLater();
              });
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
  // Neither timer may hold drainEvents up: one is due in ten minutes, the other comes back every
  // 20 ms.
  QTimer notYetDue;
  notYetDue.start(10min);
  QTimer ticking;
  ticking.start(20ms);

  test::drainEvents();
  EXPECT_EQ(ran, (QStringList{u"posted"_s, u"posted by it"_s, u"zero timer"_s}));
  EXPECT_TRUE(doomed.isNull());
  EXPECT_TRUE(deletedHere.isNull());
}

TEST(Harness, DrainEventsFailsWhenTheWorkNeverStopsQueuing) {
  bool stop = false;
  // Captures itself by reference, so it must outlive every call it has posted.
  std::function<void()> again = [&] {
    if (!stop) QMetaObject::invokeMethod(qApp, again, Qt::QueuedConnection);
  };
  again();
  EXPECT_THROW(test::drainEvents(50ms), test::TimedOut);
  // Lets the last posted call run without posting another, while the variables it refers to still
  // exist.
  stop = true;
  test::drainEvents();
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
  // Writes "ready" to standard error, so waitForOutput has to watch that channel too.
  test::ChildProcess sleeper(u"sh"_s, {u"-c"_s, u"echo ready >&2; sleep 30 & wait"_s});
  sleeper.start();
  EXPECT_GT(sleeper.pid(), 0);
  sleeper.waitForOutput(u"ready"_s);
  EXPECT_TRUE(sleeper.isRunning());
  const int code = sleeper.stop(2s);
  EXPECT_FALSE(sleeper.isRunning());
  // The shell would have waited for its 30 second sleep; a non-zero code shows that it was ended
  // early.
  EXPECT_NE(code, 0);

  test::ChildProcess quick(u"sh"_s, {u"-c"_s, u"echo out; exit 3"_s});
  quick.start();
  EXPECT_EQ(quick.waitForExit(), 3);
  EXPECT_EQ(quick.standardOutput(), u"out\n"_s);

  test::ChildProcess missing(u"/nonexistent/program"_s, {});
  // A program that does not exist may fail in start() or through its exit code; either counts.
  bool failed = false;
  try {
    missing.start();
    failed = missing.waitForExit() != 0;
  } catch (const std::runtime_error&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
}
