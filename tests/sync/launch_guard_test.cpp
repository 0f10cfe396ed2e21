// The cloud launch guard over the settings table of a real library: launches
// are guards built one after another over the same keys, a launch that ends
// unsettled is a guard dropped within its marker window.

#include "core/exit_flag.h"
#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "repositories/settings_repository.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "sync/marker_launch_guard.h"
#include "sync/sync_status_controller.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>
#include <QSignalSpy>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Plays several launches of the program inside one test. The library, its settings and the fake
// timers live on, while launch() replaces the guard and the status, so the stored keys are what
// one launch learns from another.
class LaunchGuardTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos_ = std::make_unique<DriftRepositories>(db());
    // Shares a pointer without owning anything: the settings belong to repos_, which must
    // therefore outlive every guard that uses them.
    settings = std::shared_ptr<const SettingsRepository>(std::shared_ptr<void>(), &repos_->settings());
    log_ = std::make_unique<CapturedStderr>();
  }
  void TearDown() override {
    // The guard goes first because it works on the settings and the timers; draining the events
    // lets work it had started finish while the repositories and the database still exist.
    guard.reset();
    drainEvents();
    log_.reset();
    repos_.reset();
    LibraryFixture::TearDown();
  }

  // A new launch of `build` ("" is an unknown build; "fail" makes the
  // callback fail), the earlier one gone without settling.
  MarkerLaunchGuard& launch(const QString& build = u"100"_s) {
    // Dropping the guard without any report leaves its marker as it stands, which is what a crash
    // would do.
    guard.reset();
    drainEvents();
    // A launch is a new process: a new status.
    status = std::make_shared<SyncStatusController>();
    // The counter shows how often a decision was really worked out, since a remembered one does
    // not ask for the build.
    guard = std::make_unique<MarkerLaunchGuard>(
        [this, build]() -> QCoro::Task<QString> {
          ++buildAsked;
          if (build == u"fail"_s) throw StateError(u"no build info"_s);
          co_return build;
        },
        settings, status, &timers);
    return *guard;
  }
  bool mayRun(const QString& uid = u"u1"_s) { return runTask(guard->mayRunUnattended(uid)); }
  std::optional<QString> key(const char16_t* name) { return runTask(settings->get(QString::fromUtf16(name))); }
  void setKeys(const QString& pending, const QString& strikes, const QString& tripped) {
    runTask(settings->setAll({{u"cloud_guard.pending"_s, pending},
                              {u"cloud_guard.strikes"_s, strikes},
                              {u"cloud_guard.tripped_build"_s, tripped}}));
  }
  // The three keys as "pending/strikes/tripped", "-" for a missing one.
  QString keys() {
    QStringList out;
    for (const char16_t* name : {kCloudGuardPendingKey, kCloudGuardStrikesKey, kCloudGuardTrippedBuildKey}) {
      out << key(name).value_or(u"-"_s);
    }
    return out.join(u'/');
  }
  // Alternates between the event loop and a database query, so a write started by a timer or a
  // report, and whatever follows on it, gets its turn before a test reads the keys.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      drainEvents();
      query(u"SELECT 1"_s);
    }
    drainEvents();
  }
  QString logged() { return log_->text(); }

  std::shared_ptr<const SettingsRepository> settings;
  std::shared_ptr<SyncStatusController> status = std::make_shared<SyncStatusController>();
  FakeTimers timers;
  std::unique_ptr<MarkerLaunchGuard> guard;
  int buildAsked = 0;

 private:
  std::unique_ptr<DriftRepositories> repos_;
  std::unique_ptr<CapturedStderr> log_;
};

TEST_F(LaunchGuardTest, TheFirstLaunchArmsSetsTheMarkerAndSettlesItAfter30s) {
  launch();
  QSignalSpy changed(guard.get(), &CloudLaunchGuard::changed);
  EXPECT_EQ(guard->state(), CloudGuardState::undecided);
  EXPECT_TRUE(mayRun());
  EXPECT_EQ(guard->state(), CloudGuardState::armed);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(key(kCloudGuardPendingKey), u"true"_s);
  // The window lasts 30 s: after 29 s the marker is still set, and one second more clears it.
  timers.advance(29s);
  settle();
  EXPECT_EQ(key(kCloudGuardPendingKey), u"true"_s);
  timers.advance(1s);
  settle();
  EXPECT_EQ(key(kCloudGuardPendingKey), u"false"_s);
  EXPECT_EQ(guard->state(), CloudGuardState::armed);
  EXPECT_EQ(changed.count(), 1) << "settling keeps it armed";
}

TEST_F(LaunchGuardTest, TwoUnsettledLaunchesInARowTripTheGuardForTheRunningBuild) {
  // The first launch finds no marker and sets it. The second finds it set, counts strike 1 and
  // still runs. The third counts strike 2, which trips the guard: the marker is cleared and build
  // 100 is stored.
  launch();
  ASSERT_TRUE(mayRun());
  launch();
  EXPECT_TRUE(mayRun()) << "strike 1 arms again";
  EXPECT_EQ(keys(), u"true/1/-"_s);
  launch();
  EXPECT_FALSE(mayRun());
  EXPECT_EQ(guard->state(), CloudGuardState::paused);
  EXPECT_EQ(keys(), u"false/2/100"_s);
  EXPECT_EQ(status->phase(), SyncPhase::paused);
  EXPECT_FALSE(status->lastError().has_value());
  EXPECT_TRUE(logged().contains(u"Cloud launch guard: paused (strikes 2, build 100)\n"_s));

  // The marker is clear now, so it is the stored build that keeps this launch paused, and the
  // strikes do not rise.
  launch();
  EXPECT_FALSE(mayRun()) << "the same build stays paused with the marker clear";
  EXPECT_EQ(keys(), u"false/2/100"_s);

  launch(u"101"_s);
  EXPECT_TRUE(mayRun()) << "a new build starts afresh";
  // The tripped build is now an empty string and no longer a missing key, hence nothing after the
  // last slash where the second launch showed "-".
  EXPECT_EQ(keys(), u"true/0/"_s);
  EXPECT_EQ(status->phase(), SyncPhase::idle) << "arming removes the guard from the status";
}

// A set marker adds a strike, and two strikes or a trip for the running build mean paused. So
// true/1 becomes 2 and trips, false/1 goes back to 0, and a tripped build stays paused whether its
// 3 strikes stand or its 2 grow to 3.
TEST_F(LaunchGuardTest, TheStoredKeysDecideTheStrikes) {
  const struct {
    const char* what;
    QString pending, strikes, tripped;
    bool mayRun;
    QString after;
  } cases[] = {
      {"marker set after one strike", u"true"_s, u"1"_s, u""_s, false, u"false/2/100"_s},
      {"marker clear after one strike", u"false"_s, u"1"_s, u""_s, true, u"true/0/"_s},
      {"marker clear, tripped", u"false"_s, u"3"_s, u"100"_s, false, u"false/3/100"_s},
      {"marker set, tripped", u"true"_s, u"2"_s, u"100"_s, false, u"false/3/100"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setKeys(c.pending, c.strikes, c.tripped);
    launch();
    EXPECT_EQ(mayRun(), c.mayRun);
    EXPECT_EQ(keys(), c.after);
  }
}

// The same uid gets the remembered answer; another uid is decided anew and asks for the build
// again.
TEST_F(LaunchGuardTest, TheDecisionIsMemoisedPerUid) {
  launch();
  EXPECT_TRUE(mayRun(u"u1"_s));
  EXPECT_TRUE(mayRun(u"u1"_s));
  EXPECT_EQ(buildAsked, 1);
  EXPECT_TRUE(mayRun(u"u2"_s));
  EXPECT_EQ(buildAsked, 2);
}

TEST_F(LaunchGuardTest, BothLaunchPassesSettleTheMarkerAtOnce) {
  launch();
  ASSERT_TRUE(mayRun());
  guard->reportBootstrapSettled();
  settle();
  EXPECT_EQ(key(kCloudGuardPendingKey), u"true"_s) << "the backup pass is still out";
  guard->reportBackupSettled();
  settle();
  EXPECT_EQ(key(kCloudGuardPendingKey), u"false"_s);
  // The timer has to go as well, or it would fire later for a window that has already ended.
  EXPECT_EQ(timers.pending(), 0) << "the window is over";
}

TEST_F(LaunchGuardTest, LeavingTheForegroundSettles) {
  launch();
  ASSERT_TRUE(mayRun());
  guard->reportLeftResumed();
  settle();
  EXPECT_EQ(key(kCloudGuardPendingKey), u"false"_s);
  launch();
  EXPECT_TRUE(mayRun());
  // No strike was ever written, so the key is still missing and not 0.
  EXPECT_EQ(keys(), u"true/-/-"_s) << "a settled launch counts no strike";
}

// A failing build callback does not stop the decision: the second strike trips as usual and
// "unknown" is stored in place of a build.
TEST_F(LaunchGuardTest, AnUnknownBuildIsLoggedAndATripRecordsUnknown) {
  setKeys(u"true"_s, u"1"_s, u""_s);
  launch(u"fail"_s);
  EXPECT_FALSE(mayRun());
  EXPECT_TRUE(logged().contains(u"Cloud launch guard: build number unavailable: "_s));
  EXPECT_EQ(keys(), u"false/2/unknown"_s);
  launch(u"200"_s);
  EXPECT_TRUE(mayRun()) << "a known build differs from unknown";
}

TEST_F(LaunchGuardTest, AnAttendedPhaseRunsOnceAndItsSettleClearsTheTrip) {
  // With one strike and a set marker the next launch trips, which puts the guard in the paused
  // state the phase starts from.
  setKeys(u"true"_s, u"1"_s, u""_s);
  launch();
  ASSERT_FALSE(mayRun());
  int passes = 0;
  // Keeps the pass open so that the second call arrives while the first is still running.
  QPromise<void> gate;
  gate.start();
  guard->setAttendedPass([&, future = gate.future()]() -> QCoro::Task<> {
    ++passes;
    co_await future;
  });
  bool first = false, second = false;
  // A lambda that is a coroutine reads its captures from the lambda object, so run and the two
  // flags must outlive both tasks.
  auto run = [&](bool& done) -> QCoro::Task<> {
    co_await guard->runAttendedPhase();
    done = true;
  };
  auto one = run(first);
  auto two = run(second);
  settle();
  EXPECT_EQ(passes, 1) << "the second joins the first";
  EXPECT_TRUE(guard->inAttendedPhase());
  EXPECT_EQ(guard->state(), CloudGuardState::paused);
  // The marker is set again while the pass runs although the state is still paused, so a launch
  // that ends in here is seen by the next one.
  EXPECT_EQ(key(kCloudGuardPendingKey), u"true"_s);
  gate.finish();
  pumpUntil([&] { return first && second; });
  // The end of the pass alone does not lift the pause; both reports together clear the marker, the
  // strikes and the stored build.
  guard->reportBootstrapSettled();
  guard->reportBackupSettled();
  settle();
  EXPECT_FALSE(guard->inAttendedPhase());
  EXPECT_EQ(guard->state(), CloudGuardState::armed);
  EXPECT_EQ(keys(), u"false/0/"_s);
  EXPECT_TRUE(mayRun()) << "the phase memoised a yes";

  // The co_return after the throw is what makes this lambda a coroutine. Without it the exception
  // would leave the call itself and not the awaited task.
  guard->setAttendedPass([]() -> QCoro::Task<> {
    throw StateError(u"bootstrap refused"_s);
    co_return;
  });
  // Completes normally: a failed pass is logged and not passed on to the caller.
  runTask(guard->runAttendedPhase());
  EXPECT_TRUE(logged().contains(u"Cloud launch guard: attended pass failed: "_s));
  EXPECT_TRUE(logged().contains(u"bootstrap refused"_s));
}

// The same uid is asked before and after. The second build request shows that the remembered no is
// dropped along with the keys, so the account is not left paused.
TEST_F(LaunchGuardTest, SignOutClearsEveryKeyAndTheNextSignInDecidesAfresh) {
  setKeys(u"true"_s, u"1"_s, u""_s);
  launch();
  ASSERT_FALSE(mayRun());
  runTask(guard->clearForSignOut());
  EXPECT_EQ(guard->state(), CloudGuardState::undecided);
  EXPECT_EQ(keys(), u"false/0/"_s);
  EXPECT_EQ(status->phase(), SyncPhase::idle);
  EXPECT_TRUE(mayRun());
  EXPECT_EQ(buildAsked, 2);
}

TEST_F(LaunchGuardTest, ExitSettlesAfterThePendingDecision) {
  launch();
  // Started but not awaited, so the exit comes in the middle of the decision. Settling has to wait
  // for it; otherwise the decision could set the marker after the exit had cleared it, and the
  // next launch would count a strike.
  auto deciding = guard->mayRunUnattended(u"u1"_s);
  runTask(guard->settleForExit());
  EXPECT_EQ(key(kCloudGuardPendingKey), u"false"_s);
  EXPECT_EQ(guard->state(), CloudGuardState::armed);
}

}  // namespace
