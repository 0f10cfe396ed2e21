// The fake timers the start-up, message bar and dialog tests fire: the order
// they fire in, cancelling, and timers started while another fires.
#include "fakes/fake_timers.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class FakeTimersTest : public ::testing::Test {
 protected:
  // Starts a timer that logs `name` when it fires, then runs `then`.
  void start(const QString& name, std::chrono::milliseconds delay, std::function<void()> then = {}) {
    handles.push_back(timers.start(delay, [this, name, then] {
      fired << name;
      if (then) then();
    }));
  }

  FakeTimers timers;
  QStringList fired;
  std::vector<std::unique_ptr<OneShotTimer>> handles;
};

TEST_F(FakeTimersTest, FireInDueOrderAndTimersDueTogetherInStartOrder) {
  start(u"late"_s, 30ms);
  start(u"first of two"_s, 10ms);
  start(u"middle"_s, 20ms);
  start(u"second of two"_s, 10ms);
  timers.advance(9ms);
  EXPECT_TRUE(fired.isEmpty());
  timers.advance(16ms);
  EXPECT_EQ(fired, (QStringList{u"first of two"_s, u"second of two"_s, u"middle"_s}));
  EXPECT_EQ(timers.pending(), 1);
  timers.advance(5ms);
  EXPECT_EQ(fired.last(), u"late"_s);
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(FakeTimersTest, ATimerStartedWhileFiringIsDueFromTheFiringTimeAndFiresInTheSameMove) {
  // At 10 ms: "a" starts "a+5" (due 15) and "a+0" (due 10, after "b" that
  // was due at 10 too); "a+0" starts twenty more, enough to grow the list
  // past any capacity it had.
  start(u"a"_s, 10ms, [this] {
    start(u"a+5"_s, 5ms);
    start(u"a+0"_s, 0ms, [this] {
      for (int i = 0; i < 20; ++i) start(u"later"_s, 100ms);
    });
  });
  start(u"b"_s, 10ms);
  start(u"c"_s, 12ms);
  start(u"d"_s, 40ms);
  timers.advance(20ms);
  EXPECT_EQ(fired, (QStringList{u"a"_s, u"b"_s, u"a+0"_s, u"c"_s, u"a+5"_s}));
  EXPECT_EQ(timers.pending(), 21);  // "d" and the twenty, due from 10 ms
  timers.advance(89ms);
  EXPECT_EQ(fired.count(u"later"_s), 0);
  timers.advance(1ms);
  EXPECT_EQ(fired.count(u"later"_s), 20);
}

TEST_F(FakeTimersTest, ADestroyedHandleCancelsEvenFromInsideAnotherTimer) {
  start(u"gone before"_s, 10ms);
  start(u"canceller"_s, 20ms, [this] { handles[2].reset(); });
  start(u"cancelled while due"_s, 20ms);
  start(u"kept"_s, 20ms);
  handles[0].reset();
  EXPECT_EQ(timers.pending(), 3);
  timers.advance(20ms);
  EXPECT_EQ(fired, (QStringList{u"canceller"_s, u"kept"_s}));
  EXPECT_EQ(timers.pending(), 0);
}

TEST(FakeTimers, AHandleMayOutliveTheTimersAndAFiredTimerReleasesItsCapture) {
  auto captured = std::make_shared<int>(0);
  std::unique_ptr<OneShotTimer> fired, waiting;
  {
    FakeTimers timers;
    fired = timers.start(1ms, [captured] { ++*captured; });
    waiting = timers.start(1h, [captured] { ++*captured; });
    timers.advance(1ms);
    EXPECT_EQ(*captured, 1);
    EXPECT_EQ(captured.use_count(), 2);  // only the waiting timer holds it still
  }
  waiting.reset();
  fired.reset();
}

}  // namespace
