// The Setlists tab reached through the real start-up with the running
// program's screens (landedNeighbours), over the bundled sample library:
// the sample setlist opened and reordered, the order still there after a
// restart over the same data folder, and a new setlist created from the
// keyboard and filled from the song picker.

#include "band/active_band_controller.h"
#include "core/process_state.h"
#include "import/tour_library.h"
#include "keyboard/early_key_handlers.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/shell/startup_maintenance.h"
#include "main/startup/launch.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_picker_rows.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_coach_tour.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Seeds the sample library once, marks it seeded and shows the sample
// band, as a first run leaves them, before the root view is built, so that
// the library shows at once.
QCoro::Task<> seededOnceBefore(StartupSlot build, StartupContext* context, FirstRunBands* seeded) {
  if (seeded->sampleBand.id.isEmpty()) {
    *seeded = co_await seedFirstRunBands(*context->repositories, u"local-user"_s);
    SettingsMap marks;
    marks.set(u"first_run_tour_seeded"_s, u"true"_s);
    marks.set(u"first_run_tour_seed_version"_s, u"5"_s);
    marks.set(QString::fromUtf16(kActiveBandIdKey), seeded->sampleBand.id);
    co_await context->repositories->settings().setAll(std::move(marks));
    context->activeBand->setValue(seeded->sampleBand.id);
  }
  co_await build(*context);
}

class SetlistStartup : public StartupFixture {
 protected:
  void SetUp() override {
    // The running program's key order: Ctrl+Tab reaches the tab shell's
    // early handler before the focused list.
    installEarlyKeyDispatcher();
    installDataFolder();
    installDatabaseProvider();
    window.resize(1280, 800);
    window.show();
    setAppWindowController(&fakeWindow);
    start();
  }
  void TearDown() override {
    stop();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }
  void start() {
    StartupNeighbours neighbours = landedNeighbours();
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    neighbours.openChartView = {};
    StartupEnvironment environment = realEnvironment(std::move(neighbours));
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      repositories = c.repositories;
      return seededOnceBefore(build, &c, &seeded);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
    drainEvents();
  }
  void stop() {
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    repositories.reset();
    delete window.takeCentralWidget();
    startup.reset();
    drainEvents();
  }
  // The program run again over the same data folder: its window content
  // and its process-wide state go as they go with the process.
  void restart() {
    stop();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
    resetProcessStateForTesting();
    installEarlyKeyDispatcher();
    installDataFolder();
    installDatabaseProvider();
    setAppWindowController(&fakeWindow);
    start();
  }
  Navigator* navigator() const {
    auto* app = qobject_cast<QuorvellaApp*>(window.centralWidget());
    return app ? app->navigator() : nullptr;
  }
  SetlistListScreen* setlistsTab() const {
    for (auto* screen : window.findChildren<SetlistListScreen*>())
      if (screen->isVisible()) return screen;
    return nullptr;
  }
  SetlistDetailScreen* detail() const {
    auto* shown = navigator() ? qobject_cast<SetlistDetailScreen*>(navigator()->currentRoute()) : nullptr;
    return shown && shown->isVisible() ? shown : nullptr;
  }
  QWidget* dialogOnTop() const {
    auto* route = navigator() ? qobject_cast<DialogRoute*>(navigator()->currentRoute()) : nullptr;
    return route && route->dialog() && route->dialog()->isVisible() ? route->dialog() : nullptr;
  }
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, k, modifiers);
    drainEvents();
  }
  QStringList storedOrder(const QString& id) {
    const std::optional<Setlist> setlist = runTask(repositories->setlists().getById(id));
    QList<SetlistEntry> entries = setlist->entries;
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.order < b.order; });
    QStringList ids;
    for (const SetlistEntry& entry : entries) ids << entry.songId;
    return ids;
  }
  // Puts the focus in the tab's list, where Enter and Ctrl+N act, once the
  // views settled. The tab's search field is inside the tab too, and Enter
  // there opens nothing, so only the list's own navigator counts.
  void focusList(SetlistListScreen* tab) {
    pumpUntil([&] {
      tab->scaffold()->focusListOrEmptyState();
      auto* list = qobject_cast<KeyboardListNavigatorState*>(QApplication::focusWidget());
      return list && tab->isAncestorOf(list);
    });
  }
  // Ctrl+Tab from the Songs tab to Setlists, once the shown band's shell
  // is the current page and the coach tour is not running.
  SetlistListScreen* toSetlists() {
    pumpUntil([&] {
      auto* shell = window.findChild<qv::detail::AppTabShell*>();
      return shell && shell->isVisible() && shell->selectedTab() == 0 && isRouteCurrent(shell) &&
             !FirstRunCoachTour::instance().isRunning();
    });
    key(Qt::Key_Tab, Qt::ControlModifier);
    pumpUntil([&] { return setlistsTab() && !setlistsTab()->visibleSetlists().empty(); });
    return setlistsTab();
  }

  std::unique_ptr<QuorvellaStartup> startup;
  std::shared_ptr<DriftRepositories> repositories;
  FirstRunBands seeded;
};

TEST_F(SetlistStartup, TheSampleSetlistOpensAndItsNewOrderOutlivesARestart) {
  SetlistListScreen* tab = toSetlists();
  ASSERT_NE(tab, nullptr);
  ASSERT_EQ(tab->visibleSetlists().size(), 1);
  const Setlist sample = tab->visibleSetlists().front();
  EXPECT_EQ(sample.name, kSampleSetlistName.toString());
  writeTestImage(window.grab().toImage(), u"screens/setlists"_s, u"startup_setlists_tab"_s);
  focusList(tab);
  key(Qt::Key_Return);
  pumpUntil([&] { return detail() && detail()->list(); });
  SetlistDetailScreen* screen = detail();
  ASSERT_NE(screen, nullptr);
  const QStringList before = storedOrder(sample.id);
  ASSERT_GE(before.size(), 3);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"screens/setlists"_s, u"startup_sample_detail"_s);
  screen->list()->move(1);
  drainEvents();
  key(Qt::Key_Down, Qt::ControlModifier);
  QStringList expected = before;
  expected.move(1, 2);
  EXPECT_EQ(screen->state().rowEntries().at(2).songId, expected.at(2));
  key(Qt::Key_Escape);
  pumpUntil([&] { return storedOrder(sample.id) == expected; });
  EXPECT_EQ(storedOrder(sample.id), expected);

  restart();
  EXPECT_EQ(storedOrder(sample.id), expected);
  // The running program shows the kept order.
  SetlistListScreen* again = toSetlists();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->visibleSetlists().size(), 1);
  focusList(again);
  key(Qt::Key_Return);
  pumpUntil([&] { return detail() && detail()->list(); });
  ASSERT_NE(detail(), nullptr);
  QStringList shown;
  for (const SetlistEntry& entry : detail()->state().rowEntries()) shown << entry.songId;
  EXPECT_EQ(shown, expected);
}

TEST_F(SetlistStartup, ANewSetlistFromTheKeyboardGetsTwoSongsAfterSetOne) {
  SetlistListScreen* tab = toSetlists();
  ASSERT_NE(tab, nullptr);
  focusList(tab);
  key(Qt::Key_N, Qt::ControlModifier);
  pumpUntil([&] { return dialogOnTop() != nullptr; });
  ASSERT_NE(dialogOnTop(), nullptr);
  QTest::keyClicks(QApplication::focusWidget(), u"Encore"_s);
  key(Qt::Key_Return);
  pumpUntil([&] { return detail() != nullptr; });
  SetlistDetailScreen* screen = detail();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->state().rows().size(), 1);
  drainEvents();
  key(Qt::Key_F6);
  pumpUntil([&] { return dialogOnTop() && dialogOnTop()->findChildren<PickerRow*>().size() >= 2; });
  QWidget* picker = dialogOnTop();
  ASSERT_NE(picker, nullptr);
  QList<PickerRow*> rows = picker->findChildren<PickerRow*>();
  QTest::mouseClick(rows.at(0), Qt::LeftButton);
  drainEvents();
  rows = picker->findChildren<PickerRow*>();
  QTest::mouseClick(rows.at(1), Qt::LeftButton);
  drainEvents();
  key(Qt::Key_Return);
  pumpUntil([&] { return screen->state().rows().size() == 3; });
  EXPECT_EQ(screen->state().rows().at(0).entry.songId, u"break:Set 1"_s);
  key(Qt::Key_Escape);
  pumpUntil([&] { return detail() == nullptr && setlistsTab(); });
  const auto encore = [&]() -> std::optional<Setlist> {
    for (const Setlist& setlist : setlistsTab()->visibleSetlists())
      if (setlist.name == u"Encore"_s) return setlist;
    return std::nullopt;
  };
  const auto shows = [&](const QString& text) {
    for (QLabel* label : setlistsTab()->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  };
  pumpUntil([&] { return encore() && encore()->entries.size() == 3 && shows(u"2 songs"_s); });
  ASSERT_TRUE(encore().has_value());
  EXPECT_EQ(encore()->entries.size(), 3);
  EXPECT_TRUE(shows(u"2 songs"_s));
  // The view the detail screen recorded with its last save, after it
  // closed, clears the dot.
  pumpUntil([&] { return !setlistsTab()->isUnread(*encore()); });
  EXPECT_FALSE(setlistsTab()->isUnread(*encore()));
  writeTestImage(window.grab().toImage(), u"screens/setlists"_s, u"startup_after_new_setlist"_s);
}

}  // namespace
