/*
 * Checks mapOnWorker, which maps stream values on a worker thread and delivers the results on the
 * listener's thread. A semaphore holds the mapping back, so that a test decides what arrives
 * upstream while a mapping runs. Results then need the event loop, which the tests turn with
 * pumpUntil before they look at the recorded events.
 */
#include "core/stream_on_worker.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QSemaphore>
#include <QThread>
#include <atomic>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Maps on a worker only after `gate` is released once per value, so that a
// test can line values up behind a mapping.
struct GatedDouble {
  // Shared pointers, because function() copies them into its lambda, which then needs nothing of
  // this struct while it runs on the worker.
  std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
  std::shared_ptr<std::atomic<bool>> onCaller = std::make_shared<std::atomic<bool>>(false);
  // Taken at construction, so the struct has to be created on the thread that listens.
  QThread* caller = QThread::currentThread();

  auto function() const {
    return [gate = gate, onCaller = onCaller, caller = caller](const int& value) {
      if (QThread::currentThread() == caller) *onCaller = true;
      // Blocks the worker until a permit comes; a negative value uses up its permit as well before
      // it throws.
      gate->acquire();
      if (value < 0) throw StateError(u"negative"_s);
      return value * 2;
    };
  }
};

struct Events {
  QList<int> values;
  QStringList errors;
  int done = 0;
  // The callbacks hold `this`, so the Events object must outlive the subscription; the tests
  // declare it first.
  Observer<int> observer() {
    return {[this](const int& v) { values << v; }, [this](std::exception_ptr e) { errors << describeException(e); },
            [this] { ++done; }};
  }
};

TEST(StreamOnWorker, MapsOffTheCallerInOrderAndMapsOnlyTheNewestWaitingValue) {
  StreamController<int> upstream;
  GatedDouble mapping;
  Events events;
  Subscription listening = mapOnWorker(upstream.stream(), mapping.function()).listen(events.observer());
  upstream.add(1);
  // 2 and 3 come while 1 is mapped: 2 is moot once 3 is there.
  upstream.add(2);
  upstream.add(3);
  upstream.addError(std::make_exception_ptr(StateError(u"upstream"_s)));
  upstream.close();
  EXPECT_TRUE(events.values.isEmpty()) << "nothing arrives inside add()";
  // Two permits for three values: were 2 mapped as well, 3 would find no permit and `done` would
  // not come.
  mapping.gate->release(2);
  test::pumpUntil([&] { return events.done == 1; });
  EXPECT_EQ(events.values, (QList<int>{2, 6}));
  EXPECT_EQ(events.errors, QStringList{u"upstream"_s}) << "after the values before it";
  EXPECT_EQ(events.done, 1);
  EXPECT_FALSE(*mapping.onCaller);
  EXPECT_EQ(mapping.gate->available(), 0) << "2 was never mapped";
}

TEST(StreamOnWorker, AFailedMappingIsAnErrorAndTheNextValueStillMaps) {
  StreamController<int> upstream;
  GatedDouble mapping;
  Events events;
  Subscription listening = mapOnWorker(upstream.stream(), mapping.function()).listen(events.observer());
  mapping.gate->release(2);
  upstream.add(-1);
  // Waiting for the error first makes 4 a value that arrives after the failure.
  test::pumpUntil([&] { return !events.errors.isEmpty(); });
  upstream.add(4);
  test::pumpUntil([&] { return !events.values.isEmpty(); });
  EXPECT_EQ(events.errors, QStringList{u"negative"_s});
  EXPECT_EQ(events.values, QList<int>{8});
}

TEST(StreamOnWorker, NothingArrivesAfterTheListenerCancelled) {
  StreamController<int> upstream;
  GatedDouble mapping;
  Events events;
  Subscription listening = mapOnWorker(upstream.stream(), mapping.function()).listen(events.observer());
  upstream.add(1);
  listening.cancel();
  EXPECT_FALSE(upstream.hasListener());
  // Without this permit the worker would stay blocked and waitForDone() would not return.
  mapping.gate->release();
  // The mapping ends on the worker; its result is dropped on the caller.
  QThreadPool::globalInstance()->waitForDone();
  // Gives a result that was posted to this thread its chance to arrive wrongly.
  test::drainEvents();
  EXPECT_TRUE(events.values.isEmpty());
  EXPECT_EQ(events.done, 0);
}

}  // namespace
