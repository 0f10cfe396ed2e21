/*
 * Fixes the rules of streams: who gets which event, when a source starts and is torn down, and
 * what happens when a listener cancels or an owner dies in the middle of a delivery. A controller
 * or a hand-written source sends events, a Recorder collects them, and the tests compare what
 * arrived. Sync streams deliver inside add(), so their results can be checked at once; queued ones
 * need the event loop to turn first. A Subscription is the listener's hold on the stream:
 * cancelling or destroying it ends the delivery.
 */
#include "core/stream.h"
#include "core/first_value.h"
#include "core/listen_while_alive.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {
// Records every event a listener got.
template <class T>
struct Recorder {
  QList<T> values;
  QStringList errors;
  int done = 0;
  // The callbacks hold `this`, so a recorder must stay in place for as long as its subscription
  // lives.
  Observer<T> observer() {
    return {[this](const T& v) { values.push_back(v); },
            [this](std::exception_ptr e) { errors << describeException(e); }, [this] { ++done; }};
  }
};
}  // namespace

TEST(Stream, BroadcastReachesEveryCurrentListenerOnly) {
  StreamController<int> c;
  Recorder<int> first, second;
  auto s1 = c.stream().listen(first.observer());
  c.add(1);
  // Listens after 1 was sent and must not get it later: a broadcast stream replays nothing.
  auto s2 = c.stream().listen(second.observer());
  c.add(2);
  c.addError(std::make_exception_ptr(StateError(u"boom"_s)));
  c.close();
  c.add(3);  // ignored after close
  EXPECT_EQ(first.values, (QList<int>{1, 2}));
  EXPECT_EQ(second.values, (QList<int>{2}));
  EXPECT_EQ(first.errors, QStringList{u"boom"_s});
  EXPECT_EQ(first.done, 1);
  EXPECT_EQ(second.done, 1);
  EXPECT_FALSE(c.hasListener());

  Recorder<int> late;
  auto s3 = c.stream().listen(late.observer());
  EXPECT_EQ(late.done, 1);  // a closed broadcast stream is done at once
}

TEST(Stream, ColdSourceRunsPerListenAndTearsDownOnCancel) {
  int started = 0, stopped = 0;
  Stream<QString> cold([&](Sink<QString> sink) {
    ++started;
    // The row carries the number of the run, which shows below that each listener had a run of its
    // own.
    sink.add(u"row-"_s + QString::number(started));
    return std::function<void()>([&] { ++stopped; });
  });
  Recorder<QString> a, b;
  {
    auto sa = cold.listen(a.observer());
    auto sb = cold.listen(b.observer());
    EXPECT_EQ(started, 2);
    EXPECT_EQ(stopped, 0);
    sa.cancel();
    sa.cancel();  // idempotent
    EXPECT_EQ(stopped, 1);
  }
  // Leaving the block destroys both handles. Only sb still had something to tear down, so the
  // count is 2 and not 3.
  EXPECT_EQ(stopped, 2);
  EXPECT_EQ(a.values, QStringList{u"row-1"_s});
  EXPECT_EQ(b.values, QStringList{u"row-2"_s});
}

TEST(Stream, CancellingFromInsideTheListener) {
  StreamController<int> c;
  std::vector<int> got;
  // Declared before listen(), because the callback replaces it from inside.
  Subscription sub;
  Recorder<int> other;
  sub = c.stream().listen([&](const int& v) {
    got.push_back(v);
    sub = Subscription();  // destroys the handle while its own callback runs
  });
  auto s2 = c.stream().listen(other.observer());
  c.add(1);
  c.add(2);
  EXPECT_EQ(got, (std::vector<int>{1}));
  // The first listener leaves during the delivery of 1, and the second must still get that value.
  EXPECT_EQ(other.values, (QList<int>{1, 2}));

  // A cold source that keeps emitting after its listener cancelled is muted.
  std::vector<int> coldGot;
  // Keeps the sink beyond the listen call, so that the test can emit after the cancel.
  std::optional<Sink<int>> held;
  Stream<int> burst([&held](Sink<int> sink) {
    held = sink;
    return std::function<void()>{};
  });
  Subscription coldSub = burst.listen([&](const int& v) {
    coldGot.push_back(v);
    if (v == 1) coldSub.cancel();
  });
  // 0 and 1 arrive, 1 cancels, and 2 to 4 go into a muted sink.
  for (int i = 0; i < 5; ++i) held->add(i);
  EXPECT_FALSE(held->isActive());
  EXPECT_EQ(coldGot, (std::vector<int>{0, 1}));
}

TEST(Stream, DistinctMapAndJust) {
  StreamController<int> c;
  Recorder<QString> r;
  auto sub = c.stream().distinct().map([](const int& v) { return QString::number(v * 10); }).listen(r.observer());
  // distinct() compares only with the value just before: 1, 1, 2, 2, 1, 3 leaves 1, 2, 1, 3, so
  // the later 1 passes again.
  for (int v : {1, 1, 2, 2, 1, 3}) c.add(v);
  EXPECT_EQ(r.values, (QStringList{u"10"_s, u"20"_s, u"10"_s, u"30"_s}));

  Recorder<int> failing;
  auto sub2 = c.stream()
                  .map([](const int& v) -> int {
                    if (v < 0) throw RangeError(u"negative"_s);
                    return v;
                  })
                  .listen(failing.observer());
  // What the mapping throws becomes an error event, and the subscription goes on: 4 still arrives.
  c.add(-1);
  c.add(4);
  EXPECT_EQ(failing.errors, QStringList{u"negative"_s});
  EXPECT_EQ(failing.values, (QList<int>{4}));

  Recorder<int> once;
  auto s = Stream<int>::just(7).listen(once.observer());
  EXPECT_EQ(once.values, (QList<int>{7}));
  EXPECT_EQ(once.done, 1);
}

TEST(Stream, CombineLatestWaitsForBothSides) {
  StreamController<int> a;
  StreamController<QString> b;
  Recorder<QString> r;
  auto sub = combineLatest(a.stream(), b.stream(), [](const int& n, const QString& s) {
               return s + QString::number(n);
             }).listen(r.observer());
  // One side alone gives nothing. From then on each value pairs with the latest of the other side:
  // "x" gives x1, 2 gives x2, "y" gives y2.
  a.add(1);
  EXPECT_TRUE(r.values.empty());
  b.add(u"x"_s);
  a.add(2);
  b.add(u"y"_s);
  a.addError(std::make_exception_ptr(StateError(u"e"_s)));
  EXPECT_EQ(r.values, (QStringList{u"x1"_s, u"x2"_s, u"y2"_s}));
  EXPECT_EQ(r.errors, QStringList{u"e"_s});
  // The other side could still send, so the combined stream is done only when both are closed.
  a.close();
  EXPECT_EQ(r.done, 0);
  b.close();
  EXPECT_EQ(r.done, 1);

  StreamController<int> c1, c2;
  {
    auto s = combineLatest(c1.stream(), c2.stream(), [](const int& x, const int& y) {
               return x + y;
             }).listen([](const int&) {});
    EXPECT_TRUE(c1.hasListener());
  }
  // The end of the block destroyed the combined subscription, which has to let go of both sources.
  EXPECT_FALSE(c1.hasListener());
  EXPECT_FALSE(c2.hasListener());
}

TEST(Stream, QueuedDeliveryWaitsForTheEventLoop) {
  StreamController<int> c(Delivery::Queued);
  Recorder<int> r;
  auto sub = c.stream().listen(r.observer());
  c.add(1);
  c.add(2);
  EXPECT_TRUE(r.values.empty());  // nothing arrives inside add()
  test::pumpUntil([&] { return r.values.size() == 2; });
  EXPECT_EQ(r.values, (QList<int>{1, 2}));

  // Cancelled before the loop turns: the posted events are dropped.
  c.add(3);
  sub.cancel();
  test::drainEvents();
  EXPECT_EQ(r.values.size(), 2);

  QObject context;
  StreamController<int> sync;
  Recorder<int> q;
  auto s2 = sync.stream().queued(&context).listen(q.observer());
  sync.add(5);
  // The end is queued behind the 5, so once `done` is seen the value must be there already.
  sync.close();
  EXPECT_TRUE(q.values.empty());
  test::pumpUntil([&] { return q.done == 1; });
  EXPECT_EQ(q.values, (QList<int>{5}));
}

TEST(Stream, UnhandledErrorsAreLogged) {
  StreamController<int> c;
  // Listens with a value callback only, which leaves the error below without a handler.
  auto sub = c.stream().listen([](const int&) {});
  testing::internal::CaptureStderr();
  c.addError(std::make_exception_ptr(StateError(u"lost?"_s)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unhandled stream error: lost?\n");
}

TEST(FirstValueOf, TheFirstValueOrNoElementErrorWhenTheStreamEndsWithoutOne) {
  EXPECT_EQ(test::runTask(firstValueOf(Stream<int>::just(4))), 4);
  StreamController<int> ended;
  ended.close();
  // Caught by hand and not with EXPECT_THROW, because the message is checked too.
  try {
    test::runTask(firstValueOf(ended.stream()));
    ADD_FAILURE() << "no error";
  } catch (const NoElementError& e) {
    EXPECT_EQ(e.message(), u"No element"_s);
  }
}

TEST(ListenWhileAlive, AnOwnerDestroyedWhileTheStreamKeepsEmittingIsNeverCalledAgain) {
  for (Delivery delivery : {Delivery::Sync, Delivery::Queued}) {
    SCOPED_TRACE(delivery == Delivery::Sync ? "sync" : "queued");
    StreamController<int> source(delivery);
    auto* owner = new QObject;
    int calls = 0;
    // Each callback touches the owner: a call after its deletion is a use
    // after free that AddressSanitizer reports.
    auto touch = [&calls, owner] {
      ++calls;
      owner->setObjectName(QString::number(calls));
    };
    listenWhileAlive(
        owner, source.stream(), [touch](const int&) { touch(); }, [touch](std::exception_ptr) { touch(); },
        [touch] { touch(); });
    source.add(1);
    // In the sync round the call was already made inside add(); only the queued round has to wait.
    test::pumpUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);

    source.add(2);  // queued: still waiting for the event loop when the owner goes
    delete owner;
    // The owner's destruction alone must unsubscribe; nobody cancels here.
    EXPECT_FALSE(source.hasListener());
    source.add(3);
    source.addError(std::make_exception_ptr(StateError(u"late"_s)));
    source.close();
    // Turns the loop long enough for a wrongly posted event to show up.
    test::pumpFor(std::chrono::milliseconds(20));
    // Sync delivery made the call for 2 inside add(), before the deletion. Queued delivery still
    // had 2 waiting, and it is dropped with the owner.
    EXPECT_EQ(calls, delivery == Delivery::Sync ? 2 : 1);
  }
}

TEST(ListenWhileAlive, AnOwnerItsObserverDestroysWhileListenRunsIsNotCalledAgain) {
  StreamController<int> later;
  // Sends 1 as soon as it is listened to, then what `later` sends.
  Stream<int> source([&later](Sink<int> sink) {
    // Runs the observer while listen() has not returned yet, so the owner dies before the caller
    // holds a subscription.
    sink.add(1);
    // The source goes on to subscribe to `later` although its listener is gone. The teardown keeps
    // this subscription and must still be run, or hasListener() below would stay true.
    auto sub = std::make_shared<Subscription>(later.stream().listen([sink](const int& v) { sink.add(v); }));
    return std::function<void()>([sub] { sub->cancel(); });
  });
  auto* owner = new QObject;
  int calls = 0;
  listenWhileAlive(owner, source, [&calls, owner](const int&) {
    ++calls;
    delete owner;
  });
  later.add(2);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(later.hasListener());
}
