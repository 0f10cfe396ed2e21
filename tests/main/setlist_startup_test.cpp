// The Setlists tab reached through the real start-up with the running
// program's screens (landedNeighbours), over the bundled sample library:
// the sample setlist opened and reordered, the order still there after a
// restart over the same data folder, and a new setlist created from the
// keyboard and filled from the song picker.

#include "db/migrations/library_schema.h"
#include "import/tour_library.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/shell/startup_maintenance.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/launch.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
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
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Seeds the sample library once and marks it seeded before the root view
// is built, so that the library shows at once.
QCoro::Task<> seededOnceBefore(StartupSlot build, StartupContext* context, FirstRunBands* seeded) {
  if (seeded->sampleBand.id.isEmpty()) {
    *seeded = co_await seedFirstRunBands(*context->repositories, u"local-user"_s);
    SettingsMap marks;
    marks.set(u"first_run_tour_seeded"_s, u"true"_s);
    marks.set(u"first_run_tour_seed_version"_s, u"5"_s);
    co_await context->repositories->settings().setAll(std::move(marks));
  }
  co_await build(*context);
}

class SetlistStartup : public StartupFixture {
 protected:
  void SetUp() override {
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
    StartupEnvironment environment;
    environment.window = &fakeWindow;
    environment.presenter = &screens;
    environment.messages = &messages;
    environment.databaseSchema = [] { return quorvellaSchema(); };
    fillSettingsSlots(environment.hooks);
    fillArtworkSlots(environment.hooks);
    fillPlayerSlots(environment.hooks);
    StartupNeighbours neighbours = landedNeighbours();
    neighbours.youtubePlayer = {};
    neighbours.spotifyPlayer = {};
    neighbours.openChartView = {};
    fillShellSlots(environment.hooks, neighbours, &window);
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
    startup.reset();
    drainEvents();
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
  // Ctrl+Tab from the Songs tab to Setlists.
  SetlistListScreen* toSetlists() {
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
  tab->scaffold()->focusListOrEmptyState();
  drainEvents();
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

  stop();
  start();
  EXPECT_EQ(storedOrder(sample.id), expected);
}

TEST_F(SetlistStartup, ANewSetlistFromTheKeyboardGetsTwoSongsAfterSetOne) {
  SetlistListScreen* tab = toSetlists();
  ASSERT_NE(tab, nullptr);
  tab->scaffold()->focusListOrEmptyState();
  drainEvents();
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
  pumpUntil([&] {
    for (const Setlist& setlist : setlistsTab()->visibleSetlists())
      if (setlist.name == u"Encore"_s) return setlist.entries.size() == 3;
    return false;
  });
  bool found = false;
  for (const Setlist& setlist : setlistsTab()->visibleSetlists()) {
    if (setlist.name != u"Encore"_s) continue;
    found = true;
    EXPECT_EQ(setlist.entries.size(), 3);
  }
  EXPECT_TRUE(found);
  writeTestImage(window.grab().toImage(), u"screens/setlists"_s, u"startup_after_new_setlist"_s);
}

}  // namespace
