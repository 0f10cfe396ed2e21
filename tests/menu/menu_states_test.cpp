// The menu states start-up and the tab shell bind: the band hub's opener
// with the coach tour it must respect, the trash's opener, and the docked
// video's reset over the real position controller and preferences file.
#include "menu/menu_states.h"

#include "core/background_task.h"
#include "fakes/fake_timers.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/shared_preferences.h"
#include "settings/video_dock_controllers.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "ui/onboarding/first_run_coach_tour.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// The live stop of the tour, or none when it is not running.
std::optional<CoachMarkStopId> liveStop() { return FirstRunCoachTour::instance().liveStopId(); }

// The tour and the menu state are references to process-wide instances, so what is set on them
// outlives one test. The fake timers, the context widget and the two records are made anew for
// each test.
class BandMenu : public ::testing::Test {
 protected:
  BandMenu() { tour.useTimers(timers); }

  // The real tour, running at stop `stop` (1 .. 4).
  void givenTourAtStop(int stop) {
    runTask(tour.maybeStart(std::make_shared<InMemorySettingsRepository>()));
    // notifyAdvance takes the id of the stop being left. Stop numbers count from 1 and the list
    // from 0, so for stop 3 the loop reports entries 0 and 1 and the tour then stands at number 3.
    for (int k = 1; k < stop; ++k) tour.notifyAdvance(coachMarkStops()[static_cast<size_t>(k - 1)].id);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(tour.stopNumber(), stop);
  }
  // Binds an opener that records its context and the tour's live stop at
  // the moment it runs.
  void givenOpener() {
    state.bindOpener([this](QWidget* context) {
      opened.push_back(context);
      stopWhenOpened.push_back(liveStop());
    });
  }

  FakeTimers timers;
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  BandMenuState& state = BandMenuState::instance();
  QWidget context;
  std::vector<QWidget*> opened;
  std::vector<std::optional<CoachMarkStopId>> stopWhenOpened;
};

// A QCoro::Task starts running when it is called, so `*seen` is set by the time the task is handed
// back.
QCoro::Task<> recordTrashOpen(QWidget* context, QWidget** seen) {
  *seen = context;
  // This keyword makes the function a coroutine; without it there would be no task to return.
  co_return;
}

// What start-up hands the menu: the controller's reset, not awaited.
QCoro::Task<> resetVideo(std::shared_ptr<VideoPositionController> position) {
  // The shared pointer is taken by value, so the coroutine keeps the controller alive until the
  // reset has ended, whatever the caller lets go of. The bool answer is dropped.
  QCoro::Task<bool> resetting = position->reset();
  co_await std::move(resetting);
}

}  // namespace

TEST_F(BandMenu, MenuLabelNamesTheBandWhenThereIsOne) {
  const struct {
    std::optional<QString> band;
    QString label;
  } cases[] = {
      {std::nullopt, u"Band Hub"_s},
      {u"The Sliders"_s, u"Band Hub - The Sliders"_s},
      {u"<b>x</b>"_s, u"Band Hub - <b>x</b>"_s},
  };
  for (const auto& c : cases) {
    // The name goes into the label as it stands: markup such as `<b>x</b>` is neither escaped nor
    // stripped.
    state.setBandName(c.band);
    EXPECT_EQ(state.menuLabel(), c.label);
  }
}

TEST_F(BandMenu, Open_WithoutAnOpener_DoesNothingAndLeavesTheTourAlone) {
  givenTourAtStop(1);
  state.open(&context);
  state.openFromShortcut(&context);
  EXPECT_TRUE(tour.isRunning());
  EXPECT_EQ(liveStop(), CoachMarkStopId::songTile);
}

TEST_F(BandMenu, Open_AdvancesTheTourAtTheBandHubStopElseYieldsThenRunsTheOpener) {
  // `after` is the stop expected both while the opener runs and once open() has returned. Stop 3
  // is the band hub, so the tour moves on to appMenu; from stop 2 it ends and no stop is live.
  const struct {
    const char* name;
    int stop;  // 0: no tour
    std::optional<CoachMarkStopId> after;
  } cases[] = {
      {"no tour", 0, std::nullopt},
      {"at the band-hub stop", 3, CoachMarkStopId::appMenu},
      {"at another stop", 2, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one tour, so each starts from a reset one with the fake timers put back;
    // otherwise the stop left by the case before would count.
    tour.resetForTesting();
    tour.useTimers(timers);
    opened.clear();
    stopWhenOpened.clear();
    if (c.stop > 0) givenTourAtStop(c.stop);
    givenOpener();
    state.open(&context);
    EXPECT_EQ(liveStop(), c.after);
    // Exactly one call is required before the first recorded stop is read by index below.
    ASSERT_EQ(opened, std::vector<QWidget*>{&context});
    EXPECT_EQ(stopWhenOpened[0], c.after) << "the tour is told before the opener runs";
  }
}

TEST_F(BandMenu, OpenFromShortcut_WhileTheTourRuns_DoesNothingAtAll) {
  givenOpener();
  // Stop 3 is the one where open() would advance the tour, so an unchanged stop shows that the
  // shortcut did not go that way.
  givenTourAtStop(3);
  state.openFromShortcut(&context);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(liveStop(), CoachMarkStopId::bandHubPill);

  tour.skip();
  state.openFromShortcut(&context);
  EXPECT_EQ(opened, std::vector<QWidget*>{&context});
}

TEST(TrashMenu, OpenGivesTheOpenersTaskAndNoneWithoutOpener) {
  TrashMenuState& trash = TrashMenuState::instance();
  QWidget context;
  EXPECT_FALSE(trash.hasItems());
  EXPECT_FALSE(trash.open(&context).has_value());

  QWidget* seen = nullptr;
  trash.bindOpener([&seen](QWidget* at) { return recordTrashOpen(at, &seen); });
  trash.setHasItems(true);
  std::optional<QCoro::Task<>> opening = trash.open(&context);
  ASSERT_TRUE(opening.has_value());
  // The opener's task belongs to the caller, who has to run it to its end; the menu state only
  // passes it on.
  runTask(std::move(*opening));
  EXPECT_EQ(seen, &context);
  EXPECT_TRUE(trash.hasItems());
}

TEST(VideoPositionMenu, UnboundIsUnavailableAndResetDoesNothing) {
  VideoPositionMenuState& video = VideoPositionMenuState::instance();
  EXPECT_FALSE(video.isAvailable());
  video.reset();
}

TEST(VideoPositionMenu, ResetMovesTheRealDockedVideoBackToItsCorner) {
  TempDir dir;
  // The storage is pointed at the temporary folder before processPreferences() is first used here,
  // so the controller loads from and writes to that folder.
  runTask(configureSharedPreferencesStorage(dir.path()));
  std::shared_ptr<VideoPositionController> position = runTask(VideoPositionController::load(processPreferences()));
  // The video starts away from its corner, so that the reset has something to change.
  runTask(position->setPosition({0.25, 0.5}));

  bool docked = false;
  VideoPositionMenuState& video = VideoPositionMenuState::instance();
  // `docked` is captured by reference: flipping the local changes the answer of isAvailable()
  // without binding again.
  video.bind([&docked] { return docked; },
             [position] { runDetached(u"Video position reset"_s, resetVideo(position)); });
  EXPECT_FALSE(video.isAvailable());
  docked = true;
  EXPECT_TRUE(video.isAvailable());

  video.reset();
  pumpUntil([&position] { return position->value() == VideoDockPosition{1, 1}; });
  const QString file = dir.file(u"shared_preferences.json"_s);
  // The value in memory and the file are waited for separately, since the new value can be seen
  // before it has been written.
  pumpUntil([&file] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(R"("qv.video_dock_position_y":1.0)");
  });
}
