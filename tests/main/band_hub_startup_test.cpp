// The band hub reached through the running program's start-up
// (landedNeighbours): Ctrl+B on the shown library, the global menu's band
// entry, and a pending join link, whose code the hub takes once.

#include "band/pending_join_code.h"
#include "keyboard/early_key_handlers.h"
#include "main/shell/app_tab_shell.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "screens/band_hub/band_list_pane.h"
#include "screens/band_hub/band_screen.h"
#include "screens/songs/song_list_screen.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Opens the band hub by each route the running program offers and checks what the hub receives.
// SetUp brings the program up with the library visible, and the tests then act through key
// presses, clicks or the shared singletons PendingJoinCode, BandMenuState and FirstRunCoachTour.
// shownHub confirms the result by waiting until the navigator's top route is a visible BandScreen.
// The singletons outlive a single test, so state put into them has to be used up or reset before
// the next one.
class BandHubStartup : public StartupFixture {
 protected:
  void SetUp() override {
    // The running program's key order: Ctrl+B reaches the tab shell's
    // early handler before the focused list.
    installEarlyKeyDispatcher();
    installDataFolder();
    installDatabaseProvider();
    window.resize(1024, 700);
    window.show();
    setAppWindowController(&fakeWindow);
    StartupNeighbours neighbours = landedNeighbours();
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.rootView = [build = environment.hooks.rootView](StartupContext& c) {
      return seededBefore(build, &c);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 60s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
    pumpUntil([this] {
      auto* songs = content()->findChild<SongListScreen*>();
      return songs && songs->isVisible();
    });
  }
  void TearDown() override {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    // The view tree is deleted while the start-up that built it is still alive; drainEvents then
    // lets deferred work run before the globals are put back.
    delete window.takeCentralWidget();
    startup.reset();
    drainEvents();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }
  // Does not wait for the hub's bands, so a test that reads them has to wait for bandsArrived
  // itself.
  BandScreen* shownHub() const {
    BandScreen* hub = nullptr;
    pumpUntil([&] {
      hub = navigator() ? qobject_cast<BandScreen*>(navigator()->currentRoute()) : nullptr;
      return hub && hub->isVisible();
    });
    return hub;
  }
  // The shown library, the context the tab shell opens the hub from.
  QWidget* library() const {
    for (auto* songs : content()->findChildren<SongListScreen*>())
      if (songs->isVisible()) return songs;
    return nullptr;
  }
  // A depth of 1 means only the root route is left, so the library is on top again.
  void closeHub() {
    navigator()->pop();
    pumpUntil([this] { return navigator()->depth() == 1; });
  }

  std::unique_ptr<QuorvellaStartup> startup;
};

TEST_F(BandHubStartup, CtrlBOnTheShownLibraryPushesTheBandHub) {
  ASSERT_TRUE(BandMenuState::instance().hasOpener());
  // Falls back to the window when nothing has focus, since a key click needs a widget to go to.
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
  QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier);
  BandScreen* hub = shownHub();
  ASSERT_NE(hub, nullptr);
  // The hub can be visible before its bands are loaded, so the band list is checked only after
  // they arrive.
  pumpUntil([hub] { return hub->state().bandsArrived; });
  EXPECT_FALSE(hub->state().bands.isEmpty());
  // No join link is pending in this test, so the hub must open without a code.
  EXPECT_FALSE(hub->initialJoinCode().has_value());
  drainEvents();
  EXPECT_NE(hub->listPane(), nullptr);
  writeTestImage(window.grab().toImage(), u"band_hub", u"started_program_ctrl_b");
}

TEST_F(BandHubStartup, TheGlobalMenusBandEntryPushesTheBandHub) {
  QTest::keyClick(window.windowHandle(), Qt::Key_F2);
  QWidget* entry = nullptr;
  // The entry is looked up by object name and must also be visible, as a mouse click on a hidden
  // widget would not open anything.
  pumpUntil([&] {
    entry = window.findChild<QWidget*>(u"menu-footer-band-hub"_s);
    return entry && entry->isVisible();
  });
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(entry, Qt::LeftButton);
  EXPECT_NE(shownHub(), nullptr);
}

TEST_F(BandHubStartup, APendingJoinLinkOpensTheHubWithItsCodeTakenOnce) {
  // The home view opens the hub for the link by itself.
  PendingJoinCode::instance().setValue(u"ABC123"_s);
  BandScreen* first = shownHub();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->initialJoinCode(), u"ABC123"_s);
  // Opening the hub has emptied the shared value, which is what keeps a later hub from seeing the
  // same code.
  EXPECT_FALSE(PendingJoinCode::instance().value().has_value());
  closeHub();
  // Uses the opener registered with BandMenuState, with the library as context, so this second hub
  // opens without any link.
  BandMenuState::instance().open(library());
  BandScreen* second = shownHub();
  ASSERT_NE(second, nullptr);
  // The first hub got ABC123; the second gets no code at all.
  EXPECT_FALSE(second->initialJoinCode().has_value());
}

TEST_F(BandHubStartup, TheTourStopsAtTheHeadersBandChipWhoseClickOpensTheHubAndMovesTheTourOn) {
  FirstRunCoachTour& tour = FirstRunCoachTour::instance();
  // Fresh in-memory settings hold no record of an earlier tour, so the tour can start.
  runTask(tour.maybeStart(std::make_shared<InMemorySettingsRepository>()));
  ASSERT_TRUE(tour.isRunning());
  // Reports the first two stops as done without performing their actions, which brings the tour to
  // the band chip.
  tour.notifyAdvance(CoachMarkStopId::songTile);
  tour.notifyAdvance(CoachMarkStopId::chartEditControl);
  ASSERT_EQ(tour.liveStopId(), CoachMarkStopId::bandHubPill);
  CoachMarkTarget* chip = nullptr;
  pumpUntil([&] {
    for (auto* target : window.findChildren<CoachMarkTarget*>())
      if (target->stopId() == CoachMarkStopId::bandHubPill && target->isRegistered()) chip = target;
    return chip != nullptr;
  });
  ASSERT_NE(chip, nullptr) << "the header's band chip is the stop's target";
  // inherits compares the class name as text, so the namespace has to be part of it.
  EXPECT_TRUE(chip->child()->inherits("qv::BandChip"));
  QTest::mouseClick(chip->child(), Qt::LeftButton);
  EXPECT_NE(shownHub(), nullptr);
  // The click does two things: it opens the hub and moves the tour from the band chip's stop to
  // number 4.
  EXPECT_EQ(tour.stopNumber(), 4);
  // The tour is shared by the process, so it is reset here and does not run on into later tests.
  tour.resetForTesting();
}

}  // namespace
