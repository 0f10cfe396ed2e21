// The tour's model: start, advance, Next, review, finish, the resolve timer
// and registration, over plain QWidget keys and settings fakes.
#include "onboarding_test_support.h"

#include "core/exit_flag.h"
#include "fakes/fake_timers.h"
#include "fakes/library_database_fixture.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"
#include "ui/onboarding/first_run_coach_tour.h"

#include <gtest/gtest.h>
#include <QWidget>
#include <memory>

namespace qv::test {
namespace {

using Stop = CoachMarkStopId;

// The tour is a single instance shared by the whole process, so tests that run several cases reset
// it between them. The widgets serve just as target keys and are not shown.
class CoachTourTest : public ::testing::Test {
 protected:
  // The fake timers go in before any start, because starting the tour already arms the resolve
  // timer.
  void SetUp() override {
    tour().useTimers(timers);
    settings = std::make_shared<HeldSettings>();
  }

  static FirstRunCoachTour& tour() { return FirstRunCoachTour::instance(); }

  // GIVEN a running tour at stop 1 over `settings`.
  void givenRunning() {
    runTask(tour().maybeStart(settings));
    ASSERT_TRUE(tour().isRunning());
  }
  // GIVEN the tour at live stop `number` (1-based).
  void givenAtStop(int number) {
    givenRunning();
    for (int i = 1; i < number; ++i) tour().notifyAdvance(coachMarkStops()[static_cast<size_t>(i - 1)].id);
    ASSERT_EQ(tour().stopNumber(), number);
  }
  // The write finishes after the call that caused it, so pending events are run first. filter()
  // matches the key as part of each recorded "key=value" entry.
  QStringList doneWrites() {
    drainEvents();
    return settings->writes.filter(kCoachTourDoneKey);
  }

  FakeTimers timers;
  std::shared_ptr<HeldSettings> settings;
  QWidget a, b, c;
};

// An absent flag, "false" and an unknown text all start the tour; the next test shows that "true"
// prevents it.
TEST_F(CoachTourTest, MaybeStart_FlagNotTrue_StartsAtStopOne) {
  for (const std::optional<QString>& stored :
       {std::optional<QString>(), std::optional<QString>(u"false"_qs), std::optional<QString>(u"x"_qs)}) {
    // Each pass resets the tour and takes new settings, so a finish or a stored flag from the pass
    // before has no effect.
    tour().resetForTesting();
    tour().useTimers(timers);
    settings = std::make_shared<HeldSettings>();
    if (stored) settings->values.set(kCoachTourDoneKey, *stored);
    runTask(tour().maybeStart(settings));
    EXPECT_TRUE(tour().isRunning()) << stored.value_or(u"<absent>"_qs).toStdString();
    EXPECT_EQ(tour().stopNumber(), 1);
    EXPECT_EQ(tour().currentStop()->id, Stop::songTile);
  }
}

TEST_F(CoachTourTest, MaybeStart_FlagTrue_StaysIdle) {
  settings->values.set(kCoachTourDoneKey, u"true"_qs);
  runTask(tour().maybeStart(settings));
  EXPECT_FALSE(tour().isRunning());
  EXPECT_EQ(tour().state(), FirstRunCoachTour::State::idle);
  EXPECT_EQ(tour().currentCaption(), QString());
}

// A start request must neither move a running tour back to stop 1 nor revive a finished one, even
// when the settings say it is not done. The tour remembers its finish itself until
// resetForTesting.
TEST_F(CoachTourTest, MaybeStart_WhileRunningOrAfterFinish_ChangesNothing) {
  givenAtStop(2);
  runTask(tour().maybeStart(settings));
  EXPECT_EQ(tour().stopNumber(), 2);
  tour().skip();
  settings->values.set(kCoachTourDoneKey, u"false"_qs);  // even if the write were lost
  runTask(tour().maybeStart(settings));
  EXPECT_FALSE(tour().isRunning());
  EXPECT_EQ(doneWrites().size(), 1);
}

// The task runs at once up to the held read, so the yield arrives between the request and its
// answer. The start must then be dropped, and with no flag written a later start remains possible.
TEST_F(CoachTourTest, Yield_DuringTheRead_NoStartAndNothingWritten) {
  settings->holdReads();
  QCoro::Task<> starting = tour().maybeStart(settings);
  tour().yieldToPushedRoute();
  settings->releaseReads();
  runTask(std::move(starting));
  EXPECT_FALSE(tour().isRunning());
  EXPECT_TRUE(doneWrites().isEmpty());
}

TEST_F(CoachTourTest, Yield_WhileIdle_WritesNothing) {
  tour().yieldToPushedRoute();
  EXPECT_TRUE(doneWrites().isEmpty());
  EXPECT_EQ(tour().state(), FirstRunCoachTour::State::idle);
}

// runTask passes on the exception from the coroutine, which shows that maybeStart does not swallow
// it.
TEST_F(CoachTourTest, MaybeStart_FailingRead_StaysIdleAndTheErrorReachesTheCaller) {
  settings->failReads = true;
  EXPECT_THROW(runTask(tour().maybeStart(settings)), StateError);
  EXPECT_FALSE(tour().isRunning());
}

// The stored captions keep the word "Tap" and the ** markers; coachMarkCaption and the span parser
// work on them later. The narrow bar's caption is separate text and not a stop of its own.
TEST_F(CoachTourTest, Stops_CarryTheCaptionsInOrder) {
  const auto& stops = coachMarkStops();
  EXPECT_EQ(stops[0], (CoachMarkStop{Stop::songTile,
                                     u"Each song in Quorvella is a ChordPro chart. Tap this chart to open it."_qs}));
  EXPECT_EQ(
      stops[1],
      (CoachMarkStop{Stop::chartEditControl,
                     u"A chart holds lyrics, chords and notes. Tap the **pencil** when you want to edit a song."_qs}));
  EXPECT_EQ(
      stops[2],
      (CoachMarkStop{
          Stop::bandHubPill,
          u"**Band Hub** is where you switch or join bands. **My Band** is empty and waiting for you to add songs."_qs}));
  EXPECT_EQ(
      stops[3],
      (CoachMarkStop{
          Stop::appMenu,
          u"**Make it yours.** Nine themes and seven Chord help instruments live in **Settings**, in this menu."_qs}));
  EXPECT_EQ(
      narrowBarEditCaption(),
      u"A chart holds lyrics, chords and notes. Tap **Edit song** in the **menu** when you want to change something."_qs);
}

// Reports for later stops must not skip ahead, and the last two ids belong to none of the stops in
// the table. After the live id has advanced the tour, stop 2 is the live one.
TEST_F(CoachTourTest, NotifyAdvance_OnlyTheLiveStopAdvances) {
  givenRunning();
  for (Stop other :
       {Stop::chartEditControl, Stop::bandHubPill, Stop::appMenu, Stop::chartEditorBack, Stop::bandHubStartJoin}) {
    tour().notifyAdvance(other);
    EXPECT_EQ(tour().stopNumber(), 1);
  }
  tour().notifyAdvance(Stop::songTile);
  EXPECT_EQ(tour().stopNumber(), 2);
  EXPECT_EQ(tour().currentStop()->id, Stop::chartEditControl);
}

// Back shows stop 2 while stop 3 stays live. The report for stop 3 therefore counts, and the tour
// goes to 4 instead of returning to 3 first.
TEST_F(CoachTourTest, NotifyAdvance_DuringAReview_EndsTheReviewAndAdvances) {
  givenAtStop(3);
  tour().goBack();
  ASSERT_TRUE(tour().isReviewing());
  tour().notifyAdvance(Stop::bandHubPill);
  EXPECT_FALSE(tour().isReviewing());
  EXPECT_EQ(tour().stopNumber(), 4);
}

// At stop 1 Next runs the target's action and leaves the stop alone, since advancing is up to
// notifyAdvance. At stop 3 it advances by itself and ignores the action. At stop 4 it finishes the
// tour before it runs the finish action.
TEST_F(CoachTourTest, PerformNext_RunsTheRightActionPerStop) {
  struct Case {
    const char* name;
    int stop;
    bool withActions;
    QStringList expectedRuns;
    int expectedStopAfter;  // 0: finished
  };
  const std::vector<Case> cases{
      {"stop 1, first next action that is not none", 1, true, {u"b next"_qs}, 1},
      {"stop 1 without actions", 1, false, {}, 1},
      {"stop 3 advances without the target's action", 3, true, {}, 4},
      {"stop 4 finishes, then the first finish action", 4, true, {u"b finish"_qs}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tour().resetForTesting();
    tour().useTimers(timers);
    settings = std::make_shared<HeldSettings>();
    givenAtStop(c.stop);
    QStringList runs;
    const Stop stop = coachMarkStops()[static_cast<size_t>(c.stop - 1)].id;
    const auto record = [&runs](QString what) { return [&runs, what] { runs << what; }; };
    // Starts as true, so the check at stop 4 also fails if the finish action did not run.
    bool runningAtFinishAction = true;
    // The first target has no actions, so the expected runs show that empty ones are passed over
    // in registration order.
    tour().registerTarget(stop, &a, std::nullopt, {}, {});
    if (c.withActions) {
      tour().registerTarget(stop, &b, std::nullopt, record(u"b next"_qs), [&] {
        runningAtFinishAction = tour().isRunning();
        runs << u"b finish"_qs;
      });
      // The loop variable `c` hides the widget of the same name, hence `this->c`.
      tour().registerTarget(stop, &this->c, std::nullopt, record(u"c next"_qs), record(u"c finish"_qs));
    }
    tour().performNext();
    EXPECT_EQ(runs, c.expectedRuns);
    EXPECT_EQ(tour().stopNumber(), c.expectedStopAfter);
    if (c.stop == 4) {
      // The action may open something else, so the tour must already be over when it runs.
      EXPECT_FALSE(runningAtFinishAction);
    }
  }
}

// Without a finish action the settings opener is the fallback. It gets the first target as its
// context and the same repository that maybeStart was given.
TEST_F(CoachTourTest, PerformNext_LastStopWithoutFinishAction_OpensSettingsFromTheFirstTarget) {
  QWidget* openedFrom = nullptr;
  std::shared_ptr<const SettingsRepository> openedWith;
  tour().setSettingsOpener([&](QWidget* context, std::shared_ptr<const SettingsRepository> repository) {
    openedFrom = context;
    openedWith = std::move(repository);
  });
  givenAtStop(4);
  tour().registerTarget(Stop::appMenu, &a, std::nullopt, {}, {});
  tour().performNext();
  EXPECT_FALSE(tour().isRunning());
  EXPECT_EQ(openedFrom, &a);
  EXPECT_EQ(openedWith, settings);
}

TEST_F(CoachTourTest, PerformNext_LastStopWithNeither_OnlyFinishes) {
  bool opened = false;
  tour().setSettingsOpener([&](QWidget*, std::shared_ptr<const SettingsRepository>) { opened = true; });
  givenAtStop(4);
  {
    // The widget is destroyed at the end of this block while its stop is still live, so nothing is
    // left to open the settings from. The tour must finish and write its flag all the same.
    QWidget gone;
    tour().registerTarget(Stop::appMenu, &gone, std::nullopt, {}, {});
  }
  tour().performNext();
  EXPECT_FALSE(tour().isRunning());
  EXPECT_FALSE(opened);
  EXPECT_EQ(doneWrites().size(), 1);
}

// A review changes what is shown, not which stop is live, and the override belongs to the live
// stop's target. So it must disappear while stop 2 shows and return with stop 3.
TEST_F(CoachTourTest, Review_BackAndNextWalkTheEarlierStops) {
  // GIVEN stop 3 with a target whose caption overrides the stop's.
  givenAtStop(3);
  tour().registerTarget(Stop::bandHubPill, &a, u"override"_qs, {}, {});
  EXPECT_EQ(tour().currentCaption(), u"override"_qs);
  // WHEN Back THEN stop 2 is reviewed with its own caption.
  tour().goBack();
  EXPECT_TRUE(tour().isReviewing());
  EXPECT_EQ(tour().stopNumber(), 2);
  EXPECT_EQ(tour().currentCaption(), coachMarkStops()[1].caption);
  EXPECT_FALSE(tour().isLastStop());
  // WHEN Next THEN the live stop 3 shows again.
  tour().performNext();
  EXPECT_FALSE(tour().isReviewing());
  EXPECT_EQ(tour().stopNumber(), 3);
  EXPECT_EQ(tour().currentCaption(), u"override"_qs);
}

// Back goes from 4 to 3 and then 2. The first Next reaches 3, still in review, and the second
// reaches the live stop 4 without finishing the tour.
TEST_F(CoachTourTest, Review_FromStopFourBackTwiceThenNextTwice) {
  givenAtStop(4);
  tour().goBack();
  tour().goBack();
  EXPECT_EQ(tour().stopNumber(), 2);
  tour().performNext();
  EXPECT_EQ(tour().stopNumber(), 3);
  EXPECT_TRUE(tour().isReviewing());
  tour().performNext();
  EXPECT_EQ(tour().stopNumber(), 4);
  EXPECT_FALSE(tour().isReviewing());
  EXPECT_TRUE(tour().isLastStop());
}

// There is no earlier stop, so Back must not even enter the review state.
TEST_F(CoachTourTest, Back_AtStopOne_DoesNothing) {
  givenRunning();
  EXPECT_FALSE(tour().canGoBack());
  tour().goBack();
  EXPECT_FALSE(tour().isReviewing());
  EXPECT_EQ(tour().stopNumber(), 1);
}

// Ends the tour in five ways and then tries two more. The flag must be written once in each pass,
// so an ending after the first must do nothing.
TEST_F(CoachTourTest, Finish_EveryWayWritesTheFlagOnce) {
  struct Way {
    const char* name;
    std::function<void()> end;
  };
  const std::vector<Way> ways{
      {"Next at stop 4", [] { tour().performNext(); }},
      {"appMenu advance at stop 4", [] { tour().notifyAdvance(Stop::appMenu); }},
      {"Skip or Done", [] { tour().skip(); }},
      {"a yield", [] { tour().yieldToPushedRoute(); }},
      {"the resolve timeout", [this] { timers.advance(debugCoachMarkResolveTimeout); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    tour().resetForTesting();
    tour().useTimers(timers);
    settings = std::make_shared<HeldSettings>();
    givenAtStop(4);
    way.end();
    EXPECT_FALSE(tour().isRunning());
    tour().skip();
    tour().yieldToPushedRoute();
    EXPECT_EQ(doneWrites(), QStringList{u"first_run_coach_tour_done=true"_qs});
  }
}

// The flag over the real settings table.
class CoachTourFlagTest : public LibraryDatabaseTest {
 protected:
  // The base class goes first, because the repository is built on the database it provides.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    FirstRunCoachTour::instance().useTimers(timers);
    settings = std::make_shared<DriftSettingsRepository>(db());
  }
  FakeTimers timers;
  std::shared_ptr<DriftSettingsRepository> settings;
};

TEST_F(CoachTourFlagTest, Finish_WritesTheFlagToTheRealSettingsTable) {
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  runTask(tour.maybeStart(settings));
  ASSERT_TRUE(tour.isRunning());
  tour.skip();
  // The write runs detached from skip(), so it has to complete before the table is read.
  drainEvents();
  EXPECT_EQ(storedSetting(kCoachTourDoneKey), std::optional<QString>(u"true"_qs));
  // A later process reads the flag and stays idle.
  tour.resetForTesting();
  // After the reset the tour no longer remembers its finish, so the stored flag alone keeps it
  // idle.
  tour.useTimers(timers);
  runTask(tour.maybeStart(settings));
  EXPECT_FALSE(tour.isRunning());
}

// Skipping during the exit still tries to write, but the database is gone. With the exit flag set
// this must be logged as abandoned and not as a failure.
TEST_F(CoachTourFlagTest, Finish_AfterTheExitWithTheDatabaseClosed_DropsTheWrite) {
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  runTask(tour.maybeStart(settings));
  ASSERT_TRUE(tour.isRunning());
  setExitInFlight();
  runTask(db().close());
  // Capturing starts after the close, so the log holds just what the skip and its write produce.
  testing::internal::CaptureStderr();
  tour.skip();
  drainEvents();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("exit: tour done write abandoned"), std::string::npos) << log;
  EXPECT_EQ(log.find("tour done write failed"), std::string::npos) << log;
}

// The same kind of failure without the exit flag is logged as an error with its message, and
// skip() itself does not throw.
TEST_F(CoachTourTest, Finish_OtherWriteErrors_GoToTheDetachedLogLine) {
  givenRunning();
  settings->failWrites = true;
  testing::internal::CaptureStderr();
  tour().skip();
  drainEvents();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("tour done write failed: settings write refused by test"), std::string::npos) << log;
}

// The timer runs while the live stop has no target. Registering one stops it, advancing to a stop
// without targets starts it again, and with two targets it starts when the second one goes.
TEST_F(CoachTourTest, ResolveTimer_ArmedAtStartAfterAdvanceAndWhenTheLastTargetGoes) {
  givenRunning();
  EXPECT_TRUE(tour().isResolveTimerArmed());
  tour().registerTarget(Stop::songTile, &a, std::nullopt, {}, {});
  EXPECT_FALSE(tour().isResolveTimerArmed());
  tour().notifyAdvance(Stop::songTile);
  EXPECT_TRUE(tour().isResolveTimerArmed());
  tour().registerTarget(Stop::chartEditControl, &a, std::nullopt, {}, {});
  tour().registerTarget(Stop::chartEditControl, &b, std::nullopt, {}, {});
  tour().unregisterTarget(&a);
  EXPECT_FALSE(tour().isResolveTimerArmed());
  tour().unregisterTarget(&b);
  EXPECT_TRUE(tour().isResolveTimerArmed());
  // The fake clock moves only through advance(), so this tests the limit to the millisecond: 1 ms
  // short the tour still runs, and at the full time it ends and writes its flag.
  timers.advance(debugCoachMarkResolveTimeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(tour().isRunning());
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(tour().isRunning());
  EXPECT_EQ(doneWrites().size(), 1);
}

TEST_F(CoachTourTest, ResolveTimer_WithATargetRegistered_DoesNotEndTheTour) {
  givenRunning();
  tour().registerTarget(Stop::songTile, &a, std::nullopt, {}, {});
  timers.advance(debugCoachMarkResolveTimeout * 2);
  EXPECT_TRUE(tour().isRunning());
}

// Three registrations are refused: before the start, for a stop that is not live, and for a key
// already present. The early one is not kept for later either.
TEST_F(CoachTourTest, Register_IgnoredUnlessRunningLiveAndNew) {
  tour().registerTarget(Stop::songTile, &a, std::nullopt, {}, {});
  EXPECT_TRUE(tour().targetKeys().empty());
  givenRunning();
  tour().registerTarget(Stop::chartEditControl, &a, std::nullopt, {}, {});
  EXPECT_TRUE(tour().targetKeys().empty());
  tour().registerTarget(Stop::songTile, &a, std::nullopt, {}, {});
  // The second call must not replace the first, so its override does not become the caption.
  tour().registerTarget(Stop::songTile, &a, u"again"_qs, {}, {});
  EXPECT_EQ(tour().targetKeys(), std::vector<CoachMarkTargetKey>{&a});
  EXPECT_EQ(tour().currentCaption(), coachMarkStops()[0].caption);
}

TEST_F(CoachTourTest, Unregister_ThreeInOneTurn_NotifyOnce) {
  givenRunning();
  for (QWidget* key : {&a, &b, &c}) tour().registerTarget(Stop::songTile, key, std::nullopt, {}, {});
  int notified = 0;
  // Connected after the registrations, so that a signal sent during them is not counted.
  const QMetaObject::Connection counting =
      QObject::connect(&tour(), &FirstRunCoachTour::changed, [&notified] { ++notified; });
  for (QWidget* key : {&a, &b, &c}) tour().unregisterTarget(key);
  // The signal is deferred to the event loop, which lets three removals in one turn share a single
  // notification.
  EXPECT_EQ(notified, 0);
  drainEvents();
  EXPECT_EQ(notified, 1);
  // The tour outlives this test, and the lambda refers to a local counter, so the connection has
  // to be cut here.
  QObject::disconnect(counting);
}

// The first target has no override and is passed over. The second one's text wins and the third
// cannot replace it, so the caption does not change as more targets join.
TEST_F(CoachTourTest, CurrentCaption_FirstOverrideInRegistrationOrder) {
  givenRunning();
  tour().registerTarget(Stop::songTile, &a, std::nullopt, {}, {});
  EXPECT_EQ(tour().currentCaption(), coachMarkStops()[0].caption);
  tour().registerTarget(Stop::songTile, &b, u"second"_qs, {}, {});
  tour().registerTarget(Stop::songTile, &c, u"third"_qs, {}, {});
  EXPECT_EQ(tour().currentCaption(), u"second"_qs);
}

}  // namespace
}  // namespace qv::test
