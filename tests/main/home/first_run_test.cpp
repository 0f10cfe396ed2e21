// The first run: the fresh-install decision, the seeding and its marks, the
// warm-up and the reveal.

#include "band/active_band_controller.h"
#include "band/pending_join_code.h"
#include "core/exit_flag.h"
#include "core/first_value.h"
#include "home_test_support.h"
#include "main/exit/first_run_seeding.h"
#include "main/shell/home_pages.h"
#include "menu/menu_states.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "support/run_task.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/onboarding/first_run_welcome.h"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using Phase = qv::detail::AppHome::Phase;

struct DecisionCase {
  const char* name;
  // Applied to the library before the launch.
  std::function<void(HomeTest&)> given;
  // True when the launch should count as a fresh install, with the welcome dialog and the seeding;
  // false when it should go straight to the reveal.
  bool fresh;
};

class FreshInstallDecision : public HomeTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(FreshInstallDecision, OnlyAnUntouchedDeviceWithoutBandsSeeds) {
  // The launch decides from what the library holds, so the case has to be in place before
  // startHome.
  GetParam().given(*this);
  qv::detail::AppHome& home = startHome();
  if (GetParam().fresh) {
    pumpUntil([&] { return welcomeDialog() != nullptr; });
    // The seeder notes its call only after reading the marks, which may
    // end after the dialog is up.
    pumpUntil([&] { return log->calls.contains(QStringLiteral("seed (local-user)")); });
    // The dialog is still unanswered, so the library cannot have been revealed yet.
    EXPECT_NE(home.phase(), Phase::revealed);
  } else {
    pumpUntilPhase(Phase::revealed);
    // Gives a late dialog or seeding its chance to appear before the checks that there is none.
    drainEvents();
    EXPECT_FALSE(welcomeDialog());
    EXPECT_TRUE(log->calls.filter(QStringLiteral("seed")).isEmpty());
  }
}

// The tour mark counts by its value: "false" is treated like no mark at all. The active band
// counts by being set, even to "gone", which names no band in the library.
INSTANTIATE_TEST_SUITE_P(
    Home, FreshInstallDecision,
    ::testing::Values(
        DecisionCase{"TourSeeded",
                     [](HomeTest& t) { t.setSetting(QStringLiteral("first_run_tour_seeded"), QStringLiteral("true")); },
                     false},
        DecisionCase{"ActiveBandSet",
                     [](HomeTest& t) { t.setSetting(QStringLiteral("activeBandId"), QStringLiteral("gone")); }, false},
        DecisionCase{
            "WelcomeDone",
            [](HomeTest& t) { t.setSetting(QStringLiteral("first_run_welcome_done"), QStringLiteral("true")); }, false},
        DecisionCase{"AnyBand", [](HomeTest& t) { t.addBand(QStringLiteral("Garage"), QStringLiteral("LOCAL1")); },
                     false},
        DecisionCase{
            "TourSeededFalse",
            [](HomeTest& t) { t.setSetting(QStringLiteral("first_run_tour_seeded"), QStringLiteral("false")); }, true},
        DecisionCase{"NothingAtAll", [](HomeTest&) {}, true}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

using FirstRunTest = HomeTest;

TEST_F(FirstRunTest, FreshRun_MarksBeforeSeeding_ActivatesTheSampleBand_RevealsAfterSixSongsAndTheDialog) {
  qv::detail::AppHome& home = startHome();
  pumpUntil([&] { return welcomeDialog() != nullptr; });
  ASSERT_TRUE(firstRunSeeding().has_value());

  pumpUntilPhase(Phase::warming);
  // The settings as they stood when the seeder was called. Both marks are already written, so a
  // seeding that breaks off is not started again at the next launch.
  EXPECT_EQ(settingsAtSeeding, QStringList({QStringLiteral("first_run_tour_seeded=true"),
                                            QStringLiteral("first_run_tour_prompt_done=true")}));
  ASSERT_TRUE(sampleBand);
  EXPECT_TRUE(firstRunSeeding()->isFinished());
  EXPECT_EQ(storedSetting(QStringLiteral("first_run_tour_seed_version")), QStringLiteral("5"));
  EXPECT_EQ(activeBand->value(), sampleBand->id);
  EXPECT_EQ(activeBand->firstRunDefaultId(), sampleBand->id);
  // Activating the sample band must not count as a selection: a band switch ends the warm-up, as
  // the BandSwitch case further down shows.
  EXPECT_EQ(activeBand->selectionGeneration(), 0);
  EXPECT_EQ(storedSetting(QStringLiteral("firstRunDefaultBandId")), sampleBand->id);
  EXPECT_EQ(storedSetting(QStringLiteral("activeBandId")), sampleBand->id);
  EXPECT_TRUE(log->calls.contains(QStringLiteral("attachArt")));

  // Warming: the library is built under the progress page and out of reach.
  pumpUntil([&] { return shownShell() != nullptr; });
  RecordingShell* shell = shownShell();
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->inputs.bandName, QStringLiteral("Sample Band"));
  EXPECT_TRUE(shell->inputs.seededNow);
  EXPECT_FALSE(shell->isEnabled());
  QWidget* progress = home.findChild<QWidget*>(QStringLiteral("home-progress-page"));
  ASSERT_TRUE(progress);
  EXPECT_TRUE(progress->isVisible());
  // childAt gives the innermost visible child at that point. It has to be the progress page or
  // something inside it, which shows that the page covers the library and takes the clicks.
  const QWidget* hit = home.childAt(home.rect().center());
  EXPECT_TRUE(hit == progress || progress->isAncestorOf(hit));

  // Five songs are one short of the six awaited, so the phase stays at warming. The tour choice
  // does not end the wait either, and the dialog stays up until the reveal.
  FirstRunRevealGate::markLibraryRendered(shell, 5);
  startTour();
  drainEvents();
  EXPECT_EQ(home.phase(), Phase::warming);
  EXPECT_TRUE(welcomeDialog());
  FirstRunRevealGate::markLibraryRendered(shell, 6);
  pumpUntilPhase(Phase::revealed);
  // The reveal comes first; the dialog's closing and the start of the tour may follow it, so both
  // are waited for.
  pumpUntil([&] { return welcomeDialog() == nullptr && FirstRunCoachTour::instance().isRunning(); });
  EXPECT_TRUE(FirstRunCoachTour::instance().isRunning());
  EXPECT_TRUE(shell->isEnabled());
  EXPECT_FALSE(progress->isVisible());
  EXPECT_EQ(BandMenuState::instance().bandName(), QStringLiteral("Sample Band"));
}

struct WarmEnd {
  const char* name;
  // Ends the warm-up, given the test and the shown shell.
  std::function<void(HomeTest&, FakeTimers&, QWidget* shell, ActiveBandController&, const QString& otherBand)> end;
  // Whether the end of the wait must leave the timeout line on standard error; just the case that
  // runs out of time expects it.
  bool timeoutLine;
};

class WarmUpEnd : public HomeTest, public ::testing::WithParamInterface<WarmEnd> {};

TEST_P(WarmUpEnd, EndsTheWaitAndRevealsOnceTheDialogClosed) {
  const QString other = QStringLiteral("another-band");
  qv::detail::AppHome& home = startHome();
  pumpUntilPhase(Phase::warming);
  pumpUntil([&] { return shownShell() != nullptr; });
  // With the dialog answered first, the warm-up is the one thing still holding back the reveal.
  startTour();
  drainEvents();
  // One millisecond short of the limit, so the phase must not change yet. The TenSeconds case adds
  // the missing 1 ms and reaches 10,000.
  timers.advance(std::chrono::milliseconds(9'999));
  drainEvents();
  EXPECT_EQ(home.phase(), Phase::warming);
  testing::internal::CaptureStderr();
  // The id in other belongs to no stored band: a changed selection is enough to end the wait.
  GetParam().end(*this, timers, shownShell(), *activeBand, other);
  pumpUntilPhase(Phase::revealed);
  const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_EQ(err.contains(QStringLiteral("First-run reveal timed out waiting for 6 songs.")), GetParam().timeoutLine)
      << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Home, WarmUpEnd,
                         ::testing::Values(WarmEnd{"SixSongsDrawn",
                                                   [](HomeTest&, FakeTimers&, QWidget* shell, ActiveBandController&,
                                                      const QString&) {
                                                     FirstRunRevealGate::markLibraryRendered(shell, 6);
                                                   },
                                                   false},
                                           WarmEnd{"TenSeconds",
                                                   [](HomeTest&, FakeTimers& timers, QWidget*, ActiveBandController&,
                                                      const QString&) { timers.advance(std::chrono::milliseconds(1)); },
                                                   true},
                                           WarmEnd{"BandSwitch",
                                                   [](HomeTest&, FakeTimers&, QWidget*, ActiveBandController& active,
                                                      const QString& other) { active.choose(other); },
                                                   false}),
                         [](const ::testing::TestParamInfo<WarmEnd>& info) { return std::string(info.param.name); });

TEST_F(FirstRunTest, AFailingBandListEndsTheWarmUp_TheFailureShowsOnceTheDialogClosed) {
  qv::detail::AppHome& home = startHome();
  pumpUntilPhase(Phase::warming);
  pumpUntil([&] { return shownShell() != nullptr; });
  startTour();
  drainEvents();
  EXPECT_EQ(home.phase(), Phase::warming);
  // With the table renamed, the band query fails the next time it runs.
  exec(QStringLiteral("ALTER TABLE bands RENAME TO bands_gone"), {}, {QStringLiteral("bands")});
  // No song report and no time passing: the failure alone ends the wait.
  pumpUntilPhase(Phase::revealed);
  auto* failure = home.findChild<qv::detail::HomeFailurePage*>();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->isVisible());
  // The failure page stands in place of the library, so there is no shell to reach.
  EXPECT_FALSE(home.currentTabShell());
  EXPECT_FALSE(welcomeDialog());
}

// A cloud band made active during the seeding (a sign-in bringing bands)
// stays active; a local one gives way to the sample band.
class ChoiceDuringSeeding : public HomeTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ChoiceDuringSeeding, ACloudBandIsKept_ALocalOneGivesWayToTheSampleBand) {
  const QString code = QString::fromLatin1(GetParam());
  // Every code but LOCAL1 stands for a cloud band here, so CLOUD9 is kept.
  const bool kept = code != QStringLiteral("LOCAL1");
  std::optional<Band> chosen;
  // Called from inside the seeding, after the launch has decided that the device is fresh. A band
  // added before startHome would have prevented the seeding altogether, as the AnyBand case shows.
  duringSeeding = [&] {
    chosen = addBand(QStringLiteral("Chosen"), code);
    activeBand->setValue(chosen->id);
  };
  startHome();
  pumpUntilPhase(Phase::warming);
  ASSERT_TRUE(chosen);
  ASSERT_TRUE(sampleBand);
  const QString active = kept ? chosen->id : sampleBand->id;
  // With CLOUD9 the chosen band stays active and no first-run default is stored; with LOCAL1 both
  // the active band and the default are the sample band.
  const std::optional<QString> firstRunDefault = kept ? std::nullopt : std::optional<QString>(sampleBand->id);
  EXPECT_EQ(activeBand->value(), active);
  EXPECT_EQ(activeBand->firstRunDefaultId(), firstRunDefault);
  EXPECT_EQ(storedSetting(QStringLiteral("activeBandId")), active);
  EXPECT_EQ(storedSetting(QStringLiteral("firstRunDefaultBandId")), firstRunDefault);
}

INSTANTIATE_TEST_SUITE_P(Home, ChoiceDuringSeeding, ::testing::Values("CLOUD9", "LOCAL1"));

TEST_F(FirstRunTest, AFailedSeedingStillRevealsAndIsNotRepeated) {
  seedFails = true;
  testing::internal::CaptureStderr();
  qv::detail::AppHome& home = startHome();
  pumpUntil([&] { return welcomeDialog() != nullptr; });
  startTour();
  // Nothing is awaited after a failed seeding: the first report ends the wait.
  pumpUntil([&] { return shownShell() != nullptr; });
  // Even a report of 0 songs is enough here, where a successful seeding would wait for six.
  FirstRunRevealGate::markLibraryRendered(shownShell(), 0);
  pumpUntilPhase(Phase::revealed);
  drainEvents();
  const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
  // The line end is part of the text looked for, so nothing may follow the error on its line. The
  // failure is reported twice, in two wordings.
  EXPECT_TRUE(err.contains(QStringLiteral("First-run initialization failed: seeding refused\n"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("First-run Tour seed failed: seeding refused\n"))) << err.toStdString();
  EXPECT_FALSE(welcomeDialog());
  EXPECT_EQ(home.phase(), Phase::revealed);

  // The marks were written before the seeding failed, so this launch takes the device as known and
  // goes to the reveal without a dialog.
  qv::detail::AppHome& next = restartHome();
  pumpUntilPhase(Phase::revealed);
  drainEvents();
  EXPECT_EQ(next.phase(), Phase::revealed);
  EXPECT_FALSE(welcomeDialog());
  // The log covers both launches, so a count of 1 means that the second did not seed.
  EXPECT_EQ(log->calls.filter(QStringLiteral("seed (")).size(), 1);
}

TEST_F(FirstRunTest, TheSeedingIsHeldForTheExitUntilItEnds) {
  // Holds the seeder open until the test finishes the promise.
  seedGate = std::make_shared<QPromise<void>>();
  seedGate->start();
  startHome();
  // Once the sample band exists the seeder is known to be running, so the unfinished future below
  // belongs to a seeding in progress and not to one that has yet to begin.
  pumpUntil([&] { return sampleBand.has_value(); });
  drainEvents();
  ASSERT_TRUE(firstRunSeeding().has_value());
  EXPECT_FALSE(firstRunSeeding()->isFinished());
  seedGate->finish();
  pumpUntil([&] { return firstRunSeeding()->isFinished(); });
  EXPECT_TRUE(firstRunSeeding()->isFinished());
}

TEST_F(FirstRunTest, AnExitDuringTheSeedingLeavesTheViewAsItIs) {
  seedGate = std::make_shared<QPromise<void>>();
  seedGate->start();
  qv::detail::AppHome& home = startHome();
  pumpUntil([&] { return sampleBand.has_value() && welcomeDialog() != nullptr; });
  startTour();
  // Set before the gate opens, so the seeding ends with the exit already in flight and what would
  // follow it has to hold back.
  setExitInFlight();
  seedGate->finish();
  pumpUntil([&] { return firstRunSeeding()->isFinished() && welcomeDialog() == nullptr; });
  drainEvents();
  // The dialog has closed and the seeding is over, yet the view does not move on to warming, no
  // library is shown and the tour that was chosen does not start.
  EXPECT_EQ(home.phase(), Phase::seeding);
  EXPECT_FALSE(shownShell());
  EXPECT_FALSE(FirstRunCoachTour::instance().isRunning());
}

// The exit begins while the launch is still deciding: whatever it decides,
// the view stays on its progress page and nothing is written or started.
class ExitWhileDeciding : public HomeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitWhileDeciding, NoRevealNoMarksNoSeedingNoEngines) {
  const bool fresh = GetParam();
  // The library is open already: the exit refuses only new openings.
  ASSERT_FALSE(storedSetting(QStringLiteral("first_run_tour_seeded")));
  if (!fresh) addBand(QStringLiteral("Cloud"), QStringLiteral("CLOUD1"));
  qv::detail::AppHome& home = startHome();
  setExitInFlight();
  // The future is there from the start of the launch, even while nothing is decided, and it
  // finishes for a known device too, so an exit waiting on it is not left hanging.
  ASSERT_TRUE(firstRunSeeding().has_value());
  pumpUntil([&] { return firstRunSeeding()->isFinished(); });
  drainEvents();
  EXPECT_EQ(home.phase(), Phase::deciding);
  EXPECT_FALSE(shownShell());
  EXPECT_FALSE(home.currentEngines());
  // An empty log rules out the seeder as well as the other recorded calls.
  EXPECT_TRUE(log->calls.isEmpty()) << log->calls.join(QStringLiteral(", ")).toStdString();
  EXPECT_FALSE(storedSetting(QStringLiteral("first_run_tour_seeded")));
  EXPECT_FALSE(welcomeDialog());
}

INSTANTIATE_TEST_SUITE_P(Home, ExitWhileDeciding, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FreshInstall" : "KnownDevice");
                         });

TEST_F(FirstRunTest, AJoinLinkDuringTheFirstRunWaitsForTheRevealAndNoTourStarts) {
  QStringList opened;
  // An opening without a pending code would be recorded as an empty string, so the exact
  // comparison at the end would catch it.
  BandMenuState::instance().bindOpener(
      [&](QWidget*) { opened << PendingJoinCode::instance().take().value_or(QString()); });
  qv::detail::AppHome& home = startHome();
  pumpUntilPhase(Phase::warming);
  // Arrives while the progress page still covers the library, so the opener must not run yet.
  PendingJoinCode::instance().setValue(QStringLiteral("JOIN42"));
  drainEvents();
  EXPECT_TRUE(opened.isEmpty());
  pumpUntil([&] { return shownShell() != nullptr; });
  FirstRunRevealGate::markLibraryRendered(shownShell(), 6);
  // The tour is asked for here, but the waiting join code takes its place after the reveal.
  startTour();
  pumpUntilPhase(Phase::revealed);
  pumpUntil([&] { return !opened.isEmpty(); });
  // Leaves room for a second opening or a late tour to show up before the checks.
  drainEvents();
  EXPECT_EQ(opened, QStringList{QStringLiteral("JOIN42")});
  EXPECT_FALSE(FirstRunCoachTour::instance().isRunning());
  EXPECT_EQ(home.phase(), Phase::revealed);
}

}  // namespace
}  // namespace qv::test
